/*
 * Lays out and draws HUD text in patch fonts on a 320-column layout. Message blocks and the input
 * line are built on one text line type, so their edits, drawing and erasing pass through the line
 * routines. An edit sets the line's redraw count; the built-in erase repaints the border around
 * the view while that count lasts and lowers it by one a call. Fonts must be loaded before a
 * message block is set up, because its line spacing is taken from the glyph height at that moment.
 */
#include "game/hu_lib.h"

#include <algorithm>

#include <cctype>
#include <cstring>

#include "Base/d_pelkor_text.h"
#include "Base/z_zone.h"
#include "game/am_map.h"
#include "game/d_loop.h"
#include "resources/r_2dservices.h"
#include "resources/w_wad.h"

patch_t* hu_fonts[NUMHUFONTS][HU_FONTSIZE] = {};
int32_t hu_fontsizes[NUMHUFONTS][HU_FONTSIZE] = {};
hudvariant_t hudvariant;

const char* const hu_fontprefixes[NUMHUFONTS] = {
    "SFNTA", "SFNTB", "SFNTC", "SFNTD", "SFNTE", "BFNTA", "BFNTB", "BFNTC", "BFNTD", "BFNTE",
    "DFNTA", "DFNTB", "MFNTA", "MFNTB", "STCFN", "STCFO", "STCFP", "STCFQ", "STCFR",
};

void HU_LoadFonts() {
  for (int32_t f = 0; f < NUMHUFONTS; f++)
    for (int32_t i = 0; i < HU_FONTSIZE; i++) {
      // The character code is padded to three digits: character 65 of the first font is looked up
      // as SFNTA065. A missing glyph falls back to the picture TNT1A0.
      const std::string name = FormatText("%s%.3d", hu_fontprefixes[f], i + HU_FONTSTART);
      int32_t lump = W_CheckNumForName(name, 0);
      if (lump < 0) lump = W_CheckNumForName("TNT1A0", 0);
      // Without either lump the glyph stays empty and the drawers skip it.
      hu_fonts[f][i] = lump < 0 ? nullptr : static_cast<patch_t*>(W_CacheLumpNum(lump, ZT_STATIC));
      hu_fontsizes[f][i] = lump < 0 ? 0 : W_LumpLength(lump);
    }
}

int32_t HU_FontHeight(hufont_t font) { return font && font[0] ? font[0]->height : 0; }

void HULib_ClearLine(hutextline_t& l) {
  l.len = 0;
  l.chars[0] = 0;
  l.redraw = 1;
}

void HULib_InitLine(hutextline_t& l, int32_t x, int32_t y, hufont_t font, int32_t firstchar) {
  l.x = x;
  l.y = y;
  l.font = font;
  l.firstchar = firstchar;
  HULib_ClearLine(l);
}

// Refuses a character once HU_MAXLINELENGTH are held, so the closing zero lands at that index at
// the furthest. The count of 4 keeps the border repaint going for four erase calls.
bool HULib_LineAddChar(hutextline_t& l, char c) {
  if (l.len == HU_MAXLINELENGTH) return false;
  l.chars[l.len++] = c;
  l.chars[l.len] = 0;
  l.redraw = 4;
  return true;
}

bool HULib_LineDelChar(hutextline_t& l) {
  if (l.len == 0) return false;
  l.chars[--l.len] = 0;
  l.redraw = 4;
  return true;
}

namespace {

// Lays a line out as it is drawn: `glyph`(x, y, picture) for each glyph that
// fits on the 320-column layout; returns the column after the last one.
template <typename F>
int32_t LayOutLine(const hutextline_t& l, F&& glyph) {
  int32_t x = l.x, y = l.y;
  for (int32_t i = 0; i < l.len; i++) {
    // Small letters share the capitals' glyphs. The cast matters because toupper is undefined for
    // negative values, which a signed char above 127 would give.
    const int32_t c = std::toupper(uint8_t(l.chars[i]));
    if (c == '\n') {
      x = l.x;
    } else if (c == '\r') {
      // A full line break needs the pair: '\r' goes down 8 rows and '\n' goes back to the first
      // column, so either alone does half the move.
      y += 8;
    } else if (c == ' ') {
      x += 4;
      if (x >= 320) break;
    } else if (c >= l.firstchar && c <= '_' && l.font) {
      const patch_t* picture = l.font[c - l.firstchar];
      if (!picture) continue;
      // A glyph may end exactly at column 320: at x 312 a width of 8 is drawn, while a width of 9
      // ends the layout.
      if (x + picture->width > 320) break;
      glyph(x, y, picture);
      x += picture->width;
    }
  }
  return x;
}

}  // namespace

