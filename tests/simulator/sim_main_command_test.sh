#!/usr/bin/env bash
# The main command's path after the build (scripts/run-simulator.sh) under
# wine: driver folder installed and registered with the real waymark.exe in a
# private prefix, loaded by qiro_sim, run with the main command's own
# defaults: one whole cycle of the synthetic motion, counted in frames.
# Both controllers activated, poses and events reached the host, the
# turn-around moved both hands to the mirrored side of the head, and the plot
# shows both paths with the turn.
#   sim_main_command_test.sh <source dir> <build dir>
set -eu
SOURCE=$1 BUILD=$2
MODE=wine WORK=$BUILD/simtest/main-command
. "$(dirname "$0")/sim_test_lib.sh"
rm -rf "$WORK" && mkdir -p "$WORK"
plot=$BUILD/qiro_sim_plot.svg
rm -f "$plot"

set +e
# The turn-around (12-16 s of the 20 s cycle) comes however slowly a loaded
# machine delivers the frames: the run ends by count, not by time.
"$SOURCE/scripts/run-simulator.sh" "$BUILD" --lines \
  >"$WORK/out.txt" 2>"$WORK/err.txt" </dev/null
STATUS=$?
set -e
OUT=$(tr -d '\r' <"$WORK/out.txt")
ERR=$(tr -d '\r' <"$WORK/err.txt")

[ "$STATUS" = 0 ] || fail "run-simulator.sh: exit status $STATUS"
expect_out 'External Drivers:' "waymark show after adddriver"
expect_out 'C:\\Program Files\\QIRO\\qiro$' "the registered driver folder"
expect_out 'loading C:\\Program Files\\QIRO\\qiro\\bin\\win64\\driver_qiro\.dll' "driver found through the registry"
expect_out '^  left  controller QIRO_Tracking_controller_Left, id 1, activated' "left controller"
expect_out '^  right controller QIRO_Tracking_controller_Right, id 2, activated' "right controller"
expect_out '^  poses to host    left [1-9][0-9]{2,}, right [1-9][0-9]{2,}' "poses"
expect_out '^  events, left     pressed [1-9].*axis [1-9]' "left events"
expect_out '^  events, right    pressed [1-9].*axis [1-9]' "right events"
# The host loop samples the trigger at 90 Hz of wall time, so how many presses
# it catches depends on the machine; every pulse it asked for must arrive.
pulses=$(sed -nE 's/^  haptic pulses +left ([0-9]+), right ([0-9]+) .*; ([0-9]+) reached qiroRuntime$/\1 \2 \3/p' <<<"$OUT")
read -r pulses_left pulses_right pulses_reached <<<"${pulses:-x x x}"
[ -n "$pulses" ] && [ $((pulses_left + pulses_right)) = "$pulses_reached" ] ||
  fail "haptic pulses: asked for left ${pulses_left}, right ${pulses_right}; ${pulses_reached} reached qiroRuntime"
delivered=$(sed -nE 's/^  frames delivered ([0-9]+) by qiroRuntime.*/\1/p' <<<"$OUT")
[ "${delivered:-0}" -ge 1800 ] || fail "one whole motion cycle: ${delivered:-no} frames delivered, expected 1800 or more"
mirrored=$(grep -Ec '^ +turned: +behind the head .*, mirrored$' <<<"$OUT" || true)
[ "$mirrored" = 2 ] || fail "turn-around: $mirrored of 2 hands mirrored behind the head"
expect_out '^    left  hand     forward: in front of the head' "left hand in front before the turn"
expect_out '^    right hand     forward: in front of the head' "right hand in front before the turn"
expect_out "^Plot of both hands' paths: $plot\$" "plot path printed"

if [ -f "$plot" ]; then
  dashed=$(grep -c 'stroke-dasharray="6 4" points=' "$plot" || true)
  solid=$(grep -c 'stroke-width="1.6" points=' "$plot" || true)
  [ "$dashed" -ge 2 ] || fail "plot: $dashed turned-around paths"
  [ "$solid" -ge 2 ] || fail "plot: $solid facing-forward paths"
  grep -q 'half turn about the head' "$plot" || fail "plot: the half turn is not marked"
else
  fail "no plot at $plot"
fi
[ $FAILURES -eq 0 ] || { echo "$FAILURES failure(s)"; exit 1; }
echo "ok: main command path"; grep -A30 '^qiro_sim summary' <<<"$OUT"
