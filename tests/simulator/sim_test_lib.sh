# Shared by the qiro_sim test scripts (sourced).
#   MODE=wine|native  SIM=<qiro_sim program>
set -u

# A path as qiro_sim sees it: under wine the root folder is drive Z:.
simpath() {
  if [ "$MODE" = wine ]; then printf 'Z:%s' "${1//\//\\}"; else printf '%s' "$1"; fi
}

# A registry file naming the given folders (already in qiro_sim's form).
write_registry() { # file folder...
  local file=$1; shift
  local list="" folder
  for folder in "$@"; do
    folder=${folder//\\/\\\\}
    list="$list${list:+, }\"$folder\""
  done
  printf '{\n   "external_drivers" : [ %s ],\n   "jsonid" : "waymark",\n   "version" : 1\n}\n' "$list" >"$file"
}

run_sim() { # args... ; output in $OUT and $ERR, status in $STATUS
  set +e
  if [ "$MODE" = wine ]; then
    wine "$SIM" "$@" >"$WORK/out.txt" 2>"$WORK/err.txt" </dev/null
  else
    "$SIM" "$@" >"$WORK/out.txt" 2>"$WORK/err.txt" </dev/null
  fi
  STATUS=$?
  set -e
  OUT=$(tr -d '\r' <"$WORK/out.txt")
  ERR=$(tr -d '\r' <"$WORK/err.txt")
}

FAILURES=0
fail() {
  echo "FAIL: $*"
  echo "--- stdout"; echo "$OUT" | tail -40
  echo "--- stderr"; echo "$ERR" | tail -20
  FAILURES=$((FAILURES + 1))
}

expect_out() { # regex description
  grep -Eq -- "$1" <<<"$OUT" || fail "$2: no line matching /$1/"
}
