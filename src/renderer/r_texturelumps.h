// The texture lumps both programs read by the same rules: the wall textures
// of PNAMES and TEXTURE1..3, and the flat sizes of FLATINFO. Each program
// keeps tables of its own; the wall textures come as plain records that it
// copies into its own, and FLATINFO asks it for the size field of a flat by
// name. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct texturedefpatch_t {
  int32_t originx;
  int32_t originy;
  int32_t lump;
};

// One wall texture as its lump gives it: upper-case name of up to 8
// characters, size in texels, the patches in drawing order.
struct texturedef_t {
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<texturedefpatch_t> patches;
  // The number of the first texture with the same size and patches (its
  // columns are the same), or -1 when this is the first; texture 0 counts
  // as coming after all others.
  int32_t sameas = -1;
};

// What the texture lumps may ask for at most, over all of them: columns of
// textures that differ from every one before (a texture of the same size
// and patches as an earlier one shares its columns and costs none), and
// patch entries. A lump past either has the rest of its textures refused,
// with one warning naming the lump.
constexpr int64_t MAXTEXTURECOLUMNS = int64_t(1) << 23;
constexpr int64_t MAXTEXTUREPATCHES = int64_t(1) << 21;

// The wall textures in number order: texture 0 ("UNUSED-0", a copy of the
// first, or 1 x 128 without patches when there is none), then those of
// TEXTURE1, TEXTURE2 and TEXTURE3, a name that a later file's lump defines
// again having that definition at its first number. A damaged record is
// skipped with a warning; fatal without PNAMES or TEXTURE1, or when a
// texture names a patch that is found nowhere.
std::vector<texturedef_t> R_ReadTextureDefs();

// A program's texture record (name, width, height, patchcount, patches)
// made from a definition, its other fields zero.
template <class Texture>
Texture* R_NewTexture(const texturedef_t& d) {
  Texture* t = new Texture{};
  std::memset(t->name, 0, sizeof(t->name));
  std::memcpy(t->name, d.name.data(), std::min(sizeof(t->name), d.name.size()));
  t->width = int16_t(d.width);
  t->height = int16_t(d.height);
  for (const texturedefpatch_t& p : d.patches) t->patches.push_back({p.originx, p.originy, p.lump});
  t->patchcount = int16_t(t->patches.size());
  return t;
}

// The size code of a flat size in map units: 128 -> 1 .. 4096 -> 6,
// anything else 0 (64 units).
int32_t R_FlatSizeCode(int32_t size);

// The size-code field of the last flat of the program's table with the
// upper-case name; null when there is none.
using flatsizefield_t = std::function<int32_t*(const std::string& uppername)>;
// Parses one FLATINFO text ("FLAT name SIZE n", any number of times).
void R_ReadFlatInfo(std::string_view text, const flatsizefield_t& sizefield);
// Every FLATINFO lump, then the pack entries FLATINFO and FLATINFO.txt,
// joined into one text and parsed.
void R_ReadFlatInfoLumps(const flatsizefield_t& sizefield);
