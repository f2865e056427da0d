#!/usr/bin/env bash
# What qiro_sim says about a kit library that fails (Windows build, under
# wine), with vendor-shaped qiroRuntime.dll fixtures (the six functions
# only): one whose open_Qiro_ZeroMQ crashes, one whose open blocks for 60 s,
# one whose open answers -1, one whose own thread crashes, one whose haptic
# pulse blocks mid-run (called from the host's hand loop), and ones built against Microsoft's C and C++
# runtime run where one of its DLLs is missing (VCRUNTIME140_THREADS.dll,
# which wine 8 does not bring; wine brings its own MSVCP140.dll and
# VCRUNTIME140.dll, which are therefore found and not named), alone and
# with the kit's own helper DLL missing too. Each case: the exit status, the
# line, and nothing else on standard error (no wine crash dump).
#   sim_kit_faults_test.sh <qiro_sim> <driver folder> <runtime fixtures> <work dir>
set -eu
MODE=wine SIM=$1 DRIVER=$2 FIXTURES=$3 WORK=$4
. "$(dirname "$0")/sim_test_lib.sh"
rm -rf "$WORK" && mkdir -p "$WORK"

# A copy of the driver folder named <kind> with that fixture as its
# qiroRuntime.dll, and a registry naming it.
install() { # kind
  cp -r "$DRIVER" "$WORK/$1"
  cp "$FIXTURES/$1/qiroRuntime.dll" "$WORK/$1/bin/win64/"
  write_registry "$WORK/$1.vrpath" "$(simpath "$WORK/$1")"
}
for kind in open-crashes open-blocks open-fails thread-crashes haptic-blocks msvc msvc-helper kit; do install "$kind"; done
reg() { simpath "$WORK/$1.vrpath"; }

microsoft="part of Microsoft's C and C\+\+ runtime: install Microsoft Visual C\+\+ Redistributable \(x64\), or put the DLLs the kit's maker ships beside qiroRuntime\.dll"
# name | command and fixture | status | stream | pattern of the line | lines on stderr | a
# line that must be on stderr too
cases=(
  "open crashes|run open-crashes|1|err|^qiro_sim: error: qiroRuntime\.dll crashed in open_Qiro_ZeroMQ \(access violation at qiroRuntime\.dll\+0x[0-9a-f]+\); the fault lies in the QIRO kit's library, not in the driver: reinstall the QIRO kit, or ask its maker for a qiroRuntime\.dll that works$|1"
  "the library's own thread crashes|run thread-crashes|1|err|^qiro_sim: error: qiroRuntime\.dll crashed on a thread of its own \(access violation at qiroRuntime\.dll\+0x[0-9a-f]+\); the fault lies in the QIRO kit's library|1"
  "open blocks|run open-blocks|1|err|^qiro_sim: error: qiroRuntime\.dll's open_Qiro_ZeroMQ has not returned after 10 s \(the QIRO kit's library is stuck in it\); check that the QIRO kit's tracking service is running and its hardware connected, then run this again$|1"
  "a haptic pulse blocks|run haptic-blocks|1|err|^qiro_sim: error: qiroRuntime\.dll's set_Qiro_TriggerHapticPulse has not returned after 10 s|1"
  "open answers -1|run open-fails|1|err|^qiro_sim: warning: qiroRuntime\.dll's open_Qiro_ZeroMQ answered -1, not 0: the kit's library may not have opened its link to the tracking service; check that the QIRO kit's tracking service is running$|2|^qiro_sim: error: no tracking frames came from qiroRuntime\.dll within 1[0-9] s"
  "a kit that delivers: no warning|run kit|0|out|^  poses to host    left [1-9][0-9]{2,}, right [1-9][0-9]{2,}$|0"
  "Microsoft's runtime missing, run|run msvc|1|err|^qiro_sim: error: cannot load the driver: VCRUNTIME140_THREADS\.dll, which qiroRuntime\.dll needs, is missing from .*msvc.bin.win64 \(it is $microsoft\)$|1"
  "Microsoft's runtime and the kit's DLL missing, run|run msvc-helper|1|err|^qiro_sim: error: cannot load the driver: qiroKitHelper\.dll and VCRUNTIME140_THREADS\.dll, which qiroRuntime\.dll needs, are missing from .*msvc-helper.bin.win64 \(copy qiroKitHelper\.dll there from the QIRO kit: it lies beside the kit's qiroRuntime\.dll; the installer, given the kit's qiroRuntime\.dll, copies both; VCRUNTIME140_THREADS\.dll is $microsoft\)$|1"
  "Microsoft's runtime missing, --check|check msvc|1|out|^FAIL  VCRUNTIME140_THREADS\.dll, which qiroRuntime\.dll needs, is missing from .*msvc.bin.win64 \(it is $microsoft\)$|0"
  "Microsoft's runtime and the kit's DLL missing, --check|check msvc-helper|1|out|^FAIL  qiroKitHelper\.dll and VCRUNTIME140_THREADS\.dll, which qiroRuntime\.dll needs, are missing from .*msvc-helper.bin.win64 \(copy qiroKitHelper\.dll there|0"
  "Microsoft's runtime missing, --check-runtime|check-runtime msvc|1|out|^VCRUNTIME140_THREADS\.dll, which qiroRuntime\.dll needs, is missing from .*msvc \(it is $microsoft\)$|0"
  "Microsoft's runtime and the kit's DLL missing, --check-runtime|check-runtime msvc-helper|1|out|^qiroKitHelper\.dll and VCRUNTIME140_THREADS\.dll, which qiroRuntime\.dll needs, are missing from .*msvc-helper \(qiroKitHelper\.dll comes with the QIRO kit: put it beside its qiroRuntime\.dll; VCRUNTIME140_THREADS\.dll is $microsoft\)$|0"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name how status stream pattern errlines also <<<"$entry"
  read -r command kind <<<"$how"
  before=$FAILURES
  case "$command" in
    run) run_sim --frames 300 --no-live --registry "$(reg "$kind")" ;;
    check) run_sim --check --registry "$(reg "$kind")" ;;
    check-runtime) run_sim --check-runtime "$(simpath "$FIXTURES/$kind/qiroRuntime.dll")" ;;
  esac
  [ "$STATUS" = "$status" ] || { fail "$name: exit status $STATUS, expected $status"; continue; }
  if [ "$stream" = out ]; then text=$OUT; else text=$ERR; fi
  grep -Eq -- "$pattern" <<<"$text" || fail "$name: no line matching /$pattern/"
  [ -z "$also" ] || grep -Eq -- "$also" <<<"$ERR" || fail "$name: no line matching /$also/ on stderr"
  lines=$(grep -c . <<<"$ERR" || true)
  [ "$lines" = "$errlines" ] || fail "$name: $lines lines on stderr, expected $errlines"
  [ "$FAILURES" != "$before" ] || echo "ok: $name -> $(grep -E -- "$pattern" <<<"$text" | head -1)"
done
[ $FAILURES -eq 0 ] || { echo "$FAILURES failure(s)"; exit 1; }
