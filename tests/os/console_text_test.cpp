// What the programs hand a Windows console: line ends and the pieces of a long
// text. (wine's console shows neither a CR after the LF nor a split pair, so
// they are checked here, in both builds.)
#include <gtest/gtest.h>

#include <string>

#include "console_text.h"

namespace os {
namespace {

TEST(ConsoleText, EachLineEndIsCrThenLfAndTheTextIsUtf16) {
  EXPECT_EQ(ConsoleText("a\nb\n"), u"a\r\nb\r\n");
  EXPECT_EQ(ConsoleText("\n\n"), u"\r\n\r\n");
  EXPECT_EQ(ConsoleText("J\xc3\xb6rg \xf0\x9f\x8e\xae\n"), u"J\u00f6rg \U0001F3AE\r\n");
  EXPECT_EQ(ConsoleText("bad \xff\n"), u"bad \uFFFD\r\n");
}

// Pieces of at most 8192 units: a character above U+FFFF (two units) that
// would straddle the limit goes whole into the next piece.
TEST(ConsoleText, APieceNeverEndsInsideASurrogatePair) {
  const std::u16string emoji = u"\U0001F3AE";  // D83C DFAE
  const struct {
    const char* name;
    std::u16string text;
    size_t piece;
  } cases[] = {
      {"short text: all of it", u"abc", 3},
      {"exactly the limit", std::u16string(8192, u'x'), 8192},
      {"a pair across the limit", std::u16string(8191, u'x') + emoji + u"y", 8191},
      {"a pair just inside the limit", std::u16string(8190, u'x') + emoji + u"y", 8192},
      {"a pair as the whole rest", std::u16string(8191, u'x') + emoji, 8191},
      {"a pair ending the text at the limit", std::u16string(8190, u'x') + emoji, 8192},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConsolePiece(c.text.data(), c.text.size(), 8192), c.piece) << c.name;
  }
}

}  // namespace
}  // namespace os
