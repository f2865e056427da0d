#!/usr/bin/env bash
# The release package is reproducible: two clean clones of the same commit,
# in folders of different names (one with spaces and letters outside ASCII),
# packaged one after the other with ./project.sh package under different time
# zones, umasks and locales, give byte-identical zips, installers, symbols
# and SHA256SUMS. Also: the time stamps are the commit's (PE headers, zip
# entries), no build folder's name is left in any file, and SHA256SUMS checks.
#
# It tests the commit checked out in QIRO_SOURCE_DIR (uncommitted changes are
# not in a clone). The clones stay in QIRO_CLONES for the signing test
# (signing_test.sh); jsoncpp's source is copied from QIRO_SOURCE_DIR/build/deps
# instead of being fetched again.
set -eu
SRC=$QIRO_SOURCE_DIR
VERSION=$QIRO_VERSION
CLONES=$QIRO_CLONES
NAME=qiro-$VERSION
FILES=("$NAME-win64.zip" "$NAME-setup-x64.exe" "$NAME-symbols.zip" SHA256SUMS)
FAILURES=0
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
ok() { echo "ok: $*"; }

commit=$(git -C "$SRC" rev-parse HEAD)
epoch=$(git -C "$SRC" log -1 --format=%ct)
if [ -n "$(git -C "$SRC" status --porcelain --untracked-files=no)" ]; then
  echo "note: $SRC has uncommitted changes; this tests commit $commit without them"
fi

# name | folder | environment of its package command
builds=(
  "a|$CLONES/a/qiro|TZ=UTC LC_ALL=C|022"
  "b|$CLONES/b/Jörg Müller ü/qiro|TZ=Pacific/Chatham LC_ALL=C.UTF-8|077"
)
rm -rf "$CLONES"
for entry in "${builds[@]}"; do
  IFS='|' read -r name dir environment mask <<<"$entry"
  mkdir -p "$(dirname "$dir")"
  git clone -q --no-checkout "$SRC" "$dir"
  git -C "$dir" checkout -q --detach "$commit"
  if [ -d "$SRC/build/deps/jsoncpp-1.9.5" ]; then
    mkdir -p "$dir/build/deps"
    cp -R "$SRC/build/deps/jsoncpp-1.9.5" "$dir/build/deps/"
  fi
  echo "packaging clone $name in $dir ($environment, umask $mask)"
  # shellcheck disable=SC2086 # the environment's words
  if ! (cd "$dir" && umask "$mask" &&
        env -u SOURCE_DATE_EPOCH -u QIRO_SIGN_PKCS12 -u QIRO_SIGN_PASSWORD_FILE \
            -u QIRO_SIGN_TIMESTAMP_URL $environment ./project.sh package) >"$CLONES/$name.log" 2>&1; then
    tail -30 "$CLONES/$name.log"
    echo "FAIL: ./project.sh package in clone $name (log: $CLONES/$name.log)"
    exit 1
  fi
done
A=$CLONES/a/qiro/build/package
B="$CLONES/b/Jörg Müller ü/qiro/build/package"

for f in "${FILES[@]}"; do
  if cmp -s "$A/$f" "$B/$f"; then
    ok "$f identical: $(sha256sum <"$A/$f" | cut -d' ' -f1)"
  else
    fail "$f differs between the clones (diffoscope shows where)"
  fi
done
# Which files inside the zips differ, for the one who has to find out why.
for zip in "$NAME-win64.zip" "$NAME-symbols.zip"; do
  cmp -s "$A/$zip" "$B/$zip" && continue
  rm -rf "$CLONES/unzipped" && mkdir -p "$CLONES/unzipped/a" "$CLONES/unzipped/b"
  unzip -q "$A/$zip" -d "$CLONES/unzipped/a" && unzip -q "$B/$zip" -d "$CLONES/unzipped/b"
  diff -rq "$CLONES/unzipped/a" "$CLONES/unzipped/b" || true
  diff <(unzip -Zl "$A/$zip" | sed 1d) <(unzip -Zl "$B/$zip" | sed 1d) || true
done

(cd "$A" && sha256sum --quiet -c SHA256SUMS) || fail "sha256sum -c SHA256SUMS fails"
listed=$(awk '{print $2}' "$A/SHA256SUMS" | sort | tr '\n' ' ')
expected=$(printf '%s\n' "${FILES[@]:0:3}" | sort | tr '\n' ' ')
[ "$listed" = "$expected" ] || fail "SHA256SUMS lists $listed"
ok "SHA256SUMS: sha256sum -c passes for $listed"

# Time stamps: the commit's. Zip entries hold even seconds (zip rounds up).
unpacked=$CLONES/unpacked
rm -rf "$unpacked" && mkdir -p "$unpacked"
unzip -q "$B/$NAME-win64.zip" -d "$unpacked/app"
unzip -q "$B/$NAME-symbols.zip" -d "$unpacked/symbols"
zip_time=$(TZ=UTC date -d "@$((epoch + epoch % 2))" +%Y%m%d.%H%M%S)
before=$FAILURES
for zip in "$B/$NAME-win64.zip" "$B/$NAME-symbols.zip"; do
  others=$(TZ=UTC unzip -Z -T "$zip" | awk -v t="$zip_time" '/^-/ && $7 != t {print $NF, $7}')
  [ -z "$others" ] || fail "$(basename "$zip"): entries not dated $zip_time: $others"
done
pe_time=$(LC_ALL=C TZ=UTC date -d "@$epoch" '+%a %b %e %H:%M:%S %Y')
for binary in waymark.exe qiro_sim.exe qiro/bin/win64/driver_qiro.dll qiro/bin/win64/qiroRuntime.dll; do
  stamp=$(TZ=UTC x86_64-w64-mingw32-objdump -p "$unpacked/app/$binary" | sed -n 's/^Time\/Date[[:space:]]*//p' | head -n 1)
  [ "$stamp" = "$pe_time" ] || fail "$binary: PE time stamp '$stamp', not the commit's ($pe_time)"
done
[ "$FAILURES" != "$before" ] || ok "time stamps: the commit's ($pe_time UTC) in the PE headers and the zip entries"

# No build folder's name in any shipped file or debug file.
before=$FAILURES
for needle in "Jörg Müller" "$CLONES"; do
  found=$(grep -rlaF "$needle" "$unpacked" || true)
  [ -z "$found" ] || fail "'$needle' is written in: $found"
done
[ "$FAILURES" != "$before" ] || ok "no build folder's name in the binaries or their debug information"

if [ "$FAILURES" -ne 0 ]; then
  echo "$FAILURES failure(s)"
  exit 1
fi
echo "all passed"
