#!/usr/bin/env bash
# Writes the release package from the staged files (cmake/Package.cmake,
# target qiro_package, runs it):
#
#   make-package.sh <version> <app dir> <symbols dir> <qiro.nsi> <package dir> <work dir>
#
# <package dir> then holds qiro-<version>-win64.zip, qiro-<version>-setup-x64.exe,
# qiro-<version>-symbols.zip and SHA256SUMS. Everything is made in <work dir>
# first and moved there only when all of it is done: after a failure (a
# signature that cannot be made, say) the package dir holds none of these
# files, not even an earlier package's.
#
# Reproducible: every file and folder gets the time SOURCE_DATE_EPOCH and
# fixed permissions, the zips list their entries in a fixed order without
# extra attributes, and the installer stores those times. With
# QIRO_SIGN_PKCS12 set (scripts/sign.sh), every .exe and .dll is signed before
# it is packed, the uninstaller as makensis makes it and the installer once
# it is written. Environment: SOURCE_DATE_EPOCH, QIRO_MAKENSIS, QIRO_ZIP, and
# scripts/sign.sh's.
set -euo pipefail
[ $# -eq 6 ] || { echo "usage: $0 <version> <app> <symbols> <nsi> <package dir> <work dir>" >&2; exit 2; }
version=$1 app=$2 symbols=$3 nsi=$4 package_dir=$5 work=$6
: "${SOURCE_DATE_EPOCH:?}" "${QIRO_MAKENSIS:?}" "${QIRO_ZIP:?}"
sign=$(cd "$(dirname "$0")" && pwd)/sign.sh
name=qiro-$version
files=("$name-win64.zip" "$name-setup-x64.exe" "$name-symbols.zip" SHA256SUMS)

remove_package() {
  local f
  for f in "${files[@]}"; do rm -f "$package_dir/$f"; done
}
finish() {
  local status=$?
  rm -rf "$work"
  if [ $status -ne 0 ]; then
    remove_package
    echo "make-package: failed; no package written to $package_dir" >&2
  fi
  exit $status
}
trap finish EXIT

rm -rf "$work"
mkdir -p "$work/out"
cp -R "$app" "$work/app"
cp -R "$symbols" "$work/symbols"

signing=
if [ -n "${QIRO_SIGN_PKCS12:-}" ]; then
  signing=1
  "$sign" --check
  mapfile -t binaries < <(find "$work/app" -type f \( -name '*.exe' -o -name '*.dll' \) | LC_ALL=C sort)
  echo "signing ${binaries[*]#"$work/app/"}"
  "$sign" "${binaries[@]}"
fi

# The same metadata whoever builds, wherever, whenever.
normalise() { # dir
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -type f -exec chmod 0644 {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}
normalise "$work/app"
normalise "$work/symbols"

# zip stores local times: in UTC they are the same everywhere. -X leaves out
# the owner and the extra time fields; -D the folders' own entries.
write_zip() { # zip dir
  (cd "$2" && find . -type f | sed 's|^\./||' | LC_ALL=C sort |
     TZ=UTC "$QIRO_ZIP" -X -q -D -@ "$1")
}
write_zip "$work/out/$name-win64.zip" "$work/app"
write_zip "$work/out/$name-symbols.zip" "$work/symbols"

nsis_args=(-V2 "-DVERSION=$version" "-DSTAGE=$work/app" "-DOUTFILE=$work/out/$name-setup-x64.exe")
[ -z "$signing" ] || nsis_args+=("-DSIGN=$sign")
# makensis reads non-ASCII paths in its arguments through the locale.
LC_ALL=C.UTF-8 "$QIRO_MAKENSIS" "${nsis_args[@]}" "$nsi"

(cd "$work/out" && sha256sum "${files[@]:0:3}" >SHA256SUMS)

mkdir -p "$package_dir"
remove_package
for f in "${files[@]}"; do mv "$work/out/$f" "$package_dir/$f"; done
