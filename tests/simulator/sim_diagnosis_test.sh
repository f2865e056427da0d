#!/usr/bin/env bash
# What qiro_sim says about a driver folder whose DLLs are missing or wrong
# (Windows build, under wine): the load-failure line of a run, --check's
# lines and status, and --check-runtime's lines, for copies of the driver
# folder with a missing, 32-bit, damaged, incomplete or dependent
# qiroRuntime.dll, a kit library whose companion DLL is missing or 32-bit,
# a folder without the driver DLL, registrations that load another copy or
# name the driver's bin folder, and a good install. Then runs with kit
# libraries shaped like a vendor's (the six functions only): one that
# delivers frames on a thread of its own, and one that delivers nothing.
# The native build has no DLLs to read: its --check says it skips them and
# checks the rest.
#   sim_diagnosis_test.sh wine|native <qiro_sim> <driver folder> <runtime fixtures> <work dir>
set -eu
MODE=$1 SIM=$2 DRIVER=$3 FIXTURES=$4 WORK=$5
. "$(dirname "$0")/sim_test_lib.sh"
rm -rf "$WORK" && mkdir -p "$WORK/empty-folder"

# Registry entries holding control characters (a NUL, an escape sequence
# that would clear the terminal, a tab, a C1 control) before the good one:
# each is shown as <U+XXXX>, the entries stay where they are, and the output
# holds no control character but its line ends.
driver_json=$(simpath "$DRIVER"); driver_json=${driver_json//\\/\\\\}
entries='{ "external_drivers" : [ "C:\\a\u0000b", "C:\\esc\u001b[2Jx", "tab\there", "c1\u009bx", '
printf '%s"%s" ],\n  "jsonid" : "waymark", "version" : 1 }\n' "$entries" "$driver_json" >"$WORK/controls.vrpath"
run_sim --check --registry "$(simpath "$WORK/controls.vrpath")"
expect_out '^ok    5 driver folders registered: C:\\a<U\+0000>b, C:\\esc<U\+001B>\[2Jx, tab<U\+0009>here, c1<U\+009B>x, ' "--check, control characters"
for shown in 'C:\\a<U\+0000>b' 'C:\\esc<U\+001B>\[2Jx' 'tab<U\+0009>here' 'c1<U\+009B>x'; do
  expect_out "^note  registered driver folder without driver_qiro, passed over: $shown\$" "--check, control characters"
done
controls=$(tr -d '\r\n\040-\176\200-\377' <"$WORK/out.txt" | wc -c)
[ "$controls" = 0 ] || fail "--check, control characters: $controls control characters written"
c1=$(grep -c "$(printf '\xc2\x9b')" "$WORK/out.txt" || true)
[ "$c1" = 0 ] || fail "--check, control characters: a C1 control written on $c1 lines"
[ $FAILURES -ne 0 ] || echo "ok: --check, control characters in registry entries shown escaped"

if [ "$MODE" = native ]; then
  cp -r "$DRIVER" "$WORK/good"
  write_registry "$WORK/good.vrpath" "$WORK/good"
  run_sim --check --registry "$WORK/good.vrpath"
  [ "$STATUS" = 0 ] || fail "--check, native: exit status $STATUS, expected 0"
  expect_out '^skip  the DLL checks: only the Windows build reads Windows DLLs$' "--check, native"
  expect_out '^ok    input profile .*controller_profile\.json is valid JSON$' "--check, native"
  expect_out '^qiro_sim: all 4 checks passed$' "--check, native"
  printf '[' >"$WORK/good/resources/input/controller_profile.json"
  run_sim --check --registry "$WORK/good.vrpath"
  [ "$STATUS" = 1 ] || fail "--check, native, broken profile: exit status $STATUS, expected 1"
  expect_out '^FAIL  input profile .* is not valid JSON; reinstall the driver folder$' "--check, native, broken profile"
  run_sim --check-runtime "$DRIVER/bin/linux64/libqiroRuntime.so"
  [ "$STATUS" = 1 ] || fail "--check-runtime, native: exit status $STATUS, expected 1"
  expect_out 'cannot be checked: only the Windows build reads Windows DLLs$' "--check-runtime, native"
  [ $FAILURES -eq 0 ] || { echo "$FAILURES failure(s)"; exit 1; }
  echo "ok: native --check and --check-runtime"
  exit 0
fi

# A copy of the driver folder named <kind> whose qiroRuntime.dll is the
# fixture of that kind ("missing": none at all), and a registry naming it.
install() { # kind [fixture kind]
  local kind=$1 fixture=${2:-$1} bin="$WORK/$1/bin/win64"
  cp -r "$DRIVER" "$WORK/$kind"
  rm -f "$bin/qiroRuntime.dll"
  [ "$fixture" = missing ] || [ "$fixture" = standin ] || cp "$FIXTURES/$fixture/qiroRuntime.dll" "$bin/"
  [ "$fixture" = standin ] && cp "$DRIVER/bin/win64/qiroRuntime.dll" "$bin/"
  write_registry "$WORK/$kind.vrpath" "$(simpath "$WORK/$kind")"
}
# wine turns the arguments' bytes into characters by the locale's charset:
# names outside ASCII need a UTF-8 locale (C.UTF-8 is built into glibc).
export LC_ALL=C.UTF-8
for kind in missing x86 truncated garbage lacking needs-helper kit silent; do install "$kind"; done
# The kit's library with its companion beside it, and with a 32-bit one.
install kit-with-helper needs-helper
cp "$FIXTURES/helper/qiroKitHelper.dll" "$WORK/kit-with-helper/bin/win64/"
install kit-x86-helper needs-helper
cp "$FIXTURES/helper-x86/qiroKitHelper.dll" "$WORK/kit-x86-helper/bin/win64/"
# A user's folder: spaces and letters outside ASCII (Jörg Ü).
user="J$(printf '\xc3\xb6')rg $(printf '\xc3\x9c')"
install "$user" standin
install "$user missing" missing
install good standin
install bad-profile standin
printf '{ "controller_type" : ' >"$WORK/bad-profile/resources/input/controller_profile.json"
install no-profile standin
rm "$WORK/no-profile/resources/input/controller_profile.json"
write_registry "$WORK/no-dll.vrpath" "$(simpath "$WORK/empty-folder")"
write_registry "$WORK/second-good.vrpath" "$(simpath "$WORK/empty-folder")" "$(simpath "$WORK/good")"
# The same folder again, written another way; another copy of the driver.
write_registry "$WORK/twice.vrpath" "$(simpath "$WORK/good")" "$(simpath "$WORK/good")\\"
write_registry "$WORK/two-copies.vrpath" "$(simpath "$WORK/kit")" "$(simpath "$WORK/good")"
# The driver's bin folder registered instead of the driver folder.
write_registry "$WORK/bin-folder.vrpath" "$(simpath "$WORK/good/bin/win64")"
printf '{\n   "external_drivers" : null,\n   "version" : 1\n}\n' >"$WORK/no-driver.vrpath"
printf '{ "external_drivers" : [ "C:\\\\x" ' >"$WORK/broken.vrpath"
reg() { simpath "$WORK/$1.vrpath"; }

# A run that cannot load the driver: exit 1, one error line naming the cause.
# (A qiroRuntime.dll lacking a function is not among them: wine's loader binds
# a missing function to a stub and loads the driver, where Windows refuses it;
# the image reader's tests check that message.)
# name | registry | stderr pattern (no bars)
runs=(
  "missing qiroRuntime.dll|missing|cannot load the driver: qiroRuntime\.dll, which driver_qiro\.dll needs, is missing from .*missing.bin.win64 \(copy the QIRO kit's 64-bit qiroRuntime\.dll there\)$"
  "32-bit qiroRuntime.dll|x86|cannot load the driver: .*x86.bin.win64.qiroRuntime\.dll is a 32-bit DLL; a 64-bit \(x64\) one is needed \(replace it with the QIRO kit's 64-bit qiroRuntime\.dll\)$"
  "truncated qiroRuntime.dll|truncated|cannot load the driver: .*truncated.bin.win64.qiroRuntime\.dll is damaged or not a DLL: it is cut short: 4096 bytes, but its sections reach byte [0-9]+ \(replace it"
  "text as qiroRuntime.dll|garbage|cannot load the driver: .*garbage.bin.win64.qiroRuntime\.dll is damaged or not a DLL: it does not start like a Windows DLL \(replace it"
  "qiroRuntime.dll without its own library|needs-helper|cannot load the driver: qiroKitHelper\.dll, which qiroRuntime\.dll needs, is missing from .*needs-helper.bin.win64 \(copy it there from the QIRO kit: it lies beside the kit's qiroRuntime\.dll"
  "folder without the driver DLL|no-dll|registered driver folder .*empty-folder holds no driver_qiro\.dll \(looked for"
  "missing qiroRuntime.dll, user's folder|$user missing|qiroRuntime\.dll, which driver_qiro\.dll needs, is missing from .*.$user missing.bin.win64 \(copy"
)
for entry in "${runs[@]}"; do
  IFS='|' read -r name registry pattern <<<"$entry"
  run_sim --no-live --registry "$(reg "$registry")"
  [ "$STATUS" = 1 ] || { fail "run, $name: exit status $STATUS, expected 1"; continue; }
  errors=$(grep -c '^qiro_sim: error: ' <<<"$ERR" || true)
  [ "$errors" = 1 ] || fail "run, $name: $errors error lines, expected one"
  grep -Eq -- "$pattern" <<<"$ERR" || fail "run, $name: stderr does not match /$pattern/"
  echo "ok: run, $name -> $(grep '^qiro_sim: error: ' <<<"$ERR")"
done

# --check: exit 1 and exactly one FAIL line, which says what is wrong and
# what to do; or exit 0, no FAIL line and the lines named.
# name | registry | status | pattern of the FAIL line, or of a line that must be there
checks=(
  "missing registry|absent|1|^FAIL  no path registry at .*absent\.vrpath \(register the driver first: waymark adddriver"
  "unparsable registry|broken|1|^FAIL  cannot parse the path registry .*broken\.vrpath: Line 1.*; correct the file in a text editor"
  "registry without drivers|no-driver|1|^FAIL  the path registry .* names no external driver \(register one: waymark adddriver"
  "folder without the driver DLL|no-dll|1|^FAIL  the registered driver folder .*empty-folder holds no driver_qiro\.dll .*; register the folder that holds it"
  "missing qiroRuntime.dll|missing|1|^FAIL  .*missing.bin.win64.qiroRuntime\.dll does not exist; copy the QIRO kit's 64-bit qiroRuntime\.dll to .*missing.bin.win64$"
  "32-bit qiroRuntime.dll|x86|1|^FAIL  .*x86.bin.win64.qiroRuntime\.dll is a 32-bit DLL; a 64-bit \(x64\) one is needed; copy the QIRO kit's"
  "truncated qiroRuntime.dll|truncated|1|^FAIL  .*truncated.bin.win64.qiroRuntime\.dll is damaged or not a DLL: it is cut short"
  "text as qiroRuntime.dll|garbage|1|^FAIL  .*garbage.bin.win64.qiroRuntime\.dll is damaged or not a DLL: it does not start like a Windows DLL"
  "qiroRuntime.dll lacking a function|lacking|1|^FAIL  .*lacking.bin.win64.qiroRuntime\.dll lacks the function set_Qiro_TriggerHapticPulse of the six qiroRuntime functions"
  "qiroRuntime.dll without its own library|needs-helper|1|^FAIL  qiroKitHelper\.dll, which qiroRuntime\.dll needs, is missing from .*needs-helper.bin.win64 \(copy it there from the QIRO kit: it lies beside the kit's qiroRuntime\.dll"
  "qiroRuntime.dll with a 32-bit library of its own|kit-x86-helper|1|^FAIL  .*kit-x86-helper.bin.win64.qiroKitHelper\.dll is a 32-bit DLL; a 64-bit \(x64\) one is needed \(replace it with the file of the same name that lies beside the QIRO kit's qiroRuntime\.dll\)$"
  "the driver's bin folder registered|bin-folder|1|^FAIL  the registered folder .*good.bin.win64 is the driver's bin folder, not the driver folder; register the folder two levels up instead: waymark removedriver \".*good.bin.win64\" and waymark adddriver \".*good\"$"
  "broken input profile|bad-profile|1|^FAIL  input profile .*bad-profile.resources.input.controller_profile\.json is not valid JSON; reinstall"
  "missing input profile|no-profile|1|^FAIL  input profile .*no-profile.resources.input.controller_profile\.json is missing or empty; reinstall"
  "good install with the stand-in|good|0|^note  qiroRuntime\.dll is the project's stand-in: the controllers show its synthetic motion"
  "good install with the kit's library|kit|0|^note  qiroRuntime\.dll is the QIRO kit's own"
  "good install with the kit's library and its companion|kit-with-helper|0|^ok    the VR runtime loads the driver from .*kit-with-helper: "
  "the same folder registered twice|twice|0|^warn  the registered folder .*good. also holds driver_qiro\.dll \(the same folder as .*good, written another way\); if it is not needed, unregister it: waymark removedriver \".*good.\"$"
  "another copy of the driver registered|two-copies|0|^warn  the registered folder .*good also holds driver_qiro\.dll \(another copy of the driver; the VR runtime loads the one in .*kit\); if it is not needed"
  "second folder holds the driver|second-good|0|^note  registered driver folder without driver_qiro, passed over: .*empty-folder$"
  "good install in a user's folder|$user|0|^ok    the VR runtime loads the driver from .*.$user: .*.$user.bin.win64.driver_qiro\.dll$"
)
for entry in "${checks[@]}"; do
  IFS='|' read -r name registry status pattern <<<"$entry"
  run_sim --check --registry "$(reg "$registry")"
  [ "$STATUS" = "$status" ] || { fail "--check, $name: exit status $STATUS, expected $status"; continue; }
  fails=$(grep -c '^FAIL  ' <<<"$OUT" || true)
  [ "$fails" = "$status" ] || fail "--check, $name: $fails FAIL lines, expected $status"
  grep -Eq -- "$pattern" <<<"$OUT" || fail "--check, $name: no line matching /$pattern/"
  [ -z "$ERR" ] || fail "--check, $name: wrote to stderr"
  echo "ok: --check, $name -> $(grep -E -- "$pattern" <<<"$OUT" | head -1)"
done

# A good install: every check is there, in order, and passes.
run_sim --check --registry "$(reg good)"
expected='^ok    path registry .*good\.vrpath found and parsed
ok    1 driver folder registered: .*good
ok    the VR runtime loads the driver from .*good: .*good.bin.win64.driver_qiro\.dll
ok    driver_qiro\.dll is a 64-bit DLL exporting HmdDriverFactory
(ok    driver_qiro\.dll imports [A-Za-z0-9]+\.dll: found at C:.windows.system32.[A-Za-z0-9]+\.dll
)+ok    qiroRuntime\.dll is a 64-bit DLL with the six qiroRuntime functions
note  qiroRuntime\.dll is the project.s stand-in[^
]*
ok    input profile .*good.resources.input.controller_profile\.json is valid JSON
note  no settings file at [^
]*QIRO.settings\.json: every setting has its default [^
]*
note  settings in force: [^
]*
qiro_sim: all [0-9]+ checks passed'
# (The here-string adds the one line end after the last line.)
grep -Pzq -- "(?s)\A${expected//$'\n'/\\n}\n\z" <<<"$OUT" || fail "--check, good install: lines not as expected"
grep -q 'imports KERNEL32\.dll' <<<"$OUT" || fail "--check, good install: no line for KERNEL32.dll"

# The kit's library with its import table's entries moved into the padding
# after the section table (offsets as the Windows file format documents
# them): imagehlp reads it, the loader refuses it (error 998).
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
put32() { # file offset value
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($3 & 255)) $(($3 >> 8 & 255)) $(($3 >> 16 & 255)) $(($3 >> 24 & 255)))" |
    dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
