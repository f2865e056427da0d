// The command layer through its table: which word runs which handler, what
// the usage text says, and the checks RunWaymark makes before a handler runs.
// Native only: here the registry has no file name, so no case can touch a
// real registry, and every handler ends in its failure line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands.h"

namespace waymark {

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

const char* const kUsage =
    "Commands:\n"
    "  show - Display the current paths\n"
    "  setruntime <path> - Sets the runtime path\n"
    "  setthis - Sets the runtime path to the runtime that waymark lives in\n"
    "  setconfig <path> - Sets the config path\n"
    "  setlog <path> - Sets the log path\n"
    "  adddriver <path> - Adds an external driver\n"
    "  removedriver <path> - Removes an external driver\n";

const char* const kReadFails = "Unable to read path registry\n";
const char* const kWriteFails = "Unable to write path registry\n";

struct Outcome {
  int status;
  std::string out;
};

// waymark run with these arguments (the program's name put in front).
Outcome RunWords(std::vector<std::string> words) {
  words.insert(words.begin(), "waymark");
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(&word[0]);
  }
  argv.push_back(nullptr);
  CaptureStdout();
  CaptureStderr();  // the registry layer's own lines; not the commands'
  const int status = RunWaymark(static_cast<int>(words.size()), argv.data());
  GetCapturedStderr();
  return {status, GetCapturedStdout()};
}

struct TableCase {
  const char* word;
  bool takesPath;
  int (*handler)(const char*);  // null: one without a public handler of that shape
};

TEST(CommandTable, EachWordFindsItsRow) {
  const TableCase cases[] = {
      {"show", false, nullptr},
      {"setruntime", true, RunSetRuntime},
      {"setthis", false, nullptr},
      {"setconfig", true, RunSetConfig},
      {"setlog", true, RunSetLog},
      {"adddriver", true, RunAddDriver},
      {"removedriver", true, RunRemoveDriver},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.word);
    const Command* command = FindCommand(c.word);
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(command->word, c.word);
    EXPECT_EQ(command->takesPath, c.takesPath);
    if (c.handler != nullptr) {
      EXPECT_EQ(command->run, c.handler);
    }
  }
}

TEST(CommandTable, OtherWordsFindNone) {
  for (const char* word : {"", "Show", "SETLOG", "show ", "add", "adddrivers", "help"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(FindCommand(word), nullptr);
  }
}

TEST(CommandTable, UsageListsEveryCommandInOrder) {
  CaptureStdout();
  EXPECT_EQ(PrintUsage(), 0);
  EXPECT_EQ(GetCapturedStdout(), kUsage);
}

struct LineCase {
  std::vector<std::string> words;
  int status;
  std::string out;
};

TEST(CommandLine, DispatchesThroughTheTable) {
  const std::string relative =
      "waymark only accepts absolute paths. This is not absolute: relpath\n";
  const LineCase cases[] = {
      {{}, -1, kReadFails},  // no command: show
      {{"show"}, -1, kReadFails},
      {{"show", "C:\\x"}, -1, kReadFails},  // a path after show is checked, then unused
      {{"setruntime", "C:\\x"}, -1, kWriteFails},
      {{"setthis"}, -1, kWriteFails},
      {{"setconfig", "C:\\x"}, -1, kWriteFails},
      {{"setlog", "\\\\server\\share"}, -1, kWriteFails},
      {{"adddriver", "C:/x"}, -1, kWriteFails},
      {{"removedriver", "C:\\x"}, -1, kWriteFails},
      {{"adddriver"}, -1, kWriteFails},  // an edit without a path gets ""
      // Unknown words, command words in other letter case: the usage, status 0.
      {{"foo"}, 0, kUsage},
      {{"Show"}, 0, kUsage},
      {{"ADDDRIVER", "C:\\x"}, 0, kUsage},
      // The path is checked first, whatever the word before it.
      {{"adddriver", "relpath"}, -2, relative},
      {{"show", "relpath"}, -2, relative},
      {{"foo", "relpath"}, -2, relative},
  };
  for (const LineCase& c : cases) {
    std::string name;
    for (const std::string& word : c.words) {
      name += word + " ";
    }
    SCOPED_TRACE("waymark " + name);
    const Outcome outcome = RunWords(c.words);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out);
  }
}

}  // namespace

}  // namespace waymark
