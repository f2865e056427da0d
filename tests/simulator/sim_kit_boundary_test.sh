#!/usr/bin/env bash
# What qiro_sim sees where a vendor-shaped kit library (the six functions
# only, frames from threads of its own) hands frames to the driver (Windows
# build, under wine, in the simulator's own prefix, whose
# %LOCALAPPDATA%\QIRO\settings.json it writes and removes again):
#   - the loss limit in force (tracking_loss_ms 50, 500, 1000, 0) against a
#     pause of the kit's frames shorter and longer than it: the poses the
#     host received out of range, the summary's loss and stop lines, the
#     exit status;
#   - a kit at about 2 kHz; the plot drawn from the poses the host received;
#   - a session recorded from a kit and replayed with the stand-in: the host
#     receives the same poses;
#   - --frames counted at the kit; --speed and --noise refused with a kit's
#     library; a second qiro_sim refused while one runs; Ctrl+C (wine turns SIGINT into
#     the console's Ctrl+C event) ends a run with its summary;
#   - a kit whose close leaves its delivery running: the summary, then the
#     line naming it, exit status 1.
#   sim_kit_boundary_test.sh <qiro_sim> <driver folder> <runtime fixtures> <work dir>
#                            <source dir> <keep_desktop.exe> <prefix>
set -eu
MODE=wine SIM=$1 DRIVER=$2 FIXTURES=$3 WORK=$4 SOURCE=$5 KEEPER=$6
. "$(dirname "$0")/sim_test_lib.sh"
rm -rf "$WORK" && mkdir -p "$WORK"
. "$SOURCE/scripts/wine-env.sh"
wine_env "$7"
"$SOURCE/scripts/wine-server.sh" start "$WINEPREFIX" "$KEEPER"
settings_file=
cleanup() {
  [ -n "$settings_file" ] && rm -f "$settings_file"
  "$SOURCE/scripts/wine-server.sh" stop "$WINEPREFIX" || true
}
trap cleanup EXIT
# A qiro_sim that never ends fails its case instead of holding the test.
wine() { timeout 300 wine "$@"; }

for kind in stops fast kit late; do
  cp -r "$DRIVER" "$WORK/$kind"
  cp "$FIXTURES/$kind/qiroRuntime.dll" "$WORK/$kind/bin/win64/"
  write_registry "$WORK/$kind.vrpath" "$(simpath "$WORK/$kind")"
done
write_registry "$WORK/standin.vrpath" "$(simpath "$DRIVER")"
reg() { simpath "$WORK/$1.vrpath"; }