import_in_headers() { # file
  local f=$1 nt optional sections count directory rva from="" i start raw size to
  nt=$(u32 "$f" 60); optional=$((nt + 24))
  sections=$((optional + $(u16 "$f" $((nt + 20))))); count=$(u16 "$f" $((nt + 6)))
  directory=$((optional + 112 + 8)); rva=$(u32 "$f" "$directory")
  for ((i = 0; i < count; i++)); do
    start=$(u32 "$f" $((sections + 40 * i + 12))); raw=$(u32 "$f" $((sections + 40 * i + 16)))
    if [ "$rva" -ge "$start" ] && [ "$rva" -lt $((start + raw)) ]; then
      from=$(($(u32 "$f" $((sections + 40 * i + 20))) + rva - start))
    fi
  done
  [ -n "$from" ] || { echo "no section holds the import table of $f"; return 1; }
  size=20
  while [ "$(u32 "$f" $((from + size - 20 + 12)))" != 0 ]; do size=$((size + 20)); done
  to=$((sections + 40 * count))
  [ $((to + size)) -le "$(u32 "$f" $((optional + 60)))" ] || { echo "no room in the headers of $f"; return 1; }
  dd if="$f" of="$f" bs=1 skip="$from" seek="$to" count="$size" conv=notrunc status=none
  put32 "$f" "$directory" "$to"
  put32 "$f" $((directory + 4)) "$size"
}
mkdir -p "$WORK/headers-import"
cp "$FIXTURES/kit/qiroRuntime.dll" "$WORK/headers-import/"
import_in_headers "$WORK/headers-import/qiroRuntime.dll" || fail "cannot move the import table into the headers"

