#!/usr/bin/env bash
# Checks that the map in the docs names real things, so that it cannot go
# stale silently: in README.md and docs/*.md,
#   - every relative link ([text](path)) leads to a file or folder;
#   - every path in `code` that starts at a top folder of the tree
#     (`simulator/src/session.cpp`, `tests/support/`) exists;
#   - every file name in `code` with a source ending (`bridge.cpp`,
#     `qiro_standin.h`, `installer_test.sh`) is a file somewhere in the tree;
#   - every code name in `code` (`QiroDevManager::OnTrackingFrame`,
#     `HmdDriverFactory`, `kInitResourceFailure`, `QIRO_STANDIN_SOURCE`) is a
#     word of the sources: each part of a qualified name, followed by "(" for
#     a call written with one;
#   - a waymark command line in `code` (`waymark adddriver <folder>`) names a
#     command word of src/waymark/commands.cpp's table;
#   - the README's waymark command table lists that table's words, in its
#     order, each with `<path>` exactly when its row takes a path;
#   - the README's table of the installer's exit statuses lists every
#     !define EXIT_* of package/qiro.nsi and no other status than those and
#     NSIS's own 0, 1 and 2;
#   - the README's table of waymark's exit statuses lists exactly the values
#     of ExitStatus in src/waymark/commands.h, in their order;
#   - the README's settings table lists the members of kSettingRows in
#     src/settings/include/settings.h, each with the row's default and range
#     (a row may name several members that share them);
#   - the default tracking-loss limit, where README.md and docs/ give it
#     ("half a second", "loss limit (0.5 s", "longer than 0.5 s",
#     "tracking_loss_ms 500", "(500 ms"), is kDefaultTrackingLossMs of
#     src/settings/include/tracking_loss.h.
# (A tree without those files is checked for names only.)
# What is written for a user's machine (`%LOCALAPPDATA%\...`, `C:\...`,
# `<folder>/qiro`, `build/...`) and words in plain prose are not checked.
#
#   scripts/check-docs.sh [repository root]   exit 0, or 1 with one line a fault
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"

docs=(README.md docs/*.md)
top='(\.ci|bench|cmake|docs|driver_qiro|fuzz|package|qiro_runtime|scripts|simulator|src|tests|vr_host)'
source_ending='\.(cpp|h|cmake|sh|nsi|S|def)$'

# Every file of the tree (as git has it, plus files not yet added), for the
# file-name and code-name checks; a folder that is not a repository's top
# (a test's small tree) as it lies.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
  mapfile -t tree < <(git ls-files --cached --others --exclude-standard)
else
  mapfile -t tree < <(find . -type f -not -path './build/*' -not -path './.git/*' | sed 's#^\./##')
fi
declare -A names=()
for file in "${tree[@]}"; do
  names[${file##*/}]=1
done
sources=()
for file in "${tree[@]}"; do
  [ "$file" = scripts/check-docs.sh ] && continue  # names its examples
  case "$file" in
    *.cpp | *.h | *.S | *.cmake | */CMakeLists.txt | CMakeLists.txt | *.sh | *.nsi | *.in) sources+=("$file") ;;
  esac
done
# The words of the sources, once.
words=$(grep -ohE '[A-Za-z_][A-Za-z0-9_]*' "${sources[@]}" | sort -u)
calls=$(grep -ohE '[A-Za-z_][A-Za-z0-9_]*\(' "${sources[@]}" | sort -u)

faults=0
fault() { # doc line what
  echo "$1:$2: $3" >&2
  faults=$((faults + 1))
}

is_word() { grep -qxF -- "$1" <<<"$words"; }
is_call() { grep -qxF -- "$1(" <<<"$calls"; }

