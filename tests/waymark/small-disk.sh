#!/usr/bin/env bash
# start|stop DIR: a 64 KiB disk (tmpfs) at DIR for the real disk-full case of
# waymark_fault_test. Mounting needs root with CAP_SYS_ADMIN; without it the
# start step leaves DIR as a plain folder with a note, and the test skips the
# case. Never fails the run.
set -u
# DIR is removed on stop: only an absolute folder below /tmp is taken.
case "${1:-}:${2:-}" in
  start:/tmp/?*|stop:/tmp/?*) ;;
  *) echo "usage: $0 start|stop /tmp/DIR" >&2; exit 2 ;;
esac
case "$2" in *..*) echo "$0: no .. in DIR" >&2; exit 2 ;; esac
action=$1
dir=$2
case "$action" in
  start)
    umount "$dir" 2>/dev/null
    mkdir -p "$dir"
    rm -f "$dir/not-mounted"
    if ! mount -t tmpfs -o size=64k,mode=0777 qiro-small-disk "$dir" 2>/dev/null; then
      echo "cannot mount a small disk here; the disk-full case will be skipped" | tee "$dir/not-mounted"
    else
      echo "small disk mounted at $dir"
    fi
    ;;
  stop)
    umount "$dir" 2>/dev/null
    rm -rf "$dir"
    echo "small disk removed"
    ;;
esac
exit 0
