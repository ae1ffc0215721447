#include "resources/v_video.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "Base/z_zone.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/v_screenrules.h"
#include "resources/w_wad.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const screen_t screendefaults[NUMSCREENS] = {
    {-1, -1, 1, nullptr}, {-1, -1, 1, nullptr}, {-1, -1, 1, nullptr}, {320, 200, 1, nullptr},
    {320, 200, 1, nullptr}, {320, 200, 1, nullptr}, {320, 32, 1, nullptr},
};
screen_t screens[NUMSCREENS];
int32_t screenpitch32 = 0;
int32_t v_columntable[320];
int32_t v_rowtable[200];
int32_t v_repeatfactor = 0;
int32_t v_repeatfactory = 0;
const uint8_t* v_translation = nullptr;
bool v_alphascreen = false;
void (*v_screensizehook)(int32_t& width, int32_t& height) = nullptr;

namespace {

uint8_t* screenblock = nullptr;
std::string patchname;
std::set<const void*> warnedpatches;

int32_t ScreenW() { return screens[0].width > 0 ? screens[0].width : soft_screenwidth; }
int32_t ScreenH() { return screens[0].height > 0 ? screens[0].height : soft_screenheight; }

// Where a routine addressed to a screen draws.
struct target_t {
  uint8_t* p8 = nullptr;
  uint32_t* p32 = nullptr;
  int32_t w = 0, h = 0;
  bool ok() const { return (p8 || p32) && w > 0 && h > 0; }
};

target_t Target(int32_t screen) {
  target_t t;
  if (screen < 0 || screen >= NUMSCREENS) return t;
  if (screen == 0 && videomode32) {
    if (!screen32) return t;
    t.p32 = screen32;
    t.w = ScreenW();
    t.h = ScreenH();
    return t;
  }
  t.p8 = screens[screen].data;
  t.w = screens[screen].width;
  t.h = screens[screen].height;
  return t;
}

const uint8_t* Translation() {
  if (v_translation) return v_translation;
  return colormaps;  // row 0; null: indices as they are
}

// The shading row: row 16 of the colour map, or, before the colour map is
// loaded, the entry nearest to each colour at half brightness.
const uint8_t* ShadeRow() {
  // Each thread that shades builds its own fallback row.
  thread_local uint8_t fallback[256];
  if (colormaps) return colormaps + 16 * 256;
  for (int i = 0; i < 256; i++) fallback[i] = uint8_t(V_FindNearestColor(basepalette32, (basepalette32[i] >> 1) & 0x7F7F7F, 0, 255));
  return fallback;
}

bool UsePool() { return usemultithread && MT_PoolActive(); }

// --- rectangle copies -------------------------------------------------------

enum copykind_t { ck_plain, ck_transparent, ck_blend };

// The runs of opaque (non-zero) pixels of a source row between source
// columns s0 and s1, as ranges of list indices [first, last).
struct opaquerun_t {
  int32_t first, last;
};

struct copyjob_t {
  copykind_t kind;
  const uint8_t* src;
  int32_t sw, sh;
  target_t dst;
  // Target rows and columns with the source row and column of each; only
  // rows and columns inside both screens are listed.
  std::vector<int32_t> trows, srows, tcols, scols;
  // Transparent copies: for each source column s of the listed range, the
  // first list index whose source column is not before s (one more entry
  // for the end of the range), so that a run of opaque source pixels maps
  // to a run of list indices.
  std::vector<int32_t> firstcol;
  // Room for the runs of one source row (runsize), for each chunk of rows
  // a pooled copy hands out (a single one for a copy on the caller).
  std::vector<opaquerun_t> runs;
  size_t runsize = 0;
  uint32_t factor;
  bool contiguous;  // unscaled: the columns are consecutive on both sides
  int32_t repeat;   // scaled by a whole factor: each source pixel `repeat` times
};

// Bit i set where p[i] is opaque, for the n <= 64 bytes from p (no bit at
// or past n).
uint64_t OpaqueMask(const uint8_t* p, int32_t n) {
  uint8_t part[64];
  if (n < 64) {
    std::memset(part, 0, sizeof(part));
    std::memcpy(part, p, size_t(n));
    p = part;
  }
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  uint64_t clear = 0;
  for (int k = 0; k < 4; k++) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    clear |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))) << (16 * k);
  }
  uint64_t opaque = ~clear;
#else
  uint64_t opaque = 0;
  for (int i = 0; i < 64; i++)
    if (p[i]) opaque |= uint64_t(1) << i;
#endif
  return opaque;  // the zeros after a short block are transparent
}

