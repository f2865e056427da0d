// The real waymark.exe as a user runs it: its output on both streams, its
// exit status and the registry file it leaves behind. Windows build only;
// the registry is the one of the test run's private wine prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "path_registry.h"
#include "windows_process.h"

namespace waymark {

namespace {

using Args = std::vector<std::string>;

const DWORD kStatusFailed = 0xFFFFFFFF;       // -1
const DWORD kStatusNeedsRepair = 0xFFFFFFFD;  // -3
const DWORD kStatusHeld = 0xFFFFFFFC;         // -4
const DWORD kStatusNotAbsolute = 0xFFFFFFFE;  // -2

const char* const kUsage =
    "Commands:\n"
    "  show - Display the current paths\n"
    "  setruntime <path> - Sets the runtime path\n"
    "  setthis - Sets the runtime path to the runtime that waymark lives in\n"
    "  setconfig <path> - Sets the config path\n"
    "  setlog <path> - Sets the log path\n"
    "  adddriver <path> - Adds an external driver\n"
    "  removedriver <path> - Removes an external driver\n";

const char* const kLeftUnchanged = "The path registry file was left unchanged\n";

// The registry text with the four lists as jsoncpp writes them.
std::string Document(const std::string& config, const std::string& drivers, const std::string& log,
                     const std::string& runtime) {
  return "{\n"
         "   \"config\" : " +
         config +
         ",\n"
         "   \"external_drivers\" : " +
         drivers +
         ",\n"
         "   \"jsonid\" : \"waymark\",\n"
         "   \"log\" : " +
         log +
         ",\n"
         "   \"runtime\" : " +
         runtime +
         ",\n"
         "   \"version\" : 1\n"
         "}\n";
}

const std::string kExample =
    Document("null", "[ \"D:\\\\Drivers\\\\tracker\" ]", "null", "[ \"C:\\\\VR\" ]");
const std::string kNotArraysOfExample =
    "VR Path Registry node config is not an array\n"
    "VR Path Registry node log is not an array\n";

class WaymarkProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registryFile = Narrow(RegistryFileW());
    bool exists = true;
    FileBytes(WaymarkProgram(), &exists);
    ASSERT_TRUE(exists) << "waymark.exe not found beside the test";
  }

  ProcessResult Run(const Args& args) {
    ProcessResult result = RunProgram(WaymarkProgram(), args);
    EXPECT_TRUE(result.started) << "error " << result.startError;
    return result;
  }

  // The registry's "cannot read" message for the real file.
  std::string ReadMessage() const {
    return "Unable to read VR Path Registry from " + registryFile + "\n";
  }

  void PutRegistry(const std::string& bytes) {
    CreateDirectoryW(RegistryFolderW().c_str(), nullptr);
    ASSERT_TRUE(PutFileBytes(RegistryFileW(), bytes));
  }

  std::string Registry(bool* exists = nullptr) const { return FileBytes(RegistryFileW(), exists); }

  RegistryBackup backup;
  std::string registryFile;
};

// --- Command line without a registry file ---------------------------------

struct CommandCase {
  Args args;
  std::string out;
  bool readsRegistry;  // stderr holds the registry's "cannot read" message
  DWORD status;
};

TEST_F(WaymarkProgramTest, CommandLineWithoutRegistry) {
  const std::string notAbsolute = "waymark only accepts absolute paths. This is not absolute: ";
  const CommandCase cases[] = {
      {{}, "Unable to read path registry\n", true, kStatusFailed},
      {{"show"}, "Unable to read path registry\n", true, kStatusFailed},
      {{"show", "\\\\srv\\x"}, "Unable to read path registry\n", true, kStatusFailed},
      {{"Show"}, kUsage, false, 0},
      {{"SHOW"}, kUsage, false, 0},
      {{"showx"}, kUsage, false, 0},
      {{"-show"}, kUsage, false, 0},
      {{"foo", "C:\\x"}, kUsage, false, 0},
      {{"foo", "x"}, notAbsolute + "x\n", false, kStatusNotAbsolute},
      // The path is checked before the command word, for every word; the
      // registry is not read.
      {{"show", "tmp"}, notAbsolute + "tmp\n", false, kStatusNotAbsolute},
      {{"setthis", "bin"}, notAbsolute + "bin\n", false, kStatusNotAbsolute},
      {{"adddriver", "C:"}, notAbsolute + "C:\n", false, kStatusNotAbsolute},
      {{"adddriver", "C:x"}, notAbsolute + "C:x\n", false, kStatusNotAbsolute},
      {{"adddriver", "\\drivers"}, notAbsolute + "\\drivers\n", false, kStatusNotAbsolute},
      {{"setruntime", "/opt/vr"}, notAbsolute + "/opt/vr\n", false, kStatusNotAbsolute},
      {{"setlog", "//server/share"}, notAbsolute + "//server/share\n", false, kStatusNotAbsolute},
  };
  for (const CommandCase& c : cases) {
    const std::string name =
        c.args.empty() ? "(no arguments)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    const ProcessResult result = Run(c.args);
    EXPECT_EQ(result.out, Crlf(c.out)) << name;
    EXPECT_EQ(result.err, c.readsRegistry ? Crlf(ReadMessage()) : "") << name;
    EXPECT_EQ(result.exitCode, c.status) << name;
    bool exists = true;
    Registry(&exists);
    EXPECT_FALSE(exists) << name << " created the registry";
  }
}

