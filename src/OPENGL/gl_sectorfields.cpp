/*
 * Keeps one record per sector in a private vector, published through a pointer and a count, and
 * remembers which sector array it was built for.
 */
#include "OPENGL/gl_sectorfields.h"

#include <cstddef>
#include <vector>

glsectorfields_t* glsectorfields = nullptr;
int32_t numglsectorfields = 0;

namespace {
std::vector<glsectorfields_t> storage;
const sector_t* fieldsfor = nullptr;
}  // namespace

// Compares address and count only; changed light levels don't make it false.
bool glh_SectorFieldsCurrent() { return glsectorfields && fieldsfor == sectors && numglsectorfields == numsectors; }

void glh_ResetSectorFields() {
  storage.assign(size_t(numsectors > 0 ? numsectors : 0), glsectorfields_t{});
  for (int32_t i = 0; i < numsectors; i++) {
    storage[size_t(i)].floorlightlevel = sectors[i].lightlevel;
    storage[size_t(i)].ceilinglightlevel = sectors[i].lightlevel;
  }
  glsectorfields = storage.data();
  fieldsfor = sectors;
  numglsectorfields = numsectors;
}
