#!/usr/bin/env bash
# What a run writes and what it takes: a run whose trace (--record), call
# list (--calls) or plot (--plot) cannot be written in full — a full disk —
# ends with status 5 and a line naming the file and the system's reason, and
# its summary does not name the file as written; two options naming one file
# are refused with status 2, as are --duration, --speed and --noise outside
# their ranges (and --noise with --trace); a trace that never ends (a pipe
# whose writer goes on) is replayed in bounded memory until --duration ends
# the run.
#   sim_outputs_test.sh wine|native <qiro_sim> <driver folder> <work dir>
set -eu
MODE=$1 SIM=$2 DRIVER=$3 WORK=$4
export LC_ALL=C.UTF-8
. "$(dirname "$0")/sim_test_lib.sh"
rm -rf "$WORK" && mkdir -p "$WORK"
write_registry "$WORK/registry.vrpath" "$(simpath "$DRIVER")"
registry=$(simpath "$WORK/registry.vrpath")
full=$(simpath /dev/full)  # every write fails: no space left on device

# option | what the line calls the file | what the summary would name it by
cases=(
  "--record|the trace|trace recorded"
  "--calls|the call list|host calls"
  "--plot|the plot|plot"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r option what summary <<<"$entry"
  run_sim --registry "$registry" --no-live --frames 30 --duration 300 --speed max "$option" "$full"
  before=$FAILURES
  [ "$STATUS" = 5 ] || fail "$option to a full disk: exit status $STATUS, expected 5"
  grep -Eq "^qiro_sim: error: cannot write $what .*full in full: No space left on device" <<<"$ERR" ||
    fail "$option to a full disk: no line naming the file and the reason"
  grep -Eq "^  $summary +.*full" <<<"$OUT" && fail "$option to a full disk: the summary names it as written"
  grep -q "frames delivered" <<<"$OUT" || fail "$option to a full disk: no summary"
  [ "$FAILURES" != "$before" ] || echo "ok: $option to a full disk"
done

# A file that cannot even be created ends the run before the driver starts.
run_sim --registry "$registry" --no-live --frames 30 --calls "$(simpath "$WORK/no such folder/calls.txt")"
[ "$STATUS" = 1 ] && grep -Eq "^qiro_sim: error: cannot create the call list .*calls\.txt: " <<<"$ERR" &&
  echo "ok: a call list that cannot be created" ||
  fail "a call list in a missing folder: exit status $STATUS"

# Two options naming one file, however written, and values out of range.
touch "$WORK/x.out"
cases=(
  "--record and --calls name one file|--record|x.out|--calls|x.out"
  "--calls and --plot name one file|--calls|f.svg|--plot|f.svg"
  "--record and --plot name one file|--record|new.trace|--plot|./new.trace"
  "--plot names the file that --registry reads|--plot|registry.vrpath"
  "--duration wants seconds from 0.01 to 604800|--duration|1e30"
  "--speed wants a factor from 0.01 to 1000|--speed|1e-300"
  "--noise wants millimetres from 0 to 50|--noise|50.5"
  "--noise wants millimetres from 0 to 50|--noise|-1"
  "--noise shakes the synthetic motion, and --trace replays a recording|--noise|2|--trace|x.out"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r -a fields <<<"$entry"
  args=(--registry "$registry" --no-live)
  for arg in "${fields[@]:1}"; do
    case $arg in *.out|*.svg|*.trace|*.vrpath) arg=$(simpath "$WORK/$arg") ;; esac
    args+=("$arg")
  done
  run_sim "${args[@]}"
  if [ "$STATUS" = 2 ] && grep -q "^qiro_sim: error: ${fields[0]}" <<<"$ERR"; then
    echo "ok: refused: ${fields[0]}"
  else
    fail "${fields[*]:1}: exit status $STATUS, expected 2 and \"${fields[0]}\""
  fi
done
[ -s "$WORK/x.out" ] && fail "a refused run wrote x.out"
grep -q external_drivers "$WORK/registry.vrpath" || fail "a refused run overwrote the registry"

# A trace that never ends: a pipe whose writer sends records for as long as
# they are read. --duration ends the replay; the program's memory stays
# within a bound however much it read.
ONE="00 00 80 3f" TWO="00 00 00 40" HALF="00 00 00 3f"
trace "$WORK/pair.trace" "0|$HALF|$HALF|$ONE" "0|$HALF|$HALF|$TWO"
tail -c +17 "$WORK/pair.trace" >"$WORK/pair.records"
for i in 1 2 3 4 5 6 7; do cat "$WORK/pair.records" "$WORK/pair.records" >"$WORK/more"; mv "$WORK/more" "$WORK/pair.records"; done
mkfifo "$WORK/endless.trace"
( head -c 16 "$WORK/pair.trace"; while cat "$WORK/pair.records"; do :; done ) >"$WORK/endless.trace" 2>/dev/null &
writer=$!
args=(--registry "$registry" --no-live --speed max --duration 3 --trace "$(simpath "$WORK/endless.trace")")
if [ "$MODE" = native ]; then
  # The guard only ends a replay that would never end (reading the whole
  # input first); it is no measure of the run.
  set +e
  timeout 300 /usr/bin/time -f 'peak %M KiB' -o "$WORK/time.txt" "$SIM" "${args[@]}" >"$WORK/out.txt" 2>"$WORK/err.txt" </dev/null
  STATUS=$?
  set -e
  OUT=$(cat "$WORK/out.txt") ERR=$(cat "$WORK/err.txt")
else
  run_sim "${args[@]}"
fi
kill "$writer" 2>/dev/null || true
wait "$writer" 2>/dev/null || true
delivered=$(sed -n 's/.*frames delivered *\([0-9][0-9]*\) by qiroRuntime.*/\1/p' <<<"$OUT")
if [ "$STATUS" != 0 ] || [ -z "$delivered" ] || [ "$delivered" -lt 2 ]; then
  fail "an endless trace with --duration 3: exit status $STATUS, ${delivered:-no} frames delivered"
else
  echo "ok: an endless trace ended by --duration after $delivered frames"
fi
if [ -f "$WORK/time.txt" ]; then
  peak=$(sed -n 's/^peak \([0-9]*\) KiB/\1/p' "$WORK/time.txt")
  # The sanitizers' own memory is most of it; the trace's buffer is 64 KiB.
  [ -n "$peak" ] && [ "$peak" -lt 400000 ] || fail "an endless trace: peak memory ${peak:-unknown} KiB"
  echo "   peak memory ${peak:-?} KiB"
fi
[ $FAILURES -eq 0 ] || { echo "$FAILURES failure(s)"; exit 1; }
