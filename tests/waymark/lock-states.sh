#!/bin/sh
# Lock files that no edit can take, for waymark_lock_test (natively and
# under wine, which makes no links, pipes or unwritable files of its own):
#   lock-states.sh start <folder>   one folder per state, each holding
#                                   ambryxpaths.vrpath and the state
#   lock-states.sh stop <folder>
# A state that needs chattr (root ignores file modes) is left out where
# chattr is refused; the test then says so.
set -eu
folder=$2
registry='{\r\n   "external_drivers" : [ "D:\\\\Drivers\\\\tracker" ],\r\n   "jsonid" : "waymark",\r\n   "version" : 1\r\n}\r\n'
unlock() { [ -d "$folder" ] && chattr -R -i "$folder" 2>/dev/null || true; }
state() { # name: the folder with its registry
  mkdir -p "$folder/$1"
  printf "$registry" >"$folder/$1/ambryxpaths.vrpath"
}
case $1 in
  start)
    unlock
    rm -rf "$folder"
    state folder && mkdir "$folder/folder/ambryxpaths.vrpath.lock"
    state pipe && mkfifo "$folder/pipe/ambryxpaths.vrpath.lock"
    state broken-link && ln -s nowhere/ambryxpaths.vrpath.lock "$folder/broken-link/ambryxpaths.vrpath.lock"
    state link-loop && ln -s ambryxpaths.vrpath.lock "$folder/link-loop/ambryxpaths.vrpath.lock"
    state no-access && : >"$folder/no-access/ambryxpaths.vrpath.lock"
    chattr +i "$folder/no-access/ambryxpaths.vrpath.lock" 2>/dev/null || rm -rf "$folder/no-access"
    state read-only-folder
    chattr +i "$folder/read-only-folder" 2>/dev/null || rm -rf "$folder/read-only-folder"
    # Not a lock-file state: the claim is taken (a lock file left there),
    # but no temporary file can be written beside the registry.
    state read-only-folder-with-lock && : >"$folder/read-only-folder-with-lock/ambryxpaths.vrpath.lock"
    chattr +i "$folder/read-only-folder-with-lock" 2>/dev/null || rm -rf "$folder/read-only-folder-with-lock"
    ;;
  stop)
    unlock
    rm -rf "$folder"
    ;;
esac
