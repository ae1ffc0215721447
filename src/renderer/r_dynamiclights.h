// Dynamic light definitions: the point, flicker and pulse lights of the
// LIGHTDEF (and, when gldefs_as_lightdef is on, GLDEFS) texts, the bindings
// of lights to the states that show a sprite frame, and the current colour,
// size and offset of each light for the level time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int32_t LIGHTNAMESIZE = 32;

enum lightkind_t : uint8_t { lk_point, lk_flicker, lk_pulse };

struct lightdef_t {
  std::string name;  // upper case, at most LIGHTNAMESIZE characters
  uint8_t kind = lk_point;
  float color1[3] = {};  // red, green, blue; 1.0 is full
  float color2[3] = {};
  int32_t colorinterval = 0;  // 65536 * 35 / f for the text's value f; 0 none
  int32_t colorchance = 0;    // 0..255 chance of the primary colour; 0 not random
  float size1 = 0, size2 = 0;
  int32_t interval = 0;  // size alternation, stored like colorinterval
  int32_t chance = 0;
  float offset1[3] = {};  // x, height, y from the thing's position
  float offset2[3] = {};
  uint8_t randomoffset = 0;
  int32_t lasttic = -1;  // for flicker lights the level time / 35
  int32_t phase = 0;     // random 16-bit phase
  // The current values.
  float color[3] = {};
  float size = 0;
  float offset[3] = {};
  int32_t used = 0;
};

// True once any LIGHTDEF or GLDEFS lump or pack entry was found.
extern bool lightdefinitionsfound;

int32_t R_NumDynamicLights();
// The definition of index i, or none outside the list.
lightdef_t* R_DynamicLight(int32_t index);

// The length of one program unit in map units: sizes and offsets of the
// texts are stored divided by it (1 in Zorv3D; GLZorv3D measures in GL units
// of 128 map units).
extern float lightdefunitdivisor;

// Empties the list and loads every definition text (each program has its
// own, around the shared steps below).
void R_InitDynamicLights();
// The shared steps: the list and the states' bindings emptied (and the
// found flag cleared); the same with the list's memory given back.
void R_ClearDynamicLightDefinitions();
void R_FreeDynamicLightDefinitions();
void R_LoadDynamicLightDefinitions();
// Preprocesses a definition text and parses it.
void SC_ParseDynamicLightText(const std::string& text);
void SC_ParceDynamicLight(const std::string& text);
// Appends a copy with the name upper-cased; its index.
int32_t R_AddDynamicLight(const lightdef_t& def);
// The last definition of that name (any case), or -1.
int32_t R_FindDynamicLight(std::string_view name);
// The definition with its current values for the present level time; none
// for an index outside the list.
const lightdef_t* R_CalcDynamicLight(int32_t index);
// Frees the definitions, the states' bindings and the program's visible
// lights (each program has its own).
void R_DynamicLightsDone();
inline void R_ShutDownDynamicLights() { R_DynamicLightsDone(); }

// The random index of the light code (its own walk over the 256-entry
// table, never a play stream).
extern int32_t lightrandomindex;

// The console command "lightboostfactor" [value] of both programs: a value
// other than the setting's must lie in 16..1024 (else a message says so);
// a valid one is stored and `rebuild` makes the program's light-boost table
// again. Then prints the setting.
void R_LightBoostFactorCommand(const std::string& parm, void (*rebuild)());
