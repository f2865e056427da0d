#!/usr/bin/env bash
# The release package's files: the portable zip holds exactly the driver
# folder, the two programs and the text for Windows users; the shipped
# binaries carry no debug information but their version, a link to their
# .debug file, and (programs) the manifest; the symbols zip holds a .debug
# file per binary that resolves an address of it to its source line.
set -eu
. "$(dirname "$0")/package_test_lib.sh"
mkdir -p "$QIRO_WORK"
OBJDUMP=${QIRO_OBJCOPY%objcopy}objdump
ADDR2LINE=${QIRO_OBJCOPY%objcopy}addr2line
WINDRES=${QIRO_OBJCOPY%objcopy}windres

listing() { unzip -Z1 "$1" | grep -v '/$' | sort; }
expected=$(printf '%s\n' "${SHIPPED[@]}" | sort)
[ "$(listing "$ZIP")" = "$expected" ] || fail "the zip holds $(listing "$ZIP" | tr '\n' ' ')"
expected_debug=$(printf '%s.debug\n' waymark.exe qiro_sim.exe qiro/bin/win64/driver_qiro.dll \
                   qiro/bin/win64/qiroRuntime.dll | sort)
[ "$(listing "$SYMBOLS_ZIP")" = "$expected_debug" ] ||
  fail "the symbols zip holds $(listing "$SYMBOLS_ZIP" | tr '\n' ' ')"

unpacked=$QIRO_WORK/contents
rm -rf "$unpacked" && mkdir -p "$unpacked/app" "$unpacked/symbols"
unzip -q "$ZIP" -d "$unpacked/app"
unzip -q "$SYMBOLS_ZIP" -d "$unpacked/symbols"
grep -q "QIRO for PC VR $VERSION" "$unpacked/app/README.txt" || fail "README.txt does not name version $VERSION"
grep -q 'qiroRuntime.dll' "$unpacked/app/README.txt" || fail "README.txt does not say where the kit's library goes"
[ "$(head -c 200 "$unpacked/app/README.txt" | grep -c $'\r$')" -gt 0 ] || fail "README.txt has no Windows line ends"
ok "zip contents: ${SHIPPED[*]}"

# binary | description it carries | manifest?
cases=(
  "waymark.exe|shows and edits the VR runtime's path registry|manifest"
  "qiro_sim.exe|simulated VR runtime host|manifest"
  "qiro/bin/win64/driver_qiro.dll|QIRO tracking driver|"
  "qiro/bin/win64/qiroRuntime.dll|Stand-in for the QIRO kit's qiroRuntime library|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file description manifest <<<"$entry"
  binary=$unpacked/app/$file
  debug=$unpacked/symbols/$file.debug
  sections=$("$OBJDUMP" -h "$binary")
  if grep -q '\.debug_' <<<"$sections"; then fail "$file carries debug sections"; fi
  grep -q '\.gnu_debuglink' <<<"$sections" || fail "$file has no link to its .debug file"
  grep -q '\.debug_info' < <("$OBJDUMP" -h "$debug") || fail "$file.debug holds no debug information"
  resources=$("$WINDRES" -i "$binary" -O rc 2>&1 || true)
  for value in "\"ProductVersion\", \"$VERSION\"" "\"FileVersion\", \"$VERSION\"" \
               "\"ProductName\", \"QIRO for PC VR\"" "$description"; do
    grep -qF "$value" <<<"$resources" || fail "$file: version information lacks $value"
  done
  if [ -n "$manifest" ]; then
    grep -q 'requestedExecutionLevel level=""asInvoker""' <<<"$resources" || fail "$file: no asInvoker manifest"
    grep -q '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' <<<"$resources" || fail "$file: manifest lacks Windows 10/11"
  elif grep -q RT_MANIFEST <<<"$resources"; then
    fail "$file: a DLL with a manifest"
  fi
  ok "$file: stripped, version $VERSION, debug link${manifest:+, manifest}"
done

# A crash address reported by a user, resolved with the .debug file: the
# driver's entry point, found through the shipped DLL's export table.
dll=$unpacked/app/qiro/bin/win64/driver_qiro.dll
base=$("$OBJDUMP" -p "$dll" | awk '$1 == "ImageBase" {print $2}')
# Its one export: "[   0] +base[   1] <rva> Export RVA".
rva=$("$OBJDUMP" -p "$dll" | awk '/Export RVA/ {print $(NF-2); exit}')
if [ -z "$rva" ] || [ -z "$base" ]; then
  fail "no HmdDriverFactory export in driver_qiro.dll"
else
  address=$(printf '0x%x' $((0x$base + 0x$rva)))
  line=$("$ADDR2LINE" -f -e "$unpacked/symbols/qiro/bin/win64/driver_qiro.dll.debug" "$address")
  grep -q 'driver_export.cpp:[0-9]' <<<"$line" || fail "addr2line $address: $line"
  ok "addr2line on the driver's entry $address: $(tr '\n' ' ' <<<"$line")"
fi
finish
