/*
 * Turns voxel files into GL display lists and draws them for things in the scene. A file's bytes
 * go through a grid or a column index to quads in a TVoxelMeshOptimizer, and Compile merges those
 * and records the list; PHMESH files hold finished quads and are recorded directly. ModelLists
 * ties each TVoxelModel to its list number, with -1 for a model that could not be built. Drawing
 * looks that number up with the shared colour texture bound, because a quad takes its colour from
 * one texel of it. Building and drawing both need a live GL context.
 */
#include "OPENGL/gl_voxels.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <memory>
#include <vector>

#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_models.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_rmain.h"
#include "OPENGL/gl_sprites.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_voxelmesh.h"
#include "play/p_mobj_h.h"
#include "play/p_tick.h"
#include "actordef/sc_voxeldefs.h"
#include "resources/vx_voxelmodel.h"

GLuint glh_voxelcolortexture = 0;

namespace {

// The voxels whose model could not be made, each warned about once.
std::set<std::string>& WarnedVoxels() {
  static auto* names = new std::set<std::string>;
  return *names;
}

// The display lists of each model of this program, by model.
std::map<const TVoxelModel*, std::vector<int32_t>>& ModelLists() {
  // Allocated once and never destroyed, so model destructors that run late at program exit still
  // find it.
  static auto* lists = new std::map<const TVoxelModel*, std::vector<int32_t>>;
  return *lists;
}

uint32_t ReadLong(const std::string& d, size_t pos) {
  // The uint8_t cast stops a signed char such as 0xFF from spreading ones over the higher bytes.
  // There is no bounds check here: callers test the size of the data first.
  return uint32_t(uint8_t(d[pos])) | uint32_t(uint8_t(d[pos + 1])) << 8 | uint32_t(uint8_t(d[pos + 2])) << 16 |
         uint32_t(uint8_t(d[pos + 3])) << 24;
}
int32_t ReadInt(const std::string& d, size_t pos) { return int32_t(ReadLong(d, pos)); }
int16_t ReadShort(const std::string& d, size_t pos) { return int16_t(uint8_t(d[pos]) | uint8_t(d[pos + 1]) << 8); }

void Warn(std::string_view routine, std::string_view name, const std::string& what) {
  I_Warning(FormatText("%s(): File %s %s\r\n", std::string(routine), std::string(name), what));
}

// The working grid of one model: it lives while the model is built.
struct GridSink : voxelsink_t {
  int32_t N = 0;
  // A cell of 0 is empty, otherwise it holds the colour. The index is (a * N + b) * N + c, so an
  // edge of 256 takes 256^3 cells of 4 bytes, 64 MiB, while the model is built.
  std::vector<uint32_t> cells;
  void Begin(int32_t n) override {
    N = n;
    cells.assign(size_t(n) * size_t(n) * size_t(n), 0);
  }
  void Set(int32_t a, int32_t b, int32_t c, uint32_t color) override {
    if (a < 0 || b < 0 || c < 0 || a >= N || b >= N || c >= N) return;
    cells[(size_t(a) * size_t(N) + size_t(b)) * size_t(N) + size_t(c)] = color;
  }
  uint32_t At(int32_t a, int32_t b, int32_t c) const {
    return cells[(size_t(a) * size_t(N) + size_t(b)) * size_t(N) + size_t(c)];
  }
};

// Above this many quads the optimizer's full passes, which compare every
// pair, take too long: such a mesh gets the fast pass.
constexpr int32_t VX_MAXFULLPASSQUADS = 8192;

// The mesh as a display list, or -1 (with a warning naming the file) when it
// made more quads than a model may have.
int32_t Compile(TVoxelMeshOptimizer& o, std::string_view routine, std::string_view name) {
  if (o.Overflowed()) {
    Warn(routine, name, FormatText("makes more than %d quads (vx_maxquads), the model is left out", o.Count()));
    return -1;
  }
  // Comparing every pair of 8192 quads already takes about 33.5 million comparisons a pass. Level
  // 0 needs no switch, as Optimize then takes the fast path itself.
  if (std::clamp(vx_maxoptimizerpasscount, 0, 3) > 0 && o.Count() > VX_MAXFULLPASSQUADS) {
    Warn(routine, name, FormatText("makes %d quads, more than %d: its mesh gets the fast optimization", o.Count(),
                                   VX_MAXFULLPASSQUADS));
    o.FastOptimize();
  } else {
    o.Optimize();
  }
  const GLuint list = gl.GenLists(1);
  gl.NewList(list, GL_COMPILE);
  o.Render();
  gl.EndList();
  return int32_t(list);
}

void SetPlacement(TVoxelMeshOptimizerPHVOX& o, int32_t N, float offset, float scale) {
  // The scale is negated, so EmitVertex's ox - x * s grows with x. With N = 16 and scale 1, s =
  // -1/128 and ox = -0.0625: x runs from -0.0625 to 0.0625 around the origin. Row 0 is the top at
  // height 0.125 and row 16 the bottom at 0, both lowered by offset / 128.
  o.s = -scale / 128.0f;
  o.ox = float(N) * o.s / 2.0f;
  o.oy = float(N) * o.s + offset / 128.0f;
  o.oz = float(N) * o.s / 2.0f;
}

// The faces of a filled grid: cells on the outer layer get all six.
int32_t BuildGrid(const GridSink& g, float offset, float scale, std::string_view routine, std::string_view name) {
  const int32_t N = g.N;
  TVoxelMeshOptimizerPHVOX o;
  SetPlacement(o, N, offset, scale);
  for (int32_t a = 0; a < N && !o.Overflowed(); a++)
    for (int32_t b = 0; b < N; b++)
      for (int32_t c = 0; c < N; c++) {
        const uint32_t col = g.At(a, b, c);
        if (col == 0) continue;
        bool n[6] = {false, false, false, false, false, false};
        // Neighbours are read just for inner cells, so At never leaves the grid. n holds the lower
        // and upper neighbour on a, b and c in turn; a cell with all six filled adds nothing.
        if (a >= 1 && b >= 1 && c >= 1 && a <= N - 2 && b <= N - 2 && c <= N - 2) {
          n[0] = g.At(a - 1, b, c) != 0, n[1] = g.At(a + 1, b, c) != 0;
          n[2] = g.At(a, b - 1, c) != 0, n[3] = g.At(a, b + 1, c) != 0;
          n[4] = g.At(a, b, c - 1) != 0, n[5] = g.At(a, b, c + 1) != 0;
        }
        const float x = float(a), y = float(b), z = float(c);
        // A face is made where the neighbour on that side is empty. Corners go low-low, low-high,
        // high-high, high-low in the face's plane, the same order for all six, so MergeQuads can
        // join two neighbours without twisting the result.
        if (!n[4]) o.AddQuad(col, x, y, z, x, y + 1, z, x + 1, y + 1, z, x + 1, y, z);
        if (!n[2]) o.AddQuad(col, x, y, z, x, y, z + 1, x + 1, y, z + 1, x + 1, y, z);
        if (!n[0]) o.AddQuad(col, x, y, z, x, y, z + 1, x, y + 1, z + 1, x, y + 1, z);
        if (!n[5]) o.AddQuad(col, x, y, z + 1, x, y + 1, z + 1, x + 1, y + 1, z + 1, x + 1, y, z + 1);
        if (!n[3]) o.AddQuad(col, x, y + 1, z, x, y + 1, z + 1, x + 1, y + 1, z + 1, x + 1, y + 1, z);
        if (!n[1]) o.AddQuad(col, x + 1, y, z, x + 1, y, z + 1, x + 1, y + 1, z + 1, x + 1, y + 1, z);
      }
  return Compile(o, routine, name);
}

using builder_t = int32_t (*)(std::string_view, const std::string&, float, float);

int32_t LoadWith(std::string_view name, float offset, float scale, builder_t build, bool kvx) {
  std::string data;
  if (!(kvx ? VX_ReadKVXFile(name, data) : VX_ReadVoxelFile(name, data))) return -1;
  return build(name, data, offset, scale);
}

}  // namespace

