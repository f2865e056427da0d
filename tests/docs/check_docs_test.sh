#!/usr/bin/env bash
# scripts/check-docs.sh against small doc fragments: a tree of a few sources
# and a README holding one fragment each, which the check must accept or
# refuse. Each case starts from a README the check accepts, so a refusal is
# the fragment's.
#
#   tests/docs/check_docs_test.sh <check-docs.sh> <scratch folder>
set -euo pipefail
check=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
tree=$scratch/tree

make_tree() {
  rm -rf "$tree"
  mkdir -p "$tree/src/waymark" "$tree/src/thing" "$tree/src/settings/include" "$tree/package" "$tree/docs"
  echo "# Notes" >"$tree/docs/notes.md"
  cat >"$tree/src/waymark/commands.cpp" <<'CODE'
const Command kCommands[] = {
    {"show", false, RunShowCommand, "Display the current paths"},
    {"adddriver", true, RunAddDriver, "Adds an external driver"},
};
CODE
  cat >"$tree/src/thing/CMakeLists.txt" <<'CODE'
add_library(qiro_temp_folder INTERFACE)
CODE
  cat >"$tree/src/thing/watch.cpp" <<'CODE'
int StartWatch(int pollMicroseconds) { return pollMicroseconds; }
struct Watcher { int pollCount; };
int Watcher_Poll(Watcher* w) { return w->pollCount; }
int RunWatcher() { return Watcher::PollNow(); }
CODE
  cat >"$tree/src/waymark/commands.h" <<'CODE'
enum ExitStatus : int {
  kExitDone = 0,
  kExitFailed = -1,
};
CODE
  cat >"$tree/package/qiro.nsi" <<'CODE'
!define EXIT_KIT 10            ; the kit library
!define EXIT_FILE 13           ; a file in use
CODE
  cat >"$tree/src/settings/include/tracking_loss.h" <<'CODE'
constexpr uint32_t kDefaultTrackingLossMs = 500;
CODE
  cat >"$tree/src/settings/include/settings.h" <<'CODE'
inline constexpr SettingRow kSettingRows[] = {
    {"left.position_offset", SettingType::kTriple, 0, -1, 1, false,
     "metres along x, y, z", "[0, 0, 0.1]",
     [](Settings& s) { return SettingPlace(s.left.position); }},
    {"right.position_offset", SettingType::kTriple, 0, -1, 1, false,
     "metres along x, y, z", "[0, 0, 0.1]",
     [](Settings& s) { return SettingPlace(s.right.position); }},
    {"tracking_loss_ms", SettingType::kMilliseconds, kDefaultTrackingLossMs, 50, 10000, false,
     "no tracking-loss stages", "1000",
     [](Settings& s) { return SettingPlace(&s.trackingLossMs); }},
    {"haptics", SettingType::kSwitch, 1, 0, 0, false,
     "", "false",
     [](Settings& s) { return SettingPlace(&s.haptics); }},
};
CODE
  cat >"$tree/README.md" <<'DOC'
# Fixture

After half a second without a frame the hands are out of range.

| member | what it does | default | range |
|---|---|---|---|
| `left.position_offset`, `right.position_offset` | moves | `[0, 0, 0]` | each −1 to 1 |
| `tracking_loss_ms` | waits | `500` | `0`, or 50 to 10000 |
| `haptics` | buzzes | `true` | `true` or `false` |

| status | meaning |
|---|---|
| 0 | installed |
| 1 | cancelled |
| 2 | stopped |
| 10 | the kit |
| 13 | in use |

| command | what it does |
|---|---|
| `show` (or no command) | prints |
| `adddriver <path>` | adds |

| exit status | meaning |
|---|---|
| 0 | done |
| -1 | failed |

DOC
}

