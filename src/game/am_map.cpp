/*
 * Runs the automap: it keeps a window onto the level in automap units (a fixed_t coordinate
 * divided by 16, so 4096 to one map unit) and draws the level's lines, marks, players and things
 * through it. AM_Responder turns keys into state changes and per-tick pan and zoom rates,
 * AM_Ticker applies those to the window and scale, and AM_Drawer paints the result. Shapes pass
 * through AM_DrawMapLine, which culls, converts to frame pixels and clips before plotting or
 * handing the line to `amoutput`. AM_Open must run before ticking or drawing, since it sets the
 * scale, the window and the followed player that the rest share.
 */
#include "game/am_map.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <string>

#include "Base/c_cmds.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "Base/z_zone.h"
#include "game/am_textured.h"
#include "actordef/d_strings.h"
#include "game/g_game.h"
#include "game/st_stuff.h"
#include "play/d_player.h"
#include "play/p_hooks.h"
#include "play/p_level.h"
#include "play/p_mobj_h.h"
#include "resources/i_resolution.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/v_video.h"
#include "resources/w_wad.h"

// Output functions of a program that draws the automap itself. A set `line` switches AM_Drawer and
// AM_DrawMapLine away from writing pixels here; AM_Init looks at it too, so it has to be filled in
// before that call.
amoutput_t amoutput;
// 0 is closed, 1 the full-screen map, 2 the overlay on the player view. AM_Open and AM_Close leave
// it alone; their callers set it.
int32_t automapstate = 0;
// 0 shows what the player has mapped, any other value reveals unmapped lines too, and 2 also draws
// the things.
int32_t am_reveal = 0;
cheatseq_t cheat_amap;

// DrawPlayers indexes this by player number, so it needs at least MAXPLAYERS entries.
const int32_t am_playercolors[4] = {112, 96, 64, 176};

int32_t am_fw = 0, am_fh = 0;
// Lower left corner and size of the visible window, in automap units.
int32_t am_wx = 0, am_wy = 0, am_ww = 0, am_wh = 0;
int32_t am_savedwx = 0, am_savedwy = 0, am_savedww = 0, am_savedwh = 0;
int32_t am_minx = 0, am_miny = 0, am_maxx = 0, am_maxy = 0, am_xext = 0, am_yext = 0;
fixed_t am_minscale = 0, am_maxscale = 0;
// am_mf is frame pixels per 65536 automap units (16 map units) in 16.16, and am_fm is its
// reciprocal. Whoever changes am_mf must recompute am_fm, or the window size no longer matches
// what is drawn. The starting 13107 is about 0.2, so one pixel spans about 80 map units.
fixed_t am_mf = 13107, am_fm = FixedDivInt(FRACUNIT, 13107);
// Zoom factors for each tick; FRACUNIT in both means no zoom is under way.
fixed_t am_mtofzoom = FRACUNIT, am_ftomzoom = FRACUNIT;
mpoint_t am_pan = {0, 0};
bool am_follow = true, am_wholemap = false;
// The body position last centred on, in fixed_t rather than automap units. An x of 0x7FFFFFFF
// matches no ordinary position and so forces AM_Ticker to centre again.
mpoint_t am_followpos = {0x7FFFFFFF, 0};
int32_t am_clock = 0;
// Window centres in automap units; an x of -1 marks an empty slot.
mpoint_t am_marks[AM_NUMMARKS];
int32_t am_markindex = 0;
player_t* am_player = nullptr;
// True while the mark digits are released. It makes a second AM_Close do nothing.
bool am_stopped = true;

namespace {

// Arrow radius: 8/7 of a map unit in automap units, and its fractions.
constexpr int32_t R = 65536 * 8 / 7;
// Being integer constants, these fractions of the radius are truncated once here, so lines sharing
// a corner meet exactly.
constexpr int32_t R2 = R / 2, R4 = R / 4, R6 = R / 6, R7 = R / 7, R8 = R / 8, R10 = R / 10, R32 = R / 32;
constexpr int32_t R38 = 3 * R / 8;
constexpr int32_t U = 4096;
constexpr int32_t U05 = U / 2, U07 = U * 7 / 10;

// The player arrow with its barbs' half-width w (R/4, or R/6 for the
// reveal arrow).
#define AM_ARROW(w)                                                                                          \
  {{-R + R8, 0}, {R, 0}}, {{R, 0}, {R - R2, w}}, {{R, 0}, {R - R2, -(w)}}, {{-R + R8, 0}, {-R - R8, w}},     \
      {{-R + R8, 0}, {-R - R8, -(w)}}, {{-R + R38, 0}, {-R + R8, w}}, {{-R + R38, 0}, {-R + R8, -(w)}}

}  // namespace

const mline_t am_playerarrow[7] = {AM_ARROW(R4)};
const mline_t am_revealarrow[16] = {
    AM_ARROW(R6),
    {{-R2, 0}, {-R2, -R6}},
    {{-R2, -R6}, {-R2 + R6, -R6}},
    {{-R2 + R6, -R6}, {-R2 + R6, R4}},
    {{-R6, 0}, {-R6, -R6}},
    {{-R6, -R6}, {0, -R6}},
    {{0, -R6}, {0, R4}},
    {{R6, R4}, {R6, -R7}},
    {{R6, -R7}, {R6 + R32, -R7 - R32}},
    {{R6 + R32, -R7 - R32}, {R6 + R10, -R7}},
};
// One map unit in size; DrawThings enlarges it 16 times.
const mline_t am_thingtriangle[3] = {
    {{-U05, -U07}, {U, 0}},
    {{U, 0}, {-U05, U07}},
    {{-U05, U07}, {-U05, -U07}},
};
#undef AM_ARROW

