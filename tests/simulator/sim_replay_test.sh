#!/usr/bin/env bash
# Record and replay: a run over the synthetic motion is recorded to a trace;
# replaying that trace twice hands the host the same calls, pose values and
# events included, and replays it frame for frame (every frame reaches both
# controllers, since each synthetic frame changes the angular velocity).
#   sim_replay_test.sh wine|native <qiro_sim> <driver folder> <work dir>
set -eu
MODE=$1 SIM=$2 DRIVER=$3
# Every file in a folder with a space and letters outside ASCII, as under a
# user's profile (Jörg Ü); wine reads the arguments' bytes by the locale.
WORK="$4/J$(printf '\xc3\xb6')rg $(printf '\xc3\x9c')"
export LC_ALL=C.UTF-8
. "$(dirname "$0")/sim_test_lib.sh"
rm -rf "$4" && mkdir -p "$WORK"
write_registry "$WORK/registry.vrpath" "$(simpath "$DRIVER")"
registry=$(simpath "$WORK/registry.vrpath")

# Eight seconds of motion (720 frames) hold a full button cycle for both
# hands: record until 900 frames have arrived, however busy the machine is.
run_sim --registry "$registry" --frames 900 --duration 300 --speed 8 --no-live --record "$(simpath "$WORK/run.trace")" \
  --plot "$(simpath "$WORK/hands.svg")"
[ "$STATUS" = 0 ] || fail "recording run: exit status $STATUS"
grep -q '</svg>' "$WORK/hands.svg" || fail "recording run: no plot written"
size=$(stat -c %s "$WORK/run.trace")
frames=$(( (size - 16) / 388 ))
[ $(( (size - 16) % 388 )) = 0 ] || fail "trace size $size is not a header and whole records"
[ "$frames" -ge 720 ] || fail "only $frames frames recorded, less than one button cycle (720)"

for n in 1 2; do
  run_sim --registry "$registry" --trace "$(simpath "$WORK/run.trace")" --speed max --no-live \
    --calls "$(simpath "$WORK/calls$n.txt")"
  [ "$STATUS" = 0 ] || fail "replay $n: exit status $STATUS"
  expect_out "frames delivered $frames by qiroRuntime \($frames with both controllers active\)" "replay $n"
  expect_out "poses to host +left $frames, right $frames" "replay $n"
done

# Each line starts with its time in the run (ms), which differs between runs.
for n in 1 2; do cut -d' ' -f2- "$WORK/calls$n.txt" >"$WORK/calls$n.untimed"; done
cmp -s "$WORK/calls1.untimed" "$WORK/calls2.untimed" || {
  diff "$WORK/calls1.untimed" "$WORK/calls2.untimed" | head -20
  fail "the two replays handed the host different calls"
}
grep -Evq '^-?[0-9]+\.[0-9]{3} ' "$WORK/calls1.txt" && fail "calls file: a line without its time"
sort -c -s -g -k1,1 "$WORK/calls1.txt" 2>/dev/null || fail "calls file: times out of order"
for id in 1 2; do
  grep -Eq "^PoseChanged $id 280 pos .* result 200 valid 1 connected 1\$" "$WORK/calls1.untimed" ||
    fail "calls file: no tracked, valid, connected pose for object $id"
  poses=$(grep -c "^PoseChanged $id 280 pos " "$WORK/calls1.untimed" || true)
  [ "$poses" = "$frames" ] || fail "calls file: $poses poses for object $id, expected $frames"
  grep -Eq "^ButtonPressed $id " "$WORK/calls1.untimed" || fail "calls file: no button press for object $id"
  grep -Eq "^AxisChanged $id 0 " "$WORK/calls1.untimed" || fail "calls file: no pad axis event for object $id"
done
echo "ok: $frames frames recorded; two replays gave $(wc -l <"$WORK/calls1.txt") identical host calls"
[ $FAILURES -eq 0 ] || { echo "$FAILURES failure(s)"; exit 1; }