# --check-runtime: one line on stdout naming the file, then the DLLs to
# install beside it, if any.
# name | file | status | pattern | the lines after the first, joined by spaces
files=(
  "the stand-in|$DRIVER/bin/win64/qiroRuntime.dll|0|is a 64-bit DLL with the six qiroRuntime functions \(the project's stand-in\)$"
  "the kit's library|$FIXTURES/kit/qiroRuntime.dll|0|kit.qiroRuntime\.dll is a 64-bit DLL with the six qiroRuntime functions \(not the project's stand-in: the kit's own\)$"
  "a missing file|$WORK/absent/qiroRuntime.dll|1|absent.qiroRuntime\.dll does not exist$"
  "a folder|$WORK/empty-folder|1|empty-folder cannot be used: a folder, not a file$"
  "a 32-bit DLL|$FIXTURES/x86/qiroRuntime.dll|1|x86.qiroRuntime\.dll is a 32-bit DLL; a 64-bit \(x64\) one is needed$"
  "a truncated DLL|$FIXTURES/truncated/qiroRuntime.dll|1|truncated.qiroRuntime\.dll is damaged or not a DLL: it is cut short"
  "a text file|$FIXTURES/garbage/qiroRuntime.dll|1|garbage.qiroRuntime\.dll is damaged or not a DLL: it does not start like a Windows DLL$"
  "a DLL lacking a function|$FIXTURES/lacking/qiroRuntime.dll|1|lacking.qiroRuntime\.dll lacks the function set_Qiro_TriggerHapticPulse of the six qiroRuntime functions$"
  "a DLL with other functions|$DRIVER/bin/win64/driver_qiro.dll|1|driver_qiro\.dll lacks the functions SetEventListener, open_Qiro_ZeroMQ, notify_Qiro_GameBegin, notify_Qiro_GameOver, close_Qiro_ZeroMQ, set_Qiro_TriggerHapticPulse of the six"
  "a program|$(dirname "$SIM")/qiro_sim.exe|1|qiro_sim\.exe is a program, not a DLL$"
  "a DLL whose import table lies inside its headers|$WORK/headers-import/qiroRuntime.dll|1|headers-import.qiroRuntime\.dll is damaged or not a DLL: its import table lies inside its headers, where Windows does not load it$"
  "the stand-in in a user's folder|$WORK/$user/bin/win64/qiroRuntime.dll|0|.$user.bin.win64.qiroRuntime\.dll is a 64-bit DLL with the six qiroRuntime functions \(the project's stand-in\)$"
  "the kit's library with its companion|$WORK/kit-with-helper/bin/win64/qiroRuntime.dll|0|kit-with-helper.bin.win64.qiroRuntime\.dll is a 64-bit DLL with the six qiroRuntime functions \(not the project's stand-in: the kit's own\)$|qiroKitHelper.dll"
  "the kit's library without its companion|$FIXTURES/needs-helper/qiroRuntime.dll|1|^qiroKitHelper\.dll, which qiroRuntime\.dll needs, is missing from .*needs-helper \(it comes with the QIRO kit: put it beside its qiroRuntime\.dll\)$"
  "the kit's library with a 32-bit companion|$WORK/kit-x86-helper/bin/win64/qiroRuntime.dll|1|kit-x86-helper.bin.win64.qiroKitHelper\.dll is a 32-bit DLL; a 64-bit \(x64\) one is needed$"
)
for entry in "${files[@]}"; do
  IFS='|' read -r name file status pattern more <<<"$entry"
  run_sim --check-runtime "$(simpath "$file")"
  [ "$STATUS" = "$status" ] || { fail "--check-runtime, $name: exit status $STATUS, expected $status"; continue; }
  head -n 1 <<<"$OUT" | grep -Eq -- "$pattern" || fail "--check-runtime, $name: first line does not match /$pattern/"
  [ "$(tail -n +2 <<<"$OUT" | tr '\n' ' ' | sed 's/ $//')" = "$more" ] ||
    fail "--check-runtime, $name: the lines after the first are not '$more'"
  echo "ok: --check-runtime, $name -> $(tr '\n' ' ' <<<"$OUT")"
