/*
 * Holds the table of renderer routines that play calls, together with defaults that work without a
 * renderer. The default look-ups share name tables that BuildNameTables fills from the lump
 * directory on first use and that P_DefaultResetNameTables empties, so the next look-up builds
 * them again. A number is simply a position in the vectors, so numbers obtained before a reset
 * hold afterwards only if the rebuild gives the same order. Registering a renderer replaces single
 * entries, while P_ResetRendererHooks restores the whole default table and also forgets the
 * translations. The point look-up uses none of these tables and walks the level's nodes.
 */
#include "play/p_rendererhooks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/i_io.h"
#include "Base/z_zone.h"
#include "play/p_level.h"
#include "resources/w_wad.h"

namespace {

// Name (upper case, at most 8 characters) to number.
using nametable_t = std::unordered_map<std::string, int32_t>;

// While this is false the tables below count as empty. Each default look-up that needs them calls
// BuildNameTables first, which returns at once when it is true.
bool nametablesbuilt = false;
// Names lead to numbers here, and the vectors lead back. flatnames and flatlumps must grow
// together, as must texturenames, textureheights and texturewidths, because one number indexes all
// vectors of its kind.
nametable_t flatnums;
nametable_t texturenums;
// Number to name.
std::vector<std::string> flatnames, texturenames;
std::vector<fixed_t> textureheights;  // by texture number
std::vector<int32_t> texturewidths;   // by texture number
std::vector<int32_t> flatlumps;       // by flat number
// What the default translation entries were given, by number.
std::unordered_map<int32_t, int32_t> texturetranslations, flattranslations;

// Names from lumps fill 8 bytes and may be padded with zeros, while names from callers can be of
// any length or case. Both are cut at the first zero, then at 8 characters, and put in upper case,
// so "longtexture1" and "LONGTEXT" give the same key.
std::string LookupName(std::string_view name) {
  const size_t end = name.find('\0');
  if (end != std::string_view::npos) name = name.substr(0, end);
  return UpperCaseText(name.substr(0, 8));
}

// Builds the little-endian value byte by byte, so neither the alignment of the offset nor the byte
// order of the machine matters.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The entries of one TEXTUREn lump: a count, that many offsets, each to an
// entry that starts with its 8-character name. Damaged entries are skipped.
void AddTextureLump(const char* lumpname) {
  const int32_t lump = W_CheckNumForName(lumpname, 0);
  if (lump < 0) return;
  const int32_t size = W_LumpLength(lump);
  // Anything shorter than the 4-byte count has no entries to read.
  if (size < 4) return;
  std::vector<uint8_t> data(static_cast<size_t>(size));
  W_ReadLump(lump, data.data());
  const uint32_t count = ReadU32(data.data());
  // The count is not relied on: the loop also ends where the next offset would not fit. A 12-byte
  // lump has room for two offsets, so a count of 100 still reads only i = 0 and 1. The arithmetic
  // in size_t keeps a large i from wrapping.
  for (uint32_t i = 0; i < count && 4 + size_t(i) * 4 + 4 <= data.size(); i++) {
    const uint32_t at = ReadU32(&data[4 + size_t(i) * 4]);
    // The 8 bytes of the name must lie inside the lump. An entry that fails this takes no number,
    // so the later ones move up.
    if (size_t(at) + 8 > data.size()) continue;
    const std::string name = LookupName(std::string_view(reinterpret_cast<const char*>(&data[at]), 8));
    // The next free number is the table's size, so numbering runs on from one TEXTUREn lump to the
    // next and a repeated name leaves no gap.
    const int32_t number = int32_t(texturenums.size());
    // the first of a name wins
    if (texturenums.emplace(name, number).second) {
      texturenames.push_back(name);
      // The signed 16-bit height lies at byte 14 of the entry and the width at byte 12. Heights
      // are kept in 16.16 and widths in whole texels: bytes 128 and 0 give 128 * FRACUNIT as a
      // height and 128 as a width. An entry cut short before a field gets 0 for it.
      textureheights.push_back(size_t(at) + 16 <= data.size() ? fixed_t(int16_t(data[at + 14] | data[at + 15] << 8)) * FRACUNIT : 0);
      texturewidths.push_back(size_t(at) + 14 <= data.size() ? int32_t(int16_t(data[at + 12] | data[at + 13] << 8)) : 0);
    }
  }
}

void BuildNameTables() {
  if (nametablesbuilt) return;
  nametablesbuilt = true;
  flatnums.clear();
  texturenums.clear();
  flatnames.clear();
  texturenames.clear();
  textureheights.clear();
  texturewidths.clear();
  flatlumps.clear();
  int32_t flat = 0;
  for (int32_t i = 0; i < numlumps; i++) {
    const lumpinfo_t& l = lumpinfo[i];
    // Lumps without data, such as markers, take no flat number.
    if (!(l.flags & NS_FLATS) || l.size <= 0) continue;
    const std::string name = LookupName(std::string_view(l.name.data(), 8));
    flatnames.push_back(name);
    flatlumps.push_back(i);
    // Every flat lump keeps its own number, even when names repeat. If lumps with the same name
    // become flats 3 and 7, the name finds 7, but 3 still gives the name and its own lump.
    flatnums[name] = flat++;  // the last of a name wins
  }
  for (const char* name : {"TEXTURE1", "TEXTURE2", "TEXTURE3"}) AddTextureLump(name);
}

int32_t DefaultCustomColormapForName(std::string_view) { return -1; }
// Only the name tables go between levels; translations set earlier stay.
void DefaultResetLevelCaches() { P_DefaultResetNameTables(); }
void DoNothing() {}
void DoNothingTics(int32_t) {}
void DefaultSetTextureTranslation(int32_t texture, int32_t shown) { texturetranslations[texture] = shown; }
void DefaultSetFlatTranslation(int32_t flat, int32_t shown) { flattranslations[flat] = shown; }

rendererhooks_t DefaultHooks() {
  rendererhooks_t h;
  h.R_FlatNumForName = P_DefaultFlatNumForName;
  h.R_CheckTextureNumForName = P_DefaultCheckTextureNumForName;
  h.R_TextureNumForName = P_DefaultTextureNumForName;
  h.R_SafeTextureNumForName = P_DefaultSafeTextureNumForName;
  h.R_CustomColormapForName = DefaultCustomColormapForName;
  h.R_CheckFlatNumForName = P_DefaultCheckFlatNumForName;
  h.R_FlatNameForNum = P_DefaultFlatNameForNum;
  h.R_TextureNameForNum = P_DefaultTextureNameForNum;
  h.R_TextureHeight = P_DefaultTextureHeight;
  h.R_TextureWidth = P_DefaultTextureWidth;
  h.R_PointInSubsector = P_DefaultPointInSubsector;
  h.R_JoinFrameTasks = DoNothing;
  h.R_ResetLevelCaches = DefaultResetLevelCaches;
  h.R_CalcLevelHeightRange = DoNothing;
  h.R_CalcSegLengths = DoNothing;
  h.R_PrecalcPointInSubSector = DoNothing;
  h.R_Clear32Cache = DoNothing;
  h.R_PrecacheLevel = DoNothing;
  h.R_SetInterpolateSkipTics = DoNothingTics;
  h.R_InitSprites = DoNothing;
  h.R_SetTextureTranslation = DefaultSetTextureTranslation;
  h.R_SetFlatTranslation = DefaultSetFlatTranslation;
  h.R_NewFlatNumForLump = P_DefaultNewFlatNumForLump;
  h.R_FlatLumpNum = P_DefaultFlatLumpNum;
  return h;
}

// The renderer's node side test: 1 when the point lies on the back (left).
int32_t PointOnNodeSide(fixed_t x, fixed_t y, const node_t& node) {
  // A partition parallel to an axis needs no multiplication. With dx 0 and dy above 0, a point at
  // or left of node.x gives 1.
  if (node.dx == 0) return x <= node.x ? node.dy > 0 : node.dy < 0;
  if (node.dy == 0) return y <= node.y ? node.dx < 0 : node.dx > 0;
  const fixed_t dx = x - node.x;
  const fixed_t dy = y - node.y;
  // When the four signs combine to a negative value, the two products below have opposite signs,
  // so the sign of node.dy ^ dx decides alone.
  if ((node.dy ^ node.dx ^ dx ^ dy) & int32_t(0x80000000)) return ((node.dy ^ dx) & int32_t(0x80000000)) ? 1 : 0;
  // This is the cross product of the partition and the vector to the point, with the node's
  // fraction bits dropped. For a node at (0, 0) running (1, 1), the point (0, 2) gives left 0 and
  // right 2, so 1; the point (2, 0) gives 2 and 0, so 0. Equal products count as the back.
  const fixed_t left = FixedMulInt(node.dy >> FRACBITS, dx);
  const fixed_t right = FixedMulInt(dy, node.dx >> FRACBITS);
  return right >= left ? 1 : 0;
}

}  // namespace

