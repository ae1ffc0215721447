/*
 * Checks a finished WAD file and returns the problems found as lines of text, an empty list
 * meaning none. The file becomes the only content of the engine's lump directory and is checked in
 * stages: required lumps, textures and their patches, the showcase, then the maps. Damaged texture
 * tables end the check early, while a wrong reference is noted and the check goes on. A map whose
 * own references hold is also run through the engine's loader, with its warnings caught by the
 * output hook. Directory, level and warnings are global, so checks must not overlap.
 */
#include "zs_check.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/z_zone.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_rendererhooks.h"
#include "play/p_setup.h"
#include "resources/w_wad.h"
#include "zs_content.h"
#include "zs_nodes.h"

namespace {

std::vector<uint8_t> Read(int32_t n) {
  std::vector<uint8_t> out(size_t(std::max(W_LumpLength(n), 0)));
  if (!out.empty()) W_ReadLump(n, out.data());
  return out;
}

// Both readers take little-endian bytes without a range check. The result here is unsigned, so the
// 0xFFFF of an absent back side arrives as 65535, not -1.
int32_t U16(const std::vector<uint8_t>& v, size_t at) { return v[at] | v[at + 1] << 8; }
// FF FF FF FF gives -1, which is why the counts and offsets read with it are tested for being
// negative.
int32_t S32(const std::vector<uint8_t>& v, size_t at) {
  return int32_t(uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24);
}

// A name of eight characters has no closing zero, so the count ends it. Upper case lets texture
// names from different lumps compare equal whatever their case.
std::string Name8(const std::vector<uint8_t>& v, size_t at) {
  std::string s;
  for (size_t i = 0; i < 8 && v[at + i] != 0; i++) s += char(std::toupper(v[at + i]));
  return s;
}

// The file loaded as the only file of the lump directory, for the life of
// the object.
struct directory_t {
  TKStringList list;
  int32_t count = 0;
  explicit directory_t(const std::string& filename) {
    list.Add(filename);
    count = W_InitMultipleFiles(&list);
  }
  ~directory_t() {
    // The directory is shut down before the streams behind it go; the streams hang on the list
    // entries, and this object deletes them.
    W_ShutDown();
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
  }
};

// The namespace a lump must lie in, by its name.
uint32_t NamespaceOf(const std::string& name) {
  if (name == "F_SKY1" || name == "FLORD-02") return NS_FLATS;
  if (name == "TNT1A0" || name == "HSP1A0" || name == "GUN1A0" || name == "TFOGA0") return NS_SPRITES;
  if (name == "SKY1") return NS_PATCHES;
  return 0;
}

// The warnings the map loader prints while it reads a map.
std::string loaderwarnings;

void KeepWarnings(std::string_view text) {
  if (text.find("I_Warning") != std::string_view::npos) loaderwarnings.append(text);
}

// The map read through the engine's map loader, which refuses a map whose
// indexes do not hold with a fatal error naming the map, the lump and the
// entry; what it only warns about is a problem here.
void LoadThroughTheMapLoader(const std::string& map, int32_t marker, std::vector<std::string>& problems) {
  // The loader fills global level data, so what an earlier map left is cleared before it runs.
  P_DefaultResetNameTables();
  Z_FreeTags(ZT_LEVEL, 99);
  P_ClearLevelArrays();
  P_InitIntercepts();
  levelmapname = map;
  loaderwarnings.clear();
  // The printed lines go back to where they went, and the level goes, also
  // when the loader's fatal error leaves by an exception (tests, fuzzing).
  struct restore_t {
    // Taken when restore is constructed, which must come before KeepWarnings is installed, or the
    // hook would be restored to itself.
    outputhook_t saved = OutputHook;
    ~restore_t() {
      OutputHook = saved;
      Z_FreeTags(ZT_LEVEL, 99);
      P_ClearLevelArrays();
    }
  } restore;
  OutputHook = KeepWarnings;
  P_LoadLevelLumps(marker);
  OutputHook = restore.saved;
  if (!loaderwarnings.empty()) problems.push_back(map + ": the map loader warns: " + TrimText(loaderwarnings));
  if (numsectors <= 0 || numlines <= 0 || numsubsectors <= 0)
    problems.push_back(map + ": the map loader found no sectors, lines or subsectors");
}

}  // namespace

const std::vector<std::string>& ZS_MapNames() {
  static const std::vector<std::string> names = {"E1M1", "E1M2", "E1M3"};
  return names;
}

