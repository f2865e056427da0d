// Edits of one registry from several threads at once, on the real system
// layer (both builds; ThreadSanitizer natively): the claim orders them as
// it orders processes, so every edit arrives and none is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "path_registry.h"
#include "temp_folder.h"
#include "threads.h"

namespace waymark {

namespace {

// One thread's input and result. The outcome starts at a value that fails the kSaved check, so an
// editor whose edit never stored a result is caught.
struct Editor {
  std::string file;
  std::string driver;
  EditOutcome outcome = EditOutcome::kNotWritten;
};

// Fits the thread entry signature; the argument points into the editors vector. That vector is
// sized before any thread starts, so the pointers stay valid until the threads are joined.
void RunEditor(void* argument) {
  Editor* editor = static_cast<Editor*>(argument);
  editor->outcome = EditRegistryFile(editor->file, [editor](PathRegistry& registry) {
    registry.AddDriver(editor->driver.c_str());
  });
}

TEST(LockThreadsTest, EditsFromManyThreadsAtOnceAllArrive) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string file = folder.Path("ambryx\\ambryxpaths.vrpath");
  constexpr int kEditors = 8;
  for (int round = 1; round <= 3; ++round) {
    std::vector<Editor> editors(kEditors);
    std::vector<os::Thread*> threads;
    std::vector<std::string> expected;
    for (int i = 0; i < kEditors; ++i) {
      editors[i].file = file;
      editors[i].driver = "D:\\round " + std::to_string(round) + "\\" + std::to_string(i);
      expected.push_back(editors[i].driver);
    }
    for (Editor& editor : editors) {
      threads.push_back(os::StartThread(RunEditor, &editor));
      ASSERT_NE(threads.back(), nullptr);
    }
    for (os::Thread* thread : threads) {
      os::JoinThread(thread);
    }
    for (const Editor& editor : editors) {
      EXPECT_EQ(editor.outcome, EditOutcome::kSaved) << editor.driver;
    }
    PathRegistry registry;
    ASSERT_EQ(registry.LoadFrom(file), LoadOutcome::kLoaded);
    std::vector<std::string> drivers;
    for (uint32_t i = 0; i < registry.DriverCount(); ++i) {
      if (registry.DriverAt(i).find("round " + std::to_string(round)) != std::string::npos) {
        drivers.push_back(registry.DriverAt(i));
      }
    }
    // The threads finish in no fixed order, so both lists are sorted and compared as sets: each of
    // the 8 drivers must appear exactly once.
    std::sort(drivers.begin(), drivers.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drivers, expected) << "round " << round;
    // Only the registry may remain in the folder after a round, with no lock or temporary file
    // beside it.
    EXPECT_EQ(folder.List("ambryx"), std::vector<std::string>{"ambryxpaths.vrpath"});
  }
}

}  // namespace

}  // namespace waymark
