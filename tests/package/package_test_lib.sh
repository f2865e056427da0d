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
# Returns once the helper says it has it. Its standard input is a FIFO whose
# write end only a `sleep` of its own holds, never this shell: every wine
# command run meanwhile would inherit a descriptor of the shell's, and a wine
# process it brings up that outlives it (the prefix's desktop, services) would
# keep the FIFO open, so that the holder never saw its input end.
start_holder() { # mode path
  rm -f "$QIRO_WORK/hold.in" "$QIRO_WORK/hold.out"
  mkfifo "$QIRO_WORK/hold.in"
  wine "$QIRO_HOLD_FILE" "$2" "$1" <"$QIRO_WORK/hold.in" >"$QIRO_WORK/hold.out" 2>&1 &
  HOLDER=$!
  sleep infinity </dev/null 2>/dev/null >"$QIRO_WORK/hold.in" &
  HOLD_INPUT=$!
  disown "$HOLD_INPUT"  # ended by stop_holder (or on exit); no job report
  trap 'kill "$HOLD_INPUT" 2>/dev/null || true' EXIT
  HOLDING="$1 $2"
  wait_for_holder '^held' || {
    kill "$HOLD_INPUT"
    echo "FAIL: hold_file $HOLDING: $(cat "$QIRO_WORK/hold.out")"
    exit 1
  }
}
# Ends the holder's input and returns once it says it has let the file go
# (then nothing holds it, even before wine notices that the process ended)
# and it has ended with status 0.
stop_holder() {
  kill "$HOLD_INPUT"
  trap - EXIT
  wait_for_holder '^released' || fail "hold_file $HOLDING did not let go: $(cat "$QIRO_WORK/hold.out")"
  local status=0
  wait "$HOLDER" || status=$?
  [ $status = 0 ] || fail "hold_file $HOLDING: exit status $status"
  rm -f "$QIRO_WORK/hold.in"
}
wait_for_holder() { # pattern: 0 once hold.out has a line matching it, 1 if the holder ended first
  while ! grep -q "$1" "$QIRO_WORK/hold.out" 2>/dev/null; do
    if ! kill -0 "$HOLDER" 2>/dev/null; then
      grep -q "$1" "$QIRO_WORK/hold.out" 2>/dev/null
      return
    fi
    sleep 0.1
  done
}