// The initialiser only stores addresses of functions and looks at no lumps, so it can run before
// the lump directory is loaded.
rendererhooks_t rendererhooks = DefaultHooks();

void P_SetRendererHooks(const rendererhooks_t& hooks) {
  // An empty entry leaves the slot as it is, which may be an earlier registration and not the
  // default. Registrations therefore add up until P_ResetRendererHooks.
  auto take = [](auto& slot, auto value) {
    if (value) slot = value;
  };
  take(rendererhooks.R_FlatNumForName, hooks.R_FlatNumForName);
  take(rendererhooks.R_CheckTextureNumForName, hooks.R_CheckTextureNumForName);
  take(rendererhooks.R_TextureNumForName, hooks.R_TextureNumForName);
  take(rendererhooks.R_SafeTextureNumForName, hooks.R_SafeTextureNumForName);
  take(rendererhooks.R_CustomColormapForName, hooks.R_CustomColormapForName);
  take(rendererhooks.R_CheckFlatNumForName, hooks.R_CheckFlatNumForName);
  take(rendererhooks.R_FlatNameForNum, hooks.R_FlatNameForNum);
  take(rendererhooks.R_TextureNameForNum, hooks.R_TextureNameForNum);
  take(rendererhooks.R_TextureHeight, hooks.R_TextureHeight);
  take(rendererhooks.R_TextureWidth, hooks.R_TextureWidth);
  take(rendererhooks.R_PointInSubsector, hooks.R_PointInSubsector);
  take(rendererhooks.R_JoinFrameTasks, hooks.R_JoinFrameTasks);
  take(rendererhooks.R_ResetLevelCaches, hooks.R_ResetLevelCaches);
  take(rendererhooks.R_CalcLevelHeightRange, hooks.R_CalcLevelHeightRange);
  take(rendererhooks.R_CalcSegLengths, hooks.R_CalcSegLengths);
  take(rendererhooks.R_PrecalcPointInSubSector, hooks.R_PrecalcPointInSubSector);
  take(rendererhooks.R_Clear32Cache, hooks.R_Clear32Cache);
  take(rendererhooks.R_PrecacheLevel, hooks.R_PrecacheLevel);
  take(rendererhooks.R_SetInterpolateSkipTics, hooks.R_SetInterpolateSkipTics);
  take(rendererhooks.R_InitSprites, hooks.R_InitSprites);
  take(rendererhooks.R_SetTextureTranslation, hooks.R_SetTextureTranslation);
  take(rendererhooks.R_SetFlatTranslation, hooks.R_SetFlatTranslation);
  take(rendererhooks.R_NewFlatNumForLump, hooks.R_NewFlatNumForLump);
  take(rendererhooks.R_FlatLumpNum, hooks.R_FlatLumpNum);
}

