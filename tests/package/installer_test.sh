#!/usr/bin/env bash
# The installer under wine, in the package tests' private prefix, one
# scenario per run (each starts from a clean state: no installation, no
# Add/Remove entry, a path registry holding other entries only):
#   install_update_remove  silent install, files, registry, Add/Remove entry,
#                          Start menu, qiro_sim through the user's registry,
#                          install again (the user's settings file kept),
#                          another folder refused, uninstall and nothing left
#                          but the settings file
#   kit_file <case>        /KIT= with the kit's file, with one that needs a
#                          companion DLL beside it (installed with it; then
#                          README.txt's check runs on its frames), a companion
#                          missing or 32-bit, a 32-bit one, one lacking a
#                          function, a damaged one, a missing one and one
#                          that needs Microsoft's runtime where it is missing: one case
#                          a run (the cases' names are in the table below)
#   kit_relative           a path relative to the folder the installer starts
#                          in; the file already installed named again
#   in_use_upgrade         an older version with the kit's library and its
#                          companion, an upgrade while the driver DLL is in
#                          use (taken back), then a real upgrade that keeps
#                          the kit's files, and an uninstall while either DLL
#                          is in use
#   registry_faults <install|uninstall>
#                          an unparsable, a Latin-1 (not UTF-8), a held and a
#                          locked registry, for
#                          the installer or for the uninstaller; an
#                          uninstaller whose waymark.exe is gone (a damaged
#                          installation)
#   unicode_folder         an install folder with spaces and non-ASCII letters,
#                          uninstalled through its name in other letter case
#   folder_switch          /D= naming a drive's or a share's root, a missing
#                          drive, a relative path, a file, a path too long,
#                          quoted; an install folder that cannot be written,
#                          and one that cannot be created
#   claim                  an installer and an uninstaller started while
#                          another run holds the claim
#   uninstall_gone         an uninstaller run again after its installation is
#                          gone (also while QIRO is installed elsewhere)
#   concurrent             two real installers into two folders at once,
#                          several rounds: one installs, the other is refused
#   in_use_kit             the uninstaller while the kit's qiroRuntime.dll
#                          (one without a companion DLL) is in use
#   hand_put_kit           the kit's library and its companion copied into the
#                          installation by hand: the uninstaller removes them
#                          (and changes nothing while the companion is in use)
#   other_entry            the uninstaller of a folder whose Add/Remove entry
#                          another installation has taken over
#   installer_test.sh <scenario> [case]
set -eu
. "$(dirname "$0")/package_test_lib.sh"
scenario=$1
case_name=${2:-}
export LC_ALL=C.UTF-8  # command-line arguments reach wine as UTF-8
QIRO_WORK=$QIRO_WORK/$scenario${case_name:+.$case_name}
rm -rf "$QIRO_WORK" && mkdir -p "$QIRO_WORK"

UNINSTALL_ROOT='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'
KEY="$UNINSTALL_ROOT\\QIRO"
run cmd /c echo %LOCALAPPDATA%
LOCALAPPDATA_WIN=$OUT
[ "$STATUS" = 0 ] && [ -n "$OUT" ] || { fail "cmd /c echo %LOCALAPPDATA%: exit status $STATUS"; finish; }
run winepath -u "$LOCALAPPDATA_WIN"
LOCALAPPDATA_UNIX=$OUT
[ "$STATUS" = 0 ] && [ -n "$OUT" ] || { fail "winepath -u $LOCALAPPDATA_WIN: exit status $STATUS"; finish; }
REGISTRY=$LOCALAPPDATA_UNIX/ambryx/ambryxpaths.vrpath
SETTINGS_UNIX=$LOCALAPPDATA_UNIX/QIRO  # the user's settings file's folder
DEFAULT_WIN="$LOCALAPPDATA_WIN\\Programs\\QIRO"
DEFAULT_UNIX=$LOCALAPPDATA_UNIX/Programs/QIRO
DRIVE_C=$WINEPREFIX/drive_c
unix_folder() { # %NAME%: the folder as a unix path in $OUT
  run cmd /c echo "$1"
  [ "$STATUS" = 0 ] && [ -n "$OUT" ] || { fail "cmd /c echo $1: exit status $STATUS"; finish; }
  run winepath -u "$OUT"
  [ "$STATUS" = 0 ] && [ -n "$OUT" ] || { fail "winepath -u for $1: exit status $STATUS"; finish; }
}
unix_folder %TEMP%
TEMP_UNIX=$OUT
unix_folder %APPDATA%
MENU_UNIX="$OUT/Microsoft/Windows/Start Menu/Programs/QIRO"
MENU_LINKS=$'Check the QIRO installation.lnk\nMake a QIRO report.lnk\nREADME.lnk\nUninstall QIRO.lnk'
START_DATE=$(date +%Y%m%d)
# The kit files where a user would have them: on drive C:, a path without
# spaces whatever the build folder's path is.
KITS_WIN='C:\qiro-test-kits'
KITS_UNIX=$DRIVE_C/qiro-test-kits

# Other entries of the registry, in waymark's own format, that every
# scenario must leave as they are.
BASELINE=$'{\r\n   "config" : [ "C:\\\\VR\\\\config" ],\r\n   "external_drivers" : [ "C:\\\\Other\\\\driver" ],\r\n   "jsonid" : "waymark",\r\n   "log" : [ "C:\\\\VR\\\\logs" ],\r\n   "runtime" : [ "C:\\\\VR\\\\runtime" ],\r\n   "version" : 1\r\n}\r\n'

# Whether the Add/Remove entry exists: 0 yes, 1 no; a reg query that fails
# for another reason fails the test (2), so that a lost status never passes
# for "no entry". Leaves $OUT, $ERR and $STATUS as they were.
key_exists() {
  local status=0 said
  # reg says why on standard output.
  wine reg query "$KEY" </dev/null >"$QIRO_WORK/reg-said.txt" 2>&1 || status=$?
  said=$(tr -d '\r' <"$QIRO_WORK/reg-said.txt")
  [ $status = 0 ] && return 0
  [ $status = 1 ] && grep -q 'Unable to find' <<<"$said" && return 1
  echo "FAIL: reg query $KEY: exit status $status: $said"
  FAILURES=$((FAILURES + 1))
  return 2
}