# Where the driver reads the settings (the first line of --settings).
run_sim --settings
file=$(sed -nE 's/^(no settings file at|settings file) ([^:]*:[^:]*)(: .*)?$/\2/p' <<<"$OUT" | head -1)
file=${file%: every setting has its default}
settings_file=$(wine winepath -u "$file" 2>/dev/null </dev/null | tr -d '\r')
[[ "$settings_file" == "$WINEPREFIX"/* ]] || { fail "settings file $settings_file is not in the prefix"; exit 1; }
mkdir -p "$(dirname "$settings_file")"

# ---- The loss limit against the kit's pause ------------------------------
# The stopping kit pauses after its 150th frame for QIRO_FIXTURE_STOP_MS
# (and holds both triggers). A pause longer than the limit is a stop of the
# kit's frames and a loss of both hands as the host saw it (poses with
# result 201, out of range); a shorter one is neither. With the limit 0 the
# driver reports no loss, and the stop is named past the default 0.5 s. The
# margins hold on a busy machine: a shorter pause stays at least 300 ms
# under its limit (the 50 ms limit is checked with a longer pause only).
# limit | pause ms | loss expected | stop expected
cases=(
  "50|400|yes|yes"
  "500|150|no|no"
  "500|1200|yes|yes"
  "1000|400|no|no"
  "1000|1800|yes|yes"
  "0|1200|no|yes"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r limit pause loss stop <<<"$entry"
  name="tracking_loss_ms $limit, a pause of $pause ms"
  printf '{"tracking_loss_ms": %s}\n' "$limit" >"$settings_file"
  QIRO_FIXTURE_STOP_AFTER=150 QIRO_FIXTURE_STOP_MS=$pause WINEDEBUG=-all \
    run_sim --frames 400 --duration 60 --no-live --registry "$(reg stops)" \
    --calls "$(simpath "$WORK/loss-$limit-$pause.txt")"
  before=$FAILURES
  [ "$STATUS" = 0 ] || fail "$name: exit status $STATUS"
  out_of_range=$(grep -c ' PoseChanged [12] 280 .* result 201 ' "$WORK/loss-$limit-$pause.txt" || true)
  limit_s=$(awk -v l="$limit" 'BEGIN { printf "%g", (l == 0 ? 500 : l) / 1000 }')
  if [ "$loss" = yes ]; then
    [ "$out_of_range" -gt 0 ] || fail "$name: no pose out of range reached the host"
    expect_out "^  loss limit       $limit ms\$" "$name"
    expect_out '^(  losses     |                 )      at [0-9]+\.[0-9] s for [0-9]+\.[0-9] s, both hands$' "$name"
  else
    [ "$out_of_range" = 0 ] || fail "$name: $out_of_range poses out of range reached the host"
    if [ "$limit" = 0 ]; then
      expect_out '^  losses           none: tracking_loss_ms is 0 \(the driver never reports one\)$' "$name"
    else
      expect_out "^  losses           none \\(loss limit $limit ms\\)\$" "$name"
    fi
  fi
  if [ "$stop" = yes ]; then
    expect_out '^(  stops      |                 )      at [0-9]+\.[0-9] s for [0-9]+\.[0-9] s$' "$name"
  else
    expect_out "^  stops            none longer than $limit_s s\$" "$name"
  fi
  [ -z "$ERR" ] || fail "$name: something on standard error"
  [ "$FAILURES" != "$before" ] || echo "ok: $name -> $(grep -E '^  (stops|losses) ' <<<"$OUT" | tr -s ' ' | tr '\n' ' ')"
done
rm -f "$settings_file"

# ---- A kit at about 2 kHz; --frames counts the kit's frames --------------
run_sim --frames 4000 --duration 60 --no-live --registry "$(reg fast)"
[ "$STATUS" = 0 ] || fail "2 kHz kit: exit status $STATUS"
expect_out '^  frames delivered 40[0-9]{2} by qiroRuntime ' "2 kHz kit"
expect_out '^  kit to host      median [0-9]+\.[0-9]{3} ms, 99th percentile [0-9]+\.[0-9]{3} ms, longest [0-9]+\.[0-9]{3} ms$' "2 kHz kit"
[ $FAILURES -ne 0 ] || echo "ok: 2 kHz kit -> $(grep -E '^  (delivery|kit to host) ' <<<"$OUT" | tr -s ' ' | tr '\n' ' ')"

# ---- The plot from the poses the host received, a recorded kit session ---
run_sim --frames 300 --duration 60 --no-live --registry "$(reg kit)" \
  --plot "$(simpath "$WORK/kit.svg")" --record "$(simpath "$WORK/kit.trace")" \
  --calls "$(simpath "$WORK/kit-calls.txt")"
[ "$STATUS" = 0 ] || fail "recording a kit: exit status $STATUS"
grep -q '</svg>' "$WORK/kit.svg" || fail "kit plot: not written"
grep -q 'no poses reached the host' "$WORK/kit.svg" && fail "kit plot: drawn empty"
grep -q '<polyline' "$WORK/kit.svg" || fail "kit plot: no path"
size=$(stat -c %s "$WORK/kit.trace" 2>/dev/null || echo 0)
[ $(( (size - 16) % 388 )) = 0 ] && [ "$size" -gt 16 ] || fail "kit trace: $size bytes, not a header and whole records"
expect_out '^  trace recorded   ' "recording a kit"
# Replayed with the stand-in, the host receives the same poses: those the
# kit's run handed over (from the controllers' activation on) are one
# stretch of the replay's (which hands over every recorded frame).
run_sim --registry "$(reg standin)" --trace "$(simpath "$WORK/kit.trace")" --speed max --no-live \
  --calls "$(simpath "$WORK/replay-calls.txt")"
[ "$STATUS" = 0 ] || fail "replaying a kit's trace: exit status $STATUS"
poses() { grep -E "^[-0-9.]+ PoseChanged [12] " "$WORK/$1" | cut -d' ' -f2-; }
poses kit-calls.txt >"$WORK/kit.poses"
poses replay-calls.txt >"$WORK/replay.poses"
first=$(head -1 "$WORK/kit.poses")
at=$(grep -nxF -- "$first" "$WORK/replay.poses" | head -1 | cut -d: -f1)
count=$(wc -l <"$WORK/kit.poses")
if [ -z "$at" ] || [ "$count" -lt 300 ]; then
  fail "replay: the kit run's first pose is not among the replay's ($count poses)"
elif ! tail -n +"$at" "$WORK/replay.poses" | head -n "$count" | cmp -s - "$WORK/kit.poses"; then
  fail "replay: the host received other poses than in the kit's run"
else
  echo "ok: $count poses of a kit's run received again from its replay with the stand-in"
fi

# ---- Options without meaning for a kit's library, a second run, Ctrl+C ---
for option in "--speed 4" "--noise 2"; do
  run_sim $option --frames 10 --no-live --registry "$(reg kit)"
  name=${option% *}
  [ "$STATUS" = 2 ] || fail "$name with a kit: exit status $STATUS, expected 2"
  grep -Eq "^qiro_sim: error: $name steers the project.s stand-in qiroRuntime, and the one beside the driver is the kit.s own \(.*\): its frames come at the kit.s pace; leave $name out\$" <<<"$ERR" ||
    fail "$name with a kit: no line saying so"
done

timeout 300 wine "$SIM" --duration 60 --lines --registry "$(reg kit)" >"$WORK/first.txt" 2>"$WORK/first-err.txt" </dev/null &
first_pid=$!  # timeout's; qiro_sim (wine execs into it) is its child
# The first run is under way once its live view shows a frame.
for _ in $(seq 600); do
  grep -Eq '^qiro_sim .* frames [1-9]' "$WORK/first.txt" && break
  sleep 0.1
done
run_sim --frames 10 --no-live --registry "$(reg kit)"
[ "$STATUS" = 4 ] || fail "a second run: exit status $STATUS, expected 4"
grep -Eq '^qiro_sim: error: another qiro_sim is running ' <<<"$ERR" || fail "a second run: no line saying so"
grep -q 'loading' <<<"$OUT" && fail "a second run: it loaded the driver"
sim_pid=$(pgrep -P "$first_pid" | head -1)
[ -n "$sim_pid" ] && kill -INT "$sim_pid" 2>/dev/null || fail "Ctrl+C: the first run is gone"
set +e; wait "$first_pid"; first_status=$?; set -e
OUT=$(tr -d '\r' <"$WORK/first.txt") ERR=$(tr -d '\r' <"$WORK/first-err.txt")
[ "$first_status" = 3 ] || fail "Ctrl+C: exit status $first_status, expected 3"
expect_out '^qiro_sim summary$' "Ctrl+C"
expect_out '^  frames delivered [1-9][0-9]* by qiroRuntime ' "Ctrl+C"
grep -Eq '^qiro_sim: the run was interrupted \(Ctrl\+C\) at [0-9]+\.[0-9] s; the summary above covers it up to then$' <<<"$ERR" ||
  fail "Ctrl+C: no line saying so"
[ $FAILURES -ne 0 ] || echo "ok: --speed and --noise refused, a second run refused, Ctrl+C with its summary"

# ---- A kit whose close leaves its delivery running -----------------------
run_sim --frames 200 --duration 60 --no-live --registry "$(reg late)"
[ "$STATUS" = 1 ] || fail "a kit that delivers after close: exit status $STATUS, expected 1"
expect_out '^  poses to host    left [1-9]' "a kit that delivers after close: the summary"
grep -Eq "^qiroRuntime.dll (went on delivering frames|left a thread running) after close_Qiro_ZeroMQ had returned.*; the fault lies in the QIRO kit's library, not in the driver: ask its maker for a qiroRuntime\.dll whose close_Qiro_ZeroMQ ends its delivery\$" <<<"${ERR#qiro_sim: error: }" ||
  fail "a kit that delivers after close: no line naming it"
[ "$(grep -c . <<<"$ERR")" = 1 ] || fail "a kit that delivers after close: more than its line on stderr"
[ $FAILURES -ne 0 ] || echo "ok: a kit that delivers after close -> ${ERR:0:120}..."

[ $FAILURES -eq 0 ] || { echo "$FAILURES failure(s)"; exit 1; }
