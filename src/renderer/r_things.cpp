#include "renderer/r_things.h"

#include <cstring>

#include "Base/z_zone.h"
#include "renderer/r_stages.h"

vissprite_t** vissprites = nullptr;
int32_t numvissprites = 0;
int32_t maxvisspriteallocated = -1;

namespace {

int32_t visspritecapacity = 0;

}  // namespace

vissprite_t* R_NewVisSprite() {
  if (numvissprites == visspritecapacity) {
    const int32_t grown = visspritecapacity + 128;
    auto** list = new vissprite_t*[size_t(grown)]();
    if (vissprites) std::memcpy(list, vissprites, sizeof(vissprite_t*) * size_t(visspritecapacity));
    delete[] vissprites;
    vissprites = list;
    visspritecapacity = grown;
  }
  if (numvissprites > maxvisspriteallocated) {
    vissprites[numvissprites] =
        static_cast<vissprite_t*>(Z_Malloc(int32_t(sizeof(vissprite_t)), ZT_LEVEL, nullptr));
    maxvisspriteallocated = numvissprites;
  }
  vissprite_t* v = vissprites[numvissprites++];
  std::memset(v, 0, sizeof(*v));
  return v;
}

void R_ClearSprites() { numvissprites = 0; }

void R_FreeVisSprites() {
  delete[] vissprites;
  vissprites = nullptr;
  visspritecapacity = 0;
  numvissprites = 0;
  maxvisspriteallocated = -1;
}
