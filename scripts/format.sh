#!/usr/bin/env bash
# Formats every C++ source of the project in place with clang-format and the
# repository's .clang-format (the driver's style). Run it after a merge, then
# commit what it changed on its own.
#
#   scripts/format.sh [--check]   (--check: change nothing, list the files
#                                  that are not formatted, exit 1 if any)
#
# driver_qiro/include is left as it is written: its interface declarations
# keep each virtual function's slot number aligned by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
case "$#:${1:-}" in
  0:) ;;
  1:--check) check=1 ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "clang-format is needed: run ./project.sh test once (it installs it)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^driver_qiro/include/')
if [ $check -eq 1 ]; then
  status=0
  for file in "${files[@]}"; do
    if ! "$format" --dry-run --Werror "$file" >/dev/null 2>&1; then
      echo "$file"
      status=1
    fi
  done
  exit $status
fi
"$format" -i "${files[@]}"
