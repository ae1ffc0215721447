// What a sector looks like from the view, for both renderers: the
// height-transfer substitution (deep water and the like), the sky-aware
// floor and ceiling pictures, and the hash of a floor or ceiling plane's key.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "Base/tables.h"
#include "play/p_level.h"

// The sector to draw for sec; the light levels go to the given places when
// they are given. back: sec is the back sector of a seg.
sector_t* R_FakeFlat(sector_t* sec, sector_t* tempsec, int16_t* floorlightlevel, int16_t* ceilinglightlevel,
                     bool back);
int32_t R_SectorFloorPic(const sector_t* sec);
int32_t R_SectorCeilingPic(const sector_t* sec);

// A 16-bit value of a plane's key.
uint32_t R_VisplaneHash(fixed_t height, int32_t picnum, int32_t lightlevel, fixed_t xoffs, fixed_t yoffs,
                        int32_t flags, int32_t sectornum, angle_t angle, fixed_t originx, fixed_t originy);
