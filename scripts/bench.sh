#!/usr/bin/env bash
# Builds and runs the benchmarks and prints the figures that docs/quality.md
# records:
#   - the frame path and the host's reads (native Release, Google Benchmark)
#   - waymark's registry load + edit + save against jsoncpp alone
#   - qiro_sim --report's zip after a 60-s run at 1 kHz: time and size
#   - the watchdog's CPU share over 10 s, natively and under wine
#
#   scripts/bench.sh [--quick]     (--quick: shorter runs, for a smoke test)
#
# Build folders (CMakePresets.json: bench, bench-windows):
# build/quality-bench (native Release) and build/quality-bench-win (mingw,
# with its own wine prefix). Needs the
# packages that ./project.sh test installs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc); [ "$jobs" -gt 8 ] && jobs=8
quick=0
case "$#:${1:-}" in
  0:) ;;
  1:--quick) quick=1 ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
seconds=10; repetitions=5; min_time=0.5
if [ $quick -eq 1 ]; then seconds=2; repetitions=1; min_time=0.05; fi

for p in libbenchmark-dev libjsoncpp-dev g++-mingw-w64-x86-64-posix wine64; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    echo "$p is missing: run ./project.sh test once (it installs what the project needs)" >&2
    exit 2
  fi
done

. scripts/wine-env.sh
section() { printf '\n== %s\n' "$*"; }

section "machine"
echo "cores: $(nproc)"
echo "CPU: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
echo "memory: $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

section "native Release build (build/quality-bench)"
cmake --preset bench >/dev/null
cmake --build build/quality-bench -j "$jobs" --target frame_path_bench registry_bench report_bench watchdog_cpu >/dev/null
bin=build/quality-bench/bin
gb=(--benchmark_repetitions=$repetitions --benchmark_min_time=$min_time --benchmark_color=false)
[ $repetitions -gt 1 ] && gb+=(--benchmark_report_aggregates_only=true)

section "frame path and host reads (medians of $repetitions)"
"$bin/frame_path_bench" "${gb[@]}"

section "waymark registry (medians of $repetitions)"
"$bin/registry_bench" "${gb[@]}"

section "qiro_sim --report after a 60-s run at 1 kHz (medians of $repetitions)"
"$bin/report_bench" "${gb[@]}"

section "watchdog, native ($seconds s each)"
"$bin/watchdog_cpu" "$seconds"
"$bin/watchdog_cpu" "$seconds" --pause-only

section "watchdog, Windows build under wine ($seconds s each)"
scripts/fetch-jsoncpp.sh build/deps
cmake --preset bench-windows >/dev/null
cmake --build build/quality-bench-win -j "$jobs" --target watchdog_cpu >/dev/null
prefix="$root/build/quality-bench-win/wineprefix"
scripts/wine-server.sh start "$prefix"
# The wine server works for every process of the prefix (timers and waits go
# through it): its CPU time is counted beside the program's own.
server_pid=""
for p in /proc/[0-9]*; do
  case "$(cat "$p/comm" 2>/dev/null)" in wineserver|wineserver64) ;; *) continue ;; esac
  if tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$prefix"; then server_pid=${p#/proc/}; fi
done
server_ticks() { [ -n "$server_pid" ] && awk '{print $14 + $15}' "/proc/$server_pid/stat" || echo 0; }
tick=$(getconf CLK_TCK)
for mode in "" --pause-only; do
  before=$(server_ticks)
  (wine_env "$prefix" && wine build/quality-bench-win/bin/watchdog_cpu.exe "$seconds" $mode </dev/null) | tr -d '\r'
  after=$(server_ticks)
  awk -v t=$((after - before)) -v hz="$tick" -v s="$seconds" \
    'BEGIN {printf "  wineserver meanwhile: %.2f s = %.2f%% of one core\n", t / hz, 100 * t / hz / s}'
done
scripts/wine-server.sh stop "$prefix"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
