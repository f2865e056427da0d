// waymark's edits in order: the claim on the registry that every edit
// takes, an edit that meets another writer's change between its read and its
// replace, a claim held past the bound or by a process that was killed, and
// many real waymark.exe edits started at once. Windows build, under wine;
// pauses are recorded instead of waited for where a case says so.
#include <gtest/gtest.h>

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "captured_stderr.h"
#include "fault_injection.h"
#include "file_utils.h"
#include "path_registry.h"
#include "path_utils.h"
#include "registry_folder_test.h"
#include "temp_folder.h"
#include "windows_process.h"

namespace waymark {

namespace {

const DWORD kStatusHeld = 0xFFFFFFFC;  // -4

// A registry with the given drivers (written as this program's jsoncpp
// writes it, CR LF line ends as on disk).
std::string RegistryWithDrivers(const std::vector<std::string>& drivers) {
  std::string list;
  for (const std::string& driver : drivers) {
    std::string escaped;
    for (char c : driver) {
      escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    list += (list.empty() ? "[ \"" : ", \"") + escaped + "\"";
  }
  list += " ]";
  return Crlf(
      "{\n"
      "   \"config\" : null,\n"
      "   \"external_drivers\" : " +
      list +
      ",\n"
      "   \"jsonid\" : \"waymark\",\n"
      "   \"log\" : null,\n"
      "   \"runtime\" : [ \"C:\\\\VR\" ],\n"
      "   \"version\" : 1\n"
      "}\n");
}

// The drivers of a registry file, in order.
std::vector<std::string> DriversIn(const std::string& file) {
  PathRegistry registry;
  CapturedStderr err;  // the notes on its null lists
  EXPECT_EQ(registry.LoadFrom(file), LoadOutcome::kLoaded);
  err.Text();
  std::vector<std::string> drivers;
  for (uint32_t i = 0; i < registry.DriverCount(); ++i) {
    drivers.push_back(registry.DriverAt(i));
  }
  return drivers;
}

std::vector<std::string> Sorted(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  return list;
}

void AddNew(PathRegistry& registry) { registry.AddDriver("C:\\drivers\\new"); }

// The pauses of an edit that waits the whole bound for the claim: 10 ms
// doubling up to 200 ms, the last one cut so that they make 10 s.
std::vector<unsigned> WholeClaimWait() {
  std::vector<unsigned> pauses = {10, 20, 40, 80, 160};
  pauses.insert(pauses.end(), 48, 200);
  pauses.push_back(90);
  return pauses;
}

using ClaimTest = RegistryFolderTest;

// Another writer (one that takes no claim, as the VR runtime) changes the
// file after the edit read it. The edit sees it at its check before the
// replace, reads again and redoes its edit on what that writer left, so
// the writer's change stays; a writer that changes it before every replace
// wins in the end: the edit gives up, the file as that writer wrote it.
TEST_F(ClaimTest, AChangeBetweenTheReadAndTheReplaceIsReadAgainNotUndone) {
  const struct {
    const char* name;
    std::vector<int> writtenBeforeRead;  // the reads before which the writer writes
    EditOutcome outcome;
    int reads;
    std::vector<std::string> drivers;  // with the writer's n-th text holding D:\runtime\n
  } cases[] = {
      {"changed before the check",
       {2},
       EditOutcome::kSaved,
       4,
       {"D:\\Drivers\\tracker", "D:\\runtime\\1", "C:\\drivers\\new"}},
      {"changed before the checks of two attempts",
       {2, 4},
       EditOutcome::kSaved,
       6,
       {"D:\\Drivers\\tracker", "D:\\runtime\\2", "C:\\drivers\\new"}},
      {"changed before the first read: nothing to redo",
       {1},
       EditOutcome::kSaved,
       2,
       {"D:\\Drivers\\tracker", "D:\\runtime\\1", "C:\\drivers\\new"}},
      {"changed before every check",
       {2, 4, 6, 8, 10},
       EditOutcome::kKeptChanging,
       10,
       {"D:\\Drivers\\tracker", "D:\\runtime\\5"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(PutFileBytes(Widen(file), kOldRegistry));
    int written = 0;
    int reads = 0;
    faults::BeforeEachRead([&](int read) {
      reads = read;
      if (std::find(c.writtenBeforeRead.begin(), c.writtenBeforeRead.end(), read) !=
          c.writtenBeforeRead.end()) {
        ++written;
        PutFileBytes(Widen(file), RegistryWithDrivers({"D:\\Drivers\\tracker",
                                                       "D:\\runtime\\" + std::to_string(written)}));
      }
    });
    std::vector<unsigned> pauses;
    faults::RecordPauses(&pauses);
    CapturedStderr err;
    const EditOutcome outcome = EditRegistryFile(file, AddNew);
    const std::string message = err.Text();
    faults::Reset();
    EXPECT_EQ(outcome, c.outcome) << c.name;
    EXPECT_EQ(reads, c.reads) << c.name;
    EXPECT_EQ(DriversIn(file), c.drivers) << c.name;
    EXPECT_TRUE(pauses.empty()) << c.name;
    EXPECT_EQ(folder.List("ambryx"), std::vector<std::string>{"ambryxpaths.vrpath"}) << c.name;
    if (c.outcome == EditOutcome::kKeptChanging) {
      EXPECT_EQ(FileBytes(Widen(file)),
                RegistryWithDrivers({"D:\\Drivers\\tracker", "D:\\runtime\\5"}))
          << c.name;
      EXPECT_NE(message.find("Unable to write VR path registry to " + file +
                             ": another program changed it while it was being edited, 5 times "
                             "in a row\n"),
                std::string::npos)
          << c.name << ": " << message;
    }
  }
}

// Another edit holds the claim (here a process that keeps the lock file
// open, sharing nothing, as an edit does): the edit waits with growing
// pauses, and gives up after 10 s of them without reading or writing
// anything. Let go during the pauses, the edit goes on at once.
TEST_F(ClaimTest, AnEditWaitsForTheClaimUpToItsBound) {
  const std::wstring lock = Widen(file + ".lock");
  {
    ASSERT_TRUE(PutFileBytes(lock, ""));
    HeldByAnotherProcess holder(lock, L"deny");
    ASSERT_EQ(holder.Said().substr(0, 4), "held") << holder.Said();
    std::vector<unsigned> pauses;
    faults::RecordPauses(&pauses);
    int reads = 0;
    faults::BeforeEachRead([&](int read) { reads = read; });
    CapturedStderr err;
    const EditOutcome outcome = EditRegistryFile(file, AddNew);
    const std::string message = err.Text();
    faults::Reset();
    EXPECT_EQ(outcome, EditOutcome::kClaimHeld);
    EXPECT_EQ(pauses, WholeClaimWait());
    EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end(), 0u), 10000u);
    EXPECT_EQ(reads, 0) << "read the registry without the claim";
    EXPECT_EQ(message, "Unable to edit VR path registry " + file +
                           ": another program is editing it (waited 10 s for it to finish)\n");
    EXPECT_EQ(FileBytes(Widen(file)), kOldRegistry);
  }
  {
    HeldByAnotherProcess holder(lock, L"deny");
    ASSERT_EQ(holder.Said().substr(0, 4), "held") << holder.Said();
    std::vector<unsigned> pauses;
    faults::RecordPauses(&pauses, [&] {
      if (pauses.size() == 3) {
        holder.Release();
      }
    });
    const EditOutcome outcome = EditRegistryFile(file, AddNew);
    faults::Reset();
    EXPECT_EQ(outcome, EditOutcome::kSaved);
    EXPECT_EQ(pauses, (std::vector<unsigned>{10, 20, 40}));
    EXPECT_EQ(DriversIn(file),
              (std::vector<std::string>{"D:\\Drivers\\tracker", "C:\\drivers\\new"}));
    // The lock file that the holder left went with the edit's claim.
    EXPECT_EQ(folder.List("ambryx"), std::vector<std::string>{"ambryxpaths.vrpath"});
  }
}

// A process that dies while it holds the claim never blocks the next edit:
// a real edit ended (as a crash or a kill ends it) right where its replace
// would start, and a holder of the lock file killed from outside, which
// leaves the file behind. No pause is recorded here: the next edit runs as
// a user's would.
TEST(ClaimKilledTest, AProcessKilledWhileItHoldsTheClaimDoesNotBlockTheNextEdit) {
  // A fixed folder: the death test's child runs this test again from the top.
  const std::filesystem::path native = std::filesystem::current_path() / "claim-holder-killed";
  std::filesystem::remove_all(native);
  ASSERT_TRUE(std::filesystem::create_directory(native));
  const std::string folder = NormalizeSeparators(native.u8string());
  const std::string file = folder + "\\ambryxpaths.vrpath";
  ASSERT_TRUE(PutFileBytes(Widen(file), kOldRegistry));

  EXPECT_EXIT(
      {
        faults::Inject(faults::Fault::kCrashBeforeMove);
        EditRegistryFile(file, AddNew);
      },
      ::testing::ExitedWithCode(static_cast<int>(faults::kCrashExitCode)), "");
  EXPECT_EQ(FileBytes(Widen(file)), kOldRegistry);
  EXPECT_EQ(EditRegistryFile(file, AddNew), EditOutcome::kSaved) << "after a crash in the claim";
  EXPECT_EQ(DriversIn(file),
            (std::vector<std::string>{"D:\\Drivers\\tracker", "C:\\drivers\\new"}));
  // The ended edit's temporary file went with this one; no lock file stays.
  EXPECT_EQ(FolderEntries(Widen(folder)), std::vector<std::wstring>{L"ambryxpaths.vrpath"});

  const std::wstring lock = Widen(file + ".lock");
  ASSERT_TRUE(PutFileBytes(lock, ""));
  {
    HeldByAnotherProcess holder(lock, L"deny");
    ASSERT_EQ(holder.Said().substr(0, 4), "held") << holder.Said();
    holder.Kill();
  }
  EXPECT_EQ(EditRegistryFile(file, [](PathRegistry& r) { r.RemoveDriver("C:\\drivers\\new"); }),
            EditOutcome::kSaved)
      << "after a holder was killed";
  EXPECT_EQ(DriversIn(file), std::vector<std::string>{"D:\\Drivers\\tracker"});
  EXPECT_EQ(FolderEntries(Widen(folder)), std::vector<std::wstring>{L"ambryxpaths.vrpath"});
  std::filesystem::remove_all(native);
}

// --- The real program --------------------------------------------------------

class ClaimProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDirectoryW(RegistryFolderW().c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(PutFileBytes(registryFile, kOldRegistry));
  }

  // Starts every command at once and waits for all; their exit statuses in
  // order, and what they said.
  std::vector<DWORD> RunAtOnce(const std::vector<std::vector<std::string>>& commands,
                               std::string* said) {
    std::vector<Child> children;
    const std::wstring program = WaymarkProgram();
    ChildOptions options;
    options.errorsToOutput = true;
    for (const auto& arguments : commands) {
      children.push_back(StartChild(program, CommandLine(program, arguments), options));
    }
    std::vector<DWORD> statuses;
    for (Child& child : children) {
      EXPECT_TRUE(child.started) << "error " << child.startError;
      DWORD status = kNoExitCode;
      if (child.started) {
        *said += ReadToEnd(child.out);
        if (WaitForSingleObject(child.process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(child.process.hProcess, &status)) {
          status = kNoExitCode;
        }
      }
      statuses.push_back(status);
      CloseChild(child);
    }
    return statuses;
  }

  RegistryBackup backup;
  const std::wstring registryFile = RegistryFileW();
};

// 20 edits of different folders started at once, several rounds: each
// waits for the one before it, so every one of them is in the registry,
// and each exits 0.
TEST_F(ClaimProgramTest, TwentyAddDriversAtOnceAllArrive) {
  for (int round = 1; round <= 5; ++round) {
    ASSERT_TRUE(PutFileBytes(registryFile, kOldRegistry));
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> expected = {"D:\\Drivers\\tracker"};
    for (int i = 1; i <= 20; ++i) {
      const std::string driver =
          "D:\\drivers\\round " + std::to_string(round) + "\\" + std::to_string(i);
      commands.push_back({"adddriver", driver});
      expected.push_back(driver);
    }
    std::string said;
    const std::vector<DWORD> statuses = RunAtOnce(commands, &said);
    EXPECT_EQ(statuses, std::vector<DWORD>(20, 0)) << "round " << round << ":\n" << said;
    EXPECT_EQ(Sorted(DriversIn(Narrow(registryFile))), Sorted(expected)) << "round " << round;
    EXPECT_EQ(FolderEntries(RegistryFolderW()), std::vector<std::wstring>{L"ambryxpaths.vrpath"});
  }
}

// 10 removals of listed drivers and 10 additions at once: none of the
// removed comes back, none of the added is lost.
TEST_F(ClaimProgramTest, RemovalsAndAdditionsAtOnceAllTakeEffect) {
  std::vector<std::string> listed = {"D:\\Drivers\\tracker"};
  std::vector<std::vector<std::string>> commands;
  std::vector<std::string> expected = {"D:\\Drivers\\tracker"};
  for (int i = 1; i <= 10; ++i) {
    const std::string old = "D:\\old\\" + std::to_string(i);
    const std::string added = "D:\\new\\" + std::to_string(i);
    listed.push_back(old);
    expected.push_back(added);
    commands.push_back({"removedriver", old});
    commands.push_back({"adddriver", added});
  }
  ASSERT_TRUE(PutFileBytes(registryFile, RegistryWithDrivers(listed)));
  std::string said;
  const std::vector<DWORD> statuses = RunAtOnce(commands, &said);
  EXPECT_EQ(statuses, std::vector<DWORD>(20, 0)) << said;
  EXPECT_EQ(Sorted(DriversIn(Narrow(registryFile))), Sorted(expected));
  EXPECT_EQ(FolderEntries(RegistryFolderW()), std::vector<std::wstring>{L"ambryxpaths.vrpath"});
}

// The claim held for good by another process: waymark.exe waits its 10 s
// (for real here), then exits -4 saying that another program is editing
// the registry, which it left byte for byte. show takes no claim and reads
// on as before.
TEST_F(ClaimProgramTest, AClaimHeldPastTheBoundEndsTheEditWithoutAChange) {
  const std::wstring lock = registryFile + L".lock";
  ASSERT_TRUE(PutFileBytes(lock, ""));
  HeldByAnotherProcess holder(lock, L"deny");
  ASSERT_EQ(holder.Said().substr(0, 4), "held") << holder.Said();

  const ProcessResult show = RunProgram(WaymarkProgram(), {"show"});
  EXPECT_EQ(show.exitCode, 0u);
  EXPECT_NE(show.out.find("\tD:\\Drivers\\tracker\r\n"), std::string::npos) << show.out;

  const ProcessResult edit = RunProgram(WaymarkProgram(), {"adddriver", "C:\\drivers\\new"});
  ASSERT_TRUE(edit.started) << "error " << edit.startError;
  EXPECT_EQ(edit.exitCode, kStatusHeld);
  EXPECT_EQ(edit.out, Crlf("The path registry file was left unchanged\n"));
  EXPECT_EQ(edit.err, Crlf("Unable to edit VR path registry " + Narrow(registryFile) +
                           ": another program is editing it (waited 10 s for it to finish)\n"));
  EXPECT_EQ(FileBytes(registryFile), kOldRegistry);
}

// A holder of the claim killed: the next real edit goes through at once
// and takes the lock file it left with it.
TEST_F(ClaimProgramTest, AClaimOfAKilledProcessDoesNotBlockTheProgram) {
  const std::wstring lock = registryFile + L".lock";
  ASSERT_TRUE(PutFileBytes(lock, ""));
  {
    HeldByAnotherProcess holder(lock, L"deny");
    ASSERT_EQ(holder.Said().substr(0, 4), "held") << holder.Said();
    holder.Kill();
  }
  const ProcessResult edit = RunProgram(WaymarkProgram(), {"adddriver", "C:\\drivers\\new"});
  EXPECT_EQ(edit.exitCode, 0u) << edit.out << edit.err;
  EXPECT_EQ(DriversIn(Narrow(registryFile)),
            (std::vector<std::string>{"D:\\Drivers\\tracker", "C:\\drivers\\new"}));
  EXPECT_EQ(FolderEntries(RegistryFolderW()), std::vector<std::wstring>{L"ambryxpaths.vrpath"});
}

// --- A registry reached through a symbolic link ------------------------------

// wine makes no symbolic link of its own (CreateSymbolicLinkW answers
// success and makes nothing), but shows a Unix link in its drives as the
// file it leads to: the test run makes one (QIRO_LINKED_REGISTRY, a Windows
// path, a link to "target.vrpath" beside it) and checks afterwards that it
// is still a link. An edit through it replaces the file it leads to.
TEST(ClaimLinkTest, AnEditThroughASymbolicLinkReplacesItsTarget) {
  const char* link = std::getenv("QIRO_LINKED_REGISTRY");
  if (link == nullptr || *link == '\0') {
    GTEST_SKIP() << "no linked registry set up";
  }
  const std::string linkPath = NormalizeSeparators(link);
  const std::string target = ParentFolder(linkPath) + "\\target.vrpath";
  ASSERT_TRUE(PutFileBytes(Widen(target), kOldRegistry));
  ASSERT_EQ(FileBytes(Widen(linkPath)), kOldRegistry) << "the link does not lead to its target";

  EXPECT_EQ(EditRegistryFile(linkPath, AddNew), EditOutcome::kSaved);
  const std::string edited = RegistryWithDrivers({"D:\\Drivers\\tracker", "C:\\drivers\\new"});
  EXPECT_EQ(FileBytes(Widen(target)), edited);
  EXPECT_EQ(FileBytes(Widen(linkPath)), edited);
  std::vector<std::wstring> left = FolderEntries(Widen(ParentFolder(linkPath)));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::wstring>{Widen(linkPath.substr(linkPath.rfind('\\') + 1)),
                                             L"target.vrpath"}));
}

}  // namespace

}  // namespace waymark
