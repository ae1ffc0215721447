/*
 * Turns a voxel file in one of four formats into coloured cells for the caller's voxelsink_t. The
 * caller reads the whole file into a string with one of the file readers, then passes it to the
 * parser of its format. A parser checks the sizes it relies on, calls Begin once with the edge of
 * the cube, then Set for the filled cells. The parsers refuse a file only before Begin, so a
 * refused file leaves the sink untouched; the number readers check no bounds themselves and lean
 * on the parsers for that.
 */
#include "resources/vx_voxelmodel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/z_zone.h"
#include "Base/sc_engine.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"

namespace {

// The game-directory search list of the start-up; before it is built the
// look-up ranks the entries by name alone.
const TKStringList* VX_GameDirectories() { return PAK_GameDirectories(); }

// PHVOX and PHMESH files store red in the lowest byte.
uint32_t SwapRB(uint32_t c) { return (c & 0xFF00FF00u) | (c & 0xFFu) << 16 | (c >> 16 & 0xFFu); }

uint32_t ReadLong(const std::string& d, size_t pos) {
  return uint32_t(uint8_t(d[pos])) | uint32_t(uint8_t(d[pos + 1])) << 8 | uint32_t(uint8_t(d[pos + 2])) << 16 |
         uint32_t(uint8_t(d[pos + 3])) << 24;
}
int32_t ReadInt(const std::string& d, size_t pos) { return int32_t(ReadLong(d, pos)); }
uint16_t ReadShort(const std::string& d, size_t pos) {
  return uint16_t(uint8_t(d[pos]) | uint8_t(d[pos + 1]) << 8);
}

// A short read cuts data to the bytes that came, so the later bounds checks can rely on
// data.size(). An empty stream counts as read.
bool ReadStream(TKStream* s, std::string& data) {
  if (!s || s->IOResult() != 0) return false;
  const int32_t size = s->Size();
  if (size < 0) return false;
  data.assign(size_t(size), '\0');
  s->Seek(0, sFromBeginning);
  const int32_t n = size ? s->Read(data.data(), size) : 0;
  data.resize(size_t(std::max(n, 0)));
  return true;
}

bool OpenPak(std::string_view name, const TKStringList* list, int mode, std::string& data) {
  std::unique_ptr<TPakStream> s(TPakStream::CreateWithFolders(name, "VOXELS", list, mode));
  return s->Found() && ReadStream(s.get(), data);
}

void Warn(std::string_view warn, std::string_view name, const std::string& what) {
  if (warn.empty()) return;
  I_Warning(FormatText("%s(): File %s %s\r\n", std::string(warn), std::string(name), what));
}

}  // namespace

// A dot before the last slash belongs to a folder, so "PACK.OLD\TREE" gives an empty text while
// "tree.kvx" gives ".KVX".
std::string VX_FileExtension(std::string_view name) {
  const size_t slash = name.find_last_of("\\/");
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  return UpperCaseText(name.substr(dot));
}

bool VX_ReadVoxelFile(std::string_view name, std::string& data) {
  return OpenPak(name, VX_GameDirectories(), 2, data);
}

bool VX_ReadKVXFile(std::string_view name, std::string& data) {
  if (OpenPak(name, VX_GameDirectories(), 2, data)) return true;
  if (OpenPak(name, nullptr, 3, data)) return true;
  if (name.find('.') == std::string_view::npos) {
    const std::string withext = std::string(name) + ".KVX";
    if (OpenPak(withext, VX_GameDirectories(), 2, data)) return true;
    if (OpenPak(withext, nullptr, 3, data)) return true;
  }
  std::string base(name);
  const size_t slash = base.find_last_of("\\/");
  if (slash != std::string::npos) base.erase(0, slash + 1);
  const size_t dot = base.find('.');
  if (dot != std::string::npos) base.erase(dot);
  if (base.empty() || base.size() > 8) return false;
  const int32_t lump = W_CheckNumForName(base, NS_VOXELS);
  if (lump < 0) return false;
  const int32_t size = W_LumpLength(lump);
  data.assign(size_t(std::max(size, 0)), '\0');
  if (size > 0) W_ReadLump(lump, data.data());
  return true;
}

