#include "OPENGL/gl_planes.h"

#include <cstring>

#include "Base/i_io.h"
#include "play/p_mobj.h"
#include "renderer/r_sectorlook.h"

glvisplane_t glvisplanes[GL_MAXVISPLANES];
int32_t glvisplanehash[GL_VISPLANEHASHSLOTS];
int32_t numglvisplanes = 0;

namespace {

// A plane whose 16 probe slots are all taken goes into a second table,
// hashed over all ten values of its key and at most half full, instead of
// being left to a search of every record: looking there finds exactly what
// that search would (a key is never stored twice), without making a frame
// full of such planes quadratic. Its slots are reset through the list of
// those used this frame.
constexpr uint32_t OVERFLOWSLOTS = 2 * GL_MAXVISPLANES;
int32_t overflowslot[OVERFLOWSLOTS];  // record number from 1, 0 empty
uint32_t overflowused[GL_MAXVISPLANES];
int32_t numoverflowused = 0;

uint32_t KeyHash(const glvisplane_t& k) {
  const int32_t v[] = {k.height, k.picnum,     k.lightlevel, k.xoffs,   k.yoffs,
                       k.flags,  k.slopeplane, k.angle,      k.originx, k.originy};
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (int32_t x : v) {
    h ^= uint32_t(x);
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
  }
  return uint32_t(h >> 17) & (OVERFLOWSLOTS - 1);
}

glvisplane_t* FindOverflow(const glvisplane_t& key, uint32_t& free) {
  for (uint32_t s = KeyHash(key);; s = (s + 1) & (OVERFLOWSLOTS - 1)) {
    if (overflowslot[s] == 0) {
      free = s;
      return nullptr;
    }
    if (glvisplanes[overflowslot[s] - 1] == key) return &glvisplanes[overflowslot[s] - 1];
  }
}

}  // namespace

namespace glbuild {

void R_InitPlanes() {}

void R_ClearVisplanes() {
  std::memset(glvisplanehash, 0, sizeof(glvisplanehash));
  for (int32_t i = 0; i < numoverflowused; i++) overflowslot[overflowused[i]] = 0;
  numoverflowused = 0;
  numglvisplanes = 0;
}

glvisplane_t* R_AllocVisplane() {
  if (numglvisplanes >= GL_MAXVISPLANES) I_Error("R_FindPlane(): no more visplanes");
  return &glvisplanes[numglvisplanes++];
}

glvisplane_t* R_FindPlane(fixed_t height, int32_t picnum, int32_t lightlevel, fixed_t xoffs, fixed_t yoffs,
                          int32_t flags, uint8_t isfloor, angle_t angle, fixed_t originx, fixed_t originy,
                          int32_t slopeplane) {
  if (picnum == skyflatnum || picnum < 0) {
    lightlevel = 0;
    height = isfloor ? 1 : 0;
    slopeplane = -1;
    angle = 0;
    originx = originy = 0;
    flags &= ~0x60;
    xoffs = yoffs = 0;
  }
  const glvisplane_t key{height,  picnum, lightlevel,     xoffs,   yoffs, flags, slopeplane,
                         int32_t(angle), originx, originy};
  const uint32_t h =
      R_VisplaneHash(height, picnum, lightlevel, xoffs, yoffs, flags, slopeplane, angle, originx, originy) & 0xFFFF;

  int32_t* slot = &glvisplanehash[h];
  for (int32_t i = 0; i < 16; i++, slot++) {
    if (*slot == 0) {
      glvisplane_t* pl = R_AllocVisplane();
      *pl = key;
      *slot = numglvisplanes;
      return pl;
    }
    if (*slot > numglvisplanes) break;
    if (glvisplanes[*slot - 1] == key) return &glvisplanes[*slot - 1];
  }
  uint32_t free = 0;
  if (glvisplane_t* pl = FindOverflow(key, free)) return pl;

  glvisplane_t* pl = R_AllocVisplane();
  *pl = key;
  const int32_t number = numglvisplanes;
  for (int32_t i = 0; i < 16; i++) {
    if (glvisplanehash[h + uint32_t(i)] == 0) {
      glvisplanehash[h + uint32_t(i)] = number;
      return pl;
    }
  }
  overflowslot[free] = number;
  overflowused[numoverflowused++] = free;
  return pl;
}

}  // namespace glbuild
