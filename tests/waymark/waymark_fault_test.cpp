// waymark's Save when the disk or another process gets in its way. In every
// case the old registry stays byte for byte and readable, Save answers false
// with the registry's exact message on standard error, and nothing but the
// registry file is left in its folder. Besides: what the commit to disk
// holds, a process ended just before the replace, and a registry that
// another process keeps open for writing.
#include <gtest/gtest.h>

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "captured_stderr.h"
#include "fault_injection.h"
#include "path_registry.h"
#include "file_utils.h"
#include "path_utils.h"
#include "registry_folder_test.h"
#include "temp_folder.h"
#include "windows_process.h"

namespace waymark {

namespace {

using faults::Fault;

class WaymarkFaultTest : public RegistryFolderTest {
 protected:
  // The registry as loaded, with one edit.
  PathRegistry Edited() const {
    PathRegistry registry;
    EXPECT_EQ(registry.LoadFrom(file), LoadOutcome::kLoaded);
    registry.AddDriver("C:\\drivers\\new");
    return registry;
  }

  void ExpectOldRegistryAlone(const std::string& name) {
    EXPECT_EQ(FileBytes(Widen(file)), kOldRegistry) << name;
    EXPECT_EQ(folder.List("ambryx"), std::vector<std::string>{"ambryxpaths.vrpath"}) << name;
    PathRegistry reread;
    EXPECT_EQ(reread.LoadFrom(file), LoadOutcome::kLoaded) << name << ": the old registry reads";
    EXPECT_EQ(reread.DriverAt(0), "D:\\Drivers\\tracker") << name;
  }

  std::string WriteMessage() const { return "Unable to write VR path registry to " + file + "\n"; }