void VX_ReadVoxelPalette(const unsigned char* rgb, uint32_t palette[256]) {
  int32_t m = 0;
  for (int i = 0; i < 768; i++) m = std::max<int32_t>(m, rgb[i]);
  double factor = 1.0;
  // A top component of 63 would need 255 / 63 = 4.05 and gets the limit 4, so 63 becomes 252. An
  // all-zero palette keeps factor 1, which avoids dividing by zero.
  if (m > 0 && m < 255) factor = std::min(255.0 / m, 4.0);
  auto scale = [factor](int32_t c) {
    if (factor == 1.0) return uint32_t(c);
    return uint32_t(std::clamp<long>(std::lrint(c * factor), 0, 255));
  };
  for (int i = 0; i < 256; i++) {
    int32_t r = rgb[i * 3], g = rgb[i * 3 + 1], b = rgb[i * 3 + 2];
    // Done before scaling; the factor is never below 1, so this blue cannot round back to 0.
    if (r == 0 && g == 0 && b == 0) b = 1;  // no colour reads as empty
    palette[i] = scale(r) << 16 | scale(g) << 8 | scale(b);
  }
}

// The text is the edge N and then one colour number per cell, c running fastest and a slowest,
// where "skip" and a count stand for a run of empty cells.
bool VX_ParsePHVOX(std::string_view name, const std::string& data, voxelsink_t& sink, std::string_view warn) {
  TScriptEngine sc(data);
  if (!sc.GetString()) {
    Warn(warn, name, "is empty");
    return false;
  }
  const int32_t N = TextToIntDef(sc.Token, 0);
  if (N < 1 || N > VX_MAXEDGE) {
    Warn(warn, name, FormatText("has a bad size %d (1 to 256 expected)", N));
    return false;
  }
  sink.Begin(N);
  for (int32_t a = 0; a < N; a++)
    for (int32_t b = 0; b < N; b++)
      for (int32_t c = 0; c < N;) {
        if (!sc.GetString()) return true;  // the rest stays empty
        if (sc.MatchString("skip")) {
          if (!sc.GetString()) return true;
          const int32_t k = TextToIntDef(sc.Token, 0);
          // Comparing k with N - c avoids an overflow in c + k. A run stops at the end of its
          // column: with N = 16 and c = 10, skip 6 and skip 100 both give c = 16.
          if (k > 0) c = k >= N - c ? N : c + k;
          continue;
        }
        const uint32_t color = uint32_t(TextToIntDef(sc.Token, 0)) & 0xFFFFFF;
        if (color) sink.Set(a, b, c, SwapRB(color));
        c++;
      }
  return true;
}

bool VX_ParsePHMESH(std::string_view name, const std::string& data, voxelsink_t& sink, std::string_view warn) {
  if (data.size() < 16 || data.compare(0, 4, "PHMS") != 0) {
    if (!warn.empty()) I_Warning("R_LoadPHMESH(): File %s does not have PHMESH magic header!\r\n", std::string(name));
    return false;
  }
  const int32_t version = ReadInt(data, 4);
  if (version != 1) {
    if (!warn.empty())
      I_Warning("R_LoadPHMESH(): File %s is from unsupported version = %d!\r\n", std::string(name), version);
    return false;
  }
  const int32_t N = ReadInt(data, 8);
  const int32_t Q = ReadInt(data, 12);
  if (N < 1 || N > VX_MAXEDGE) {
    Warn(warn, name, FormatText("has a bad size %d (1 to 256 expected)", N));
    return false;
  }
  // The Q records of 52 bytes are passed over: Q = 2 puts the voxel count at byte 120 and the
  // first voxel at 124. The 64-bit sum keeps a huge Q from wrapping round.
  const uint64_t vpos = 16 + 52 * uint64_t(uint32_t(Q));
  if (Q < 0 || vpos + 4 > data.size()) {
    Warn(warn, name, FormatText("is too short for its %d mesh records", Q));
    return false;
  }
  const int32_t V = ReadInt(data, size_t(vpos));
  if (V < 0 || vpos + 4 + 7 * uint64_t(uint32_t(V)) > data.size()) {
    Warn(warn, name, FormatText("is too short for its %d voxels", V));
    return false;
  }
  // A pass of its own, so that a bad coordinate even in the last voxel is found before Begin
  // changes the sink.
  for (int32_t i = 0; i < V; i++) {
    const size_t p = size_t(vpos + 4 + 7 * uint64_t(i));
    if (uint8_t(data[p]) >= N || uint8_t(data[p + 1]) >= N || uint8_t(data[p + 2]) >= N) {
      Warn(warn, name, FormatText("has voxel %d outside its size %d", i, N));
      return false;
    }
  }
  sink.Begin(N);
  for (int32_t i = 0; i < V; i++) {
    const size_t p = size_t(vpos + 4 + 7 * uint64_t(i));
    const uint32_t color = ReadLong(data, p + 3) & 0xFFFFFF;
    if (color) sink.Set(uint8_t(data[p]), uint8_t(data[p + 1]), uint8_t(data[p + 2]), SwapRB(color));
  }
  return true;
}