# Folders made unwritable (immutable) by a case; made writable again at the
# next reset and when the script ends, so that the build folder can always be
# removed.
LOCKED_FOLDERS=()
unlock_folders() {
  local folder
  for folder in "${LOCKED_FOLDERS[@]}"; do
    [ ! -e "$folder" ] || chattr -i "$folder" 2>/dev/null || true
  done
  LOCKED_FOLDERS=()
}
trap unlock_folders EXIT

reset_state() {
  unlock_folders
  # Also one left by a run that was killed before its trap ran.
  [ ! -e "$DRIVE_C/qiro-locked" ] || chattr -i "$DRIVE_C/qiro-locked" 2>/dev/null || true
  rm -rf "$SETTINGS_UNIX"
  rm -rf "$DEFAULT_UNIX" "$DRIVE_C/Other place" "$DRIVE_C/Jörg Müller" "$KITS_UNIX" \
    "$DRIVE_C/qiro-a" "$DRIVE_C/qiro-b" "$DRIVE_C/qiro-locked" "$DRIVE_C/qiro-file" "$DRIVE_C/qiro-long"
  wine reg delete "$KEY" /f </dev/null >/dev/null 2>&1 || true
  if key_exists; then fail "reset: the Add/Remove entry cannot be removed"; fi
  mkdir -p "$(dirname "$REGISTRY")"
  printf '%s' "$BASELINE" >"$REGISTRY"
  cp "$REGISTRY" "$QIRO_WORK/baseline.vrpath"
  mkdir -p "$KITS_UNIX"
  for kind in kit x86 lacking truncated needs-helper msvc; do
    mkdir -p "$KITS_UNIX/$kind"
    cp "$QIRO_FIXTURES/$kind/qiroRuntime.dll" "$KITS_UNIX/$kind/"
  done
  # A kit whose library needs its companion DLL beside it, and one whose
  # companion is a 32-bit DLL.
  cp -r "$KITS_UNIX/needs-helper" "$KITS_UNIX/with-helper"
  cp "$QIRO_FIXTURES/helper/qiroKitHelper.dll" "$KITS_UNIX/with-helper/"
  cp -r "$KITS_UNIX/needs-helper" "$KITS_UNIX/x86-helper"
  cp "$QIRO_FIXTURES/helper-x86/qiroKitHelper.dll" "$KITS_UNIX/x86-helper/"
  rm -rf "$TEMP_UNIX" "$MENU_UNIX" && mkdir -p "$TEMP_UNIX"
}

# Nothing may stay behind in %TEMP%, whatever the outcome.
expect_clean_temp() { # what
  local left
  left=$(cd "$TEMP_UNIX" && find . -mindepth 1 | tr '\n' ' ')
  [ -z "$left" ] || fail "$1: left in %TEMP%: $left"
}

# Runs the installer (or another setup program) silently with these switches;
# a path with spaces is given split at its spaces, so that wine passes it on
# unquoted (NSIS ignores a quoted /D=).
install() { # setup.exe switches...
  local setup=$1 words=() arg; shift
  for arg in "$@"; do
    read -ra split <<<"$arg"
    words+=("${split[@]}")
  done
  run "$setup" /S "${words[@]}"
  local status=$STATUS
  expect_clean_temp "$(basename "$setup") $*"
  STATUS=$status
}

# Runs the installed uninstaller silently and waits until it is done: a copy
# started with _?=<folder> works in place instead of from %TEMP%.
uninstall() { # folder (Windows form) folder (unix form)
  cp "$2/uninstall.exe" "$QIRO_WORK/uninstall.exe"
  read -ra split <<<"_?=$1"
  run "$QIRO_WORK/uninstall.exe" /S "${split[@]}"
  local status=$STATUS
  rm -f "$QIRO_WORK/uninstall.exe"
  expect_clean_temp "uninstall.exe in $1"
  STATUS=$status
}

registry_drivers() { # the external drivers, one a line, as waymark shows them
  run "$1/waymark.exe" show
  sed -n 's/^\t//p' <<<"$OUT"
}

