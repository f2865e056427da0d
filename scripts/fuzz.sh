#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build/quality-fuzz and
# runs each for a bounded time from its committed seeds, then replays the
# regression inputs of earlier findings. Prints executions per fuzzer.
#
#   scripts/fuzz.sh [seconds per fuzzer]    (default 60; or FUZZ_SECONDS)
#   FUZZ_TARGETS="fuzz_settings fuzz_trace" scripts/fuzz.sh   only those
#
# New inputs go to build/quality-fuzz/corpus/<target>; crashes to
# build/quality-fuzz/findings/<target>/. Exit status 1 when a fuzzer found
# something or a regression input fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-60}}
case "$seconds" in ''|*[!0-9]*) echo "usage: $0 [seconds per fuzzer]" >&2; exit 2 ;; esac
dir=build/quality-fuzz
jobs=$(nproc); [ "$jobs" -gt 8 ] && jobs=8

if ! command -v clang++ >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q 'ok installed'; then
  echo "clang and libclang-rt-14-dev are needed: run ./project.sh test once (it installs them)" >&2
  exit 2
fi

cmake --preset fuzz >/dev/null  # builds in $dir
cmake --build "$dir" -j "$jobs" --target fuzz_registry fuzz_paths fuzz_frames fuzz_settings fuzz_trace

# Longest input per target: registries up to 4 KiB (enough for jsoncpp's
# nesting limit of 1000), paths 512 bytes, frames a run of 4, settings files
# 4 KiB, traces 8 KiB (about 20 records, several buffers' worth with the
# small buffers the input chooses).
declare -A max_len=([fuzz_registry]=4096 [fuzz_paths]=512 [fuzz_frames]=1520 [fuzz_settings]=4096
                    [fuzz_trace]=8192)
targets=(fuzz_registry fuzz_paths fuzz_frames fuzz_settings fuzz_trace)
# FUZZ_TARGETS="fuzz_settings fuzz_trace" runs only those.
[ -n "${FUZZ_TARGETS:-}" ] && read -r -a targets <<<"$FUZZ_TARGETS"
status=0
printf '\n%-15s %12s %10s %8s  %s\n' fuzzer executions exec/s seconds result
for target in "${targets[@]}"; do
  corpus="$dir/corpus/$target"
  findings="$dir/findings/$target"
  mkdir -p "$corpus" "$findings"
  log="$dir/$target.log"
  set +e
  "$dir/bin/$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" \
    -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "fuzz/corpus/$target" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  result=clean
  if [ $rc -ne 0 ]; then result="FOUND (see $log, $findings)"; status=1; fi
  printf '%-15s %12s %10s %8s  %s\n' "$target" "${runs:-?}" "${rate:-?}" "$seconds" "$result"
done

echo
echo "replaying seeds and regression inputs:"
for target in "${targets[@]}"; do
  inputs=("fuzz/corpus/$target")
  [ -d "fuzz/regressions/$target" ] && inputs+=("fuzz/regressions/$target")
  if "$dir/bin/$target" -runs=0 "${inputs[@]}" >"$dir/$target.replay.log" 2>&1; then
    echo "  $target: all pass"
  else
    echo "  $target: FAILS (see $dir/$target.replay.log)"; status=1
  fi
done
exit $status
