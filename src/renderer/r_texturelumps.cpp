#include "renderer/r_texturelumps.h"

#include <cctype>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "Base/d_pelkor_helpers.h"
#include "Base/i_io.h"
#include "Base/z_zone.h"
#include "Base/sc_engine.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"

namespace {

// Larger textures are refused: a program would need gigabytes for them.
constexpr int32_t MAXTEXTURESIZE = 4096;

int32_t Get16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
int32_t Get32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Up to 8 characters of a name field, stopping at a zero byte, upper-cased.
std::string NameField(const uint8_t* p) {
  std::string s;
  for (int i = 0; i < 8 && p[i]; i++) s += char(std::toupper(p[i]));
  return s;
}

void Release(const uint8_t* p) { Z_ChangeTag(const_cast<uint8_t*>(p), ZT_CACHE); }

// The size and patches of a definition as bytes: equal keys, equal columns.
std::string DefinitionKey(const texturedef_t& d) {
  std::string key;
  key.reserve(8 + d.patches.size() * 12);
  const auto put = [&key](int32_t v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(d.width);
  put(d.height);
  for (const texturedefpatch_t& p : d.patches) {
    put(p.originx);
    put(p.originy);
    put(p.lump);
  }
  return key;
}

// What the texture lumps have asked for so far.
struct texturebudget_t {
  // The keys of the definitions read, each once (the address of a key
  // stays while the set grows).
  std::unordered_set<std::string> seen;
  int64_t columns = 0;
  int64_t patches = 0;
};

// The patch lumps of a PNAMES lump (-1 for a name found nowhere).
std::vector<int32_t> LoadPatchLookup(int32_t lump) {
  const int32_t length = W_LumpLength(lump);
  const uint8_t* p = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_STATIC));
  int32_t count = length >= 4 ? Get32(p) : 0;
  if (length < 4 || count < 0 || 4 + int64_t(count) * 8 > length) {
    const int32_t fits = length >= 4 ? (length - 4) / 8 : 0;
    I_Warning("R_InitTextures(): PNAMES lists %d names in %d bytes, reading %d\r\n", count, length, fits);
    count = fits;
  }
  std::vector<int32_t> lookup(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; i++) {
    const std::string name = NameField(p + 4 + 8 * i);
    int32_t l = W_CheckNumForName(name, NS_SPRITES | NS_PATCHES);
    if (l < 0) {
      I_DevWarning("R_InitTextures(): Can not find patch \"%s\" inside patch or sprite markers, retrying...\r\n", name);
      l = W_CheckNumForName(name, 0);
    }
    if (l < 0) {
      I_Warning("R_InitTextures(): Can not find patch \"%s\"\r\n", name);
      l = W_CheckNumForName("NULLA0", 0);
    }
    lookup[size_t(i)] = l;
  }
  Release(p);
  return lookup;
}

