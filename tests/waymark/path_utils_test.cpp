// Path string operations and the UTF converters.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "path_utils.h"

namespace waymark {

namespace {

struct JoinCase {
  const char* first;
  const char* second;
  char separator;
  const char* expected;
};

TEST(PathStrings, JoinPath) {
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
  for (const char* path : {"C:\\", "C:/", "1:\\", "\\\\s", "\\\\srv\\share", "C:\\x\\..\\y"}) {
    EXPECT_TRUE(IsAbsolutePath(path)) << path;
  }
  for (const char* path :
       {"", "C:", "C:x", "\\\\", "\\a", "//server/share", "/x/y", "\\/x", "tmp"}) {
    EXPECT_FALSE(IsAbsolutePath(path)) << path;
  }
}

TEST(PathStrings, ParentFolder) {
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

// --- Converters -------------------------------------------------------------

struct Utf16Case {
  std::u16string utf16;
  std::string utf8;
};

TEST(Converters, WellFormedTextConvertsBothWays) {
  const Utf16Case cases[] = {
      {u"", ""},
      {u"C:\\VR", "C:\\VR"},
      {u"\u00e9", "\xC3\xA9"},
      {u"\u07ff\u0800", "\xDF\xBF\xE0\xA0\x80"},
      {u"\u20ac", "\xE2\x82\xAC"},
      {u"\uffff", "\xEF\xBF\xBF"},
      {u"\U0001D11E", "\xF0\x9D\x84\x9E"},  // above U+FFFF: a surrogate pair
      {u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {u"D:\\M\u00fcsik\\\U0001F3B5\\x", "D:\\M\xC3\xBCsik\\\xF0\x9F\x8E\xB5\\x"},
  };
  for (const Utf16Case& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.utf16.c_str()), c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8.c_str()), c.utf16);
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(c.utf16.c_str()).c_str()), c.utf16);
  }
}

TEST(Converters, NullGivesEmpty) {
  EXPECT_EQ(Utf16ToUtf8(nullptr), "");
  EXPECT_EQ(Utf8ToUtf16(nullptr), u"");
}

const char* const kFffd = "\xEF\xBF\xBD";

TEST(Converters, LoneSurrogatesBecomeReplacementCharacters) {
  const Utf16Case cases[] = {
      {std::u16string{0xD800}, kFffd},  // high at the end
      {std::u16string{0xDC41}, kFffd},  // low alone
      {std::u16string{0xD83D, u'A'}, std::string(kFffd) + "A"},
      {std::u16string{0xD83D, 0xD83D, 0xDE00}, std::string(kFffd) + "\xF0\x9F\x98\x80"},
      {std::u16string{0xDE00, 0xD83D}, std::string(kFffd) + kFffd},
  };
  for (const Utf16Case& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.utf16.c_str()), c.utf8);
  }
}

struct Utf8Case {
  std::string utf8;
  std::u16string utf16;
};

TEST(Converters, IllFormedUtf8BecomesReplacementCharacters) {
  const char16_t r = 0xFFFD;
  const Utf8Case cases[] = {
      {"\x80", {r}},  // continuation outside a sequence
      {"a\xBF"
       "b",
       {u'a', r, u'b'}},
      {"\xC0\x80", {r, r}},       // C0 never starts a sequence
      {"\xE0\x80\x80", {r}},      // overlong
      {"\xF0\x80\x80\x80", {r}},  // overlong
      {"\xED\xA0\x80", {r}},      // an encoded surrogate
      {"\xF4\x90\x80\x80", {r}},  // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", {r, r, r, r, r}},
      {"\xFF", {r}},
      {"\xE2\x82"
       "A",
       {r, u'A'}},        // cut short by ASCII
      {"\xE2\x82", {r}},  // cut short by the end
      {"\xF0\x9D\x84", {r}},
      {"\xC3\xC3\xA9", {r, 0xE9}},  // cut short by a new lead byte
  };
  for (const Utf8Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8.c_str()), c.utf16) << "input of " << c.utf8.size() << " bytes";
  }
}

// The inputs live in exactly sized heap blocks so that AddressSanitizer
// catches any read past the terminator.
TEST(Converters, ArbitraryInputIsAcceptedAndGivesWellFormedText) {
  std::mt19937 random(20261216);
  for (int round = 0; round < 4000; ++round) {
    const size_t length = random() % 24;
    std::unique_ptr<char[]> bytes(new char[length + 1]);
    std::unique_ptr<char16_t[]> units(new char16_t[length + 1]);
    for (size_t i = 0; i < length; ++i) {
      bytes[i] = static_cast<char>(1 + random() % 255);
      // Mostly surrogates and other high units, to hit the pairing rules.
      const uint32_t pick = random() % 4;
      units[i] = static_cast<char16_t>(pick == 0 ? 1 + random() % 0x7F : 0xD700 + random() % 0x900);
    }
    bytes[length] = 0;
    units[length] = 0;

    // Whatever goes in, what comes out is well-formed, so it survives the
    // trip through the other converter unchanged.
    const std::u16string wide = Utf8ToUtf16(bytes.get());
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(wide.c_str()).c_str()), wide);
    EXPECT_LE(wide.size(), length);

    const std::string narrow = Utf16ToUtf8(units.get());
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(narrow.c_str()).c_str()), narrow);
  }
}

}  // namespace

}  // namespace waymark
