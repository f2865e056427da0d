#!/usr/bin/env bash
# Signing the release with a certificate (scripts/sign.sh), in the two clean
# clones that reproducible_test.sh packaged (QIRO_CLONES), with a throwaway
# self-signed code-signing certificate made here:
#  - ./project.sh package with QIRO_SIGN_PKCS12 and QIRO_SIGN_PASSWORD_FILE
#    signs every .exe and .dll in the zip and the installer, the installer
#    itself and the uninstaller it writes: osslsigncode verify accepts each
#    against the certificate;
#  - without a time-stamp server the signed package is reproducible too: the
#    two clones give the same bytes; the symbols zip is the unsigned one;
#  - the signed package installs, runs (qiro_sim through the driver) and
#    uninstalls under wine, the installed files dated with the commit's time;
#  - a missing certificate, a missing password file, a wrong password, and a
#    signature that fails inside the build stop with a message that says so,
#    never show the password, and leave no package in build/package.
# The wine part uses the package tests' private prefix (WINEPREFIX...).
set -eu
export LC_ALL=C.UTF-8
VERSION=$QIRO_VERSION
NAME=qiro-$VERSION
A=$QIRO_CLONES/a/qiro
B="$QIRO_CLONES/b/Jörg Müller ü/qiro"
WORK=$QIRO_WORK/signing
FAILURES=0
OUT= STATUS=
fail() {
  echo "FAIL: $*"
  [ -z "$OUT" ] || { echo "--- output"; tail -20 <<<"$OUT"; }
  FAILURES=$((FAILURES + 1))
}
ok() { echo "ok: $*"; }
for clone in "$A" "$B"; do
  [ -f "$clone/build/package/SHA256SUMS" ] || { echo "FAIL: no package in $clone: run package.reproducible first"; exit 1; }
done
rm -rf "$WORK" && mkdir -p "$WORK"
cp "$B/build/package/SHA256SUMS" "$WORK/unsigned.sums"
epoch=$(git -C "$A" log -1 --format=%ct)

# The throwaway certificate: self-signed, for code signing, its password in a file.
PASSWORD='throwaway pass phrase 17'
printf '%s\n' "$PASSWORD" >"$WORK/password"
printf 'not the password\n' >"$WORK/wrong"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/key.pem" -out "$WORK/cert.pem" -days 2 \
  -subj "/CN=QIRO throwaway test signer" -addext extendedKeyUsage=codeSigning \
  -addext keyUsage=digitalSignature 2>/dev/null
openssl pkcs12 -export -inkey "$WORK/key.pem" -in "$WORK/cert.pem" -out "$WORK/signer.p12" \
  -passout "file:$WORK/password"

# ./project.sh package in a clone with these signing settings: its output in
# $OUT, its status in $STATUS.
package() { # clone p12 password-file
  set +e
  OUT=$(cd "$1" && env -u QIRO_SIGN_TIMESTAMP_URL -u SOURCE_DATE_EPOCH \
          QIRO_SIGN_PKCS12="$2" QIRO_SIGN_PASSWORD_FILE="$3" ./project.sh package 2>&1)
  STATUS=$?
  set -e
  if grep -qF "$PASSWORD" <<<"$OUT"; then fail "the password shows in the output"; fi
}
no_package_left() { # clone what
  local left
  left=$(cd "$1/build/package" && ls qiro-* SHA256SUMS 2>/dev/null | tr '\n' ' ' || true)
  if [ -n "$left" ]; then fail "$2: left in build/package: $left"; else ok "$2: no package left"; fi
}
verify() { # file what
  local log
  if log=$(osslsigncode verify -CAfile "$WORK/cert.pem" -in "$1" 2>&1) &&
     grep -q 'Signature verification: ok' <<<"$log" &&
     grep -q 'Message digest algorithm *: SHA256' <<<"$log"; then
    return 0
  fi
  fail "$2: no valid SHA-256 signature by the test certificate: $(grep -E 'digest|Signer|error|Failed|verification' <<<"$log" | tr '\n' ' ')"
}

# Signed, in both clones.
for clone in "$A" "$B"; do
  package "$clone" "$WORK/signer.p12" "$WORK/password"
  [ "$STATUS" = 0 ] || { fail "signed ./project.sh package in $clone: status $STATUS"; exit 1; }
done
ok "signed packages written"
SIGNED=$B/build/package
before=$FAILURES
for f in "$NAME-win64.zip" "$NAME-setup-x64.exe" "$NAME-symbols.zip" SHA256SUMS; do
  cmp -s "$A/build/package/$f" "$SIGNED/$f" || fail "signed $f differs between the clones"
done
[ "$FAILURES" != "$before" ] || ok "the signed packages of the two clones are identical (signing time: the commit's)"
(cd "$SIGNED" && sha256sum --quiet -c SHA256SUMS) || fail "sha256sum -c fails on the signed package"
[ "$(grep symbols.zip "$SIGNED/SHA256SUMS")" = "$(grep symbols.zip "$WORK/unsigned.sums")" ] ||
  fail "the symbols zip changed with signing"
grep -q "win64.zip" "$WORK/unsigned.sums" && ! grep -qxF "$(grep win64.zip "$SIGNED/SHA256SUMS")" "$WORK/unsigned.sums" ||
  fail "the signed zip is the unsigned one"

