# Sourced by the scripts that run wine: `wine_env PREFIX` exports the wine
# environment that the tests use too (cmake/wine.env) with a private prefix.
wine_env() { # prefix
  local line
  while IFS= read -r line; do
    [ -n "$line" ] && export "${line?}"
  done <"$(dirname "${BASH_SOURCE[0]}")/../cmake/wine.env"
  export WINEPREFIX=$1
}
