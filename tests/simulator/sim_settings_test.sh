#!/usr/bin/env bash
# The user's settings file as qiro_sim shows it and as the real driver applies
# it. Under wine the file is the prefix's real %LOCALAPPDATA%\QIRO\settings.json,
# in the simulator's own prefix (shared with the main command's test, never
# the tests' common prefix, whose drivers must keep their defaults):
# --settings, --settings-example, --check's notes and warnings, an
# unreadable file that still lets the driver run, and a replay whose poses
# show the offset and the swap while no pulse reaches qiroRuntime. The
# native build has no such folder: it says so and uses the defaults.
#   sim_settings_test.sh native <qiro_sim> <driver folder> <work dir>
#   sim_settings_test.sh wine <qiro_sim> <driver folder> <work dir> <source dir> <keep_desktop.exe> <prefix>
set -eu
MODE=$1 SIM=$2 DRIVER=$3 WORK=$4
. "$(dirname "$0")/sim_test_lib.sh"
rm -rf "$WORK" && mkdir -p "$WORK"
write_registry "$WORK/registry.vrpath" "$(simpath "$DRIVER")"
registry=$(simpath "$WORK/registry.vrpath")

expected_example='{
  "left": {
    "position_offset": [0, 0, 0],
    "rotation_offset": [0, 0, 0],
    "enabled": true,
    "smoothing": false
  },
  "right": {
    "position_offset": [0, 0, 0],
    "rotation_offset": [0, 0, 0],
    "enabled": true,
    "smoothing": false
  },
  "swap_hands": false,
  "tracking_loss_ms": 500,
  "haptics": true,
  "smoothing_min_cutoff": 2,
  "smoothing_beta": 30,
  "smoothing_derivative_cutoff": 1
}'
defaults='left.position_offset [0, 0, 0], left.rotation_offset [0, 0, 0], right.position_offset [0, 0, 0], right.rotation_offset [0, 0, 0], swap_hands false, tracking_loss_ms 500, haptics true, left.enabled true, right.enabled true, left.smoothing false, right.smoothing false, smoothing_min_cutoff 2, smoothing_beta 30, smoothing_derivative_cutoff 1'
edefaults=$(sed 's/[][\.*^$()]/\\&/g' <<<"$defaults")  # as a regular expression
# The members: the example's lines that give a value (not an object's start).
members=$(grep -cE '^ +"[a-z_]+": [^{]' <<<"$expected_example")

if [ "$MODE" = native ]; then
  run_sim --settings-example
  [ "$STATUS" = 0 ] && [ "$OUT" = "$expected_example" ] || fail "--settings-example, native"
  run_sim --settings
  [ "$STATUS" = 0 ] || fail "--settings, native: exit status $STATUS"
  expect_out '^no settings file: this system has no local application-data folder: every setting has its default$' "--settings, native"
  expect_out '^  haptics +true +default +live$' "--settings, native"
  run_sim --check --registry "$registry"
  [ "$STATUS" = 0 ] || fail "--check, native: exit status $STATUS"
  expect_out "^note  settings in force: $edefaults\$" "--check, native"
  [ $FAILURES -eq 0 ] || { echo "$FAILURES failure(s)"; exit 1; }
  echo "ok: native settings lines"
  exit 0
fi

SOURCE=$5 KEEPER=$6
. "$SOURCE/scripts/wine-env.sh"
wine_env "$7"
"$SOURCE/scripts/wine-server.sh" start "$WINEPREFIX" "$KEEPER"
settings_dir=
cleanup() {
  [ -n "$settings_dir" ] && rm -rf "$settings_dir"
  "$SOURCE/scripts/wine-server.sh" stop "$WINEPREFIX" || true
}
trap cleanup EXIT

# Where the driver looks: the first line of --settings names the file.
run_sim --settings
file=$(sed -nE 's/^no settings file at (.*): every setting has its default$/\1/p' <<<"$OUT" | head -1)
if [ -z "$file" ]; then
  # A run that ended early left its file: the line then names it otherwise.
  file=$(sed -nE 's/^settings file ([^:]*:[^:]*)(: .*)?$/\1/p' <<<"$OUT" | head -1)
