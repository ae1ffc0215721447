/*
 * Measures and draws strings in a bitmap font, where a character that has no glyph takes up four
 * blank pixels. M_WriteText uses M_TextWidth to find the aligned start, then walks the string with
 * a pen. Both convert case before the glyph lookup, so they measure and draw the same glyphs.
 */
#include "game/m_writetext.h"

namespace {

int32_t ConvertCase(uint8_t c, uint32_t flags) {
  switch (flags & 12) {
    case WT_UPPERCASE:
      return c >= 'a' && c <= 'z' ? c - 32 : c;
    case WT_LOWERCASE:
      return c >= 'A' && c <= 'Z' ? c + 32 : c;
    default:
      return c;
  }
}

const patch_t* Glyph(hufont_t font, int32_t c) {
  return font && c >= HU_FONTSTART && c <= 127 ? font[c - HU_FONTSTART] : nullptr;
}

}  // namespace

int32_t M_TextWidth(std::string_view text, uint32_t flags, hufont_t font) {
  int32_t w = 0;
  for (char ch : text) {
    const patch_t* g = Glyph(font, ConvertCase(uint8_t(ch), flags));
    w += g ? g->width : 4;
  }
  return w;
}

int32_t M_TextHeight(std::string_view text, hufont_t font) {
  const int32_t h = HU_FontHeight(font);
  int32_t total = h;
  for (char ch : text)
    if (ch == '\r') total += h;
  return total;
}

void M_WriteText(int32_t x, int32_t y, std::string_view text, textpos_t& out, int32_t screen, hufont_t shadow,
                 hufont_t font, uint32_t flags) {
  int32_t start = x;
  if (!text.empty()) {
    if ((flags & 3) == WT_ALIGNRIGHT)
      start = x - M_TextWidth(text, flags, font);
    else if ((flags & 3) >= WT_ALIGNCENTER)
      start = x - M_TextWidth(text, flags, font) / 2;
  }
  int32_t pen = start;
  const int32_t lineheight = HU_FontHeight(font) + 2;
  for (char ch : text) {
    if (ch == 0) break;
    // The two breaks are separate moves: "\n" takes the pen back to the start and "\r" goes one
    // line down, so a fresh line needs both.
    if (ch == '\n') {
      pen = start;
      continue;
    }
    if (ch == '\r') {
      y += lineheight;
      continue;
    }
    const int32_t c = ConvertCase(uint8_t(ch), flags);
    const patch_t* g = Glyph(font, c);
    if (!g) {
      pen += 4;
      continue;
    }
    // The extra pixel is room for the shadow: at pen 312 a glyph 8 wide needs 321 and ends the
    // drawing.
    if (pen + g->width + 1 > 320) break;
    const patch_t* s = Glyph(shadow, c);
    if (s) V_DrawPatch(pen + 1, y + 1, screen, true, s);
    V_DrawPatch(pen, y, screen, true, g);
    pen += g->width;
  }
  out.x = text.empty() ? x : pen;
  out.y = y;
}