void P_ResetRendererHooks() {
  rendererhooks = DefaultHooks();
  // The default numbering starts afresh as well, and flats added by P_DefaultNewFlatNumForLump are
  // dropped with it.
  P_DefaultResetNameTables();
  texturetranslations.clear();
  flattranslations.clear();
}

void P_DefaultResetNameTables() {
  nametablesbuilt = false;
  flatnums.clear();
  texturenums.clear();
  flatnames.clear();
  texturenames.clear();
  textureheights.clear();
  texturewidths.clear();
  flatlumps.clear();
}

int32_t P_DefaultNewFlatNumForLump(int32_t lump) {
  BuildNameTables();
  // A lump that already is a flat keeps its number, so repeated calls give the same result. A new
  // one goes to the end, which leaves the existing numbers unchanged; with 50 flats it becomes
  // number 50.
  for (size_t i = 0; i < flatlumps.size(); i++)
    if (flatlumps[i] == lump) return int32_t(i);
  if (lump < 0 || lump >= numlumps) return -1;
  flatlumps.push_back(lump);
  flatnames.push_back(LookupName(std::string_view(lumpinfo[lump].name.data(), 8)));
  return int32_t(flatlumps.size()) - 1;
}

int32_t P_DefaultFlatLumpNum(int32_t flat) {
  BuildNameTables();
  return flat >= 0 && size_t(flat) < flatlumps.size() ? flatlumps[size_t(flat)] : -1;
}

int32_t P_DefaultTextureCount() {
  BuildNameTables();
  return int32_t(texturenames.size());
}

int32_t P_DefaultFlatCount() {
  BuildNameTables();
  return int32_t(flatlumps.size());
}

// Only one step is followed: with 5 shown as 6 and 6 shown as 7, asking for 5 gives 6.
int32_t P_DefaultTextureTranslation(int32_t texture) {
  const auto it = texturetranslations.find(texture);
  return it == texturetranslations.end() ? texture : it->second;
}