namespace {

// Bits of OutCode. Frame y grows downwards, so OUT_TOP means a negative y.
constexpr int32_t OUT_LEFT = 1, OUT_RIGHT = 2, OUT_BOTTOM = 4, OUT_TOP = 8;

// 1 / 1.02 and 1.02 in 16.16, and 0.7 for the starting scale.
constexpr fixed_t ZOOM_MTOF = 66846;
// Applied once a tick, the enlarging factor doubles the scale in about 35 ticks.
constexpr fixed_t ZOOM_FTOM = 64250;
constexpr fixed_t STARTSCALEDIV = 45875;

// Held as ZT_STATIC from AM_Open to AM_Close and null otherwise; DrawMarks skips null entries.
patch_t* markdigits[AM_NUMMARKS] = {};
int32_t markdigitlumps[AM_NUMMARKS] = {};

// The map, episode and screen size of the last level data initialisation.
int32_t lastmap = -1, lastepisode = -1, lastscreenwidth = -1, lastscreenheight = -1;

event_t amenteredevent{ev_keyup, AM_MSGENTERED, 0, 0};
event_t amexitedevent{ev_keyup, AM_MSGEXITED, 0, 0};

// Where the drawing goes: screen 0, or the 32-bit frame.
struct amtarget_t {
  uint8_t* p8 = nullptr;
  uint32_t* p32 = nullptr;
  bool ok() const { return p8 || p32; }
};

// Picks the buffer for this frame, or neither when the frame does not fit. The 8-bit screen must
// be exactly am_fw wide because the plotter uses am_fw as the row length; with another width each
// row would land shifted.
amtarget_t Target() {
  amtarget_t t;
  // The frame must lie inside the buffers it is drawn into.
  if (am_fw <= 0 || am_fh <= 0 || am_fw > soft_screenwidth || am_fh > soft_screenheight) return t;
  if (videomode32)
    t.p32 = screen32;
  else if (screens[0].data && screens[0].width == am_fw && screens[0].height >= am_fh)
    t.p8 = screens[0].data;
  return t;
}

mobj_t* FollowedBody() { return am_player ? am_player->mo : nullptr; }

// Callers of MapRotation and RotateAboutPlayer check this first, as both dereference the followed
// body.
bool Rotating() { return allowautomaprotate && FollowedBody(); }

// The map rotation that turns the followed player to face up.
angle_t MapRotation() { return ANG90 - FollowedBody()->angle; }

void RotateAboutPlayer(int32_t& x, int32_t& y) {
  const mobj_t* mo = FollowedBody();
  AM_Rotate(x, y, ANG90 - mo->angle, mo->x / 16, mo->y / 16);
}

void Message(const std::string& text) {
  if (am_player) SetPlayerMessage(*am_player, text);
}

// Resizes the window for a new am_fm while keeping its centre: the corner is moved to the centre,
// the size recomputed, then the corner moved back by half the new size. Call it after am_fm is
// set.
void ActivateNewScale() {
  am_wx += am_ww / 2;
  am_wy += am_wh / 2;
  am_ww = AM_FrameToMap(am_fw);
  am_wh = AM_FrameToMap(am_fh);
  am_wx -= am_ww / 2;
  am_wy -= am_wh / 2;
}

void SaveWindow() {
  am_savedwx = am_wx;
  am_savedwy = am_wy;
  am_savedww = am_ww;
  am_savedwh = am_wh;
}

void CentreOnPlayer() {
  if (const mobj_t* mo = FollowedBody()) {
    am_wx = mo->x / 16 - am_ww / 2;
    am_wy = mo->y / 16 - am_wh / 2;
  }
}

// Goes back to the window kept by SaveWindow. The scale was not saved, so it is derived again from
// the saved width; in follow mode the saved corner is dropped, as the player may have moved since.
void RestoreWindow() {
  am_ww = am_savedww;
  am_wh = am_savedwh;
  if (!am_follow) {
    am_wx = am_savedwx;
    am_wy = am_savedwy;
  } else {
    CentreOnPlayer();
  }
  am_mf = FixedDivInt(am_fw << 16, am_ww);
  am_fm = FixedDivInt(FRACUNIT, am_mf);
}

// Moves the window by the pan and keeps its centre inside the map.
void ChangeWindowLoc() {
  // Panning by hand ends follow mode, otherwise the next centring would undo the move.
  if (am_pan.x || am_pan.y) {
    am_follow = false;
    am_followpos.x = 0x7FFFFFFF;
  }
  am_wx += am_pan.x;
  am_wy += am_pan.y;
  // The limit applies to the centre, not the edges, so up to half the window may show space beyond
  // the map.
  if (am_wx + am_ww / 2 > am_maxx)
    am_wx = am_maxx - am_ww / 2;
  else if (am_wx + am_ww / 2 < am_minx)
    am_wx = am_minx - am_ww / 2;
  if (am_wy + am_wh / 2 > am_maxy)
    am_wy = am_maxy - am_wh / 2;
  else if (am_wy + am_wh / 2 < am_miny)
    am_wy = am_miny - am_wh / 2;
}

// Resets movement and rebuilds the window from the current scale, so am_fm must already be valid.
// The scale itself is kept, which lets the zoom level survive closing and opening the map.
void InitVariables() {
  am_followpos.x = 0x7FFFFFFF;
  am_clock = 0;
  am_pan = {0, 0};
  am_mtofzoom = am_ftomzoom = FRACUNIT;
  am_ww = AM_FrameToMap(am_fw);
  am_wh = AM_FrameToMap(am_fh);
  if (gamestate == gs_level) {
    int32_t pnum = consoleplayer;
    // Without a console player in the game, the first player present is followed; if there is
    // none, the console slot or slot 0 is used, and FollowedBody copes with a null body.
    if (pnum < 0 || pnum >= MAXPLAYERS || !playeringame[pnum]) {
      pnum = consoleplayer >= 0 && consoleplayer < MAXPLAYERS ? consoleplayer : 0;
      for (int32_t i = 0; i < MAXPLAYERS; i++)
        if (playeringame[i]) {
          pnum = i;
          break;
        }
    }
    am_player = &players[pnum];
    CentreOnPlayer();
  }
  ChangeWindowLoc();
  SaveWindow();
  ST_HandleEvent(amenteredevent);
}

void LoadMarkDigits() {
  for (int32_t i = 0; i < AM_NUMMARKS; i++) {
    char name[16];
    // 48 + i is the character code of the digit i.
    std::snprintf(name, sizeof name, AM_MARKDIGITFORMAT, 48 + i);
    markdigitlumps[i] = W_GetNumForName(name, 0);
    markdigits[i] = static_cast<patch_t*>(W_CacheLumpNum(markdigitlumps[i], ZT_STATIC));
  }
}

void ClearMarks() {
  for (mpoint_t& m : am_marks) m.x = -1;
  am_markindex = 0;
}

// The message carries the slot number, so it must precede the step of am_markindex. The slots form
// a ring: once all are filled, the next mark replaces the oldest.
void AddMark() {
  Message(AMSTR_MARKEDSPOT + " " + std::to_string(am_markindex));
  am_marks[am_markindex] = {am_wx + am_ww / 2, am_wy + am_wh / 2};
  am_markindex = (am_markindex + 1) % AM_NUMMARKS;
}

// --- drawing -------------------------------------------------------------------

int32_t OutCode(int32_t x, int32_t y) {
  int32_t c = 0;
  if (y < 0)
    c |= OUT_TOP;
  else if (y >= am_fh)
    c |= OUT_BOTTOM;
  if (x < 0)
    c |= OUT_LEFT;
  else if (x >= am_fw)
    c |= OUT_RIGHT;
  return c;
}

// Cohen-Sutherland against the frame; false when nothing is left.
bool ClipToFrame(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
  // Both outcodes zero means the line is fully inside; a shared bit means both ends lie beyond the
  // same edge and nothing is visible. Otherwise one outside end is moved to an edge and tested
  // again.
  int32_t c1 = OutCode(x1, y1), c2 = OutCode(x2, y2);
  // Each step puts one end on a frame edge, so a few rounds always settle.
  for (int32_t round = 0; round < 8; round++) {
    if ((c1 | c2) == 0) return true;
    if (c1 & c2) return false;
    const int32_t outside = c1 ? c1 : c2;
    // 64 bits, because the products below can exceed 32. The divisor is never zero: the chosen end
    // lies beyond an edge that the other end is not beyond, so they differ on that axis.
    const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    int64_t x, y;
    if (outside & OUT_TOP) {
      y = 0;
      x = x1 + dx * (0 - int64_t(y1)) / dy;
    } else if (outside & OUT_BOTTOM) {
      y = am_fh - 1;
      x = x1 + dx * (am_fh - 1 - int64_t(y1)) / dy;
    } else if (outside & OUT_RIGHT) {
      x = am_fw - 1;
      y = y1 + dy * (am_fw - 1 - int64_t(x1)) / dx;
    } else {
      // For example, (-10, 0) to (10, 20) has dx = dy = 20, so the left end becomes x = 0, y = 0 +
      // 20 * 10 / 20 = 10.
      x = 0;
      y = y1 + dy * (0 - int64_t(x1)) / dx;
    }
    // A far end can land outside the 32-bit range; it is outside the frame then.
    const int32_t cx = int32_t(std::clamp<int64_t>(x, -0x40000000LL, 0x40000000LL));
    const int32_t cy = int32_t(std::clamp<int64_t>(y, -0x40000000LL, 0x40000000LL));
    if (outside == c1) {
      x1 = cx;
      y1 = cy;
      c1 = OutCode(x1, y1);
    } else {
      x2 = cx;
      y2 = cy;
      c2 = OutCode(x2, y2);
    }
  }
  // Running out of rounds counts as invisible unless both ends are inside, so the plotter is not
  // given an outside end.
  return (c1 | c2) == 0;
}

// Bresenham from (x1, y1) to (x2, y2), both ends included, through the dot
// plotter: in the overlay only inside the player view.
void DrawFrameLine(const amtarget_t& t, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color) {
  // The ends must already be clipped to the frame: `plot` tests these bounds but not the buffer
  // size. The overlay narrows them so that lines stay off the border around the view.
  int32_t left = 0, top = 0, right = am_fw, bottom = am_fh;
  if (automapstate == 2) {
    left = viewwindowx;
    top = viewwindowy;
    right = viewwindowx + viewwidth;
    bottom = viewwindowy + viewheight;
  }
  const uint32_t c32 = basepalette32[color & 255];
  auto plot = [&](int32_t x, int32_t y) {
    if (x < left || x >= right || y < top || y >= bottom) return;
    const size_t at = size_t(y) * size_t(am_fw) + size_t(x);
    if (t.p32)
      t.p32[at] = c32;
    else
      t.p8[at] = uint8_t(color);
  };
  const int32_t dx = x2 - x1, dy = y2 - y1;
  const int32_t ax = 2 * (dx < 0 ? -dx : dx), ay = 2 * (dy < 0 ? -dy : dy);
  const int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  int32_t x = x1, y = y1;
  // Step along the longer axis; the error term moves the other.
  const bool xmajor = ax > ay;
  int32_t& major = xmajor ? x : y;
  int32_t& minor = xmajor ? y : x;
  const int32_t end = xmajor ? x2 : y2, majorstep = xmajor ? sx : sy, minorstep = xmajor ? sy : sx;
  const int32_t amajor = xmajor ? ax : ay, aminor = xmajor ? ay : ax;
  // The error is kept doubled to stay in integers. For (0, 0) to (4, 2), amajor = 8 and aminor =
  // 4, so d starts at 0 and the dots are (0,0), (1,1), (2,1), (3,2), (4,2).
  int32_t d = aminor - amajor / 2;
  for (;;) {
    plot(x, y);
    // Tested after plotting and before stepping, so the end dot is included and a line of one
    // point still gives one dot.
    if (major == end) return;
    if (d >= 0) {
      minor += minorstep;
      d -= amajor;
    }
    major += majorstep;
    d += aminor;
  }
}

// A shape at (x, y): scaled (0: as it is), turned by the angle, moved.
void DrawLineCharacter(const mline_t* shape, int32_t count, fixed_t scale, angle_t angle, int32_t color, int32_t x,
                       int32_t y) {
  // Only the shape's own angle is turned here; callers rotate its position. The followed player's
  // angle cancels out, which leaves ANG90 and an arrow pointing up.
  if (Rotating()) angle += MapRotation();
  // A full turn of angle_t is 2 to the 32nd, hence the divisor.
  const double th = double(angle) * 2.0 * std::numbers::pi / 4294967296.0;
  const double c = std::cos(th), s = std::sin(th);
  auto place = [&](mpoint_t p) {
    if (scale) {
      p.x = FixedMulInt(scale, p.x);
      p.y = FixedMulInt(scale, p.y);
    }
    if (angle) {
      const double px = p.x, py = p.y;
      p.x = int32_t(std::nearbyint(px * c - py * s));
      p.y = int32_t(std::nearbyint(px * s + py * c));
    }
    return mpoint_t{p.x + x, p.y + y};
  };
  for (int32_t i = 0; i < count; i++) AM_DrawMapLine({place(shape[i].a), place(shape[i].b)}, color);
}

void DrawGrid() {
  const double w = am_ww, h = am_wh;
  // The side is the window's diagonal times the square root of 2, so a square of lines centred on
  // the window still covers it when the map is rotated.
  const int32_t side = int32_t(std::sqrt(2.0 * w * w + 2.0 * h * h));
  const int32_t block = 0x80000;  // 128 map units
  // Vertical lines.
  int32_t start = am_wx - (side - am_ww) / 2;
  const int32_t xend = start + side;
  // Moves the first line onto a blockmap boundary. With an origin of 0, a start of 1000000 has
  // remainder 475712 and becomes 524288, one block. A negative difference has a negative
  // remainder, so the start then moves up towards the origin.
  start -= (start - bmaporgx / 16) % block;
  const int32_t ybottom = am_wy - (side - am_wh) / 2;
  for (int32_t x = start; x < xend; x += block) {
    mline_t ml{{x, ybottom}, {x, ybottom + side}};
    if (Rotating()) {
      RotateAboutPlayer(ml.a.x, ml.a.y);
      RotateAboutPlayer(ml.b.x, ml.b.y);
    }
    AM_DrawMapLine(ml, AM_GRIDCOLOR);
  }
  // Horizontal lines.
  start = am_wy - (side - am_wh) / 2;
  const int32_t yend = start + side;
  start -= (start - bmaporgy / 16) % block;
  const int32_t xleft = am_wx - (side - am_ww) / 2;
  for (int32_t y = start; y < yend; y += block) {
    mline_t ml{{xleft, y}, {xleft + side, y}};
    if (Rotating()) {
      RotateAboutPlayer(ml.a.x, ml.a.y);
      RotateAboutPlayer(ml.b.x, ml.b.y);
    }
    AM_DrawMapLine(ml, AM_GRIDCOLOR);
  }
}

// AM_LineColor decides visibility as well as colour; a negative result leaves the line out.
void DrawLines() {
  const bool allmap = am_player && am_player->powers[pw_allmap] != 0;
  const bool rotate = Rotating();
  for (int32_t i = 0; i < numlines; i++) {
    const line_t& l = lines[i];
    if (!l.v1 || !l.v2) continue;
    const int32_t color = AM_LineColor(l, am_reveal, allmap);
    if (color < 0) continue;
    mline_t ml{{l.v1->x / 16, l.v1->y / 16}, {l.v2->x / 16, l.v2->y / 16}};
    if (rotate) {
      RotateAboutPlayer(ml.a.x, ml.a.y);
      RotateAboutPlayer(ml.b.x, ml.b.y);
    }
    AM_DrawMapLine(ml, color);
  }
}

void DrawMarks() {
  // Patch scale against a 200-row screen: 400 rows give 131072, or 2.0.
  const int32_t zoom = int32_t(int64_t(soft_screenheight) * 65536 / 200);
  for (int32_t i = 0; i < AM_NUMMARKS; i++) {
    if (am_marks[i].x == -1 || !markdigits[i]) continue;
    int32_t x = am_marks[i].x, y = am_marks[i].y;
    if (Rotating()) RotateAboutPlayer(x, y);
    const int32_t fx = AM_MapToFrameX(x), fy = AM_MapToFrameY(y);
    // The position is the patch's upper left, so a mark needs 5 pixels to its right and 6 below it
    // or it is left out.
    if (fx >= 0 && fx <= am_fw - 5 && fy >= 0 && fy <= am_fh - 6) {
      if (amoutput.mark)
        amoutput.mark(fx, fy, markdigits[i], markdigitlumps[i]);
      else
        V_DrawPatchZoomed(fx, fy, 0, zoom, false, markdigits[i]);
    }
  }
}

void DrawPlayers() {
  if (!netgame) {
    // The position needs no rotation here, because the followed player is the centre the map turns
    // about.
    if (const mobj_t* mo = FollowedBody()) {
      if (am_reveal)
        DrawLineCharacter(am_revealarrow, 16, 0, mo->angle, AM_PLAYERCOLOR, mo->x / 16, mo->y / 16);
      else
        DrawLineCharacter(am_playerarrow, 7, 0, mo->angle, AM_PLAYERCOLOR, mo->x / 16, mo->y / 16);
    }
    return;
  }
  const bool allarrows = demoplayback && singledemo;
  for (int32_t i = 0; i < MAXPLAYERS; i++) {
    const player_t& p = players[i];
    if (!playeringame[i] || !p.mo) continue;
    // Deathmatch hides the other players' positions, except while a single demo is played back.
    if (deathmatch && !allarrows && &p != am_player) continue;
    const int32_t color = p.powers[pw_invisibility] ? AM_INVISIBLECOLOR : am_playercolors[i];
    int32_t x = p.mo->x / 16, y = p.mo->y / 16;
    if (Rotating()) RotateAboutPlayer(x, y);
    DrawLineCharacter(am_playerarrow, 7, 0, p.mo->angle, color, x, y);
  }
}

// Reaches things through the sector lists, so one that is not linked into a sector does not
// appear.
void DrawThings() {
  for (int32_t i = 0; i < numsectors; i++)
    for (const mobj_t* t = sectors[i].thinglist; t; t = t->snext) {
      int32_t x = t->x / 16, y = t->y / 16;
      if (Rotating()) RotateAboutPlayer(x, y);
      // A scale of 16.0 takes the triangle's tip from 4096 to 65536 automap units, 16 map units
      // from the centre.
      DrawLineCharacter(am_thingtriangle, 3, 16 << 16, t->angle, AM_THINGCOLOR, x, y);
    }
}

void ClearFrame(const amtarget_t& t) {
  const int32_t count = am_fw * am_fh;
  if (t.p32)
    MT_MemSetLong(t.p32, basepalette32[nearestblack], count);
  else
    MT_MemSet(t.p8, nearestblack, count);
}

}  // namespace