// The runs of a row found 64 source pixels at a time from a mask of its
// opaque pixels, a run going on from one block into the next.
int32_t OpaqueRuns(const copyjob_t& j, const uint8_t* srow, opaquerun_t* runs) {
  const int32_t s1 = j.scols.back() + 1;
  const int32_t base = j.scols.front();
  int32_t n = 0;
  int32_t start = -1;  // the first column of the run still open
  auto end = [&](int32_t e) {
    const int32_t lo = j.firstcol[size_t(start - base)], hi = j.firstcol[size_t(e - base)];
    if (lo < hi) runs[n++] = {lo, hi};
    start = -1;
  };
  for (int32_t s = base; s < s1; s += 64) {
    const int32_t len = std::min(64, s1 - s);
    const uint64_t opaque = OpaqueMask(srow + s, len);
    const uint64_t inside = len == 64 ? ~uint64_t(0) : (uint64_t(1) << len) - 1;
    int32_t pos = 0;
    while (pos < len) {
      const uint64_t rest = opaque >> pos;
      if (start < 0) {
        if (!rest) break;
        pos += __builtin_ctzll(rest);
        start = s + pos;
      } else {
        const uint64_t gaps = ~rest & (inside >> pos);
        if (!gaps) break;
        pos += __builtin_ctzll(gaps);
        end(s + pos);
      }
    }
  }
  if (start >= 0) end(s1);
  return n;
}

// Rows of the target list [first, end), the runs found in `runs`.
void CopyRowsTransparent(const copyjob_t& j, int32_t first, int32_t end, opaquerun_t* runs) {
  // A copy of the palette: stores to the target cannot change it.
  uint32_t pal[256];
  if (!j.dst.p8) std::memcpy(pal, basepalette32, sizeof(pal));
  int32_t nruns = 0, lastsrow = -1;
  for (size_t r = size_t(first); r < size_t(end); r++) {
    const uint8_t* srow = j.src + size_t(j.srows[r]) * size_t(j.sw);
    // Target rows of one source row share its runs; a row right below one
    // of the same source row is a copy of that row's runs.
    if (j.srows[r] != lastsrow) {
      lastsrow = j.srows[r];
      nruns = OpaqueRuns(j, srow, runs);
    } else if (r > size_t(first) && j.trows[r] == j.trows[r - 1] + 1) {
      const size_t bytes = j.dst.p8 ? 1 : 4;
      uint8_t* drow = (j.dst.p8 ? j.dst.p8 : reinterpret_cast<uint8_t*>(j.dst.p32)) +
                      size_t(j.trows[r]) * size_t(j.dst.w) * bytes;
      for (int32_t k = 0; k < nruns; k++) {
        const opaquerun_t& run = runs[size_t(k)];
        const size_t at = size_t(j.tcols[run.first]) * bytes;
        std::memcpy(drow + at, drow - size_t(j.dst.w) * bytes + at, size_t(run.last - run.first) * bytes);
      }
      continue;
    }
    for (int32_t k = 0; k < nruns; k++) {
      const opaquerun_t& run = runs[size_t(k)];
      const int32_t n = run.last - run.first;
      const uint8_t* sp = srow + j.scols[run.first];
      if (j.dst.p8) {
        uint8_t* drow = j.dst.p8 + size_t(j.trows[r]) * size_t(j.dst.w);
        if (j.contiguous) {
          std::memcpy(drow + j.tcols[run.first], sp, size_t(n));
        } else if (j.repeat) {
          // A run of a whole factor covers whole groups of the factor.
          uint8_t* d = drow + j.tcols[run.first];
          for (int32_t c = 0; c < n; c += j.repeat) std::memset(d + c, *sp++, size_t(j.repeat));
        } else {
          for (int32_t c = run.first; c < run.last; c++) drow[j.tcols[c]] = srow[j.scols[c]];
        }
      } else {
        uint32_t* drow = j.dst.p32 + size_t(j.trows[r]) * size_t(j.dst.w);
        if (j.contiguous) {
          uint32_t* d = drow + j.tcols[run.first];
          for (int32_t c = 0; c < n; c++) d[c] = pal[sp[c]];
        } else if (j.repeat) {
          uint32_t* d = drow + j.tcols[run.first];
          for (int32_t c = 0; c < n; c += j.repeat) std::fill_n(d + c, j.repeat, pal[*sp++]);
        } else {
          for (int32_t c = run.first; c < run.last; c++) drow[j.tcols[c]] = pal[srow[j.scols[c]]];
        }
      }
    }
  }
}

// Rows of a transparent copy in chunks of this many from the pool, each
// chunk with its own room for runs.
constexpr int32_t TRANSPARENTCHUNK = 16;

void CopyRowsTransparentRange(void* data, int32_t first, int32_t end) {
  auto& j = *static_cast<copyjob_t*>(data);
  CopyRowsTransparent(j, first, end, j.runs.data() + size_t(first / TRANSPARENTCHUNK) * j.runsize);
}

