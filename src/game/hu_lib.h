// The bitmap fonts and the small text-line library of the heads-up text:
// single lines, scrolling message blocks and input lines, all laid out in
// the 320 x 200 layout and drawn scaled onto the frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "resources/v_video.h"

constexpr int32_t HU_FONTSTART = 33;
constexpr int32_t HU_FONTSIZE = 95;  // characters 33 .. 127
constexpr int32_t HU_MAXLINELENGTH = 320;
constexpr int32_t HU_MAXLINES = 4;

enum hufontnum_t : int32_t {
  fnt_SFNTA, fnt_SFNTB, fnt_SFNTC, fnt_SFNTD, fnt_SFNTE,
  fnt_BFNTA, fnt_BFNTB, fnt_BFNTC, fnt_BFNTD, fnt_BFNTE,
  fnt_DFNTA, fnt_DFNTB, fnt_MFNTA, fnt_MFNTB,
  fnt_STCFN, fnt_STCFO, fnt_STCFP, fnt_STCFQ, fnt_STCFR,
  NUMHUFONTS
};

// A font: one glyph per character from 33 on.
using hufont_t = patch_t* const*;

extern patch_t* hu_fonts[NUMHUFONTS][HU_FONTSIZE];
// The byte size of each glyph lump (0 for a missing glyph).
extern int32_t hu_fontsizes[NUMHUFONTS][HU_FONTSIZE];
extern const char* const hu_fontprefixes[NUMHUFONTS];

// Loads every glyph from "<prefix><code>" (three digits), a missing one
// from "TNT1A0", cached for the program's life.
void HU_LoadFonts();
// The height of glyph 33 of the font, 0 when the font has none.
int32_t HU_FontHeight(hufont_t font);

struct hutextline_t {
  int32_t x = 0, y = 0;
  hufont_t font = nullptr;
  int32_t firstchar = HU_FONTSTART;
  char chars[HU_MAXLINELENGTH + 1] = {};
  int32_t len = 0;
  int32_t redraw = 0;
};

struct humsgblock_t {
  hutextline_t lines[HU_MAXLINES];
  int32_t count = 0;
  int32_t current = 0;
  const bool* visible = nullptr;
  uint8_t wasvisible = 0;
};

struct huinputline_t {
  hutextline_t line;
  int32_t margin = 0;
  const bool* visible = nullptr;
  uint8_t wasvisible = 0;
};

// What a program draws differently in the heads-up text, set before the
// engine starts; a routine left null keeps the shared one.
struct hudvariant_t {
  // In place of HULib_DrawLine, HULib_EraseLine and HU_Drawer.
  void (*drawline)(const hutextline_t& l, bool withcursor) = nullptr;
  void (*eraseline)(hutextline_t& l) = nullptr;
  void (*drawer)() = nullptr;
  // The top rows of the level title and of the level time lines (the shared
  // ones: 160 less one and two font heights of the 320 x 200 layout).
  int32_t (*titlerow)() = nullptr;
  int32_t (*timerow)() = nullptr;
};
extern hudvariant_t hudvariant;

void HULib_ClearLine(hutextline_t& l);
void HULib_InitLine(hutextline_t& l, int32_t x, int32_t y, hufont_t font, int32_t firstchar);
bool HULib_LineAddChar(hutextline_t& l, char c);
bool HULib_LineDelChar(hutextline_t& l);
void HULib_DrawLine(const hutextline_t& l, bool withcursor);
int32_t HULib_CountTextLines(const hutextline_t& l);
void HULib_EraseLine(hutextline_t& l);
// The box a line's glyphs cover when drawn, in the 320 x 200 layout: right is
// one past the last column, bottom one past the last row (both 0 for a line
// that draws nothing).
struct hutextextent_t {
  int32_t right = 0, bottom = 0;
};
hutextextent_t HULib_LineExtent(const hutextline_t& l);

void HULib_InitMessageBlock(humsgblock_t& s, int32_t x, int32_t y, int32_t count, hufont_t font, int32_t firstchar,
                            const bool* visible);
void HULib_NextMessageLine(humsgblock_t& s);
void HULib_DropFirstTextLine(humsgblock_t& s);
void HULib_AddMessage(humsgblock_t& s, std::string_view prefix, std::string_view msg);
void HULib_AppendMessage(humsgblock_t& s, std::string_view prefix, std::string_view msg);
void HULib_DrawMessageLines(const humsgblock_t& s);
// The box the visible message lines cover (0, 0 when hidden or empty).
hutextextent_t HULib_MessageExtent(const humsgblock_t& s);
void HULib_EraseMessageBlock(humsgblock_t& s);

void HULib_InitInputLine(huinputline_t& it, int32_t x, int32_t y, hufont_t font, int32_t firstchar,
                         const bool* visible);
void HULib_InputDelChar(huinputline_t& it);
void HULib_ResetInputLine(huinputline_t& it);
bool HULib_InputKey(huinputline_t& it, uint8_t c);
void HULib_DrawInputLine(const huinputline_t& it);
void HULib_EraseInputLine(huinputline_t& it);
