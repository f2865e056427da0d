#!/usr/bin/env bash
# start|stop PREFIX [KEEP_DESKTOP]: a persistent wine server for a test run,
# in a private prefix. Output goes to a log file, never to the caller's pipes,
# so that CTest does not wait for wine's helper processes.
#
# With KEEP_DESKTOP (tests/support/keep_desktop.cpp, built for Windows), start
# also brings the prefix's desktop up and keeps it up until stop: wine starts
# the desktop (explorer.exe) from the first process that needs it, and that
# process's file descriptors stay open in it for as long as the prefix runs,
# so a pipe or FIFO a test means to close would never reach its end.
set -u
usage() { echo "usage: $0 start|stop PREFIX [KEEP_DESKTOP]" >&2; exit 2; }
[ $# -ge 2 ] && [ $# -le 3 ] && [ -n "$2" ] || usage
case "$1" in start|stop) ;; *) usage ;; esac
action=$1 keeper=${3:-}
. "$(dirname "$0")/wine-env.sh"
wine_fixed_layout "$0" "$@"
wine_env "$2"
mkdir -p "$WINEPREFIX"
log="$WINEPREFIX/../wine-server.log"

# Every wine process started here lives as long as the prefix: it gets the
# log and nothing else of ours (no descriptor above 2).
close_extra_fds() {
  local fd
  for fd in /proc/$BASHPID/fd/*; do
    fd=${fd##*/}
    [ "$fd" -gt 2 ] && eval "exec $fd>&-"
  done
  return 0
}

case "$action" in
  start)
    (close_extra_fds; exec wineserver -p) </dev/null >>"$log" 2>&1
    # Warm the server (and create the prefix on first use); a persistent
    # server that was never warmed hangs the first test.
    (close_extra_fds; exec wine wineboot) </dev/null >>"$log" 2>&1
    rc=$?
    [ $rc -eq 0 ] || { echo "wineboot failed ($rc); see $log"; exit $rc; }
    if [ -n "$keeper" ]; then
      said="$WINEPREFIX/../keep-desktop.out"
      rm -f "$said"
      (close_extra_fds; exec wine "$keeper") </dev/null >"$said" 2>>"$log" &
      pid=$!
      # Ready once it says so (it has then brought the desktop up).
      while ! grep -q '^desktop up' "$said" 2>/dev/null; do
        if ! kill -0 "$pid" 2>/dev/null; then
          echo "keep_desktop ended: $(cat "$said"); see $log"
          exit 1
        fi
        sleep 0.1
      done
      echo "desktop kept up by keep_desktop (pid $pid)"
    fi
    echo "wine prefix ready: $WINEPREFIX"
    ;;
  stop)
    wineserver -k </dev/null >>"$log" 2>&1
    wineserver -w </dev/null >>"$log" 2>&1
    echo "wine server stopped"
    ;;
esac
