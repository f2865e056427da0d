// The fixture that waymark's fault and claim tests share (Windows build): a
// fresh folder holding the registry at ambryx\ambryxpaths.vrpath, written as
// kOldRegistry, and every injected fault and recorded pause removed after
// each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fault_injection.h"
#include "file_utils.h"
#include "path_utils.h"
#include "temp_folder.h"
#include "windows_process.h"

namespace waymark {

// A registry with one driver, as this program's jsoncpp writes it (CR LF
// line ends, as on disk).
inline const std::string kOldRegistry =
    "{\r\n"
    "   \"config\" : null,\r\n"
    "   \"external_drivers\" : [ \"D:\\\\Drivers\\\\tracker\" ],\r\n"
    "   \"jsonid\" : \"waymark\",\r\n"
    "   \"log\" : null,\r\n"
    "   \"runtime\" : [ \"C:\\\\VR\" ],\r\n"
    "   \"version\" : 1\r\n"
    "}\r\n";

class RegistryFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    ASSERT_TRUE(MakeDirectory(folder.Path("ambryx").c_str()));
    file = folder.Path("ambryx\\ambryxpaths.vrpath");
    ASSERT_TRUE(PutFileBytes(Widen(file), kOldRegistry));
  }
  void TearDown() override { faults::Reset(); }

  TempFolder folder;
  std::string file;
};

}  // namespace waymark
