// Whole-file reading and writing, folders, and the atomic replacement, in a
// temporary folder of the build's own platform.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file_system.h"
#include "file_utils.h"
#include "temp_folder.h"

namespace waymark {

namespace {

#ifdef _WIN32
const char* const kLineEnd = "\r\n";
#else
const char* const kLineEnd = "\n";
#endif

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.ok()); }

  std::string Bytes(const std::string& path) {
    int32_t size = -1;
    const std::unique_ptr<char[]> bytes = ReadFileBytes(path, &size);
    if (bytes == nullptr) {
      return "<unreadable>";
    }
    return std::string(bytes.get(), static_cast<size_t>(size));
  }

  TempFolder folder;
};

TEST_F(FileTest, ReadTextFileTurnsCrLfIntoLf) {
  const struct {
    std::string onDisk;
    std::string text;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"\r\n", "\n"},
      {"a\r\r\nb", "a\r\nb"},  // CR CR LF becomes CR LF
      {"a\rb\r", "a\rb\r"},    // a lone CR stays
      {"\n\r\n\n", "\n\n\n"},
      {"x", "x"},
      {std::string("a\0\r\nb", 5), std::string("a\0\nb", 4)},
  };
  for (const auto& c : cases) {
    folder.PutBytes("f.txt", c.onDisk);
    EXPECT_EQ(ReadTextFile(folder.Path("f.txt")), c.text);
  }
}

TEST_F(FileTest, MissingAndEmptyFilesReadAsNothing) {
  folder.PutBytes("empty", "");
  int32_t size = 123;
  EXPECT_EQ(ReadFileBytes(folder.Path("empty"), &size), nullptr);
  EXPECT_EQ(ReadFileBytes(folder.Path("missing"), &size), nullptr);
  EXPECT_EQ(size, 123);                                     // not written on failure
  EXPECT_EQ(ReadFileBytes(folder.Path(), &size), nullptr);  // a folder
  EXPECT_EQ(ReadTextFile(folder.Path("empty")), "");
  EXPECT_EQ(ReadTextFile(folder.Path("missing")), "");
}

TEST_F(FileTest, WrittenTextUsesTheTextModeLineEndAndReadsBackEqual) {
  const std::string path = folder.Path("out.txt");
  for (const std::string text : {"one line", "a\nb\n", "\n\n{\n   \"x\" : 1\n}\n", "tab\there\r"}) {
    ASSERT_TRUE(WriteTextFile(path, text.c_str()));
    std::string expected;
    for (char c : text) {
      expected += c == '\n' ? std::string(kLineEnd) : std::string(1, c);
    }
    EXPECT_EQ(Bytes(path), expected);
    EXPECT_EQ(ReadTextFile(path), text);
  }
  // A shorter text replaces a longer one completely.
  ASSERT_TRUE(WriteTextFile(path, "z"));
  EXPECT_EQ(Bytes(path), "z");
  EXPECT_FALSE(WriteTextFile(folder.Path("no\\such\\folder.txt"), "x"));
}

TEST_F(FileTest, ReplaceTextFileWritesTheSameBytesAndLeavesNoTemporaryFile) {
  const std::string path = folder.Path("reg.json");
  ASSERT_TRUE(ReplaceTextFile(path, "new\nfile\n"));  // no file before
  EXPECT_EQ(Bytes(path), std::string("new") + kLineEnd + "file" + kLineEnd);
  folder.PutBytes("reg.json", "old content that is longer than the new one");
  ASSERT_TRUE(ReplaceTextFile(path, "{}\n"));
  EXPECT_EQ(Bytes(path), std::string("{}") + kLineEnd);
  EXPECT_EQ(folder.List(), std::vector<std::string>{"reg.json"});
}

TEST_F(FileTest, FailedReplacementLeavesTheTargetAndNoTemporaryFile) {
  // A non-empty folder cannot be replaced by a file: the move fails after
  // the temporary file was written.
  ASSERT_TRUE(MakeDirectory(folder.Path("reg.json").c_str()));
  folder.PutBytes("reg.json\\inside", "keep");
  EXPECT_FALSE(ReplaceTextFile(folder.Path("reg.json"), "text\n"));
  EXPECT_EQ(folder.List(), std::vector<std::string>{"reg.json"});
  EXPECT_EQ(folder.List("reg.json"), std::vector<std::string>{"inside"});

  // The temporary file cannot even be created.
  EXPECT_FALSE(ReplaceTextFile(folder.Path("missing\\reg.json"), "text\n"));
  EXPECT_EQ(folder.List(), std::vector<std::string>{"reg.json"});
}

