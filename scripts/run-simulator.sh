#!/usr/bin/env bash
# Runs the system end to end after a Windows build, under wine, the way a user
# would on Windows: installs the driver folder, registers it with waymark, and
# lets the simulated VR runtime host (qiro_sim) load and run it against the
# stand-in runtime's synthetic motion.
#
#   scripts/run-simulator.sh <build-dir> [qiro_sim options]
#
# Everything happens in a private wine prefix under the build folder
# (<build-dir>/sim-wineprefix, or $QIRO_SIM_WINEPREFIX), never in ~/.wine.
# Default qiro_sim options: --speed 4 (qiro_sim's own default length: one
# whole motion cycle with its turn-around, 1800 frames, however long the
# machine takes; about 5 s) and a plot in <build-dir>/qiro_sim_plot.svg.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 <build-dir> [qiro_sim options]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
for program in waymark.exe qiro_sim.exe; do
  if [ ! -f "$build/bin/$program" ]; then
    echo "run-simulator: $build/bin/$program is missing; build the Windows build first" >&2
    exit 1
  fi
done

. "$(dirname "$0")/wine-env.sh"
wine_fixed_layout "$0" "$build" "$@"
wine_env "${QIRO_SIM_WINEPREFIX:-$build/sim-wineprefix}"
mkdir -p "$WINEPREFIX"
# A unix path as wine sees it (its drive Z: is the root folder).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

echo "== wine prefix $WINEPREFIX"
# A persistent, warmed server; its helpers never hold our output open.
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT

# The driver folder where an installer would put it.
install_root="$WINEPREFIX/drive_c/Program Files/QIRO"
driver_folder='C:\Program Files\QIRO\qiro'
echo "== laying out the driver folder $driver_folder"
cmake --install "$build" --component driver --prefix "$install_root" >/dev/null
find "$install_root/qiro" -type f | sed "s|^$install_root/|   |"

echo "== waymark adddriver \"$driver_folder\""
wine "$build/bin/waymark.exe" adddriver "$driver_folder"
wine "$build/bin/waymark.exe" show

plot="$build/qiro_sim_plot.svg"
echo "== qiro_sim"
set +e
wine "$build/bin/qiro_sim.exe" --speed 4 --plot "$(winpath "$plot")" "$@"
status=$?
set -e
if [ $status -eq 0 ] && [ -f "$plot" ]; then
  echo
  echo "Plot of both hands' paths: $plot"
fi
exit $status
