#!/usr/bin/env bash
# Shows waymark at work in a private wine prefix (never the user's own):
# registers a driver folder, sets the runtime folder and shows the registry.
set -euo pipefail
build=${1:-build/win}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
export WINEPREFIX="$build/demo-wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
waymark="$build/bin/waymark.exe"

wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT

run() {
  printf '\n$ waymark %s\n' "$*"
  set +e
  wine "$waymark" "$@"
  local rc=$?
  set -e
  printf '(exit status %d)\n' "$rc"
}

run adddriver 'C:\Program Files\QIRO\qiro'
run setruntime 'C:\Program Files\AmbryxVR'
run show
registry=$(ls "$WINEPREFIX"/drive_c/users/*/AppData/Local/ambryx/ambryxpaths.vrpath)
printf '\nRegistry file %s:\n' "${registry#$WINEPREFIX/}"
cat "$registry" | tr -d '\r'