// --- conversions ------------------------------------------------------------------

int32_t AM_FrameToMap(int32_t n) { return FixedMulInt(n << 16, am_fm); }

// A shift by 16 undoes the fixed-point scale and another 16 drops the fraction of a pixel. At
// am_mf = 65536, a v of 65536 (16 map units) gives 1. The product needs 64 bits.
int32_t AM_MapToFrame(int32_t v) { return int32_t((int64_t(v) * am_mf) >> 32); }

// Converts both values before subtracting, so scrolling the window shifts every point by the same
// whole number of pixels; converting the difference would make lines jitter against each other.
int32_t AM_MapToFrameX(int32_t x) { return AM_MapToFrame(x) - AM_MapToFrame(am_wx); }

// Flips the axis, since map y grows upwards: the window's lower edge maps to am_fh, one row past
// the last, which ClipToFrame then handles.
int32_t AM_MapToFrameY(int32_t y) { return am_fh - AM_MapToFrame(y) + AM_MapToFrame(am_wy); }

void AM_Rotate(int32_t& x, int32_t& y, angle_t a, int32_t cx, int32_t cy) {
  // The top 16 bits of the angle index the table. The cosine is read a quarter turn (16384
  // entries) further on, without wrapping, so the table must extend that far past a full turn.
  const fixed_t s = PreciseSineTable[a >> 16];
  const fixed_t c = PreciseSineTable[(a >> 16) + 16384];
  // Taken before x is overwritten, since the new y needs the old x.
  const int32_t dx = x - cx, dy = y - cy;
  x = cx + FixedMulInt(dx, c) - FixedMulInt(dy, s);
  y = cy + FixedMulInt(dx, s) + FixedMulInt(dy, c);
}

