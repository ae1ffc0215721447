// Flat and texture animations: the range animations of the ANIMATED lump
// (or the built-in list), stepped by the level time, and the frame lists
// of ANIMDEFS with fixed or random durations. Both change which picture a
// texture or flat number is drawn as, through the renderer's translation.
#pragma once

#include <cstdint>
#include <vector>

// One range animation: pictures first .. first + count - 1 cycle every
// `speed` tics. Flats keep their flat numbers one by one (a range of lumps
// may hold flats numbered apart).
struct picanim_t {
  bool istexture = false;
  int32_t picnum = 0;   // the last picture
  int32_t basepic = 0;  // the first picture
  int32_t numpics = 0;
  int32_t speed = 0;
  std::vector<int32_t> flatnums;  // flats: the number of each picture
};

// One frame of a frame list: the picture and its duration; a duration of
// 256 or more (unsigned) is random: minimum in bits 16-31, range in bits
// 8-15.
struct animframe_t {
  int32_t pic = 0;
  int32_t duration = 0;
};

struct ftanim_t {
  bool istexture = false;
  int32_t basepic = 0;
  int32_t countdown = 1;
  int32_t current = 0;
  int32_t first = 0;
  int32_t last = 0;
};

constexpr int32_t MAXANIMDEFS = 128;
constexpr int32_t MAXFRAMEDEFS = 512;

extern std::vector<picanim_t> picanims;
extern std::vector<ftanim_t> ftanims;
extern std::vector<animframe_t> animframes;

// Start-up: ANIMATED (the last lump of the name) or the built-in list.
void P_InitPicAnims();
// Start-up: ANIMDEFS (the last lump of the name); nothing when there is none.
void P_InitFTAnims();
// The ANIMATED step of each tic.
void P_UpdatePicAnims();
