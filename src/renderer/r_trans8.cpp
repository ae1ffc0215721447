#include "renderer/r_trans8.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "Base/z_zone.h"
#include "renderer/r_blend.h"
#include "renderer/r_nearestgrid.h"
#include "resources/r_2dhooks.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/w_wad.h"

const uint8_t* rgbcube8 = nullptr;

TNearestColor::TNearestColor(const uint32_t* colors) {
  uint8_t bycolor[256];
  for (int i = 0; i < 256; i++) {
    bycolor[i] = uint8_t(i);
    twin[i] = -1;
    color[i][0] = int32_t((colors[i] >> 16) & 255);
    color[i][1] = int32_t((colors[i] >> 8) & 255);
    color[i][2] = int32_t(colors[i] & 255);
  }
  // Copies of a colour side by side, by index: each links to the next, and
  // only the first is searched (a later copy is never nearer, and wins no
  // tie). std::sort with the index as the second key gives the stable order
  // without the temporary buffer std::stable_sort takes from the heap (a
  // palette's cube can be filled in the middle of play).
  auto value = [this](uint8_t i) { return color[i][0] << 16 | color[i][1] << 8 | color[i][2]; };
  std::sort(bycolor, bycolor + 256,
            [&](uint8_t a, uint8_t b) { return value(a) != value(b) ? value(a) < value(b) : a < b; });
  count = 0;
  for (int k = 0; k < 256; k++) {
    if (k > 0 && value(bycolor[k]) == value(bycolor[k - 1])) {
      twin[bycolor[k - 1]] = bycolor[k];
      continue;
    }
    order[count++] = bycolor[k];
  }
  // By red, then by index.
  std::sort(order, order + count,
            [this](uint8_t a, uint8_t b) { return color[a][0] != color[b][0] ? color[a][0] < color[b][0] : a < b; });
  for (int i = 0; i < count; i++) red[i] = uint8_t(color[order[i]][0]);
}

int32_t TNearestColor::Find(int32_t r, int32_t g, int32_t b, int32_t except, int32_t hint) const {
  int32_t bestd = INT_MAX, besti = 256;
  if (hint >= 0 && hint < 256 && hint != except) {
    const int32_t dr = color[hint][0] - r, dg = color[hint][1] - g, db = color[hint][2] - b;
    bestd = dr * dr + dg * dg + db * db;
    besti = hint;
  }
  auto consider = [&](int32_t k) {
    int32_t i = order[k];
    if (i == except) {
      i = twin[i];  // the next copy stands for the excluded one
      if (i < 0) return;
    }
    const int32_t dr = color[i][0] - r, dg = color[i][1] - g, db = color[i][2] - b;
    const int32_t d = dr * dr + dg * dg + db * db;
    if (d < bestd || (d == bestd && i < besti)) {
      bestd = d;
      besti = i;
    }
  };
  // Outward from the first entry whose red is not below r; an entry whose
  // red alone is farther than the best so far ends that direction.
  const int32_t start = int32_t(std::lower_bound(red, red + count, r) - red);
  for (int32_t k = start; k < count; k++) {
    const int32_t dr = red[k] - r;
    if (dr * dr > bestd) break;
    consider(k);
  }
  for (int32_t k = start - 1; k >= 0; k--) {
    const int32_t dr = r - red[k];
    if (dr * dr > bestd) break;
    consider(k);
  }
  return besti > 255 ? 0 : besti;
}

int32_t R_NearestColorExhaustive(const uint32_t* colors, int32_t r, int32_t g, int32_t b, int32_t except) {
  int32_t best = 0;
  int64_t bestd = -1;
  for (int32_t i = 0; i < 256; i++) {
    if (i == except) continue;
    const int32_t dr = int32_t((colors[i] >> 16) & 255) - r, dg = int32_t((colors[i] >> 8) & 255) - g,
                  db = int32_t(colors[i] & 255) - b;
    const int64_t d = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
    if (d == 0) return i;
    if (bestd < 0 || d < bestd) {
      bestd = d;
      best = i;
    }
  }
  return best;
}