void HULib_DrawLine(const hutextline_t& l, bool withcursor) {
  if (hudvariant.drawline) {
    hudvariant.drawline(l, withcursor);
    return;
  }
  const int32_t x =
      LayOutLine(l, [](int32_t gx, int32_t gy, const patch_t* picture) { V_DrawPatch(gx, gy, 0, true, picture); });
  if (withcursor && l.font && '_' - l.firstchar >= 0) {
    const patch_t* cursor = l.font['_' - l.firstchar];
    if (cursor && x + cursor->width <= 320) V_DrawPatch(x, l.y, 0, true, cursor);
  }
}

hutextextent_t HULib_LineExtent(const hutextline_t& l) {
  hutextextent_t e;
  LayOutLine(l, [&](int32_t gx, int32_t gy, const patch_t* picture) {
    e.right = std::max(e.right, gx + int32_t(picture->width));
    e.bottom = std::max(e.bottom, gy + int32_t(picture->height));
  });
  return e;
}

int32_t HULib_CountTextLines(const hutextline_t& l) {
  if (l.len == 0) return 0;
  int32_t n = 1;
  for (int32_t i = 1; i < l.len; i++)
    if (l.chars[i] == '\n') n++;
  return n;
}

namespace {

// Repaints part of one frame row from the border background (nothing
// without a renderer, which has no border).
void EraseRow(int32_t x, int32_t y, int32_t width) {
  const auto erase = D_GetViewRenderer().videoerase;
  if (!erase || width <= 0 || y < 0 || y >= V_GetScreenHeight(0)) return;
  erase(y * V_GetScreenWidth(0) + x, width);
}

}  // namespace

void HULib_EraseLine(hutextline_t& l) {
  // A variant's routine replaces the whole job: nothing below runs, so redraw is not lowered here.
  if (hudvariant.eraseline) {
    hudvariant.eraseline(l);
    return;
  }
  // The border is repaired only while the view starts right of column 0 and automapstate is not 1;
  // the count runs down either way.
  if (automapstate != 1 && viewwindowx != 0 && l.redraw != 0) {
    const int32_t top = V_ScaleY(l.y);
    // The height is the same whatever the line holds: glyphs 7 high give 4 * 8 = 32 layout rows
    // before scaling.
    const int32_t bottom = top + V_ScaleY(4 * (HU_FontHeight(l.font) + 1));
    const int32_t screenwidth = V_GetScreenWidth(0);
    for (int32_t y = top; y <= bottom; y++) {
      if (y < viewwindowy || y >= viewwindowy + viewheight) {
        EraseRow(0, y, screenwidth);
      } else {
        EraseRow(0, y, viewwindowx);
        EraseRow(viewwindowx + viewwidth, y, viewwindowx);
      }
    }
  }
  if (l.redraw > 0) l.redraw--;
}

void HULib_InitMessageBlock(humsgblock_t& s, int32_t x, int32_t y, int32_t count, hufont_t font, int32_t firstchar,
                            const bool* visible) {
  s.count = count < 1 ? 1 : count > HU_MAXLINES ? HU_MAXLINES : count;
  s.visible = visible;
  s.wasvisible = 1;
  s.current = 0;
  const int32_t step = HU_FontHeight(font) + 1;
  // Lines stack upwards from y: with glyphs 7 high and y 24, three lines sit at 24, 16 and 8.
  for (int32_t i = 0; i < s.count; i++) HULib_InitLine(s.lines[i], x, y - i * step, font, firstchar);
}

// The lines form a ring: after the last slot the first is used again, and the message it held is
// lost when the slot is cleared.
void HULib_NextMessageLine(humsgblock_t& s) {
  if (++s.current == s.count) s.current = 0;
  HULib_ClearLine(s.lines[s.current]);
  for (int32_t i = 0; i < s.count; i++) s.lines[i].redraw = 4;
}

// Drops the text through the first break, and one break at the end: "A\r\nB\r\n" becomes "B".
// Without a break the line ends up empty. The views point into the line's own buffer, hence
// memmove, with the closing zero written only after the move.
void HULib_DropFirstTextLine(humsgblock_t& s) {
  hutextline_t& l = s.lines[s.current];
  const std::string_view text(l.chars, size_t(l.len));
  const size_t brk = text.find("\r\n");
  std::string_view rest = brk == std::string_view::npos ? std::string_view() : text.substr(brk + 2);
  if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "\r\n") rest.remove_suffix(2);
  l.len = int32_t(rest.size());
  if (!rest.empty()) std::memmove(l.chars, rest.data(), rest.size());
  l.chars[l.len] = 0;
  l.redraw = 4;
}