// ---- the loaders ------------------------------------------------------------------

int32_t glh_BuildPHVOX(std::string_view name, const std::string& data, float offset, float scale) {
  GridSink g;
  if (!VX_ParsePHVOX(name, data, g, "glh_LoadPHVOX")) return -1;
  return BuildGrid(g, offset, scale, "glh_LoadPHVOX", name);
}

int32_t glh_BuildVOX(std::string_view name, const std::string& data, float offset, float scale) {
  GridSink g;
  if (!VX_ParseVOX(name, data, g, "glh_LoadVOX")) return -1;
  return BuildGrid(g, offset, scale, "glh_LoadVOX", name);
}

int32_t glh_BuildKVX(std::string_view name, const std::string& data, float, float scale) {
  const char* R = "glh_LoadKVX";
  // 28 bytes of header and the 768 bytes of palette at the end make 796, so the header and palette
  // reads below stay inside the data.
  if (data.size() < 796) {
    Warn(R, name, FormatText("is too short (%d bytes)", int32_t(data.size())));
    return -1;
  }
  uint32_t palette[256];
  VX_ReadVoxelPalette(reinterpret_cast<const unsigned char*>(data.data() + data.size() - 768), palette);
  const int64_t numbytes = ReadInt(data, 0);
  const int32_t xsiz = ReadInt(data, 4), ysiz = ReadInt(data, 8), zsiz = ReadInt(data, 12);
  const int32_t xpivot = ReadInt(data, 16), ypivot = ReadInt(data, 20), zpivot = ReadInt(data, 24);
  if (xsiz < 1 || ysiz < 1 || zsiz < 1 || xsiz > VX_MAXEDGE || ysiz > VX_MAXEDGE || zsiz > VX_MAXEDGE) {
    Warn(R, name, FormatText("has a bad size %d x %d x %d (1 to 256 each expected)", xsiz, ysiz, zsiz));
    return -1;
  }
  // After the header come xsiz + 1 offsets of 4 bytes, then xsiz * (ysiz + 1) offsets of 2 bytes,
  // then the slabs. A 10 x 10 base puts the second table at 28 + 44 = 72 and the slabs at 72 + 220
  // = 292.
  const int64_t xoffpos = 28, xyoffpos = xoffpos + 4 * int64_t(xsiz + 1);
  const int64_t slabpos = xyoffpos + 2 * int64_t(xsiz) * (ysiz + 1);
  // The byte count leaves out its own 4 bytes, hence the + 4. Passing the test below proves that
  // both offset tables lie inside the data, so the loop can read them without further checks;
  // 64-bit sums keep a huge count from wrapping.
  const int64_t slabsize = numbytes + 4 - slabpos;
  if (slabsize < 0 || numbytes + 4 > int64_t(data.size())) {
    Warn(R, name, FormatText("has a bad byte count %d for its size", int32_t(numbytes)));
    return -1;
  }
  const size_t cells = size_t(xsiz) * size_t(ysiz) * size_t(zsiz);
  // Palette indices use 0 to 255, so 0xFFFF can mark an empty cell without losing a colour.
  std::vector<uint16_t> index(cells, 0xFFFF);
  auto at = [&](int32_t x, int32_t y, int32_t z) -> uint16_t& {
    return index[(size_t(x) * size_t(ysiz) + size_t(y)) * size_t(zsiz) + size_t(z)];
  };
  const int64_t xoff0 = ReadInt(data, size_t(xoffpos));
  for (int32_t x = 0; x < xsiz; x++) {
    const int64_t xoff = int64_t(ReadInt(data, size_t(xoffpos + 4 * x))) - xoff0;
    for (int32_t y = 0; y < ysiz; y++) {
      const size_t xy = size_t(xyoffpos + 2 * (int64_t(x) * (ysiz + 1) + y));
      const int64_t first = xoff + ReadShort(data, xy), last = xoff + ReadShort(data, xy + 2);
      if (first < 0 || last < first || last > slabsize) {
        Warn(R, name, FormatText("has column %d, %d outside its slab data", x, y));
        return -1;
      }
      for (int64_t p = first; p < last;) {
        if (p + 3 > last) {
          Warn(R, name, FormatText("has a cut slab in column %d, %d", x, y));
          return -1;
        }
        // A slab has a 3-byte head: top, length and a third byte that is not read, as flagsof
        // works out the open faces from the neighbours. Length 5 moves p on by 8, and even length
        // 0 moves it by 3, so the loop ends.
        const int32_t ztop = uint8_t(data[size_t(slabpos + p)]), zleng = uint8_t(data[size_t(slabpos + p + 1)]);
        if (p + 3 + zleng > last || ztop + zleng > zsiz) {
          Warn(R, name, FormatText("has a bad slab in column %d, %d", x, y));
          return -1;
        }
        for (int32_t k = 0; k < zleng; k++) at(x, y, ztop + k) = uint8_t(data[size_t(slabpos + p + 3 + k)]);
        p += 3 + zleng;
      }
    }
  }
  const float s = -scale / 128.0f;
  // Pivots are in 1/256 of a voxel. With scale 1 and xpivot 2048, px = -0.0625 and X(8) = -0.0625
  // + 0.0625 = 0, so the pivot lands on the origin. The offset argument is unnamed and has no
  // effect for this format.
  const float px = float(xpivot) * s / 256.0f, py = float(ypivot) * s / 256.0f, pz = float(zpivot) * s / 256.0f;
  auto X = [&](int32_t i) { return px - float(i) * s; };
  auto Y = [&](int32_t j) { return float(j) * s - py; };
  auto Z = [&](int32_t k) { return float(k) * s - pz; };
  auto filled = [&](int32_t x, int32_t y, int32_t z) { return at(x, y, z) != 0xFFFF; };
  struct flags_t {
    bool f[6];
    bool operator==(const flags_t&) const = default;
  };
  auto flagsof = [&](int32_t x, int32_t y, int32_t t) {
    flags_t r;
    r.f[0] = x > 0 && filled(x - 1, y, t);
    r.f[1] = x < xsiz - 1 && filled(x + 1, y, t);
    r.f[2] = y > 0 && filled(x, y - 1, t);
    r.f[3] = y < ysiz - 1 && filled(x, y + 1, t);
    r.f[4] = t > 0 && filled(x, y, t - 1);
    r.f[5] = t < zsiz - 1 && filled(x, y, t + 1);
    return r;
  };
  TVoxelMeshOptimizerKVX o;
  int32_t skip = 0;
  for (int32_t x = 0; x < xsiz && !o.Overflowed(); x++)
    for (int32_t y = 0; y < ysiz; y++) {
      flags_t prev{{true, true, true, true, true, true}};
      for (int32_t z = 0; z < zsiz; z++) {
        if (skip > 0) {
          skip--;
          continue;
        }
        if (!filled(x, y, z)) continue;
        int32_t R = 0;
        // Counts voxels from z on that match the previous voxel's flags and the colour at z. A
        // voxel whose flags differ from prev gets R = 0 and stands alone, and the next one can
        // start a run. Five matches give R = 5, then 4: the box ends at Z(z + 5) and skip passes
        // over the other four.
        for (int32_t t = z; t < zsiz; t++) {
          if (!(flagsof(x, y, t) == prev) || at(x, y, t) != at(x, y, z)) break;
          R++;
        }
        const flags_t fl = flagsof(x, y, z);
        const float Z0 = Z(z);
        if (R > 0) R--;
        const float Z1 = Z(z + R + 1);
        prev = fl;
        // A run stops at zsiz, so skip is back to 0 before the next column begins.
        skip = R;
        const uint32_t col = palette[at(x, y, z) & 0xFF];
        const float X0 = X(x), X1 = X(x + 1), Y0 = Y(y), Y1 = Y(y + 1);
        if (!fl.f[4]) o.AddQuad(col, X0, Y0, Z0, X0, Y1, Z0, X1, Y1, Z0, X1, Y0, Z0);
        if (!fl.f[2]) o.AddQuad(col, X0, Y0, Z0, X0, Y0, Z1, X1, Y0, Z1, X1, Y0, Z0);
        if (!fl.f[0]) o.AddQuad(col, X0, Y0, Z0, X0, Y0, Z1, X0, Y1, Z1, X0, Y1, Z0);
        if (!fl.f[5]) o.AddQuad(col, X0, Y0, Z1, X0, Y1, Z1, X1, Y1, Z1, X1, Y0, Z1);
        if (!fl.f[3]) o.AddQuad(col, X0, Y1, Z0, X0, Y1, Z1, X1, Y1, Z1, X1, Y1, Z0);
        if (!fl.f[1]) o.AddQuad(col, X1, Y0, Z0, X1, Y1, Z0, X1, Y1, Z1, X1, Y0, Z1);
      }
    }
  return Compile(o, R, name);
}

