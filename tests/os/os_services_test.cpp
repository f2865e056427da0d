// The shared services of src/os other than the UTF converters: names and
// paths taken apart and compared as Windows does, text put together, and the
// system calls each program makes through them (both builds; the Windows
// build runs under wine).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "command_line.h"
#include "file_open.h"
#include "format.h"
#include "path_split.h"
#include "process_time.h"
#include "program_path.h"
#include "terminal.h"
#include "text_compare.h"
#include "wait_timer.h"

namespace os {
namespace {

struct SplitCase {
  const char* path;
  const char* folder;
  const char* name;
};

TEST(PathSplit, EitherSeparatorEndsTheFolder) {
  const SplitCase cases[] = {
      {"C:\\QIRO\\qiro\\bin\\win64\\driver_qiro.dll", "C:\\QIRO\\qiro\\bin\\win64",
       "driver_qiro.dll"},
      {"/opt/qiro/bin/linux64/driver_qiro.so", "/opt/qiro/bin/linux64", "driver_qiro.so"},
      {"C:\\QIRO/qiro\\x.dll", "C:\\QIRO/qiro", "x.dll"},  // the last one counts
      {"C:/a\\b/", "C:/a\\b", ""},
      {"qiroRuntime.dll", ".", "qiroRuntime.dll"},  // no separator: "." and the whole
      {"", ".", ""},
      {"\\x", "", "x"},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
  }
}

struct CompareCase {
  const char* a;
  const char* b;
  bool equal;
};

TEST(TextCompare, AsciiLettersInEitherCaseOtherBytesExactly) {
  const CompareCase cases[] = {
      {"qiroRuntime.dll", "QIRORUNTIME.DLL", true},
      {"IVRControllerComponent_001", "ivrcontrollercomponent_001", true},
      {"", "", true},
      {"qiroRuntime.dll", "qiroRuntime.dl", false},  // a prefix is not the name
      {"qiroRuntime.dl", "qiroRuntime.dll", false},
      {"a_1", "a_2", false},
      {"[", "{", false},  // 0x5B and 0x7B differ by the case bit but are no letters
      {"@", "`", false},  // likewise 0x40 and 0x60
      {"J\xC3\xB6rg", "J\xC3\x96rg", false},  // non-ASCII letters are bytes
      {"J\xC3\xB6rg", "j\xC3\xB6RG", true},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(EqualIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
}

TEST(Format, WholeTextWithoutALengthLimit) {
  EXPECT_EQ(Format("%s = %d, %.1f", "x", -2, 0.25), "x = -2, 0.2");
  EXPECT_EQ(Format("%s", ""), "");
  const std::string long_text(3000, 'w');
  const std::string formatted = Format("[%s]", long_text.c_str());
  EXPECT_EQ(formatted.size(), 3002u);
  EXPECT_EQ(formatted.front(), '[');
  EXPECT_EQ(formatted.back(), ']');
}

TEST(Format, JoinListSeparatesByCommaAndSpace) {
  EXPECT_EQ(JoinList({}), "");
  EXPECT_EQ(JoinList({"C:\\a"}), "C:\\a");
  EXPECT_EQ(JoinList({"C:\\a", "", "D:\\b c"}), "C:\\a, , D:\\b c");
}

TEST(ProgramPath, NamesThisTestProgram) {
  const std::string path = ThisProgramPath();
  ASSERT_FALSE(path.empty());
  const std::string name = FileNameOf(path);
  EXPECT_TRUE(name == "os_tests" || name == "os_tests.exe") << path;
  EXPECT_NE(FolderOf(path), ".");
}

TEST(CommandLine, ArgumentsArriveWhole) {
  // This program was started without arguments; its own name comes first.
  char name[] = "os_tests";
  char* argv[] = {name, nullptr};
  const std::vector<std::string> arguments = CommandLineArguments(1, argv);
  ASSERT_FALSE(arguments.empty());
  EXPECT_NE(arguments[0].find("os_tests"), std::string::npos) << arguments[0];
}

TEST(Terminal, AFileOrPipeIsNoTerminalAndHasTheDefaultWidth) {
  // The test runs with its output going to CTest's pipe (or a file).
  if (StdoutIsTerminal()) {
    GTEST_SKIP() << "standard output is a terminal here";
  }
  EXPECT_EQ(TerminalWidth(), 80);
}

TEST(FileOpen, AUtf8NameOutsideAsciiIsOpenedAsThatName) {
  std::random_device seed;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("os-test-" + std::to_string(seed()));
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string name = "J\xC3\xB6rg \xE2\x82\xAC.txt";  // "Jörg €.txt"
  const std::string path = folder.u8string() + "/" + name;

  std::FILE* file = OpenFile(path, "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_GE(std::fputs("abc\n", file), 0);
  std::fclose(file);
  EXPECT_TRUE(std::filesystem::exists(folder / std::filesystem::u8path(name)));
  std::ifstream in(folder / std::filesystem::u8path(name), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "abc\n");  // "wb": no CR added
  in.close();

  EXPECT_EQ(OpenFile(folder.u8string() + "/missing.txt", "rb"), nullptr);
  std::filesystem::remove_all(folder);
}

// A failure answers its reason: the kind a caller words for a user.
TEST(FileOpen, FailuresAnswerTheirKind) {
  std::random_device seed;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("os-test-" + std::to_string(seed()));
  ASSERT_TRUE(std::filesystem::create_directories(folder / "sub"));
  const std::string base = folder.u8string() + "/";
  std::ofstream(folder / "four.txt", std::ios::binary) << "abcd";

  std::string bytes = "old";
  EXPECT_FALSE(ReadWholeFile(base + "four.txt", 4, &bytes));
  EXPECT_EQ(bytes, "abcd");
  EXPECT_EQ(ReadWholeFile(base + "four.txt", 3, &bytes).kind, ErrorKind::kTooLarge);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(ReadWholeFile(base + "missing.txt", 10, &bytes).kind, ErrorKind::kNotFound);
  EXPECT_EQ(ReadWholeFile(base + "sub", 10, &bytes).kind, ErrorKind::kIsFolder);

  Error error;
  EXPECT_EQ(OpenFile(base + "missing.txt", "rb", &error), nullptr);
  EXPECT_EQ(error.kind, ErrorKind::kNotFound);
  EXPECT_NE(ErrorText(error), "");
  std::FILE* file = OpenFile(base + "four.txt", "rb", &error);
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_FALSE(error);

  uint64_t size = 0;
  EXPECT_FALSE(FileSize(base + "four.txt", &size));
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(FileSize(base + "sub", &size).kind, ErrorKind::kIsFolder);
  EXPECT_EQ(FileSize(base + "missing.txt", &size).kind, ErrorKind::kNotFound);
  std::filesystem::remove_all(folder);
}

// The process's CPU time: positive once the program has run at all, and it
// grows while a thread computes (waited for by the count, however busy the
// machine; the limit only turns a hang into a failure).
TEST(ProcessTime, GrowsWhileThisProcessComputes) {
  const double start = ProcessCpuSeconds();
  EXPECT_GT(start, 0.0);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  volatile uint64_t work = 0;
  double now = start;
  while (now <= start && std::chrono::steady_clock::now() < giveUp) {
    for (int i = 0; i < 1000000; ++i) {
      work = work + static_cast<uint64_t>(i);
    }
    now = ProcessCpuSeconds();
  }
  EXPECT_GT(now, start);
}

TEST(WaitTimer, PastAndZeroWaitsReturnAndShortOnesEnd) {
  WaitTimer timer;
  timer.Sleep100ns(0);
  timer.Sleep100ns(-5000);
  timer.SleepUntil(std::chrono::steady_clock::now() - std::chrono::seconds(1));
  // A short wait ends (the timer is set and fires, or the fallback sleeps);
  // how long it takes is not asked.
  for (int i = 0; i < 20; ++i) {
    timer.Sleep100ns(5000);
    timer.SleepUntil(std::chrono::steady_clock::now() + std::chrono::microseconds(500));
  }
}

// Whichever timer the system gives (a high-resolution one, a plain one, none,
// one that refuses absolute due times and so waits for the time left; on
// Windows, where they differ), every kind of pause lasts at least as long as
// asked by the steady clock, which the timer does not use. Only the lower
// bound: how much longer a busy machine takes is no fault.
TEST(WaitTimer, EveryKindWaitsAtLeastAsLongAsAsked) {
  const struct {
    const char* name;
    WaitTimer::Kind kind;
  } cases[] = {
      {"high-resolution timer", WaitTimer::Kind::kBest},
      {"plain timer", WaitTimer::Kind::kPlain},
      {"no timer", WaitTimer::Kind::kNone},
      {"timer refusing absolute times", WaitTimer::Kind::kRelativeOnly},
  };
  for (const auto& c : cases) {
    WaitTimer timer(c.kind);
    auto start = std::chrono::steady_clock::now();
    timer.Sleep100ns(200000);  // 20 ms
    // 1 ms of leeway for the two clocks' granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19))
        << c.name << ", Sleep100ns";
    start = std::chrono::steady_clock::now();
    timer.SleepUntil(start + std::chrono::milliseconds(20));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19))
        << c.name << ", SleepUntil";
  }
  const auto start = std::chrono::steady_clock::now();
  Pause100ns(200000);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19))
      << "Pause100ns";
}

// A wake raised before the wait begins ends it at once (a stop that falls
// between a loop's check and its sleep is not lost), for every kind of
// timer; lowered again, the wait runs to its deadline and says it was not
// woken.
TEST(WaitTimer, ARaisedWakeEndsTheWaitUntilLowered) {
  for (const WaitTimer::Kind kind : {WaitTimer::Kind::kBest, WaitTimer::Kind::kPlain,
                                     WaitTimer::Kind::kNone, WaitTimer::Kind::kRelativeOnly}) {
    SCOPED_TRACE(static_cast<int>(kind));
    WaitTimer timer(kind);
    WakeSignal wake;
    EXPECT_FALSE(wake.Raised());
    wake.Raise();
    EXPECT_TRUE(timer.SleepUntil(std::chrono::steady_clock::now() + std::chrono::hours(24), &wake));
    EXPECT_TRUE(timer.SleepUntil(std::chrono::steady_clock::now() + std::chrono::hours(24), &wake))
        << "a raised wake ends every wait until lowered";
    wake.Lower();
    EXPECT_FALSE(
        timer.SleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(2), &wake));
  }
}

std::vector<int64_t> recordedPauses;
void RecordPause(int64_t ticks) { recordedPauses.push_back(ticks); }

// With a recorder set, the pauses asked for are handed to it and not waited
// for (a week would end no test); without it again, they wait.
TEST(WaitTimer, ARecorderGetsEveryPauseInsteadOfTheWait) {
  recordedPauses.clear();
  const int64_t week = 7LL * 24 * 3600 * 10000000;
  ASSERT_EQ(SetPauseRecorder(&RecordPause), nullptr);
  WaitTimer best;
  WaitTimer none(WaitTimer::Kind::kNone);
  best.Sleep100ns(week);
  none.Sleep100ns(5000);
  Pause100ns(week + 1);
  EXPECT_EQ(SetPauseRecorder(nullptr), &RecordPause);
  EXPECT_EQ(recordedPauses, (std::vector<int64_t>{week, 5000, week + 1}));

  const auto start = std::chrono::steady_clock::now();
  best.Sleep100ns(200000);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19));
  EXPECT_EQ(recordedPauses.size(), 3u);
}

}  // namespace
}  // namespace os
