#include "game/m_writetext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hud_fixture.h"

namespace {

using hudtest::FirstInk;
using hudtest::LastInk;

struct WriteCase {
  const char* name;
  std::string text;
  int32_t x;
  uint32_t flags;
  int first;  // first inked column of row 0, -1 none
  int last;   // last inked column
  int32_t endx;
};

class TextWriter : public ::testing::Test {
 protected:
  screentest::Screens scr{320, 200};
  hudtest::TestFont font;
  void Clear() { std::memset(scr.s(0), 0, 320 * 200); }
};

TEST_F(TextWriter, AlignsStopsAndReturnsTheEnd) {
  const WriteCase cases[] = {
      {"left", "AB", 10, WT_ALIGNLEFT, 10, 21, 22},
      {"right ends at x", "AB", 100, WT_ALIGNRIGHT, 88, 99, 100},
      {"centred width 7 at 160 starts at 157", "A", 160, WT_ALIGNCENTER, 157, 163, 164},
      {"centre bits 3 count as centred", "A", 160, 3, 157, 163, 164},
      {"gap of 4 for a space", "A A", 0, WT_ALIGNLEFT, 0, 17, 18},
      {"above 127 advances 4", "A\xC8" "A", 0, WT_ALIGNLEFT, 0, 17, 18},
      {"upper case flag", "a", 0, WT_UPPERCASE, 0, 6, 7},
      {"no case flag keeps lower", "a", 0, WT_ALIGNLEFT, 0, 2, 3},
      {"lower case flag", "A", 0, WT_LOWERCASE, 0, 2, 3},
      // 310 + 7 + 1 fits, the second A would reach 325: stop, end before it.
      {"stops before 320", "AA", 310, WT_ALIGNLEFT, 310, 316, 317},
      {"pen + width + 1 = 320 still draws", "AB", 307, WT_ALIGNLEFT, 307, 318, 319},
      {"spaces never stop", "A      A", 300, WT_ALIGNLEFT, 300, 306, 331},
      {"empty text", "", 42, WT_ALIGNCENTER, -1, -1, 42},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    textpos_t out;
    M_WriteText(c.x, 0, c.text, out, 0, nullptr, font.glyphs, c.flags);
    EXPECT_EQ(FirstInk(scr.s(0), 0), c.first);
    EXPECT_EQ(LastInk(scr.s(0), 0), c.last);
    EXPECT_EQ(out.x, c.endx);
    EXPECT_EQ(out.y, 0);
  }
}

TEST_F(TextWriter, LineBreaksAndShadow) {
  hudtest::TestFont shadow(100);
  Clear();
  textpos_t out;
  // "\r" moves down by height + 2, "\n" returns to the start of the block.
  M_WriteText(20, 0, "AB\r\nA", out, 0, shadow.glyphs, font.glyphs, WT_ALIGNLEFT);
  EXPECT_EQ(out.x, 27);
  EXPECT_EQ(out.y, 10);
  EXPECT_EQ(scr.s(0)[10 * 320 + 20], 'A');
  // The shadow lies one down and one right, under the glyph.
  EXPECT_EQ(scr.s(0)[0 * 320 + 20], 'A');
  EXPECT_EQ(scr.s(0)[8 * 320 + 21], 'A' + 100);
  EXPECT_EQ(scr.s(0)[8 * 320 + 20], 0);
  // Centring uses the width of the whole text, the break's two characters
  // counting 4 each: 22 wide, so both lines start at 149.
  Clear();
  M_WriteText(160, 0, "A\r\nA", out, 0, nullptr, font.glyphs, WT_ALIGNCENTER);
  EXPECT_EQ(FirstInk(scr.s(0), 0), 149);
  EXPECT_EQ(FirstInk(scr.s(0), 10), 149);
}

TEST_F(TextWriter, WidthAndHeight) {
  EXPECT_EQ(M_TextWidth("Aa \x80", WT_ALIGNLEFT, font.glyphs), 7 + 3 + 4 + 4);
  EXPECT_EQ(M_TextWidth("Aa", WT_UPPERCASE, font.glyphs), 14);
  EXPECT_EQ(M_TextWidth("\r\n", WT_ALIGNLEFT, font.glyphs), 8);
  EXPECT_EQ(M_TextHeight("A", font.glyphs), 8);
  EXPECT_EQ(M_TextHeight("A\r\nB\r\nC", font.glyphs), 24);
}

}  // namespace