# The Add/Remove entry, exported (UTF-16, so that any name survives) and
# read back: key_value gives a string value's text or dword:<8 hex digits>.
read_key() {
  rm -f "$QIRO_WORK/key.reg"
  KEY_TEXT=
  local status=0
  wine reg export "$KEY" "$(winpath "$QIRO_WORK/key.reg")" /y </dev/null >/dev/null 2>&1 || status=$?
  [ $status = 0 ] || { fail "reg export $KEY: exit status $status"; return 0; }
  KEY_TEXT=$(iconv -f UTF-16 -t UTF-8 "$QIRO_WORK/key.reg" | tr -d '\r')
}
key_value() { # name
  local line
  line=$(grep -F "\"$1\"=" <<<"$KEY_TEXT" | head -n 1)
  line=${line#\"$1\"=}
  if [[ $line == \"*\" ]]; then
    line=${line:1:${#line}-2}
    line=${line//\\\"/\"}
    line=${line//\\\\/\\}
  fi
  printf '%s' "$line"
}

count_entries() { # Add/Remove entries named like ours (else why reg failed)
  run reg query "$UNINSTALL_ROOT" /s
  if [ "$STATUS" != 0 ] && ! { [ "$STATUS" = 1 ] && grep -q 'Unable to find' <<<"$OUT$ERR"; }; then
    echo "no count: reg query exit status $STATUS"
    return
  fi
  grep -c 'DisplayName.*QIRO for PC VR' <<<"$OUT" || true
}

snapshot() { # folder: every file's name and checksum
  (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}

expect_status() { # expected what
  if [ "$STATUS" = "$1" ]; then ok "$2: exit status $1"; else fail "$2: exit status $STATUS, expected $1"; fi
}
expect_same_registry() { # file-to-compare-with what
  if cmp -s "$1" "$REGISTRY"; then ok "$2: registry byte for byte as before"
  else fail "$2: registry changed: $(tr -d '\r' <"$REGISTRY")"; fi
}
expect_nothing_installed() { # folder (unix) what
  [ ! -e "$1" ] || fail "$2: $1 was left: $(cd "$1" && find . | tr '\n' ' ')"
  if key_exists; then fail "$2: an Add/Remove entry was left"; fi
  [ -e "$1" ] || ok "$2: no files, no Add/Remove entry"
}

# A complete, working installation of this version in <folder>, with the
# given runtime library file and the kit's companion DLLs (files, each
# installed beside it under its own name), listed once in the registry and
# in Add/Remove, with its Start menu folder.
expect_installed() { # folder (Windows) folder (unix) runtime-file what [companion...]
  local win=$1 unix=$2 runtime=$3 what=$4 file
  shift 4
  local expected actual companions=() kit_files=
  for file in "$@"; do
    companions+=("qiro/bin/win64/$(basename "$file")")
    kit_files=$kit_files${kit_files:+|}$(basename "$file")
    cmp -s "$file" "$unix/qiro/bin/win64/$(basename "$file")" || fail "$what: $(basename "$file") is not $file"
  done
  expected=$(printf '%s\n' "${SHIPPED[@]}" "${companions[@]}" uninstall.exe | sort)
  actual=$( (cd "$unix" 2>/dev/null && find . -type f | sed 's|^\./||' | sort) || true)
  [ "$actual" = "$expected" ] || fail "$what: installed files: $(tr '\n' ' ' <<<"$actual")"
  for file in "${SHIPPED[@]}"; do
    if [ "$file" = qiro/bin/win64/qiroRuntime.dll ]; then
      cmp -s "$runtime" "$unix/$file" || fail "$what: $file is not $runtime"
    else
      cmp -s "$APP/$file" "$unix/$file" || fail "$what: $file differs from the package's"
    fi
  done
  local drivers
  drivers=$(registry_drivers "$unix")
  [ "$(grep -cxF "$win\\qiro" <<<"$drivers")" = 1 ] ||
    fail "$what: the registry does not list $win\\qiro exactly once: $(tr '\n' '|' <<<"$drivers")"
  grep -qxF 'C:\Other\driver' <<<"$drivers" || fail "$what: the other driver left the registry"
  [ "$(count_entries)" = 1 ] || fail "$what: $(count_entries) Add/Remove entries"
  local name value
  read_key
  while IFS='|' read -r name value; do
    [ "$(key_value "$name")" = "$value" ] || fail "$what: Add/Remove $name is '$(key_value "$name")', not '$value'"
  done <<EOF
DisplayName|QIRO for PC VR
DisplayVersion|$VERSION
Publisher|QIRO project
InstallLocation|$win
UninstallString|"$win\\uninstall.exe"
QuietUninstallString|"$win\\uninstall.exe" /S
NoModify|dword:00000001
NoRepair|dword:00000001
DriverFolder|$win\\qiro
DisplayIcon|$win\\uninstall.exe,0
KitFiles|$kit_files
EOF
  # A date of this run's (the day may turn while it runs).
  local date
  date=$(key_value InstallDate)
  [[ "$date" =~ ^[0-9]{8}$ ]] && [ "$date" -ge "$START_DATE" ] && [ "$date" -le "$(date +%Y%m%d)" ] ||
    fail "$what: Add/Remove InstallDate is '$date'"
  # The Start menu's entries stay in the prefix: no menu entry of the host's
  # desktop (winemenubuilder is disabled; its folders are the build's).
  [ -z "${XDG_DATA_HOME:-}" ] || [ ! -e "$XDG_DATA_HOME/applications/wine" ] ||
    fail "$what: menu entries written to $XDG_DATA_HOME/applications/wine"
  [ "$( (ls "$MENU_UNIX" 2>/dev/null || true) | sort)" = "$MENU_LINKS" ] ||
    fail "$what: Start menu folder QIRO holds: $(ls "$MENU_UNIX" 2>&1 | tr '\n' '|')"
  tr -d '\0' <"$MENU_UNIX/Check the QIRO installation.lnk" | grep -qaF 'qiro_sim.exe" --check & pause' ||
    fail "$what: the check's Start menu entry does not run qiro_sim --check and wait for a key"
  tr -d '\0' <"$MENU_UNIX/Make a QIRO report.lnk" |
    grep -qaE 'qiro_sim\.exe" --report "[^"]*\\QIRO report\.zip" & explorer /select,"[^"]*\\QIRO report\.zip" & pause' ||
    fail "$what: the report's Start menu entry does not make the report on the desktop, open its folder and wait for a key"
  local size kib
  size=$(key_value EstimatedSize)
  kib=$(du -sk --apparent-size "$unix" | cut -f1)
  if [[ ! "$size" =~ ^dword:([0-9a-f]{8})$ ]] || (( 16#${BASH_REMATCH[1]} < kib / 2 || 16#${BASH_REMATCH[1]} > kib * 2 )); then
    fail "$what: EstimatedSize '$size' for $kib KiB installed"
  fi
  ok "$what: files, registry entry once, Add/Remove entry"
}

# Uninstalls and checks that nothing is left but the other registry entries.
expect_clean_uninstall() { # folder (Windows) folder (unix) what
  uninstall "$1" "$2"
  expect_status 0 "$3: uninstall"
  [ ! -e "$2" ] || fail "$3: left after uninstalling: $(cd "$2" && find . | tr '\n' ' ')"
  [ ! -e "$MENU_UNIX" ] || fail "$3: the Start menu folder QIRO is left"
  if key_exists; then fail "$3: the Add/Remove entry is left"; fi
  expect_same_registry "$QIRO_WORK/baseline.vrpath" "$3: uninstalled"
}

case "$scenario" in
install_update_remove)
  reset_state
  install "$SETUP"
  expect_status 0 "silent install into the default folder"
  expect_installed "$DEFAULT_WIN" "$DEFAULT_UNIX" "$APP/qiro/bin/win64/qiroRuntime.dll" "default folder"
  # wine's stand-in for Add/Remove Programs reads the same entries.
  run uninstaller --list
  [ "$(grep -c '|QIRO for PC VR$' <<<"$OUT")" = 1 ] || fail "wine uninstaller --list: $OUT"
  run "$DEFAULT_UNIX/qiro_sim.exe" --version
  [ "$STATUS" = 0 ] && [ "$OUT" = "qiro_sim $VERSION" ] || fail "qiro_sim --version: $OUT"
  run "$DEFAULT_UNIX/qiro_sim.exe" --check
  expect_status 0 "qiro_sim --check on the installation"
  # The VR runtime's way in: the user's registry names the installed folder.
  run "$DEFAULT_UNIX/qiro_sim.exe" --frames 300 --duration 120 --no-live
  expect_status 0 "qiro_sim through the user's registry, 300 frames"
  grep -qF "driver           $DEFAULT_WIN\\qiro\\bin\\win64\\driver_qiro.dll" <<<"$OUT" ||
    fail "qiro_sim did not run the installed driver"
  frames=$(sed -n 's/^  frames delivered \([0-9]*\) .*/\1/p' <<<"$OUT")
  [ "${frames:-0}" -ge 300 ] || fail "qiro_sim: ${frames:-no} frames delivered"

  # The user's settings file is the user's: an install over it and the
  # uninstaller leave it byte for byte.
  mkdir -p "$SETTINGS_UNIX"
  printf '{\r\n  "haptics" : false\r\n}\r\n' >"$SETTINGS_UNIX/settings.json"
  cp "$SETTINGS_UNIX/settings.json" "$QIRO_WORK/settings.json"
  install "$SETUP"
  expect_status 0 "install again over it"
  expect_installed "$DEFAULT_WIN" "$DEFAULT_UNIX" "$APP/qiro/bin/win64/qiroRuntime.dll" "installed again"

  cp "$REGISTRY" "$QIRO_WORK/before.vrpath"
  install "$SETUP" '/D=C:\Other place\QIRO'
  expect_status 14 "a second installation in another folder"
  expect_same_registry "$QIRO_WORK/before.vrpath" "second folder refused"
  [ ! -e "$DRIVE_C/Other place" ] || fail "second folder refused: C:\\Other place was created"

  expect_clean_uninstall "$DEFAULT_WIN" "$DEFAULT_UNIX" "default folder"
  cmp -s "$SETTINGS_UNIX/settings.json" "$QIRO_WORK/settings.json" ||
    fail "the user's settings file was changed or removed by an install or the uninstaller"
  run uninstaller --list
  if grep -q 'QIRO for PC VR' <<<"$OUT"; then fail "wine uninstaller --list after uninstalling: $OUT"; fi
  ;;

kit_file)
  # case | name | file | expected status | the companion DLL installed with it
  # (one case a run: each good library is installed, run and uninstalled,
  # which takes a while on a busy machine)
  cases=(
    "kit|the kit's library|$KITS_WIN\\kit\\qiroRuntime.dll|0"
    "with_helper|the kit's library with its companion|$KITS_WIN\\with-helper\\qiroRuntime.dll|0|$QIRO_FIXTURES/helper/qiroKitHelper.dll"
    "needs_helper|a library whose companion is missing|$KITS_WIN\\needs-helper\\qiroRuntime.dll|10"
    "x86_helper|a library whose companion is 32-bit|$KITS_WIN\\x86-helper\\qiroRuntime.dll|10"
    "x86|a 32-bit library|$KITS_WIN\\x86\\qiroRuntime.dll|10"
    "lacking|a library lacking a function|$KITS_WIN\\lacking\\qiroRuntime.dll|10"
    "truncated|a damaged library|$KITS_WIN\\truncated\\qiroRuntime.dll|10"
    "missing|a missing file|$KITS_WIN\\none\\qiroRuntime.dll|10"
    "msvc|a library built with Microsoft's runtime, which is missing|$KITS_WIN\\msvc\\qiroRuntime.dll|10"
  )
  found=
  for entry in "${cases[@]}"; do
    IFS='|' read -r id name file status companion <<<"$entry"
    [ "$id" = "$case_name" ] || continue
    found=1
    reset_state
    install "$SETUP" "/KIT=$file"
    expect_status "$status" "/KIT= $name"
    if [ "$status" = 0 ]; then
      kit=${file#"$KITS_WIN\\"}
      expect_installed "$DEFAULT_WIN" "$DEFAULT_UNIX" "$KITS_UNIX/${kit//\\//}" "/KIT= $name" $companion
      # README.txt's check, with the kit's own library and its frames.
      run "$DEFAULT_UNIX/qiro_sim.exe" --frames 300 --no-live
      expect_status 0 "/KIT= $name: qiro_sim --frames 300"
      grep -Eq '^  frames delivered ([3-9][0-9]{2}|[0-9]{4,}) by qiroRuntime' <<<"$OUT" || fail "/KIT= $name: qiro_sim --frames 300 did not count 300 frames"
      expect_clean_uninstall "$DEFAULT_WIN" "$DEFAULT_UNIX" "/KIT= $name"
    else
      expect_nothing_installed "$DEFAULT_UNIX" "/KIT= $name"
      expect_same_registry "$QIRO_WORK/baseline.vrpath" "/KIT= $name"
    fi
  done
  [ -n "$found" ] || { echo "kit_file: unknown case '$case_name'" >&2; exit 2; }
  ;;

kit_relative)
  # /KIT= as a user in the kit's folder writes it, relative to the folder the
  # installer is started in; then the file that is installed, named again.
  reset_state
  cd "$KITS_UNIX/with-helper"
  install "$SETUP" '/KIT=qiroRuntime.dll'
  cd - >/dev/null
  expect_status 0 "/KIT= relative to the folder the installer starts in"
  expect_installed "$DEFAULT_WIN" "$DEFAULT_UNIX" "$QIRO_FIXTURES/needs-helper/qiroRuntime.dll" \
    "/KIT= relative" "$QIRO_FIXTURES/helper/qiroKitHelper.dll"
  install "$SETUP" "/KIT=$DEFAULT_WIN\\qiro\\bin\\win64\\qiroRuntime.dll"
  expect_status 0 "/KIT= naming the installed qiroRuntime.dll"
  expect_installed "$DEFAULT_WIN" "$DEFAULT_UNIX" "$QIRO_FIXTURES/needs-helper/qiroRuntime.dll" \
    "/KIT= naming the installed file" "$QIRO_FIXTURES/helper/qiroKitHelper.dll"
  expect_clean_uninstall "$DEFAULT_WIN" "$DEFAULT_UNIX" "/KIT= relative"
  ;;

in_use_upgrade)
  reset_state
  # An older version whose files differ from this one's.
  old=$QIRO_WORK/old-stage
  cp -r "$APP" "$old"
  printf 'old version\r\n' >>"$old/README.txt"
  printf 'old' >>"$old/waymark.exe"  # data after the image: still runs
  "$QIRO_MAKENSIS" -V1 -DVERSION=0.9.0 "-DSTAGE=$old" "-DOUTFILE=$QIRO_WORK/old-setup.exe" "$QIRO_NSI" >/dev/null
  install "$QIRO_WORK/old-setup.exe" "/KIT=$KITS_WIN\\with-helper\\qiroRuntime.dll"
  expect_status 0 "older version with the kit's library and its companion"
  read_key
  [ "$(key_value DisplayVersion)" = 0.9.0 ] || fail "older version: DisplayVersion $(key_value DisplayVersion)"

  snapshot "$DEFAULT_UNIX" >"$QIRO_WORK/old-files.txt"
  cp "$REGISTRY" "$QIRO_WORK/old.vrpath"
  read_key
  old_key=$KEY_TEXT
  start_holder load "$DEFAULT_WIN\\qiro\\bin\\win64\\driver_qiro.dll"
  install "$SETUP"
  stop_holder
  expect_status 13 "upgrade while driver_qiro.dll is in use"
  snapshot "$DEFAULT_UNIX" | cmp -s - "$QIRO_WORK/old-files.txt" &&
    ok "upgrade while in use: the older version's files are all as they were" ||
    fail "upgrade while in use: files changed: $(snapshot "$DEFAULT_UNIX" | diff - "$QIRO_WORK/old-files.txt" | tr '\n' ' ')"
  expect_same_registry "$QIRO_WORK/old.vrpath" "upgrade while in use"
  read_key
  [ "$KEY_TEXT" = "$old_key" ] || fail "upgrade while in use: Add/Remove entry changed: $KEY_TEXT"

  install "$SETUP"
  expect_status 0 "upgrade"
  expect_installed "$DEFAULT_WIN" "$DEFAULT_UNIX" "$QIRO_FIXTURES/needs-helper/qiroRuntime.dll" \
    "upgraded, the kit's files kept" "$QIRO_FIXTURES/helper/qiroKitHelper.dll"

  # The uninstaller changes nothing while the driver or the kit's library is
  # in use.
  snapshot "$DEFAULT_UNIX" >"$QIRO_WORK/new-files.txt"
  cp "$REGISTRY" "$QIRO_WORK/new.vrpath"
  for held in driver_qiro.dll qiroRuntime.dll; do
    start_holder load "$DEFAULT_WIN\\qiro\\bin\\win64\\$held"
    uninstall "$DEFAULT_WIN" "$DEFAULT_UNIX"
    stop_holder
    expect_status 13 "uninstall while $held is in use"
    snapshot "$DEFAULT_UNIX" | cmp -s - "$QIRO_WORK/new-files.txt" || fail "uninstall while $held is in use: files changed"
    expect_same_registry "$QIRO_WORK/new.vrpath" "uninstall while $held is in use"
    key_exists || fail "uninstall while $held is in use: Add/Remove entry removed"
  done
  expect_clean_uninstall "$DEFAULT_WIN" "$DEFAULT_UNIX" "upgraded"
  ;;

registry_faults)
  # held: another program has it open, sharing reading only; locked: sharing
  # nothing, so that it cannot even be read (both 12: close that program).
  # Case install: the installer meets them; case uninstall: the uninstaller.
  [ "$case_name" = install ] || [ "$case_name" = uninstall ] ||
    { echo "registry_faults: unknown case '$case_name'" >&2; exit 2; }
  # latin1: an entry written by an editor in Latin-1, not UTF-8 (11: waymark
  # refuses to rewrite it, and "show" alone would not tell).
  faults=(unparsable latin1 held locked)
  [ "$case_name" = install ] || faults=()
  for fault in "${faults[@]}"; do
    reset_state
    if [ $fault = unparsable ]; then
      printf '{ "external_drivers" : [ "C:\\\\Other\\\\driver" ' >"$REGISTRY"
      expected=11
    elif [ $fault = latin1 ]; then
      printf '{ "external_drivers" : [ "C:\\\\J\366rg\\\\driver" ] }' >"$REGISTRY"
      expected=11
    else
      start_holder "$([ $fault = held ] && echo read || echo deny)" "$(winpath "$REGISTRY")"
      expected=12
    fi
    cp "$REGISTRY" "$QIRO_WORK/before.vrpath"
    install "$SETUP"
    [ $fault = unparsable ] || [ $fault = latin1 ] || stop_holder
    expect_status $expected "install with a $fault registry"
    expect_same_registry "$QIRO_WORK/before.vrpath" "install with a $fault registry"
    expect_nothing_installed "$DEFAULT_UNIX" "install with a $fault registry"
  done

  [ "$case_name" = uninstall ] || { finish; exit 0; }
  reset_state
  install "$SETUP"
  expect_status 0 "install"
  cp "$REGISTRY" "$QIRO_WORK/installed.vrpath"
  snapshot "$DEFAULT_UNIX" >"$QIRO_WORK/installed-files.txt"
  # damaged: waymark.exe is gone from the installation (15: reinstall).
  for fault in unparsable latin1 held locked damaged; do
    cp "$QIRO_WORK/installed.vrpath" "$REGISTRY"
    what="a $fault registry"
    if [ $fault = unparsable ]; then
      printf '{ "external_drivers" : [ ' >"$REGISTRY"
      expected=11
    elif [ $fault = latin1 ]; then
      printf '{ "external_drivers" : [ "C:\\\\J\366rg\\\\driver" ] }' >"$REGISTRY"
      expected=11
    elif [ $fault = damaged ]; then
      mv "$DEFAULT_UNIX/waymark.exe" "$QIRO_WORK/waymark.exe"
      snapshot "$DEFAULT_UNIX" >"$QIRO_WORK/installed-files.txt"
      what="waymark.exe gone from the installation"
      expected=15
    else
      start_holder "$([ $fault = held ] && echo read || echo deny)" "$(winpath "$REGISTRY")"
      expected=12
    fi
    cp "$REGISTRY" "$QIRO_WORK/before.vrpath"
    uninstall "$DEFAULT_WIN" "$DEFAULT_UNIX"
    [ $fault = unparsable ] || [ $fault = latin1 ] || [ $fault = damaged ] || stop_holder
    expect_status $expected "uninstall with $what"
    expect_same_registry "$QIRO_WORK/before.vrpath" "uninstall with $what"
    snapshot "$DEFAULT_UNIX" | cmp -s - "$QIRO_WORK/installed-files.txt" ||
      fail "uninstall with $what: files changed"
    key_exists || fail "uninstall with $what: Add/Remove entry removed"
  done
  mv "$QIRO_WORK/waymark.exe" "$DEFAULT_UNIX/waymark.exe"
  cp "$QIRO_WORK/installed.vrpath" "$REGISTRY"
  expect_clean_uninstall "$DEFAULT_WIN" "$DEFAULT_UNIX" "registry repaired, waymark.exe back"
  ;;

unicode_folder)
  reset_state
  win='C:\Jörg Müller\QIRO für VR'
  unix="$DRIVE_C/Jörg Müller/QIRO für VR"
  install "$SETUP" "/D=$win"
  expect_status 0 "install into $win"
  expect_installed "$win" "$unix" "$APP/qiro/bin/win64/qiroRuntime.dll" "$win"
  run "$unix/qiro_sim.exe" --frames 200 --duration 120 --no-live
  expect_status 0 "qiro_sim loads the driver from $win"
  # Then the kit's file from such a folder, its switch passed as one
  # argument (which wine quotes whole: "/KIT=C:\...").
  mkdir -p "$DRIVE_C/Jörg Müller/Kit Dateien"
  cp "$QIRO_FIXTURES/kit/qiroRuntime.dll" "$DRIVE_C/Jörg Müller/Kit Dateien/"
  read -ra split <<<"/D=$win"
  run "$SETUP" /S '/KIT=C:\Jörg Müller\Kit Dateien\qiroRuntime.dll' "${split[@]}"
  expect_status 0 "install again with the kit's library from a folder with spaces"
  expect_installed "$win" "$unix" "$QIRO_FIXTURES/kit/qiroRuntime.dll" "$win, with the kit's library"
  # Uninstalled through the folder spelt in other letter case: the registry
  # entry goes all the same (the uninstaller removes the text it recorded).
  expect_clean_uninstall "$(tr a-z A-Z <<<"$win")" "$unix" "$win, uninstalled as $(tr a-z A-Z <<<"$win")"
  ;;

folder_switch)
  # /D= naming what cannot be an install folder: its own status (17), the
  # default folder untouched, nothing installed anywhere.
  long='C:\qiro-long\'$(printf 'a%.0s' {1..120})'\'$(printf 'b%.0s' {1..90})
  # The longest folder that fits (214 characters: with the backslash and
  # qiro\resources\input\controller_profile.json, 44 characters, the
  # installed files stay within Windows' 259), and one character more.
  longest='C:\qiro-long\'$(printf 'a%.0s' {1..120})'\'$(printf 'b%.0s' {1..80})
  [ ${#longest} = 214 ] || fail "the longest folder has ${#longest} characters, not 214"
  # name | /D= text
  cases=(
    "a drive's root|C:\\"
    "a drive that does not exist|R:\\QIRO"
    "a network share's root|\\\\qiro-nowhere\\share"
    "a relative path|relative\\QIRO"
    "an existing file|C:\\qiro-file"
    "a path too long (${#long} characters)|$long"
    "a path one character too long (215 characters)|${longest}b"
  )
  for entry in "${cases[@]}"; do
    IFS='|' read -r name folder <<<"$entry"
    reset_state
    printf 'not a folder\r\n' >"$DRIVE_C/qiro-file"
    install "$SETUP" "/D=$folder"
    expect_status 17 "/D= naming $name"
    expect_nothing_installed "$DEFAULT_UNIX" "/D= naming $name"
    expect_same_registry "$QIRO_WORK/baseline.vrpath" "/D= naming $name"
    [ "$(cat "$DRIVE_C/qiro-file")" = $'not a folder\r' ] || fail "/D= naming $name: C:\\qiro-file changed"
    [ ! -e "$DRIVE_C/qiro-long" ] || fail "/D= naming $name: C:\\qiro-long was created"
  done
  # The longest folder that fits installs, and uninstalls without a trace.
  reset_state
  install "$SETUP" "/D=$longest"
  expect_status 0 "install into a folder of 214 characters"
  longest_unix="$DRIVE_C/${longest#C:\\}"
  longest_unix=${longest_unix//\\//}
  expect_installed "$longest" "$longest_unix" "$APP/qiro/bin/win64/qiroRuntime.dll" "a folder of 214 characters"
  expect_clean_uninstall "$longest" "$longest_unix" "a folder of 214 characters"
  rm -rf "$DRIVE_C/qiro-long"

  # Quoted (as a script may write it when the name has spaces), /D= would be
  # passed over by NSIS, and the default folder used.
  reset_state
  run "$SETUP" /S '/D=C:\Other place\QIRO'
  expect_status 17 "/D= quoted"
  expect_nothing_installed "$DEFAULT_UNIX" "/D= quoted"
  expect_same_registry "$QIRO_WORK/baseline.vrpath" "/D= quoted"
  [ ! -e "$DRIVE_C/Other place" ] || fail "/D= quoted: C:\\Other place was created"

  # A folder the user cannot write in (made immutable: root ignores file
  # modes): the folder itself, and one to be created in it. Not "in use".
  reset_state
  mkdir -p "$DRIVE_C/qiro-locked"
  if ! chattr +i "$DRIVE_C/qiro-locked" 2>/dev/null; then
    echo "skipped: an unwritable folder (chattr +i is refused here)"
  else
    LOCKED_FOLDERS+=("$DRIVE_C/qiro-locked")
    for folder in 'C:\qiro-locked' 'C:\qiro-locked\QIRO\for VR'; do
      install "$SETUP" "/D=$folder"
      expect_status 18 "install into $folder, which cannot be written"
      expect_nothing_installed "$DEFAULT_UNIX" "install into $folder, which cannot be written"
      expect_same_registry "$QIRO_WORK/baseline.vrpath" "install into $folder, which cannot be written"
      [ -z "$(ls -A "$DRIVE_C/qiro-locked")" ] || fail "install into $folder: left in C:\\qiro-locked: $(ls -A "$DRIVE_C/qiro-locked")"
    done
    unlock_folders
  fi
  # The install folder's missing parents are created, and taken back when the
  # run fails later (here: a registry it cannot parse).
  printf '{ "external_drivers" : [ ' >"$REGISTRY"
  cp "$REGISTRY" "$QIRO_WORK/before.vrpath"
  install "$SETUP" '/D=C:\qiro-a\deep\QIRO'
  expect_status 11 "install into a new C:\\qiro-a\\deep\\QIRO with an unparsable registry"
  expect_same_registry "$QIRO_WORK/before.vrpath" "install into a new folder, failed"
  [ ! -e "$DRIVE_C/qiro-a" ] || fail "install into a new folder, failed: left $(cd "$DRIVE_C" && find qiro-a | tr '\n' ' ')"
  ;;

claim)
  # Another run holds the claim (as a running installer does): the second
  # installer and an uninstaller end at once, changing nothing.
  CLAIM='Local\QIRO for PC VR setup'
  reset_state
  start_holder claim "$CLAIM"
  install "$SETUP"
  stop_holder
  expect_status 16 "an installer while another one runs"
  expect_nothing_installed "$DEFAULT_UNIX" "an installer while another one runs"
  expect_same_registry "$QIRO_WORK/baseline.vrpath" "an installer while another one runs"

  install "$SETUP"
  expect_status 0 "install once the other has ended"
  snapshot "$DEFAULT_UNIX" >"$QIRO_WORK/installed-files.txt"
  cp "$REGISTRY" "$QIRO_WORK/installed.vrpath"
  start_holder claim "$CLAIM"
  uninstall "$DEFAULT_WIN" "$DEFAULT_UNIX"
  stop_holder
  expect_status 16 "an uninstaller while an installer runs"
  snapshot "$DEFAULT_UNIX" | cmp -s - "$QIRO_WORK/installed-files.txt" || fail "an uninstaller while an installer runs: files changed"
  expect_same_registry "$QIRO_WORK/installed.vrpath" "an uninstaller while an installer runs"
  key_exists || fail "an uninstaller while an installer runs: Add/Remove entry removed"

  expect_clean_uninstall "$DEFAULT_WIN" "$DEFAULT_UNIX" "default folder"
  ;;

uninstall_gone)
  # The uninstaller run again once its installation is gone: nothing to do.
  reset_state
  install "$SETUP"
  expect_status 0 "install"
  cp "$DEFAULT_UNIX/uninstall.exe" "$QIRO_WORK/old-uninstall.exe"
  expect_clean_uninstall "$DEFAULT_WIN" "$DEFAULT_UNIX" "default folder"
  again() { # what
    cp "$QIRO_WORK/old-uninstall.exe" "$QIRO_WORK/uninstall-again.exe"
    run "$QIRO_WORK/uninstall-again.exe" /S "_?=$DEFAULT_WIN"
    rm -f "$QIRO_WORK/uninstall-again.exe"
    expect_status 0 "$1"
    expect_clean_temp "$1"
    [ ! -e "$DEFAULT_UNIX" ] || fail "$1: $DEFAULT_UNIX was created"
  }
  again "the uninstaller run again after the uninstall"
  expect_same_registry "$QIRO_WORK/baseline.vrpath" "the uninstaller run again after the uninstall"
  if key_exists; then fail "the uninstaller run again after the uninstall: an Add/Remove entry appeared"; fi
  # ... and while QIRO is installed in another folder: that one stays.
  install "$SETUP" '/D=C:\qiro-b'
  expect_status 0 "install into C:\\qiro-b"
  cp "$REGISTRY" "$QIRO_WORK/other.vrpath"
  again "the old uninstaller run while QIRO is installed in C:\\qiro-b"
  expect_same_registry "$QIRO_WORK/other.vrpath" "the old uninstaller run while QIRO is installed in C:\\qiro-b"
  expect_installed 'C:\qiro-b' "$DRIVE_C/qiro-b" "$APP/qiro/bin/win64/qiroRuntime.dll" \
    "C:\\qiro-b after the old uninstaller ran"
  expect_clean_uninstall 'C:\qiro-b' "$DRIVE_C/qiro-b" "C:\\qiro-b"
  ;;

concurrent)
  # Two installers into two folders started at once (an impatient double
  # click, a script): one installs, the other ends with 16 (the first still
  # runs) or 14 (the first has finished), never both 0.
  for round in 1 2 3; do
    reset_state
    for side in a b; do
      rm -f "$QIRO_WORK/$side.status"
      (status=0
       wine "$SETUP" /S "/D=C:\\qiro-$side" </dev/null >"$QIRO_WORK/$side.out" 2>&1 || status=$?
       echo $status >"$QIRO_WORK/$side.status") &
    done
    wait
    a=$(cat "$QIRO_WORK/a.status") b=$(cat "$QIRO_WORK/b.status")
    expect_clean_temp "round $round"
    case "$a $b" in
      "0 14" | "0 16") winner=a loser=b ;;
      "14 0" | "16 0") winner=b loser=a ;;
      *) fail "round $round: exit statuses $a and $b, expected 0 and 14 or 16 (a said: $(tr -d '\r' <"$QIRO_WORK/a.out" | tail -3 | tr '\n' ' '); b said: $(tr -d '\r' <"$QIRO_WORK/b.out" | tail -3 | tr '\n' ' '))"
         continue ;;
    esac
    ok "round $round: C:\\qiro-$winner installed, C:\\qiro-$loser refused ($a $b)"
    [ ! -e "$DRIVE_C/qiro-$loser" ] || fail "round $round: C:\\qiro-$loser was created"
    expect_installed "C:\\qiro-$winner" "$DRIVE_C/qiro-$winner" "$APP/qiro/bin/win64/qiroRuntime.dll" "round $round"
    expect_clean_uninstall "C:\\qiro-$winner" "$DRIVE_C/qiro-$winner" "round $round"
  done
  ;;

in_use_kit)
  # The kit's library without a companion, loaded by another program (the VR
  # runtime): the uninstaller changes nothing (13).
  reset_state
  install "$SETUP" "/KIT=$KITS_WIN\\kit\\qiroRuntime.dll"
  expect_status 0 "install with the kit's library"
  snapshot "$DEFAULT_UNIX" >"$QIRO_WORK/files.txt"
  cp "$REGISTRY" "$QIRO_WORK/installed.vrpath"
  start_holder load "$DEFAULT_WIN\\qiro\\bin\\win64\\qiroRuntime.dll"
  uninstall "$DEFAULT_WIN" "$DEFAULT_UNIX"
  stop_holder
  expect_status 13 "uninstall while the kit's qiroRuntime.dll is in use"
  snapshot "$DEFAULT_UNIX" | cmp -s - "$QIRO_WORK/files.txt" ||
    fail "uninstall while the kit's qiroRuntime.dll is in use: files changed: $(snapshot "$DEFAULT_UNIX" | diff - "$QIRO_WORK/files.txt" | tr '\n' ' ')"
  expect_same_registry "$QIRO_WORK/installed.vrpath" "uninstall while the kit's qiroRuntime.dll is in use"
  key_exists || fail "uninstall while the kit's qiroRuntime.dll is in use: Add/Remove entry removed"
  expect_clean_uninstall "$DEFAULT_WIN" "$DEFAULT_UNIX" "the kit's library let go"
  ;;

