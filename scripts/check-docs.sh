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
#     a call written with one.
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
# file-name and code-name checks.
mapfile -t tree < <(git ls-files --cached --others --exclude-standard 2>/dev/null ||
                    find . -type f -not -path './build/*' -not -path './.git/*' | sed 's#^\./##')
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

check_code() { # doc line text
  local doc=$1 line=$2 text=$3 part name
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

# Owner::Member: written so in a source (a definition, a call), or Member a
# word of a file that declares Owner (class, struct or namespace).
check_member() { # doc line text owner member
  local owner=$4 member=$5 file
  grep -qF -- "$owner::$member" "${sources[@]}" && return 0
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

if [ $faults -ne 0 ]; then
  echo "check-docs: $faults name(s) in the docs not found in the tree" >&2
  exit 1
fi
echo "check-docs: every link, path and code name in ${docs[*]} is in the tree"
