#!/usr/bin/env bash
# Formats every C++ source of the project in place: braces around every
# if/for/while body (clang-tidy's readability-braces-around-statements, over
# the native build's and the Windows build's translation units), then
# clang-format with the repository's .clang-format (the driver's style). Run
# it after a merge, then commit what it changed on its own.
#
#   scripts/format.sh [--check]   (--check: change nothing; list the files
#                                  clang-format would change, exit 1 if any)
#
# Build trees for the compile databases: build/format (clang, native),
# build/format-win (mingw-w64; clang reads it with the mingw target) and
# build/format-msabi (the Microsoft-ABI test host, read for the MSVC target).
# driver_qiro/include is left as it is written: its interface declarations
# keep each virtual function's slot number aligned by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
check=0
case "$#:${1:-}" in
  0:) ;;
  1:--check) check=1 ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
for tool in clang-format-14 clang-tidy-14 run-clang-tidy-14 x86_64-w64-mingw32-g++-posix; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is needed: run ./project.sh test once (it installs it)" >&2
    exit 2
  fi
done
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^driver_qiro/include/')
if [ $check -eq 1 ]; then
  status=0
  for file in "${files[@]}"; do
    if ! clang-format-14 --dry-run --Werror "$file" >/dev/null 2>&1; then
      echo "$file"
      status=1
    fi
  done
  exit $status
fi

ours="^$root/(src|driver_qiro/src|qiro_runtime|vr_host|simulator|tests|bench|fuzz)/"
braces=(-checks='-*,readability-braces-around-statements' -header-filter="$ours" -fix -quiet -j 4)

# Native translation units (fuzzers and benchmarks included).
CC=clang CXX=clang++ cmake -S . -B build/format -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DQIRO_FUZZ=ON -DQIRO_BENCH=ON >/dev/null
# clang-tidy's own chatter goes to build/format*/tidy.log.
run-clang-tidy-14 -p build/format "${braces[@]}" "$ours" >build/format/tidy.log 2>&1 ||
  { echo "clang-tidy failed on the native sources; see build/format/tidy.log" >&2; exit 1; }

# Windows-only translation units, read by clang with mingw's C++ library (and
# clang's own intrinsics, not gcc's).
scripts/fetch-jsoncpp.sh build/deps >/dev/null
cmake --preset windows-mingw -B build/format-win -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# A gcc-only flag of mingw's DLL builds that clang refuses.
sed -i 's/ -fno-keep-inline-dllexport//g' build/format-win/compile_commands.json
mingw_args=(-extra-arg=--target=x86_64-w64-mingw32 -extra-arg=-nostdinc++)
while IFS= read -r dir; do
  mingw_args+=(-extra-arg="-isystem$dir")
done < <(x86_64-w64-mingw32-g++-posix -E -x c++ - -v </dev/null 2>&1 |
         sed -n '/#include <...> search starts here:/,/End of search list./s/^ //p' |
         grep -v -e '/include$' -e 'include-fixed')
mingw_args+=(-extra-arg=-isystem/usr/x86_64-w64-mingw32/include)
run-clang-tidy-14 -p build/format-win "${braces[@]}" "${mingw_args[@]}" "$ours" >build/format-win/tidy.log 2>&1 ||
  { echo "clang-tidy failed on the Windows sources; see build/format-win/tidy.log" >&2; exit 1; }

# The Microsoft-ABI test host, built by custom commands (no compile database
# of its own): read as clang-cl compiles it, freestanding, for the MSVC target.
msabi=$root/tests/driver_qiro/msabi_host
mkdir -p build/format-msabi
{
  echo '['
  first=1
  for source in "$msabi"/*.cpp; do
    [ $first -eq 1 ] || echo ','
    first=0
    printf '{"directory": "%s", "file": "%s", "command": "clang++ --target=x86_64-pc-windows-msvc -fms-extensions -fms-compatibility -ffreestanding -fno-builtin -std=c++17 -I%s/shim -I%s -I%s/driver_qiro/include -I%s/qiro_runtime/include -c %s"}' \
      "$msabi" "$source" "$msabi" "$msabi" "$root" "$root" "$source"
  done
  echo ']'
} >build/format-msabi/compile_commands.json
run-clang-tidy-14 -p build/format-msabi "${braces[@]/-header-filter=*/-header-filter=^$msabi/}" "^$msabi/" \
  >build/format-msabi/tidy.log 2>&1 ||
  { echo "clang-tidy failed on the Microsoft-ABI host; see build/format-msabi/tidy.log" >&2; exit 1; }

clang-format-14 -i "${files[@]}"