// --- level data and the life cycle --------------------------------------------------

void AM_LevelInit() {
  // Everything below derives from the frame size, so it is set first. The map leaves the bottom 31
  // of each 200 rows free: 400 rows give 338.
  am_fw = soft_screenwidth;
  am_fh = soft_screenheight * 169 / 200;
  ClearMarks();

  // The minimum and the maximum are tested independently, so that the first
  // vertex sets both and a coordinate that only falls still gives a maximum.
  am_minx = am_miny = 0x7FFFFFFF;
  am_maxx = am_maxy = -0x7FFFFFFF;
  for (int32_t i = 0; i < numvertexes; i++) {
    const vertex_t& v = vertexes[i];
    if (v.x < am_minx) am_minx = v.x;
    if (v.x > am_maxx) am_maxx = v.x;
    if (v.y < am_miny) am_miny = v.y;
    if (v.y > am_maxy) am_maxy = v.y;
  }
  if (numvertexes <= 0) am_minx = am_miny = am_maxx = am_maxy = 0;
  // From fixed_t to automap units, which the scales and the window use.
  am_minx /= 16;
  am_miny /= 16;
  am_maxx /= 16;
  am_maxy /= 16;
  am_xext = am_maxx - am_minx;
  am_yext = am_maxy - am_miny;

  // Pixels per 65536 automap units that fit each axis; the smaller one shows the whole map. A 640
  // pixel frame over 4096 map units (16777216 automap units) gives 163840, or 2.5 pixels per 16
  // map units.
  const fixed_t a = FixedDivInt(am_fw << 16, am_xext), b = FixedDivInt(am_fh << 16, am_yext);
  am_minscale = a < b ? a : b;
  // 0x20000 automap units is 32 map units, the height shown at the closest zoom.
  am_maxscale = FixedDivInt(am_fh << 16, 0x20000);
  // A map without extent (one vertex, or all on one line) has no whole-map
  // scale of its own; it never zooms out beyond the closest view.
  if (am_minscale > am_maxscale) am_minscale = am_maxscale;
  // Dividing by 0.7 starts at about 1.43 times the whole-map scale, unless that passes the closest
  // view.
  am_mf = FixedDivInt(am_minscale, STARTSCALEDIV);
  if (am_mf > am_maxscale) am_mf = am_minscale;
  am_fm = FixedDivInt(FRACUNIT, am_mf);
}