before=$FAILURES
verify "$SIGNED/$NAME-setup-x64.exe" "the installer"
rm -rf "$WORK/zip" && unzip -q "$SIGNED/$NAME-win64.zip" -d "$WORK/zip"
binaries=(waymark.exe qiro_sim.exe qiro/bin/win64/driver_qiro.dll qiro/bin/win64/qiroRuntime.dll)
for binary in "${binaries[@]}"; do
  verify "$WORK/zip/$binary" "$binary in the zip"
done
[ "$(cd "$WORK/zip" && find . -name '*.exe' -o -name '*.dll' | wc -l)" = "${#binaries[@]}" ] ||
  fail "other binaries in the zip: $(cd "$WORK/zip" && find . -name '*.exe' -o -name '*.dll' | tr '\n' ' ')"
[ "$FAILURES" != "$before" ] || ok "signatures verified: the installer and ${binaries[*]}"

# Install, run and uninstall the signed package under wine.
run() {
  set +e
  wine "$@" </dev/null >"$WORK/out.txt" 2>&1
  STATUS=$?
  OUT=$(tr -d '\r' <"$WORK/out.txt")
  set -e
}
KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QIRO'
FOLDER=$WINEPREFIX/drive_c/qiro-signed-test
# A clean start in the shared prefix: no installation, no path registry (the
# installer's waymark makes a new one).
wine reg delete "$KEY" /f >/dev/null 2>&1 || true
rm -rf "$FOLDER"
run cmd /c echo %LOCALAPPDATA%
run winepath -u "$OUT"
rm -f "$OUT/ambryx/ambryxpaths.vrpath"
before=$FAILURES
run "$SIGNED/$NAME-setup-x64.exe" /S '/D=C:\qiro-signed-test'
[ "$STATUS" = 0 ] || fail "silent install of the signed installer: status $STATUS"
for binary in "${binaries[@]}" uninstall.exe; do
  [ -f "$FOLDER/$binary" ] || { fail "$binary was not installed"; continue; }
  verify "$FOLDER/$binary" "installed $binary"
done
[ "$FAILURES" != "$before" ] || ok "installed; the installed binaries and the uninstaller it wrote are signed"
stamp=$(stat -c %Y "$FOLDER/waymark.exe")
# NSIS keeps file times to even seconds.
[ "$stamp" = "$epoch" ] || [ "$stamp" = $((epoch - epoch % 2)) ] || fail "installed waymark.exe dated $stamp, not the commit's $epoch"
run "$FOLDER/qiro_sim.exe" --frames 100 --duration 120 --no-live
[ "$STATUS" = 0 ] && grep -qF 'C:\qiro-signed-test\qiro\bin\win64\driver_qiro.dll' <<<"$OUT" ||
  fail "qiro_sim did not run the signed driver through the user's registry (status $STATUS)"
ok "qiro_sim ran the installed signed driver"
cp "$FOLDER/uninstall.exe" "$WORK/uninstall.exe"
run "$WORK/uninstall.exe" /S '_?=C:\qiro-signed-test'
[ "$STATUS" = 0 ] || fail "uninstall: status $STATUS"
[ ! -e "$FOLDER" ] || fail "left after uninstalling: $(cd "$FOLDER" && find . | tr '\n' ' ')"
if wine reg query "$KEY" >/dev/null 2>&1; then fail "the Add/Remove entry is left"; fi
ok "uninstalled"

# A signature that fails inside the build (past project.sh's check): the
# signed package written above goes too.
set +e
OUT=$(cmake -S "$A" -B "$A/build/release" "-DQIRO_SIGN_PKCS12=$WORK/signer.p12" \
          "-DQIRO_SIGN_PASSWORD_FILE=$WORK/wrong" 2>&1 &&
      cmake --build "$A/build/release" --target qiro_package 2>&1)
STATUS=$?
set -e
[ "$STATUS" != 0 ] || fail "the build with a wrong password succeeded"
grep -qF "wrong password" <<<"$OUT" || fail "the build with a wrong password does not say so"
no_package_left "$A" "a signature failing inside the build"

# what | certificate | password file | the message says
cases=(
  "missing certificate|$WORK/none.p12|$WORK/password|none.p12 does not exist"
  "missing password file|$WORK/signer.p12|$WORK/none.txt|none.txt does not exist"
  "no password file named|$WORK/signer.p12||QIRO_SIGN_PASSWORD_FILE is not set"
  "wrong password|$WORK/signer.p12|$WORK/wrong|wrong password"
  "not a certificate|$WORK/password|$WORK/password|not a PKCS#12 file"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r what p12 password message <<<"$entry"
  # A complete package is there before.
  cp "$SIGNED"/* "$A/build/package/"
  package "$A" "$p12" "$password"
  [ "$STATUS" != 0 ] || fail "$what: ./project.sh package succeeded"
  grep -qF "$message" <<<"$OUT" || fail "$what: the message does not say '$message'"
  no_package_left "$A" "$what"
done

if [ "$FAILURES" -ne 0 ]; then
  echo "$FAILURES failure(s)"
  exit 1
fi
echo "all passed"
