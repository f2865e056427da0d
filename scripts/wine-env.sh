# Sourced by the scripts that run wine: `wine_env PREFIX` exports the wine
# environment that the tests use too (cmake/wine.env) with a private prefix,
# and desktop folders beside it (PREFIX-home; as cmake/Testing.cmake), so
# that no wine process can put menu entries or icons in the user's home.
wine_env() { # prefix
  local line
  while IFS= read -r line; do
    [ -n "$line" ] && export "${line?}"
  done <"$(dirname "${BASH_SOURCE[0]}")/../cmake/wine.env"
  export WINEPREFIX=$1
  export XDG_DATA_HOME=$1-home/data XDG_CONFIG_HOME=$1-home/config XDG_CACHE_HOME=$1-home/cache
}

# `wine_fixed_layout "$0" "$@"`, early in a script that runs wine: runs the
# script again with the kernel's address randomisation off, inherited by every
# wine process it starts (why: cmake/Testing.cmake). Does nothing when it
# already runs so, or when the kernel refuses (then wine runs as before).
wine_fixed_layout() { # script args...
  local personality
  read -r personality </proc/self/personality 2>/dev/null || return 0
  (( 0x$personality & 0x0040000 )) && return 0
  setarch -R true 2>/dev/null || return 0
  exec setarch -R bash "$@"
}