namespace {

struct paletterecord_t {
  uint32_t checksum[NUMGAMMALEVELS];
  uint32_t colors[NUMGAMMALEVELS][256];
  uint8_t cube[NUMGAMMALEVELS][RGBCUBESIZE];
  // A cube is filled the first time it is asked for: most of the palettes
  // (pain, pick-up, radiation suit) at most gamma levels never show in a run,
  // and filling them all took most of the start-up.
  bool filled[NUMGAMMALEVELS];
};

enum blendkind_t { bk_trans, bk_add, bk_sub, NUMBLENDKINDS };

struct trans8state_t {
  bool built = false;
  std::vector<uint8_t> blend[NUMBLENDKINDS];  // TRANS8LEVELS tables of 65536 each
  // A blend table is filled the first time it is asked for (most runs show
  // a few levels of one or two kinds); the lock keeps two drawers from
  // filling one table at once.
  std::atomic<bool> blendfilled[NUMBLENDKINDS][TRANS8LEVELS] = {};
  std::mutex blendfill;
  std::vector<paletterecord_t> records;
  const uint8_t* playpal = nullptr;
  uint32_t base[256];  // palette 0 at gamma level 0
  uint32_t current[256];
  uint32_t currentsum = 0;
  std::unique_ptr<uint8_t[]> spare;
};
trans8state_t trans8;

uint32_t Checksum(const uint32_t* colors) {
  uint32_t s = colors[0];
  for (int i = 1; i < 256; i++) s ^= colors[i] & 0xFFFFFFu;
  return s;
}

void PaletteColors(const uint8_t* pal, const uint8_t* gamma, uint32_t* out) {
  for (int i = 0; i < 256; i++)
    out[i] = uint32_t(gamma[pal[3 * i]]) << 16 | uint32_t(gamma[pal[3 * i + 1]]) << 8 | gamma[pal[3 * i + 2]];
}

void FillCube(uint8_t* cube, const uint32_t* colors) { R_NearestColorGrid(colors, 4, cube); }

int32_t Channel(uint32_t c, int sh) { return int32_t((c >> sh) & 255); }

// One level of one kind of the nine-level blend tables.
void FillBlendTable(int32_t kind, int32_t level) {
  const TNearestColor nearest(trans8.base);
  uint8_t* out = trans8.blend[kind].data();
  const int64_t w = int64_t(level) * 8192;
  const bool notself = kind != bk_trans && level >= 1 && level <= 7;
  for (int32_t s = 0; s < 256; s++) {
    int32_t last = -1;
    for (int32_t b = 0; b < 256; b++) {
      int32_t v[3];
      for (int c = 0; c < 3; c++) {
        const int32_t cs = Channel(trans8.base[s], 16 - 8 * c), cb = Channel(trans8.base[b], 16 - 8 * c);
        int64_t x;
        if (kind == bk_trans)
          x = (cs * w + cb * (65535 - w)) >> 16;  // level 8 weighs the background by -1: clamped below
        else if (kind == bk_add)
          x = cb + ((level * cs) >> 3);
        else
          x = cb - ((level * cs) >> 3);
        v[c] = int32_t(std::clamp<int64_t>(x, 0, 255));
      }
      last = nearest.Find(v[0], v[1], v[2], notself ? b : -1, last);
      out[(level << 16) + s * 256 + b] = uint8_t(last);
    }
  }
}

// The palette records of one gamma level (their cubes are filled when
// first asked for: RecordCube).
int32_t GammaJob(void* parm) {
  const int32_t g = int32_t(reinterpret_cast<intptr_t>(parm));
  for (size_t p = 0; p < trans8.records.size(); p++) {
    paletterecord_t& rec = trans8.records[p];
    PaletteColors(trans8.playpal + 768 * p, gammatable[g], rec.colors[g]);
    rec.checksum[g] = Checksum(rec.colors[g]);
    rec.filled[g] = false;
  }
  return 0;
}

const uint8_t* RecordCube(paletterecord_t& rec, int32_t g) {
  if (!rec.filled[g]) {
    FillCube(rec.cube[g], rec.colors[g]);
    rec.filled[g] = true;
  }
  return rec.cube[g];
}

void* Parm(intptr_t v) { return reinterpret_cast<void*>(v); }

const uint8_t* Table(int32_t kind, int32_t alpha) {
  if (!trans8.built) return nullptr;
  int64_t level = (int64_t(alpha) * 8) >> 16;
  level = level < 0 ? 0 : (level > 8 ? 8 : level);
  std::atomic<bool>& filled = trans8.blendfilled[kind][level];
  if (!filled.load(std::memory_order_acquire)) {
    const std::lock_guard<std::mutex> lock(trans8.blendfill);
    if (!filled.load(std::memory_order_relaxed)) {
      FillBlendTable(kind, int32_t(level));
      filled.store(true, std::memory_order_release);
    }
  }
  return trans8.blend[kind].data() + (level << 16);
}

}  // namespace