void CopyRows(const copyjob_t& j, int32_t first, int32_t step) {
  const int32_t ncols = int32_t(j.tcols.size());
  const uint32_t* pal = basepalette32;
  for (size_t r = size_t(first); r < j.trows.size(); r += size_t(step)) {
    const uint8_t* srow = j.src + size_t(j.srows[r]) * size_t(j.sw);
    if (j.dst.p8) {
      uint8_t* drow = j.dst.p8 + size_t(j.trows[r]) * size_t(j.dst.w);
      if (j.contiguous && ncols > 0) {
        std::memcpy(drow + j.tcols[0], srow + j.scols[0], size_t(ncols));
      } else if (j.repeat) {
        uint8_t* d = drow + j.tcols[0];
        const uint8_t* sp = srow + j.scols[0];
        for (int32_t c = 0; c < ncols; c += j.repeat) std::memset(d + c, *sp++, size_t(j.repeat));
      } else {
        for (int32_t c = 0; c < ncols; c++) drow[j.tcols[c]] = srow[j.scols[c]];
      }
    } else {
      uint32_t* drow = j.dst.p32 + size_t(j.trows[r]) * size_t(j.dst.w);
      if (j.kind == ck_plain && j.repeat) {
        uint32_t* d = drow + j.tcols[0];
        const uint8_t* sp = srow + j.scols[0];
        for (int32_t c = 0; c < ncols; c += j.repeat) std::fill_n(d + c, j.repeat, pal[*sp++]);
      } else if (j.kind == ck_plain) {
        for (int32_t c = 0; c < ncols; c++) drow[j.tcols[c]] = pal[srow[j.scols[c]]];
      } else {
        const uint64_t f = j.factor, nf = j.factor >= 0xFFFF ? 0 : 0xFFFF - j.factor;
        const uint32_t alpha = v_alphascreen ? uint32_t(255 - (j.factor >> 16)) << 24 : 0;
        for (int32_t c = 0; c < ncols; c++) {
          uint32_t o = drow[j.tcols[c]], n = pal[srow[j.scols[c]]], v = alpha;
          for (int sh = 0; sh <= 16; sh += 8) v |= uint32_t(((f * ((o >> sh) & 255) + nf * ((n >> sh) & 255)) >> 16) & 255) << sh;
          drow[j.tcols[c]] = v;
        }
      }
    }
  }
}

int32_t CopyRowsJob(void* p) {
  auto* it = static_cast<mt_iterator_t*>(p);
  CopyRows(*static_cast<const copyjob_t*>(it->data), it->idx, it->numidxs);
  return 0;
}

void DoCopy(copykind_t kind, int32_t srcx, int32_t srcy, int32_t srcscreen, int32_t width, int32_t height,
            int32_t destx, int32_t desty, const target_t& dst, bool scaled, uint32_t factor) {
  if (srcscreen < 0 || srcscreen >= NUMSCREENS || !screens[srcscreen].data || !dst.ok()) return;
  if (width <= 0 || height <= 0) return;
  // The row and column lists keep their room from copy to copy, so that a
  // copy made every frame allocates nothing.
  thread_local copyjob_t j;
  j.trows.clear();
  j.srows.clear();
  j.tcols.clear();
  j.scols.clear();
  j.kind = kind;
  j.src = screens[srcscreen].data;
  j.sw = screens[srcscreen].width;
  j.sh = screens[srcscreen].height;
  j.dst = dst;
  j.factor = factor;
  int32_t tx = destx, ty = desty, tw = width, th = height;
  if (scaled) {
    tx = V_ScaleX(destx);
    ty = V_ScaleY(desty);
    tw = V_ScaledWidth(destx, width);
    th = V_ScaledHeight(desty, height);
    if (tw <= 0 || th <= 0) return;
  }
  const int64_t stepx = scaled ? (int64_t(width) << 16) / tw : 0x10000;
  const int64_t stepy = scaled ? (int64_t(height) << 16) / th : 0x10000;
  for (int32_t c = 0; c < tw; c++) {
    int64_t x = int64_t(tx) + c, sx = srcx + ((c * stepx) >> 16);
    if (x < 0 || x >= dst.w || sx < 0 || sx >= j.sw) continue;
    j.tcols.push_back(int32_t(x));
    j.scols.push_back(int32_t(sx));
  }
  for (int32_t r = 0; r < th; r++) {
    int64_t y = int64_t(ty) + r, sy = srcy + ((r * stepy) >> 16);
    if (y < 0 || y >= dst.h || sy < 0 || sy >= j.sh) continue;
    j.trows.push_back(int32_t(y));
    j.srows.push_back(int32_t(sy));
  }
  if (j.tcols.empty() || j.trows.empty()) return;
  j.contiguous = !scaled;
  if (kind == ck_transparent) {
    // The source columns of the list rise with the index.
    const int32_t base = j.scols.front(), span = j.scols.back() + 1 - base;
    j.firstcol.resize(size_t(span) + 1);
    size_t i = 0;
    for (int32_t s = 0; s <= span; s++) {
      while (i < j.scols.size() && j.scols[i] < base + s) i++;
      j.firstcol[size_t(s)] = int32_t(i);
    }
  }
  // A whole repeat factor: the listed columns are consecutive, a multiple of
  // the factor, and column c takes source column scols[0] + c / factor.
  j.repeat = 0;
  const int32_t f = v_repeatfactor;
  const bool factors8 = f == 2 || f == 4 || f == 6 || f == 8 || f == 12;
  const bool factors32 = factors8 || f == 5;
  if (scaled && (dst.p8 ? factors8 : factors32) && j.tcols.size() % size_t(f) == 0) {
    bool ok = true;
    for (size_t c = 0; ok && c < j.tcols.size(); c++)
      ok = j.tcols[c] == j.tcols[0] + int32_t(c) && j.scols[c] == j.scols[0] + int32_t(c) / f;
    if (ok) j.repeat = f;
  }
  // The pool for copies that write most of a large rectangle.
  bool pooled = UsePool() && j.trows.size() > 1 && j.trows.size() * j.tcols.size() >= 262144;
  if (kind == ck_transparent) {
    // At most one run for every two source columns. Most rows of a HUD
    // layer are empty, so its copy is split into chunks of rows taken from
    // one counter rather than fixed slices; below a screen of a million
    // pixels the opaque rows are too few to pay for waking the pool.
    const int32_t rows = int32_t(j.trows.size());
    pooled = pooled && int64_t(dst.w) * dst.h >= 1000000;
    j.runsize = size_t(j.scols.back() - j.scols.front()) / 2 + 2;
    const size_t chunks = pooled ? size_t((rows + TRANSPARENTCHUNK - 1) / TRANSPARENTCHUNK) : 1;
    if (j.runs.size() < chunks * j.runsize) j.runs.resize(chunks * j.runsize);
    if (pooled)
      MT_Share(CopyRowsTransparentRange, &j, rows, TRANSPARENTCHUNK);
    else
      CopyRowsTransparent(j, 0, rows, j.runs.data());
  } else if (pooled) {
    MT_Iterate(CopyRowsJob, &j);
  } else {
    CopyRows(j, 0, 1);
  }
}

