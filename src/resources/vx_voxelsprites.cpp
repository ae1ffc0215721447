/*
 * Makes sprite pictures out of voxel files for sprite frames that have no sprite lump yet.
 * VX_VoxelsToSprites gathers the fitting files, writes one picture for each into a WAD, saves that
 * as a temporary file and loads it. The pictures come from a TVoxelImageLoader: a Load method has
 * a parser fill the grid through loadersink_t, then RenderPatch draws the grid from one side. One
 * loader serves the whole run, and RenderPatch must follow a Load that returned true, as a refused
 * file leaves the former model in the grid.
 */
#include "resources/vx_voxelsprites.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_streams.h"
#include "Base/i_io.h"
#include "Base/i_tmp.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/m_sha1.h"
#include "resources/t_main.h"
#include "resources/vx_voxelmodel.h"
#include "resources/w_pak.h"
#include "resources/w_sprite.h"
#include "resources/w_wad.h"
#include "resources/w_wadwriter.h"

namespace {
constexpr size_t GRIDCELLS = size_t(256) * 256 * 256;
// The stride is 256 whatever the model's edge, and cells along c lie side by side, so a run along
// c can be cleared with one memset.
inline size_t CellIndex(int32_t a, int32_t b, int32_t c) { return size_t(a) * 65536 + size_t(b) * 256 + size_t(c); }
}  // namespace

struct loadersink_t : voxelsink_t {
  TVoxelImageLoader& loader;
  explicit loadersink_t(TVoxelImageLoader& l) : loader(l) {}
  void Begin(int32_t n) override {
    // Only cells below the edges used so far can hold colours.
    const int32_t used = loader.FUsed;
    for (int32_t a = 0; a < used; a++)
      for (int32_t b = 0; b < used; b++) std::memset(&loader.FGrid[CellIndex(a, b, 0)], 0, size_t(used) * 4);
    loader.FSize = n;
    // Remembers the edge that the next Begin has to clear: after a model of 64 and then one of 16,
    // it clears only 16 x 16 x 16 cells.
    loader.FUsed = n;
  }
  void Set(int32_t a, int32_t b, int32_t c, uint32_t color) override {
    const int32_t n = loader.FSize;
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) return;
    loader.FGrid[CellIndex(a, b, c)] = color;
  }
};

TVoxelImageLoader::TVoxelImageLoader() {
  FGrid = static_cast<uint32_t*>(std::calloc(GRIDCELLS, 4));
  if (!FGrid) I_Error("TVoxelImageLoader.Create(): Can not allocate the voxel grid");
}

TVoxelImageLoader::~TVoxelImageLoader() { std::free(FGrid); }

void TVoxelImageLoader::Clear() {
  std::memset(FGrid, 0, GRIDCELLS * 4);
  // With the whole grid zero, the next Begin has nothing to clear. FSize keeps its value.
  FUsed = 0;
}

uint32_t TVoxelImageLoader::Cell(int32_t a, int32_t b, int32_t c) const {
  if (a < 0 || b < 0 || c < 0 || a >= 256 || b >= 256 || c >= 256) return 0;
  return FGrid[CellIndex(a, b, c)];
}

bool TVoxelImageLoader::LoadPHVOX(std::string_view name) {
  std::string data;
  loadersink_t sink(*this);
  return VX_ReadVoxelFile(name, data) && VX_ParsePHVOX(name, data, sink, "");
}
bool TVoxelImageLoader::LoadKVX(std::string_view name) {
  std::string data;
  loadersink_t sink(*this);
  // The last argument picks the even sprite edge, so RenderPatch needs no padding for a KVX model.
  return VX_ReadKVXFile(name, data) && VX_ParseKVX(name, data, sink, "", true);
}
bool TVoxelImageLoader::LoadVOX(std::string_view name) {
  std::string data;
  loadersink_t sink(*this);
  return VX_ReadVoxelFile(name, data) && VX_ParseVOX(name, data, sink, "");
}
bool TVoxelImageLoader::LoadPHMESH(std::string_view name) {
  std::string data;
  loadersink_t sink(*this);
  return VX_ReadVoxelFile(name, data) && VX_ParsePHMESH(name, data, sink, "");
}

std::vector<uint8_t> TVoxelImageLoader::RenderPatch() {
  const int32_t n = FSize;
  // An odd edge is padded to the next even number, 17 to 18, and an edge of 0 gives a picture of
  // one pixel.
  const int32_t size = std::max(1, n + (n & 1));
  // Column a, row b: the first filled cell looking along c.
  std::unique_ptr<TTexture> tex(TTexture::Create());
  tex->SetWidth(uint16_t(size));
  tex->SetHeight(uint16_t(size));
  tex->SetBytesPerPixel(4);
  // Puts the origin at the middle of the bottom edge, so that the picture stands on the sprite's
  // position.
  tex->SetLeftOffset(size / 2);
  tex->SetTopOffset(size);
  std::vector<uint32_t> row(static_cast<size_t>(size));
  for (int32_t b = 0; b < size; b++) {
    for (int32_t a = 0; a < size; a++) {
      // Stays 0 where the line of sight meets no filled cell, and in the padding row and column of
      // an odd edge.
      uint32_t p = 0;
      if (a < n && b < n)
        for (int32_t c = 0; c < n && p == 0; c++) p = FGrid[CellIndex(a, b, c)] & 0xFFFFFF;
      row[size_t(a)] = p;
    }
    tex->WritePixels(0, b, 32, row.data(), size);
  }
  // Posts as the sprite lump cache writes them: at most 128 rows each, rows
  // from 254 down by the relative top-delta rule, so that every row of a
  // 256-row picture draws.
  return W_TextureToPatch(tex.get());
}