void R_InitTrans8Tables() {
  if (trans8.built) return;
  uint8_t* lump = V_ReadPalette(ZT_STATIC);
  const int32_t count = W_LumpLength(playpallump) / 768;
  trans8.playpal = lump;
  trans8.records.clear();
  trans8.records.resize(size_t(count));
  for (auto& t : trans8.blend) t.assign(size_t(TRANS8LEVELS) << 16, 0);
  for (auto& kind : trans8.blendfilled)
    for (std::atomic<bool>& f : kind) f.store(false);
  PaletteColors(lump, gammatable[0], trans8.base);
  // The colours only (the cubes and blend tables fill on first use): too
  // little work for the pool.
  for (int32_t g = 0; g < NUMGAMMALEVELS; g++) GammaJob(Parm(g));
  trans8.spare = std::make_unique<uint8_t[]>(RGBCUBESIZE);
  rgbcube8 = RecordCube(trans8.records[0], 0);
  std::memcpy(trans8.current, trans8.records[0].colors[0], sizeof(trans8.current));
  trans8.currentsum = trans8.records[0].checksum[0];
  trans8.playpal = nullptr;
  Z_ChangeTag(lump, ZT_CACHE);
  trans8.built = true;
  avgtable8 = Table(bk_trans, 0x8000);
  r_transparency8hook = R_GetTrans8Table;
}

void R_FreeTrans8Tables() {
  if (!trans8.built) return;
  if (avgtable8 == Table(bk_trans, 0x8000)) avgtable8 = nullptr;
  // The sprite drawing's tables may still point into the blocks.
  for (const uint8_t** t : {&alphatable8, &addtable8, &subtable8})
    for (const auto& block : trans8.blend)
      if (*t >= block.data() && *t < block.data() + block.size()) *t = nullptr;
  r_transparency8hook = nullptr;
  rgbcube8 = nullptr;
  for (auto& t : trans8.blend) std::vector<uint8_t>().swap(t);
  std::vector<paletterecord_t>().swap(trans8.records);
  trans8.spare.reset();
  trans8.built = false;
}

const uint8_t* R_GetTrans8Table(int32_t alpha) { return Table(bk_trans, alpha); }
const uint8_t* R_GetAdditive8Table(int32_t alpha) { return Table(bk_add, alpha); }
const uint8_t* R_GetSubtractive8Table(int32_t alpha) { return Table(bk_sub, alpha); }

int32_t R_NumPaletteRecords() { return int32_t(trans8.records.size()); }

const uint8_t* R_PaletteRecordCube(int32_t palette, int32_t gamma) {
  if (palette < 0 || palette >= R_NumPaletteRecords() || gamma < 0 || gamma >= NUMGAMMALEVELS) return nullptr;
  return RecordCube(trans8.records[size_t(palette)], gamma);
}