// The textures of one TEXTUREx lump, each record checked against the
// lump's length; a bad record is skipped with a warning. Beside each
// definition added to `out`, `keys` gets its key in the budget's set.
void ReadTextureLump(const char* lumpname, const std::vector<int32_t>& patchlookup, std::vector<texturedef_t>& out,
                     std::vector<const std::string*>& keys, texturebudget_t& budget) {
  const int32_t lump = W_CheckNumForName(lumpname, 0);
  if (lump < 0) return;
  const int32_t length = W_LumpLength(lump);
  const uint8_t* p = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_STATIC));
  int32_t count = length >= 4 ? Get32(p) : 0;
  if (length < 4 || count < 0 || 4 + int64_t(count) * 4 > length) {
    const int32_t fits = length >= 4 ? (length - 4) / 4 : 0;
    I_Warning("R_InitTextures(): %s lists %d textures in %d bytes, reading %d\r\n", lumpname, count, length, fits);
    count = fits;
  }
  for (int32_t i = 0; i < count; i++) {
    const int32_t ofs = Get32(p + 4 + 4 * i);
    if (ofs < 0 || int64_t(ofs) + 22 > length) {
      I_Warning("R_InitTextures(): bad texture directory entry %d in %s, skipped\r\n", i, lumpname);
      continue;
    }
    const uint8_t* t = p + ofs;
    texturedef_t tex;
    tex.name = NameField(t);
    tex.width = Get16(t + 12);
    tex.height = Get16(t + 14);
    const int32_t patchcount = Get16(t + 20);
    if (tex.width <= 0 || tex.height <= 0 || tex.width > MAXTEXTURESIZE || tex.height > MAXTEXTURESIZE) {
      I_Warning("R_InitTextures(): texture %s in %s has size %dx%d, skipped\r\n", tex.name, lumpname, tex.width,
                tex.height);
      continue;
    }
    if (patchcount < 0 || int64_t(ofs) + 22 + int64_t(patchcount) * 10 > length) {
      I_Warning("R_InitTextures(): texture %s in %s is cut off, skipped\r\n", tex.name, lumpname);
      continue;
    }
    for (int32_t k = 0; k < patchcount; k++) {
      const uint8_t* e = t + 22 + 10 * k;
      const int32_t index = Get16(e + 4);
      if (index < 0 || index >= int32_t(patchlookup.size())) {
        I_Warning("R_InitTextures(): texture %s in %s names patch %d of %d, skipped\r\n", tex.name, lumpname, index,
                  int32_t(patchlookup.size()));
        continue;
      }
      if (patchlookup[size_t(index)] < 0) {
        Release(p);
        I_Error("R_InitTextures(): Missing patch in texture %s", tex.name);
      }
      tex.patches.push_back({Get16(e), Get16(e + 2), patchlookup[size_t(index)]});
    }
    // A texture like an earlier one costs no columns of its own; the rest
    // of a lump that asks for more than the limits is refused.
    std::string key = DefinitionKey(tex);
    auto entry = budget.seen.find(key);
    const bool known = entry != budget.seen.end();
    const int64_t columns = budget.columns + (known ? 0 : tex.width);
    const int64_t patches = budget.patches + int64_t(tex.patches.size());
    if (columns > MAXTEXTURECOLUMNS || patches > MAXTEXTUREPATCHES) {
      I_Warning(
          "R_InitTextures(): %s asks for more texture memory than allowed (%d columns of different "
          "textures, %d patch entries in all); its %d textures from entry %d on are skipped\r\n",
          lumpname, int32_t(MAXTEXTURECOLUMNS), int32_t(MAXTEXTUREPATCHES), count - i, i);
      break;
    }
    budget.columns = columns;
    budget.patches = patches;
    if (!known) entry = budget.seen.insert(std::move(key)).first;
    keys.push_back(&*entry);
    out.push_back(std::move(tex));
  }
  Release(p);
}

}  // namespace

