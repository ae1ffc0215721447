// The text writer: a string in one of the bitmap fonts onto a screen buffer
// in the 320 x 200 layout, aligned left, right or centred, optionally in
// upper or lower case and with a shadow font one pixel down and right.
#pragma once

#include <cstdint>
#include <string_view>

#include "game/hu_lib.h"

// Alignment (bits 0-1) and case (bits 2-3) of the writer's flags.
constexpr uint32_t WT_ALIGNLEFT = 0;
constexpr uint32_t WT_ALIGNRIGHT = 1;
constexpr uint32_t WT_ALIGNCENTER = 2;
constexpr uint32_t WT_UPPERCASE = 4;
constexpr uint32_t WT_LOWERCASE = 8;

struct textpos_t {
  int32_t x = 0;
  int32_t y = 0;
};

// Draws the text and stores in `out` the pen after the last glyph and the
// y that line breaks moved to. `shadow` may be null.
void M_WriteText(int32_t x, int32_t y, std::string_view text, textpos_t& out, int32_t screen, hufont_t shadow,
                 hufont_t font, uint32_t flags);
// The width after the case conversion of the flags; characters outside
// 33..127 count 4 pixels.
int32_t M_TextWidth(std::string_view text, uint32_t flags, hufont_t font);
// The height of glyph 33 plus that height again for every "\r".
int32_t M_TextHeight(std::string_view text, hufont_t font);