void R_UpdateRGBCube() {
  if (videomode32 || !trans8.built) return;
  uint32_t shown[256];
  for (int i = 0; i < 256; i++) shown[i] = basepalette32[i] & 0xFFFFFFu;
  int first = 0;
  while (first < 256 && shown[first] == trans8.current[first]) first++;
  if (first == 256) return;
  std::memcpy(trans8.current + first, shown + first, size_t(256 - first) * 4);
  trans8.currentsum = Checksum(trans8.current);
  const int32_t g = usegamma < 0 ? 0 : (usegamma >= NUMGAMMALEVELS ? NUMGAMMALEVELS - 1 : usegamma);
  for (paletterecord_t& rec : trans8.records)
    if (rec.checksum[g] == trans8.currentsum && std::memcmp(rec.colors[g], trans8.current, sizeof(trans8.current)) == 0) {
      rgbcube8 = RecordCube(rec, g);
      return;
    }
  FillCube(trans8.spare.get(), trans8.current);
  rgbcube8 = trans8.spare.get();
}

// The frame's stage: in 8-bit frames the cube follows the palette shown.
void R_UpdateTransparency8Tables() { R_UpdateRGBCube(); }

namespace {
double intensitycurve[256];
uint8_t intensitytable[256][256];
// A tint cube's channel at grid value 8 * m for a nearest colour's channel s.
uint8_t tintchannel[32][256];
bool curvebuilt = false;
}  // namespace

void R_InitColormapIntensityCurve() {
  // The tables depend on nothing: one build serves every colormap.
  if (curvebuilt) return;
  intensitycurve[0] = 0;
  intensitycurve[255] = 256.0;
  for (int i = 1; i < 255; i++) {
    double x = i / 64.0;
    if (x > 2) x = x * x / 2;
    if (x > 4) x = x * x / 4;
    if (x > 6) x = x * x / 6;
    if (x > 12.544908) x = x * x / 12.544908;
    intensitycurve[i] = x;
  }
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 256; j++) {
      const long v = std::lround(j * intensitycurve[i]);
      intensitytable[i][j] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  for (int32_t m = 0; m < 32; m++)
    for (int32_t s = 0; s < 256; s++) tintchannel[m][s] = intensitytable[R_CurveRatioIndex(m * 8, s)][m * 8];
  curvebuilt = true;
}

double R_CurveValue(int32_t i) { return i >= 0 && i < 256 ? intensitycurve[i] : 0; }

int32_t R_CurveIndexOf(double x) {
  if (x <= intensitycurve[0]) return 0;
  if (x >= intensitycurve[255]) return 255;
  int32_t lo = 0, hi = 255;  // curve(lo) < x < curve(hi)
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) / 2;
    if (intensitycurve[mid] == x) return mid;
    if (intensitycurve[mid] < x)
      lo = mid;
    else
      hi = mid;
  }
  return intensitycurve[hi] - x <= x - intensitycurve[lo] ? hi : lo;
}

int32_t R_CurveRatioIndex(int32_t v, int32_t s) {
  if (s == 0) return 0;
  return R_CurveIndexOf(double(s) / double(v > 1 ? v : 1));
}

void R_BuildTintCube(uint32_t* dest, const uint32_t* tinted) {
  if (!curvebuilt) R_InitColormapIntensityCurve();
  std::vector<uint8_t> nearest(RGBCUBESIZE);
  R_NearestColorGrid(tinted, 0, nearest.data());
  for (int32_t r = 0; r < 32; r++)
    for (int32_t g = 0; g < 32; g++)
      for (int32_t b = 0; b < 32; b++) {
        const uint32_t a = tinted[nearest[size_t(r * 1024 + g * 32 + b)]];
        dest[r * 1024 + g * 32 + b] = uint32_t(tintchannel[r][Channel(a, 16)]) << 16 |
                                      uint32_t(tintchannel[g][Channel(a, 8)]) << 8 | tintchannel[b][Channel(a, 0)];
      }
}
