#include "renderer/r_sky.h"

fixed_t skytexturemid = 0;
int32_t skytexture = -1;
// skyflatnum lives with the map objects (play), which both programs link.

void R_InitSkyMap() { skytexturemid = 100 * FRACUNIT; }