hand_put_kit)
  # Installed with the stand-in, then the kit's library and its companion
  # copied into the driver's bin folder by hand (as the zip's README.txt
  # describes): the uninstaller removes the companion too, found as a DLL
  # that the installed qiroRuntime.dll needs from its folder.
  reset_state
  install "$SETUP"
  expect_status 0 "install with the stand-in"
  cp "$KITS_UNIX/with-helper/qiroRuntime.dll" "$KITS_UNIX/with-helper/qiroKitHelper.dll" \
    "$DEFAULT_UNIX/qiro/bin/win64/"
  expect_clean_uninstall "$DEFAULT_WIN" "$DEFAULT_UNIX" "the kit's files copied by hand"
  # ... and a companion put there by hand while it is in use: nothing goes.
  install "$SETUP"
  expect_status 0 "install with the stand-in again"
  cp "$KITS_UNIX/with-helper/qiroRuntime.dll" "$KITS_UNIX/with-helper/qiroKitHelper.dll" \
    "$DEFAULT_UNIX/qiro/bin/win64/"
  snapshot "$DEFAULT_UNIX" >"$QIRO_WORK/files.txt"
  cp "$REGISTRY" "$QIRO_WORK/installed.vrpath"
  start_holder read "$DEFAULT_WIN\\qiro\\bin\\win64\\qiroKitHelper.dll"
  uninstall "$DEFAULT_WIN" "$DEFAULT_UNIX"
  stop_holder
  expect_status 13 "uninstall while the companion copied by hand is in use"
  snapshot "$DEFAULT_UNIX" | cmp -s - "$QIRO_WORK/files.txt" ||
    fail "uninstall while the companion copied by hand is in use: files changed"
  expect_same_registry "$QIRO_WORK/installed.vrpath" "uninstall while the companion copied by hand is in use"
  expect_clean_uninstall "$DEFAULT_WIN" "$DEFAULT_UNIX" "the companion let go"
  ;;