int32_t glh_BuildPHMESH(std::string_view name, const std::string& data, float offset, float scale) {
  if (data.size() < 16 || data.compare(0, 4, "PHMS") != 0) {
    I_Warning(FormatText("glh_LoadPHMESH(): File %s does not have PHMESH magic header!\r\n", std::string(name)));
    return -1;
  }
  const int32_t version = ReadInt(data, 4);
  if (version != 1) {
    I_Warning(FormatText("glh_LoadPHMESH(): File %s is from unsupported version = %d!\r\n", std::string(name), version));
    return -1;
  }
  const int32_t N = ReadInt(data, 8), Q = ReadInt(data, 12);
  if (N < 1 || N > VX_MAXEDGE) {
    Warn("glh_LoadPHMESH", name, FormatText("has a bad size %d (1 to 256 expected)", N));
    return -1;
  }
  // A record is a 4-byte colour and four corners of three 4-byte numbers, 52 bytes, so 100 records
  // need 16 + 5200 = 5216. The 64-bit product cannot wrap for a huge Q.
  if (Q < 0 || 16 + 52 * uint64_t(uint32_t(Q)) > data.size()) {
    Warn("glh_LoadPHMESH", name, FormatText("is too short for its %d mesh records", Q));
    return -1;
  }
  TVoxelMeshOptimizerPHVOX place;
  SetPlacement(place, N, offset, scale);
  const GLuint list = gl.GenLists(1);
  gl.NewList(list, GL_COMPILE);
  gl.Begin(GL_QUADS);
  for (int32_t i = 0; i < Q; i++) {
    const size_t p = 16 + size_t(i) * 52;
    const uint32_t c = ReadLong(data, p);
    // The file keeps red in the low byte while ColorTexCoord wants it in the high one: 0x332211
    // becomes 0x112233.
    const uint32_t rgb = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    float s, t;
    TVoxelMeshOptimizer::ColorTexCoord(rgb, s, t);
    gl.TexCoord2f(s, t);
    for (int k = 0; k < 4; k++) {
      const float v[3] = {float(ReadInt(data, p + 4 + size_t(k) * 12)), float(ReadInt(data, p + 8 + size_t(k) * 12)),
                          float(ReadInt(data, p + 12 + size_t(k) * 12))};
      place.EmitVertex(v);
    }
  }
  gl.End();
  gl.EndList();
  return int32_t(list);
}

