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

# Hand-made traces.
# Little-endian bytes, as printf escapes: a uint64 and a float given by its
# four bytes ("00 00 80 3f" is 1.0).
le64() { local n=$1 i; for i in 0 1 2 3 4 5 6 7; do printf '\\x%02x' $(((n >> (8 * i)) & 255)); done; }
f32() { local b; for b in $1; do printf '\\x%s' "$b"; done; }
zeros() { head -c "$1" /dev/zero; }
# One record: time (µs), both hands and the head at x and z, both hands
# unturned (rotation w 1), both hands' angular velocity about x (the driver
# hands over a frame only when that changes).
record() { # time x z angular
  printf "$(le64 "$1")"
  zeros 4; printf "$(f32 "$2")"; zeros 4; printf "$(f32 "$3")"             # left position
  zeros 12; printf "$(f32 "00 00 80 3f")"; zeros 52                         # its rotation w 1, to 84
  printf "$(f32 "$2")"; zeros 4; printf "$(f32 "$3")"                       # right position
  zeros 12; printf "$(f32 "00 00 80 3f")"; zeros 52                         # its rotation w 1, to 164
  printf "$(f32 "$2")"; zeros 4; printf "$(f32 "$3")"; zeros 144          # head, to 320
  printf "$(f32 "$4")"; zeros 20; printf "$(f32 "$4")"; zeros 32          # angular velocities
}
trace() { # file, then records as "time|x|z|angular"
  local file=$1 entry; shift
  printf 'QIROTRCE\x01\x00\x00\x00\x7c\x01\x00\x00' >"$file"
  for entry in "$@"; do
    IFS='|' read -r t x z a <<<"$entry"
    record "$t" "$x" "$z" "$a" >>"$file"
  done
}
