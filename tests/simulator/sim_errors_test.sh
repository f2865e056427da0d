#!/usr/bin/env bash
# Each way the simulated host can fail to start the driver gives one clear
# error line and exit status 1 (a crash would give another status).
#   sim_errors_test.sh wine|native <qiro_sim> <driver folder> <no-export driver folder> <work dir>
set -eu
MODE=$1 SIM=$2 DRIVER=$3 NOEXPORT=$4 WORK=$5
. "$(dirname "$0")/sim_test_lib.sh"
rm -rf "$WORK" && mkdir -p "$WORK/empty-folder"

write_registry "$WORK/good.vrpath" "$(simpath "$DRIVER")"
write_registry "$WORK/no-dll.vrpath" "$(simpath "$WORK/empty-folder")"
write_registry "$WORK/two-no-dll.vrpath" "$(simpath "$WORK/empty-folder")" "$(simpath "$WORK/missing")"
write_registry "$WORK/no-export.vrpath" "$(simpath "$NOEXPORT")"
printf '{\n   "external_drivers" : null,\n   "version" : 1\n}\n' >"$WORK/no-driver.vrpath"
printf '{ "external_drivers" : [ "C:\\\\x" ' >"$WORK/broken.vrpath"
# Deeper than jsoncpp's nesting limit (1000), where its reader throws.
printf '{ "external_drivers" : %s' "$(printf '[%.0s' $(seq 1200))" >"$WORK/too-deep.vrpath"
printf 'not a trace' >"$WORK/bad.trace"
# The trace written another way: under wine the drive in lower case, forward
# slashes and the name in capitals; natively through its folder's ".".
if [ "$MODE" = wine ]; then
  trace_again=$(simpath "$WORK/bad.trace" | tr 'Z\\' 'z/' | sed 's/bad\.trace$/BAD.TRACE/')
else
  trace_again="$WORK/./bad.trace"
fi

# name | expected status | stderr pattern (no bars) | one argument per field
cases=(
  "missing registry|1|no path registry at .*absent\.vrpath|--registry|$(simpath "$WORK/absent.vrpath")"
  "registry names no driver|1|names no external driver|--registry|$(simpath "$WORK/no-driver.vrpath")"
  "unparsable registry|1|cannot parse the path registry .*broken\.vrpath: Line 1|--registry|$(simpath "$WORK/broken.vrpath")"
  "registry nested too deep|1|cannot parse the path registry .*too-deep\.vrpath: .*stackLimit|--registry|$(simpath "$WORK/too-deep.vrpath")"
  "folder without the library|1|registered driver folder .*empty-folder holds no driver_qiro\.(dll)?(so)? \(looked for .*bin.*driver_qiro|--registry|$(simpath "$WORK/no-dll.vrpath")"
  "two folders without the library|1|none of the 2 registered driver folders holds driver_qiro|--registry|$(simpath "$WORK/two-no-dll.vrpath")"
  "library without the export|1|cannot load the driver: .*no export HmdDriverFactory|--registry|$(simpath "$WORK/no-export.vrpath")"
  "Init answers 105|1|IServerTrackedDeviceProvider_004 Init answered 105 \(a host interface it needs is missing\)|--registry|$(simpath "$WORK/good.vrpath")|--withhold|IVRDriverLog_001|--no-live"
  "watchdog Init answers 105|1|IVRWatchdogProvider_001 Init answered 105|--registry|$(simpath "$WORK/good.vrpath")|--withhold|IVRWatchdogHost_001|--no-live"
  "not a trace file|1|not a trace file|--registry|$(simpath "$WORK/good.vrpath")|--trace|$(simpath "$WORK/bad.trace")"
  "malformed duration|2|--duration wants seconds from 0.01 to 604800|--duration|0"
  "--check with --check-runtime|2|--check and --check-runtime check different things: give one of them|--check|--check-runtime|$(simpath "$WORK/bad.trace")"
  "--record naming the trace|2|--record names the trace that --trace replays .*: name another file|--registry|$(simpath "$WORK/good.vrpath")|--trace|$(simpath "$WORK/bad.trace")|--record|$(simpath "$WORK/bad.trace")"
  "--record naming the trace another way|2|--record names the trace that --trace replays|--registry|$(simpath "$WORK/good.vrpath")|--trace|$(simpath "$WORK/bad.trace")|--record|$trace_again"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r -a fields <<<"$entry"
  name=${fields[0]} status=${fields[1]} pattern=${fields[2]}
  run_sim "${fields[@]:3}"
  if [ "$STATUS" != "$status" ]; then
    fail "$name: exit status $STATUS, expected $status"
    continue
  fi
  errors=$(grep -c '^qiro_sim: error: ' <<<"$ERR" || true)
  [ "$errors" = 1 ] || fail "$name: $errors error lines, expected one"
  grep -Eq -- "$pattern" <<<"$ERR" || fail "$name: stderr does not match /$pattern/"
  echo "ok: $name -> $(grep '^qiro_sim: error: ' <<<"$ERR")"
done
[ "$(cat "$WORK/bad.trace")" = "not a trace" ] || fail "the trace named by --record was changed"
[ $FAILURES -eq 0 ] || { echo "$FAILURES failure(s)"; exit 1; }
