// Fixture builders for the software renderer's lumps: light maps, patch
// pictures, PNAMES and TEXTUREx directories, flats, and the smallest set of
// lumps with which the renderer starts (PLAYPAL, COLORMAP, FOGMAP, the
// custom colormap markers with WATERMAP, PNAMES, TEXTURE1, the flat and the
// sprite markers).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/packs.h"

namespace testsupport {

// A light map of `rows` rows of 256 entries: row r maps index i to
// (i + r) & 255, so index 0 appears (at i = 256 - r) for the loader to fill.
inline std::string LightMapLump(int rows) {
  std::string s(size_t(rows) * 256, '\0');
  for (int r = 0; r < rows; r++)
    for (int i = 0; i < 256; i++) s[size_t(r * 256 + i)] = char((i + r) & 255);
  return s;
}

// One post of a picture column: first row and texels.
struct fixturepost_t {
  int top;
  std::string texels;
};

// A picture lump: header, column offsets, and each column's posts.
inline std::string PatchLump(int width, int height, const std::vector<std::vector<fixturepost_t>>& columns,
                             int left = 0, int top = 0) {
  Bytes head, body;
  head.i16(int16_t(width)).i16(int16_t(height)).i16(int16_t(left)).i16(int16_t(top));
  const size_t base = 8 + size_t(width) * 4;
  for (int c = 0; c < width; c++) {
    head.u32(uint32_t(base + body.size()));
    if (c < int(columns.size()))
      for (const fixturepost_t& p : columns[size_t(c)])
        body.u8(uint8_t(p.top)).u8(uint8_t(p.texels.size())).u8(0).str(p.texels).u8(0);
    body.u8(255);
  }
  return head.append(body).text();
}

// A picture whose every column is one post of `height` texels of one value.
inline std::string SolidPatchLump(int width, int height, uint8_t value) {
  std::vector<std::vector<fixturepost_t>> cols(size_t(width), {{0, std::string(size_t(height), char(value))}});
  return PatchLump(width, height, cols);
}

inline std::string PnamesLump(const std::vector<std::string>& names) {
  Bytes b;
  b.i32(int32_t(names.size()));
  for (const std::string& n : names) b.fixed(n, 8);
  return b.text();
}

struct fixturetexpatch_t {
  int originx, originy, patch;
};
struct fixturetexture_t {
  std::string name;
  int width, height;
  std::vector<fixturetexpatch_t> patches;
};

inline std::string TextureLump(const std::vector<fixturetexture_t>& list) {
  Bytes dir, body;
  dir.i32(int32_t(list.size()));
  const size_t base = 4 + 4 * list.size();
  for (const fixturetexture_t& t : list) {
    dir.u32(uint32_t(base + body.size()));
    body.fixed(t.name, 8).i32(0).i16(int16_t(t.width)).i16(int16_t(t.height)).i32(0);
    body.i16(int16_t(t.patches.size()));
    for (const fixturetexpatch_t& p : t.patches)
      body.i16(int16_t(p.originx)).i16(int16_t(p.originy)).i16(int16_t(p.patch)).i16(0).i16(0);
  }
  return dir.append(body).text();
}

// The lumps the renderer needs to start, in WAD order: a palette whose
// entry i is (i, i, i) except entry 1 (red), light maps, one custom
// colormap, one patch and texture, two flats and one sprite.
inline LumpList RendererLumps() {
  std::string pal(768, '\0');
  for (int i = 0; i < 256; i++) pal[size_t(3 * i)] = pal[size_t(3 * i + 1)] = pal[size_t(3 * i + 2)] = char(i);
  pal[3] = char(255), pal[4] = 0, pal[5] = 0;
  return {{"PLAYPAL", pal},
          {"COLORMAP", LightMapLump(34)},
          {"FOGMAP", LightMapLump(34)},
          {"C_START", ""},
          {"WATERMAP", LightMapLump(34)},
          {"C_END", ""},
          {"PNAMES", PnamesLump({"WALL1"})},
          {"TEXTURE1", TextureLump({{"STARTAN", 64, 128, {{0, 0, 0}}}})},
          {"P_START", ""},
          {"WALL1", SolidPatchLump(64, 128, 7)},
          {"P_END", ""},
          {"F_START", ""},
          {"FLOOR1", std::string(4096, '\x20')},
          {"F_SKY1", std::string(4096, '\x30')},
          {"F_END", ""},
          {"S_START", ""},
          {"PLAYA1", SolidPatchLump(8, 16, 9)},
          {"S_END", ""}};
}

// The sprite name table of some 4-character names: one 32-bit word each,
// the first character in the lowest byte, ended by 0.
inline std::vector<int32_t> SpriteNameTable(const std::vector<std::string>& names) {
  std::vector<int32_t> t;
  for (const std::string& n : names) {
    uint32_t w = 0;
    for (size_t i = 0; i < 4 && i < n.size(); i++) w |= uint32_t(uint8_t(n[i])) << (8 * i);
    t.push_back(int32_t(w));
  }
  t.push_back(0);
  return t;
}

// Adds the renderer's lumps but the palette to a WAD being built (tests
// that start the program give their own palette).
inline WadBuilder& AddRendererLumps(WadBuilder& w) {
  for (const auto& l : RendererLumps())
    if (l.first != "PLAYPAL") w.lump(l.first, l.second);
  return w;
}

}  // namespace testsupport

#include <cstdio>

#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "resources/w_wad.h"
#include "support/tempdir.h"

namespace testsupport {

// The lump directory of one WAD built from a lump list, for renderer tests.
class LumpEnv {
 public:
  explicit LumpEnv(const TempDir& dir) : dir_(dir) {}
  ~LumpEnv() { Stop(); }
  void Start(const LumpList& lumps) {
    Stop();
    WadBuilder w;
    for (const auto& l : lumps) w.lump(l.first, l.second);
    list_.Add(w.save(dir_, "lumpenv" + std::to_string(++count_) + ".wad"));
    W_InitMultipleFiles(&list_);
  }
  // Closes the directory and removes the WAD it was read from, so that a
  // long run of starts keeps one file at a time.
  void Stop() {
    W_ShutDown();
    for (int32_t i = 0; i < list_.Count(); i++) {
      delete static_cast<TKStream*>(list_.GetObject(i));
      std::remove(list_.Strings(i).c_str());
    }
    list_.Clear();
  }

 private:
  const TempDir& dir_;
  TKStringList list_;
  int count_ = 0;
};

// The renderer's lumps with some replaced or added: a lump of a name in
// `changes` takes the place of the lump of that name (an empty name list
// entry removes it), other changes go before the flat markers.
inline LumpList RendererLumpsWith(const LumpList& changes, const std::vector<std::string>& removed = {}) {
  LumpList out;
  std::vector<bool> used(changes.size(), false);
  for (const auto& l : RendererLumps()) {
    bool skip = false;
    for (const std::string& r : removed) skip = skip || r == l.first;
    if (skip) continue;
    if (l.first == "F_START")
      for (size_t i = 0; i < changes.size(); i++) {
        bool known = false;
        for (const auto& k : RendererLumps()) known = known || k.first == changes[i].first;
        if (!known) {
          out.push_back(changes[i]);
          used[i] = true;
        }
      }
    bool replaced = false;
    for (size_t i = 0; i < changes.size(); i++)
      if (changes[i].first == l.first) {
        out.push_back(changes[i]);
        used[i] = replaced = true;
      }
    if (!replaced) out.push_back(l);
  }
  return out;
}

}  // namespace testsupport
