#include "renderer/r_sky.h"

#include <string>

#include "play/p_mobj.h"
#include "renderer/r_data.h"

int32_t skytexture = -1;
// skyflatnum lives with the map objects (play), which both programs link.

void R_SetupLevelSky(int32_t episode) {
  skyflatnum = R_FlatNumForNameOrLump("F_SKY1");
  skytexture = episode >= 1 && episode <= 9 ? R_CheckTextureNumForName("SKY" + std::to_string(episode)) : -1;
  if (skytexture <= 0) skytexture = R_CheckTextureNumForName("SKY1");
  if (skytexture <= 0) skytexture = -1;
}
