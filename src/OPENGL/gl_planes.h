// The floor and ceiling planes of the OpenGL scene: the same look-up by key,
// hash and limits as the software renderer's planes, but a record that keeps
// only the plane's identity (no columns, rows or owner). Main thread only.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "Base/tables.h"

// One distinct plane of the frame.
struct glvisplane_t {
  int32_t height = 0;
  int32_t picnum = 0;
  int32_t lightlevel = 0;
  int32_t xoffs = 0;
  int32_t yoffs = 0;
  int32_t flags = 0;
  int32_t slopeplane = -1;  // the sector's plane index when sloped, else -1
  int32_t angle = 0;
  int32_t originx = 0;
  int32_t originy = 0;
  bool operator==(const glvisplane_t&) const = default;
};

constexpr int32_t GL_MAXVISPLANES = 65536;
// 65536 hash values and the 16 slots a probe may run past the last one.
constexpr int32_t GL_VISPLANEHASHSLOTS = GL_MAXVISPLANES + 16;

extern glvisplane_t glvisplanes[GL_MAXVISPLANES];
// Slot: 0 empty, else the number of a record counted from 1.
extern int32_t glvisplanehash[GL_VISPLANEHASHSLOTS];
extern int32_t numglvisplanes;

namespace glbuild {

// Does nothing; a start-up step with its progress line.
void R_InitPlanes();
// The frame's start: no planes.
void R_ClearVisplanes();
// The record at the current count; the count grows by one. More than
// GL_MAXVISPLANES is fatal.
glvisplane_t* R_AllocVisplane();
// The plane of the key, found or made. A sky (or negative) picture
// normalises the key so that every sky floor, and every sky ceiling, is one
// plane.
glvisplane_t* R_FindPlane(fixed_t height, int32_t picnum, int32_t lightlevel, fixed_t xoffs, fixed_t yoffs,
                          int32_t flags, uint8_t isfloor, angle_t angle, fixed_t originx, fixed_t originy,
                          int32_t slopeplane);

}  // namespace glbuild
