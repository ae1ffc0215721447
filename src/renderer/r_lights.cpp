/*
 * Builds and keeps the tables and light lists that the software light drawers read. The halo table
 * depends on the boost factor, while the falloff table is rebuilt when its intensity or mode
 * changes. In each light pass R_PrepareSoftLights runs before projection and drawing, so the
 * worker threads find finished tables and only read them. Collected lights go into a growing array
 * and their projections into a fixed pool, which is emptied when a new collection starts.
 */
#include "renderer/r_lights.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Base/d_pelkor_text.h"
#include "Base/m_defaults.h"
#include "renderer/r_dynamiclights.h"

// ---- Light boost -------------------------------------------------------

int32_t* lightboosttable = nullptr;
// The lit rows of a column are consecutive, so a first row and a count describe them. Column 128
// has rows 1 to 255; column 0 has none.
int32_t lightboostfirstrow[LIGHTBOOSTSIZE];
int32_t lightboostrows[LIGHTBOOSTSIZE];

// Can run again after a change of lightboostfactor: the memory is kept and the entries are
// refilled.
void R_InitLightBoost() {
  // One column of neutral entries pads the table: a column drawer's last
  // row may round one entry past its column.
  if (!lightboosttable) {
    lightboosttable =
        static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (LIGHTBOOSTSIZE * LIGHTBOOSTSIZE + LIGHTBOOSTSIZE)));
    for (int32_t j = 0; j < LIGHTBOOSTSIZE; j++) lightboosttable[LIGHTBOOSTSIZE * LIGHTBOOSTSIZE + j] = 0x10000;
  }
  for (int32_t i = 0; i < LIGHTBOOSTSIZE; i++) {
    int32_t* column = lightboosttable + i * LIGHTBOOSTSIZE;
    lightboostfirstrow[i] = 0;
    lightboostrows[i] = 0;
    for (int32_t j = 0; j < LIGHTBOOSTSIZE; j++) {
      const double d = std::hypot(double(i - 128), double(j - 128));
      if (d >= 128.0) {
        column[j] = 0x10000;
        continue;
      }
      const int32_t e = int32_t(std::nearbyint(2.0 * d));
      // 0x10000 is a factor of one, and the boost falls with distance: the centre adds 255 times
      // lightboostfactor, distance 100 adds 55 times, and the rim nothing.
      column[j] = 0x10000 + (e < 256 ? 255 - e : 0) * lightboostfactor;
      if (lightboostrows[i] == 0) lightboostfirstrow[i] = j;
      lightboostrows[i]++;
    }
  }
}

void R_ShutDownLightBoost() {
  std::free(lightboosttable);
  // The halo code tests this pointer, so null turns the halos off.
  lightboosttable = nullptr;
}

// The factor is baked into the table, so R_InitLightBoost is passed along to refill it.
void Cmd_lightboostfactor(const std::string& parm, const std::string&) {
  R_LightBoostFactorCommand(parm, R_InitLightBoost);
}

// ---- Falloff and fade tables -------------------------------------------

namespace {

int32_t Clamp255(double v) { return int32_t(std::clamp(std::nearbyint(v), 0.0, 255.0)); }

// Mode 4's curve of a = 255 - c.
int32_t SmoothFalloff(int32_t a) {
  if (a <= 75) return int32_t(std::nearbyint(a * 100.0 / 75.0));
  // An S-shaped curve around a = 128, then bent onto a circle of radius 255: a = 128 gives c = 127
  // and a result of 221.
  const float s = float(a - 128) / 128.0f * 4.9065f;
  const int32_t k = int32_t(std::atan(std::tanh(s / 2.0f)) * 164.0f + 0.778f);
  const int32_t c = std::clamp(k + 127, -255, 255);
  return Clamp255(std::sqrt(65025.0 - double(255 - c) * double(255 - c)));
}

uint32_t* falloff = nullptr;  // column i at falloff + i * 128
int32_t falloffirstrow[LIGHTFALLOFFSIZE];
int32_t falloffrows[LIGHTFALLOFFSIZE];
// No clamped setting is -1, so these values mean that nothing is built.
int32_t falloffintensity = -1, falloffmode = -1;

// Entries are falloff times intensity, at most 255 * 256 = 65280, which the drawer's shift by 24
// turns into a weight of 255 at the light's own depth.
void BuildFalloff(int32_t intensity, int32_t mode) {
  if (!falloff) falloff = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * LIGHTFALLOFFSIZE * LIGHTFALLOFFSIZE));
  for (int32_t i = 0; i < LIGHTFALLOFFSIZE; i++) {
    uint32_t* column = falloff + i * LIGHTFALLOFFSIZE;
    falloffirstrow[i] = 0;
    falloffrows[i] = 0;
    for (int32_t j = 0; j < LIGHTFALLOFFSIZE; j++) {
      const double d = std::hypot(double(i - 64), double(j - 64));
      if (d >= 64.0) {
        column[j] = 0;
        continue;
      }
      // Distance 0 to 64 becomes 0 to 256, the range of R_LightFalloff.
      const int32_t c = int32_t(std::nearbyint(4.0 * d));
      column[j] = uint32_t(R_LightFalloff(mode, c) * intensity);
      if (falloffrows[i] == 0) falloffirstrow[i] = j;
      falloffrows[i]++;
    }
  }
  falloffintensity = intensity;
  falloffmode = mode;
}

}  // namespace

