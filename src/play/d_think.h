// The header of everything that acts once per tic, and the map thing record
// kept by each map object as its spawn point.
#pragma once

#include <cstdint>

struct thinker_t;
using thinkfunc_t = void (*)(thinker_t* thinker);

struct thinker_t {
  thinker_t* prev = nullptr;
  thinker_t* next = nullptr;
  thinkfunc_t function = nullptr;
};

// One THINGS entry: x, y, angle (degrees), type (editor number), options.
struct mapthing_t {
  int16_t x = 0;
  int16_t y = 0;
  int16_t angle = 0;
  int16_t type = 0;
  int16_t options = 0;
};
