#!/usr/bin/env bash
# The project's commands. Each does all set-up on a fresh Debian 12
# machine: installs what is missing, fetches jsoncpp's source, configures,
# builds, and runs.
#
#   ./project.sh main [qiro_sim options]   build everything and run the system
#   ./project.sh test      build all builds and the release package, run every test
#   ./project.sh package   build the release binaries and write build/package/
set -euo pipefail
# The signing files may be named relative to the caller's folder.
for var in QIRO_SIGN_PKCS12 QIRO_SIGN_PASSWORD_FILE; do
  case "${!var:-}" in ''|/*) ;; *) export "$var=$PWD/${!var}" ;; esac
done
cd "$(dirname "$0")"
jobs=$(nproc)

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  libjsoncpp-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix wine wine64
  clang-tools-14 lld llvm clang-format clang-tidy
  nsis zip unzip osslsigncode openssl
  chromium
  ca-certificates debian-archive-keyring
)

log() { printf '\n== %s\n' "$*"; }

ensure_packages() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

# The build configurations live in CMakePresets.json: native (build/native),
# tsan (build/tsan), windows-mingw (build/win), windows-release (build/release:
# optimised; debug information split off into .debug files when packaged).
# The Windows builds compile jsoncpp from Debian's source package.
configure() { # preset [extra cmake args]
  local preset=$1; shift
  case "$preset" in windows-*) scripts/fetch-jsoncpp.sh build/deps ;; esac
  cmake --preset "$preset" "$@" >/dev/null
}

# The release (build/release): signed when the environment names a
# certificate (QIRO_SIGN_PKCS12, QIRO_SIGN_PASSWORD_FILE, optionally
# QIRO_SIGN_TIMESTAMP_URL; README, "Making a release"). The settings are
# passed on at every configure, so that without them the package is unsigned
# again. build/package holds a package only after a package build that
# succeeded: the old one goes first, and a failure (a certificate that is
# missing or does not open with its password, a signature that cannot be
# made) leaves none behind.
configure_release() { # [extra cmake args]
  rm -f build/package/qiro-*.zip build/package/qiro-*.exe build/package/SHA256SUMS
  if [ -n "${QIRO_SIGN_PKCS12:-}${QIRO_SIGN_PASSWORD_FILE:-}" ]; then
    scripts/sign.sh --check || { echo "no package written" >&2; exit 1; }
  fi
  configure windows-release \
    "-DQIRO_SIGN_PKCS12=${QIRO_SIGN_PKCS12:-}" \
    "-DQIRO_SIGN_PASSWORD_FILE=${QIRO_SIGN_PASSWORD_FILE:-}" \
    "-DQIRO_SIGN_TIMESTAMP_URL=${QIRO_SIGN_TIMESTAMP_URL:-}" "$@"
}

# Only what ships: the four binaries, the zip files, the installer and
# SHA256SUMS.
build_package() { cmake --build build/release -j "$jobs" --target qiro_package; }

build() { cmake --build "$1" -j "$jobs"; }

run_tests() { # dir [ctest args]
  local dir=$1; shift
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
}

cmd_test() {
  # The test command tests the unsigned release; signing has a test of its
  # own (tests/package/signing_test.sh, with a certificate it makes).
  unset QIRO_SIGN_PKCS12 QIRO_SIGN_PASSWORD_FILE QIRO_SIGN_TIMESTAMP_URL
  ensure_packages
  # Warnings are errors here, so that they stay clean.
  log "native build, AddressSanitizer + UBSan"
  configure native -DQIRO_WERROR=ON
  build build/native
  log "native build, ThreadSanitizer"
  configure tsan -DQIRO_WERROR=ON
  build build/tsan
  log "Windows build (mingw-w64)"
  configure windows-mingw -DQIRO_WERROR=ON
  build build/win
  log "Windows release build and package (tested under wine)"
  configure_release -DQIRO_WERROR=ON
  build_package

  local failed=0
  log "native tests (ASan + UBSan)"
  run_tests build/native || failed=1
  log "threaded tests (TSan)"
  run_tests build/tsan -L threads || failed=1
  log "Windows tests under wine"
  # Once, like the others: a test that fails or hangs on its first run is a
  # fault to find, never a reason to run it again.
  run_tests build/win || failed=1
  if [ $failed -ne 0 ]; then
    log "some tests failed"
    exit 1
  fi
  log "all tests passed"
}

cmd_main() {
  ensure_packages
  log "Windows build (mingw-w64)"
  configure windows-mingw
  # What the run needs: the two deliverables, the stand-in runtime and the
  # simulated host (the tests are left to the test command).
  cmake --build build/win -j "$jobs" --target waymark driver_folder qiro_sim
  log "running the system: driver folder, waymark adddriver, simulated VR runtime"
  scripts/run-simulator.sh build/win "$@"
}

cmd_package() {
  ensure_packages
  log "Windows release build (mingw-w64) and package"
  configure_release
  build_package
  log "written to build/package"
  ls -l build/package
  cat build/package/SHA256SUMS
}

case "${1:-}" in
  main) shift; cmd_main "$@" ;;
  test) cmd_test ;;
  package) cmd_package ;;
  *) echo "usage: $0 main|test|package" >&2; exit 2 ;;
esac
