// The console band drawn over an 8-bit frame with a font from the lumps.
#include <gtest/gtest.h>

#include "Base/c_cmds.h"
#include "Base/c_con.h"
#include "Base/d_pelkor_strings.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "Base/d_event.h"
#include "resources/v_video.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "resources/v_screenlinks.h"
#include "support/packs.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

// A solid w x h picture of one colour.
std::string SolidPatch(int w, int h, uint8_t colour) {
  std::string p;
  auto u16 = [&](int v) {
    p += char(v & 255);
    p += char((v >> 8) & 255);
  };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) p += char((v >> (8 * i)) & 255);
  };
  u16(w);
  u16(h);
  u16(0);
  u16(0);
  uint32_t column = uint32_t(8 + 4 * w);
  for (int x = 0; x < w; x++) u32(column + uint32_t(x) * uint32_t(h + 5));
  for (int x = 0; x < w; x++) {
    p += char(0);
    p += char(h);
    p += char(0);
    p += std::string(size_t(h), char(colour));
    p += char(0);
    p += char(255);
  }
  return p;
}

class ConsoleDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    saved = OutputHook;
    soft_screenwidth = 320;
    soft_screenheight = 200;
    V_AllocScreens();
    WadBuilder()
        .lump("DFNTB065", SolidPatch(4, 8, 7))
        .lump("DFNTB049", SolidPatch(3, 8, 9))
        .lump("BORDERW", SolidPatch(8, 4, 5))
        .save(dir, "font.wad");
    list.Add(dir.file("font.wad"));
    ASSERT_EQ(W_InitMultipleFiles(&list), 3);
    V_InstallScreenLinks();
    C_ClearCommandsForTesting();
    C_Init();
    consoleautoexecpending = false;
  }
  void TearDown() override {
    C_ShutDown();
    OutputHook = saved;
    C_ClearCommandsForTesting();
    W_ShutDown();
    PAK_ShutDown();
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
    V_ShutDown();
  }
  static uint8_t Frame(int x, int y) { return screens[0].data[y * 320 + x]; }
  outputhook_t saved;
  TempDir dir;
  TKStringList list;
};

TEST_F(ConsoleDrawTest, LinesBordersAndInputAreLaidOverTheTopOfTheFrame) {
  event_t key;
  key.data1 = CONSOLEKEY;
  C_Responder(key);
  while (consolestate != CST_OPEN) C_Ticker();
  ASSERT_EQ(consoley, 104);
  C_AddLine("A1", -1);
  C_AddLine("----", -1);
  key.data1 = 'a';
  C_Responder(key);
  C_Drawer();
  // The input row is the band's last row: ']' has no glyph, 'A' follows it.
  EXPECT_EQ(Frame(16, 96), 7);
  EXPECT_EQ(Frame(19, 103), 7);
  EXPECT_EQ(Frame(20, 96), 0);
  EXPECT_EQ(Frame(8, 96), 0);
  // Above it the newest line, a border row of 12 pictures from x = 8.
  EXPECT_EQ(Frame(8, 88), 5);
  EXPECT_EQ(Frame(103, 91), 5);
  EXPECT_EQ(Frame(104, 88), 0);
  EXPECT_EQ(Frame(7, 88), 0);
  // Then "A1": the letter advances by its width + 1, the digit sits at the
  // right of an 8-pixel cell.
  EXPECT_EQ(Frame(8, 80), 7);
  EXPECT_EQ(Frame(11, 87), 7);
  EXPECT_EQ(Frame(12, 80), 0);
  EXPECT_EQ(Frame(17, 80), 0);
  EXPECT_EQ(Frame(18, 80), 9);
  EXPECT_EQ(Frame(20, 87), 9);
  // Nothing below the band.
  for (int x = 0; x < 320; x++) EXPECT_EQ(Frame(x, 104), 0) << x;
}

TEST_F(ConsoleDrawTest, ThreeDashesAreTextAndAClosedConsoleDrawsNothing) {
  C_Drawer();
  for (int i = 0; i < 320 * 200; i++) ASSERT_EQ(screens[0].data[i], 0) << i;
  consolestate = CST_OPENING;
  while (consolestate != CST_OPEN) C_Ticker();
  C_AddLine("---", -1);
  C_Drawer();
  // No glyph for '-' here and no border picture: nothing at the line's row.
  EXPECT_EQ(Frame(8, 88), 0);
}

}  // namespace