// --- pictures ----------------------------------------------------------------

int32_t Read16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
int64_t Read32(const uint8_t* p) { return int32_t(uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)); }

// The byte size of a zone block holding the picture, or -1.
int32_t ZoneSize(const void* p) {
  if (!memmanager) return -1;
  static int32_t lastindex = -1;
  memblock_t* b = memmanager->Block(lastindex);
  if (b && TMemManager::Data(b) == p) return b->size;
  for (int32_t i = 0; i < memmanager->Count(); i++) {
    b = memmanager->Block(i);
    if (b && TMemManager::Data(b) == p) {
      lastindex = i;
      return b->size;
    }
  }
  return -1;
}

// One post of a column: its row (with the tall-picture rule applied), its
// pixel count and pixels.
struct post_t {
  int32_t row;
  int32_t count;
  const uint8_t* pixels;
};

class PictureReader {
 public:
  PictureReader(const patch_t* patch, int32_t size) : p(reinterpret_cast<const uint8_t*>(patch)) {
    if (size < 0) size = ZoneSize(patch);
    limit = size < 0 ? INT64_MAX : size;
    if (!p || limit < 8) {
      ok = false;
      Damaged("the header lies outside the lump");
      return;
    }
    width = Read16(p);
    height = Read16(p + 2);
    left = Read16(p + 4);
    top = Read16(p + 6);
    if (width <= 0 || height <= 0 || 8 + int64_t(width) * 4 > limit) {
      ok = false;
      if (width > 0 && height > 0) Damaged("the column offsets lie outside the lump");
    }
  }
  ~PictureReader() {
    if (damaged && warnedpatches.insert(p).second)
      I_Warning("V_DrawPatch(): picture %s is damaged, %s\r\n", patchname.empty() ? std::string("(unnamed)") : patchname,
                reason);
  }

  // The posts of column c; stops at the first post outside the lump.
  template <class F>
  void Posts(int32_t c, F&& f) {
    int64_t ofs = Read32(p + 8 + 4 * c);
    int32_t prevdelta = -1, prevrow = 0;
    bool relative = false;
    for (;;) {
      if (ofs < 0 || ofs >= limit) return Damaged("a column lies outside the lump");
      int32_t delta = p[ofs];
      if (delta == 255) return;
      if (ofs + 3 > limit) return Damaged("a post lies outside the lump");
      int32_t count = p[ofs + 1];
      if (ofs + 3 + count > limit) return Damaged("a post lies outside the lump");
      if (!relative && delta <= prevdelta) relative = true;
      int32_t row = relative ? prevrow + delta : delta;
      f(post_t{row, count, p + ofs + 3});
      prevdelta = delta;
      prevrow = row;
      ofs += 4 + count;
    }
  }

  bool ok = true;
  int32_t width = 0, height = 0, left = 0, top = 0;

 private:
  void Damaged(const char* why) {
    if (!damaged) reason = why;
    damaged = true;
  }
  const uint8_t* p;
  int64_t limit;
  bool damaged = false;
  const char* reason = "";
};

enum patchkind_t { pk_plain, pk_translucent };