// Closing first releases the digits of a map still open. The level data is rebuilt only when the
// map, episode or screen size differs, so marks and zoom last across reopening; InitVariables
// follows because it reads the scale set there.
void AM_Open() {
  AM_Close();
  am_stopped = false;
  if (lastmap != gamemap || lastepisode != gameepisode || lastscreenwidth != soft_screenwidth ||
      lastscreenheight != soft_screenheight) {
    AM_LevelInit();
    lastmap = gamemap;
    lastepisode = gameepisode;
    lastscreenwidth = soft_screenwidth;
    lastscreenheight = soft_screenheight;
  }
  InitVariables();
  LoadMarkDigits();
}

void AM_Close() {
  if (am_stopped) return;
  for (patch_t*& p : markdigits) {
    // ZT_CACHE lets the zone allocator reclaim the patch when it needs room, so the pointer must
    // be dropped with it.
    if (p) Z_ChangeTag(p, ZT_CACHE);
    p = nullptr;
  }
  ST_HandleEvent(amexitedevent);
  am_stopped = true;
}

void Cmd_allowautomapoverlay(const std::string& parm, const std::string&) {
  allowautomapoverlay = C_StrToBool(parm, allowautomapoverlay ? 1 : 0) != 0;
  // Turning the setting off while the overlay is showing closes it at once, as the mode is no
  // longer allowed.
  if (!allowautomapoverlay && automapstate == 2) {
    automapstate = 0;
    AM_Close();
  }
}