namespace {

// The length counts the data alone, while the checksum covers both type and data, as PNG requires.
void PngChunk(std::string& out, const char* type, const std::string& data) {
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(char(v >> s));
  };
  be32(uint32_t(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

std::string MakePlaceholder() {
  const int w = 128, h = 128;
  // Lines fall on 0, 15, 31 and so on up to 127, so both outer edges are drawn.
  auto line = [](int v) {
    return v == 0 || v == 127 || (v + 1) % 16 == 0;
  };
  std::string raw;
  for (int y = 0; y < h; y++) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < w; x++) {
      const bool on = line(x) || line(y);
      raw.push_back(char(on ? 255 : 0));
      raw.push_back(char(on ? 255 : 0));
      raw.push_back(char(on ? 64 : 0));
    }
  }
  uLongf len = compressBound(uLong(raw.size()));
  std::string z(len, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9);
  z.resize(len);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  auto be32 = [](uint32_t v) {
    std::string s;
    for (int sh = 24; sh >= 0; sh -= 8) s.push_back(char(v >> sh));
    return s;
  };
  // The explicit length 5 keeps the zero bytes, at which the text would otherwise end. The values
  // mean 8 bits per channel and RGB colour.
  PngChunk(png, "IHDR", be32(w) + be32(h) + std::string("\x08\x02\x00\x00\x00", 5));
  // 64 and 128 are the middle of the bottom edge, the same origin that RenderPatch gives.
  PngChunk(png, "grAb", be32(64) + be32(128));
  PngChunk(png, "IDAT", z);
  PngChunk(png, "IEND", "");
  return png;
}

bool IsCandidateExtension(const std::string& ext) {
  return ext == ".PHVOX" || ext == ".PHMESH" || ext == ".KVX" || ext == ".VOX";
}

// The five-letter sprite frame of a file name, empty when it is none.
std::string SpriteFrameOf(const std::string& filename) {
  const std::string part = filename.substr(0, filename.find('.'));
  if (part.size() == 5) return part;
  // "TROOA" and "TROOA0" both give "TROOA"; "TROOA1" shows a single side and gives none.
  if (part.size() == 6 && part[5] == '0') return part.substr(0, 5);
  return "";
}

// Any rotation counts: a lump TROOA1 is enough for the frame TROOA.
bool HasSpriteLump(const std::string& frame) {
  for (int32_t i = 0; i < W_NumLumps(); i++)
    if ((lumpinfo[i].flags & NS_SPRITES) && char8tostring(W_GetNameForNum(i)).compare(0, 5, frame) == 0) return true;
  return false;
}

}  // namespace

const std::string& VX_PlaceholderPicture() {
  static const std::string picture = MakePlaceholder();
  return picture;
}

void VX_VoxelsToSprites() {
  std::vector<std::string> files;
  PAK_ForEachEntryName([&](const std::string& entry) {
    std::string full = UpperCaseText(entry);
    std::replace(full.begin(), full.end(), '/', '\\');
    const size_t slash = full.rfind('\\');
    const std::string filename = slash == std::string::npos ? full : full.substr(slash + 1);
    const std::string ext = VX_FileExtension(filename);
    // A name without an extension counts only inside a VOXELS folder and is read as KVX further
    // down.
    if (!(IsCandidateExtension(ext) || (ext.empty() && full.find("VOXELS\\") != std::string::npos))) return;
    const std::string frame = SpriteFrameOf(filename);
    if (frame.empty() || HasSpriteLump(frame)) return;
    files.push_back(filename);
  });
  if (files.empty()) return;
  std::unique_ptr<TVoxelImageLoader> loader;
  // Without a loader each file gets the placeholder, and the 64 MB grid is not allocated.
  if (r_generatespritesfromvoxels) loader = std::make_unique<TVoxelImageLoader>();
  TWadWriter wad;
  wad.AddSeparator("SS_START");
  for (const std::string& f : files) {
    std::string lump = f.substr(0, f.find('.'));
    if (lump.size() == 5) lump += "0";
    bool ok = false;
    std::vector<uint8_t> picture;
    if (loader) {
      const std::string ext = VX_FileExtension(f);
      if (ext == ".PHVOX")
        ok = loader->LoadPHVOX(f);
      else if (ext == ".PHMESH")
        ok = loader->LoadPHMESH(f);
      else if (ext == ".VOX")
        ok = loader->LoadVOX(f);
      else
        ok = loader->LoadKVX(f);
      if (ok) picture = loader->RenderPatch();
    }
    // A file that could not be read still gets a lump, so its frame has a picture to show.
    if (ok)
      wad.AddData(lump, picture.data(), int32_t(picture.size()));
    else
      wad.AddData(lump, VX_PlaceholderPicture());
  }
  wad.AddSeparator("SS_END");
  // Gives the grid back before the WAD is saved and loaded.
  loader.reset();
  TKMemoryStream ms;
  if (!wad.SaveToStream(&ms)) return;
  std::string folder = M_WritableFileName("DATA\\");
  if (!DirExists(folder)) MakeDirectory(folder);
  folder += "TMP\\";
  if (!DirExists(folder)) MakeDirectory(folder);
  // The name comes from the contents, so the same set of pictures gives the same file name on each
  // run.
  const std::string name =
      folder + "voxelsprite_" + SafeFileNameText(SHA1DigestOfBuffer(ms.Memory(), ms.Size())) + ".wad";
  if (!wad.SaveToFile(name)) return;
  W_RuntimeLoad(name, false);
  I_DeclareTempFile(name);
}
