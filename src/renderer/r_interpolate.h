// Frame interpolation: once per game tic the values that move smoothly
// (the view player's view values, sector heights, lights and flat offsets,
// special lines' side offsets, the weapon overlays and the map objects in
// the last view) are recorded; a frame drawn between two tics writes the
// values interpolated by the time since the tic began into the play state,
// and afterwards the newest values go back, so that play never sees an
// interpolated value. It works on the play state only, and both programs
// link it; each renderer raises renderviewcount once a view.
#pragma once

#include <cstdint>
#include <string>

#include "Base/m_fixed.h"
#include "Base/tables.h"

enum interpolationkind_t : uint8_t {
  ik_fixed = 0,   // 32-bit value
  ik_height = 1,  // height or offset: snaps across jumps of more than 8 units
  ik_short = 2,   // 16-bit value (light level)
  ik_byte = 3,    // look sideways
  ik_angle = 4,
  ik_float = 5,
  ik_mobj = 6,
};

// The fraction of the tic the frame being drawn shows (16.16), 0 outside
// interpolated drawing.
extern fixed_t interpolationfraction;

// The view counter: raised once per view by the renderer; a thing projected
// in that view keeps it in its renderstamp, and only such things (and the
// players' own) are interpolated in the next frames.
extern int32_t renderviewcount;

struct viewrenderer_t;

void R_InitInterpolations();
void R_ShutDownInterpolation();
// Records every item for the current game tic (once a tic).
void R_StoreInterpolationData(int32_t time, int32_t tics);
// Writes interpolated values; false when skipping or past one tic.
bool R_Interpolate();
void R_RestoreInterpolationData();
// At every game tic: lowers the skip counter and takes the tic's start.
void R_InterpolationSkipCountdown();
void R_SetInterpolateSkipTics(int32_t tics);
int32_t R_InterpolateSkipTics();
// Once per game tic (the main loop's ticker): counts the skip counter down.
void R_InterpolateTicker();
// Puts the interpolation's steps into the game's view hooks (the ticker,
// store, interpolate, restore and the new game's reset); each program calls
// it when it installs its view.
void R_SetInterpolationHooks(viewrenderer_t& view);

// The kind rules: old o, new n, fraction f (1/65536 of a tic).
fixed_t R_InterpolateFixed(fixed_t o, fixed_t n, fixed_t current, int32_t f);
fixed_t R_InterpolateHeight(fixed_t o, fixed_t n, fixed_t current, int32_t f);
// Light levels: as fixed values on 16 bits, except that a light going to
// or coming from 0 (a flicker) keeps its current value.
int16_t R_InterpolateLight(int16_t o, int16_t n, int16_t current, int32_t f);
uint8_t R_InterpolateByte(uint8_t o, uint8_t n, int32_t f);
angle_t R_InterpolateAngle(angle_t o, angle_t n, int32_t f);
float R_InterpolateFloat(float o, float n, float current, int32_t f);

// The clock of R_Interpolate and the tic start (16.16 tics); null restores
// the system's. For tests.
void R_SetInterpolationClock(int32_t (*clock)());

// The number of items and objects of the last store.
int32_t R_NumInterpolationItems();
int32_t R_NumInterpolationObjects();

// The console commands.
void Cmd_interpolate(const std::string& parm, const std::string&);
void Cmd_interpolateoncapped(const std::string& parm, const std::string&);