  // Saves the edited registry while another process holds `held` for good:
  // the save gives up after all its pauses (recorded, not waited for), with
  // the write message, the registry as it was.
  void ExpectSaveGivesUpWhileHeld(const std::string& held) {
    HeldByAnotherProcess holder(Widen(held), L"read");
    ASSERT_EQ(holder.Said().substr(0, 4), "held") << holder.Said();
    std::vector<unsigned> pauses;
    faults::RecordPauses(&pauses);
    const PathRegistry registry = Edited();
    CapturedStderr err;
    const bool saved = registry.SaveTo(file);
    const std::string message = err.Text();
    faults::Reset();
    EXPECT_FALSE(saved);
    EXPECT_EQ(pauses, (std::vector<unsigned>{10, 20, 40, 80, 160, 320, 640, 730}));
    EXPECT_EQ(message, WriteMessage());
    EXPECT_EQ(FileBytes(Widen(file)), kOldRegistry);
  }
};

TEST_F(WaymarkFaultTest, InjectedFaultsLeaveTheOldRegistryAlone) {
  const struct {
    const char* name;
    Fault fault;
  } cases[] = {
      {"registry folder read-only (the temporary file cannot be created)", Fault::kOpenFails},
      {"disk full: every write fails", Fault::kWriteFails},
      {"disk full when the text is flushed to disk", Fault::kFlushFails},
      {"the replace step fails", Fault::kMoveFails},
  };
  for (const auto& c : cases) {
    const PathRegistry registry = Edited();
    faults::Inject(c.fault);
    std::vector<unsigned> pauses;
    faults::RecordPauses(&pauses);
    CapturedStderr err;
    const bool saved = registry.SaveTo(file);
    const std::string message = err.Text();
    const int opens = faults::Attempts(faults::Step::kOpen);
    const int moves = faults::Attempts(faults::Step::kMove);
    faults::Reset();
    EXPECT_FALSE(saved) << c.name;
    EXPECT_EQ(message, WriteMessage()) << c.name;
    ExpectOldRegistryAlone(c.name);
    // None of these is another program's hold: failed at once, never again.
    EXPECT_TRUE(pauses.empty()) << c.name;
    EXPECT_EQ(opens, 1) << c.name;
    EXPECT_LE(moves, 1) << c.name;
  }
  // Without a fault the same edit goes through: the seam itself changes nothing.
  ASSERT_TRUE(Edited().SaveTo(file));
  EXPECT_NE(FileBytes(Widen(file)).find("C:\\\\drivers\\\\new"), std::string::npos);
  EXPECT_EQ(folder.List("ambryx"), std::vector<std::string>{"ambryxpaths.vrpath"});
}

// A step that another program refuses for a moment (a virus scanner, the
// indexer, a backup tool that has the file open) is tried again after pauses
// of 10, 20, 40 ms..., all together at most 2 s in one edit; then the save
// fails as any other (old registry byte for byte, no temporary file). The
// pauses are recorded, not waited for.
TEST_F(WaymarkFaultTest, StepsRefusedForAMomentAreTriedAgainForAtMostTwoSeconds) {
  using faults::kForGood;
  const std::vector<unsigned> kAllPauses = {10, 20, 40, 80, 160, 320, 640, 730};
  const struct {
    const char* name;
    int openRefusals, moveRefusals, removeRefusals;
    bool saved;
    std::vector<unsigned> pauses;
  } cases[] = {
      {"replace refused 3 times, then allowed", 0, 3, 0, true, {10, 20, 40}},
      {"temporary file refused twice, then allowed", 2, 0, 0, true, {10, 20}},
      {"replace refused 8 times: the ninth and last attempt goes through", 0, 8, 0, true,
       kAllPauses},
      {"replace refused for good", 0, kForGood, 0, false, kAllPauses},
      {"temporary file refused for good", kForGood, 0, 0, false, kAllPauses},
      {"one budget for the edit: the file refused 3 times, the replace for good", 3, kForGood, 0,
       false, kAllPauses},
      {"replace refused for good, the removal of the temporary file twice",
       0,
       kForGood,
       2,
       false,
       {10, 20, 40, 80, 160, 320, 640, 730, 10, 20}},
  };
  for (const auto& c : cases) {
    const PathRegistry registry = Edited();
    faults::RefuseAsBusy(faults::Step::kOpen, c.openRefusals);
    faults::RefuseAsBusy(faults::Step::kMove, c.moveRefusals);
    faults::RefuseAsBusy(faults::Step::kRemove, c.removeRefusals);
    std::vector<unsigned> pauses;
    faults::RecordPauses(&pauses);
    CapturedStderr err;
    const bool saved = registry.SaveTo(file);
    const std::string message = err.Text();
    faults::Reset();
    EXPECT_EQ(pauses, c.pauses) << c.name;
    EXPECT_EQ(saved, c.saved) << c.name;
    if (c.saved) {
      EXPECT_EQ(message, "") << c.name;
      EXPECT_NE(FileBytes(Widen(file)).find("C:\\\\drivers\\\\new"), std::string::npos) << c.name;
      EXPECT_EQ(folder.List("ambryx"), std::vector<std::string>{"ambryxpaths.vrpath"}) << c.name;
      ASSERT_TRUE(PutFileBytes(Widen(file), kOldRegistry));
    } else {
      EXPECT_EQ(message, WriteMessage()) << c.name;
      ExpectOldRegistryAlone(c.name);
    }
  }
}

// "Flushed, then replaced": when the temporary file is committed to disk it
// already holds the whole new text, the very bytes that then replace the
// registry.
TEST_F(WaymarkFaultTest, TheWholeTextIsCommittedToDiskBeforeTheReplace) {
  const PathRegistry registry = Edited();
  std::string atCommit = "(no commit)";
  faults::WatchCommits(&atCommit);
  ASSERT_TRUE(registry.SaveTo(file));
  faults::WatchCommits(nullptr);
  const std::string saved = FileBytes(Widen(file));
  EXPECT_NE(saved.find("C:\\\\drivers\\\\new"), std::string::npos) << saved;
  EXPECT_EQ(atCommit, saved);
}

// The process ends (as in a crash or a kill) after the temporary file was
// written and committed, right where the replace would start. The registry
// is byte for byte the old one, the temporary file with the whole new text
// is left beside it, and the next edit goes through and removes it. A fixed folder: the
// death test's child runs this test again from the top and must meet the
// same registry.
TEST(WaymarkCrashTest, CrashBeforeTheReplaceLeavesTheOldRegistryAndTheNextEditWorks) {
  const std::filesystem::path native = std::filesystem::current_path() / "crash-before-replace";
  std::filesystem::remove_all(native);
  ASSERT_TRUE(std::filesystem::create_directory(native));
  const std::string folder = NormalizeSeparators(native.u8string());
  const std::string file = folder + "\\ambryxpaths.vrpath";
  ASSERT_TRUE(PutFileBytes(Widen(file), kOldRegistry));
  PathRegistry registry;
  ASSERT_EQ(registry.LoadFrom(file), LoadOutcome::kLoaded);
  registry.AddDriver("C:\\drivers\\new");

  EXPECT_EXIT(
      {
        faults::Inject(Fault::kCrashBeforeMove);
        registry.SaveTo(file);
      },
      ::testing::ExitedWithCode(static_cast<int>(faults::kCrashExitCode)), "");

  EXPECT_EQ(FileBytes(Widen(file)), kOldRegistry);
  std::vector<std::wstring> left = FolderEntries(Widen(folder));
  std::sort(left.begin(), left.end());
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0], L"ambryxpaths.vrpath");
  const std::wstring temporary = left[1];  // ambryxpaths.vrpath.<process id>.tmp
  EXPECT_EQ(temporary.rfind(L"ambryxpaths.vrpath.", 0), 0u) << Narrow(temporary);
  EXPECT_EQ(temporary.substr(temporary.size() - 4), L".tmp") << Narrow(temporary);
  const std::string leftText = FileBytes(Widen(folder) + L"\\" + temporary);