// The claim that orders the edits, on this platform's system layer: one
// holder at a time, nothing left when it is let go, and a lock file that
// nobody holds (left by a power cut) is simply taken.
TEST_F(FileTest, AClaimHasOneHolderAndLeavesNoFile) {
  const std::string lock = folder.Path("registry.lock");
  ClaimObstacle obstacle = ClaimObstacle::kUnknown;
  ClaimToken first = kNoClaim;
  ASSERT_EQ(fs_system::TakeClaim(lock, &first, &obstacle), FileStep::kDone);
  ClaimToken second = kNoClaim;
  EXPECT_EQ(fs_system::TakeClaim(lock, &second, &obstacle), FileStep::kBusy);
  EXPECT_EQ(second, kNoClaim);
  fs_system::ReleaseClaim(lock, first);
  EXPECT_EQ(folder.List(), std::vector<std::string>{});

  ASSERT_EQ(fs_system::TakeClaim(lock, &second, &obstacle), FileStep::kDone)
      << "after the first let go";
  fs_system::ReleaseClaim(lock, second);

  folder.PutBytes("registry.lock", "left by a power cut");
  ClaimToken third = kNoClaim;
  ASSERT_EQ(fs_system::TakeClaim(lock, &third, &obstacle), FileStep::kDone);
  fs_system::ReleaseClaim(lock, third);
  EXPECT_EQ(folder.List(), std::vector<std::string>{});

  // A folder that is not there cannot hold a claim: no waiting for it.
  ClaimToken none = kNoClaim;
  EXPECT_EQ(fs_system::TakeClaim(folder.Path("missing\\registry.lock"), &none, &obstacle),
            FileStep::kFailed);
}

TEST_F(FileTest, QueryPathEntryTellsWhatIsThere) {
  folder.PutBytes("empty", "");
  folder.PutBytes("full", "x");
  EXPECT_EQ(QueryPathEntry(folder.Path("missing")), PathEntry::kNone);
  EXPECT_EQ(QueryPathEntry(folder.Path("empty")), PathEntry::kEmptyFile);
  EXPECT_EQ(QueryPathEntry(folder.Path("full")), PathEntry::kNonEmptyFile);
  EXPECT_EQ(QueryPathEntry(folder.Path()), PathEntry::kOther);
}

TEST_F(FileTest, IsDirectory) {
  folder.PutBytes("file", "x");
  EXPECT_TRUE(IsDirectory(folder.Path()));
  EXPECT_TRUE(IsDirectory(folder.Path() + "\\"));
  EXPECT_TRUE(IsDirectory(folder.Path() + "/"));
  EXPECT_FALSE(IsDirectory(folder.Path("file")));
  EXPECT_FALSE(IsDirectory(folder.Path("missing")));
  EXPECT_FALSE(IsDirectory(""));
}

TEST_F(FileTest, MakeDirectory) {
  folder.PutBytes("file", "x");
  EXPECT_TRUE(MakeDirectory(folder.Path("new").c_str()));
  EXPECT_TRUE(IsDirectory(folder.Path("new")));
  EXPECT_TRUE(MakeDirectory(folder.Path("new").c_str()));    // exists already
  EXPECT_TRUE(MakeDirectory(folder.Path("file").c_str()));   // a file of that name counts too
  EXPECT_FALSE(MakeDirectory(folder.Path("a\\b").c_str()));  // parent missing
  EXPECT_FALSE(MakeDirectory(""));
}

TEST_F(FileTest, CreateDirectoriesCreatesEveryMissingParent) {
  EXPECT_TRUE(CreateDirectories(folder.Path("r\\a\\b").c_str()));
  EXPECT_TRUE(IsDirectory(folder.Path("r\\a\\b")));
  EXPECT_TRUE(CreateDirectories(folder.Path("r\\a").c_str()));  // exists: nothing to do
  EXPECT_TRUE(CreateDirectories(folder.Path("r\\a\\c\\d\\e").c_str()));
  EXPECT_EQ(folder.List("r\\a"), (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(CreateDirectories(""));

  // A file in the way: the intermediate creation fails silently and so does
  // the last one.
  folder.PutBytes("blocker", "x");
  EXPECT_FALSE(CreateDirectories(folder.Path("blocker\\x\\y").c_str()));
}

}  // namespace

}  // namespace waymark