bool VX_ParseKVX(std::string_view name, const std::string& data, voxelsink_t& sink, std::string_view warn,
                 bool spriteedge) {
  // The seven header numbers (28 bytes) and the palette (768) need at least 796 bytes, so the
  // reads below stay inside.
  if (data.size() <= 795) {
    Warn(warn, name, FormatText("is too short (%d bytes)", int32_t(data.size())));
    return false;
  }
  uint32_t palette[256];
  VX_ReadVoxelPalette(reinterpret_cast<const unsigned char*>(data.data() + data.size() - 768), palette);
  const int64_t numbytes = ReadInt(data, 0);
  const int32_t xsiz = ReadInt(data, 4), ysiz = ReadInt(data, 8), zsiz = ReadInt(data, 12);
  const int32_t xpivot = ReadInt(data, 16), ypivot = ReadInt(data, 20), zpivot = ReadInt(data, 24);
  if (xsiz < 1 || ysiz < 1 || zsiz < 1 || xsiz > VX_MAXEDGE || ysiz > VX_MAXEDGE || zsiz > VX_MAXEDGE) {
    Warn(warn, name, FormatText("has a bad size %d x %d x %d (1 to 256 each expected)", xsiz, ysiz, zsiz));
    return false;
  }
  // The first detail level: header, xoffset, xyoffset and slabs, all inside
  // the file.
  const int64_t xoffpos = 28, xyoffpos = xoffpos + 4 * int64_t(xsiz + 1);
  // A model of 2 x 3 columns has its xoffset table at 28, its xyoffset table at 28 + 4 * 3 = 40
  // and its slabs at 40 + 2 * 2 * 4 = 56.
  const int64_t slabpos = xyoffpos + 2 * int64_t(xsiz) * (ysiz + 1);
  const int64_t slabsize = numbytes + 4 - slabpos;
  // numbytes leaves out its own four bytes. Once both tests pass, the two offset tables lie inside
  // the file and are read below without further checks.
  if (slabsize < 0 || numbytes + 4 > int64_t(data.size())) {
    Warn(warn, name, FormatText("has a bad byte count %d for its size", int32_t(numbytes)));
    return false;
  }
  int32_t N = std::max({xsiz, ysiz, zsiz});
  // An edge of 15 gives 16 under either rule; 16 gives 18 for sprites and 17 for models.
  if (N < VX_MAXEDGE) N = spriteedge ? std::min((N + 2) & ~1, VX_MAXEDGE) : N + 1;
  // Placement; an edge of 256 starts at 0 so that every cell stays inside.
  auto place = [N](int64_t s, int32_t siz) {
    return int32_t(std::max<int64_t>(0, std::min<int64_t>(s, N - 1 - siz)));
  };
  // The pivots are in 1/256 of a cell; x and y go to the middle of the grid, z to the end of the
  // vertical axis. With N = 18, a size of 16 and pivots of 8, 8 and 16 cells, xs and ys are 9 - 8
  // = 1, and zs is 18 - 16 = 2, held back to 1 by place.
  const int32_t xs = place(int64_t(N / 2) - xpivot / 256, xsiz);
  const int32_t ys = place(int64_t(N / 2) - ypivot / 256, ysiz);
  const int32_t zs = place(int64_t(N) - zpivot / 256, zsiz);
  // Gather the palette indexes first: later slabs win, as in the file.
  std::vector<uint16_t> index(size_t(xsiz) * ysiz * zsiz, 0xFFFF);
  const int32_t xoff0 = ReadInt(data, size_t(xoffpos));
  for (int32_t x = 0; x < xsiz; x++) {
    const int64_t xoff = int64_t(ReadInt(data, size_t(xoffpos + 4 * x))) - xoff0;
    for (int32_t y = 0; y < ysiz; y++) {
      const size_t xy = size_t(xyoffpos + 2 * (int64_t(x) * (ysiz + 1) + y));
      // A column ends where the next entry begins, which is why each x has ysiz + 1 entries.
      const int64_t first = xoff + ReadShort(data, xy), last = xoff + ReadShort(data, xy + 2);
      if (first < 0 || last < first || last > slabsize) {
        Warn(warn, name, FormatText("has column %d, %d outside its slab data", x, y));
        return false;
      }
      for (int64_t p = first; p < last;) {
        if (p + 3 > last) {
          Warn(warn, name, FormatText("has a cut slab in column %d, %d", x, y));
          return false;
        }
        // A slab is its top, its length, a third byte not used here, then one palette index per
        // cell.
        const int32_t ztop = uint8_t(data[size_t(slabpos + p)]), zleng = uint8_t(data[size_t(slabpos + p + 1)]);
        if (p + 3 + zleng > last || ztop + zleng > zsiz) {
          Warn(warn, name, FormatText("has a bad slab in column %d, %d", x, y));
          return false;
        }
        for (int32_t k = 0; k < zleng; k++)
          index[(size_t(x) * ysiz + y) * zsiz + size_t(ztop + k)] = uint8_t(data[size_t(slabpos + p + 3 + k)]);
        p += 3 + zleng;
      }
    }
  }
  sink.Begin(N);
  for (int32_t x = 0; x < xsiz; x++)
    for (int32_t y = 0; y < ysiz; y++)
      for (int32_t z = 0; z < zsiz; z++) {
        const uint16_t k = index[(size_t(x) * ysiz + y) * zsiz + size_t(z)];
        // 0xFFFF marks a cell that no slab covered, as 0 to 255 are all colours. File z becomes
        // the vertical axis b, and y is mirrored into c: with N = 18 and ys = 1, y = 0 lands on c
        // = 16 and y = 15 on c = 1.
        if (k != 0xFFFF) sink.Set(x + xs, z + zs, N - 1 - (y + ys), palette[k]);
      }
  return true;
}