  // The next edit, the same one: it reads the old registry and writes what
  // the ended process had prepared.
  PathRegistry next;
  ASSERT_EQ(next.LoadFrom(file), LoadOutcome::kLoaded);
  EXPECT_EQ(next.DriverAt(0), "D:\\Drivers\\tracker");
  next.AddDriver("C:\\drivers\\new");
  ASSERT_TRUE(next.SaveTo(file)) << "the next edit after the crash";
  EXPECT_EQ(FileBytes(Widen(file)), leftText);
  EXPECT_NE(leftText.find("C:\\\\drivers\\\\new"), std::string::npos) << leftText;
  // It also removed the ended process's temporary file.
  EXPECT_EQ(FolderEntries(Widen(folder)), std::vector<std::wstring>{L"ambryxpaths.vrpath"});
  std::filesystem::remove_all(native);
}

TEST_F(WaymarkFaultTest, RegistryHeldOpenByASecondHandle) {
  // Read access, sharing read only: no FILE_SHARE_DELETE, so the file cannot
  // be replaced while the handle is open. Reading it still works.
  HANDLE held = CreateFileW(Widen(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const PathRegistry registry = Edited();
  CapturedStderr err;
  const bool saved = registry.SaveTo(file);
  const std::string message = err.Text();
  CloseHandle(held);
  EXPECT_FALSE(saved);
  EXPECT_EQ(message, WriteMessage());
  ExpectOldRegistryAlone("held by a second handle");
}

// A real full disk: a small tmpfs that the test run mounts (QIRO_SMALL_DISK,
// a Windows path). The old registry and a filler leave less room than the
// new text needs, so the write of the temporary file fails partway.
TEST(WaymarkFaultDiskTest, DiskFillsUpWhileTheTemporaryFileIsWritten) {
  const char* disk = std::getenv("QIRO_SMALL_DISK");
  if (disk == nullptr || *disk == '\0') {
    GTEST_SKIP() << "no small disk set up";
  }
  std::string root = NormalizeSeparators(disk);
  if (FileBytes(Widen(root + "\\not-mounted")).size() != 0) {
    GTEST_SKIP() << "no small disk could be mounted here (needs root with CAP_SYS_ADMIN)";
  }
  const std::string folder = root + "\\ambryx";
  const std::string file = folder + "\\ambryxpaths.vrpath";
  const std::string filler = root + "\\filler";
  ASSERT_TRUE(MakeDirectory(folder.c_str()));
  ASSERT_TRUE(PutFileBytes(Widen(file), kOldRegistry));
  // Fill the disk up to 2 KiB of free room; the new text is about 16 KiB.
  {
    HANDLE fill = CreateFileW(Widen(filler).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(fill, INVALID_HANDLE_VALUE);
    const std::string block(1024, 'x');
    DWORD written = 1;
    ULARGE_INTEGER free{};
    while (GetDiskFreeSpaceExW(Widen(root + "\\").c_str(), &free, nullptr, nullptr) &&
           free.QuadPart > 2048 && WriteFile(fill, block.data(), 1024, &written, nullptr) &&
           written == 1024) {
    }
    CloseHandle(fill);
  }
  PathRegistry registry;
  ASSERT_EQ(registry.LoadFrom(file), LoadOutcome::kLoaded);
  for (int i = 0; i < 300; ++i) {
    registry.AddDriver(("C:\\drivers\\a driver with a long name\\" + std::to_string(i)).c_str());
  }
  CapturedStderr err;
  const bool saved = registry.SaveTo(file);
  const std::string message = err.Text();
  DeleteFileW(Widen(filler).c_str());

  EXPECT_FALSE(saved);
  EXPECT_EQ(message, "Unable to write VR path registry to " + file + "\n");
  EXPECT_EQ(FileBytes(Widen(file)), kOldRegistry);
  EXPECT_EQ(FolderEntries(Widen(folder)), std::vector<std::wstring>{L"ambryxpaths.vrpath"});
  PathRegistry reread;
  EXPECT_EQ(reread.LoadFrom(file), LoadOutcome::kLoaded);
  // With room again, the same save goes through.
  EXPECT_TRUE(registry.SaveTo(file));
  DeleteFileW(Widen(file).c_str());
  RemoveDirectoryW(Widen(folder).c_str());
}

// For real: another process holds the registry (read access, sharing read
// only, as a virus scanner does) and lets it go when the save's first replace
// has been refused, before the first pause would end: the next attempt puts
// the new registry in place. Held for good, the same save gives up after all
// its pauses (recorded here, not waited for) as it did before it retried.
TEST_F(WaymarkFaultTest, RegistryHeldByAnotherProcessForAMomentAndForGood) {
  {
    HeldByAnotherProcess holder(Widen(file), L"read");
    ASSERT_EQ(holder.Said().substr(0, 4), "held") << holder.Said();
    std::vector<unsigned> pauses;
    faults::RecordPauses(&pauses, [&] { holder.Release(); });
    const bool saved = Edited().SaveTo(file);
    const int moves = faults::Attempts(faults::Step::kMove);
    faults::Reset();
    EXPECT_NE(holder.Said().find("released"), std::string::npos) << holder.Said();
    ASSERT_FALSE(pauses.empty()) << "the first replace went through: nothing held the file";
    EXPECT_EQ(pauses[0], 10u);
    EXPECT_EQ(moves, static_cast<int>(pauses.size()) + 1);
    EXPECT_TRUE(saved);
    EXPECT_NE(FileBytes(Widen(file)).find("C:\\\\drivers\\\\new"), std::string::npos);
    EXPECT_EQ(folder.List("ambryx"), std::vector<std::string>{"ambryxpaths.vrpath"});
  }
  ASSERT_TRUE(PutFileBytes(Widen(file), kOldRegistry));
  ExpectSaveGivesUpWhileHeld(file);
  ExpectOldRegistryAlone("held for good by another process");
}

// For real: another process holds the save's temporary file (a virus scanner
// opening the last edit's file), so the save cannot write it: the refusal is
// the system's sharing violation, which the save tries again after a pause;
// let go in that pause, the next attempt writes it and the save goes through.
// Held for good, the save gives up after all its pauses, the registry as it
// was.
TEST_F(WaymarkFaultTest, TemporaryFileHeldByAnotherProcessForAMomentAndForGood) {
  const std::string temporary = file + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
  {
    ASSERT_TRUE(PutFileBytes(Widen(temporary), "a scanner reads this"));
    HeldByAnotherProcess holder(Widen(temporary), L"read");
    ASSERT_EQ(holder.Said().substr(0, 4), "held") << holder.Said();
    std::vector<unsigned> pauses;
    faults::RecordPauses(&pauses, [&] { holder.Release(); });
    const bool saved = Edited().SaveTo(file);
    faults::Reset();
    EXPECT_NE(holder.Said().find("released"), std::string::npos) << holder.Said();
    EXPECT_EQ(pauses, std::vector<unsigned>{10}) << "refused once, then written";
    EXPECT_TRUE(saved);
    EXPECT_NE(FileBytes(Widen(file)).find("C:\\\\drivers\\\\new"), std::string::npos);
    EXPECT_EQ(folder.List("ambryx"), std::vector<std::string>{"ambryxpaths.vrpath"});
  }
  ASSERT_TRUE(PutFileBytes(Widen(file), kOldRegistry));
  ASSERT_TRUE(PutFileBytes(Widen(temporary), "a scanner reads this"));
  ExpectSaveGivesUpWhileHeld(temporary);
  DeleteFileW(Widen(temporary).c_str());
  ExpectOldRegistryAlone("temporary file held for good by another process");
}

// The temporary files that edits left when their process ended before the
// replace (a crash, a kill) go with the next successful edit; nothing else
// does: not the file of a writer that still runs, not a name only like one.
TEST_F(WaymarkFaultTest, ASuccessfulEditRemovesTheTemporaryFilesOfEndedWritersOnly) {
  // A process that has ended: hold_file on a file that does not exist.
  const std::wstring holderProgram = ProgramBesideThis(L"hold_file.exe");
  Child ended = StartChild(
      holderProgram,
      QuoteArgument(holderProgram) + L" " + QuoteArgument(Widen(folder.Path("no such file"))),
      ChildOptions());
  ASSERT_TRUE(ended.started) << "error " << ended.startError;
  ReadToEnd(ended.out);
  ASSERT_EQ(WaitForSingleObject(ended.process.hProcess, INFINITE), WAIT_OBJECT_0);
  const std::string dead = std::to_string(ended.process.dwProcessId);
  CloseChild(ended);
  // A process that runs.
  ASSERT_TRUE(PutFileBytes(Widen(folder.Path("busy")), "x"));
  HeldByAnotherProcess running(Widen(folder.Path("busy")), L"read");
  ASSERT_EQ(running.Said().substr(0, 4), "held") << running.Said();
  const std::string alive = std::to_string(running.ProcessId());

  const std::string name = "ambryxpaths.vrpath";
  const std::vector<std::string> removed = {name + "." + dead + ".tmp"};
  const std::vector<std::string> kept = {
      name + "." + alive + ".tmp",  // its writer still runs
      name + ".tmp",
      name + "..tmp",
      name + "." + dead,
      name + "." + dead + ".tmp.bak",
      name + ".0" + dead + ".tmp",
      name + ".+" + dead + ".tmp",
      name + "." + dead + "x.tmp",
      name + "." + dead + "." + dead + ".tmp",
      name + ".4294967296.tmp",  // no process id: above 32 bits
      name + ".0.tmp",
      "x" + name + "." + dead + ".tmp",
      "other.vrpath." + dead + ".tmp",
  };
  const std::string folderNamedLikeOne = name + "." + dead + "0.tmp";
  for (const std::string& other : removed) {
    ASSERT_TRUE(PutFileBytes(Widen(folder.Path("ambryx\\" + other)), "left"));
  }
  for (const std::string& other : kept) {
    ASSERT_TRUE(PutFileBytes(Widen(folder.Path("ambryx\\" + other)), "left"));
  }
  ASSERT_TRUE(MakeDirectory(folder.Path("ambryx\\" + folderNamedLikeOne).c_str()));
  std::vector<std::string> all = kept;
  all.push_back(folderNamedLikeOne);
  all.push_back(name);
  std::sort(all.begin(), all.end());

  // A failed edit removes nothing.
  faults::Inject(Fault::kMoveFails);
  {
    CapturedStderr err;
    EXPECT_FALSE(Edited().SaveTo(file));
  }
  faults::Reset();
  std::vector<std::string> before = all;
  before.insert(before.end(), removed.begin(), removed.end());
  std::sort(before.begin(), before.end());
  EXPECT_EQ(folder.List("ambryx"), before);

  ASSERT_TRUE(Edited().SaveTo(file));
  EXPECT_EQ(folder.List("ambryx"), all);
  for (const std::string& other : kept) {
    EXPECT_EQ(FileBytes(Widen(folder.Path("ambryx\\" + other))), "left") << other;
  }
}

// The real program against the real registry (kOldRegistry), put back
// afterwards.
class WaymarkFaultProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDirectoryW(RegistryFolderW().c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(PutFileBytes(registryFile, kOldRegistry));
  }

  // An edit refused at the write because another program holds the file:
  // -4, both messages (the load's own notes on the two null lists first),
  // the old registry and no temporary file.
  void ExpectRefusedEdit(const ProcessResult& edit) const {
    EXPECT_EQ(edit.exitCode, 0xFFFFFFFCu) << "exit status -4";
    EXPECT_EQ(edit.out, Crlf("Unable to write path registry\n"));
    EXPECT_EQ(edit.err, Crlf("VR Path Registry node config is not an array\n"
                             "VR Path Registry node log is not an array\n"
                             "Unable to write VR path registry to " +
                             Narrow(registryFile) + "\n"));
    EXPECT_EQ(FileBytes(registryFile), kOldRegistry);
    EXPECT_EQ(FolderEntries(RegistryFolderW()), std::vector<std::wstring>{L"ambryxpaths.vrpath"});
  }

  RegistryBackup backup;
  const std::wstring registryFile = RegistryFileW();
};

// Another process holds the real registry open while the real program edits
// it: exit status -4 with both messages.
TEST_F(WaymarkFaultProgramTest, RegistryHeldOpenByAnotherProcess) {
  ProcessResult result;
  {
    HeldByAnotherProcess holder(registryFile, L"read");
    ASSERT_EQ(holder.Said().substr(0, 4), "held") << holder.Said();
    result = RunProgram(WaymarkProgram(), {"adddriver", "C:\\drivers\\new"});
  }

  ASSERT_TRUE(result.started) << "error " << result.startError;
  ExpectRefusedEdit(result);
}

// Another process keeps the registry open for writing and shares it fully
// (as an editor or the VR runtime may). show reads it as if nobody held it.
// An edit reads it too; only its replace step is refused (a file that is
// open elsewhere cannot be replaced, delete sharing or not), so it ends as
// a write refused by a holder does: -4, the old registry, no temporary file.
TEST_F(WaymarkFaultProgramTest, RegistryOpenForWritingElsewhereStillReads) {
  const ProcessResult alone = RunProgram(WaymarkProgram(), {"show"});
  ASSERT_EQ(alone.exitCode, 0u) << alone.out << alone.err;
  ASSERT_NE(alone.out.find("\tD:\\Drivers\\tracker\r\n"), std::string::npos) << alone.out;

  ProcessResult show, edit;
  {
    HeldByAnotherProcess holder(registryFile, L"write");
    ASSERT_EQ(holder.Said().substr(0, 4), "held") << holder.Said();
    show = RunProgram(WaymarkProgram(), {"show"});
    edit = RunProgram(WaymarkProgram(), {"adddriver", "C:\\drivers\\new"});
  }

  EXPECT_EQ(show.exitCode, 0u);
  EXPECT_EQ(show.out, alone.out);
  EXPECT_EQ(show.err, alone.err);
  ExpectRefusedEdit(edit);
}

}  // namespace

}  // namespace waymark
