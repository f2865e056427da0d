#!/usr/bin/env bash
# Replays of small hand-made traces whose timing or coordinates are extreme:
# a stop ends the run whatever the gap to the next record, a trace's times
# count from its first record, a trace of controllers at rest is named as
# such (not as a silent kit), and a plot of far-out or huge coordinates is
# written at once with a bounded size (the driver refuses to hand such poses
# to the host, and the summary counts what it refused).
#   sim_trace_timing_test.sh wine|native <qiro_sim> <driver folder> <work dir>
set -eu
MODE=$1 SIM=$2 DRIVER=$3 WORK=$4
export LC_ALL=C.UTF-8
. "$(dirname "$0")/sim_test_lib.sh"
rm -rf "$WORK" && mkdir -p "$WORK"
write_registry "$WORK/registry.vrpath" "$(simpath "$DRIVER")"
registry=$(simpath "$WORK/registry.vrpath")

ZERO="00 00 00 00" ONE="00 00 80 3f" TWO="00 00 00 40" HALF="00 00 00 3f"
FAR="bc a2 b1 5b"    # 1e17
HUGE="ff ff 7f 7f"   # the largest float, 3.4028235e38
DAYS=1000000000000   # about 11.6 days in microseconds

trace "$WORK/gap.trace" "0|$HALF|$HALF|$ONE" "$DAYS|$HALF|$HALF|$TWO"
trace "$WORK/late.trace" "$DAYS|$HALF|$HALF|$ONE" "$((DAYS + 100000))|$HALF|$HALF|$TWO"
trace "$WORK/rest.trace" "0|$HALF|$HALF|$ZERO" "1000|$HALF|$HALF|$ZERO"
trace "$WORK/far.trace" "0|$FAR|$FAR|$ONE" "1000|$FAR|$FAR|$TWO" "2000|$FAR|$FAR|$ONE"
trace "$WORK/huge.trace" "0|$HUGE|$HUGE|$ONE" "1000|$HUGE|$HUGE|$TWO" "2000|$HUGE|$HUGE|$ONE"

# name | expected status | frames delivered (or -) | stderr pattern (or -) | arguments
cases=(
  "--duration during a gap of days|0|1|-|gap.trace|--duration|2"
  "--frames during a gap of days|0|1|-|gap.trace|--frames|1"
  "a trace whose first record lies days in|0|2|-|late.trace"
  "a trace of controllers at rest|1|2|none of the 2 frames replayed from the trace .*rest\.trace within 1 s reached the host: the driver passes over a frame in which neither hand's angular velocity changed|rest.trace"
  "a plot of coordinates at 1e17, which the driver refuses to hand over|1|3|the driver refused 6 hand poses in them as no pose|far.trace|--speed|max|--plot|far.svg"
  "a plot of the largest coordinates, which the driver refuses to hand over|1|3|the driver refused 6 hand poses in them as no pose|huge.trace|--speed|max|--plot|huge.svg"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r -a fields <<<"$entry"
  name=${fields[0]} status=${fields[1]} delivered=${fields[2]} pattern=${fields[3]}
  args=(--registry "$registry" --no-live --trace "$(simpath "$WORK/${fields[4]}")")
  for arg in "${fields[@]:5}"; do
    case $arg in *.svg) arg=$(simpath "$WORK/$arg") ;; esac
    args+=("$arg")
  done
  before=$FAILURES
  run_sim "${args[@]}"
  if [ "$STATUS" != "$status" ]; then
    fail "$name: exit status $STATUS, expected $status"
    continue
  fi
  [ "$delivered" = - ] || expect_out "frames delivered $delivered by qiroRuntime" "$name"
  case $name in *refuses*) expect_out "^  refused poses    left 3, right 3 \\(not finite, beyond 1000 m or no rotation: the driver keeps the last good pose\\)$" "$name" ;; esac
  if [ "$pattern" != - ]; then
    grep -Eq -- "$pattern" <<<"$ERR" || fail "$name: stderr does not match /$pattern/"
    grep -q "tracking service" <<<"$ERR" && fail "$name: blames the kit's tracking service"
  fi
  [ "$FAILURES" != "$before" ] || echo "ok: $name"
done

for svg in far huge; do
  [ -f "$WORK/$svg.svg" ] || { fail "$svg.svg: not written"; continue; }
  size=$(stat -c %s "$WORK/$svg.svg")
  grep -q '</svg>' "$WORK/$svg.svg" || fail "$svg.svg: not a whole document"
  [ "$size" -lt 65536 ] || fail "$svg.svg: $size bytes, expected a picture of a few hand paths"
  grep -Eq 'nan|inf' "$WORK/$svg.svg" && fail "$svg.svg: a non-finite number written"
  # The grid's lines (the legend's samples carry a stroke of their own).
  lines=$(grep '^<line x1=' "$WORK/$svg.svg" | grep -vc 'stroke=' || true)
  [ "$lines" -le 26 ] || fail "$svg.svg: $lines grid lines"
done
[ $FAILURES -ne 0 ] || echo "ok: plots of far and huge coordinates, $(stat -c %s "$WORK/far.svg") and $(stat -c %s "$WORK/huge.svg") bytes"
[ $FAILURES -eq 0 ] || { echo "$FAILURES failure(s)"; exit 1; }
