#!/usr/bin/env bash
# qiro_sim --report against the real driver folder: under wine with a kit
# library shaped like a vendor's (the fixture that delivers frames on a
# thread of its own), natively with the stand-in (which records a trace).
# The zip's members and their caps, the page's verdict, versions and
# pictures (each with data in it), and that the user's home folder and name
# appear nowhere in it (natively with a name that is also part of other
# words). With a browser given, the page is loaded in it headless: it loads
# without an error, and its DOM holds every picture's elements; its
# screenshot is left in the work folder (docs/report-page.png is one).
#   sim_report_test.sh wine|native <qiro_sim> <driver folder> <runtime fixtures> <work dir> [<browser>]
set -eu
MODE=$1 SIM=$2 DRIVER=$3 FIXTURES=$4 WORK=$5 BROWSER=${6:-}
. "$(dirname "$0")/sim_test_lib.sh"
rm -rf "$WORK" && mkdir -p "$WORK"

# The driver folder, with the kit's library under wine.
cp -r "$DRIVER" "$WORK/qiro"
if [ "$MODE" = wine ]; then
  cp "$FIXTURES/kit/qiroRuntime.dll" "$WORK/qiro/bin/win64/qiroRuntime.dll"
  KIT_FILE=$WORK/qiro/bin/win64/qiroRuntime.dll
  # The user as Windows names them (the check's settings line holds the
  # profile folder).
  USER_NAME=$(wine cmd /c echo %USERNAME% </dev/null 2>/dev/null | tr -d '\r')
  USER_HOME=$(wine cmd /c echo %USERPROFILE% </dev/null 2>/dev/null | tr -d '\r')
  registry=$WORK/report.vrpath
  write_registry "$registry" "$(simpath "$WORK/qiro")"
else
  KIT_FILE=$WORK/qiro/bin/linux64/libqiroRuntime.so
  # A user named "ann" whose home folder holds the registry, beside
  # entries that hold "ann" inside other words, and one that holds it as a
  # word of its own.
  USER_NAME=ann
  USER_HOME=$WORK/ann
  mkdir -p "$USER_HOME"
  registry=$USER_HOME/annual.vrpath
  printf '{\n "runtime" : [ "/opt/ann/runtime", "/opt/annex/Joanna" ],\n "external_drivers" : [ "%s" ],\n "jsonid" : "waymark", "version" : 1\n}\n' \
    "$WORK/qiro" >"$registry"
  export HOME=$USER_HOME USER=$USER_NAME
fi
zip_file=$WORK/report.zip
run_sim --report "$(simpath "$zip_file")" --registry "$(simpath "$registry")" --duration 2 --no-live
[ "$STATUS" = 0 ] || fail "--report: exit status $STATUS"
expect_out '^qiro_sim: report written to .*report\.zip \([0-9]+ KB in [0-9.]+ s\): QIRO works: the check passed, and [0-9]+ frames reached the host' "--report"
expect_out '^qiro_sim: nothing was sent anywhere$' "--report"

# The members, whole (unzip tests every checksum), each within its cap.
unzip -tq "$zip_file" >/dev/null || fail "unzip -t: the zip is damaged"
members=$(unzip -Z1 "$zip_file" | tr '\n' ' ')
# The run's trace is recorded at the kit's boundary, with any kit library.
expected="report.html check.txt driver-log.txt calls.txt run.trace "
[ "$members" = "$expected" ] || fail "members: '$members', not '$expected'"
declare -A caps=([driver-log.txt]=524288 [calls.txt]=1572864 [run.trace]=1572864)
while read -r size name; do
  cap=${caps[$name]:-}
  [ -z "$cap" ] || [ "$size" -le "$cap" ] || fail "$name: $size bytes, above its cap $cap"
done < <(unzip -Zl "$zip_file" | awk 'NF >= 9 && $1 ~ /^-/ {print $4, $NF}')
rm -rf "$WORK/unzipped" && mkdir "$WORK/unzipped"
unzip -q "$zip_file" -d "$WORK/unzipped"
PAGE=$(cat "$WORK/unzipped/report.html")
expect_page() { # regex description
  grep -Eq -- "$1" <<<"$PAGE" || fail "report.html, $2: nothing matching /$1/"
}
expect_page '<p id="verdict" class="verdict good">QIRO works: the check passed, and [1-9][0-9]* frames reached the host in 2\.[0-9] s' "the verdict"
expect_page '<tr><th>qiro_sim</th><td>1\.[0-9]+\.[0-9]+</td></tr>' "qiro_sim's version"
kit_sum=$(sha256sum "$KIT_FILE" | cut -d' ' -f1)
expect_page "<tr><td>kit: qiroRuntime\.dll</td>.*<code>$kit_sum</code>" "the kit library's SHA-256"
if [ "$MODE" = wine ]; then
  expect_page '<tr><th>system</th><td>Windows [0-9]+\.[0-9]+ \(build [0-9]+\).*under wine</td>' "the Windows version"
  expect_page '<tr><td>driver</td><td>[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+</td>' "the driver's version resource"
  expect_page '<tr><td>waymark</td><td>[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+</td>' "waymark's version resource"