// Writes one picture pixel (palette index) at x, y of the target.
struct PixelWriter {
  target_t t;
  patchkind_t kind;
  const uint8_t* trans;
  const uint8_t* table8 = nullptr;
  void operator()(int64_t x, int64_t y, uint8_t index) const {
    if (x < 0 || y < 0 || x >= t.w || y >= t.h) return;
    size_t at = size_t(y) * size_t(t.w) + size_t(x);
    if (t.p8) {
      uint8_t s = trans ? trans[index] : index;
      t.p8[at] = kind == pk_translucent ? table8[s * 256 + t.p8[at]] : s;
    } else {
      uint32_t n = basepalette32[index];
      if (kind == pk_translucent) {
        uint32_t o = t.p32[at];
        n = (((o & 0xFEFEFE) + (n & 0xFEFEFE)) >> 1) + (o & n & 0x010101);
        n = (n & 0x00FFFFFF) | (v_alphascreen ? 0x80000000u : 0);
      }
      t.p32[at] = n;
    }
  }
  // A vertical run of n picture pixels from x, y down: the pixels operator()
  // writes, clipped once and with its choices made once for the run.
  void Column(int64_t x, int64_t y, const uint8_t* pixels, int32_t n) const {
    if (x < 0 || x >= t.w) return;
    int32_t k0 = 0, k1 = n;
    if (y < 0) k0 = int32_t(std::min<int64_t>(n, -y));
    if (y + k1 > t.h) k1 = int32_t(std::max<int64_t>(0, t.h - y));
    if (k0 >= k1) return;
    const size_t w = size_t(t.w);
    size_t at = size_t(y + k0) * w + size_t(x);
    if (t.p8 && kind == pk_plain) {
      uint8_t* d = t.p8 + at;
      if (trans)
        for (int32_t k = k0; k < k1; k++, d += w) *d = trans[pixels[k]];
      else
        for (int32_t k = k0; k < k1; k++, d += w) *d = pixels[k];
    } else if (t.p32 && kind == pk_plain) {
      uint32_t* d = t.p32 + at;
      for (int32_t k = k0; k < k1; k++, d += w) *d = basepalette32[pixels[k]];
    } else {
      for (int32_t k = k0; k < k1; k++) operator()(x, y + k, pixels[k]);
    }
  }
};

// Picture drawn with a target size: origin, size, and the start row of a
// source row t (a routine of t).
template <class StartRow>
void DrawPictureSized(PictureReader& pic, const PixelWriter& put, int32_t ox, int32_t oy, int32_t tw, int32_t th,
                      StartRow startrow) {
  if (tw <= 0 || th <= 0) return;
  const int64_t stepx = (int64_t(pic.width) << 16) / tw;
  const int64_t stepy = (int64_t(pic.height) << 16) / th;
  int32_t lastcol = -1;
  // The posts of the column being drawn; the list keeps its room from
  // picture to picture, so that pictures drawn every frame allocate nothing.
  thread_local std::vector<post_t> posts;
  // Room for a column of many posts from the first picture on.
  if (posts.capacity() < 64) posts.reserve(64);
  for (int32_t j = 0; j < tw; j++) {
    int64_t x = int64_t(ox) + j;
    if (x < 0 || x >= put.t.w) continue;
    int32_t c = int32_t((j * stepx) >> 16);
    if (c >= pic.width) c = pic.width - 1;
    if (c != lastcol) {
      posts.clear();
      pic.Posts(c, [&](const post_t& post) { posts.push_back(post); });
      lastcol = c;
    }
    for (const post_t& post : posts) {
      int64_t y = int64_t(oy) + startrow(post.row);
      int64_t frac = 0;
      for (int32_t k = 0; k < post.count; y++) {
        put(x, y, post.pixels[k]);
        frac += stepy;
        k = int32_t(frac >> 16);
        if (y >= put.t.h) break;
      }
    }
  }
}

void DrawPicture(int32_t x, int32_t y, int32_t screen, bool scale, const patch_t* patch, int32_t size,
                 patchkind_t kind, int32_t zoom) {
  target_t t = Target(screen);
  PictureReader pic(patch, size);
  if (!t.ok() || !pic.ok) return;
  // With the alpha rules the 8-bit screens draw translucent pictures opaque.
  if (kind == pk_translucent && t.p8 && v_alphascreen) kind = pk_plain;
  PixelWriter put{t, kind, Translation()};
  if (kind == pk_translucent && t.p8) put.table8 = R_GetTransparency8Table(0x8000);
  const bool scaled = scale && (t.w != 320 || t.h != 200);
  const int32_t px = x - pic.left, py = y - pic.top;
  const int64_t H = ScreenH();
  if (zoom != 0x10000) {
    int32_t ox = scaled ? V_ScaleX(px) : px, oy = scaled ? V_ScaleY(py) : py;
    int64_t bw = scaled ? V_ScaledWidth(px, pic.width) : pic.width;
    int64_t bh = scaled ? V_ScaledHeight(py, pic.height) : pic.height;
    int32_t tw = int32_t((bw * zoom) >> 16), th = int32_t((bh * zoom) >> 16);
    if (scaled)
      DrawPictureSized(pic, put, ox, oy, tw, th, [&](int32_t r) { return int64_t(zoom) * H * r / 65536 / 200; });
    else
      DrawPictureSized(pic, put, ox, oy, tw, th, [&](int32_t r) { return int64_t(zoom) * r / 65536; });
    return;
  }
  if (scaled) {
    DrawPictureSized(pic, put, V_ScaleX(px), V_ScaleY(py), V_ScaledWidth(px, pic.width),
                     V_ScaledHeight(py, pic.height), [&](int32_t r) { return H * r / 200; });
    return;
  }
  for (int32_t c = 0; c < pic.width; c++) {
    int64_t cx = int64_t(px) + c;
    if (cx < 0 || cx >= t.w) continue;
    pic.Posts(c, [&](const post_t& post) { put.Column(cx, int64_t(py) + post.row, post.pixels, post.count); });
  }
}