// --- Edits ------------------------------------------------------------------

TEST_F(WaymarkProgramTest, FirstEditCreatesTheRegistryAndShowListsIt) {
  ProcessResult add = Run({"adddriver", "C:\\drivers\\tracker"});
  EXPECT_EQ(add.err, Crlf(ReadMessage()));
  EXPECT_EQ(add.out, "");
  EXPECT_EQ(add.exitCode, 0u);
  EXPECT_EQ(Registry(), Crlf(Document("null", "[ \"C:\\\\drivers\\\\tracker\" ]", "null", "null")));
  EXPECT_EQ(FolderEntries(RegistryFolderW()), std::vector<std::wstring>{L"ambryxpaths.vrpath"});

  ProcessResult show = Run({"show"});
  EXPECT_EQ(show.err, Crlf("VR Path Registry node runtime is not an array\n"
                           "VR Path Registry node config is not an array\n"
                           "VR Path Registry node log is not an array\n"));
  EXPECT_EQ(show.out, Crlf("Runtime path = \n"
                           "Config path = \n"
                           "Log path = \n"
                           "External Drivers:\n"
                           "\tC:\\drivers\\tracker\n"));
  EXPECT_EQ(show.exitCode, 0u);
}

TEST_F(WaymarkProgramTest, ShowPrintsTheCurrentFolders) {
  PutRegistry(
      "{ \"runtime\": [ \"C:\\\\VR\", \"C:\\\\Old\" ], \"config\": [ \"C:\\\\cfg\" ],\n"
      "  \"log\": [ \"C:\\\\log\" ], \"external_drivers\": [ \"D:\\\\a\", \"D:\\\\b\" ] }");
  const ProcessResult withDrivers = Run({});
  EXPECT_EQ(withDrivers.err, "");
  EXPECT_EQ(withDrivers.out, Crlf("Runtime path = C:\\VR\n"
                                  "Config path = C:\\cfg\n"
                                  "Log path = C:\\log\n"
                                  "External Drivers:\n"
                                  "\tD:\\a\n"
                                  "\tD:\\b\n"));
  EXPECT_EQ(withDrivers.exitCode, 0u);

  // No external driver: exactly three lines.
  PutRegistry(
      "{ \"runtime\": [ \"C:\\\\VR\" ], \"config\": [], \"log\": [], \"external_drivers\": [] }");
  const ProcessResult without = Run({"show"});
  EXPECT_EQ(without.err, "");
  EXPECT_EQ(without.out, Crlf("Runtime path = C:\\VR\nConfig path = \nLog path = \n"));
  EXPECT_EQ(without.exitCode, 0u);
}

struct EditCase {
  Args args;
  std::string after;
};

