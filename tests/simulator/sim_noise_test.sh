#!/usr/bin/env bash
# --noise: the synthetic motion shaken by 2 mm (RMS) reaches the host as
# about 2 mm of jitter around the noise-free path, with no lag, while the
# smoothing is off (the defaults); --noise 0 leaves the poses on the path.
# The smoothing's own effect is measured by the settings test, which owns a
# prefix with a settings file.
#   sim_noise_test.sh wine|native <qiro_sim> <driver folder> <work dir>
set -eu
MODE=$1 SIM=$2 DRIVER=$3 WORK=$4
export LC_ALL=C.UTF-8
. "$(dirname "$0")/sim_test_lib.sh"
rm -rf "$WORK" && mkdir -p "$WORK"
write_registry "$WORK/registry.vrpath" "$(simpath "$DRIVER")"
registry=$(simpath "$WORK/registry.vrpath")

# noise mm | lowest and highest jitter accepted (mm), per hand
cases=("2|1.7|2.3" "0|0|0.01")
for entry in "${cases[@]}"; do
  IFS='|' read -r noise low high <<<"$entry"
  run_sim --registry "$registry" --no-live --speed max --noise "$noise"
  [ "$STATUS" = 0 ] || fail "--noise $noise: exit status $STATUS"
  for hand in left right; do
    line=$(grep -E "^  $hand +jitter " <<<"$OUT" || true)
    read -r mm lag frames < <(sed -nE 's/^ +[a-z]+ +jitter +([0-9.]+) mm around the noise-free path, lag ([0-9.]+) ms \(([0-9]+) frames\)$/\1 \2 \3/p' <<<"$line") || true
    if [ -z "${mm:-}" ]; then
      fail "--noise $noise, $hand hand: no jitter line: $line"
    elif ! awk -v mm="$mm" -v lo="$low" -v hi="$high" -v lag="$lag" -v n="$frames" \
        'BEGIN { exit !(mm >= lo && mm <= hi && lag == 0 && n >= 900) }'; then
      fail "--noise $noise, $hand hand: $line (expected $low to $high mm, lag 0, 900 frames or more)"
    else
      echo "ok: --noise $noise, $hand hand: $mm mm, lag $lag ms over $frames frames"
    fi
    mm=
  done
done
grep -q "noise 0 mm" <<<"$OUT" && fail "--noise 0: the run line names a noise"

[ $FAILURES -eq 0 ] || { echo "$FAILURES failure(s)"; exit 1; }
echo "ok: --noise"
