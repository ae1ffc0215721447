// The sky: a wall texture whose vertical position does not follow the view
// height, and the flat that marks sky ceilings and floors.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "renderer/r_lighttables.h"  // skytexturemid, R_InitSkyMap

// The sky texture of the level and the number of the sky flat (-1 while
// no level has chosen them).
extern int32_t skytexture;
extern int32_t skyflatnum;

// The level's sky: the flat "F_SKY1" and the texture "SKY" with the
// episode digit, or "SKY1" when there is no such texture. Without either
// texture the level has no sky texture (-1) and its sky planes stay
// undrawn, with a warning when the view first meets one.
void R_SetupLevelSky(int32_t episode);