TEST_F(WaymarkProgramTest, EachEditChangesItsListAndRewritesTheFile) {
  const std::string tracker = "\"D:\\\\Drivers\\\\tracker\"";
  const EditCase cases[] = {
      {{"setruntime", "C:\\new"},
       Document("null", "[ " + tracker + " ]", "null", "[ \"C:\\\\new\", \"C:\\\\VR\" ]")},
      {{"setruntime", "C:\\VR"}, kExample},
      {{"setruntime"}, Document("null", "[ " + tracker + " ]", "null", "[ \"\", \"C:\\\\VR\" ]")},
      {{"setconfig", "C:\\cfg"},
       Document("[ \"C:\\\\cfg\" ]", "[ " + tracker + " ]", "null", "[ \"C:\\\\VR\" ]")},
      {{"setlog", "\\\\srv\\logs"},
       Document("null", "[ " + tracker + " ]", "[ \"\\\\\\\\srv\\\\logs\" ]", "[ \"C:\\\\VR\" ]")},
      {{"adddriver", "D:\\other", "ignored third"},
       Document("null", "[ " + tracker + ", \"D:\\\\other\" ]", "null", "[ \"C:\\\\VR\" ]")},
      {{"adddriver", "D:\\Drivers\\tracker"}, kExample},
      {{"adddriver", "D:\\Drivers\\tracker\\"},
       Document("null", "[ " + tracker + ", \"D:\\\\Drivers\\\\tracker\\\\\" ]", "null",
                "[ \"C:\\\\VR\" ]")},
      {{"adddriver"}, Document("null", "[ " + tracker + ", \"\" ]", "null", "[ \"C:\\\\VR\" ]")},
      {{"removedriver", "D:\\Drivers\\tracker"},
       Document("null", "null", "null", "[ \"C:\\\\VR\" ]")},
      {{"removedriver", "d:\\drivers\\tracker"}, kExample},
      {{"removedriver"}, kExample},
  };
  for (const EditCase& c : cases) {
    const std::string name = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    PutRegistry(Crlf(kExample));
    const ProcessResult result = Run(c.args);
    EXPECT_EQ(result.out, "") << name;
    EXPECT_EQ(result.err, Crlf(kNotArraysOfExample)) << name;
    EXPECT_EQ(result.exitCode, 0u) << name;
    EXPECT_EQ(Registry(), Crlf(c.after)) << name;
    EXPECT_EQ(FolderEntries(RegistryFolderW()), std::vector<std::wstring>{L"ambryxpaths.vrpath"})
        << name;
  }
}

// A folder name outside the console's code page reaches the registry intact
// (as UTF-8, escaped by the writer) and comes back out of "show" as UTF-8.
TEST_F(WaymarkProgramTest, NonAsciiFolderNamesArriveIntact) {
  const std::string folder =
      "C:\\J\xC3\xB6rg\\\xE6\x97\xA5\xE6\x9C\xAC\\\xF0\x9F\x8E\xAE";  // Jörg, 日本, U+1F3AE
  const ProcessResult add = Run({"adddriver", folder});
  EXPECT_EQ(add.exitCode, 0u);
  EXPECT_EQ(Registry(),
            Crlf(Document("null", "[ \"C:\\\\J\\u00f6rg\\\\\\u65e5\\u672c\\\\\\ud83c\\udfae\" ]",
                          "null", "null")));
  const ProcessResult show = Run({"show"});
  EXPECT_EQ(show.exitCode, 0u);
  EXPECT_NE(show.out.find("\t" + folder + "\r\n"), std::string::npos) << show.out;
}

// Redirected, "show" and the not-absolute message write the names as the
// same UTF-8 bytes as printf did (a console gets UTF-16 instead; see
// waymark_console_test.cpp).
TEST_F(WaymarkProgramTest, RedirectedOutputOfNonAsciiNamesIsUtf8ByteForByte) {
  PutRegistry(
      "{ \"runtime\": [ \"C:\\\\J\xC3\xB6rg\\\\VR\" ], \"config\": [ "
      "\"C:\\\\\xE6\x97\xA5\xE6\x9C\xAC\" ],\n"
      "  \"log\": [ \"C:\\\\\xD0\x9B\xD0\xBE\xD0\xB3\" ],\n"
      "  \"external_drivers\": [ \"D:\\\\\xF0\x9F\x8E\xAE\", \"D:\\\\caf\\u00e9\" ] }");
  const ProcessResult show = Run({"show"});
  EXPECT_EQ(show.err, "");
  EXPECT_EQ(show.out,
            "Runtime path = C:\\J\xC3\xB6rg\\VR\r\n"
            "Config path = C:\\\xE6\x97\xA5\xE6\x9C\xAC\r\n"
            "Log path = C:\\\xD0\x9B\xD0\xBE\xD0\xB3\r\n"
            "External Drivers:\r\n"
            "\tD:\\\xF0\x9F\x8E\xAE\r\n"
            "\tD:\\caf\xC3\xA9\r\n");
  EXPECT_EQ(show.exitCode, 0u);

  const ProcessResult relative = Run({"adddriver", "J\xC3\xB6rg\\qiro"});
  EXPECT_EQ(relative.out,
            "waymark only accepts absolute paths. This is not absolute: J\xC3\xB6rg\\qiro\r\n");
  EXPECT_EQ(relative.exitCode, kStatusNotAbsolute);
}

