// The OpenGL build's own sector fields that the walk and the flats read:
// the light levels of the last walk, the fill caches and the two
// no-texture marks. Kept beside the shared sector records, one entry per
// sector number, until the sector record carries them.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "play/p_level.h"

struct glsectorfields_t {
  int16_t floorlightlevel = 0;
  int16_t ceilinglightlevel = 0;
  int32_t floorfillvalidcount = 0;
  int32_t ceilingfillvalidcount = 0;
  fixed_t floorfillheight = 0;
  int16_t floorfilllightlevel = 0;
  int16_t floorfillpic = 0;
  fixed_t ceilingfillheight = 0;
  int16_t ceilingfilllightlevel = 0;
  int16_t ceilingfillpic = 0;
  uint8_t fillceiling = 0;  // every line two-sided, no side with an upper texture
  uint8_t fillfloor = 0;    // the same for lower textures
};

// One entry per sector of the level.
extern glsectorfields_t* glsectorfields;
extern int32_t numglsectorfields;

// The fields for the level's sectors as a load leaves them: the light
// levels those of the sectors, everything else 0 (the array is kept when the
// count does not change).
void glh_ResetSectorFields();
// Whether the fields are those of the loaded level's sectors (the frame
// resets them when the level set-up has not).
bool glh_SectorFieldsCurrent();
// The entry of a sector (or of a copy of it, which keeps its number).
inline glsectorfields_t& GLSectorFields(const sector_t* sec) { return glsectorfields[sec->number]; }
