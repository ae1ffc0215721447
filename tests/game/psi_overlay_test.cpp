/*
 * Checks the overlay drawer, which paints into a 320 x 200 picture of palette indexes where 0 is
 * transparent. The Put, Fill and patch calls ink that picture at once, while the DrawRect,
 * DrawPixel, DrawLine and DrawText calls queue items that Refresh paints until leveltime passes
 * their expiry. The queue can be written to a block of bytes and read back, and ScreenPassParts
 * lays the finished picture over a screen of another size. The tests share the globals leveltime,
 * palettergb and the HUD font tables, so each change to these has to be undone before the next
 * test.
 */
#include "game/psi_overlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/g_game.h"
#include "hud_fixture.h"
#include "play/p_tick.h"
#include "resources/v_palette.h"
#include "support/capture.h"

namespace {

class Overlay : public ::testing::Test {
 protected:
  // Colours are matched against the base palette: a palette another test
  // left current (all black) is put aside meanwhile.
  void SetUp() override {
    // A known start other than 0: an item's lifetime counts from the current leveltime, so one
    // queued for 5 ticks here runs to 105.
    leveltime = 100;
    keptpalette = palettergb;
    palettergb = nullptr;
  }
  void TearDown() override {
    leveltime = 0;
    palettergb = keptpalette;
  }
  // Borrowed, not owned: it only holds the pointer between SetUp and TearDown.
  uint32_t* keptpalette = nullptr;
  // The overlay indexes holding a nonzero byte.
  std::vector<int> Inked() const {
    std::vector<int> v;
    for (int i = 0; i < OVERLAY_SIZE; i++)
      if (d.Picture()[i]) v.push_back(i);
    return v;
  }
  screentest::Screens scr{320, 200};
  TOverlayDrawer d;
};

TEST_F(Overlay, Primitives) {
  struct Case {
    const char* name;
    std::function<void(TOverlayDrawer&)> draw;
    std::vector<int> expect;  // inked indexes (empty: nothing)
  };
  // Both ends are included, as in PutLine and FillRect, so row(10, 10, 300) has 291 pixels.
  auto row = [](int y, int x1, int x2) {
    std::vector<int> v;
    for (int x = x1; x <= x2; x++) v.push_back(x + 320 * y);
    return v;
  };
  auto rect = [&](int x1, int y1, int x2, int y2) {
    std::vector<int> v;
    for (int y = y1; y <= y2; y++)
      for (int x : row(y, x1, x2)) v.push_back(x);
    return v;
  };
  std::vector<int> diagonal;
  // Pixel (k, k) has index k + 320 * k = k * 321. The picture's 200 rows end the line at k = 199.
  for (int k = 0; k < 200; k++) diagonal.push_back(k * 321);
  // In the sloped line y rises by half a pixel per column and halves go up: x = 1 gives 0.5, so
  // row 1, and x = 3 gives 1.5, so row 2. PutPixel bounds the index and not x, which is why 330
  // lands on column 10 of row 1. The huge rectangle has both its rows above the picture, and they
  // clamp to row 0. The extreme coordinates would overflow 32-bit differences.
  const Case cases[] = {
      {"reversed horizontal line", [](TOverlayDrawer& o) { o.PutLine(300, 10, 10, 10, 5); }, row(10, 10, 300)},
      {"vertical line clamped", [](TOverlayDrawer& o) { o.PutLine(7, 195, 7, 900, 5); }, rect(7, 195, 7, 199)},
      {"horizontal line off the picture", [](TOverlayDrawer& o) { o.PutLine(0, 200, 50, 200, 5); }, {}},
      {"sloped line", [](TOverlayDrawer& o) { o.PutLine(0, 0, 4, 2, 5); }, {0, 1 + 320, 2 + 320, 3 + 640, 4 + 640}},
      {"huge diagonal", [](TOverlayDrawer& o) { o.PutLine(-2000000000, -2000000000, 2000000000, 2000000000, 5); },
       diagonal},
      {"pixel past the row end wraps", [](TOverlayDrawer& o) { o.PutPixel(330, 0, 5); }, {10 + 320}},
      {"pixel before the picture", [](TOverlayDrawer& o) { o.PutPixel(-1, 0, 5); }, {}},
      {"rectangle clipped", [](TOverlayDrawer& o) { o.FillRect(-50, 197, 400, 250, 5); }, rect(0, 197, 319, 199)},
      {"huge rectangle", [](TOverlayDrawer& o) { o.FillRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN + 1, 5); },
       row(0, 0, 319)},
      {"empty rectangle", [](TOverlayDrawer& o) { o.FillRect(10, 10, 9, 20, 5); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.Clear();
    c.draw(d);
    EXPECT_EQ(Inked(), c.expect);
    // front() and back() need a non-empty list; since it ascends they are its lowest and highest
    // index. The dirty range may be wider than the ink but must never be narrower, or changed
    // pixels would be missed.
    if (!c.expect.empty()) {
      EXPECT_LE(d.DirtyLow(), c.expect.front());
      EXPECT_GE(d.DirtyHigh(), c.expect.back());
    }
  }
}

TEST_F(Overlay, StretchedPatchesMirrorAndClip) {
  // Two columns: colour 1 then colour 2, one row.
  const std::vector<uint8_t> pic = screentest::SolidPicture(2, 1, 5, 5, [](int c, int) { return uint8_t(c + 1); });
  const int size = int(pic.size());
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    std::vector<std::pair<int, uint8_t>> pixels;  // index, colour
  };
  // So wide that every column samples the first texel: the whole row.
  std::vector<std::pair<int, uint8_t>> wholerow;
  for (int x = 0; x < 320; x++) wholerow.push_back({x, 1});
  // The start edge is drawn and the end edge is not: 6 to 10 inks 6, 7, 8 and 9, two pixels per
  // texel, while 10 to 6 inks 10, 9, 8 and 7. Clipping must not restart the sampling: from -2 to 2
  // the first texel falls on the hidden pixels -2 and -1, so 0 and 1 show colour 2.
  const Case cases[] = {
      {"left to right", 6, 0, 10, 1, {{6, 1}, {7, 1}, {8, 2}, {9, 2}}},
      {"right to left mirrors", 10, 0, 6, 1, {{10, 1}, {9, 1}, {8, 2}, {7, 2}}},
      {"bottom to top", 0, 2, 1, 0, {{2 * 320, 1}, {320, 1}}},
      {"clipped at the left edge", -2, 0, 2, 1, {{0, 2}, {1, 2}}},
      {"huge", -2000000000, 0, 2000000000, 1, wholerow},
      {"zero width", 5, 0, 5, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.Clear();
    d.DrawPatchStretchedData(c.x1, c.y1, c.x2, c.y2, pic.data(), size);
    std::vector<int> inked = Inked();
    ASSERT_EQ(inked.size(), c.pixels.size());
    for (size_t i = 0; i < c.pixels.size(); i++) {
      std::vector<int> want;
      for (const auto& p : c.pixels) want.push_back(p.first);
      // The mirrored cases list their pixels in drawing order, while Inked gives them ascending.
      std::sort(want.begin(), want.end());
      EXPECT_EQ(inked, want);
      EXPECT_EQ(d.Picture()[c.pixels[i].first], c.pixels[i].second);
    }
  }
  // The patch itself goes in with its offsets.
  d.Clear();
  // The picture's offsets of 5 and 5 are subtracted from the position, so drawing at (20, 20) inks
  // row 15 from column 15.
  d.DrawPatchData(20, 20, pic.data(), size);
  EXPECT_EQ(Inked(), (std::vector<int>{15 + 320 * 15, 16 + 320 * 15}));
  // A damaged picture draws what lies inside its bytes.
  std::vector<uint8_t> cut(pic.begin(), pic.begin() + 12);
  d.Clear();
  d.DrawPatchData(20, 20, cut.data(), int(cut.size()));
  EXPECT_LE(Inked().size(), 1u);
}

TEST_F(Overlay, ItemsLiveUntilTheirExpiry) {
  PrintCapture out;
  d.DrawRect(0, 255, 255, 255, 0, 0, 3, 3);  // 0 ticks: this tic only
  d.DrawRect(5, 255, 255, 255, 10, 0, 13, 3);
  d.DrawRect(-1, 255, 255, 255, 20, 0, 23, 3);  // negative: nothing
  ASSERT_EQ(d.Count(), 2);
  d.Refresh();
  EXPECT_NE(d.Picture()[0], 0);
  EXPECT_NE(d.Picture()[10], 0);
  // At 101 the item of 0 ticks is past its expiry of 100, while the one of 5 ticks stays.
  leveltime++;
  d.Refresh();
  EXPECT_EQ(d.Count(), 1);
  EXPECT_EQ(d.Picture()[0], 0);
  EXPECT_NE(d.Picture()[10], 0);
  // Now 106, one past the second item's expiry of 105.
  leveltime += 5;
  d.Refresh();
  EXPECT_EQ(d.Count(), 0);
  EXPECT_TRUE(Inked().empty());
  // Many items grow the list in steps of 8.
  for (int i = 0; i < 9; i++) d.DrawPixel(10, 1, 1, 1, i, 0);
  EXPECT_EQ(d.Capacity(), 16);
  d.Clear();
  EXPECT_EQ(d.Capacity(), 8);
}

TEST_F(Overlay, SaveBlockRoundTripsAndDamagedBlocksAreBounded) {
  d.DrawText(30, "Hello", 2, 160, 100);
  d.DrawLine(10, 1, 2, 3, -5, 6, 7, 8);
  d.DrawPixel(0, 9, 9, 9, 330, 0);
  // A 4-byte count comes first, then 292 bytes per item: 880 bytes here. The pixel of 0 ticks
  // counts too, as no Refresh has removed it.
  ASSERT_EQ(d.SaveSize(), 3 * 292 + 4);
  std::vector<uint8_t> block(size_t(d.SaveSize()));
  uint8_t* w = block.data();
  // The call moves the pointer past what it wrote, so its end position proves that SaveSize gave
  // the exact length.
  d.SaveToBuffer(w);
  EXPECT_EQ(w, block.data() + block.size());
  // The text is stored upper-cased as a short string at offset 8.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data() + 4 + 8), 6), "\x05HELLO");
  EXPECT_EQ(block[4 + 272], 2);

  TOverlayDrawer back;
  const uint8_t* r = block.data();
  ASSERT_TRUE(back.LoadFromBuffer(r, block.size(), "test"));
  EXPECT_EQ(r, block.data() + block.size());
  ASSERT_EQ(back.Count(), 3);
  // Saving the loaded items again and comparing whole blocks covers every stored byte without
  // naming the fields.
  std::vector<uint8_t> again(size_t(back.SaveSize()));
  uint8_t* w2 = again.data();
  back.SaveToBuffer(w2);
  EXPECT_EQ(again, block);

  PrintCapture out;
  struct Bad {
    const char* name;
    int32_t count;
    size_t size;  // bytes given
    int32_t kept;
    const char* warning;
  };
  // The block has room for (880 - 4) / 292 = 3 items, so a count of 1000000 keeps 3. With 2 bytes
  // given, not even the count can be read.
  const Bad bad[] = {
      {"count beyond the block", 1000000, block.size(), 3, "do not fit"},
      {"negative count", -4, block.size(), 0, "do not fit"},
      {"no count", 3, 2, 0, "cut short"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    std::vector<uint8_t> copy = block;
    std::memcpy(copy.data(), &b.count, 4);
    const uint8_t* p = copy.data();
    // Loading replaces the items already there: the later cases end with 0 although the first one
    // left 3.
    back.LoadFromBuffer(p, b.size, "save.zsg");
    EXPECT_EQ(back.Count(), b.kept);
    const std::string said = out.take();
    EXPECT_NE(said.find(b.warning), std::string::npos) << said;
    EXPECT_NE(said.find("save.zsg"), std::string::npos);
  }
  // A patch item naming a lump past the WADs is dropped; an unknown kind is
  // kept and reported at each refresh.
  overlayitem_t patch;
  patch.kind = ok_patch;
  patch.param = 99999;
  overlayitem_t odd;
  odd.kind = 77;
  // Far beyond the current leveltime of 100, so Refresh still meets the item instead of expiring
  // it.
  odd.expiry = 1000;
  std::vector<uint8_t> two(4 + 2 * 292);
  const int32_t n = 2;
  std::memcpy(two.data(), &n, 4);
  OverlayItemToBytes(patch, two.data() + 4);
  OverlayItemToBytes(odd, two.data() + 4 + 292);
  const uint8_t* p = two.data();
  back.LoadFromBuffer(p, two.size(), "save.zsg");
  EXPECT_EQ(back.Count(), 1);
  EXPECT_NE(out.take().find("names lump 99999, dropped"), std::string::npos);
  back.Refresh();
  EXPECT_EQ(out.take(), "TOverlayDrawer.DrawDrawer(): Unknown drawer type \"77\"\r\n");
}

TEST_F(Overlay, TextUsesTheHudFontWithGlyphGaps) {
  hudtest::TestFont font;
  patch_t* saved[HU_FONTSIZE];
  int32_t savedsizes[HU_FONTSIZE];
  // The font tables are global and the test font is local. The old pointers must be back before
  // the test ends, or later text would read freed glyphs.
  std::memcpy(saved, hu_fonts[fnt_SFNTE], sizeof(saved));
  std::memcpy(savedsizes, hu_fontsizes[fnt_SFNTE], sizeof(savedsizes));
  for (int i = 0; i < HU_FONTSIZE; i++) {
    hu_fonts[fnt_SFNTE][i] = font.glyphs[i];
    hu_fontsizes[fnt_SFNTE][i] = int32_t(font.pictures[size_t(i)].size());
  }
  // The first A starts at 10 and is 7 wide, column 17 is its gap, the space covers 18 to 21 and
  // the second A starts at 22.
  d.DrawText(5, "a a", 0, 10, 0);  // stored as "A A": 7 + 1, 4, 7 + 1
  d.Refresh();
  EXPECT_EQ(d.Picture()[10], 'A');
  EXPECT_EQ(d.Picture()[17], 0);
  EXPECT_EQ(d.Picture()[22], 'A');
  d.Clear();
  d.DrawText(5, "AA", 2, 160, 0);  // 16 wide, centred: from 152
  d.Refresh();
  EXPECT_EQ(d.Picture()[151], 0);
  EXPECT_EQ(d.Picture()[152], 'A');
  d.Clear();
  // The trailing gap counts as width: the glyph covers 92 to 98 and column 99 stays empty.
  d.DrawText(5, "A", 1, 100, 0);  // right: 100 - 8
  d.Refresh();
  EXPECT_EQ(d.Picture()[92], 'A');
  EXPECT_EQ(d.Picture()[99], 0);
  std::memcpy(hu_fonts[fnt_SFNTE], saved, sizeof(saved));
  std::memcpy(hu_fontsizes[fnt_SFNTE], savedsizes, sizeof(savedsizes));
}

TEST(OverlayScreen, LaysThePictureOverTheScaledScreen) {
  struct Case {
    int w, h;
  };
  // The scales are 1, 2, then 2.5 across by 3 down, and last a screen smaller than the overlay,
  // where some overlay pixels are never sampled.
  for (const Case& c : {Case{320, 200}, Case{640, 400}, Case{800, 600}, Case{200, 100}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    screentest::Screens scr(c.w, c.h);
    TOverlayDrawer d;
    d.FillRect(100, 50, 103, 52, 9);
    d.PutPixel(319, 199, 7);
    std::memset(scr.s(0), 1, size_t(c.w) * size_t(c.h));
    d.ScreenPassParts(scr.s(0), nullptr, c.w, 1);
    // Every screen pixel shows its overlay pixel, or keeps its colour where
    // the overlay is transparent.
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        // On the 200 x 100 screen x = 63 gives 100.8, so column 100, and x = 64 gives 102.4, so
        // column 102; column 101 is skipped. The minimum keeps a rounded-up result inside the
        // picture.
        const int ox = std::min(int(double(x) / c.w * 320), 319), oy = std::min(int(double(y) / c.h * 200), 199);
        const uint8_t o = d.Picture()[ox + 320 * oy];
        ASSERT_EQ(scr.s(0)[y * c.w + x], o ? o : 1) << x << "," << y;
      }
  }
}

}  // namespace
