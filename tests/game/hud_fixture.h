// A test font of solid glyphs and the screens at 320 x 200, for the tests
// of the text writer and the heads-up text.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/hu_lib.h"
#include "resources/screens_fixture.h"

namespace hudtest {

// Glyph c is solid colour c, 8 pixels high; 'A' is 7 wide, 'a' 3 wide, the
// others 5.
inline int GlyphWidth(int c) { return c == 'A' ? 7 : c == 'a' ? 3 : 5; }

struct TestFont {
  std::vector<std::vector<uint8_t>> pictures;
  patch_t* glyphs[HU_FONTSIZE] = {};
  explicit TestFont(int colorbias = 0) {
    pictures.reserve(HU_FONTSIZE);
    for (int i = 0; i < HU_FONTSIZE; i++) {
      const int c = i + HU_FONTSTART;
      pictures.push_back(screentest::SolidPicture(GlyphWidth(c), 8, 0, 0, [&](int, int) {
        return uint8_t(c + colorbias);
      }));
      glyphs[i] = reinterpret_cast<patch_t*>(pictures.back().data());
    }
  }
};

// The first column from the left of row y holding a nonzero pixel, -1 when
// none.
inline int FirstInk(const uint8_t* screen, int y) {
  for (int x = 0; x < 320; x++)
    if (screen[y * 320 + x]) return x;
  return -1;
}
inline int LastInk(const uint8_t* screen, int y) {
  for (int x = 319; x >= 0; x--)
    if (screen[y * 320 + x]) return x;
  return -1;
}

}  // namespace hudtest
