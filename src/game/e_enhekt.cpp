/*
 * Turns text-mode cells into a picture of palette indexes and counts the tics until the program
 * ends. E_Init must run first: it gets the picture and the font, matches the 16 colours to the
 * palette and starts the counter. E_Ticker does no drawing; when the blink state flips it sets a
 * flag, and E_DrawEndScreen rebuilds the picture if the flag is set or else shows the last one
 * again. E_Ticker and E_Responder both end through E_QuitRoutine, and E_ShutDown gives the memory
 * back.
 */
#include "game/e_enhekt.h"
#include "game/g_screenvariant.h"

#include <cstring>

#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/z_zone.h"
#include "game/g_game.h"
#include "resources/i_video.h"
#include "resources/v_palette.h"
#include "resources/v_video.h"
#include "resources/w_wad.h"

int32_t endscreentics = 0;
uint8_t endscreencolors[16] = {};
void (*E_QuitRoutine)() = [] { I_Destroy(0); };

namespace {

constexpr uint32_t textcolors[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                     0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

uint8_t* picture = nullptr;
uint8_t* font = nullptr;
int32_t fontlump = -1;  // the DOSFONT lump held, -1 when font is a zeroed block of our own
bool redraw = false;
bool blinkon = true;
int32_t blinkcounter = 0;
bool textwarned = false;

// Installs PLAYPAL and gives back its first palette's plain colours.
void InstallPalette(uint32_t* plain) {
  // The palette stays ZT_STATIC while its bytes are in use. Once it is tagged ZT_CACHE the zone
  // may reclaim it, so pal must not be touched after that.
  uint8_t* pal = V_ReadPalette(ZT_STATIC);
  V_SetPalette(pal);
  I_SetBlitPalette(pal);
  if (plain)
    for (int i = 0; i < 256; i++)
      plain[i] = uint32_t(pal[3 * i]) << 16 | uint32_t(pal[3 * i + 1]) << 8 | pal[3 * i + 2];
  Z_ChangeTag(pal, ZT_CACHE);
}

}  // namespace

void E_BuildPicture(uint8_t* out, const uint8_t* text, const uint8_t* glyphs, const uint8_t* colors, bool blink) {
  for (int32_t i = 0; i < ENDTEXT_COLUMNS * ENDTEXT_ROWS; i++) {
    const int32_t c = text ? text[2 * i] : 0;
    const int32_t attr = text ? text[2 * i + 1] : 0;
    // The low four bits pick the text colour, the next three the background, and bit 7 marks
    // blinking: 0x9E is colour 14 on colour 1, blinking.
    const uint8_t fg = colors[attr & 15], bg = colors[(attr >> 4) & 7];
    const bool hidden = (attr & 0x80) && !blink;
    const int32_t column = i % ENDTEXT_COLUMNS, row = i / ENDTEXT_COLUMNS;
    for (int32_t y = 0; y < 8; y++) {
      uint8_t* d = out + size_t(row * 8 + y) * ENDSCREEN_WIDTH + size_t(column) * 8;
      for (int32_t x = 0; x < 8; x++) {
        bool set = false;
        if (c != 0 && !hidden) {
          // The font is a 128-pixel-wide sheet of 16 glyphs a row that starts with code 1, as code
          // 0 is drawn empty. Code 66 gives g = 65: glyph row 4, column 1, so its top left pixel
          // is at 4 * 1024 + 8 = 4104.
          const int32_t g = c - 1;
          set = glyphs[(g / 16) * 1024 + y * 128 + (g % 16) * 8 + x] != 0;
        }
        d[x] = set ? fg : bg;
      }
    }
  }
}

void E_Init() {
  endscreentics = 1;
  if (!picture) picture = static_cast<uint8_t*>(Z_Malloc(ENDSCREEN_WIDTH * ENDSCREEN_HEIGHT, ZT_STATIC, nullptr));
  std::memset(picture, 0, size_t(ENDSCREEN_WIDTH) * ENDSCREEN_HEIGHT);
  if (!font) {
    const int32_t lump = W_CheckNumForName("DOSFONT", 0);
    if (lump >= 0 && W_LumpLength(lump) >= DOSFONT_SIZE) {
      font = static_cast<uint8_t*>(W_CacheLumpNum(lump, ZT_STATIC));
      fontlump = lump;
    } else {
      if (lump < 0)
        I_Warning("E_Init(): Can not find DOSFONT lump\r\n");
      else
        I_Warning("E_Init(): DOSFONT lump has %d bytes, %d are needed; it is not used\r\n", W_LumpLength(lump),
                  DOSFONT_SIZE);
      // A zeroed font has no set pixel, so the screen still runs and its cells show just their
      // background.
      font = static_cast<uint8_t*>(Z_Malloc(DOSFONT_SIZE, ZT_STATIC, nullptr));
      std::memset(font, 0, size_t(DOSFONT_SIZE));
      fontlump = -1;
    }
  }
  uint32_t plain[256];
  InstallPalette(plain);
  for (int i = 0; i < 16; i++) endscreencolors[i] = uint8_t(V_FindNearestColor(plain, textcolors[i], 0, 255));
  redraw = true;
  blinkon = true;
  blinkcounter = 0;
  textwarned = false;
}

void E_DrawEndScreen() {
  if (!picture || !font) return;
  InstallPalette(nullptr);
  if (redraw) {
    redraw = false;
    const int32_t lump = W_CheckNumForName("ENDTEXT", 0);
    if (lump >= 0 && W_LumpLength(lump) >= ENDTEXT_SIZE) {
      auto* text = static_cast<uint8_t*>(W_CacheLumpNum(lump, ZT_STATIC));
      E_BuildPicture(picture, text, font, endscreencolors, blinkon);
      Z_ChangeTag(text, ZT_CACHE);
    } else {
      // The picture is rebuilt at each blink change, so without this flag the same warning would
      // come again every time.
      if (!textwarned) {
        textwarned = true;
        if (lump < 0)
          I_Warning("E_DrawEndScreen(): Can not find ENDTEXT lump\r\n");
        else
          I_Warning("E_DrawEndScreen(): ENDTEXT lump has %d bytes, %d are needed; it is not used\r\n",
                    W_LumpLength(lump), ENDTEXT_SIZE);
      }
      E_BuildPicture(picture, nullptr, font, endscreencolors, blinkon);
    }
  }
  if (screenvariant.endscreenpicture)
    screenvariant.endscreenpicture(picture);
  else
    V_DrawRawScreen(picture, ENDSCREEN_WIDTH, ENDSCREEN_HEIGHT, 0);
}

void E_Ticker() {
  if (endscreentics <= 0) return;
  endscreentics++;
  blinkcounter = (blinkcounter + 1) % 35;
  // Over 35 tics the cells are hidden for counts 0 to 17 and shown for 18 to 34. E_Init starts
  // with them shown at count 0, so the first tic already flips them to hidden.
  const bool on = blinkcounter > 17;
  if (on != blinkon) {
    blinkon = on;
    redraw = true;
  }
  if (endscreentics > ENDSCREEN_TICS) E_QuitRoutine();
}

bool E_Responder(const event_t& ev) {
  if (gamestate != gs_endscreen || ev.type != ev_keyup) return false;
  // The counter starts at 1, so a key release counts once E_Ticker has run 17 times.
  if (endscreentics <= 17) return false;
  E_QuitRoutine();
  return true;
}

void E_ShutDown() {
  if (picture) Z_Free(picture);
  picture = nullptr;
  if (font) {
    // A font from the lump cache belongs to the WAD code and is only made purgeable again; the
    // zeroed block is our own and is freed.
    if (fontlump >= 0)
      Z_ChangeTag(font, ZT_CACHE);
    else
      Z_Free(font);
  }
  font = nullptr;
  fontlump = -1;
  endscreentics = 0;
  if (screenvariant.endscreenshutdown) screenvariant.endscreenshutdown();
}

const uint8_t* E_Picture() { return picture; }

bool E_BlinkOn() { return blinkon; }
