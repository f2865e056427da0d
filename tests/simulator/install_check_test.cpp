// qiro_sim --check's first checks against registries in a temporary folder:
// what counts as a registered driver folder, and how many checks the last
// line counts when the checks stop early.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/install_check.h"
#include "temp_folder.h"

namespace sim {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

struct Checked {
  int status;
  std::vector<std::string> lines;
};

// The lines of the check, less its notes: the settings notes that every
// check ends with depend on the system's folders and are tested on their
// own (sim_settings_test.sh).
Checked RunCheck(const std::string& registry) {
  CaptureStdout();
  const int status = RunInstallCheck(registry);
  std::vector<std::string> lines;
  std::string line;
  for (const char c : GetCapturedStdout()) {
    if (c == '\n') {
      if (line.rfind("note  ", 0) != 0) {
        lines.push_back(line);
      }
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return {status, lines};
}

struct DriverListCase {
  const char* name;
  const char* drivers;  // the JSON value of "external_drivers"
};

// No folder registered, however the list says it: the registry is told to
// name no driver, after two checks, one of them failed.
TEST(InstallCheck, ARegistryWithoutAFolderNamesNoDriver) {
  const DriverListCase cases[] = {
      {"null", "null"},
      {"empty list", "[]"},
      {"one empty entry", "[ \"\" ]"},
      {"two empty entries", "[ \"\", \"\" ]"},
  };
  waymark::TempFolder temp;
  ASSERT_TRUE(temp.ok());
  const std::string registry = temp.Path("paths.vrpath");
  for (const DriverListCase& c : cases) {
    SCOPED_TRACE(c.name);
    temp.PutBytes("paths.vrpath",
                  std::string("{ \"external_drivers\" : ") + c.drivers + ", \"version\" : 1 }\n");
    const Checked checked = RunCheck(registry);
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.lines,
              (std::vector<std::string>{
                  "ok    path registry " + registry + " found and parsed",
                  "FAIL  the path registry " + registry +
                      " names no external driver (register one: waymark adddriver <driver "
                      "folder>)",
                  "qiro_sim: 1 of 2 checks failed"}));
  }
}

// Empty entries beside a folder are no folder: the one folder is counted
// and listed alone.
TEST(InstallCheck, EmptyEntriesBesideAFolderAreNotListed) {
  waymark::TempFolder temp;
  ASSERT_TRUE(temp.ok());
  const std::string registry = temp.Path("paths.vrpath");
  const std::string folder = temp.Path("qiro");  // holds no driver
  std::string quoted;
  for (const char c : folder) {
    quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
  }
  temp.PutBytes("paths.vrpath",
                "{ \"external_drivers\" : [ \"\", \"" + quoted + "\", \"\" ], \"version\" : 1 }\n");
  const Checked checked = RunCheck(registry);
  EXPECT_EQ(checked.status, 1);
  ASSERT_EQ(checked.lines.size(), 4u);
  EXPECT_EQ(checked.lines[1], "ok    1 driver folder registered: " + folder);
  EXPECT_EQ(checked.lines[2].rfind("FAIL  the registered driver folder " + folder + " holds no", 0),
            0u)
      << checked.lines[2];
  EXPECT_EQ(checked.lines[3], "qiro_sim: 1 of 3 checks failed");
}

}  // namespace
}  // namespace sim
