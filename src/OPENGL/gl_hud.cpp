/*
 * Draws the heads-up text, the frame rate and the demo bar on the 2D screen. GL_RegisterHud
 * installs the drawing, erasing and row functions in hudvariant. On each call HU_Drawer resets
 * drawnheight, draws the pieces that are switched on and raises the height as it goes, so
 * HU_DrawnHeight is meaningful only after it has run. View window positions come in window pixels
 * and have to be converted for the 2D screen or the 320 x 200 layout.
 */
#include "OPENGL/gl_hud.h"

#include <cmath>
#include <string>

#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "game/am_map.h"
#include "game/d_loop.h"
#include "game/g_demo.h"
#include "game/g_game.h"
#include "game/hu_lib.h"
#include "game/hu_stuff.h"
#include "play/p_tick.h"
#include "resources/r_2dservices.h"
#include "resources/v_video.h"
#include "resources/w_wad.h"

namespace glbuild {

namespace {

int32_t drawnheight = 0;

hufont_t HudFont() { return hu_fonts[fnt_SFNTE]; }

// ASCII upper case; other bytes as they are.
int32_t UpperCaseChar(char c) {
  const uint8_t u = uint8_t(c);
  return u >= 'a' && u <= 'z' ? u - 32 : u;
}

int32_t Round(double v) { return int32_t(std::nearbyint(v)); }

// Window pixels to 2D screen pixels.
int32_t WindowToScreenX(int32_t x) {
  return gl_screenwidth > 0 ? Round(double(x) * V_GetScreenWidth(0) / gl_screenwidth) : x;
}
int32_t WindowToScreenY(int32_t y) {
  return gl_screenheight > 0 ? Round(double(y) * V_GetScreenHeight(0) / gl_screenheight) : y;
}

// A range that leaves the screen is dropped whole, not clipped: on 320 x 200 (64000 pixels),
// offset 63900 with count 320 erases nothing. The 64-bit sum keeps the test from overflowing.
void Erase(int32_t offset, int32_t count) {
  const auto erase = D_GetViewRenderer().videoerase;
  const int64_t size = int64_t(V_GetScreenWidth(0)) * V_GetScreenHeight(0);
  if (!erase || count <= 0 || offset < 0 || offset + int64_t(count) > size) return;
  erase(offset, count);
}

// Text is cut at the first character HULib_LineAddChar refuses.
void SetText(hutextline_t& l, const std::string& text) {
  HULib_ClearLine(l);
  for (char c : text)
    if (!HULib_LineAddChar(l, c)) break;
}

}  // namespace

void HULib_DrawTextLine(const hutextline_t& l, bool withcursor) {
  const int32_t w = V_GetScreenWidth(0);
  int32_t x = l.x, y = l.y;
  for (int32_t i = 0; i < l.len; i++) {
    const int32_t c = UpperCaseChar(l.chars[i]);
    // Code 10 only returns to the left edge and code 13 only moves down 8 rows, so a full line
    // break needs both.
    if (c == 10) {
      x = l.x;
    } else if (c == 13) {
      y += 8;
    } else if (c == ' ') {
      x += 4;
      if (x >= w) break;
    } else if (c >= l.firstchar && c <= '_' && l.font) {
      const patch_t* glyph = l.font[c - l.firstchar];
      if (!glyph) continue;
      // Text is cut at the right edge rather than wrapped; a missing glyph is skipped without
      // advancing.
      if (x + glyph->width > w) break;
      V_DrawPatch(x, y, 0, false, glyph);
      x += glyph->width;
    }
  }
  if (withcursor && l.font && '_' - l.firstchar >= 0) {
    const patch_t* cursor = l.font['_' - l.firstchar];
    if (cursor && x + cursor->width <= w) V_DrawPatch(x, l.y, 0, false, cursor);
  }
}

void HULib_EraseTextLine(hutextline_t& l) {
  // Side borders exist only when the view starts right of the window's edge. The redraw count
  // still drops by one per call when nothing is erased here.
  if (automapstate != 1 && viewwindowx != 0 && l.redraw != 0) {
    const int32_t h = (HU_FontHeight(l.font) + 1) * 4;
    const int32_t top = V_ScaleY(l.y), bottom = top + V_ScaleY(h) + 1;
    const int32_t w2d = V_GetScreenWidth(0);
    for (int32_t r = top; r < bottom; r++) {
      const int32_t o = r * gl_screenwidth;
      if (r < viewwindowy || r >= viewwindowy + viewheight) {
        Erase(WindowToScreenY(o), w2d);
      } else {
        Erase(WindowToScreenY(o), WindowToScreenX(viewwindowx));
        Erase(WindowToScreenY(o + viewwindowx + viewwidth), WindowToScreenX(viewwindowx));
      }
    }
  }
  if (l.redraw > 0) l.redraw--;
}

int32_t HU_BottomTextY() { return V_GetScreenHeight(0) * 160 / 200 - HU_FontHeight(HudFont()); }

int32_t HU_BottomTextY2() { return V_GetScreenHeight(0) * 160 / 200 - 2 * HU_FontHeight(HudFont()); }

// Works from the last character leftwards, 8 pixels a character and 4 a space: on a 640-pixel
// screen "60" puts 0 at x = 631 and 6 at 623. A character without a glyph still takes its 8
// pixels.
void HU_DrawFPS() {
  int32_t x = V_GetScreenWidth(0) - 9;
  hufont_t font = HudFont();
  for (size_t i = fpsText.size(); i-- > 0;) {
    const uint8_t c = uint8_t(fpsText[i]);
    if (c == ' ') {
      x -= 4;
      continue;
    }
    const int32_t u = UpperCaseChar(char(c));
    if (font && u >= HU_FONTSTART && u < HU_FONTSTART + HU_FONTSIZE && font[u - HU_FONTSTART])
      V_DrawPatch(x, 1, 0, false, font[u - HU_FONTSTART]);
    x -= 8;
  }
  drawnheight += 9;
}

int32_t HU_DemoBarLength(int32_t progress, int32_t viewwidth, int32_t windowwidth) {
  if (windowwidth <= 0) return 0;
  // Half a demo (32768) in a full-width view gives 0.5 * 320 = 160.
  return Round(double(progress) * viewwidth / windowwidth * 320 / 65536);
}

void HU_DrawDemoProgress() {
  const int32_t lump = W_CheckNumForName("DEMOTIME", 0);
  if (lump < 0 || W_LumpLength(lump) < 8 || gl_screenwidth <= 0 || gl_screenheight <= 0) return;
  const int32_t size = W_LumpLength(lump);
  auto* picture = static_cast<const patch_t*>(W_CacheLumpNum(lump, ZT_STATIC));
  int32_t x = viewwindowx * 320 / gl_screenwidth;
  const int32_t y = (viewwindowy + viewheight) * 200 / gl_screenheight;
  int32_t length = HU_DemoBarLength(G_DemoProgress(), viewwidth, gl_screenwidth);
  // A picture without width would never end the bar.
  if (picture->width > 0)
    while (length > 0) {
      // The picture is repeated whole, so the bar can overshoot: length 160 with a width of 50
      // draws four pictures.
      V_DrawPatchTranslucent(x, y, 0, true, picture, size);
      length -= picture->width;
      x += picture->width;
    }
  Z_ChangeTag(const_cast<patch_t*>(picture), 101);
}

void HU_Drawer() {
  drawnheight = 0;
  if (!hudActive) return;
  if (drawfps) HU_DrawFPS();
  if (demoplayback && showdemoplaybackprogress) HU_DrawDemoProgress();
  HULib_DrawMessageLines(hudMessage);
  if (hudMessage.visible && *hudMessage.visible) {
    int32_t idx = hudMessage.current;
    for (int32_t i = 0; i < hudMessage.count; i++) {
      const hutextline_t& l = hudMessage.lines[idx];
      int32_t n = 0;
      for (int32_t k = 0; k < l.len; k++)
        if (l.chars[k] == 10) n++;
      // Counts 10 rows for each code 10 in a message line and keeps the tallest line, not the sum;
      // three of them give 30.
      if (10 * n > drawnheight) drawnheight = 10 * n;
      if (--idx < 0) idx = hudMessage.count - 1;
    }
  }
  HULib_DrawInputLine(hudChat);
  if (automapstate == 1) {
    // The rows follow the 2D screen's height, which a resize changes
    // within the level.
    hudTitle.y = HU_BottomTextY();
    hudLevelTime.y = HU_BottomTextY2();
    SetText(hudLevelTime, HU_LevelTimeText(leveltime));
    HULib_DrawLine(hudLevelTime, false);
    HULib_DrawLine(hudTitle, false);
  }
}

int32_t HU_DrawnHeight() { return drawnheight; }

}  // namespace glbuild

void GL_RegisterHud() {
  hudvariant_t v;
  v.drawline = glbuild::HULib_DrawTextLine;
  v.eraseline = glbuild::HULib_EraseTextLine;
  v.drawer = glbuild::HU_Drawer;
  v.titlerow = glbuild::HU_BottomTextY;
  v.timerow = glbuild::HU_BottomTextY2;
  hudvariant = v;
}