TEST_F(WaymarkProgramTest, RewriteDropsForeignMembersAndComments) {
  PutRegistry(
      "// by hand\n{ \"version\": 7, \"jsonid\": \"other\", \"mine\": 1,\n"
      "  \"runtime\": [ \"C:\\\\VR\" ], \"external_drivers\": [ \"D:\\\\Drivers\\\\tracker\" ] "
      "}\n");
  const ProcessResult result = Run({"removedriver", "D:\\not\\listed"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(Registry(), Crlf(kExample));
}

TEST_F(WaymarkProgramTest, AnEmptyRegistryFileIsReplacedLikeAMissingOne) {
  PutRegistry("");
  const ProcessResult result = Run({"setruntime", "C:\\VR"});
  EXPECT_EQ(result.err, Crlf(ReadMessage()));
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(Registry(), Crlf(Document("null", "null", "null", "[ \"C:\\\\VR\" ]")));
}

// --- A registry that cannot be taken in is never overwritten ---------------

// A file holding just null has no members: it reads as an empty registry,
// and an edit writes the first real document over it.
TEST_F(WaymarkProgramTest, NullRegistryReadsAsEmpty) {
  PutRegistry("null");
  const ProcessResult show = Run({"show"});
  EXPECT_EQ(show.exitCode, 0u);
  EXPECT_EQ(show.err, "");
  EXPECT_EQ(show.out, Crlf("Runtime path = \nConfig path = \nLog path = \n"));
  const ProcessResult add = Run({"adddriver", "D:\\Drivers\\tracker"});
  EXPECT_EQ(add.exitCode, 0u);
  EXPECT_EQ(add.out, "");
  EXPECT_EQ(Registry(), Crlf(Document("null", "[ \"D:\\\\Drivers\\\\tracker\" ]", "null", "null")));
}

TEST_F(WaymarkProgramTest, UnusableRegistrySurvivesEveryEditByteForByte) {
  // Every edit (setthis included) on a file cut short; one edit on each of
  // the other kinds of content that is no registry.
  const std::string cutShort =
      "{ \"runtime\": [ \"C:\\\\VR\" ], \"external_drivers\": [ \"D:\\\\x\" ";
  const struct {
    std::string content;
    Args edit;
  } cases[] = {
      {cutShort, {"setruntime", "C:\\x"}},
      {cutShort, {"setconfig", "C:\\x"}},
      {cutShort, {"setlog", "C:\\x"}},
      {cutShort, {"adddriver", "C:\\x"}},
      {cutShort, {"removedriver", "D:\\x"}},
      {cutShort, {"setthis"}},
      {"\xEF\xBB\xBF\r\ngarbage", {"adddriver", "C:\\x"}},
      {"[ \"C:\\\\VR\" ]", {"adddriver", "C:\\x"}},
      {"\"C:\\\\VR\"", {"adddriver", "C:\\x"}},
      // Nested past jsoncpp's limit of 1000, where its reader throws; last,
      // so that "show" below meets it too.
      {"{ \"runtime\": " + std::string(1200, '['), {"adddriver", "C:\\x"}},
  };
  for (const auto& c : cases) {
    const std::string name = c.edit[0] + " on " + c.content.substr(0, 60);
    PutRegistry(c.content);
    const ProcessResult result = Run(c.edit);
    EXPECT_EQ(result.exitCode, kStatusNeedsRepair) << name;
    EXPECT_EQ(result.out, Crlf(kLeftUnchanged)) << name;
    const std::string parse = "Unable to parse " + registryFile + ": ";
    EXPECT_EQ(result.err.substr(0, parse.size()), parse) << name;
    EXPECT_EQ(Registry(), c.content) << name;
    EXPECT_EQ(FolderEntries(RegistryFolderW()), std::vector<std::wstring>{L"ambryxpaths.vrpath"})
        << name;
  }
  const ProcessResult show = Run({"show"});
  EXPECT_EQ(show.out, Crlf("Unable to read path registry\n"));
  EXPECT_EQ(show.exitCode, kStatusFailed);
}

// A registry once saved by an editor in Latin-1 ("J\xF6rg" for Jörg): an edit
// would write that entry back garbled, so every edit refuses it as it
// refuses a file it cannot parse, naming the list and the entry, and leaves
// it byte for byte. show still lists it.
TEST_F(WaymarkProgramTest, RegistryWithAnEntryThatIsNotUtf8SurvivesEveryEdit) {
  const std::string latin1 =
      "{ \"external_drivers\": [ \"D:\\\\Drivers\\\\tracker\", \"C:\\\\J\xF6rg\\\\qiro\" ] "
      "}\r\n";
  const Args edits[] = {{"adddriver", "C:\\x"},
                        {"removedriver", "D:\\Drivers\\tracker"},
                        {"setruntime", "C:\\VR"},
                        {"setthis"}};
  for (const Args& edit : edits) {
    PutRegistry(latin1);
    const ProcessResult result = Run(edit);
    EXPECT_EQ(result.exitCode, kStatusNeedsRepair) << edit[0];
    EXPECT_EQ(result.out, Crlf(kLeftUnchanged)) << edit[0];
    EXPECT_EQ(result.err, Crlf("Unable to parse " + registryFile +
                               ": entry 2 of \"external_drivers\" is not valid UTF-8 text\n"))
        << edit[0];
    EXPECT_EQ(Registry(), latin1) << edit[0];
    EXPECT_EQ(FolderEntries(RegistryFolderW()), std::vector<std::wstring>{L"ambryxpaths.vrpath"})
        << edit[0];
  }
  const ProcessResult show = Run({"show"});
  EXPECT_EQ(show.exitCode, 0u);
  EXPECT_NE(show.out.find("\tC:\\J\xF6rg\\qiro\r\n"), std::string::npos) << show.out;
}

TEST_F(WaymarkProgramTest, UnreadableRegistrySurvivesAnEdit) {
  PutRegistry(Crlf(kExample));
  // Another process holds the file and shares it with nobody: the edit
  // reads again until its 10 s of pauses are spent, then says who is in
  // the way, with the status of a registry another program holds.
  HANDLE lock =
      CreateFileW(RegistryFileW().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  const ProcessResult result = Run({"adddriver", "C:\\x"});
  CloseHandle(lock);
  EXPECT_EQ(result.err, Crlf("Unable to read VR Path Registry from " + registryFile +
                             ": another program holds it open\n"));
  EXPECT_EQ(result.out, Crlf(kLeftUnchanged));
  EXPECT_EQ(result.exitCode, kStatusHeld);
  EXPECT_EQ(Registry(), Crlf(kExample));
  EXPECT_EQ(FolderEntries(RegistryFolderW()), std::vector<std::wstring>{L"ambryxpaths.vrpath"});

  // A folder where the file should be is no registry either.
  RegistryBackup::Clear();
  ASSERT_TRUE(CreateDirectoryW(RegistryFolderW().c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(RegistryFileW().c_str(), nullptr));
  const ProcessResult onFolder = Run({"adddriver", "C:\\x"});
  EXPECT_EQ(onFolder.err, Crlf(ReadMessage()));
  EXPECT_EQ(onFolder.out, Crlf(kLeftUnchanged));
  EXPECT_EQ(onFolder.exitCode, kStatusNeedsRepair);
  EXPECT_EQ(GetFileAttributesW(RegistryFileW().c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            DWORD{FILE_ATTRIBUTE_DIRECTORY});
}

// A folder in the lock file's place can never be taken: the real program
// says so at once, with -1 (not the -4 of a registry another program
// holds), and leaves the registry byte for byte.
TEST_F(WaymarkProgramTest, ALockFileThatCanNeverBeTakenEndsTheEditWithMinusOne) {
  PutRegistry(Crlf(kExample));
  const std::wstring lock = RegistryFileW() + L".lock";
  ASSERT_TRUE(CreateDirectoryW(lock.c_str(), nullptr));
  const ProcessResult result = Run({"adddriver", "C:\\x"});
  RemoveDirectoryW(lock.c_str());
  EXPECT_EQ(result.exitCode, kStatusFailed);
  EXPECT_EQ(result.out, Crlf(kLeftUnchanged));
  EXPECT_EQ(result.err, Crlf(kNotArraysOfExample + "Unable to edit VR path registry " +
                             registryFile + ": its lock file " + registryFile +
                             ".lock is a folder; remove that folder, then try again\n"));
  EXPECT_EQ(Registry(), Crlf(kExample));
}

// --- Saving: all or nothing, no temporary file left ------------------------

TEST_F(WaymarkProgramTest, FailedReplacementKeepsTheOldFileAndNoTemporaryFile) {
  PutRegistry(Crlf(kExample));
  // Readable by others, but nobody may delete or replace it meanwhile.
  HANDLE holder = CreateFileW(RegistryFileW().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const ProcessResult result = Run({"adddriver", "C:\\x"});
  CloseHandle(holder);
  EXPECT_EQ(result.err, Crlf(kNotArraysOfExample + "Unable to write VR path registry to " +
                             registryFile + "\n"));
  EXPECT_EQ(result.out, Crlf("Unable to write path registry\n"));
  EXPECT_EQ(result.exitCode, kStatusHeld);
  EXPECT_EQ(Registry(), Crlf(kExample));
  EXPECT_EQ(FolderEntries(RegistryFolderW()), std::vector<std::wstring>{L"ambryxpaths.vrpath"});
}

TEST_F(WaymarkProgramTest, UnwritableRegistryFolderIsReportedWithTheRegistryFile) {
  // A file named like the registry folder: "creating" the folder succeeds
  // (the name exists), writing into it cannot.
  ASSERT_TRUE(PutFileBytes(RegistryFolderW(), "not a folder"));
  const ProcessResult result = Run({"setlog", "C:\\log"});
  EXPECT_EQ(result.err,
            Crlf(ReadMessage() + "Unable to write VR path registry to " + registryFile + "\n"));
  EXPECT_EQ(result.out, Crlf("Unable to write path registry\n"));
  EXPECT_EQ(result.exitCode, kStatusFailed);
  EXPECT_EQ(FileBytes(RegistryFolderW()), "not a folder");
}

// --- setthis ------------------------------------------------------------------

std::wstring LongTempFolder() {
  wchar_t temp[MAX_PATH + 1] = {0};
  GetTempPathW(MAX_PATH + 1, temp);
  wchar_t longName[MAX_PATH * 4] = {0};
  if (GetLongPathNameW(temp, longName, MAX_PATH * 4) == 0) {
    return temp;
  }
  return longName;
}

// Creates each missing folder of `path` below `base`.
void CreateFolders(const std::wstring& base, const std::wstring& relative) {
  std::wstring path = base;
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t end = relative.find(L'\\', start);
    path += L"\\" + relative.substr(start, end - start);
    CreateDirectoryW(path.c_str(), nullptr);
    if (end == std::wstring::npos) {
      break;
    }
    start = end + 1;
  }
}

void RemoveTree(const std::wstring& path) {
  for (const std::wstring& name : FolderEntries(path)) {
    const std::wstring child = path + L"\\" + name;
    if (!DeleteFileW(child.c_str())) {
      RemoveTree(child);
    }
  }
  RemoveDirectoryW(path.c_str());
}

TEST_F(WaymarkProgramTest, SetThisMakesTheRuntimeTwoLevelsAboveTheProgram) {
  std::wstring base = LongTempFolder();
  if (!base.empty() && base.back() == L'\\') {
    base.pop_back();
  }
  const std::wstring unique = L"waymark-setthis-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring nestedRoot = base + L"\\" + unique;
  const std::wstring driveRoot = L"C:\\" + unique;
  const struct {
    std::wstring folder;  // where the copy of the program lies
    Args args;
    std::string runtime;
  } cases[] = {
      {nestedRoot + L"\\VR\\bin\\win64", {"setthis"}, Narrow(nestedRoot) + "\\VR\\"},
      {nestedRoot + L"\\VR\\bin\\win64", {"setthis", "C:\\ignored"}, Narrow(nestedRoot) + "\\VR\\"},
      // Directly below a drive root there is no folder two levels up.
      {driveRoot, {"setthis"}, ""},
  };
  for (const auto& c : cases) {
    RegistryBackup::Clear();
    CreateFolders(c.folder.substr(0, 2), c.folder.substr(3));
    const std::wstring copy = c.folder + L"\\waymark.exe";
    ASSERT_TRUE(CopyFileW(WaymarkProgram().c_str(), copy.c_str(), FALSE)) << Narrow(copy);
    const ProcessResult result = RunProgram(copy, c.args);
    EXPECT_EQ(result.exitCode, 0u) << Narrow(copy);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, Crlf(ReadMessage()));

    PathRegistry registry;
    ::testing::internal::CaptureStderr();  // the lists left null are reported
    EXPECT_EQ(registry.LoadFrom(registryFile), LoadOutcome::kLoaded);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(registry.CurrentRuntimePath(), c.runtime) << Narrow(copy);
  }
  RemoveTree(nestedRoot);
  RemoveTree(driveRoot);
}

}  // namespace

}  // namespace waymark
