#!/usr/bin/env bash
# fixed_layout_test.sh <program.exe> <work dir>: a wine process started the way
# the tests start wine has the kernel's address randomisation off, and the wine
# loader's heap lies clear of the shared user data page at 0x7ffe0000 (why:
# cmake/Testing.cmake). Starts the program (one that prints a line and then
# sleeps, keep_desktop), reads its Unix process's personality and maps, and
# ends it.
set -u
program=$1 work=$2
mkdir -p "$work"
said=$work/layout-probe.out
rm -f "$said"
wine "$program" </dev/null >"$said" 2>&1 &
pid=$!
# /usr/bin/wine ends in exec: $pid becomes the wine process itself. Wait
# until it has started (it says so), or has ended.
while ! grep -q . "$said" 2>/dev/null && kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
personality=$(cat "/proc/$pid/personality" 2>/dev/null)
heap=$(grep -m1 '\[heap\]' "/proc/$pid/maps" 2>/dev/null | cut -d' ' -f1)
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
echo "wine process: personality ${personality:-?}, loader heap ${heap:-?}"
[ -n "$personality" ] && [ -n "$heap" ] || { echo "FAIL: the wine process ended: $(cat "$said")"; exit 1; }
if (( (0x$personality & 0x0040000) == 0 )); then
  echo "FAIL: address randomisation is on for the tests' wine processes"
  exit 1
fi
if (( 0x${heap#*-} > 0x7ff00000 )); then
  echo "FAIL: the loader heap reaches past 0x7ff00000"
  exit 1
fi
echo "ok: fixed layout"
