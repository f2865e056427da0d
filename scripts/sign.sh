#!/usr/bin/env bash
# Authenticode signatures for the release (osslsigncode, SHA-256):
#
#   scripts/sign.sh --check     checks that the certificate opens with its password
#   scripts/sign.sh <file>...   signs each Windows binary in place
#
# From the environment:
#   QIRO_SIGN_PKCS12         the code-signing certificate with its private key (.p12)
#   QIRO_SIGN_PASSWORD_FILE  a file holding its password (first line); the
#                            password is never put on a command line or printed
#   QIRO_SIGN_TIMESTAMP_URL  optional: an RFC 3161 time-stamp server
#   SOURCE_DATE_EPOCH        the signing time recorded when no time-stamp server
#                            is used: signing the same bytes with the same key
#                            then gives the same bytes again
# cmake/Package.cmake calls it through scripts/make-package.sh, and the
# installer's script (package/qiro.nsi) for the uninstaller and the installer.
set -euo pipefail

die() {
  echo "signing: $*" >&2
  exit 1
}

check() {
  [ -n "${QIRO_SIGN_PKCS12:-}" ] || die "QIRO_SIGN_PKCS12 is not set"
  [ -f "$QIRO_SIGN_PKCS12" ] || die "the certificate file QIRO_SIGN_PKCS12=$QIRO_SIGN_PKCS12 does not exist"
  [ -r "$QIRO_SIGN_PKCS12" ] || die "the certificate file $QIRO_SIGN_PKCS12 cannot be read"
  [ -n "${QIRO_SIGN_PASSWORD_FILE:-}" ] ||
    die "QIRO_SIGN_PASSWORD_FILE is not set: name the file that holds the password of $QIRO_SIGN_PKCS12"
  [ -f "$QIRO_SIGN_PASSWORD_FILE" ] && [ -r "$QIRO_SIGN_PASSWORD_FILE" ] ||
    die "the password file QIRO_SIGN_PASSWORD_FILE=$QIRO_SIGN_PASSWORD_FILE does not exist or cannot be read"
  # openssl reads the password from the file itself (file:), as osslsigncode
  # does (-readpass). Certificates exported with older algorithms need
  # OpenSSL 3's legacy provider.
  local out
  if ! out=$(openssl pkcs12 -in "$QIRO_SIGN_PKCS12" -passin "file:$QIRO_SIGN_PASSWORD_FILE" -noout 2>&1) &&
     ! openssl pkcs12 -legacy -in "$QIRO_SIGN_PKCS12" -passin "file:$QIRO_SIGN_PASSWORD_FILE" -noout >/dev/null 2>&1; then
    die "cannot open $QIRO_SIGN_PKCS12 with the password in $QIRO_SIGN_PASSWORD_FILE: wrong password, or not a PKCS#12 file ($(head -n 1 <<<"$out"))"
  fi
}

sign() { # file
  local file=$1 out=$1.signing log
  local args=(sign -pkcs12 "$QIRO_SIGN_PKCS12" -readpass "$QIRO_SIGN_PASSWORD_FILE" -h sha256
              -n "QIRO for PC VR")
  if [ -n "${QIRO_SIGN_TIMESTAMP_URL:-}" ]; then
    args+=(-ts "$QIRO_SIGN_TIMESTAMP_URL")
  elif [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    args+=(-time "$SOURCE_DATE_EPOCH")
  fi
  rm -f "$out"
  if ! log=$(osslsigncode "${args[@]}" -in "$file" -out "$out" 2>&1); then
    rm -f "$out"
    printf '%s\n' "$log" >&2
    die "osslsigncode could not sign $file"
  fi
  mv -f "$out" "$file"
}

[ $# -gt 0 ] || die "usage: $0 --check | <file>..."
if [ "$1" = --check ]; then
  check
  exit 0
fi
for file in "$@"; do
  sign "$file"
done