const std::vector<std::string>& ZS_RequiredLumps() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v = {"PLAYPAL",  "COLORMAP", "C_START",  "WATERMAP", "C_END",    "FOGMAP",   "TI_WATER",
                                  "TR_WATER", "TNT1A0",   "STBAR",    "STKEYS1",  "STKEYS2",  "STKEYS3",  "ST_EXTRA",
                                  "ST_SUIT",  "ST_MAP",   "ST_GLASS", "ST_JET",   "HSP1A0",   "GUN1A0",   "TITLEPIC",
                                  "M_ZORV",   "M_DETAIL", "M_LGTTL",  "M_SGTTL",  "M_PAUSE",  "DEMOTIME", "BORDERW",
                                  "BORDER",   "STDISK",   "STCDROM",  "PNAMES",   "TEXTURE1", "F_START",  "F_SKY1",
                                  "FLORD-02", "F_END",    "SKY1",     "S_START",  "TFOGA0",   "S_END",    "ACTORDEF"};
    for (int32_t d = 0; d < 10; d++)
      for (const char* set : {"STGNUM", "STYSNUM", "WINUM"}) v.push_back(set + std::to_string(d));
    for (int32_t n = 0; n < 8; n++) v.push_back("WILV0" + std::to_string(n));
    for (int32_t n = 0; n < 5; n++) v.push_back("CROSS" + std::to_string(n));
    // Five letters and three padded digits fill the eight characters of a lump name: SFNTA033 to
    // SFNTA127 for the first font, 95 lumps for each.
    for (const char* font : {"SFNTA", "SFNTB", "SFNTC", "SFNTD", "SFNTE", "BFNTA", "BFNTB", "BFNTC", "BFNTD", "BFNTE",
                             "DFNTA", "DFNTB", "MFNTA", "MFNTB", "STCFN", "STCFO", "STCFP", "STCFQ", "STCFR"})
      for (int32_t c = 33; c <= 127; c++) {
        char name[16];
        std::snprintf(name, sizeof name, "%s%03d", font, int(c));
        v.push_back(name);
      }
    return v;
  }();
  return names;
}