fi
[[ "$file" == *'\AppData\Local\QIRO\settings.json' ]] || { fail "--settings: no settings file path: $file"; exit 1; }
unix_file=$(wine winepath -u "$file" 2>/dev/null </dev/null | tr -d '\r')
settings_dir=$(dirname "$unix_file")
[ -n "$unix_file" ] && [[ "$settings_dir" == "$WINEPREFIX"/* ]] || { fail "settings folder $settings_dir is not in the prefix"; exit 1; }
rm -rf "$settings_dir"
efile=$(sed 's/[][\.*^$()]/\\&/g' <<<"$file")  # the path as a regular expression

# No file: defaults, said in a note; --check still passes.
run_sim --settings
[ "$STATUS" = 0 ] || fail "--settings, no file: exit status $STATUS"
expect_out "^no settings file at $efile: every setting has its default\$" "--settings, no file"
[ "$(grep -cE '^  .* default +live$' <<<"$OUT")" = "$members" ] || fail "--settings, no file: not $members members from their defaults"
run_sim --check --registry "$registry"
[ "$STATUS" = 0 ] || fail "--check, no file: exit status $STATUS"
expect_out "^note  no settings file at $efile: every setting has its default \(qiro_sim --settings-example prints a complete file to start from\)\$" "--check, no file"
expect_out "^note  settings in force: $edefaults\$" "--check, no file"

# The example, written as the file: every member from the file.
run_sim --settings-example
[ "$STATUS" = 0 ] && [ "$OUT" = "$expected_example" ] || fail "--settings-example: not the complete file of defaults"
mkdir -p "$settings_dir"
cp "$WORK/out.txt" "$unix_file"
run_sim --settings
expect_out "^settings file $efile\$" "--settings, the example"
[ "$(grep -cE '^  .* file +live$' <<<"$OUT")" = "$members" ] || fail "--settings, the example: not $members members from the file"
run_sim --check --registry "$registry"
[ "$STATUS" = 0 ] || fail "--check, the example: exit status $STATUS"
expect_out "^note  settings file $efile read\$" "--check, the example"

# Problems: a warning each, with the member and what to do; the rest applies.
printf '{"left": {"position_offset": [0, 0, 1.5]}, "swap_hands": true, "colour": 1}\n' >"$unix_file"
run_sim --check --registry "$registry"
[ "$STATUS" = 0 ] || fail "--check, problems: exit status $STATUS (warnings are no failure)"
expect_out "^warn  settings file $efile: colour: is not a setting; remove it or correct its name \(the members here: left, right, swap_hands, tracking_loss_ms, haptics, smoothing_min_cutoff, smoothing_beta, smoothing_derivative_cutoff\) \(until then ignored\)\$" "--check, unknown member"
expect_out "^warn  settings file $efile: left\.position_offset: 1\.5 is out of range \(-1 to 1\); write three numbers from -1 to 1 \(metres along x, y, z\), e\.g\. \[0, 0, 0\.1\] \(until then the default \[0, 0, 0\] is used\)\$" "--check, out of range"
expect_out "^note  settings in force: .*swap_hands true, " "--check, problems"
expect_out '^qiro_sim: all [0-9]+ checks passed, 2 warnings$' "--check, problems"
run_sim --settings
expect_out '^  swap_hands +true +file +live$' "--settings, problems"
expect_out '^  left\.position_offset +\[0, 0, 0\] +default +live$' "--settings, problems"
expect_out "^problem: $efile: left\.position_offset: 1\.5 is out of range" "--settings, problems"

# A file the driver cannot read (a folder by that name): it runs on defaults.
rm -f "$unix_file" && mkdir -p "$unix_file/inside"
run_sim --registry "$registry" --frames 30 --duration 300 --no-live
[ "$STATUS" = 0 ] || fail "unreadable file: the run ended with $STATUS"
expect_out "^  settings         $efile: defaults; 1 problem \(qiro_sim --check names them\)\$" "unreadable file: the summary"
expect_out '^  left  controller QIRO_Tracking_controller_Left, id 1, activated' "unreadable file: the run"
run_sim --check --registry "$registry"
expect_out "^warn  settings file $efile: is a folder, not a file; remove the folder, or put a settings file there \(until then every setting has its default\)\$" "--check, unreadable file"
rm -rf "$unix_file"

# Each state of the file told as what it is: saved as UTF-16 (with and
# without the byte-order mark, either order), a link (a Linux link in the
# prefix's drive) in a loop. A Linux link that leads nowhere wine shows as
# nothing at all (its file calls and attributes both answer "not found"):
# no file, the defaults.
for utf16 in '\xff\xfe{\x00}\x00' '{\x00}\x00' '\xfe\xff\x00{\x00}' '\x00{\x00}'; do
  printf "$utf16" >"$unix_file"
  run_sim --check --registry "$registry"
  [ "$STATUS" = 0 ] || fail "--check, UTF-16 ($utf16): exit status $STATUS"
  expect_out "^warn  settings file $efile: is saved as UTF-16; save it as UTF-8 \(in Notepad: File, Save As, Encoding UTF-8\), or delete the file \(until then every setting has its default\)\$" "--check, UTF-16 ($utf16)"
done
rm -f "$unix_file"
ln -s "$settings_dir/gone.json" "$unix_file"
run_sim --check --registry "$registry"
expect_out "^note  no settings file at $efile: every setting has its default" "--check, a link to nothing"
rm -f "$unix_file"
ln -s "$settings_dir/other.json" "$unix_file" && ln -s "$unix_file" "$settings_dir/other.json"
run_sim --check --registry "$registry"
expect_out "^warn  settings file $efile: is a link that leads back to itself \(a loop of links\); delete the file, or write a settings file in its place" "--check, a loop of links"
rm -f "$unix_file" "$settings_dir/other.json"

# Applied by the real driver: one trace replayed without and with a file.
run_sim --registry "$registry" --frames 300 --duration 300 --speed 8 --no-live --record "$(simpath "$WORK/run.trace")"
[ "$STATUS" = 0 ] || fail "recording run: exit status $STATUS"
expect_out "^  settings         defaults \(no settings file at $efile\)\$" "recording run: the summary"
replay() { # calls file
  run_sim --registry "$registry" --trace "$(simpath "$WORK/run.trace")" --speed max --no-live \
    --calls "$(simpath "$WORK/$1")"
  [ "$STATUS" = 0 ] || fail "replay $1: exit status $STATUS"
}
replay plain.txt
printf '{"left": {"position_offset": [0, 0.5, 0]}, "swap_hands": true, "haptics": false}\n' >"$unix_file"
replay set.txt
expect_out "^  settings         $efile: left\.position_offset \[0, 0\.5, 0\], swap_hands true, haptics false\$" "replay with settings: the summary"
# How many trigger presses the host's 90 Hz loop catches depends on the
# machine; with haptics off none of its pulses may reach qiroRuntime.
expect_out '^  haptic pulses +left [0-9]+, right [0-9]+ \(on trigger presses\); 0 reached qiroRuntime$' "haptics false"
# Object 1 (left) now shows what object 2 showed, 0.5 m higher; object 2
# what object 1 showed.
poses() { # file id -> "x y z w x y z" per pose
  sed -nE "s/^[-0-9.]+ PoseChanged $2 280 pos ([^ ]+) ([^ ]+) ([^ ]+) rot ([^ ]+) ([^ ]+) ([^ ]+) ([^ ]+) .*/\1 \2 \3 \4 \5 \6 \7/p" "$WORK/$1"
}
compare() { # description dy <(poses a) <(poses b)
  local what=$1 dy=$2
  paste -d' ' "$3" "$4" | awk -v dy="$dy" -v what="$what" '
    function off(a, b) { d = a - b; return d < -1e-6 || d > 1e-6 }
    { n++; if (NF != 14 || off($8, $1) || off($9, $2 + dy) || off($10, $3) ||
                off($11, $4) || off($12, $5) || off($13, $6) || off($14, $7)) { bad++; if (bad == 1) print what ": first differing pose " n ": " $0 } }
    END { if (n < 300 || bad) { print what ": " n " poses, " bad + 0 " differ"; exit 1 } }'
}
compare "left controller = kit's right record + (0, 0.5, 0)" 0.5 <(poses plain.txt 2) <(poses set.txt 1) ||
  fail "left controller's poses with the settings"
compare "right controller = kit's left record" 0 <(poses plain.txt 1) <(poses set.txt 2) ||
  fail "right controller's poses with the settings"

# The smoothing on a shaking kit: with both hands smoothed the jitter of
# 2 mm of noise drops (the smoothing-off side is the noise test's), at the
# price of some lag.
mkdir -p "$settings_dir"
printf '{"left": {"smoothing": true}, "right": {"smoothing": true}}\n' >"$unix_file"
run_sim --registry "$registry" --no-live --speed max --noise 2
[ "$STATUS" = 0 ] || fail "--noise 2, smoothing on: exit status $STATUS"
for hand in left right; do
  line=$(grep -E "^  $hand +jitter " <<<"$OUT" || true)
  sed -nE 's/^ +[a-z]+ +jitter +([0-9.]+) mm around the noise-free path, lag ([0-9.]+) ms \([0-9]+ frames\)$/\1 \2/p' <<<"$line" |
    awk '{ ok = $1 > 0.2 && $1 < 1.5 && $2 > 0 && $2 < 40 } END { exit !ok }' ||
    fail "--noise 2, smoothing on, $hand hand: $line (expected 0.2 to 1.5 mm, a lag below 40 ms)"
  echo "smoothing on: $line"
done
rm -f "$unix_file"

[ $FAILURES -eq 0 ] || { echo "$FAILURES failure(s)"; exit 1; }
echo "ok: settings shown by qiro_sim and applied by the driver ($(poses set.txt 1 | wc -l) poses compared per hand)"
