// The automap's draw list: while the automap drawer runs, its lines, its
// background rectangle, the mark patches and the textured floor triangles
// are appended to one growable list; the drawer's last step sends the list
// to OpenGL in the order it was filled and empties it. Items are in window
// pixels and go straight into the back buffer (the 2D screen is laid over
// them afterwards).
#pragma once

#include <cstdint>

struct sector_t;

constexpr int32_t GLAM_RECT = 0;
constexpr int32_t GLAM_LINE = 1;
constexpr int32_t GLAM_TRIANGLE = 2;
constexpr int32_t GLAM_PATCH = 3;

struct glautomapitem_t {
  int32_t kind = GLAM_RECT;
  int32_t x1 = 0, y1 = 0;
  int32_t x2 = 0, y2 = 0;
  int32_t x3 = 0, y3 = 0;
  // Texture coordinates before the flat's scale: t = -(map y) / 4194304,
  // s = map x / 4194304 (one texture unit is 64 map units).
  float t1 = 0, s1 = 0;
  float t2 = 0, s2 = 0;
  float t3 = 0, s3 = 0;
  int32_t lump = -1;             // triangle: the flat's lump
  const void* patch = nullptr;   // patch: the picture (lump: its lump)
  int32_t flat = 0;              // triangle: the flat number
  bool rotated = false;
  float angle = 0;               // degrees
  float originx = 0, originy = 0;
  float red = 0, green = 0, blue = 0;
  sector_t* sector = nullptr;
};

struct glautomaplist_t {
  glautomapitem_t* items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  // Advanced once per drawn textured automap.
  int32_t framestamp = 0;
};
extern glautomaplist_t glautomaplist;

// Items by which the list grows when it is full.
constexpr int32_t GLAM_GROWBY = 64;

void glh_InitAutomapLines();
void glh_FreeAutomapLines();
void glh_GrowAutomapLines();
// Colours are 0x00RRGGBB (the top byte is ignored).
void glh_AddAutomapRect(int32_t width, int32_t height, uint32_t color);
void glh_AddAutomapLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
void glh_AddAutomapPatch(int32_t x, int32_t y, const void* patch, int32_t lump = -1);
// Three frame points with their map coordinates (16.16), the floor's sector
// and flat lump, and the colour.
void glh_AddAutomapTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t mx1,
                            int32_t my1, int32_t mx2, int32_t my2, int32_t mx3, int32_t my3, sector_t* sector,
                            int32_t lump, uint32_t color);
// Draws every item in list order and empties the list.
void glh_DrawAutomapLines();

// What the list needs of the texture manager and of the 2D layer; both are
// registered by them at start-up.
struct glautomapservices_t {
  // Sets the flat's record up and binds it in the ripple phase (-1: none);
  // returns the record's scale. Unset: triangles are drawn untextured at
  // scale 1.
  float (*bindflat)(int32_t lump, int32_t flat, int32_t phase) = nullptr;
  // The lump a floor picture shows now (through the flat animations); -1
  // when unset or when it has none.
  int32_t (*flatlump)(int32_t flat) = nullptr;
  // The 2D layer's patch drawer at window position (x, y) with the scales
  // (flags 8, variant 0). Unset: patches are not drawn.
  void (*drawpatch)(int32_t x, int32_t y, const void* patch, int32_t lump, float xscale, float yscale) = nullptr;
};
extern glautomapservices_t glautomapservices;