std::vector<std::string> ZS_CheckWad(const std::string& filename) {
  std::vector<std::string> problems;
  directory_t directory(filename);
  if (directory.count <= 0) return {filename + ": not a readable WAD"};
  auto lump = [](const std::string& name) { return W_CheckNumForName(name, uint32_t(0)); };
  for (const std::string& name : ZS_RequiredLumps()) {
    // A lump that the plain lookup finds but its own namespace does not is reported as misplaced,
    // not missing.
    if (lump(name) < 0)
      problems.push_back(filename + ": lump " + name + " is missing");
    else if (NamespaceOf(name) != 0 && W_CheckNumForName(name, NamespaceOf(name)) < 0)
      problems.push_back(filename + ": lump " + name + " lies outside its markers");
  }

  // Textures: every patch a texture names exists between the patch markers.
  if (lump("PNAMES") < 0 || lump("TEXTURE1") < 0) return problems;
  const std::vector<uint8_t> pnames = Read(lump("PNAMES"));
  std::vector<std::string> patches;
  // A lump too short for its count becomes -1 and falls under the damaged case. Three names need 4
  // + 3 * 8 = 28 bytes.
  const int32_t npatches = pnames.size() >= 4 ? S32(pnames, 0) : -1;
  if (npatches < 0 || pnames.size() < 4 + size_t(npatches) * 8) {
    problems.push_back(filename + ": PNAMES is damaged");
    return problems;
  }
  for (int32_t i = 0; i < npatches; i++) {
    patches.push_back(Name8(pnames, 4 + size_t(i) * 8));
    if (W_CheckNumForName(patches.back(), NS_PATCHES) < 0)
      problems.push_back(filename + ": PNAMES names patch " + patches.back() +
                         ", which is no lump between P_START and P_END");
  }
  std::set<std::string> textures;
  const std::vector<uint8_t> tex = Read(lump("TEXTURE1"));
  const int32_t ntex = tex.size() >= 4 ? S32(tex, 0) : -1;
  if (ntex < 0 || tex.size() < 4 + size_t(ntex) * 4) {
    problems.push_back(filename + ": TEXTURE1 is damaged");
    return problems;
  }
  for (int32_t i = 0; i < ntex; i++) {
    const int32_t at = S32(tex, 4 + size_t(i) * 4);
    // Offsets count from the start of the lump. The first 22 bytes of a texture are fixed, with
    // the patch count at 20, and the sign is tested first since the cast would turn a negative
    // offset into a huge one.
    if (at < 0 || size_t(at) + 22 > tex.size()) {
      problems.push_back(filename + ": TEXTURE1 entry " + std::to_string(i) + " lies outside the lump");
      return problems;
    }
    const std::string name = Name8(tex, size_t(at));
    textures.insert(name);
    const int32_t count = U16(tex, size_t(at) + 20);
    // Patches take ten bytes each, so two need 22 + 20 = 42 bytes from at. Checked before the loop
    // because U16 does not check.
    if (size_t(at) + 22 + size_t(count) * 10 > tex.size()) {
      problems.push_back(filename + ": TEXTURE1 texture " + name + " is cut short");
      return problems;
    }
    for (int32_t p = 0; p < count; p++) {
      const int32_t index = U16(tex, size_t(at) + 22 + size_t(p) * 10 + 4);
      if (index >= npatches)
        problems.push_back(filename + ": texture " + name + " names patch number " + std::to_string(index) + " of " +
                           std::to_string(npatches));
    }
  }
  ZS_CheckShowcase(filename, problems);
  const std::vector<int32_t>& ednums = ZS_EditorNumbers();

  for (const std::string& map : ZS_MapNames()) {
    const int32_t marker = lump(map);
    if (marker < 0) {
      problems.push_back(filename + ": map " + map + " is missing");
      continue;
    }
    // Remembered so that only this map's own problems, not earlier ones, keep it from the loader.
    const size_t mapproblems = problems.size();
    std::vector<uint8_t> data[10];
    bool complete = true;
    for (int32_t i = 0; i < 10; i++) {
      // The ten lumps must follow the marker in the order of ZS_MAPLUMPS, since the code below
      // picks them by position. The bound comes first so that no name is asked for past the last
      // lump.
      if (marker + 1 + i >= W_NumLumps() || char8tostring(W_GetNameForNum(marker + 1 + i)) != ZS_MAPLUMPS[i]) {
        problems.push_back(map + ": lump " + std::to_string(i + 1) + " after the marker is not " + ZS_MAPLUMPS[i]);
        complete = false;
        break;
      }
      data[i] = Read(marker + 1 + i);
    }
    if (!complete) continue;
    // The divisors are the entry sizes in bytes. Division rounds down, so an incomplete entry at
    // the end is not read: 35 bytes of things count as 3.
    const size_t nthings = data[0].size() / 10, nlines = data[1].size() / 14, nsides = data[2].size() / 30;
    const size_t nvertexes = data[3].size() / 4, nsectors = data[7].size() / 26;
    for (size_t l = 0; l < nlines; l++) {
      const size_t at = l * 14;
      const std::string where = map + ": line " + std::to_string(l);
      if (size_t(U16(data[1], at)) >= nvertexes || size_t(U16(data[1], at + 2)) >= nvertexes)
        problems.push_back(where + " names a vertex that does not exist");
      // A line needs a front side, while 0xFFFF as the back marks a one-sided line and is no
      // error.
      const int32_t front = U16(data[1], at + 10), back = U16(data[1], at + 12);
      if (size_t(front) >= nsides) problems.push_back(where + " has no front side");
      if (back != 0xFFFF && size_t(back) >= nsides)
        problems.push_back(where + " names a back side that does not exist");
    }
    for (size_t s = 0; s < nsides; s++) {
      const size_t at = s * 30;
      // Upper, lower and middle texture; a dash stands for no texture.
      for (const size_t t : {at + 4, at + 12, at + 20}) {
        const std::string name = Name8(data[2], t);
        if (name != "-" && textures.count(name) == 0)
          problems.push_back(map + ": side " + std::to_string(s) + " names texture " + name +
                             ", which TEXTURE1 does not hold");
      }
      if (size_t(U16(data[2], at + 28)) >= nsectors)
        problems.push_back(map + ": side " + std::to_string(s) + " names a sector that does not exist");
    }
    // The floor flat is at byte 4 of a sector, the ceiling flat at byte 12.
    for (size_t s = 0; s < nsectors; s++)
      for (const size_t t : {s * 26 + 4, s * 26 + 12}) {
        const std::string name = Name8(data[7], t);
        if (W_CheckNumForName(name, NS_FLATS) < 0)
          problems.push_back(map + ": sector " + std::to_string(s) + " names flat " + name +
                             ", which is no lump between F_START and F_END");
      }
    for (size_t t = 0; t < nthings; t++) {
      const int32_t type = U16(data[0], t * 10 + 6);
      if (std::find(ednums.begin(), ednums.end(), type) == ednums.end())
        problems.push_back(map + ": thing " + std::to_string(t) + " has editor number " + std::to_string(type) +
                           ", which no type carries");
    }
    // Segs, subsectors, nodes and block map. Lump 8, the reject table, is not tested, so an empty
    // one passes here.
    if (data[4].empty() || data[5].empty() || data[6].empty() || data[9].empty())
      problems.push_back(map + ": the nodes or the block map are missing");
    // Only a map whose own references hold goes to the loader.
    if (problems.size() == mapproblems) LoadThroughTheMapLoader(map, marker, problems);
  }
  return problems;
}