# waymark's command table, one "word path" or "word -" a row, in its order:
# the rows of src/waymark/commands.cpp's kCommands, {"word", takesPath, ...}.
commands_file=src/waymark/commands.cpp
commands=()
if [ -f "$commands_file" ]; then
  mapfile -t commands < <(sed -nE 's/^[[:space:]]*\{"([a-z]+)", (true|false),.*/\1 \2/p' "$commands_file" |
                          sed -e 's/ true$/ path/' -e 's/ false$/ -/')
  [ ${#commands[@]} -gt 0 ] || fault "$commands_file" 0 "no command rows found"
fi
# Words the docs write where waymark is given a word that is no command.
not_commands=(foo)
is_command() {
  local row
  for row in "${commands[@]}" "${not_commands[@]/%/ -}"; do
    [ "${row% *}" = "$1" ] && return 0
  done
  return 1
}

check_code() { # doc line text
  local doc=$1 line=$2 text=$3 part name
  if [ ${#commands[@]} -gt 0 ] && [[ $text =~ ^waymark(\.exe)?\ ([^[:space:]\<\"]+) ]]; then
    is_command "${BASH_REMATCH[2]}" ||
      fault "$doc" "$line" "no waymark command ${BASH_REMATCH[2]} in $commands_file (\`$text\`)"
    return 0
  fi
  case "$text" in
    *'<'* | *'>'* | *'*'* | *' '* | *'%'* | *'$'* | *'='* | '') return 0 ;;
  esac
  if [[ $text =~ ^$top/ ]]; then
    [ -e "${text%/}" ] || fault "$doc" "$line" "no such path: $text"
    return 0
  fi
  if [[ $text =~ $source_ending && $text != */* && $text != *\\* ]]; then
    [ -n "${names[$text]:-}" ] || fault "$doc" "$line" "no such file in the tree: $text"
    return 0
  fi
  # A code name: an identifier in mixed case with a capital letter after its
  # first character, or with an underscore inside, optionally qualified,
  # optionally a call ("Init", "threads" or "YYYYMMDD" alone are prose).
  name=${text%'()'}
  [[ $name =~ ^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$ ]] || return 0
  [[ ($name =~ ^.+[A-Z] && $name =~ [a-z]) || $name =~ ^.+_. ]] || return 0
  if [[ $name == *::* ]]; then
    check_member "$doc" "$line" "$text" "${name%::*}" "${name##*::}"
  elif [[ $text == *'()' ]]; then
    is_call "$name" || fault "$doc" "$line" "no function $name in the sources (\`$text\`)"
  else
    is_word "$name" || fault "$doc" "$line" "no name $name in the sources (\`$text\`)"
  fi
}

# Owner::Member: written so in a source (a definition, a call), whole words
# (not the start or end of a longer name), or Member a word of a file that
# declares Owner (class, struct or namespace).
check_member() { # doc line text owner member
  local owner=$4 member=$5 file
  grep -qwF -- "$owner::$member" "${sources[@]}" && return 0
  while IFS= read -r file; do
    grep -qw -- "$member" "$file" && return 0
  done < <(grep -lE "(class|struct|namespace) ${owner##*::}\b" "${sources[@]}")
  fault "$1" "$2" "no $member of $owner in the sources (\`$3\`)"
}

for doc in "${docs[@]}"; do
  dir=$(dirname "$doc")
  in_block=0
  number=0
  while IFS= read -r text || [ -n "$text" ]; do
    number=$((number + 1))
    if [[ $text =~ ^[[:space:]]*\`\`\` ]]; then
      in_block=$((1 - in_block))
      continue
    fi
    [ $in_block -eq 1 ] && continue
    # Relative links.
    rest=$text
    while [[ $rest =~ \]\(([^\)]+)\)(.*)$ ]]; do
      target=${BASH_REMATCH[1]}
      rest=${BASH_REMATCH[2]}
      case "$target" in
        http://* | https://* | mailto:* | '#'*) continue ;;
      esac
      target=${target%%#*}
      [ -e "$dir/$target" ] || fault "$doc" "$number" "broken link: $target"
    done
    # Code spans.
    rest=$text
    while [[ $rest =~ \`([^\`]+)\`(.*)$ ]]; do
      span=${BASH_REMATCH[1]}
      rest=${BASH_REMATCH[2]}
      check_code "$doc" "$number" "$span"
    done
  done <"$doc"
done

# A table of the README: the first cell of each row after the header row
# that starts with this text, up to the table's end.
table_column() { # header
  awk -v header="$1" '
    index($0, header) == 1 { inside = 1; next }
    inside && !/^\|/ { exit }
    inside && !/^\|[-|]*$/ { split($0, cells, "|"); print cells[2] }' README.md
}

if [ ${#commands[@]} -gt 0 ]; then
  mapfile -t listed < <(table_column '| command |' |
                        sed -nE 's/^ *`([a-z]+)( <path>)?`.*/\1\2/p' |
                        sed -e 's/ <path>$/ path/' -e '/ path$/!s/$/ -/')
  if [ "${listed[*]}" != "${commands[*]}" ]; then
    fault README.md 0 "waymark's command table (${listed[*]}) is not the one of $commands_file (${commands[*]})"
  fi
fi

installer=package/qiro.nsi
if [ -f "$installer" ]; then
  defined=$(sed -nE 's/^!define EXIT_[A-Z_]+ +([0-9]+).*/\1/p' "$installer" | sort -n | tr '\n' ' ')
  # 0, 1 and 2 are NSIS's own: done, cancelled, stopped.
  statuses=$(table_column '| status |' | sed -nE 's/^ *([0-9]+) *$/\1/p' |
             grep -vxE '0|1|2' | sort -n | tr '\n' ' ' || true)
  if [ -z "$defined" ] || [ "$statuses" != "$defined" ]; then
    fault README.md 0 "the installer's statuses in the README (${statuses% }) are not the ones $installer defines (${defined% })"
  fi
fi

exit_file=src/waymark/commands.h
if [ -f "$exit_file" ]; then
  defined=$(sed -nE 's/^[[:space:]]*kExit[A-Za-z]+ = (-?[0-9]+),.*/\1/p' "$exit_file" | tr '\n' ' ')
  listed=$(table_column '| exit status |' | sed -nE 's/^ *(-?[0-9]+) *$/\1/p' | tr '\n' ' ' || true)
  if [ -z "$defined" ] || [ "$listed" != "$defined" ]; then
    fault README.md 0 "waymark's exit statuses in the README (${listed% }) are not the ones $exit_file defines (${defined% })"
  fi
fi

# The settings' table: one "name: default D, range R" a member, as the README
# writes it, from the rows of kSettingRows ({"name", SettingType::kX,
# default, lowest, highest, ...); a default may be a constant of the
# settings' headers).
settings_file=src/settings/include/settings.h
settings_constant() { # name: its value in the settings' headers, or the name
  local value
  value=$(sed -nE "s/^ *constexpr [a-z0-9_]+ $1 = ([-0-9.]+);.*/\\1/p" src/settings/include/*.h | head -1)
  echo "${value:-$1}"
}
if [ -f "$settings_file" ]; then
  mapfile -t settings_rows < <(
    sed -nE 's/^ *\{"([a-z_.]+)", SettingType::k([A-Za-z]+), ([^,]+), ([^,]+), ([^,]+),.*/\1 \2 \3 \4 \5/p' "$settings_file" |
    while read -r name type fallback lowest highest; do
      fallback=$(settings_constant "$fallback")
      case "$type" in
        Triple) echo "$name: default [$fallback, $fallback, $fallback], range each $lowest to $highest" ;;
        Switch) [ "$fallback" = 0 ] && fallback=false || fallback=true
                echo "$name: default $fallback, range true or false" ;;
        Milliseconds) echo "$name: default $fallback, range 0, or $lowest to $highest" ;;
        Number) echo "$name: default $fallback, range $lowest to $highest" ;;
        *) echo "$name: type $type" ;;
      esac
    done | sort)
  [ ${#settings_rows[@]} -gt 0 ] || fault "$settings_file" 0 "no settings rows found"
  # The README's rows: `a`, `b` | what it does | `default` | range.
  mapfile -t settings_listed < <(
    awk 'index($0, "| member |") == 1 { inside = 1; next }
         inside && !/^\|/ { exit }
         inside && !/^\|[-|]*$/ { print }' README.md |
    while IFS='|' read -r _ names _ fallback range _; do
      fallback=$(sed -e 's/`//g' -e 's/−/-/g' -e 's/^ *//' -e 's/ *$//' <<<"$fallback")
      range=$(sed -e 's/`//g' -e 's/−/-/g' -e 's/^ *//' -e 's/ *$//' <<<"$range")
      grep -oE '`[^`]+`' <<<"$names" | tr -d '`' | while read -r name; do
        echo "$name: default $fallback, range $range"
      done
    done | sort)
  only_listed=$(comm -23 <(printf '%s\n' "${settings_listed[@]}") <(printf '%s\n' "${settings_rows[@]}") |
                sed '/^$/d' | paste -sd ';' | sed 's/;/; /g')
  only_rows=$(comm -13 <(printf '%s\n' "${settings_listed[@]}") <(printf '%s\n' "${settings_rows[@]}") |
              sed '/^$/d' | paste -sd ';' | sed 's/;/; /g')
  if [ -n "$only_listed$only_rows" ]; then
    fault README.md 0 "the settings table is not the one of $settings_file: the README has (${only_listed}), the rows have (${only_rows})"
  fi
fi

# The default tracking-loss limit wherever the docs give it.
loss_file=src/settings/include/tracking_loss.h
if [ -f "$loss_file" ]; then
  loss_ms=$(sed -nE 's/^ *constexpr [a-z0-9_]+ kDefaultTrackingLossMs = ([0-9]+);.*/\1/p' "$loss_file")
  if [ -z "$loss_ms" ]; then
    fault "$loss_file" 0 "no kDefaultTrackingLossMs found"
  else
    for doc in "${docs[@]}"; do
      while IFS=: read -r number mention; do
        case "$mention" in
          'half a second') given=500 ;;
          *' s') seconds=${mention%' s'}
                 seconds=${seconds##*[( ]}
                 given=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 1000 + 0.5 }') ;;
        *) given=$(grep -oE '[0-9]+' <<<"$mention" | tail -1) ;;
        esac
        [ "$given" = "$loss_ms" ] ||
          fault "$doc" "$number" "the default tracking-loss limit is ${loss_ms} ms in $loss_file, not \"$mention\""
      done < <(grep -noE 'half a second|loss limit \([0-9.]+ s|longer than [0-9.]+ s|tracking_loss_ms [0-9]+|(tracking_loss_ms`|kTrackingLossLimitMs) \([0-9]+ ms' "$doc" || true)
    done
  fi
fi

if [ $faults -ne 0 ]; then
  echo "check-docs: $faults fault(s): names, tables or figures in the docs that the tree does not have" >&2
  exit 1
fi
echo "check-docs: every link, path and code name in ${docs[*]} is in the tree"