uint16_t* lightfadetables = nullptr;

// c is the distance from the centre, 256 being the rim. Halfway, at c = 128, modes 0 to 4 give
// 127, 164, 191, 180 and 219.
int32_t R_LightFalloff(int32_t mode, int32_t c) {
  if (c >= 256) return 0;
  if (c < 0) c = 0;
  switch (mode) {
    case 1:
      return Clamp255(255.0 - c * std::sqrt(double(c)) / 16.0);
    case 2:
      return Clamp255(255.0 - double(c) * c / 256.0);
    case 3:
      return Clamp255(255.0 * std::cos(c / 256.0 * M_PI / 2.0));
    case 4:
      return SmoothFalloff(255 - c);
    default:
      return 255 - c;
  }
}

// Builds the table if there is none, which the two row look-ups below do not do; they need a build
// to have run first.
const uint32_t* R_LightFalloffColumn(int32_t i) {
  if (!falloff) BuildFalloff(std::clamp(lightmapcolorintensity, 32, 256), std::clamp(r_lightmapfadeoutfunc, 0, 4));
  return falloff + (i & (LIGHTFALLOFFSIZE - 1)) * LIGHTFALLOFFSIZE;
}
int32_t R_LightFalloffFirstRow(int32_t i) { return falloffirstrow[i & (LIGHTFALLOFFSIZE - 1)]; }
int32_t R_LightFalloffRows(int32_t i) { return falloffrows[i & (LIGHTFALLOFFSIZE - 1)]; }

// Writes the clamped values back into the settings. A lightwidthfactor of 5 draws a light at its
// defined size, and 0 draws none.
void R_PrepareSoftLights() {
  lightmapcolorintensity = std::clamp(lightmapcolorintensity, 32, 256);
  lightwidthfactor = std::clamp(lightwidthfactor, 0, 10);
  r_lightmapfadeoutfunc = std::clamp(r_lightmapfadeoutfunc, 0, 4);
  if (!falloff || falloffintensity != lightmapcolorintensity || falloffmode != r_lightmapfadeoutfunc)
    BuildFalloff(lightmapcolorintensity, r_lightmapfadeoutfunc);
  // Depends on no setting, so it is built once. The products reach 65025 and fit 16 bits. Channel
  // 100 under light 255 at weight 255 gains 153, and no channel can pass 255.
  if (!lightfadetables) {
    // Table k (1..255), entry j: (255 - j) * k.
    lightfadetables = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * 256 * 256));
    for (int32_t k = 0; k < 256; k++)
      for (int32_t j = 0; j < 256; j++) lightfadetables[k * 256 + j] = uint16_t((255 - j) * k);
  }
}

void R_ShutDownLightTexture() {
  std::free(falloff);
  falloff = nullptr;
  falloffintensity = falloffmode = -1;
  std::free(lightfadetables);
  lightfadetables = nullptr;
}

// ---- Visible and projected lights --------------------------------------

visiblelight_t* visiblelights = nullptr;
int32_t numvisiblelights = 0;
static int32_t visiblelightcapacity = 0;

// If the array cannot grow, the light is dropped and the list stays valid. Growing may move the
// array, so pointers to its entries do not last.
void R_AddVisibleLight(const visiblelight_t& l) {
  // The array grows by 32 lights and keeps its room from frame to frame.
  if (numvisiblelights == visiblelightcapacity) {
    const int32_t grown = visiblelightcapacity + 32;
    auto* list = static_cast<visiblelight_t*>(std::realloc(visiblelights, sizeof(visiblelight_t) * size_t(grown)));
    if (!list) return;
    visiblelights = list;
    visiblelightcapacity = grown;
  }
  visiblelights[numvisiblelights++] = l;
}

namespace {

vislight_t vislightpool[MAXVISLIGHTS];
vislight_t sparevislight;
int32_t numvislights = 0;

}  // namespace

// Never returns null: past MAXVISLIGHTS the calls share the spare record, so R_ProjectLight can
// fill its result without a test.
vislight_t* R_NewVisLight() {
  if (numvislights >= MAXVISLIGHTS) return &sparevislight;
  return &vislightpool[numvislights++];
}

vislight_t* R_SpareVisLight() { return &sparevislight; }

// Runs once per collection, not per pass, so drawing lights on masked things too takes a second
// record for each light projected.
void R_ClearVisLights() { numvislights = 0; }

void R_FreeVisibleLights() {
  std::free(visiblelights);
  visiblelights = nullptr;
  numvisiblelights = 0;
  visiblelightcapacity = 0;
}

// ---- Definitions of the software program -------------------------------

void R_InitDynamicLights() {
  lightdefunitdivisor = 1.0f;
  R_ClearDynamicLightDefinitions();
  R_LoadDynamicLightDefinitions();
}

// The collected lights hold pointers to definitions, so both are released together.
void R_DynamicLightsDone() {
  R_FreeDynamicLightDefinitions();
  R_FreeVisibleLights();
}
