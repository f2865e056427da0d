#!/bin/sh
# A registry file that is a symbolic link, for waymark_claim_test under wine
# (which makes no link of its own):
#   linked-registry.sh start <folder>   ambryxpaths.vrpath -> target.vrpath
#   linked-registry.sh stop <folder>    fails unless it is a link still
set -eu
folder=$2
case $1 in
  start)
    rm -rf "$folder"
    mkdir -p "$folder"
    : >"$folder/target.vrpath"
    ln -s target.vrpath "$folder/ambryxpaths.vrpath"
    ;;
  stop)
    [ -d "$folder" ] || exit 0 # stopped already (ctest --repeat runs this again)
    if [ ! -L "$folder/ambryxpaths.vrpath" ]; then
      echo "linked-registry.sh: $folder/ambryxpaths.vrpath is no symbolic link any more" >&2
      exit 1
    fi
    rm -rf "$folder"
    ;;
esac