void AM_Init() {
  if (!amoutput.line) AM_InitTextured();
  cheat_amap = CHT_MakeCheat("xmap");
  ClearMarks();
  C_AddCmd("allowautomapoverlay", Cmd_allowautomapoverlay);
  // A screen-size change closes the automap and opens it again at the new size.
  i_automapclose = [] { AM_Close(); };
  // Works because AM_Close keeps automapstate, which still tells whether the map was showing
  // before the size change.
  i_automapreopen = [] {
    if (automapstate != 0) AM_Open();
  };
  // The console player's death closes the full-screen automap.
  playhooks.closeautomap = [] {
    // The overlay stays up: it does not replace the player view.
    if (automapstate != 1) return;
    automapstate = 0;
    viewactive = true;
    AM_Close();
  };
}

void AM_ShutDown() {
  AM_ShutDownTextured();
  if (amoutput.shutdown) amoutput.shutdown();
  i_automapclose = nullptr;
  i_automapreopen = nullptr;
  playhooks.closeautomap = nullptr;
}

// --- responder and ticker -------------------------------------------------------------

bool AM_Responder(const event_t& ev) {
  // While closed, only the start key is taken; everything else goes on to other responders.
  if (automapstate == 0) {
    if (ev.type == ev_keydown && ev.data1 == AM_STARTKEY) {
      automapstate = 1;
      AM_Open();
      viewactive = false;
      return true;
    }
    return false;
  }
  const int32_t key = ev.data1;
  // Releases stop the pan or zoom but are not consumed, so other responders also see the key go
  // up.
  if (ev.type == ev_keyup) {
    switch (key) {
      case AM_PANLEFTKEY:
      case AM_PANRIGHTKEY:
        if (!am_follow) am_pan.x = 0;
        break;
      case AM_PANUPKEY:
      case AM_PANDOWNKEY:
        if (!am_follow) am_pan.y = 0;
        break;
      case AM_ZOOMINKEY:
      case AM_ZOOMINKEY2:
      case AM_ZOOMOUTKEY:
        am_mtofzoom = am_ftomzoom = FRACUNIT;
        break;
      default: break;
    }
    return false;
  }
  if (ev.type != ev_keydown) return false;
  switch (key) {
    case AM_PANLEFTKEY:
    case AM_PANRIGHTKEY:
      if (am_follow) return false;
      // Four frame pixels a tick at the present scale, converted when the key goes down.
      am_pan.x = key == AM_PANLEFTKEY ? -AM_FrameToMap(4) : AM_FrameToMap(4);
      return true;
    case AM_PANUPKEY:
    case AM_PANDOWNKEY:
      if (am_follow) return false;
      am_pan.y = key == AM_PANDOWNKEY ? -AM_FrameToMap(4) : AM_FrameToMap(4);
      return true;
    case AM_ZOOMINKEY:
    case AM_ZOOMINKEY2:
      // The two factors are a reciprocal pair. AM_Ticker uses am_ftomzoom as its test for a
      // running zoom and multiplies by am_mtofzoom, so both must be set together.
      am_mtofzoom = ZOOM_MTOF;
      am_ftomzoom = ZOOM_FTOM;
      return true;
    case AM_ZOOMOUTKEY:
      am_mtofzoom = ZOOM_FTOM;
      am_ftomzoom = ZOOM_MTOF;
      return true;
    case AM_STARTKEY:
      // The key cycles closed, full screen, overlay, closed, and skips the overlay when that is
      // not allowed.
      if (allowautomapoverlay && automapstate == 1)
        automapstate = 2;
      else
        automapstate = 0;
      if (automapstate != 1) {
        am_wholemap = false;
        viewactive = true;
      }
      if (automapstate == 0) AM_Close();
      return true;
    default: break;
  }
  if (key == key_am_gobigkey) {
    // The window must be saved before the scale changes, because RestoreWindow rebuilds the old
    // scale from the saved width.
    am_wholemap = !am_wholemap;
    if (am_wholemap) {
      SaveWindow();
      am_mf = am_minscale;
      am_fm = FixedDivInt(FRACUNIT, am_mf);
      ActivateNewScale();
    } else {
      RestoreWindow();
    }
  } else if (key == key_am_followkey) {
    am_follow = !am_follow;
    // Makes the next tick centre on the player even if he has not moved.
    am_followpos.x = 0x7FFFFFFF;
    Message(am_follow ? AMSTR_FOLLOWON : AMSTR_FOLLOWOFF);
  } else if (key == key_am_gridkey) {
    automapgrid = !automapgrid;
    Message(automapgrid ? AMSTR_GRIDON : AMSTR_GRIDOFF);
  } else if (key == key_am_rotatekey) {
    allowautomaprotate = !allowautomaprotate;
    Message(allowautomaprotate ? AMSTR_ROTATEON : AMSTR_ROTATEOFF);
  } else if (key == key_am_texturedautomap) {
    texturedautomap = !texturedautomap;
    Message(texturedautomap ? "TEXTURED AUTOMAP ON" : "TEXTURED AUTOMAP OFF");
  } else if (key == key_am_markkey) {
    AddMark();
  } else if (key == key_am_clearmarkkey) {
    ClearMarks();
    Message(AMSTR_MARKSCLEARED);
  } else {
    return false;
  }
  return true;
}