// Pixel range [start, start + count) of a screen, clipped; false when empty.
bool PixelRange(int32_t pixels, int32_t& start, int32_t& count) {
  if (start < 0) start = 0;
  if (count < 0 || int64_t(start) + count > pixels) count = pixels - start;
  return count > 0;
}

struct shadejob_t {
  uint8_t* p8;
  uint32_t* p32;
  const uint8_t* row;
  int32_t count;
};

void ShadePart(const shadejob_t& j, int32_t part, int32_t parts) {
  int32_t a = int32_t(int64_t(j.count) * part / parts), b = int32_t(int64_t(j.count) * (part + 1) / parts);
  if (j.p8) {
    for (int32_t i = a; i < b; i++) j.p8[i] = j.row[j.p8[i]];
  } else {
    if (v_alphascreen) {
      // The colours (weighted by their alpha) halved, and what the pixel
      // lets through of the scene behind it halved too: a transparent pixel
      // becomes half-transparent black that darkens the scene by half, an
      // opaque one (the status bar over the view's last rows) stays opaque
      // and shows nothing of the scene.
      for (int32_t i = a; i < b; i++) {
        const uint32_t p = j.p32[i];
        j.p32[i] = ((p >> 1) & 0x007F7F7Fu) | ((256u + (p >> 24)) >> 1) << 24;
      }
    } else {
      for (int32_t i = a; i < b; i++) j.p32[i] = (j.p32[i] >> 1) & 0x7F7F7F7Fu;
    }
  }
}

int32_t ShadeJob(void* p) {
  auto* it = static_cast<mt_iterator_t*>(p);
  ShadePart(*static_cast<const shadejob_t*>(it->data), it->idx, it->numidxs);
  return 0;
}

}  // namespace

// --- screens -------------------------------------------------------------------

void V_SetPatchName(std::string_view name) { patchname = std::string(name); }

void V_InitScaleTables() {
  int32_t w = ScreenW(), h = ScreenH();
  for (int32_t i = 0; i < 320; i++) v_columntable[i] = int32_t(int64_t(i) * w / 320);
  for (int32_t i = 0; i < 200; i++) v_rowtable[i] = int32_t(int64_t(i) * h / 200);
  v_repeatfactor = w % 320 == 0 ? w / 320 : 0;
  v_repeatfactory = h % 200 == 0 ? h / 200 : 0;
}

void V_AllocScreens() {
  V_ShutDown();
  screenpitch32 = soft_screenwidth * 4;
  int32_t width = soft_screenwidth, height = soft_screenheight;
  if (v_screensizehook) v_screensizehook(width, height);
  for (int32_t i = 0; i < NUMSCREENS; i++) {
    screens[i] = screendefaults[i];
    if (screens[i].width < 0) screens[i].width = width;
    if (screens[i].height < 0) screens[i].height = height;
  }
  screenblock = static_cast<uint8_t*>(Z_Malloc(V_GetScreensSize(-1), ZT_STATIC, &screenblock));
  std::memset(screenblock, 0, size_t(V_GetScreensSize(-1)));
  uint8_t* p = screenblock;
  for (int32_t i = 0; i < NUMSCREENS; i++) {
    screens[i].data = p;
    p += V_GetScreensSize(i);
  }
  V_InitScaleTables();
}

void V_ShutDown() {
  // The damaged pictures are known by their address: after a new set-up
  // another picture may sit where a warned one was, and earns its own warning.
  warnedpatches.clear();
  // After the zone's own shut-down its blocks are gone already.
  if (screenblock && memmanager) Z_Free(screenblock);
  if (!memmanager) palettergb = nullptr;
  screenblock = nullptr;
  for (screen_t& s : screens) s.data = nullptr;
}

void V_Init() {
  uint8_t* pal = V_ReadPalette(ZT_STATIC);
  V_SetPalette(pal);
  Z_ChangeTag(pal, ZT_CACHE);
  V_InitPaletteRGB();
  V_AllocScreens();
}

void V_Reinit() {
  V_ShutDown();
  V_Init();
}