std::vector<texturedef_t> R_ReadTextureDefs() {
  const int32_t pnames = W_CheckNumForName("PNAMES", 0);
  if (pnames < 0) I_Error("W_GetNumForName(): %s not found!", std::string("PNAMES"));
  if (W_CheckNumForName("TEXTURE1", 0) < 0) I_Error("W_GetNumForName(): %s not found!", std::string("TEXTURE1"));
  // A texture lump's patch numbers count in the PNAMES of its own file (the
  // TEXTURE2 of one file and the PNAMES of a later one do not match); a file
  // without one uses the PNAMES in force.
  std::map<int32_t, std::vector<int32_t>> lookups;
  texturebudget_t budget;
  std::vector<texturedef_t> list(1);  // texture 0, filled below
  std::vector<int32_t> source(1, -1);  // the texture lump of each entry
  // The definition key of each entry, in the budget's set.
  std::vector<const std::string*> keys(1, nullptr);
  for (const char* name : {"TEXTURE1", "TEXTURE2", "TEXTURE3"}) {
    const int32_t lump = W_CheckNumForName(name, 0);
    if (lump < 0) continue;
    int32_t own = pnames;
    const std::string file = W_LumpFileName(lump);
    for (int32_t i = W_NumLumps() - 1; i >= 0 && !file.empty(); i--)
      if (char8tostring(W_GetNameForNum(i)) == "PNAMES" && W_LumpFileName(i) == file) {
        own = i;
        break;
      }
    auto found = lookups.find(own);
    if (found == lookups.end()) found = lookups.emplace(own, LoadPatchLookup(own)).first;
    ReadTextureLump(name, found->second, list, keys, budget);
    source.resize(list.size(), lump);
  }
  // A name that a texture lump of a later file defines again takes that
  // definition: the look-up by name finds the first entry of the name, so
  // the later definition goes there (the earlier one keeps only the later
  // entry's number). Within one file (TEXTURE1 and TEXTURE2 of the same
  // file, or one lump) the first definition stays. The lumps of a later
  // file have higher numbers.
  std::map<std::string, size_t> firstof;
  for (size_t i = 1; i < list.size(); i++) {
    const auto [at, fresh] = firstof.emplace(list[i].name, i);
    if (fresh || source[i] <= source[at->second] || W_LumpFileName(source[i]) == W_LumpFileName(source[at->second]))
      continue;
    std::swap(list[at->second], list[i]);
    std::swap(source[at->second], source[i]);
    std::swap(keys[at->second], keys[i]);
  }
  // Texture 0 is a copy of the first, under its own name.
  if (list.size() > 1) {
    list[0] = list[1];
    keys[0] = keys[1];
  } else {
    list[0].width = 1;
    list[0].height = 128;
  }
  list[0].name = "UNUSED-0";
  // Which textures have the columns of an earlier one; texture 0, the
  // copy, comes after the one it copies (whose name the warnings of its
  // columns then give). Equal definitions have the same key in the
  // budget's set; texture 0 without others has none.
  std::unordered_map<const std::string*, int32_t> first;
  for (size_t k = 1; k <= list.size(); k++) {
    const size_t i = k % list.size();
    const auto [at, added] = first.emplace(keys[i], int32_t(i));
    list[i].sameas = added ? -1 : at->second;
  }
  return list;
}

int32_t R_FlatSizeCode(int32_t size) {
  for (int32_t code = 1; code <= 6; code++)
    if (size == (64 << code)) return code;
  return 0;
}

void R_ReadFlatInfo(std::string_view text, const flatsizefield_t& sizefield) {
  TScriptEngine sc(text);
  while (sc.GetString()) {
    if (UpperCaseText(sc.Token) != "FLAT") {
      I_Warning("R_ParseFlatInfo(): Unknown token \"%s\"\r\n", std::string(sc.Token));
      continue;
    }
    if (!sc.GetString()) break;
    const std::string name = UpperCaseText(sc.Token);
    int32_t* field = sizefield(name);
    if (!field) {
      I_Warning("R_ParseFlatInfo(): Unknown flat \"%s\"\r\n", name);
      continue;
    }
    if (!sc.GetString()) break;
    if (UpperCaseText(sc.Token) == "SIZE") {
      if (sc.MustGetInteger()) *field = R_FlatSizeCode(sc.Number);
    } else {
      sc.UnGet();
    }
  }
}

void R_ReadFlatInfoLumps(const flatsizefield_t& sizefield) {
  std::string text;
  auto add = [&text](const std::string& part) {
    if (!text.empty()) text += "\r\n";
    text += part;
  };
  for (int32_t i = 0; i < W_NumLumps(); i++)
    if (char8tostring(W_GetNameForNum(i)) == "FLATINFO") add(W_TextLumpNum(i));
  PAK_ForEachEntryText("FLATINFO", add);
  PAK_ForEachEntryText("FLATINFO.txt", add);
  if (!text.empty()) R_ReadFlatInfo(text, sizefield);
}