// Follow comes first, then zoom about the resulting centre, then pan, whose limits use the new
// window size.
void AM_Ticker() {
  if (automapstate == 0) return;
  am_clock++;
  if (am_follow) {
    if (const mobj_t* mo = FollowedBody()) {
      if (am_followpos.x != mo->x || am_followpos.y != mo->y) {
        // Going to pixels and back rounds the position to a whole pixel step at this scale.
        am_wx = AM_FrameToMap(AM_MapToFrame(mo->x / 16)) - am_ww / 2;
        am_wy = AM_FrameToMap(AM_MapToFrame(mo->y / 16)) - am_wh / 2;
              am_followpos = {mo->x, mo->y};
      }
    }
  }
  if (am_ftomzoom != FRACUNIT) {
    am_mf = FixedMulInt(am_mf, am_mtofzoom);
    am_fm = FixedDivInt(FRACUNIT, am_mf);
    // The scale is held between the whole-map and the closest view, and am_fm is recomputed after
    // each limit so the pair stays reciprocal.
    if (am_mf < am_minscale) {
      am_mf = am_minscale;
      am_fm = FixedDivInt(FRACUNIT, am_mf);
    } else if (am_mf > am_maxscale) {
      am_mf = am_maxscale;
      am_fm = FixedDivInt(FRACUNIT, am_mf);
    }
    ActivateNewScale();
  }
  if (am_pan.x || am_pan.y) ChangeWindowLoc();
}

