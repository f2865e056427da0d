// Path string operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "path_utils.h"

namespace waymark {

namespace {

// One case for JoinPath; the cases with separator 0 come out with backslashes, the separator that
// PathSeparator returns on this build.
struct JoinCase {
  const char* first;
  const char* second;
  char separator;
  const char* expected;
};

TEST(PathStrings, JoinPath) {
  // Only the first part is trimmed: one trailing separator of either kind is replaced by the
  // chosen one ("C:\\a/" + "b" gives "C:\\a\\b"; "a\\" with '/' gives "a/b"). A leading separator
  // on the second part is kept, so it doubles. An empty first part returns the second as it is.
  const JoinCase cases[] = {
      {"", "x", 0, "x"},
      {"", "\\x/", 0, "\\x/"},  // second part untouched
      {"C:\\a\\", "b", 0, "C:\\a\\b"},
      {"C:\\a/", "b", 0, "C:\\a\\b"},
      {"C:\\a\\\\", "b", 0, "C:\\a\\\\b"},  // one trailing separator dropped
      {"C:\\a", "\\b", 0, "C:\\a\\\\b"},
      {"C:\\a", "b", '/', "C:\\a/b"},
      {"a\\", "b", '/', "a/b"},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(JoinPath(c.first, c.second, c.separator), c.expected)
        << "JoinPath(" << c.first << ", " << c.second << ")";
  }
}

TEST(PathStrings, NormalizeSeparators) {
  // Each '/' and '\\' becomes the separator one for one, so "//" turns into two backslashes rather
  // than one.
  EXPECT_EQ(NormalizeSeparators("a/b\\c//"), "a\\b\\c\\\\");
  EXPECT_EQ(NormalizeSeparators("a/b\\c", '/'), "a/b/c");
  EXPECT_EQ(NormalizeSeparators(""), "");
}

struct CollapseCase {
  const char* path;
  char separator;
  const char* expected;
};

TEST(PathStrings, CollapseDotSegments) {
  // A "." segment is dropped and a ".." removes the segment before it, keeping that segment's
  // separator ("C:\\x\\.." gives "C:\\"). A ".." that would climb past a drive or root empties the
  // result ("C:\\.." gives ""), while a UNC share keeps "\\\\srv\\". Mixed separators come out in
  // the one that is passed in.
  const CollapseCase cases[] = {
      {"a/./b", 0, "a\\b"},
      {"a\\.\\.\\.\\b", 0, "a\\b"},
      {"a\\.\\", 0, "a\\"},
      {"a\\.", 0, "a\\"},
      {".\\a", 0, "a"},
      {"..\\a", 0, "..\\a"},  // a leading ".." is never folded
      {"a\\..\\..\\b", 0, "..\\b"},
      {"..\\..\\x", 0, "x"},
      {"a\\..", 0, ""},
      {"C:\\x\\..", 0, "C:\\"},  // the separator before a final ".." stays
      {"C:\\x\\y\\..\\..", 0, "C:\\"},
      {"C:\\x\\..\\y", 0, "C:\\y"},
      {"C:\\..", 0, ""},
      {"\\..\\a", 0, ""},
      {"\\\\srv\\share\\..", 0, "\\\\srv\\"},
      {"a\\..b\\c", 0, "a\\..b\\c"},  // "..b" is a name, not a dot segment
      {"a\\b..\\c", 0, "a\\b..\\c"},
      {"\\.", 0, "\\."},  // too short for the trailing-dot rule
      {"", 0, ""},
      {"a\\.\\b/..", '/', "a/"},
  };
  for (const CollapseCase& c : cases) {
    EXPECT_EQ(CollapseDotSegments(c.path, c.separator), c.expected)
        << "CollapseDotSegments(" << c.path << ")";
  }
}

TEST(PathStrings, IsAbsolutePath) {
  // A path counts as absolute when any character, then ':', then either separator begins it
  // ("1:\\" too), or when two backslashes are followed by at least one more character.
  // Forward-slash forms such as "//server/share" and "/x/y" do not count.
  for (const char* path : {"C:\\", "C:/", "1:\\", "\\\\s", "\\\\srv\\share", "C:\\x\\..\\y"}) {
    EXPECT_TRUE(IsAbsolutePath(path)) << path;
  }
  for (const char* path :
       {"", "C:", "C:x", "\\\\", "\\a", "//server/share", "/x/y", "\\/x", "tmp"}) {
    EXPECT_FALSE(IsAbsolutePath(path)) << path;
  }
}

TEST(PathStrings, ParentFolder) {
  // The cut is made at the last separator. A path with none comes back unchanged, and "\\b" leaves
  // "".
  EXPECT_EQ(ParentFolder("C:\\a\\b.exe"), "C:\\a");
  EXPECT_EQ(ParentFolder("b.exe"), "b.exe");
  EXPECT_EQ(ParentFolder("\\b"), "");
  EXPECT_EQ(ParentFolder("C:/a/b"), "C:/a/b");  // only the separator argument counts
  EXPECT_EQ(ParentFolder("C:/a/b", '/'), "C:/a");
  EXPECT_EQ(ParentFolder("C:\\a\\"), "C:\\a");
}

struct ResolveCase {
  const char* path;
  const char* base;
  const char* expected;
};

TEST(PathStrings, ResolvePath) {
  // A relative path is joined to the base and collapsed: "../.." on "C:\\Apps\\Tool\\bin\\x86"
  // drops x86 and bin and keeps the trailing separator, giving "C:\\Apps\\Tool\\". An absolute
  // path is returned as it is, dots and all, while a relative or empty base, or a climb past the
  // drive, yields "".
  const ResolveCase cases[] = {
      {"../..", "C:\\Apps\\Tool\\bin\\x86", "C:\\Apps\\Tool\\"},
      {"../..", "C:\\VR\\bin\\win32", "C:\\VR\\"},
      {"../..", "C:\\VR", ""},              // climbs past the drive
      {"D:/x/../y", "C:\\a", "D:/x/../y"},  // absolute: unchanged
      {"x", "relative\\base", ""},
      {"x", "", ""},
      {"..\\..\\..", "C:\\a", ""},
      {"b\\.\\c", "\\\\srv\\share", "\\\\srv\\share\\b\\c"},
  };
  for (const ResolveCase& c : cases) {
    EXPECT_EQ(ResolvePath(c.path, c.base), c.expected)
        << "ResolvePath(" << c.path << ", " << c.base << ")";
  }
  EXPECT_EQ(PathSeparator(), '\\');
}

}  // namespace

}  // namespace waymark