int32_t V_GetScreensSize(int32_t n) {
  if (n < 0) {
    int32_t sum = 0;
    for (int32_t i = 0; i < NUMSCREENS; i++) sum += V_GetScreensSize(i);
    return sum;
  }
  if (n >= NUMSCREENS) return 0;
  return screens[n].width * screens[n].height * screens[n].bpp;
}

int32_t V_GetScreenWidth(int32_t n) { return n >= 0 && n < NUMSCREENS ? screens[n].width : 0; }
int32_t V_GetScreenHeight(int32_t n) { return n >= 0 && n < NUMSCREENS ? screens[n].height : 0; }

bool V_ScreensDiffer(int32_t a, int32_t b) {
  return V_GetScreenWidth(a) != V_GetScreenWidth(b) || V_GetScreenHeight(a) != V_GetScreenHeight(b);
}

bool V_NeedsScaling(int32_t a, int32_t b, bool scale) { return scale && V_ScreensDiffer(a, b); }

int32_t V_ScaleX(int32_t x) {
  int32_t w = ScreenW();
  if (x < 1) return 0;
  if (x >= 320) return w;
  if (w == 320) return x;
  return v_columntable[x];
}

int32_t V_ScaleY(int32_t y) {
  int32_t h = ScreenH();
  if (y < 1) return 0;
  if (y >= 200) return h;
  if (h == 200) return y;
  return v_rowtable[y];
}

int32_t V_ScaledWidth(int32_t x, int32_t w) { return V_ScaleX(x + w) - V_ScaleX(x); }
int32_t V_ScaledHeight(int32_t y, int32_t h) { return V_ScaleY(y + h) - V_ScaleY(y); }

// --- copies ------------------------------------------------------------------

void V_CopyRect(int32_t srcx, int32_t srcy, int32_t srcscreen, int32_t width, int32_t height, int32_t destx,
                int32_t desty, int32_t destscreen, bool scale) {
  DoCopy(ck_plain, srcx, srcy, srcscreen, width, height, destx, desty, Target(destscreen),
         V_NeedsScaling(srcscreen, destscreen, scale), 0);
}

void V_CopyRectTransparent(int32_t srcx, int32_t srcy, int32_t srcscreen, int32_t width, int32_t height,
                           int32_t destx, int32_t desty, int32_t destscreen, bool scale) {
  DoCopy(ck_transparent, srcx, srcy, srcscreen, width, height, destx, desty, Target(destscreen),
         V_NeedsScaling(srcscreen, destscreen, scale), 0);
}

void V_CopyRectBlend(int32_t srcx, int32_t srcy, int32_t srcscreen, int32_t width, int32_t height, int32_t destx,
                     int32_t desty, int32_t destscreen, bool scale, int32_t factor) {
  if (factor <= 0) return V_CopyRect(srcx, srcy, srcscreen, width, height, destx, desty, destscreen, scale);
  if (factor > 0x10000) return;
  target_t t = Target(destscreen);
  // At 1.0 the old picture stays as it is in the frame (the weighted sum
  // would darken it by one step).
  if (factor == 0x10000 && t.p32 && !v_alphascreen) return;
  bool scaled = V_NeedsScaling(srcscreen, destscreen, scale);
  DoCopy(t.p32 ? ck_blend : ck_plain, srcx, srcy, srcscreen, width, height, destx, desty, t, scaled,
         uint32_t(factor));
}

void V_ShadeScreen(int32_t screen, int32_t start, int32_t count) {
  target_t t = Target(screen);
  if (!t.ok() || !PixelRange(t.w * t.h, start, count)) return;
  shadejob_t j{t.p8 ? t.p8 + start : nullptr, t.p32 ? t.p32 + start : nullptr, nullptr, count};
  if (t.p8) {
    j.row = ShadeRow();
  } else if (!v_alphascreen && R_3DNowHalveBytes(reinterpret_cast<uint8_t*>(j.p32), count * 4)) {
    return;
  }
  if (UsePool() && count >= 65536)
    MT_Iterate(ShadeJob, &j);
  else
    ShadePart(j, 0, 1);
}

void V_ShadeScreenSerial(int32_t screen, int32_t start, int32_t count) {
  target_t t = Target(screen);
  if (!t.ok() || !PixelRange(t.w * t.h, start, count)) return;
  shadejob_t j{t.p8 ? t.p8 + start : nullptr, t.p32 ? t.p32 + start : nullptr, nullptr, count};
  if (t.p8)
    j.row = ShadeRow();
  else if (!v_alphascreen && R_3DNowHalveBytes(reinterpret_cast<uint8_t*>(j.p32), count * 4))
    return;
  ShadePart(j, 0, 1);
}