// --- drawer ---------------------------------------------------------------------------------

int32_t AM_LineColor(const line_t& l, int32_t reveal, bool allmap) {
  // The order of tests sets the priority. Revealing overrides ML_DONTDRAW but not
  // ML_AUTOMAPIGNORE; one-sided lines are walls; special 39 and secret lines win over height
  // differences, and a floor difference wins over a ceiling one.
  if (reveal != 0 || (l.flags & ML_MAPPED)) {
    if ((l.flags & ML_DONTDRAW) && reveal == 0) return -1;
    if (l.flags & ML_AUTOMAPIGNORE) return -1;
    if (!l.backsector || !l.frontsector) return AM_WALLCOLOR;
    if (l.special == 39) return AM_TELECOLOR;
    if (l.flags & ML_SECRET) return AM_SECRETCOLOR;
    if (l.backsector->floorheight != l.frontsector->floorheight) return AM_FLOORCHANGECOLOR;
    if (l.backsector->ceilingheight != l.frontsector->ceilingheight) return AM_CEILINGCHANGECOLOR;
    // A two-sided line with equal heights on both sides is drawn only when revealing.
    return reveal != 0 ? AM_TWOSIDEDCOLOR : -1;
  }
  // Lines not yet seen appear in one colour for a player holding the all-map power.
  if (allmap && !(l.flags & (ML_DONTDRAW | ML_AUTOMAPIGNORE))) return AM_ALLMAPCOLOR;
  return -1;
}

// Leaves the point unchanged and returns false when the map is not rotating.
bool AM_RotateAboutPlayer(int32_t& x, int32_t& y) {
  if (!Rotating()) return false;
  RotateAboutPlayer(x, y);
  return true;
}

void AM_DrawMapLine(const mline_t& ml, int32_t color) {
  // A line wholly beyond one side of the window is dropped in automap units, before any
  // conversion. One that passes may still miss the frame, which ClipToFrame finds out.
  const int32_t right = am_wx + am_ww, top = am_wy + am_wh;
  if ((ml.a.x < am_wx && ml.b.x < am_wx) || (ml.a.x > right && ml.b.x > right) ||
      (ml.a.y < am_wy && ml.b.y < am_wy) || (ml.a.y > top && ml.b.y > top))
    return;
  if (amoutput.line) {
    int32_t x1 = AM_MapToFrameX(ml.a.x), y1 = AM_MapToFrameY(ml.a.y);
    int32_t x2 = AM_MapToFrameX(ml.b.x), y2 = AM_MapToFrameY(ml.b.y);
    if (ClipToFrame(x1, y1, x2, y2)) amoutput.line(x1, y1, x2, y2, color);
    return;
  }
  const amtarget_t t = Target();
  if (!t.ok()) return;
  int32_t x1 = AM_MapToFrameX(ml.a.x), y1 = AM_MapToFrameY(ml.a.y);
  int32_t x2 = AM_MapToFrameX(ml.b.x), y2 = AM_MapToFrameY(ml.b.y);
  if (!ClipToFrame(x1, y1, x2, y2)) return;
  DrawFrameLine(t, x1, y1, x2, y2, color);
}

namespace {

// The drawer of a program with its own automap output.
void DrawThroughOutput() {
  // The window is centred at drawing time, so a followed player stays in the middle even if he
  // moved since the last tick.
  if (am_follow) {
    am_ww = AM_FrameToMap(am_fw);
    am_wh = AM_FrameToMap(am_fh);
    CentreOnPlayer();
  }
  // The overlay skips the background and the floors, since they would cover the player view.
  if (automapstate == 1) {
    if (amoutput.background) amoutput.background();
    if (texturedautomap && amoutput.texturedfloors) amoutput.texturedfloors();
  }
  if (automapgrid) DrawGrid();
  DrawLines();
  DrawMarks();
  DrawPlayers();
  if (am_reveal == 2) DrawThings();
  if (amoutput.crosshair) amoutput.crosshair(AM_CROSSCOLOR);
  if (amoutput.finish) amoutput.finish();
}

}  // namespace

void AM_Drawer() {
  if (automapstate == 0) return;
  if (amoutput.line) {
    DrawThroughOutput();
    return;
  }
  const amtarget_t t = Target();
  // Checked before anything is painted, as ClearFrame and the centre dot write to the buffer
  // without a test of their own.
  if (!t.ok()) return;
  if (am_follow) {
    am_ww = AM_FrameToMap(am_fw);
    am_wh = AM_FrameToMap(am_fh);
    CentreOnPlayer();
  }
  if (automapstate == 1) {
    ClearFrame(t);
    if (texturedautomap) AM_DrawTexturedAutomap();
  }
  // Later items paint over earlier ones, so the grid lies beneath the level lines and the arrows
  // on top of them.
  if (automapgrid) DrawGrid();
  DrawLines();
  DrawMarks();
  DrawPlayers();
  if (am_reveal == 2) DrawThings();
  // The middle pixel of the frame, drawn last so nothing covers it.
  const size_t centre = size_t(am_fh / 2) * size_t(am_fw) + size_t(am_fw / 2);
  if (t.p32)
    t.p32[centre] = basepalette32[AM_CROSSCOLOR];
  else
    t.p8[centre] = AM_CROSSCOLOR;
}
