// Software lights: the dynamic lights of the things in view brighten the
// walls, planes and (optionally) sprites inside their spheres, reading the
// depth and owner of each pixel from the span z-buffer; and the light-boost
// halo of glowing things in 32-bit colour.
#pragma once

#include <cstdint>
#include <string>

#include "Base/m_fixed.h"

struct lightdef_t;
struct mobj_t;
struct vissprite_t;

// ---- Light boost -------------------------------------------------------

constexpr int32_t LIGHTBOOSTSIZE = 256;
// Column i, row j: 0x10000 outside the disc of radius 128 around
// (128, 128), inside 0x10000 + (255 - e) * factor with e the rounded double
// distance (0 from e = 256 on); per column the first row inside the disc
// and the number of rows inside. Null until built.
extern int32_t* lightboosttable;
extern int32_t lightboostfirstrow[LIGHTBOOSTSIZE];
extern int32_t lightboostrows[LIGHTBOOSTSIZE];
// Builds (or rebuilds) the table for lightboostfactor; frees it.
void R_InitLightBoost();
void R_ShutDownLightBoost();
// The "lightboostfactor" console command.
void Cmd_lightboostfactor(const std::string& parm, const std::string&);

// ---- Falloff and fade tables -------------------------------------------

constexpr int32_t LIGHTFALLOFFSIZE = 128;
// f(c) of falloff mode 0..4 for c = 0..255 (0 from 256 on).
int32_t R_LightFalloff(int32_t mode, int32_t c);
// Entry (i, j), column i and row j, of the falloff table for the current
// intensity and mode (built on first use); per column the first row inside
// the disc and the number of rows inside.
const uint32_t* R_LightFalloffColumn(int32_t i);
int32_t R_LightFalloffFirstRow(int32_t i);
int32_t R_LightFalloffRows(int32_t i);
// Clamps the settings and rebuilds the falloff and fade tables when needed.
void R_PrepareSoftLights();
// Frees the falloff and fade tables.
void R_ShutDownLightTexture();

// ---- Visible and projected lights --------------------------------------

// One light of the frame.
struct visiblelight_t {
  const lightdef_t* light;
  float distance2;  // squared distance from the view point, map units
  fixed_t x, y, z;  // z is the height
  fixed_t size;
  struct vislight_t* projected;
  mobj_t* thing;
};

// A projected light.
struct vislight_t {
  int32_t x1, x2;
  mobj_t* mo;
  fixed_t x, y, z;
  fixed_t startfrac;
  fixed_t scale;
  fixed_t iscale;
  fixed_t farscale, nearscale;
  fixed_t farspan, nearspan;
  fixed_t top;
  uint32_t color;  // 0x00RRGGBB
};

constexpr int32_t MAXVISLIGHTS = 1024;
// Lights 2048 units or more away are not collected (squared distance).
constexpr float LIGHTDISTANCELIMIT2 = 4194304.0f;

extern visiblelight_t* visiblelights;
extern int32_t numvisiblelights;
// The next projected record; the shared spare once all 1024 are taken.
vislight_t* R_NewVisLight();
// The spare record (for tests of the pool's end).
vislight_t* R_SpareVisLight();
// Frees the visible-light array.
void R_FreeVisibleLights();
