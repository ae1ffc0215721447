/*
 * Draws small made-up pictures and byte patterns through the V_ functions and compares the
 * buffers, often pixel by pixel, with values worked out separately here. A Screens object sets up
 * the buffers for one size before anything is drawn; its third argument gives screen 0 a 32-bit
 * frame, while the other screens used here keep 8-bit pixels. Buffers are refilled with a known
 * background between draws, so that a skipped or stray pixel stands out. v_translation and
 * colormaps are globals pointed at local tables, so they go back to null after use.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens_fixture.h"
#include "Base/z_zone.h"
#include "support/capture.h"

using namespace screentest;

namespace {

// Expected 8-bit screen after drawing a solid picture scaled: target pixel
// (tx + j, ty + r) takes source (j * stepx >> 16, r * stepy >> 16).
template <class F>
void ExpectScaledSolid(const uint8_t* scr, int W, int H, int x, int y, int w, int h, F f) {
  int tx = V_ScaleX(x), ty = V_ScaleY(y), tw = V_ScaledWidth(x, w), th = V_ScaledHeight(y, h);
  // Source steps in 16.16 fixed point. Rounding down keeps the last target pixel inside the
  // source. When tw is twice w the step is 32768, so target column 3 takes source column 1.
  int64_t sx = (int64_t(w) << 16) / tw, sy = (int64_t(h) << 16) / th;
  for (int r = 0; r < th; r++)
    for (int j = 0; j < tw; j++) {
      int X = tx + j, Y = ty + r;
      // The rectangle may hang over an edge, and those pixels have no place in the buffer. Pixels
      // on the screen but outside the rectangle are not looked at here.
      if (X < 0 || Y < 0 || X >= W || Y >= H) continue;
      ASSERT_EQ(scr[Y * W + X], f(int((j * sx) >> 16), int((r * sy) >> 16))) << "at " << X << "," << Y;
    }
}

}  // namespace

TEST(ScaleTables, LayoutToScreen) {
  {
    Screens s(640, 400);
    EXPECT_EQ(V_ScaleX(160), 320);
    EXPECT_EQ(V_ScaleX(0), 0);
    // Positions outside the 320 layout columns are clamped: left of it gives 0, and 400 gives the
    // screen width.
    EXPECT_EQ(V_ScaleX(-5), 0);
    EXPECT_EQ(V_ScaleX(400), 640);
    EXPECT_EQ(V_ScaleY(199), 398);
    EXPECT_EQ(V_ScaledWidth(10, 20), 40);
    EXPECT_EQ(v_repeatfactor, 2);
  }
  {
    Screens s(1278, 720);
    EXPECT_EQ(V_ScaleX(1), 3);  // trunc(1278 / 320)
    EXPECT_EQ(V_ScaleY(100), 360);
    // 1278 is not a whole multiple of 320, so there is no repeat factor, unlike the exact doubling
    // at 640 by 400.
    EXPECT_EQ(v_repeatfactor, 0);
  }
  {
    Screens s(320, 200);
    EXPECT_EQ(V_ScaleX(77), 77);
    EXPECT_FALSE(V_NeedsScaling(0, 3, true));
    // Screen 6 is 320 by 32, so it differs from screen 0 even when that has the layout's own size.
    EXPECT_TRUE(V_ScreensDiffer(0, 6));
  }
}

TEST(Screens, OneBlockOfSevenBuffers) {
  Screens s(640, 480);
  // Three buffers have the screen's size, three have 320 by 200 and the last has 320 by 32. At 640
  // by 480 that is 921600 + 192000 + 10240 = 1123840 bytes.
  EXPECT_EQ(V_GetScreensSize(-1), 3 * 640 * 480 + 3 * 64000 + 320 * 32);
  // Each buffer must begin exactly where the one before it ends, with no gap.
  for (int i = 1; i < NUMSCREENS; i++) EXPECT_EQ(screens[i].data, screens[i - 1].data + V_GetScreensSize(i - 1));
  EXPECT_EQ(V_GetScreenWidth(6), 320);
  EXPECT_EQ(V_GetScreenHeight(6), 32);
  EXPECT_EQ(screenpitch32, 640 * 4);
}

TEST(PatchDrawing, TallPostsAndClippingUnscaled) {
  Screens s(320, 200);
  // Column 0: deltas 10, 5, 3 (rows 10, 15, 18); column 1: deltas 10, 20.
  auto pic = Picture(2, 30, 0, 0, {{{10, {1, 2}}, {5, {3}}, {3, {4, 5}}}, {{10, {6}}, {20, {7}}}});
  // A delta smaller than the row before it is added to that row, so 5 after 10 means row 15; a
  // larger one is the row itself, so 20 after 10 stays 20.
  V_DrawPatch(100, 50, 1, false, AsPatch(pic), int32_t(pic.size()));
  const uint8_t* p = s.s(1);
  auto at = [&](int x, int y) { return p[y * 320 + x]; };
  EXPECT_EQ(at(100, 60), 1);
  EXPECT_EQ(at(100, 61), 2);
  EXPECT_EQ(at(100, 65), 3);
  EXPECT_EQ(at(100, 68), 4);
  EXPECT_EQ(at(100, 69), 5);
  EXPECT_EQ(at(101, 60), 6);
  EXPECT_EQ(at(101, 70), 7);
  // The picture's seven colours are all non-zero, so this count shows that nothing else on the
  // screen was written.
  int drawn = 0;
  for (int i = 0; i < 320 * 200; i++) drawn += p[i] != 0;
  EXPECT_EQ(drawn, 7);

  // Offsets are subtracted; whatever falls off the screen is not drawn.
  auto solid = SolidPicture(40, 30, 5, 6, [](int c, int r) { return uint8_t(1 + (c + r) % 200); });
  // With offsets 5 and 6 the first position puts the corner at (-15, -16), leaving 25 columns and
  // 14 rows visible. The second starts at (295, 179) and is cut at the right and bottom.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{-10, -10}, {300, 185}, {0, 0}}) {
    std::memset(s.s(1), 0, 64000);
    V_DrawPatch(x, y, 1, false, AsPatch(solid), int32_t(solid.size()));
    for (int Y = 0; Y < 200; Y++)
      for (int X = 0; X < 320; X++) {
        int c = X - (x - 5), r = Y - (y - 6);
        // The picture's values start at 1, so 0 can only mean that a pixel was not drawn.
        uint8_t want = (c >= 0 && c < 40 && r >= 0 && r < 30) ? uint8_t(1 + (c + r) % 200) : 0;
        ASSERT_EQ(p[Y * 320 + X], want) << x << "," << y << " at " << X << "," << Y;
      }
  }
}

// The same clipping through a colour translation, and on a 32-bit frame
// (which takes the colour table and no translation).
TEST(PatchDrawing, ClippedThroughATranslationAndOnAThirtyTwoBitFrame) {
  auto solid = SolidPicture(40, 30, 5, 6, [](int c, int r) { return uint8_t(1 + (c + r) % 200); });
  uint8_t shift[256];
  for (int i = 0; i < 256; i++) shift[i] = uint8_t(i + 3);
  Screens s32(320, 200, true);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{-10, -10}, {300, 185}}) {
    std::memset(s32.s(1), 0, 64000);
    std::fill(s32.frame.begin(), s32.frame.end(), 0x00ABCDEFu);
    v_translation = shift;
    V_DrawPatch(x, y, 1, false, AsPatch(solid), int32_t(solid.size()));
    // The translation must be cleared before the next draw, which expects plain colours, and
    // before shift goes out of scope.
    v_translation = nullptr;
    V_DrawPatch(x, y, 0, false, AsPatch(solid), int32_t(solid.size()));
    for (int Y = 0; Y < 200; Y++)
      for (int X = 0; X < 320; X++) {
        const int c = X - (x - 5), r = Y - (y - 6);
        const bool inside = c >= 0 && c < 40 && r >= 0 && r < 30;
        const uint8_t v = uint8_t(1 + (c + r) % 200);
        ASSERT_EQ(s32.s(1)[Y * 320 + X], inside ? shift[v] : 0) << x << "," << y << " at " << X << "," << Y;
        ASSERT_EQ(s32.frame[size_t(Y) * 320 + X], inside ? basepalette32[v] : 0x00ABCDEFu) << X << "," << Y;
      }
  }
}

TEST(PatchDrawing, ScaledMatchesThePerPixelReference) {
  auto f = [](int c, int r) { return uint8_t(1 + (c * 3 + r * 5) % 250); };
  auto pic = SolidPicture(37, 23, 0, 0, f);
  // Covers whole factors (2 and 3), a width that does not divide evenly, and sizes whose
  // horizontal and vertical factors differ, such as 800 by 600 with 2.5 and 3.
  for (auto [W, H] : std::vector<std::pair<int, int>>{{640, 400}, {960, 600}, {1278, 720}, {800, 600}, {1920, 1080}}) {
    Screens s(W, H);
    // At (300, 190) the 37 by 23 picture runs past both the right and the bottom edge of the
    // layout.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{13, 7}, {300, 190}, {0, 0}}) {
      std::memset(s.s(1), 0, size_t(W) * H);
      V_DrawPatch(x, y, 1, true, AsPatch(pic), int32_t(pic.size()));
      ExpectScaledSolid(s.s(1), W, H, x, y, 37, 23, f);
    }
  }
}

TEST(PatchDrawing, ThirtyTwoBitFrameTakesTheColourTable) {
  Screens s(640, 400, true);
  auto pic = SolidPicture(8, 8, 0, 0, [](int c, int r) { return uint8_t(c * 8 + r); });
  V_DrawPatch(10, 10, 0, true, AsPatch(pic), int32_t(pic.size()));
  // Position and size both double, so the 8 by 8 picture fills 16 by 16 pixels from (20, 20), and
  // halving j and r leads back to the source pixel.
  for (int r = 0; r < 16; r++)
    for (int j = 0; j < 16; j++) ASSERT_EQ(s.frame[(20 + r) * 640 + 20 + j], basepalette32[(j / 2) * 8 + r / 2]);
  // Translucent: each channel the mean of old and new, top byte 0.
  s.frame[0] = 0x00204060;
  auto one = SolidPicture(1, 1, 0, 0, [](int, int) { return uint8_t(9); });
  V_DrawPatchTranslucent(0, 0, 0, false, AsPatch(one), int32_t(one.size()));
  uint32_t n = basepalette32[9];
  uint32_t want = 0;
  // Each channel is added on its own before the halving, so no carry reaches its neighbour. For
  // example, an old 0x40 and a new 1 give 65 >> 1 = 32.
  for (int sh = 0; sh <= 16; sh += 8) want |= ((((0x00204060u >> sh) & 255) + ((n >> sh) & 255)) >> 1) << sh;
  EXPECT_EQ(s.frame[0], want);
}

TEST(PatchDrawing, ZoomOfOneIsThePlainDrawingAndTwoDoubles) {
  Screens s(320, 200);
  auto f = [](int c, int r) { return uint8_t(1 + c + 10 * r); };
  auto pic = SolidPicture(6, 5, 0, 0, f);
  // The zoom is 16.16 fixed point: 0x10000 is 1.0 and 0x20000 below is 2.0. The zoom enlarges the
  // picture but leaves its corner at (20, 20).
  V_DrawPatchZoomed(20, 20, 1, 0x10000, false, AsPatch(pic), int32_t(pic.size()));
  std::vector<uint8_t> plain(s.s(1), s.s(1) + 64000);
  std::memset(s.s(1), 0, 64000);
  V_DrawPatch(20, 20, 1, false, AsPatch(pic), int32_t(pic.size()));
  EXPECT_EQ(std::vector<uint8_t>(s.s(1), s.s(1) + 64000), plain);
  std::memset(s.s(1), 0, 64000);
  V_DrawPatchZoomed(20, 20, 1, 0x20000, false, AsPatch(pic), int32_t(pic.size()));
  for (int r = 0; r < 10; r++)
    for (int c = 0; c < 12; c++) ASSERT_EQ(s.s(1)[(20 + r) * 320 + 20 + c], f(c / 2, r / 2));
}

TEST(PatchDrawing, DamagedPicturesStayInsideTheirBytesWithOneWarning) {
  Screens s(320, 200);
  PrintCapture capture;
  auto good = SolidPicture(4, 4, 0, 0, [](int, int) { return uint8_t(3); });
  struct damage {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<damage> cases;
  {
    auto b = good;  // column 2 points past the end
    // The column offsets start at byte 8 and take four bytes each, so column 2's is at 8 + 2 * 4.
    // Filling its two low bytes makes it at least 65535.
    b[8 + 8] = 0xFF;
    b[8 + 9] = 0xFF;
    cases.push_back({"column offset", b});
  }
  {
    auto b = good;  // the last post claims more pixels than there are
    b.resize(b.size() - 4);
    cases.push_back({"post past the end", b});
  }
  {
    auto b = good;  // the column table itself is cut off
    // Twelve bytes hold the 8-byte header and just one of the four column offsets.
    b.resize(12);
    cases.push_back({"column table", b});
  }
  {
    auto b = good;  // a column without its end marker
    b.pop_back();
    cases.push_back({"no end marker", b});
  }
  // Each case's bytes stay alive to the end: a warning is given once a
  // picture, by its address, and a freed buffer may come back at the same one.
  std::vector<std::vector<uint8_t>> held;
  for (auto& c : cases) {
    // When held grows, the inner vectors are moved and keep their heap buffers, so the picture
    // addresses stay distinct. The reference itself lasts only until the next emplace_back.
    std::vector<uint8_t>& exact = held.emplace_back(c.bytes);  // exact size, so reads past it are caught
    std::memset(s.s(1), 0, 64000);
    V_DrawPatch(0, 0, 1, false, AsPatch(exact), int32_t(exact.size()));
    // The second draw takes the scaled path with the same address, so it must not add another
    // warning. At 320 by 200 it covers the same 4 by 4 pixels.
    V_DrawPatch(0, 0, 1, true, AsPatch(exact), int32_t(exact.size()));
    std::string log = capture.take();
    size_t first = log.find("I_Warning: V_DrawPatch(): picture");
    EXPECT_NE(first, std::string::npos) << c.what << ": " << log;
    EXPECT_EQ(log.find("I_Warning: V_DrawPatch()", first + 1), std::string::npos) << c.what;
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 320; x++)
        if (x >= 4 || y >= 4) {
          ASSERT_EQ(s.s(1)[y * 320 + x], 0) << c.what;
        }
  }
  // An undamaged picture must draw without a warning, even after the damaged ones.
  V_DrawPatch(0, 0, 1, false, AsPatch(good), int32_t(good.size()));
  EXPECT_EQ(capture.take().find("I_Warning"), std::string::npos);
}

// Pictures are told apart by their address; the next set-up of the screens
// warns about a damaged picture that sits where one it warned about was.
TEST(PatchDrawing, DamagedPictureWarnsAgainAfterTheScreensAreSetUpAgain) {
  PrintCapture capture;
  auto cut = SolidPicture(4, 4, 0, 0, [](int, int) { return uint8_t(3); });
  cut.resize(12);  // the column table cut off
  for (int setup = 0; setup < 2; setup++) {
    // The buffer of cut stays at one address through both rounds, so only this new set-up can make
    // the warning come again.
    Screens s(320, 200);
    V_DrawPatch(0, 0, 1, false, AsPatch(cut), int32_t(cut.size()));
    V_DrawPatch(0, 0, 1, false, AsPatch(cut), int32_t(cut.size()));
    std::string log = capture.take();
    size_t first = log.find("I_Warning: V_DrawPatch(): picture (unnamed) is damaged");
    EXPECT_NE(first, std::string::npos) << "set-up " << setup << ": " << log;
    EXPECT_EQ(log.find("I_Warning", first + 1), std::string::npos) << "set-up " << setup;
  }
}

TEST(Copies, ScaledRectanglesAtSeveralSizes) {
  for (auto [W, H] : std::vector<std::pair<int, int>>{{320, 200}, {640, 400}, {1278, 720}, {1920, 1080}}) {
    for (bool frame32 : {false, true}) {
      Screens s(W, H, frame32);
      for (int i = 0; i < 64000; i++) s.s(3)[i] = uint8_t((i * 31) % 256);
      V_CopyRect(0, 0, 3, 320, 200, 0, 0, 0, true);
      V_CopyRect(0, 0, 3, 320, 200, 0, 0, 1, true);
      // For a width of 1278 the step is 20971520 / 1278 = 16409, so target columns 0 to 3 take
      // source column 0 and column 4 (65636 >> 16) takes column 1.
      int64_t sx = (320LL << 16) / W, sy = (200LL << 16) / H;
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          uint8_t v = s.s(3)[((y * sy) >> 16) * 320 + ((x * sx) >> 16)];
          ASSERT_EQ(s.s(1)[y * W + x], v) << W << "x" << H << " at " << x << "," << y;
          if (frame32) {
            ASSERT_EQ(s.frame[size_t(y) * W + x], basepalette32[v]);
          } else {
            ASSERT_EQ(s.s(0)[y * W + x], v);
          }
        }
    }
  }
}

// The scaled transparent copy (the status bar and HUD layer every frame)
// against the per-pixel rule: target pixel (x, y) of the copied rectangle
// takes source (x * sx >> 16, y * sy >> 16), and only where that is not 0.
// Runs of every length, a pixel alone at each edge, empty rows, whole
// opaque rows and runs across several 64-pixel blocks, and rectangles that
// start inside the source and hang over the screen's edge.
TEST(Copies, ScaledTransparentCopiesMatchThePerPixelRule) {
  struct rect_t {
    int srcx, srcy, w, h, x, y;
  };
  for (auto [W, H] : std::vector<std::pair<int, int>>{{320, 200}, {640, 400}, {1278, 720}, {1920, 1080}}) {
    for (bool frame32 : {false, true}) {
      // The second rectangle starts at (13, 7) in the source and would end at column 350 and row
      // 240 of the layout, past both edges.
      for (const rect_t& r : {rect_t{0, 0, 320, 200, 0, 0}, rect_t{13, 7, 200, 150, 150, 90}}) {
        Screens s(W, H, frame32);
        uint8_t* layer = s.s(4);
        for (int y = 0; y < 200; y++)
          for (int x = 0; x < 320; x++) {
            // The row test comes first: row 10 would be wholly opaque by y % 7 == 3 but stays
            // empty because it divides by 5. Row 3 is opaque throughout, and row 6 has a run of
            // 140 pixels.
            const bool opaque = y % 5 != 0 && ((x * 7 + y) % 11 < 5 || x == 0 || x == 319 || y % 7 == 3 ||
                                               (y % 13 == 6 && x >= 60 && x < 200));
            layer[y * 320 + x] = opaque ? uint8_t(1 + (x + 3 * y) % 250) : 0;
          }
        std::memset(s.s(1), 9, size_t(W) * H);
        if (frame32)
          std::fill(s.frame.begin(), s.frame.end(), 0x00ABCDEFu);
        else
          std::memset(s.s(0), 9, size_t(W) * H);
        V_CopyRectTransparent(r.srcx, r.srcy, 4, r.w, r.h, r.x, r.y, 1, true);
        V_CopyRectTransparent(r.srcx, r.srcy, 4, r.w, r.h, r.x, r.y, 0, true);
        // A screen of the layer's own size copies unscaled.
        const bool scaled = W != 320 || H != 200;
        const int tx = scaled ? V_ScaleX(r.x) : r.x, ty = scaled ? V_ScaleY(r.y) : r.y;
        const int tw = scaled ? V_ScaledWidth(r.x, r.w) : r.w, th = scaled ? V_ScaledHeight(r.y, r.h) : r.h;
        const int64_t sx = (int64_t(r.w) << 16) / tw, sy = (int64_t(r.h) << 16) / th;
        for (int y = 0; y < H; y++)
          for (int x = 0; x < W; x++) {
            uint8_t v = 0;
            if (x >= tx && x < tx + tw && y >= ty && y < ty + th)
              v = layer[(r.srcy + ((int64_t(y - ty) * sy) >> 16)) * 320 + r.srcx + ((int64_t(x - tx) * sx) >> 16)];
            // A source value of 0 leaves the background 9 in place. Pixels outside the rectangle
            // also have v at 0, so the same check catches stray writes.
            ASSERT_EQ(s.s(1)[y * W + x], v ? v : 9) << W << "x" << H << " from " << r.srcx << " at " << x << "," << y;
            if (frame32)
              ASSERT_EQ(s.frame[size_t(y) * W + x], v ? basepalette32[v] : 0x00ABCDEFu) << W << "x" << H << " at " << x
                                                                                          << "," << y;
            else
              ASSERT_EQ(s.s(0)[y * W + x], v ? v : 9) << W << "x" << H << " at " << x << "," << y;
          }
      }
    }
  }
}

TEST(Copies, TransparentAndClippedAndBlended) {
  Screens s(640, 400, true);
  for (int i = 0; i < 64000; i++) s.s(4)[i] = uint8_t(i % 3 == 0 ? 0 : 5);
  std::memset(s.s(1), 7, 640 * 400);
  V_CopyRectTransparent(0, 0, 4, 320, 200, 0, 0, 1, false);
  for (int i = 0; i < 320; i++) ASSERT_EQ(s.s(1)[i], i % 3 == 0 ? 7 : 5);
  // A rectangle hanging over the edges copies only what lies on both screens.
  std::memset(s.s(1), 0, 640 * 400);
  // From (300, 190) the source has only 20 columns and 10 rows left, and the target at (620, 390)
  // has room for just as many.
  V_CopyRect(300, 190, 4, 50, 50, 620, 390, 1, false);
  for (int y = 0; y < 400; y++)
    for (int x = 0; x < 640; x++) {
      bool inside = x >= 620 && y >= 390 && x < 640 && y < 400;
      uint8_t want = inside ? s.s(4)[(190 + y - 390) * 320 + 300 + x - 620] : 0;
      ASSERT_EQ(s.s(1)[y * 640 + x], want);
    }

  for (int i = 0; i < 640 * 400; i++) s.s(2)[i] = uint8_t(i % 251);
  V_CopyRect(0, 0, 2, 640, 400, 0, 0, 0, false);
  std::vector<uint32_t> plain = s.frame;
  std::fill(s.frame.begin(), s.frame.end(), 0x00123456u);
  // The weight belongs to the old picture. Weight 0 has to equal the plain copy exactly, which the
  // weighted sum would not give: 0xFFFF * 200 >> 16 is 199.
  V_CopyRectBlend(0, 0, 2, 640, 400, 0, 0, 0, false, 0);
  EXPECT_EQ(s.frame, plain);
  std::fill(s.frame.begin(), s.frame.end(), 0x00123456u);
  std::vector<uint32_t> before = s.frame;
  // A weight above 1.0 must leave the frame as it was.
  V_CopyRectBlend(0, 0, 2, 640, 400, 0, 0, 0, false, 0x10001);
  EXPECT_EQ(s.frame, before);
  // Exactly 1.0 keeps the old picture; just below it the weighted sum takes
  // one step off every channel.
  V_CopyRectBlend(0, 0, 2, 640, 400, 0, 0, 0, false, 0x10000);
  EXPECT_EQ(s.frame, before);
  // The new picture's weight is 0xFFFF - 0xFFFF = 0 here, and the old channel 0x12 becomes 18 *
  // 65535 >> 16 = 17, or 0x11.
  V_CopyRectBlend(0, 0, 2, 640, 400, 0, 0, 0, false, 0xFFFF);
  for (int i : {0, 1000, 255999}) ASSERT_EQ(s.frame[size_t(i)], 0x00113355u);
  std::fill(s.frame.begin(), s.frame.end(), 0x00123456u);
  V_CopyRectBlend(0, 0, 2, 640, 400, 0, 0, 0, false, 0x4000);
  for (int i : {0, 1000, 255999}) {
    uint32_t n = basepalette32[s.s(2)[i]], want = 0;
    // The two weights add up to 0xFFFF, not 0x10000. An old 86 and a new 100 give (16384 * 86 +
    // 49151 * 100) >> 16 = 96.
    for (int sh = 0; sh <= 16; sh += 8)
      want |= uint32_t((0x4000ull * ((0x00123456u >> sh) & 255) + (0xFFFFull - 0x4000) * ((n >> sh) & 255)) >> 16) << sh;
    ASSERT_EQ(s.frame[size_t(i)], want);
  }
}

TEST(Shading, ColourMapRowAndHalvedFrame) {
  Screens s(640, 400, true);
  std::vector<uint8_t> cmap(34 * 256);
  // Only row 16 is filled, so the 8-bit results below hold only if the shading reads that row.
  for (int i = 0; i < 256; i++) cmap[16 * 256 + i] = uint8_t(255 - i);
  colormaps = cmap.data();
  for (int i = 0; i < 64000; i++) s.s(4)[i] = uint8_t(i);
  // Start 100 and count 50 cover pixels 100 to 149; the checks look at both ends and at the
  // neighbours just outside.
  V_ShadeScreen(4, 100, 50);
  EXPECT_EQ(s.s(4)[99], 99);
  EXPECT_EQ(s.s(4)[100], 255 - 100);
  EXPECT_EQ(s.s(4)[149], 255 - 149);
  EXPECT_EQ(s.s(4)[150], 150);
  colormaps = nullptr;
  std::fill(s.frame.begin(), s.frame.end(), 0xFF8142FFu);
  // A count of -1 runs to the end of the screen. All four bytes are halved separately, the top one
  // included: 0x81 gives 0x40 and its lost bit does not reach 0x42, which gives 0x21.
  V_ShadeScreen(0, 0, -1);
  for (uint32_t p : s.frame) ASSERT_EQ(p, 0x7F40217Fu);
  // A range past the end of the screen stops at its end.
  V_ShadeScreen(0, 640 * 400 - 2, 100);
  // The last pixel has now been halved twice, from 0xFF to 0x7F to 0x3F in its lowest byte.
  EXPECT_EQ(s.frame.back(), 0x3F20103Fu);
}

TEST(Screens, TransparentScreenCopyAndZeroReplacement) {
  Screens s(320, 200, true);
  for (int i = 0; i < 64000; i++) s.s(4)[i] = uint8_t(i & 1 ? 40 : 0);
  std::fill(s.frame.begin(), s.frame.end(), 1u);
  V_CopyScreenTransparent(4, 0, 0, 0, -1);
  EXPECT_EQ(s.frame[0], 1u);
  EXPECT_EQ(s.frame[1], basepalette32[40]);
  V_ReplaceZeroColor(4, 0, -1);
  // The search starts at 1 because entry 0 is the value being replaced; finding it again would
  // leave the pixel transparent.
  int black = V_FindNearestColor(basepalette32, 0, 1, 255);
  EXPECT_EQ(s.s(4)[0], black);
  EXPECT_EQ(s.s(4)[1], 40);
}

TEST(RawPictures, StretchAndResize) {
  Screens s(640, 400);
  std::vector<uint8_t> raw(320 * 200);
  for (int i = 0; i < 64000; i++) raw[size_t(i)] = uint8_t(i % 199);
  V_DrawRawScreen(raw.data(), 320, 200, 1);
  // Twice the size each way: target column 5, row 3 takes source column 2, row 1.
  EXPECT_EQ(s.s(1)[3 * 640 + 5], raw[1 * 320 + 2]);
  auto* img = static_cast<uint8_t*>(Z_Malloc(4, ZT_STATIC, nullptr));
  img[0] = 1, img[1] = 2, img[2] = 3, img[3] = 4;
  // Four bytes become sixteen, each source pixel filling a 2 by 2 square. The picture is a zone
  // block, and img is read at the new size and given to Z_Free afterwards.
  V_ResizeImage8(img, 2, 2, 4, 4);
  const uint8_t want[16] = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
  EXPECT_EQ(std::vector<uint8_t>(img, img + 16), std::vector<uint8_t>(want, want + 16));
  Z_Free(img);
}

TEST(PatchDrawing, TranslucentEightBitTakesTheNearestMix) {
  Screens s(320, 200);
  auto one = SolidPicture(1, 1, 0, 0, [](int, int) { return uint8_t(200); });
  s.s(1)[0] = 10;
  V_DrawPatchTranslucent(0, 0, 1, false, AsPatch(one), int32_t(one.size()));
  uint32_t pal[256];
  // The mix is worked out on palettergb when it is set, otherwise on basepalette32 without its top
  // byte, which is not a colour.
  for (int i = 0; i < 256; i++) pal[i] = palettergb ? palettergb[i] : basepalette32[i] & 0xFFFFFF;
  uint32_t a = pal[10], b = pal[200], mix = 0;
  // Both colours weigh 4 of 8, and the division comes after the sum, so rounding happens once per
  // channel.
  for (int sh = 0; sh <= 16; sh += 8) mix |= ((((a >> sh) & 255) * 4 + ((b >> sh) & 255) * 4) / 8) << sh;
  EXPECT_EQ(s.s(1)[0], V_FindNearestColor(pal, mix, 0, 255));
  // The result must differ from both inputs, or a draw that did nothing or simply overwrote the
  // pixel could go unnoticed.
  EXPECT_NE(s.s(1)[0], 10);
  EXPECT_NE(s.s(1)[0], 200);
}