done

# Runs with the kit's own library, as README.txt's check runs it: no time
# given, so a library that delivers nothing ends the run after about 10 s.
# name | registry | status | pattern (stdout, or stderr when the status is 1)
kit_runs=(
  "a kit library delivering frames|kit|0|^  frames delivered (3[0-9][0-9]|[4-9][0-9][0-9]|[0-9]{4,}) by qiroRuntime \("
  "a kit library with its companion|kit-with-helper|0|^  poses to host    left [1-9][0-9]{2,}, right [1-9][0-9]{2,}$"
  "a kit library delivering nothing|silent|1|^qiro_sim: error: no tracking frames came from qiroRuntime\.dll within 1[0-9] s; check that the QIRO kit's tracking service is running"
)
for entry in "${kit_runs[@]}"; do
  IFS='|' read -r name registry status pattern <<<"$entry"
  run_sim --frames 300 --no-live --registry "$(reg "$registry")"
  [ "$STATUS" = "$status" ] || { fail "run, $name: exit status $STATUS, expected $status"; continue; }
  if [ "$status" = 0 ]; then text=$OUT; else text=$ERR; fi
  grep -Eq -- "$pattern" <<<"$text" || fail "run, $name: no line matching /$pattern/"
  echo "ok: run, $name -> $(grep -E -- "$pattern" <<<"$text")"
done
[ $FAILURES -eq 0 ] || { echo "$FAILURES failure(s)"; exit 1; }
