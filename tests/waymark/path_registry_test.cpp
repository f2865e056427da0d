// The registry document: list rules, the JSON text it reads and writes, and
// loading and saving a file in a temporary folder.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "path_registry.h"
#include "file_system.h"
#include "file_utils.h"
#include "local_app_data.h"
#include "path_utils.h"
#include "temp_folder.h"

namespace waymark {

namespace {

using Lists = std::vector<std::string>;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The registry text as ToText renders it: members in sorted order, a three-space indent, empty
// lists as null, and a fixed jsonid and version. Several tests compare whole outputs against it.
const char* const kExample =
    "{\n"
    "   \"config\" : null,\n"
    "   \"external_drivers\" : [ \"D:\\\\Drivers\\\\tracker\" ],\n"
    "   \"jsonid\" : \"waymark\",\n"
    "   \"log\" : null,\n"
    "   \"runtime\" : [ \"C:\\\\VR\" ],\n"
    "   \"version\" : 1\n"
    "}\n";

// One list of the saved text, read back with jsoncpp itself.
Lists SavedList(const PathRegistry& registry, const char* member) {
  Json::Value root;
  Json::Reader reader;
  // Parsing the saved text back with jsoncpp keeps the list tests independent of layout. A member
  // written as null iterates as no elements and gives an empty list.
  EXPECT_TRUE(reader.parse(registry.ToText(), root));
  Lists list;
  for (const Json::Value& entry : root[member]) {
    // Every saved entry is a string, since a load turns elements of other types into text.
    list.push_back(entry.asString());
  }
  return list;
}

// A registry loaded from text, with whatever it printed.
struct Loaded {
  PathRegistry registry;
  LoadOutcome outcome;
  // Everything the load printed to stderr, so tests can compare the exact warnings.
  std::string messages;
};

void LoadText(Loaded& loaded, const std::string& text) {
  CaptureStderr();
  // The name C:\reg.vrpath is only used in messages; no file is read.
  loaded.outcome = loaded.registry.LoadFromText(text, "C:\\reg.vrpath");
  loaded.messages = GetCapturedStderr();
}

std::string JsonList(const Lists& list) {
  Json::Value array(Json::arrayValue);
  for (const std::string& entry : list) {
    array.append(entry);
  }
  // FastWriter gives the array compact on one line, which is enough to splice into a small JSON
  // text.
  return Json::FastWriter().write(array);
}

TEST(RegistryText, WritesTheDocumentedExampleExactly) {
  PathRegistry registry;
  registry.SetCurrentRuntimePath("C:\\VR");
  registry.AddDriver("D:\\Drivers\\tracker");
  // Built through the setters rather than loaded, so only the writer is tested: runtime and
  // drivers are filled, and config and log stay null.
  EXPECT_EQ(registry.ToText(), kExample);
}

TEST(RegistryText, EmptyListsAreWrittenAsNull) {
  EXPECT_EQ(PathRegistry().ToText(),
            "{\n"
            "   \"config\" : null,\n"
            "   \"external_drivers\" : null,\n"
            "   \"jsonid\" : \"waymark\",\n"
            "   \"log\" : null,\n"
            "   \"runtime\" : null,\n"
            "   \"version\" : 1\n"
            "}\n");
}

// Cuts out the external_drivers member, from its indent up to the jsonid member that follows it in
// sorted order. It relies on both markers being present in the text.
std::string DriversLine(const std::string& text) {
  const size_t start = text.find("   \"external_drivers\"");
  const size_t end = text.find("   \"jsonid\"");
  return text.substr(start, end - start);
}

TEST(RegistryText, LongArraysGoOneElementPerLine) {
  // 25 short paths: one per line. (With strings the 74-column margin is
  // always reached before the 25-element limit: see the next test.)
  PathRegistry registry;
  std::string expected = "   \"external_drivers\" : [\n";
  for (int i = 0; i < 25; ++i) {
    // i runs from 0 to 24, giving C:\a through C:\y. In the expected text each backslash is
    // doubled as JSON escapes it, and only the last element has no comma.
    const std::string path = "C:\\" + std::string(1, static_cast<char>('a' + i));
    registry.AddDriver(path.c_str());
    expected += "      \"C:\\\\" + path.substr(3) + (i == 24 ? "\"\n" : "\",\n");
  }
  expected += "   ],\n";
  EXPECT_EQ(DriversLine(registry.ToText()), expected);
}

TEST(RegistryText, ArraysReachingTheRightMarginGoOneElementPerLine) {
  // The one-line form "[ "C:\\aaa…" ]" is 4 characters plus the quoted,
  // escaped entry: one line while shorter than 74.
  const std::string fits = "C:\\" + std::string(63, 'a');  // quoted: 69, line: 73
  const std::string breaks = fits + "a";                   // quoted: 70, line: 74
  PathRegistry one;
  one.AddDriver(fits.c_str());
  // How the 69 is made up: two quotes, C and the colon, the backslash written as two characters,
  // and 63 letters.
  EXPECT_EQ(DriversLine(one.ToText()),
            "   \"external_drivers\" : [ \"C:\\\\" + std::string(63, 'a') + "\" ],\n");
  PathRegistry other;
  other.AddDriver(breaks.c_str());
  EXPECT_EQ(DriversLine(other.ToText()),
            "   \"external_drivers\" : [\n      \"C:\\\\" + std::string(64, 'a') + "\"\n   ],\n");
  // Many empty entries: "[ " + 17 times "\"\"" + 16 times ", " + " ]" is 70
  // columns; an 18th makes it 74.
  std::vector<std::string> empties(17, "");
  // Loaded from text because AddDriver drops an entry equal to one already present, while a load
  // keeps duplicates, as the count of 17 confirms.
  Loaded loaded17;
  LoadText(loaded17, "{ \"external_drivers\": " + JsonList(empties) + " }");
  EXPECT_EQ(loaded17.registry.DriverCount(), 17u);
  // With 17 empties the line is 2 + 34 + 32 + 2 = 70 columns, under the margin, so the array stays
  // on one line.
  EXPECT_EQ(loaded17.registry.ToText().find("   \"external_drivers\" : [\n"), std::string::npos);
  empties.push_back("");
  Loaded loaded18;
  LoadText(loaded18, "{ \"external_drivers\": " + JsonList(empties) + " }");
  // With 18 empties the line would be 2 + 36 + 34 + 2 = 74 columns, which reaches the margin, so
  // each element goes on its own line.
  EXPECT_NE(loaded18.registry.ToText().find("   \"external_drivers\" : [\n      \"\",\n"),
            std::string::npos);
  // Two short paths share a line.
  PathRegistry two;
  two.AddDriver("C:\\a");
  two.AddDriver("C:\\b");
  // Short entries share one line, separated by a comma and a space.
  EXPECT_EQ(DriversLine(two.ToText()), "   \"external_drivers\" : [ \"C:\\\\a\", \"C:\\\\b\" ],\n");
}

TEST(RegistryText, ReadsTheExampleBack) {
  Loaded loaded;
  LoadText(loaded, kExample);
  EXPECT_EQ(loaded.outcome, LoadOutcome::kLoaded);
  // The example's null config and log are each reported as not an array, yet the load still
  // succeeds. Runtime and drivers are read without a message.
  EXPECT_EQ(loaded.messages,
            "VR Path Registry node config is not an array\n"
            "VR Path Registry node log is not an array\n");
  EXPECT_EQ(loaded.registry.CurrentRuntimePath(), "C:\\VR");
  EXPECT_EQ(loaded.registry.CurrentConfigPath(), "");
  EXPECT_EQ(loaded.registry.CurrentLogPath(), "");
  ASSERT_EQ(loaded.registry.DriverCount(), 1u);
  EXPECT_EQ(loaded.registry.DriverAt(0), "D:\\Drivers\\tracker");
  // An index past the end gives an empty string rather than failing.
  EXPECT_EQ(loaded.registry.DriverAt(1), "");
  // Loading and then writing reproduces the example byte for byte.
  EXPECT_EQ(loaded.registry.ToText(), kExample);
}

TEST(RegistryText, ElementsOfOtherTypesBecomeTheirText) {
  Loaded loaded;
  // Each element becomes text: numbers and booleans as written, 1.5 kept, and null, arrays and
  // objects as empty strings.
  LoadText(loaded,
           R"({ "runtime": [ "a", 5, -3, true, false, null, [ "x" ], { "y": 1 }, 1.5, "" ] })");
  EXPECT_EQ(loaded.outcome, LoadOutcome::kLoaded);
  EXPECT_EQ(SavedList(loaded.registry, "runtime"),
            (Lists{"a", "5", "-3", "true", "false", "", "", "", "1.5", ""}));
}

TEST(RegistryText, MembersThatAreNoArrays) {
  const struct {
    const char* text;
    const char* messages;
  } cases[] = {
      {R"({ "runtime": "C:\\a" })", "VR Path Registry node runtime is not an array\n"},
      {R"({ "runtime": 5 })", "VR Path Registry node runtime is not an array\n"},
      {R"({ "runtime": null })", "VR Path Registry node runtime is not an array\n"},
      {R"({ "runtime": { "a": [] } })", "VR Path Registry node runtime is not an array\n"},
      {R"({ "log": 1, "config": 2, "runtime": 3 })",
       "VR Path Registry node runtime is not an array\n"
       "VR Path Registry node config is not an array\n"
       "VR Path Registry node log is not an array\n"},
      // The driver list is quietly skipped instead.
      {R"({ "external_drivers": "C:\\d" })", ""},
      {R"({ "external_drivers": null })", ""},
      {R"({ })", ""},
  };
  // Each case must load as kLoaded with every list empty. Runtime, config and log are reported in
  // that order, whatever order the text uses; external_drivers is never reported.
  for (const auto& c : cases) {
    Loaded loaded;
    LoadText(loaded, c.text);
    EXPECT_EQ(loaded.outcome, LoadOutcome::kLoaded) << c.text;
    EXPECT_EQ(loaded.messages, c.messages) << c.text;
    EXPECT_EQ(loaded.registry.ToText(), PathRegistry().ToText()) << c.text;
  }
}

TEST(RegistryText, ForeignMembersCommentsAndVersionAreNotKept) {
  Loaded loaded;
  // The reader accepts line and block comments. Version 7, the other jsonid and the unknown member
  // are dropped, so the output carries the fixed jsonid and version 1.
  LoadText(loaded,
           "// written by hand\n"
           "{ \"version\": 7, \"jsonid\": \"other\", \"mine\": [ 1 ],\n"
           "  /* drivers */ \"external_drivers\": [ \"D:\\\\Drivers\\\\tracker\" ],\n"
           "  \"runtime\": [ \"C:\\\\VR\" ], \"config\": null, \"log\": null }\n");
  EXPECT_EQ(loaded.outcome, LoadOutcome::kLoaded);
  EXPECT_EQ(loaded.registry.ToText(), kExample);
}

TEST(RegistryText, TextThatIsNoRegistryIsUnusableAndChangesNothing) {
  // Deeper than jsoncpp's nesting limit (1000), where its reader throws.
  static const std::string tooDeep = "{ \"runtime\": " + std::string(1200, '[');
  const struct {
    const char* text;
    const char* report;  // what follows "Unable to parse C:\reg.vrpath: "
  } cases[] = {
      {"{ \"runtime\": [ \"C:\\\\a\" ", nullptr},  // jsoncpp's own report
      {"not json", nullptr},
      {"   \n", nullptr},
      {"[ \"C:\\\\a\" ]", "the top-level value is not an object\n"},
      {"\"C:\\\\a\"", "the top-level value is not an object\n"},
      {"42", "the top-level value is not an object\n"},
      {tooDeep.c_str(), nullptr},
  };
  // Each load runs on a registry already holding D:\kept, so the test shows that a refused text
  // leaves the lists as they were.
  for (const auto& c : cases) {
    Loaded loaded;
    loaded.registry.AddDriver("D:\\kept");
    LoadText(loaded, c.text);
    EXPECT_EQ(loaded.outcome, LoadOutcome::kUnusable) << std::string(c.text).substr(0, 40);
    const std::string prefix = "Unable to parse C:\\reg.vrpath: ";
    EXPECT_EQ(loaded.messages.substr(0, prefix.size()), prefix) << c.text;
    // A fixed report is checked whole. For jsoncpp's own report only its presence is checked, by
    // requiring more than a couple of characters after the prefix.
    if (c.report != nullptr) {
      EXPECT_EQ(loaded.messages, prefix + c.report + "\n");
    } else {
      EXPECT_GT(loaded.messages.size(), prefix.size() + 2) << "the parser's report is missing";
    }
    EXPECT_EQ(SavedList(loaded.registry, "external_drivers"), Lists{"D:\\kept"});
  }
}

// --- List rules -------------------------------------------------------------

struct EditCase {
  // The list loaded before the edit, the path passed to the edit, and the list expected after it.
  Lists before;
  const char* path;
  Lists after;
};

TEST(RegistryLists, SettingAFolderMakesItTheMostRecent) {
  // Setting moves only the first exact match to the front, and a later duplicate stays in place. A
  // path that differs only in case or a trailing separator counts as new, and so does the empty
  // path.
  const EditCase cases[] = {
      {{"C:\\a", "C:\\b", "C:\\c"}, "C:\\b", {"C:\\b", "C:\\a", "C:\\c"}},
      {{}, "C:\\b", {"C:\\b"}},
      {{"X", "C:\\a", "Y", "C:\\a"}, "C:\\a", {"C:\\a", "X", "Y", "C:\\a"}},
      {{"C:\\a", "C:\\b"}, "C:\\a", {"C:\\a", "C:\\b"}},
      {{"C:\\VR"}, "c:\\vr", {"c:\\vr", "C:\\VR"}},  // exact bytes: no case folding
      {{"C:\\VR"}, "C:\\VR\\", {"C:\\VR\\", "C:\\VR"}},
      {{"C:\\a"}, "", {"", "C:\\a"}},
  };
  // The three lists follow the same rule, each in its own member.
  const struct {
    const char* member;
    // A pointer to the setter, so the same cases run against each of the three lists.
    void (PathRegistry::*set)(const char*);
  } lists[] = {
      {"runtime", &PathRegistry::SetCurrentRuntimePath},
      {"config", &PathRegistry::SetCurrentConfigPath},
      {"log", &PathRegistry::SetCurrentLogPath},
  };
  for (const auto& list : lists) {
    for (const EditCase& c : cases) {
      Loaded loaded;
      LoadText(loaded, std::string("{ \"") + list.member + "\": " + JsonList(c.before) + " }");
      (loaded.registry.*list.set)(c.path);
      EXPECT_EQ(SavedList(loaded.registry, list.member), c.after) << list.member << " " << c.path;
      // Each edit must leave the other lists empty, including the driver list.
      for (const char* other : {"runtime", "config", "log", "external_drivers"}) {
        if (std::string(other) != list.member) {
          EXPECT_EQ(SavedList(loaded.registry, other), Lists{})
              << list.member << " touched " << other;
        }
      }
    }
  }
}

TEST(RegistryLists, AddDriverAppendsOnlyNewFolders) {
  // An entry is appended at the end only when no exact equal is present. Case and a trailing
  // separator make a different entry, and the empty path is treated like any other.
  const EditCase cases[] = {
      {{}, "D:\\X", {"D:\\X"}},
      {{"D:\\X", "D:\\Y"}, "D:\\X", {"D:\\X", "D:\\Y"}},
      {{"D:\\X"}, "D:\\X\\", {"D:\\X", "D:\\X\\"}},
      {{"D:\\X"}, "d:\\x", {"D:\\X", "d:\\x"}},
      {{"D:\\X"}, "", {"D:\\X", ""}},
      {{"D:\\X", ""}, "", {"D:\\X", ""}},
  };
  for (const EditCase& c : cases) {
    Loaded loaded;
    LoadText(loaded, "{ \"external_drivers\": " + JsonList(c.before) + " }");
    loaded.registry.AddDriver(c.path);
    EXPECT_EQ(SavedList(loaded.registry, "external_drivers"), c.after) << c.path;
  }
}

TEST(RegistryLists, RemoveDriverTakesOutTheFirstEqualEntryOnly) {
  // Only the first exact match is removed. A missing or differently cased path changes nothing,
  // and an empty string removes an empty entry.
  const EditCase cases[] = {
      {{"A", "B", "C"}, "B", {"A", "C"}}, {{"A", "B", "A"}, "A", {"B", "A"}},
      {{"A", "B"}, "Z", {"A", "B"}},      {{"A", "B"}, "a", {"A", "B"}},
      {{"A", "", "B"}, "", {"A", "B"}},   {{}, "A", {}},
  };
  for (const EditCase& c : cases) {
    Loaded loaded;
    LoadText(loaded, "{ \"external_drivers\": " + JsonList(c.before) + " }");
    loaded.registry.RemoveDriver(c.path);
    EXPECT_EQ(SavedList(loaded.registry, "external_drivers"), c.after) << c.path;
    EXPECT_EQ(loaded.registry.DriverCount(), c.after.size());
    // DriverAt at DriverCount is one past the end and must give an empty string.
    EXPECT_EQ(loaded.registry.DriverAt(loaded.registry.DriverCount()), "");
  }
}

// --- The file ---------------------------------------------------------------

class RegistryFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.ok()); }

  std::string FileBytes(const std::string& relative) {
    // Read in binary mode so that line ends are seen exactly as stored on disk.
    std::ifstream in(folder.Native(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Captures stderr around LoadFrom, so messages gets exactly what the load printed.
  LoadOutcome LoadFile(PathRegistry& registry, const std::string& path, std::string& messages) {
    CaptureStderr();
    const LoadOutcome outcome = registry.LoadFrom(path);
    messages = GetCapturedStderr();
    return outcome;
  }

  TempFolder folder;
};

TEST_F(RegistryFile, LoadOutcomes) {
  ASSERT_TRUE(MakeDirectory(folder.Path("folder.vrpath").c_str()));
  folder.PutBytes("empty.vrpath", "");
  folder.PutBytes("broken.vrpath", "{ \"runtime\": [");
  // A top-level null loads as an empty registry, unlike a number, string or array, which are
  // refused as not an object.
  folder.PutBytes("null.vrpath", "null");
  folder.PutBytes("good.vrpath", "{ \"runtime\": [ \"C:\\\\VR\" ] }");
  const struct {
    const char* name;
    LoadOutcome outcome;
    const char* messageStart;
  } cases[] = {
      {"missing.vrpath", LoadOutcome::kNoFile, "Unable to read VR Path Registry from "},
      {"empty.vrpath", LoadOutcome::kNoFile, "Unable to read VR Path Registry from "},
      {"folder.vrpath", LoadOutcome::kUnusable, "Unable to read VR Path Registry from "},
      {"broken.vrpath", LoadOutcome::kUnusable, "Unable to parse "},
      {"null.vrpath", LoadOutcome::kLoaded, ""},  // no members: empty lists
      {"good.vrpath", LoadOutcome::kLoaded, ""},
  };
  for (const auto& c : cases) {
    PathRegistry registry;
    std::string messages;
    const std::string path = folder.Path(c.name);
    EXPECT_EQ(LoadFile(registry, path, messages), c.outcome) << c.name;
    if (*c.messageStart == 0) {
      EXPECT_EQ(messages, "") << c.name;
    } else {
      // The message is compared only up to and including the path, so any wording after the path
      // is left unchecked.
      EXPECT_EQ(messages.substr(0, messages.find(path) + path.size()), c.messageStart + path)
          << c.name;
    }
  }
  PathRegistry missing;
  std::string messages;
  LoadFile(missing, folder.Path("missing.vrpath"), messages);
  // The missing-file message is the prefix, the path and a newline, with nothing more.
  EXPECT_EQ(messages,
            "Unable to read VR Path Registry from " + folder.Path("missing.vrpath") + "\n");
}

TEST_F(RegistryFile, CrLfAndLfFilesReadAlike) {
  // Builds the CRLF form of the example by hand. Both forms must load to the same document, and
  // each must write back the LF example.
  std::string crlf;
  for (char c : std::string(kExample)) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  folder.PutBytes("lf.vrpath", kExample);
  folder.PutBytes("crlf.vrpath", crlf);
  PathRegistry fromLf;
  PathRegistry fromCrLf;
  std::string messages;
  EXPECT_EQ(LoadFile(fromLf, folder.Path("lf.vrpath"), messages), LoadOutcome::kLoaded);
  EXPECT_EQ(LoadFile(fromCrLf, folder.Path("crlf.vrpath"), messages), LoadOutcome::kLoaded);
  EXPECT_EQ(fromCrLf.ToText(), kExample);
  EXPECT_EQ(fromLf.ToText(), kExample);
}

TEST_F(RegistryFile, SaveCreatesTheFoldersAndWritesTheTextInTextMode) {
  PathRegistry registry;
  registry.SetCurrentRuntimePath("C:\\VR");
  registry.AddDriver("D:\\Drivers\\tracker");
  CaptureStderr();
  // Neither local nor ambryx exists yet: SaveTo must create both folders and print nothing.
  ASSERT_TRUE(registry.SaveTo(folder.Path("local\\ambryx\\ambryxpaths.vrpath")));
  EXPECT_EQ(GetCapturedStderr(), "");
#ifdef _WIN32
  // On Windows the text is written in text mode, so each LF becomes CRLF on disk.
  std::string expected;
  for (char c : std::string(kExample)) {
    expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
#else
  const std::string expected = kExample;
#endif
  EXPECT_EQ(FileBytes("local\\ambryx\\ambryxpaths.vrpath"), expected);
  // Only the target remains; no temporary file is left beside it.
  EXPECT_EQ(folder.List("local\\ambryx"), Lists{"ambryxpaths.vrpath"});

  // Saved and loaded again: the same document, the same bytes.
  PathRegistry again;
  std::string messages;
  EXPECT_EQ(LoadFile(again, folder.Path("local\\ambryx\\ambryxpaths.vrpath"), messages),
            LoadOutcome::kLoaded);
  // A second save over the existing file gives identical bytes.
  ASSERT_TRUE(again.SaveTo(folder.Path("local\\ambryx\\ambryxpaths.vrpath")));
  EXPECT_EQ(FileBytes("local\\ambryx\\ambryxpaths.vrpath"), expected);
}

TEST_F(RegistryFile, SaveFailuresNameTheRegistryAndLeaveNoTemporaryFile) {
  folder.PutBytes("blocker", "a file where a folder should be");
  PathRegistry registry;
  CaptureStderr();
  // The file named blocker stands where a folder is needed, so creating the folder fails. The
  // message names the folder SaveTo tried to create, not the registry file.
  EXPECT_FALSE(registry.SaveTo(folder.Path("blocker\\ambryx\\ambryxpaths.vrpath")));
  EXPECT_EQ(GetCapturedStderr(),
            "Unable to create path registry directory " + folder.Path("blocker\\ambryx") + "\n");

  // The file's name is taken by a folder that is not empty: the temporary
  // file is written, the replacement fails.
  const std::string path = folder.Path("reg\\ambryxpaths.vrpath");
  // A non-empty folder with the file's name makes the final move fail after the temporary file was
  // written. The message names the registry path, and the listing shows no temporary file left
  // behind.
  ASSERT_TRUE(CreateDirectories(folder.Path("reg\\ambryxpaths.vrpath\\sub").c_str()));
  CaptureStderr();
  EXPECT_FALSE(registry.SaveTo(path));
  EXPECT_EQ(GetCapturedStderr(), "Unable to write VR path registry to " + path + "\n");
  EXPECT_EQ(folder.List("reg"), Lists{"ambryxpaths.vrpath"});
}

// An entry that is not UTF-8 (a registry once saved by an editor in
// another encoding) would come out of the writer garbled: an edit refuses
// the file as it refuses one it cannot parse, naming the list and the
// entry, and leaves it byte for byte. Reading it (show) still works.
TEST_F(RegistryFile, AnEditRefusesARegistryWithAnEntryThatIsNotUtf8) {
  // Each case puts an invalid byte sequence in a different list and position. Positions are
  // counted from 1, and the log case also holds a valid non-ASCII runtime entry.
  const struct {
    std::string content;
    const char* member;
    int position;
  } cases[] = {
      {"{ \"external_drivers\": [ \"C:\\\\J\xF6rg\\\\qiro\" ] }", "external_drivers", 1},
      {"{ \"runtime\": [ \"C:\\\\VR\", \"C:\\\\\xC3\" ] }", "runtime", 2},
      {"{ \"config\": [ \"C:\\\\a\", \"C:\\\\b\", \"\xC0\xAF\" ] }", "config", 3},
      {"{ \"log\": [ \"\xED\xA0\x80\" ], \"runtime\": [ \"C:\\\\J\xC3\xB6rg\" ] }", "log", 1},
  };
  for (const auto& c : cases) {
    folder.PutBytes("ambryxpaths.vrpath", c.content);
    const std::string path = folder.Path("ambryxpaths.vrpath");
    CaptureStderr();
    // Every case makes the same edit, adding C:\new. The edit must be refused as kUnusable, with
    // the file left byte for byte.
    const EditOutcome outcome =
        EditRegistryFile(path, [](PathRegistry& r) { r.AddDriver("C:\\new"); });
    const std::string messages = GetCapturedStderr();
    EXPECT_EQ(outcome, EditOutcome::kUnusable) << c.member;
    // Only the text from "Unable to parse" onward is compared, so anything printed before it is
    // left unchecked.
    EXPECT_EQ(messages.substr(messages.find("Unable to parse")),
              "Unable to parse " + path + ": entry " + std::to_string(c.position) + " of \"" +
                  c.member + "\" is not valid UTF-8 text\n")
        << c.member;
    EXPECT_EQ(FileBytes("ambryxpaths.vrpath"), c.content) << c.member;
    EXPECT_EQ(folder.List(), Lists{"ambryxpaths.vrpath"}) << c.member;
    PathRegistry shown;
    std::string ignored;
    // A plain load of the same file still succeeds, so the refusal applies only to the edit.
    EXPECT_EQ(LoadFile(shown, path, ignored), LoadOutcome::kLoaded) << c.member;
  }
  // Letters outside ASCII in UTF-8 are edited as any other.
  folder.PutBytes("ambryxpaths.vrpath", "{ \"runtime\": [ \"C:\\\\J\xC3\xB6rg\" ] }");
  CaptureStderr();
  EXPECT_EQ(EditRegistryFile(folder.Path("ambryxpaths.vrpath"),
                             [](PathRegistry& r) { r.AddDriver("C:\\new"); }),
            EditOutcome::kSaved);
  GetCapturedStderr();
  EXPECT_NE(FileBytes("ambryxpaths.vrpath").find("C:\\\\J\\u00f6rg"), std::string::npos);
}

// A registry that an editor saved with UTF-8's byte-order mark is read
// (show) and edited like any other, and keeps its mark when written back;
// one without a mark gets none. Not a mark: the same bytes later in the
// file, or only part of the mark.
TEST_F(RegistryFile, AByteOrderMarkIsReadPastAndKept) {
  // Only these three bytes, at the very start of the file, count as the mark.
  const std::string mark = "\xEF\xBB\xBF";
#ifdef _WIN32
  const std::string lineEnd = "\r\n";
#else
  const std::string lineEnd = "\n";
#endif
  // kExample with one more driver, as the edit writes it.
  const std::string edited =
      "{" + lineEnd + "   \"config\" : null," + lineEnd +
      "   \"external_drivers\" : [ \"D:\\\\Drivers\\\\tracker\", \"C:\\\\new\" ]," + lineEnd +
      "   \"jsonid\" : \"waymark\"," + lineEnd + "   \"log\" : null," + lineEnd +
      "   \"runtime\" : [ \"C:\\\\VR\" ]," + lineEnd + "   \"version\" : 1" + lineEnd + "}" +
      lineEnd;
  const struct {
    const char* name;
    std::string content;
    LoadOutcome loaded;
    EditOutcome outcome;
    std::string after;  // the file after an edit that adds C:\new
  } cases[] = {
      {"with a mark", mark + kExample, LoadOutcome::kLoaded, EditOutcome::kSaved, mark + edited},
      {"without a mark", kExample, LoadOutcome::kLoaded, EditOutcome::kSaved, edited},
      {"half a mark", "\xEF\xBB" + std::string(kExample), LoadOutcome::kUnusable,
       EditOutcome::kUnusable, "\xEF\xBB" + std::string(kExample)},
      {"a mark after a space", " " + mark + kExample, LoadOutcome::kUnusable,
       EditOutcome::kUnusable, " " + mark + kExample},
  };
  // For each case, the load must give the expected outcome. An edit adding C:\new must then give
  // its outcome and leave exactly the expected bytes, with no other file in the folder. In refused
  // cases the file is unchanged.
  for (const auto& c : cases) {
    folder.PutBytes("ambryxpaths.vrpath", c.content);
    const std::string path = folder.Path("ambryxpaths.vrpath");
    PathRegistry shown;
    std::string messages;
    EXPECT_EQ(LoadFile(shown, path, messages), c.loaded) << c.name << ": " << messages;
    // The lists are checked only after a successful load.
    if (c.loaded == LoadOutcome::kLoaded) {
      EXPECT_EQ(shown.CurrentRuntimePath(), "C:\\VR") << c.name;
      EXPECT_EQ(shown.DriverAt(0), "D:\\Drivers\\tracker") << c.name;
    }
    CaptureStderr();
    const EditOutcome outcome =
        EditRegistryFile(path, [](PathRegistry& r) { r.AddDriver("C:\\new"); });
    messages = GetCapturedStderr();
    EXPECT_EQ(outcome, c.outcome) << c.name << ": " << messages;
    EXPECT_EQ(FileBytes("ambryxpaths.vrpath"), c.after) << c.name;
    EXPECT_EQ(folder.List(), Lists{"ambryxpaths.vrpath"}) << c.name;
  }
}

// A registry file that is a symbolic link (to a file kept elsewhere, or to
// another link) is edited through it: the link stays, the file it leads to
// gets the new text, and nothing is left beside either. Where no link can be
// made (wine makes none), the case is skipped; waymark_claim_test has a
// Unix link under wine.
TEST_F(RegistryFile, AnEditThroughASymbolicLinkReplacesTheFileItLeadsTo) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it names
  } cases[] = {
      {"a link", {{"ambryx/ambryxpaths.vrpath", "../kept/registry.vrpath"}}},
      {"a link to a link",
       {{"ambryx/ambryxpaths.vrpath", "../kept/middle.vrpath"},
        {"kept/middle.vrpath", "registry.vrpath"}}},
  };
  for (const auto& c : cases) {
    std::error_code error;
    // Clears the folders left by the previous case. Errors are ignored, since on the first pass
    // there is nothing to remove.
    std::filesystem::remove_all(folder.Native("ambryx"), error);
    std::filesystem::remove_all(folder.Native("kept"), error);
    ASSERT_TRUE(CreateDirectories(folder.Path("ambryx").c_str()));
    ASSERT_TRUE(CreateDirectories(folder.Path("kept").c_str()));
    folder.PutBytes("kept\\registry.vrpath", kExample);
    for (const auto& link : c.links) {
      // Targets are relative: ../kept/registry.vrpath resolves from the ambryx folder, and in the
      // second link registry.vrpath resolves from kept.
      std::filesystem::create_symlink(link.second, folder.Native(link.first), error);
      // The case is skipped if creation reports an error or the result is not a link.
      if (error || !std::filesystem::is_symlink(folder.Native(link.first))) {
        GTEST_SKIP() << "no symbolic link can be made here";
      }
    }
    CaptureStderr();
    const EditOutcome outcome = EditRegistryFile(folder.Path("ambryx\\ambryxpaths.vrpath"),
                                                 [](PathRegistry& r) { r.AddDriver("C:\\new"); });
    const std::string messages = GetCapturedStderr();
    EXPECT_EQ(outcome, EditOutcome::kSaved) << c.name << ": " << messages;
    for (const auto& link : c.links) {
      EXPECT_TRUE(std::filesystem::is_symlink(folder.Native(link.first))) << c.name;
      // The link's own target text must be unchanged, which shows the edit did not replace the
      // link with a plain file.
      EXPECT_EQ(std::filesystem::read_symlink(folder.Native(link.first)).string(), link.second)
          << c.name;
    }
    const std::string edited =
        "{\n"
        "   \"config\" : null,\n"
        "   \"external_drivers\" : [ \"D:\\\\Drivers\\\\tracker\", \"C:\\\\new\" ],\n"
        "   \"jsonid\" : \"waymark\",\n"
        "   \"log\" : null,\n"
        "   \"runtime\" : [ \"C:\\\\VR\" ],\n"
        "   \"version\" : 1\n"
        "}\n";
    EXPECT_EQ(FileBytes("kept\\registry.vrpath"), edited) << c.name;
    // Reading through the link gives the same bytes as the file it leads to.
    EXPECT_EQ(FileBytes("ambryx\\ambryxpaths.vrpath"), edited) << c.name;
    EXPECT_EQ(folder.List("ambryx"), Lists{"ambryxpaths.vrpath"}) << c.name;
    // kept must hold the target and, in the two-link case, the middle link; nothing else may be
    // left there.
    Lists kept = {"registry.vrpath"};
    if (c.links.size() > 1) {
      kept.insert(kept.begin(), "middle.vrpath");
    }
    EXPECT_EQ(folder.List("kept"), kept) << c.name;
  }
}

TEST(RegistryLocation, FileLiesInTheAmbryxFolderOfLocalAppData) {
  const std::string appData = os::LocalAppDataFolder();
#ifdef _WIN32
  ASSERT_FALSE(appData.empty());
  // The folder is ambryx under the local application data folder, with separators normalized. The
  // file path contains backslashes only.
  EXPECT_EQ(RegistryFolder(), NormalizeSeparators(JoinPath(appData, "ambryx")));
  EXPECT_EQ(RegistryFilePath(), RegistryFolder() + "\\ambryxpaths.vrpath");
  EXPECT_EQ(RegistryFilePath().find('/'), std::string::npos);
#else
  // No such folder outside Windows: no file name, and Load says so.
  EXPECT_EQ(RegistryFolder(), "");
  EXPECT_EQ(RegistryFilePath(), "");
  PathRegistry registry;
  CaptureStderr();
  // Load and Save both fail when there is no file name; only Load's message is checked.
  EXPECT_FALSE(registry.Load());
  EXPECT_EQ(GetCapturedStderr(), "Unable to determine VR Path Registry filename\n");
  EXPECT_FALSE(registry.Save());
#endif
}

}  // namespace

}  // namespace waymark
