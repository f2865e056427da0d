// The edit's lock (registry_lock.h) through the fault-injection seam, in
// both builds (natively under ASan/UBSan and ThreadSanitizer, and under
// wine): lock files that no edit can ever take, told at once with what they
// are; and one budget of pauses for the whole edit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "fault_injection.h"
#include "file_system.h"
#include "file_utils.h"
#include "path_registry.h"
#include "path_utils.h"
#include "registry_lock.h"
#include "temp_folder.h"

namespace waymark {

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using Names = std::vector<std::string>;

void AddNew(PathRegistry& registry) { registry.AddDriver("C:\\drivers\\new"); }

std::string BytesOf(const std::string& path) { return TakeSnapshot(path).bytes; }

Names FilesIn(const std::string& folder) {
  Names names;
  fs_system::ListFiles(folder, &names);
  return names;
}

class LockTest : public ::testing::Test {
 protected:
  void TearDown() override { faults::Reset(); }
};

// The states that lock-states.sh made (QIRO_LOCK_STATES: its folder, in
// this platform's form), one folder each. The edit fails at once (no
// pause), saying what is in the way and what to do; the registry stays
// byte for byte, no file is added beside it.
TEST_F(LockTest, ALockFileThatCanNeverBeTakenIsToldAtOnce) {
  const char* states = std::getenv("QIRO_LOCK_STATES");
  if (states == nullptr || *states == '\0') {
    GTEST_SKIP() << "no lock-file states set up (lock-states.sh)";
  }
  const std::string root = NormalizeSeparators(states);
  const struct {
    const char* state;
    std::string says;  // after "Unable to edit VR path registry <file>: "
  } cases[] = {
      {"folder", "its lock file <lock> is a folder; remove that folder, then try again"},
      {"pipe",
       "its lock file <lock> is not a regular file (a pipe or a device); remove it, then try "
       "again"},
      {"broken-link",
       "its lock file <lock> is a symbolic link that leads nowhere; remove the link, then try "
       "again"},
      {"link-loop",
       "its lock file <lock> is a symbolic link that leads in a loop; remove the link, then try "
       "again"},
      {"no-access",
       "its lock file <lock> cannot be opened for writing (read-only, or no access for this "
       "user); remove it, then try again"},
      {"read-only-folder",
       "its folder <folder> cannot be written (no right to create files there, or a read-only "
       "medium); give this user write access to it, then try again"},
  };
  for (const auto& c : cases) {
    const std::string folder = root + "\\" + c.state;
    if (!IsDirectory(folder)) {
      std::printf("not made here (chattr refused): %s\n", c.state);
      continue;
    }
    const std::string file = folder + "\\ambryxpaths.vrpath";
    const std::string before = BytesOf(file);
    const Names namesBefore = FilesIn(folder);
    ASSERT_FALSE(before.empty()) << c.state;
    std::vector<unsigned> pauses;
    faults::RecordPauses(&pauses);
    CaptureStderr();
    const EditOutcome outcome = EditRegistryFile(file, AddNew);
    const std::string message = GetCapturedStderr();
    faults::Reset();
    std::string says = c.says;
    says.replace(says.find('<'), says.find('>') + 1 - says.find('<'),
                 says.find("<lock>") != std::string::npos ? file + ".lock" : folder);
    EXPECT_EQ(outcome, EditOutcome::kLockBlocked) << c.state;
    EXPECT_EQ(message, "Unable to edit VR path registry " + file + ": " + says + "\n") << c.state;
    EXPECT_TRUE(pauses.empty()) << c.state << ": waited for a holder that is not there";
    EXPECT_EQ(BytesOf(file), before) << c.state;
    EXPECT_EQ(FilesIn(folder), namesBefore) << c.state;
  }
}

// A folder that refuses new files, with a lock file left in it: the claim
// is taken, the temporary file cannot be written. No holder is there to
// wait for: the edit fails at once as a write that failed (-1), not as a
// registry that another program holds.
TEST_F(LockTest, AFolderThatRefusesNewFilesIsNoHolder) {
  const char* states = std::getenv("QIRO_LOCK_STATES");
  if (states == nullptr || *states == '\0') {
    GTEST_SKIP() << "no lock-file states set up (lock-states.sh)";
  }
  const std::string folder = NormalizeSeparators(states) + "\\read-only-folder-with-lock";
  if (!IsDirectory(folder)) {
    GTEST_SKIP() << "not made here (chattr refused)";
  }
  const std::string file = folder + "\\ambryxpaths.vrpath";
  const std::string before = BytesOf(file);
  std::vector<unsigned> pauses;
  faults::RecordPauses(&pauses);
  CaptureStderr();
  const EditOutcome outcome = EditRegistryFile(file, AddNew);
  const std::string message = GetCapturedStderr();
  faults::Reset();
  EXPECT_EQ(outcome, EditOutcome::kNotWritten);
  EXPECT_EQ(message, "Unable to write VR path registry to " + file + "\n");
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(BytesOf(file), before);
}

// One budget for the whole edit: the pauses spent waiting for another
// edit's claim are gone when the replace then meets a file held for good,
// and the edit ends once 10 s of pauses are spent in all. Claim: 10, 20,
// 40 ms (let go during the third); replace: 10 ms doubling up to 1280 ms,
// the last pause cut to what is left.
TEST_F(LockTest, EveryWaitOfAnEditDrawsOnOneBudget) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string file = folder.Path("ambryxpaths.vrpath");
  const std::string old = "{ \"external_drivers\" : [ \"D:\\\\Drivers\\\\tracker\" ] }\n";
  folder.PutBytes("ambryxpaths.vrpath", old);

