#!/usr/bin/env bash
# What qiro_sim says about the kit's delivery when the kit's tracking
# service stops (Windows build, under wine), with kit libraries shaped like a
# vendor's (the six functions only, frames from threads of their own): one
# that delivers 300 frames, pauses at least 2.1 s and resumes from a second
# thread, one that stops for good after 300 frames, one whose frames after
# the 300th all repeat the last one (controllers lying still: the kit still
# delivers them, so the run ends at its count with status 0), one that never
# stops, and one that delivers from three threads at once. Each case runs qiro_sim
# with plain live lines and checks the exit status and the lines of the live
# view, the summary and standard error.
#   sim_delivery_test.sh <qiro_sim> <driver folder> <runtime fixtures> <work dir>
set -eu
MODE=wine SIM=$1 DRIVER=$2 FIXTURES=$3 WORK=$4
. "$(dirname "$0")/sim_test_lib.sh"
rm -rf "$WORK" && mkdir -p "$WORK"
# A qiro_sim that never ends its run (it waited for frames that stopped, for
# ever) fails its case instead of holding the test until CTest's time-out.
wine() { timeout 300 wine "$@"; }  # timeout starts the program wine, not this function

for kind in kit pausing stopping still threads; do
  cp -r "$DRIVER" "$WORK/$kind"
  cp "$FIXTURES/$kind/qiroRuntime.dll" "$WORK/$kind/bin/win64/"
  write_registry "$WORK/$kind.vrpath" "$(simpath "$WORK/$kind")"
done

# Every line a case expects ("out:" on standard output, "err:" on standard
# error) and every line it must not show ("!out:", "!err:"), separated by
# ";;". They hold on a busy machine too: none says that a run had no stop,
# or which stop came first. The stop the pausing kit makes is at least 2.1 s
# long, the one of the stopping kit 10 s: qiro_sim ends the run then,
# whatever --frames or --duration asked.
stopped_err='^qiro_sim: error: tracking frames stopped at [0-9]+\.[0-9] s: none came from qiroRuntime\.dll for 10 s after; check that the QIRO kit.s tracking service is still running \(and its hardware connected\), then run this again'
# Controllers the driver reports lost at the stop: nothing said after that.
stopped_lost_err="$stopped_err\$"
# A stop's line: the first under "stops", or one of those after it (a busy
# machine may hold up the kit's thread for a moment and add a stop before).
stop_line='^(  stops {11}| {18})'
# The stopping kit sends 300 frames from the moment the link opens: all of
# them are counted where the kit hands them over; those that come before
# qiro_sim has activated the controllers (a few, on a busy machine) never
# reach the host, so the count with both active is at most 300.
upto300='([1-9]|[1-9][0-9]|[12][0-9]{2}|300)'
# name | kit | options | status | expectations
cases=(
  "frames that never stop|kit|--frames 300|0|out:^  delivery         [0-9]+\.[0-9] frames/s while delivering, from 1 thread$;;out:^  frame intervals  median [0-9]+\.[0-9] ms, 99th percentile [0-9]+\.[0-9] ms, longest [0-9]+\.[0-9] ms$;;out:^  stops            ;;out:^  left  tracked [+-][0-9]\.[0-9]{3} ;;!err:."
  "a pause of 2 s and frames again from a new thread, --frames 400|pausing|--frames 400|0|out:^  delivery         [0-9]+\.[0-9] frames/s while delivering, from 2 threads$;;out:$stop_line at [0-9]+\.[0-9] s for [2-9]\.[0-9] s$;;out:longest (2[0-9]{3}|[3-9][0-9]{3})\.[0-9] ms$;;!err:."
  "a pause of 2 s within --duration 30, --frames 400|pausing|--duration 30 --frames 400|0|out:$stop_line at [0-9]+\.[0-9] s for [2-9]\.[0-9] s$;;!err:."
  "frames stopping for good, --frames 400|stopping|--frames 400|1|err:$stopped_err;;out:$stop_line at [0-9]+\.[0-9] s for [0-9]+\.[0-9] s \(the run was ended\)$;;out:^  frames delivered 300 by qiroRuntime \($upto300 with both controllers active\)$;;out:^qiro_sim .* frames $upto300 \(NO FRAME for [0-9]+\.[0-9] s\) "
  "frames stopping for good, --duration 60|stopping|--duration 60|1|err:$stopped_err;;out:^  run              ([0-9]|[1-5][0-9])\.[0-9] s, "
  "frames stopping for good, no count or time given|stopping||1|err:$stopped_err"
  "frames that repeat the last one: the kit still delivers, the run ends at --frames|still|--frames 400|0|out:^  frames delivered 4[0-9]{2} by qiroRuntime ;;out:^  left  tracked ;;!err:."
  "frames from three threads at once|threads|--frames 3000|0|out:^  delivery         [0-9]+\.[0-9] frames/s while delivering, from 3 threads$;;!err:."
  "frames stopping for good: the host reads both controllers lost|stopping|--frames 400|1|err:$stopped_lost_err;;out:^  left  LOST since [0-9]+\.[0-9] s, left at -0\.200 \+1\.000 -0\.300$;;out:^  right LOST since [0-9]+\.[0-9] s, left at \+0\.200 \+1\.000 -0\.300$"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name kind options status expectations <<<"$entry"
  # shellcheck disable=SC2086 # the options are words
  run_sim $options --lines --registry "$(simpath "$WORK/$kind.vrpath")"
  before=$FAILURES
  [ "$STATUS" = "$status" ] || fail "$name: exit status $STATUS, expected $status"
  rest=$expectations
  while [ -n "$rest" ]; do
    item=${rest%%;;*}
    if [ "$item" = "$rest" ]; then rest=""; else rest=${rest#*;;}; fi
    where=${item%%:*} pattern=${item#*:}
    case $where in
      out) grep -Eq -- "$pattern" <<<"$OUT" || fail "$name: no line on stdout matching /$pattern/" ;;
      err) grep -Eq -- "$pattern" <<<"$ERR" || fail "$name: no line on stderr matching /$pattern/" ;;
      '!out') ! grep -Eq -- "$pattern" <<<"$OUT" || fail "$name: a line on stdout matches /$pattern/" ;;
      '!err') ! grep -Eq -- "$pattern" <<<"$ERR" || fail "$name: a line on stderr matches /$pattern/" ;;
    esac
  done
  [ $FAILURES -ne "$before" ] || echo "ok: $name -> $(grep -E '^  (stops|delivery) ' <<<"$OUT" | head -2 | tr -s ' ' | tr '\n' ' ')"
done
[ $FAILURES -eq 0 ] || { echo "$FAILURES failure(s)"; exit 1; }
