// The automap: a top-down line map of the current level for the followed
// player, drawn full screen or over the player view. Its responder takes
// the automap keys, its ticker follows, pans and zooms once a tic, and its
// drawer puts the textured floors, the grid, the lines, the marks, the
// player arrows and the things into screen 0 (or the 32-bit frame).
//
// Coordinates are automap units: a 16.16 map coordinate divided by 16
// (toward zero), so that a map unit is 4096 units and the window, scale and
// clipping arithmetic of large maps stays inside 32 bits.
#pragma once

#include <cstdint>
#include <string>

#include "Base/d_event.h"
#include "Base/m_fixed.h"
#include "Base/tables.h"

struct player_t;
struct line_t;
struct cheatseq_t;

// 0 off, 1 full screen, 2 overlay.
extern int32_t automapstate;
// What the map reveals: 0 what the player has seen, 1 all lines, 2 also
// things. Advanced by the reveal cheat and "revealmap".
extern int32_t am_reveal;
// The reveal cheat's record (matched by the status bar's cheat handling).
extern cheatseq_t cheat_amap;

// The fixed keys.
constexpr int32_t AM_PANLEFTKEY = 172;
constexpr int32_t AM_PANUPKEY = 173;
constexpr int32_t AM_PANRIGHTKEY = 174;
constexpr int32_t AM_PANDOWNKEY = 175;
constexpr int32_t AM_ZOOMINKEY = '+';
constexpr int32_t AM_ZOOMINKEY2 = '=';
constexpr int32_t AM_ZOOMOUTKEY = '-';
constexpr int32_t AM_STARTKEY = 9;

// Colours (palette indices).
constexpr int32_t AM_WALLCOLOR = 176;
constexpr int32_t AM_TELECOLOR = 184;
constexpr int32_t AM_SECRETCOLOR = 176;
constexpr int32_t AM_FLOORCHANGECOLOR = 64;
constexpr int32_t AM_CEILINGCHANGECOLOR = 231;
constexpr int32_t AM_TWOSIDEDCOLOR = 96;
constexpr int32_t AM_ALLMAPCOLOR = 99;
constexpr int32_t AM_GRIDCOLOR = 104;
constexpr int32_t AM_THINGCOLOR = 112;
constexpr int32_t AM_PLAYERCOLOR = 209;
constexpr int32_t AM_INVISIBLECOLOR = 246;
constexpr int32_t AM_CROSSCOLOR = 96;
extern const int32_t am_playercolors[4];

constexpr int32_t AM_NUMMARKS = 10;
// The digit pictures of the marks: "SFNTB048" .. "SFNTB057".
constexpr const char* AM_MARKDIGITFORMAT = "SFNTB0%2d";

struct mpoint_t {
  int32_t x, y;
};
struct mline_t {
  mpoint_t a, b;
};

// The frame: origin (0, 0), fw = screen width, fh = screen height * 169 / 200.
extern int32_t am_fw, am_fh;
// The window in automap units (left, bottom, width, height) and its saved
// copy for the whole-map view.
extern int32_t am_wx, am_wy, am_ww, am_wh;
extern int32_t am_savedwx, am_savedwy, am_savedww, am_savedwh;
// The map bounds, their extents and the scale limits.
extern int32_t am_minx, am_miny, am_maxx, am_maxy, am_xext, am_yext;
extern fixed_t am_minscale, am_maxscale;
// Map to frame (the 64-bit product shifted right by 32 gives pixels) and
// frame to map.
extern fixed_t am_mf, am_fm;
// The zoom multipliers (1.0 when idle) and the pan increment.
extern fixed_t am_mtofzoom, am_ftomzoom;
extern mpoint_t am_pan;
extern bool am_follow, am_wholemap;
// The followed player's last position (16.16); x = 0x7FFFFFFF forces a recentre.
extern mpoint_t am_followpos;
extern int32_t am_clock;
extern mpoint_t am_marks[AM_NUMMARKS];  // x = -1: empty
extern int32_t am_markindex;
extern player_t* am_player;
extern bool am_stopped;

// The line-art shapes (automap units).
extern const mline_t am_playerarrow[7];
extern const mline_t am_revealarrow[16];
extern const mline_t am_thingtriangle[3];

// What a program draws the automap with, set before the engine starts. With
// `line` set, nothing goes into a frame buffer: every step of the drawer
// goes through these routines, and the textured floors' band threads are
// not made.
struct patch_t;
struct amoutput_t {
  // A line in frame coordinates, clipped to the frame, in a palette colour.
  void (*line)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color) = nullptr;
  // A mark's digit picture (and its lump) at its frame position.
  void (*mark)(int32_t x, int32_t y, const patch_t* patch, int32_t lump) = nullptr;
  // The full-screen automap's background, and its textured floors when
  // texturedautomap is on.
  void (*background)() = nullptr;
  void (*texturedfloors)() = nullptr;
  // The centre cross in a palette colour, and the end of the drawing.
  void (*crosshair)(int32_t color) = nullptr;
  void (*finish)() = nullptr;
  // At the automap's shut-down.
  void (*shutdown)() = nullptr;
};
extern amoutput_t amoutput;

void AM_Init();
void AM_ShutDown();
bool AM_Responder(const event_t& ev);
void AM_Ticker();
void AM_Drawer();
void AM_Open();
void AM_Close();
void AM_LevelInit();

// The conversions.
int32_t AM_FrameToMap(int32_t n);
int32_t AM_MapToFrame(int32_t v);
int32_t AM_MapToFrameX(int32_t x);
int32_t AM_MapToFrameY(int32_t y);
// The map rotation of a point about (cx, cy) by the angle.
void AM_Rotate(int32_t& x, int32_t& y, angle_t a, int32_t cx, int32_t cy);

// The colour a line is drawn in at the reveal level, with or without the
// all-map power; -1 when it is not drawn.
int32_t AM_LineColor(const line_t& l, int32_t reveal, bool allmap);
// Draws one map line: rejected in map space, clipped to the frame and drawn
// through the dot plotter.
void AM_DrawMapLine(const mline_t& ml, int32_t color);
// The map rotation of a point about the followed player (when the automap
// rotates); false when it does not.
bool AM_RotateAboutPlayer(int32_t& x, int32_t& y);
// The console command "allowautomapoverlay".
void Cmd_allowautomapoverlay(const std::string& parm, const std::string&);