int32_t glh_LoadPHVOX(std::string_view name, float offset, float scale) {
  return LoadWith(name, offset, scale, glh_BuildPHVOX, false);
}
int32_t glh_LoadVOX(std::string_view name, float offset, float scale) {
  return LoadWith(name, offset, scale, glh_BuildVOX, false);
}
int32_t glh_LoadKVX(std::string_view name, float offset, float scale) {
  return LoadWith(name, offset, scale, glh_BuildKVX, true);
}
int32_t glh_LoadPHMESH(std::string_view name, float offset, float scale) {
  return LoadWith(name, offset, scale, glh_BuildPHMESH, false);
}

// ---- this program's TVoxelModel ---------------------------------------------------------

TVoxelModel::TVoxelModel(std::string_view name, fixed_t offset_, fixed_t scale_, uint32_t flags_, float unitoffset,
                         float unitscale)
    : frames(nullptr), offset(offset_), scale(scale_), flags(flags_) {
  kind = 2;
  PrintText(FormatText("  Found external voxel %s\r\n", std::string(name)));
  const std::string ext = VX_FileExtension(name);
  if (ext != ".PHMESH" && ext != ".PHVOX" && ext != ".KVX" && !ext.empty() && ext != ".VOX")
    I_Error(FormatText("TVoxelModel.Create(): Can not identify voxel type \"%s\"", ext));
  // No software frames: the model is its display list.
  frames = new TKPointerList;
  // OFFSET and SCALE as the definition wrote them; without them, from the
  // 16.16 forms (128 x OFFSET, SCALE).
  const float off = std::isnan(unitoffset) ? float(double(offset_) / (128.0 * FRACUNIT)) : unitoffset;
  const float sc = std::max(std::isnan(unitscale) ? float(double(scale_) / FRACUNIT) : unitscale, 0.01f);
  int32_t list;
  if (ext == ".PHMESH")
    list = glh_LoadPHMESH(name, off, sc);
  else if (ext == ".PHVOX")
    list = glh_LoadPHVOX(name, off, sc);
  else if (ext == ".KVX" || ext.empty())
    list = glh_LoadKVX(name, off, sc);
  else
    list = glh_LoadVOX(name, off, sc);
  // Stored even when it is -1, so that drawing finds the failure and warns instead of loading
  // again.
  ModelLists()[this] = {list};
}

