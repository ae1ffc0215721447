// The overlay's screen pass cut over the worker pool against the serial one.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Base/i_system.h"
#include "Base/mt_utils.h"
#include "game/psi_overlay.h"
#include "resources/screens_fixture.h"

namespace {

// The shapes are drawn once into the overlay; a pass in a single part then gives the reference,
// and passes in 2, 5 and 17 parts must match it in every pixel.
TEST(OverlayPool, PooledScreenPassEqualsTheSerialOne) {
  const int32_t saved = numcpus;
  // Set before MT_Init and put back after MT_ShutDown, so the pool lives under one value and later
  // tests find the old one.
  numcpus = 8;
  MT_Init();
  struct Case {
    int w, h;
    bool truecolor;
  };
  // 333 and 211 divide evenly by none of 2, 5 and 17, so at that size the parts cannot all come
  // out equal.
  for (const Case& c : {Case{1920, 1080, false}, Case{1920, 1080, true}, Case{333, 211, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + (c.truecolor ? " 32-bit" : " 8-bit"));
    screentest::Screens scr(c.w, c.h, c.truecolor);
    TOverlayDrawer d;
    // Scattered shapes with transparent gaps over most of the picture.
    for (int i = 0; i < 40; i++) d.FillRect(i * 7 % 300, i * 5 % 180, i * 7 % 300 + i % 9, i * 5 % 180 + 3, uint8_t(i + 1));
    d.PutLine(0, 0, 319, 199, 200);
    d.PutPixel(319, 199, 201);
    const size_t n = size_t(c.w) * size_t(c.h);
    std::vector<uint8_t> serial8(n, 3), pooled8(n, 3);
    std::vector<uint32_t> serial32(n, 3), pooled32(n, 3);
    // Only the pooled buffer is refilled for the next part count, so a repeated serial pass must
    // also leave the same pixels.
    for (int parts : {2, 5, 17}) {
      if (c.truecolor) {
        std::fill(pooled32.begin(), pooled32.end(), 3u);
        d.ScreenPassParts(nullptr, serial32.data(), c.w, 1);
        d.ScreenPassParts(nullptr, pooled32.data(), c.w, parts);
        ASSERT_EQ(pooled32, serial32) << parts;
      } else {
        std::fill(pooled8.begin(), pooled8.end(), uint8_t(3));
        d.ScreenPassParts(serial8.data(), nullptr, c.w, 1);
        d.ScreenPassParts(pooled8.data(), nullptr, c.w, parts);
        ASSERT_EQ(pooled8, serial8) << parts;
      }
    }
    // The pass drew something.
    if (c.truecolor)
      EXPECT_NE(std::count(serial32.begin(), serial32.end(), 3u), std::ptrdiff_t(n));
    else
      EXPECT_NE(std::count(serial8.begin(), serial8.end(), uint8_t(3)), std::ptrdiff_t(n));
  }
  MT_ShutDown();
  numcpus = saved;
}

}  // namespace
