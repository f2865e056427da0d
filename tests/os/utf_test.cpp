// The UTF converters: literal cases worked out by hand, ill-formed input of
// every kind, and random input that must come out well-formed.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "utf.h"

namespace os {

namespace {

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

TEST(Utf8Check, TellsWellFormedFromIllFormedText) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"C:\\J\xC3\xB6rg", true},
      {std::string("a\0b", 3), true},  // U+0000 is a character like any other
      {"\xED\x9F\xBF", true},          // U+D7FF, just below the surrogates
      {"\xEE\x80\x80", true},          // U+E000, just above them
      {"\xEF\xBF\xBF", true},          // U+FFFF
      {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
      {"C:\\J\xF6rg", false},          // Latin-1 o with diaeresis
      {"\x80", false},
      {"\xC0\x80", false},
      {"\xC1\xBF", false},
      {"\xE0\x80\x80", false},
      {"\xF0\x80\x80\x80", false},
      {"\xED\xA0\x80", false},  // an encoded surrogate
      {"\xED\xBF\xBF", false},
      {"\xF4\x90\x80\x80", false},
      {"\xF8\x88\x80\x80\x80", false},
      {"\xFF", false},
      {"\xE2\x82"
       "A",
       false},
      {"\xE2\x82", false},  // cut short by the end
      {"\xC3\xC3\xA9", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << "input of " << c.text.size() << " bytes";
  }
  // Well-formed text is exactly the text that the converters carry through
  // both ways unchanged.
  std::mt19937 random(20261217);
  for (int round = 0; round < 4000; ++round) {
    std::string text(random() % 12, ' ');
    for (char& c : text) {
      c = static_cast<char>(random() % 3 == 0 ? 1 + random() % 0x7F : 0x80 + random() % 0x80);
    }
    EXPECT_EQ(IsValidUtf8(text), Utf16ToUtf8(Utf8ToUtf16(text.c_str()).c_str()) == text);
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

}  // namespace os