TVoxelModel::~TVoxelModel() {
  auto it = ModelLists().find(this);
  // Failed models hold -1, which must not go to glDeleteLists. Erasing the entry keeps a dead
  // address from being looked up.
  if (it != ModelLists().end()) {
    for (int32_t l : it->second)
      if (l > 0 && gl.DeleteLists) gl.DeleteLists(GLuint(l), 1);
    ModelLists().erase(it);
  }
  delete frames;
}

int32_t TVoxelModel::FrameCount() const { return 1; }
voxelmodel_t* TVoxelModel::Frame(int32_t) const { return nullptr; }

int32_t glh_VoxelModelList(const TVoxelModel* model, int32_t frame) {
  auto it = ModelLists().find(model);
  if (it == ModelLists().end() || it->second.empty()) return -1;
  const std::vector<int32_t>& l = it->second;
  // A frame number out of range is clamped into the vector. The constructor stores one list per
  // model, so every frame gives that one, and it may still be -1.
  return l[size_t(std::clamp(frame, 0, int32_t(l.size()) - 1))];
}

// ---- the colour texture, start-up and shut-down ---------------------------------------

void glh_CreateVoxelColorTexture() {
  std::vector<uint8_t> texels(size_t(512) * 512 * 4);
  for (uint32_t i = 0; i < 512u * 512u; i++) {
    // Undoes ColorTexCoord's index: red runs fastest, then green, then blue. 4 * r6 + 2 lies in
    // the middle of the four values that share a slot, so 63 covers 252 to 255 and gives 254.
    const uint32_t r6 = i % 64, g6 = i / 64 % 64, b6 = i / 4096;
    texels[i * 4] = uint8_t(4 * r6 + 2);
    texels[i * 4 + 1] = uint8_t(4 * g6 + 2);
    texels[i * 4 + 2] = uint8_t(4 * b6 + 2);
    texels[i * 4 + 3] = 255;
  }
  gl.GenTextures(1, &glh_voxelcolortexture);
  gl.BindTexture(GL_TEXTURE_2D, glh_voxelcolortexture);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(glh_texformat), 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

void glh_InitVoxels() {
  glh_CreateVoxelColorTexture();
  VX_Init();
}

void glh_ShutDownVoxels() {
  SC_ShutDownVoxelDefinitions();
  WarnedVoxels().clear();
  if (glh_voxelcolortexture != 0 && gl.DeleteTextures) gl.DeleteTextures(1, &glh_voxelcolortexture);
  glh_voxelcolortexture = 0;
}

void GL_InstallVoxelModels() {
  voxelmodelmaker_t maker;
  maker.create = [](std::string_view name, fixed_t offset, fixed_t scale, uint32_t flags, float unitoffset,
                    float unitscale) { return new TVoxelModel(name, offset, scale, flags, unitoffset, unitscale); };
  maker.extent = [](const TVoxelModel* model) { return model->extent; };
  maker.destroy = [](TVoxelModel* model) { delete model; };
  VX_SetVoxelModelMaker(maker);
}

void GL_RegisterVoxels() {
  glcompanions.initvoxels = glh_InitVoxels;
  glrendererparts.ShutDownVoxels = glh_ShutDownVoxels;
  GL_InstallVoxelModels();
}

// ---- drawing -------------------------------------------------------------------------

void glh_DrawVoxelFrame(const TVoxelModel* model, int32_t frame, angle_t angle) {
  gl.BindTexture(GL_TEXTURE_2D, glh_voxelcolortexture);
  const int32_t list = glh_VoxelModelList(model, frame);
  if (list <= 0) return;
  if (angle == 0) {
    gl.CallList(GLuint(list));
    return;
  }
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  // The whole 32-bit range is one turn: 0x40000000 gives 90 degrees around GL's y, the map's
  // height axis. Push and pop keep the turn from reaching the next voxel.
  gl.Rotatef(float(double(uint32_t(angle)) / (4294967295.0 / 360.0)), 0, 1, 0);
  gl.CallList(GLuint(list));
  gl.PopMatrix();
}

bool glh_DrawVoxel(glsprite_t* sp, int32_t v) {
  const voxelstate_t* link = VX_GetVoxelState(v);
  const voxeldef_t* def = link ? VX_GetVoxelDef(link->voxelidx) : nullptr;
  if (!def) return false;
  // Set after the early return, so that glh_EndThingStyle below is reached on every path that
  // changed the style.
  const glthingstyle_t style = glh_SetThingStyle(sp);
  if (glmodelhooks.forgetboundtexture) glmodelhooks.forgetboundtexture();
  bool drawn = false;
  if (!def->model || glh_VoxelModelList(def->model, link->frame) <= 0) {
    // Once a voxel, not at every draw of every thing that shows it.
    if (WarnedVoxels().insert(def->name).second)
      I_Warning(FormatText("glh_DrawVoxel(): Can not load voxel %s\r\n", def->name));
  } else {
    const mobj_t* mo = sp->mo;
    const int32_t spin = mo && (mo->flags & MF_DROPPED) ? def->droppedspin : def->placedspin;
    double t = double(leveltime);
    // Adds the part of the tic already passed, 0.5 for a fraction of 32768, so the spin runs
    // smoothly between tics.
    if (!ticskipped) t += double(glh_InterpolationFraction()) / 65536.0;
    glh_DrawVoxelFrame(def->model, link->frame, glh_VoxelAngle(def->angleoffset, spin, t));
    drawn = true;
  }
  glh_EndThingStyle(style);
  return drawn;
}

bool glh_DrawVoxels(glsprite_t* sp) {
  if (!gl_drawvoxels || !sp || !sp->voxels || sp->voxels->Count() == 0) return false;
  // One matrix serves all voxels of the thing. The result is true when at least one of them was
  // drawn.
  glh_PushThingMatrix(sp);
  bool drawn = false;
  for (int32_t i = 0; i < sp->voxels->Count(); i++)
    if (glh_DrawVoxel(sp, sp->voxels->Get(i))) drawn = true;
  glh_PopThingMatrix(sp);
  return drawn;
}