int32_t P_DefaultFlatTranslation(int32_t flat) {
  const auto it = flattranslations.find(flat);
  return it == flattranslations.end() ? flat : it->second;
}

int32_t P_DefaultCheckFlatNumForName(std::string_view name) {
  BuildNameTables();
  auto it = flatnums.find(LookupName(name));
  return it == flatnums.end() ? -1 : it->second;
}

std::string P_DefaultFlatNameForNum(int32_t flat) {
  BuildNameTables();
  return flat >= 0 && flat < int32_t(flatnames.size()) ? flatnames[size_t(flat)] : std::string();
}

void P_DefaultTextureNameForNum(int32_t number, char name[8]) {
  BuildNameTables();
  // The "-" stands for number 0 and for any number outside the table, and a real name is copied
  // over it. A name of 8 characters fills the array and leaves no terminating zero, so callers
  // must limit their reading to 8.
  std::memset(name, 0, 8);
  name[0] = '-';
  if (number > 0 && number < int32_t(texturenames.size()))
    std::memcpy(name, texturenames[size_t(number)].data(), std::min<size_t>(8, texturenames[size_t(number)].size()));
}

int32_t P_DefaultFlatNumForName(std::string_view name) {
  BuildNameTables();
  auto it = flatnums.find(LookupName(name));
  if (it != flatnums.end()) return it->second;
  // The substitute name is exactly 8 characters long and in upper case, so it matches the form of
  // the stored keys.
  it = flatnums.find("-NO-FLAT");
  if (it != flatnums.end()) return it->second;
  // No return follows, so this relies on I_Error not coming back.
  I_Error("R_FlatNumForName(): %s not found!", LookupName(name));
}

int32_t P_DefaultCheckTextureNumForName(std::string_view name) {
  const std::string n = LookupName(name);
  // Names that mean "no texture" are answered before the tables are built. The first texture entry
  // also has number 0, so a result of 0 does not tell the two apart, while -1 is kept for unknown
  // names.
  if (n.empty() || n[0] == '-') return 0;
  BuildNameTables();
  auto it = texturenums.find(n);
  return it == texturenums.end() ? -1 : it->second;
}

int32_t P_DefaultTextureNumForName(std::string_view name) {
  const int32_t i = P_DefaultCheckTextureNumForName(name);
  if (i < 0) I_Error("R_TextureNumForName(): %s not found!", LookupName(name));
  return i;
}

int32_t P_DefaultSafeTextureNumForName(std::string_view name) {
  const int32_t i = P_DefaultCheckTextureNumForName(name);
  if (i >= 0) return i;
  I_Warning("R_SafeTextureNumForName(): %s not found\r\n", LookupName(name));
  return 0;
}

subsector_t* P_DefaultPointInSubsector(fixed_t x, fixed_t y) {
  // Null comes back only when there are no subsectors at all; the other odd cases below end in the
  // first subsector.
  if (!subsectors || numsubsectors <= 0) return nullptr;
  // A level with no nodes has no tree to walk. Otherwise the last node is the root, and the walk
  // starts there.
  if (numnodes <= 0) return &subsectors[0];
  uint32_t n = uint32_t(numnodes - 1);
  // The set-up checked that the tree from the root meets every node once;
  // the step limit keeps a hand-made tree from looping all the same.
  for (int32_t steps = 0; steps <= numnodes; steps++) {
    // The flag bit marks a child as a subsector number rather than a node. It has to be tested
    // before the number is compared with numnodes, and removed before it can index the subsectors.
    if (n & NF_SUBSECTOR) {
      const uint32_t s = n & ~NF_SUBSECTOR;
      return s < uint32_t(numsubsectors) ? &subsectors[s] : &subsectors[0];
    }
    if (n >= uint32_t(numnodes)) break;
    const node_t& node = nodes[n];
    n = node.children[PointOnNodeSide(x, y, node)];
  }
  return &subsectors[0];
}

int32_t P_DefaultTextureWidth(int32_t texture) {
  BuildNameTables();
  // Negative and too large numbers both give 0, so callers must be ready for a width of 0, for
  // instance before dividing by it.
  return texture >= 0 && size_t(texture) < texturewidths.size() ? texturewidths[size_t(texture)] : 0;
}

fixed_t P_DefaultTextureHeight(int32_t texture) {
  BuildNameTables();
  return texture >= 0 && size_t(texture) < textureheights.size() ? textureheights[size_t(texture)] : 0;
}