other_entry)
  # An installation whose uninstall.exe went missing (a virus scanner, a
  # user), then QIRO installed into another folder, which takes over the
  # Add/Remove entry; a copy of the first one's uninstaller then removes its
  # own folder and registration and leaves the other installation whole.
  reset_state
  install "$SETUP"
  expect_status 0 "install into the default folder"
  mv "$DEFAULT_UNIX/uninstall.exe" "$QIRO_WORK/old-uninstall.exe"
  install "$SETUP" '/D=C:\qiro-b'
  expect_status 0 "install into C:\\qiro-b, the default folder's uninstall.exe gone"
  cp "$QIRO_WORK/old-uninstall.exe" "$DEFAULT_UNIX/uninstall.exe"
  uninstall "$DEFAULT_WIN" "$DEFAULT_UNIX"
  expect_status 0 "the default folder's uninstaller"
  [ ! -e "$DEFAULT_UNIX" ] || fail "the default folder's uninstaller: left $(cd "$DEFAULT_UNIX" && find . | tr '\n' ' ')"
  drivers=$(registry_drivers "$DRIVE_C/qiro-b")
  if grep -qxF "$DEFAULT_WIN\\qiro" <<<"$drivers"; then fail "the default folder's uninstaller: its folder is still registered"; fi
  expect_installed 'C:\qiro-b' "$DRIVE_C/qiro-b" "$APP/qiro/bin/win64/qiroRuntime.dll" \
    "C:\\qiro-b after the default folder's uninstaller ran"
  expect_clean_uninstall 'C:\qiro-b' "$DRIVE_C/qiro-b" "C:\\qiro-b"
  ;;

*)
  echo "unknown scenario $scenario" >&2
  exit 2
  ;;
esac
finish
