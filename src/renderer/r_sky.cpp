#include "renderer/r_sky.h"

fixed_t skytexturemid = 0;
int32_t skytexture = -1;
int32_t skyflatnum = -1;

void R_InitSkyMap() { skytexturemid = 100 * FRACUNIT; }
