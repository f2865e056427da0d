#!/usr/bin/env bash
# start|stop PREFIX: a persistent wine server for a test run, in a private
# prefix. Output goes to a log file, never to the caller's pipes, so that
# CTest does not wait for wine's helper processes.
set -u
usage() { echo "usage: $0 start|stop PREFIX" >&2; exit 2; }
[ $# -eq 2 ] && [ -n "$2" ] || usage
case "$1" in start|stop) ;; *) usage ;; esac
action=$1
. "$(dirname "$0")/wine-env.sh"
wine_env "$2"
mkdir -p "$WINEPREFIX"
log="$WINEPREFIX/../wine-server.log"
case "$action" in
  start)
    wineserver -p </dev/null >>"$log" 2>&1
    # Warm the server (and create the prefix on first use); a persistent
    # server that was never warmed hangs the first test.
    wine wineboot </dev/null >>"$log" 2>&1
    rc=$?
    [ $rc -eq 0 ] || { echo "wineboot failed ($rc); see $log"; exit $rc; }
    echo "wine prefix ready: $WINEPREFIX"
    ;;
  stop)
    wineserver -k </dev/null >>"$log" 2>&1
    wineserver -w </dev/null >>"$log" 2>&1
    echo "wine server stopped"
    ;;
esac
