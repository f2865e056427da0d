# Shared by the package tests (sourced). The environment (set by
# tests/package/CMakeLists.txt) names the package, the staged files and the
# helpers: QIRO_VERSION QIRO_PACKAGE_DIR QIRO_STAGE_DIR QIRO_NSI QIRO_MAKENSIS
# QIRO_FIXTURES QIRO_HOLD_FILE QIRO_WORK, and for the
# installer tests the wine environment of the private prefix (WINEPREFIX...).
set -u
VERSION=$QIRO_VERSION
NAME=qiro-$VERSION
ZIP=$QIRO_PACKAGE_DIR/$NAME-win64.zip
SYMBOLS_ZIP=$QIRO_PACKAGE_DIR/$NAME-symbols.zip
SETUP=$QIRO_PACKAGE_DIR/$NAME-setup-x64.exe
APP=$QIRO_STAGE_DIR/app

for file in "$ZIP" "$SYMBOLS_ZIP" "$SETUP"; do
  if [ ! -f "$file" ]; then
    echo "FAIL: $file is missing: build the release package first (./project.sh package)"
    exit 1
  fi
done

# The files of the package as installed, the uninstaller aside.
SHIPPED=(README.txt waymark.exe qiro_sim.exe
         qiro/bin/win64/driver_qiro.dll qiro/bin/win64/qiroRuntime.dll
         qiro/resources/input/controller_profile.json)

FAILURES=0
OUT= ERR= STATUS=
fail() {
  echo "FAIL: $*"
  [ -z "$OUT" ] || { echo "--- stdout"; echo "$OUT" | tail -20; }
  [ -z "$ERR" ] || { echo "--- stderr"; echo "$ERR" | tail -20; }
  FAILURES=$((FAILURES + 1))
}
ok() { echo "ok: $*"; }
finish() {
  if [ "$FAILURES" -ne 0 ]; then
    echo "$FAILURES failure(s)"
    exit 1
  fi
  echo "all passed"
}

# A unix path as wine sees it (its drive Z: is the root folder).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Runs a Windows program under wine: output in $OUT and $ERR (line ends
# without CR), exit status in $STATUS.
run() {
  set +e
  wine "$@" </dev/null >"$QIRO_WORK/out.txt" 2>"$QIRO_WORK/err.txt"
  STATUS=$?
  set -e
  OUT=$(tr -d '\r' <"$QIRO_WORK/out.txt")
  ERR=$(tr -d '\r' <"$QIRO_WORK/err.txt")
}

# Another process (tests/support/hold_file) that holds a file until
# stop_holder: "read" (open, sharing read only) or "load" (a DLL loaded).
# Returns once the helper says it has it.
start_holder() { # mode path
  rm -f "$QIRO_WORK/hold.in" "$QIRO_WORK/hold.out"
  mkfifo "$QIRO_WORK/hold.in"
  wine "$QIRO_HOLD_FILE" "$2" "$1" <"$QIRO_WORK/hold.in" >"$QIRO_WORK/hold.out" 2>&1 &
  HOLDER=$!
  # The FIFO's write end is held by a `sleep` of its own, never this shell:
  # every wine command run meanwhile would inherit the shell's descriptor, and
  # a wine process it brings up that outlives it (the prefix's desktop) would
  # keep the FIFO open, so that the holder never saw its input end.
  sleep infinity </dev/null >"$QIRO_WORK/hold.in" 2>/dev/null &
  HOLD_INPUT=$!
  trap 'kill "$HOLD_INPUT" 2>/dev/null || true' EXIT
  while ! grep -q '^held' "$QIRO_WORK/hold.out" 2>/dev/null; do
    if ! kill -0 "$HOLDER" 2>/dev/null; then
      echo "FAIL: hold_file $1 $2: $(cat "$QIRO_WORK/hold.out")"
      exit 1
    fi
    sleep 0.1
  done
}
stop_holder() {
  kill "$HOLD_INPUT"
  wait "$HOLD_INPUT" 2>/dev/null || true
  trap - EXIT
  wait "$HOLDER" || true
  rm -f "$QIRO_WORK/hold.in"
}