  ClaimToken other = kNoClaim;
  ClaimObstacle obstacle = ClaimObstacle::kUnknown;
  ASSERT_EQ(fs_system::TakeClaim(file + ".lock", &other, &obstacle), FileStep::kDone);
  std::vector<unsigned> pauses;
  faults::RecordPauses(&pauses, [&] {
    if (pauses.size() == 3) {
      fs_system::ReleaseClaim(file + ".lock", other);
      other = kNoClaim;
    }
  });
  faults::RefuseAsBusy(faults::Step::kMove, faults::kForGood);
  CaptureStderr();
  const EditOutcome outcome = EditRegistryFile(file, AddNew);
  const std::string message = GetCapturedStderr();
  faults::Reset();
  fs_system::ReleaseClaim(file + ".lock", other);

  std::vector<unsigned> expected = {10, 20, 40, 10, 20, 40, 80, 160, 320, 640};
  expected.insert(expected.end(), 6, 1280);
  expected.push_back(980);
  EXPECT_EQ(pauses, expected);
  EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end(), 0u), 10000u);
  EXPECT_EQ(outcome, EditOutcome::kWriteHeld);
  EXPECT_EQ(message, "Unable to write VR path registry to " + file + "\n");
  EXPECT_EQ(BytesOf(file), old);
  EXPECT_EQ(folder.List(), Names{"ambryxpaths.vrpath"});
}

// A registry that another program opens sharing it with nobody (a virus
// scanner for a moment, or for good) is read again within the edit's
// budget: a short hold passes, a hold for good ends the edit once the
// budget is spent, saying who is in the way, the registry as it was.
TEST_F(LockTest, AReadRefusedByAHolderIsTriedAgainWithinTheBudget) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string file = folder.Path("ambryxpaths.vrpath");
  const std::string old = "{ \"external_drivers\" : [ \"D:\\\\Drivers\\\\tracker\" ] }\n";
  std::vector<unsigned> forGood = {10, 20, 40, 80, 160, 320, 640};
  forGood.insert(forGood.end(), 6, 1280);
  forGood.push_back(1050);
  const struct {
    const char* name;
    int refusals;
    EditOutcome outcome;
    std::vector<unsigned> pauses;
  } cases[] = {
      {"refused twice", 2, EditOutcome::kSaved, {10, 20}},
      {"refused for good", faults::kForGood, EditOutcome::kReadHeld, forGood},
  };
  for (const auto& c : cases) {
    folder.PutBytes("ambryxpaths.vrpath", old);
    faults::RefuseAsBusy(faults::Step::kRead, c.refusals);
    std::vector<unsigned> pauses;
    faults::RecordPauses(&pauses);
    CaptureStderr();
    const EditOutcome outcome = EditRegistryFile(file, AddNew);
    const std::string message = GetCapturedStderr();
    faults::Reset();
    EXPECT_EQ(outcome, c.outcome) << c.name << ": " << message;
    EXPECT_EQ(pauses, c.pauses) << c.name;
    if (c.outcome == EditOutcome::kReadHeld) {
      EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end(), 0u), 10000u) << c.name;
      EXPECT_EQ(message, "Unable to read VR Path Registry from " + file +
                             ": another program holds it open\n")
          << c.name;
      EXPECT_EQ(BytesOf(file), old) << c.name;
    } else {
      EXPECT_NE(BytesOf(file).find("C:\\\\drivers\\\\new"), std::string::npos) << c.name;
    }
    EXPECT_EQ(folder.List(), Names{"ambryxpaths.vrpath"}) << c.name;
  }
}

// The lock object itself: one holder at a time, Rollback lets go (and the
// lock file goes with it), and a budget spent on waiting ends Hold.
TEST_F(LockTest, HoldCommitRollback) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string file = folder.Path("ambryxpaths.vrpath");
  std::vector<unsigned> pauses;
  faults::RecordPauses(&pauses);
  {
    RegistryLock first(file);
    ASSERT_EQ(first.Hold(), HoldOutcome::kHeld);
    RegistryLock second(file, 100);
    EXPECT_EQ(second.Hold(), HoldOutcome::kHeldByAnother);
    EXPECT_EQ(pauses, (std::vector<unsigned>{10, 20, 40, 30}));
    pauses.clear();
    EXPECT_EQ(second.Hold(), HoldOutcome::kHeldByAnother) << "its budget is spent";
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(first.Commit("{}\n", nullptr), ReplaceOutcome::kReplaced);
    EXPECT_EQ(ReadTextFile(file), "{}\n");
    first.Rollback();
    EXPECT_EQ(folder.List(), Names{"ambryxpaths.vrpath"});
    EXPECT_EQ(second.Hold(), HoldOutcome::kHeld) << "after the first let go";
    EXPECT_TRUE(pauses.empty());
  }
  EXPECT_EQ(folder.List(), Names{"ambryxpaths.vrpath"});
}

}  // namespace

}  // namespace waymark