bool VX_ParseVOX(std::string_view name, const std::string& data, voxelsink_t& sink, std::string_view warn) {
  if (data.size() <= 779) {
    Warn(warn, name, FormatText("is too short (%d bytes)", int32_t(data.size())));
    return false;
  }
  uint32_t palette[256];
  VX_ReadVoxelPalette(reinterpret_cast<const unsigned char*>(data.data() + data.size() - 768), palette);
  const int32_t xsiz = ReadInt(data, 0), ysiz = ReadInt(data, 4), zsiz = ReadInt(data, 8);
  if (xsiz < 1 || ysiz < 1 || zsiz < 1 || xsiz > VX_MAXEDGE || ysiz > VX_MAXEDGE || zsiz > VX_MAXEDGE) {
    Warn(warn, name, FormatText("has a bad size %d x %d x %d (1 to 256 each expected)", xsiz, ysiz, zsiz));
    return false;
  }
  const uint64_t count = uint64_t(xsiz) * ysiz * zsiz;
  // The sizes, one byte per cell and the palette must fit; this bound lets p run on below
  // unchecked.
  if (12 + count + 768 > data.size()) {
    Warn(warn, name, FormatText("is too short for its size %d x %d x %d", xsiz, ysiz, zsiz));
    return false;
  }
  const int32_t N = std::max({xsiz, ysiz, zsiz});
  // Centres the model on all three axes: 10 x 20 x 30 gives N = 30 and the shifts 10, 5 and 0.
  const int32_t cx = (N - xsiz) / 2, cy = (N - ysiz) / 2, cz = (N - zsiz) / 2;
  sink.Begin(N);
  size_t p = 12;
  for (int32_t x = 0; x < xsiz; x++)
    for (int32_t y = 0; y < ysiz; y++)
      for (int32_t z = 0; z < zsiz; z++) {
        const uint8_t k = uint8_t(data[p++]);
        if (k != 255) sink.Set(x + cx, z + cz, N - 1 - (y + cy), palette[k]);
      }
  return true;
}
