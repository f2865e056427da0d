#!/usr/bin/env bash
# Counts the instructions one OnTrackingFrame call executes, per frame case
# of the frame-path benchmark (bench/frame_path_bench.cpp), under callgrind
# on the native Release build: both hands handed over, nothing handed over
# (the angular velocity repeats), both hands with input events. Prints one
# figure per case, inclusive of everything the call reaches (controllers,
# the host's empty slots, the clock).
#
#   scripts/count-frame-instructions.sh
#
# Build folder: build/quality-bench (CMakePresets.json: bench). Needs
# valgrind and the packages that ./project.sh test installs.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v valgrind >/dev/null || { echo "valgrind is missing (Debian package valgrind)" >&2; exit 2; }
cmake --preset bench >/dev/null
cmake --build build/quality-bench -j4 --target frame_path_bench >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Inclusive instructions and calls of the listener's OnTrackingFrame, from
# the call records of its callers in a callgrind output file.
per_call() {
  awk '
    /^c?fn=\([0-9]+\) / {
      id = $1; sub(/^c?fn=/, "", id); name = $0; sub(/^c?fn=\([0-9]+\) /, "", name); names[id] = name
    }
    /^cfn=/ { id = $1; sub(/^cfn=/, "", id); callee = id; next }
    /^calls=/ { split($1, c, "="); pending = c[2]; next }
    pending != "" {
      if (names[callee] ~ /QiroDevManager::OnTrackingFrame/) { calls += pending; cost += $NF }
      pending = ""
    }
    END { if (calls == 0) exit 1; printf "%.0f", cost / calls }
  ' "$1"
}

printf '%-32s %s\n' "case" "instructions per OnTrackingFrame"
for case in hand_over unchanged input_events; do
  valgrind --tool=callgrind --callgrind-out-file="$out/$case.out" \
    build/quality-bench/bin/frame_path_bench --benchmark_filter="^frame/$case\$" \
    --benchmark_min_time=0.01 >/dev/null 2>&1
  printf '%-32s %s\n' "frame/$case" "$(per_call "$out/$case.out")"
done