void V_CopyScreenTransparent(int32_t srcscreen, int32_t destscreen, int32_t srcstart, int32_t deststart,
                             int32_t count) {
  if (srcscreen < 0 || srcscreen >= NUMSCREENS || !screens[srcscreen].data) return;
  target_t t = Target(destscreen);
  if (!t.ok()) return;
  int32_t spixels = screens[srcscreen].width * screens[srcscreen].height;
  if (srcstart < 0 || deststart < 0) return;
  if (count < 0) count = spixels;
  count = int32_t(std::min<int64_t>({count, int64_t(spixels) - srcstart, int64_t(t.w) * t.h - deststart}));
  if (count <= 0) return;
  const uint8_t* s = screens[srcscreen].data + srcstart;
  if (t.p8) {
    uint8_t* d = t.p8 + deststart;
    for (int32_t i = 0; i < count; i++)
      if (s[i]) d[i] = s[i];
  } else {
    uint32_t* d = t.p32 + deststart;
    for (int32_t i = 0; i < count; i++)
      if (s[i]) d[i] = basepalette32[s[i]];
  }
}

void V_ReplaceZeroColor(int32_t screen, int32_t start, int32_t count) {
  if (screen < 0 || screen >= NUMSCREENS || !screens[screen].data) return;
  if (!PixelRange(screens[screen].width * screens[screen].height, start, count)) return;
  uint8_t black = uint8_t(V_FindNearestColor(basepalette32, 0, 1, 255));
  uint8_t* p = screens[screen].data + start;
  for (int32_t i = 0; i < count; i++)
    if (!p[i]) p[i] = black;
}

// --- pictures ------------------------------------------------------------------

void V_DrawPatch(int32_t x, int32_t y, int32_t screen, bool scale, const patch_t* patch, int32_t size) {
  DrawPicture(x, y, screen, scale, patch, size, pk_plain, 0x10000);
}

void V_DrawPatchByName(int32_t x, int32_t y, int32_t screen, bool scale, std::string_view name) {
  int32_t lump = W_GetNumForName(name);
  auto* patch = static_cast<patch_t*>(W_CacheLumpNum(lump, ZT_STATIC));
  V_SetPatchName(name);
  V_DrawPatch(x, y, screen, scale, patch, W_LumpLength(lump));
  V_SetPatchName("");
  Z_ChangeTag(patch, ZT_CACHE);
}

void V_DrawPatchTranslucent(int32_t x, int32_t y, int32_t screen, bool scale, const patch_t* patch,
                            int32_t size) {
  DrawPicture(x, y, screen, scale, patch, size, pk_translucent, 0x10000);
}

void V_DrawPatchZoomed(int32_t x, int32_t y, int32_t screen, int32_t zoom, bool scale, const patch_t* patch,
                       int32_t size) {
  DrawPicture(x, y, screen, scale, patch, size, pk_plain, zoom);
}

void V_StretchRaw8(const uint8_t* pixels, int32_t width, int32_t height, int32_t screen) {
  if (!pixels || width <= 0 || height <= 0 || screen < 0 || screen >= NUMSCREENS || !screens[screen].data) return;
  int32_t W = screens[screen].width, H = screens[screen].height;
  int64_t sx = (int64_t(width) << 16) / W, sy = (int64_t(height) << 16) / H;
  for (int32_t j = 0; j < H; j++) {
    const uint8_t* srow = pixels + size_t((j * sy) >> 16) * size_t(width);
    uint8_t* drow = screens[screen].data + size_t(j) * size_t(W);
    for (int32_t i = 0; i < W; i++) drow[i] = srow[(i * sx) >> 16];
  }
}

void V_StretchRaw32(const uint8_t* pixels, int32_t width, int32_t height) {
  if (!pixels || width <= 0 || height <= 0 || !screen32) return;
  int32_t W = ScreenW(), H = ScreenH();
  int64_t sx = (int64_t(width) << 16) / W, sy = (int64_t(height) << 16) / H;
  for (int32_t j = 0; j < H; j++) {
    const uint8_t* srow = pixels + size_t((j * sy) >> 16) * size_t(width);
    uint32_t* drow = screen32 + size_t(j) * size_t(W);
    for (int32_t i = 0; i < W; i++) drow[i] = basepalette32[srow[(i * sx) >> 16]];
  }
}

void V_DrawRawScreen(const uint8_t* pixels, int32_t width, int32_t height, int32_t screen) {
  if (videomode32 && screen == 0)
    V_StretchRaw32(pixels, width, height);
  else
    V_StretchRaw8(pixels, width, height, screen);
}

void V_ResizeImage8(uint8_t*& image, int32_t width, int32_t height, int32_t newwidth, int32_t newheight) {
  if (!image || (width == newwidth && height == newheight)) return;
  if (width <= 0 || height <= 0 || newwidth <= 0 || newheight <= 0) return;
  auto* out = static_cast<uint8_t*>(Z_Malloc(newwidth * newheight, ZT_STATIC, nullptr));
  int64_t sx = (int64_t(width) << 16) / newwidth, sy = (int64_t(height) << 16) / newheight;
  for (int32_t j = 0; j < newheight; j++) {
    const uint8_t* srow = image + size_t((j * sy) >> 16) * size_t(width);
    for (int32_t i = 0; i < newwidth; i++) out[size_t(j) * size_t(newwidth) + size_t(i)] = srow[(i * sx) >> 16];
  }
  Z_Free(image);
  image = out;
}