else
  expect_page '<tr><th>system</th><td>Linux .*\(native build\)</td>' "the system"
fi
expect_page '<div class="qiro"><code>' "the registry's QIRO folder marked"
# Each picture with data in it.
svg_of() { sed -n "s/.*\(<svg [^>]*id=\"$1\".*\)/\1/p" <<<"$PAGE" | sed 's#</svg>.*##'; }
for view in paths-above paths-side; do
  for hand in left right; do
    svg_of "$view" | grep -q "<polyline class=\"hand $hand\"[^>]*points=\"[0-9.]*,[0-9.]* [0-9.]*,[0-9.]*" ||
      fail "picture $view: no path of the $hand hand"
  done
done
svg_of intervals | grep -q '<rect class="bar"' || fail "picture intervals: no bar"
for mark in median p99 longest; do
  svg_of intervals | grep -q "class=\"mark $mark\"" || fail "picture intervals: no $mark mark"
done
for hand in left right; do
  svg_of timeline | grep -q "class=\"state tracked $hand\"" || fail "picture timeline: the $hand hand never tracked"
done

# Nobody's name or home folder anywhere in the zip's text.
for member in report.html check.txt driver-log.txt calls.txt; do
  text=$(cat "$WORK/unzipped/$member")
  if grep -qiF -- "$USER_HOME" <<<"$text" || grep -qiF -- "${USER_HOME//\\//}" <<<"$text"; then
    fail "$member holds the home folder $USER_HOME"
  fi
  if grep -qiE -- "(^|[^[:alnum:]])$USER_NAME([^[:alnum:]]|\$)" <<<"$text"; then
    fail "$member holds the user name $USER_NAME: $(grep -oiE -- ".{20}(^|[^[:alnum:]])$USER_NAME([^[:alnum:]]|\$).{0,20}" <<<"$text" | head -n 2)"
  fi
done
grep -qF '%USERPROFILE%' "$WORK/unzipped/check.txt" || fail "check.txt: the home folder not written %USERPROFILE%"
if [ "$MODE" = native ]; then
  expect_page '%USERPROFILE%/annual\.vrpath' "the registry in the home folder"
  expect_page '<code>/opt/%USERNAME%/runtime</code>' "the user name as a word of its own"
  expect_page '<code>/opt/annex/Joanna</code>' "the user name inside other words, kept"
fi

# A second copy of the driver registered: --check's warning stands under
# the verdict, before the versions.
cp -r "$WORK/qiro" "$WORK/qiro-copy"
write_registry "$WORK/two.vrpath" "$(simpath "$WORK/qiro")" "$(simpath "$WORK/qiro-copy")"
run_sim --report "$(simpath "$WORK/two.zip")" --registry "$(simpath "$WORK/two.vrpath")" --duration 1 --no-live
[ "$STATUS" = 0 ] || fail "--report, two copies registered: exit status $STATUS"
two=$(unzip -p "$WORK/two.zip" report.html | tr '\n' ' ')
grep -Eq '<p id="verdict" class="verdict good">[^<]*</p> <ul id="warnings" class="warnings"><li>warn  the registered folder [^<]*qiro-copy also holds driver_qiro[^<]*</li></ul> <h2>Versions' <<<"$two" ||
  fail "--report, two copies registered: no warning under the verdict"

# The page in a real browser: it loads, and its DOM holds every picture.
if [ -n "$BROWSER" ]; then
  browse() { # args...
    "$BROWSER" --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$WORK/browser-profile" \
      --enable-logging=stderr --v=0 "$@" "file://$WORK/unzipped/report.html"
  }
  set +e
  browse --dump-dom >"$WORK/dom.html" 2>"$WORK/browser-err.txt"
  dom_status=$?
  browse --window-size=1000,2200 --screenshot="$WORK/report-page.png" >/dev/null 2>>"$WORK/browser-err.txt"
  shot_status=$?
  set -e
  [ "$dom_status" = 0 ] || fail "browser --dump-dom: exit status $dom_status"
  [ "$shot_status" = 0 ] && [ -s "$WORK/report-page.png" ] || fail "browser --screenshot: nothing written"
  ! grep -E 'CONSOLE|Uncaught|Failed to load|ERR_FILE|net::ERR' "$WORK/browser-err.txt" ||
    fail "the browser reported an error loading the page"
  DOM=$(cat "$WORK/dom.html")
  for id in paths-above paths-side intervals timeline; do
    count=$(sed -n "s/.*\(<svg [^>]*id=\"$id\".*\)/\1/p" <<<"$DOM" | sed 's#</svg>.*##' |
      grep -oE '<(polyline|rect|line)' | wc -l)
    [ "$count" -ge 3 ] || fail "browser DOM: picture $id has $count elements"
  done
  grep -q '<p id="verdict" class="verdict good">QIRO works' <<<"$DOM" || fail "browser DOM: no verdict"
fi

[ "$FAILURES" = 0 ] && echo "all report checks passed"
exit $((FAILURES > 0))
