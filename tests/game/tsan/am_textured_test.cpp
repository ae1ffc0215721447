// The textured automap's bands on their threads against one band drawn by
// the caller: the same frame, byte for byte, in 8-bit and 32-bit colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "game/am_fixture.h"
#include "resources/screens_fixture.h"

namespace {

TEST(TexturedAutomapBands, ThreadedBandsEqualOneSerialBand) {
  const int32_t savedcpus = numcpus;
  amtest::TextureSource source;
  amtest::Level level;
  amtest::BuildGrid(level, 24, 48);
  mobj_t body;
  AM_InitTextured();
  struct Case {
    int w, h;
    bool truecolor;
    bool rotate;
    int reveal;
  };
  for (const Case& c : {Case{640, 400, false, false, 0}, Case{640, 400, false, true, 0}, Case{333, 211, false, true, 1},
                        Case{640, 400, true, true, 0}, Case{400, 300, true, false, 2}}) {
    SCOPED_TRACE(std::to_string(c.w) + (c.truecolor ? " 32-bit" : " 8-bit") + (c.rotate ? " rotated" : "") +
                 " reveal " + std::to_string(c.reveal));
    screentest::Screens scr(c.w, c.h, c.truecolor);
    am_fw = c.w;
    // Whole-number division: 400 rows give 338 and 211 give 178, so the map leaves the lowest rows
    // of the screen alone.
    am_fh = c.h * 169 / 200;
    am_reveal = c.reveal;
    allowautomaprotate = c.rotate;
    amtest::PlacePlayer(body, 37, -21, 0x2345678u);
    amtest::PlaceWindow(-c.w / 4, -c.h / 4, 2);
    const size_t n = size_t(c.w) * size_t(c.h);
    std::vector<uint8_t> serial8;
    std::vector<uint32_t> serial32;
    // Fills only the vector of the current depth. The other stays empty in both the serial and the
    // banded result, so comparing both pairs is right in either depth.
    auto grab = [&](std::vector<uint8_t>& p8, std::vector<uint32_t>& p32) {
      if (c.truecolor)
        p32.assign(scr.frame.begin(), scr.frame.end());
      else
        p8.assign(screens[0].data, screens[0].data + n);
    };
    // A known background before each pass shows which pixels were drawn and keeps an earlier frame
    // from passing as the new one.
    auto clear = [&] {
      if (c.truecolor)
        std::fill(scr.frame.begin(), scr.frame.end(), 0xABCDEFu);
      else
        std::fill(screens[0].data, screens[0].data + n, uint8_t(255));
    };
    // The reference frame is drawn without threads, before any banded pass.
    usemultithread = false;
    clear();
    AM_DrawTexturedAutomap();
    grab(serial8, serial32);
    // Something was drawn, and the edge columns kept the background.
    if (c.truecolor) {
      // More than a tenth of the pixels must have changed, so two empty frames cannot count as
      // equal.
      EXPECT_LT(std::count(serial32.begin(), serial32.end(), 0xABCDEFu), std::ptrdiff_t(n * 9 / 10));
      EXPECT_EQ(serial32[0], 0xABCDEFu);
      EXPECT_EQ(serial32[size_t(c.w - 1)], 0xABCDEFu);
    } else {
      EXPECT_LT(std::count(serial8.begin(), serial8.end(), uint8_t(255)), std::ptrdiff_t(n * 9 / 10));
      EXPECT_EQ(serial8[0], 255);
      EXPECT_EQ(serial8[size_t(c.w - 1)], 255);
    }
    // 1 takes the threaded setting with a single processor; 3, 8 and 16 do not all divide the 333
    // x 211 screen evenly, so uneven bands are covered too.
    for (int cpus : {1, 3, 8, 16}) {
      SCOPED_TRACE(cpus);
      numcpus = cpus;
      usemultithread = true;
      clear();
      AM_DrawTexturedAutomap();
      std::vector<uint8_t> banded8;
      std::vector<uint32_t> banded32;
      grab(banded8, banded32);
      EXPECT_TRUE(banded8 == serial8);
      EXPECT_TRUE(banded32 == serial32);
    }
    usemultithread = false;
  }
  AM_ShutDownTextured();
  // am_player and players[0] are reset before the function returns, because the body placed for
  // them is a local variable.
  am_player = nullptr;
  players[0] = player_t();
  allowautomaprotate = true;
  numcpus = savedcpus;
}

}  // namespace