namespace {

void AddText(hutextline_t& l, std::string_view text) {
  for (char c : text)
    if (!HULib_LineAddChar(l, c)) break;
}

// The buffer of PrintMessage, kept between messages and made at start-up.
std::string messageline = [] {
  std::string s;
  s.reserve(256);
  return s;
}();

// Prints "<prefix><message>\r\n" as one text, through a buffer kept between
// messages.
void PrintMessage(std::string_view prefix, std::string_view msg) {
  std::string& line = messageline;
  line.assign(prefix);
  line.append(msg);
  line.append("\r\n");
  PrintText(line);
}

}  // namespace

// The console gets the full text, while the line keeps only what fits in HU_MAXLINELENGTH
// characters.
void HULib_AddMessage(humsgblock_t& s, std::string_view prefix, std::string_view msg) {
  HULib_NextMessageLine(s);
  PrintMessage(prefix, msg);
  AddText(s.lines[s.current], prefix);
  AddText(s.lines[s.current], msg);
}

void HULib_AppendMessage(humsgblock_t& s, std::string_view prefix, std::string_view msg) {
  // Old rows are dropped until fewer than HU_MAXLINES remain, which leaves room for one more. The
  // loop ends because each drop takes a break away or empties the line.
  hutextline_t& l = s.lines[s.current];
  while (HULib_CountTextLines(l) >= HU_MAXLINES) HULib_DropFirstTextLine(s);
  PrintMessage(prefix, msg);
  if (l.len != 0) {
    HULib_LineAddChar(l, '\r');
    HULib_LineAddChar(l, '\n');
  }
  AddText(l, prefix);
  AddText(l, msg);
  l.redraw = 4;
}

void HULib_DrawMessageLines(const humsgblock_t& s) {
  if (!s.visible || !*s.visible) return;
  int32_t idx = s.current;
  for (int32_t i = 0; i < s.count; i++) {
    HULib_DrawLine(s.lines[idx], false);
    if (--idx < 0) idx = s.count - 1;
  }
}

hutextextent_t HULib_MessageExtent(const humsgblock_t& s) {
  hutextextent_t e;
  if (!s.visible || !*s.visible) return e;
  for (int32_t i = 0; i < s.count; i++) {
    const hutextextent_t l = HULib_LineExtent(s.lines[i]);
    e.right = std::max(e.right, l.right);
    e.bottom = std::max(e.bottom, l.bottom);
  }
  return e;
}

void HULib_EraseMessageBlock(humsgblock_t& s) {
  const bool shown = s.visible && *s.visible;
  for (int32_t i = 0; i < s.count; i++) {
    // Hiding the block marks its lines again, so the border is repainted where the text stood.
    if (s.wasvisible && !shown) s.lines[i].redraw = 4;
    HULib_EraseLine(s.lines[i]);
  }
  s.wasvisible = shown;
}

void HULib_InitInputLine(huinputline_t& it, int32_t x, int32_t y, hufont_t font, int32_t firstchar,
                         const bool* visible) {
  it.margin = 0;
  it.visible = visible;
  it.wasvisible = 1;
  HULib_InitLine(it.line, x, y, font, firstchar);
}

void HULib_InputDelChar(huinputline_t& it) {
  // The first margin characters cannot be deleted.
  if (it.line.len != it.margin) HULib_LineDelChar(it.line);
}

void HULib_ResetInputLine(huinputline_t& it) {
  it.margin = 0;
  HULib_ClearLine(it.line);
}

// Takes codes 32 to 95, so small letters are refused; 127 deletes, and 13 is accepted without
// changing the line. True means the key was recognised, even if a full line took nothing.
bool HULib_InputKey(huinputline_t& it, uint8_t c) {
  if (c >= ' ' && c <= '_') {
    HULib_LineAddChar(it.line, char(c));
  } else if (c == 127) {
    HULib_InputDelChar(it);
  } else if (c != 13) {
    return false;
  }
  return true;
}

void HULib_DrawInputLine(const huinputline_t& it) {
  if (it.visible && *it.visible) HULib_DrawLine(it.line, true);
}

void HULib_EraseInputLine(huinputline_t& it) {
  const bool shown = it.visible && *it.visible;
  if (it.wasvisible && !shown) it.line.redraw = 4;
  HULib_EraseLine(it.line);
  it.wasvisible = shown;
}