# name, expected verdict (accept, or refuse: a text of the line saying why),
# then the README's edit: text appended to it, or a sed script (sed:...).
cases=(
  "a function that is there|accept|\`StartWatch()\` starts it."
  "a misspelled function name|refuse:no function StartWach|\`StartWach()\` starts it."
  "a member that is there|accept|\`Watcher::PollNow()\` polls."
  "a member's name cut short|refuse:no PollNo of Watcher|\`Watcher::PollNo()\` polls."
  "an owner's name cut short|refuse:no PollNow of atcher|\`atcher::PollNow\` polls."
  "a name cut short|refuse:no name StartWat|\`StartWat\` starts it."
  "a function's name cut short|refuse:no function Watcher_Pol|\`Watcher_Pol()\` polls."
  "a library that is there|accept|It links \`qiro_temp_folder\`."
  "a misspelled library name|refuse:no name qiro_temp_foldr|It links \`qiro_temp_foldr\`."
  "a code block naming a tool|accept|\`\`\`sh
signer=\`find_signing_tool\`
\`\`\`"
  "the same name outside a block|refuse:no name find_signing_tool|signer=\`find_signing_tool\`"
  "a tool named in prose, lower case|accept|Run \`osslsigncode\`."
  "a waymark command line|accept|Run \`waymark adddriver <folder>\`."
  "a waymark command line of the program file|accept|Run \`waymark.exe show\`."
  "a misspelled lower-case command word|refuse:no waymark command adddrivr|Run \`waymark adddrivr <folder>\`."
  "a command word in other letter case|refuse:no waymark command AddDriver|Run \`waymark AddDriver <folder>\`."
  "a command missing from the table|refuse:command table (show -) is not|sed:/^| \`adddriver/d"
  "a command the code lacks in the table|refuse:command table (show - setlog path adddriver path) is not|sed:s/^| \`show\` (or no command) | prints |/&\n| \`setlog <path>\` | sets |/"
  "a command's path left out of the table|refuse:command table (show - adddriver -) is not|sed:s/\`adddriver <path>\`/\`adddriver\`/"
  "the table's rows in another order|refuse:command table (adddriver path show -) is not|sed:/^| \`show/{h;d};/^| \`adddriver/G"
  "an installer status missing from the table|refuse:statuses in the README (10) are not the ones package/qiro.nsi defines (10 13)|sed:/^| 13 |/d"
  "a status the installer does not define|refuse:statuses in the README (10 14) are not|sed:s/^| 13 |/| 14 |/"
  "a waymark status missing from its table|refuse:waymark's exit statuses in the README (0) are not the ones src/waymark/commands.h defines (0 -1)|sed:/^| -1 |/d"
  "a waymark status the code lacks|refuse:waymark's exit statuses in the README (0 -1 -3) are not|sed:s/^| -1 | failed |/&\n| -3 | repair |/"
  "a settings member missing from the table|refuse:the README has (), the rows have (right.position_offset: default [0, 0, 0], range each -1 to 1)|sed:s/, \`right.position_offset\`//"
  "a settings member the code lacks in the table|refuse:the README has (swap_hands: default true, range true or false), the rows have ()|sed:s/^| \`haptics\`/| \`haptics\`, \`swap_hands\`/"
  "a setting's default other than the code's|refuse:the README has (tracking_loss_ms: default 1000, range 0, or 50 to 10000), the rows have (tracking_loss_ms: default 500,|sed:s/| \`500\` |/| \`1000\` |/"
  "a setting's range other than the code's|refuse:the README has (left.position_offset: default [0, 0, 0], range each -2 to 2; right.position_offset: default [0, 0, 0], range each -2 to 2)|sed:s/each −1 to 1/each −2 to 2/"
  "a switch's default other than the code's|refuse:the README has (haptics: default false, range true or false), the rows have (haptics: default true,|sed:s/| \`true\` | \`true\` or/| \`false\` | \`true\` or/"
  "the loss limit's default given in seconds|accept|The driver's loss limit (0.5 s) passed."
  "another loss limit in seconds|refuse:default tracking-loss limit is 500 ms in src/settings/include/tracking_loss.h, not \"loss limit (0.4 s\"|The driver's loss limit (0.4 s) passed."
  "another loss limit in the in-force line|refuse:not \"tracking_loss_ms 600\"|\`\`\`
in force: swap_hands true, tracking_loss_ms 600, haptics true
\`\`\`"
  "a stop's shortest length other than the limit|refuse:not \"longer than 1.5 s\"|Stops longer than 1.5 s are listed."
)

failures=0
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  rest=${entry#*|}
  expected=${rest%%|*}
  edit=${rest#*|}
  make_tree
  if [[ $edit == sed:* ]]; then
    sed -i "${edit#sed:}" "$tree/README.md"
  else
    printf '%s\n' "$edit" >>"$tree/README.md"
  fi
  if "$check" "$tree" >"$scratch/out" 2>&1; then
    verdict=accept
  else
    verdict=refuse
  fi
  if [ "$expected" = "$verdict" ] ||
     { [[ $expected == refuse:* ]] && [ $verdict = refuse ] && grep -qF -- "${expected#refuse:}" "$scratch/out"; }; then
    echo "ok    $name: $verdict"
  else
    echo "FAIL  $name: $verdict, expected $expected; the check said:"
    sed 's/^/      /' "$scratch/out"
    failures=$((failures + 1))
  fi
done
rm -rf "$scratch"
[ $failures -eq 0 ]
