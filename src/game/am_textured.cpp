/*
 * Fills the floors of the full-screen automap by finding, for each pixel of a subsector, the flat
 * texel beneath it. A draw call copies the window, target and light tables into one shared record,
 * decides which subsectors show and turns their vertices into frame corners. It then hands column
 * bands to the threads and draws the last band itself. The shared tables are written before the
 * threads start and the bands cover separate columns, so the drawing needs no locks.
 */
#include "game/am_textured.h"

#include <cmath>
#include <utility>
#include <vector>

#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/i_threads.h"
#include "Base/m_defaults.h"
#include "Base/tables.h"
#include "game/am_map.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_mobj_h.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_video.h"

int32_t am_framestamp = 0;

namespace {

amtexturesource_t source;
TKThread* bandthreads[AM_NUMBANDTHREADS] = {};
// One entry more than there are threads, for the band the calling thread draws. The threads get
// pointers into this array, so an entry must stay unchanged until its thread has been waited for.
amband_t bands[AM_NUMBANDTHREADS + 1];

// A corner of the fan in frame coordinates.
struct amcorner_t {
  int32_t col = 0, row = 0;
};

// The fill of one sector in this frame.
struct amsectorfill_t {
  int32_t stamp = 0;  // the frame it was made for
  amflat_t flat;
  int32_t mask = 63;
  int32_t lightrow = 0;  // byte offset of the light row
  bool fog = false;
  bool rotated = false;
  int32_t ax = 0, ay = 0;  // rotation anchor, automap units
  fixed_t fs = 0, fc = 0;  // sine and cosine of the negated floor angle
  int32_t xoffs = 0, yoffs = 0;
};

// The pass a subsector is filled in this frame (0: not filled) and the
// columns its corners span.
struct amsubfill_t {
  uint8_t pass = 0;
  int32_t mincol = 0, maxcol = 0;
};

// Everything the bands read; set by the entry before any band starts.
struct amframe_t {
  amlighttables_t light;
  uint8_t* dest8 = nullptr;
  uint32_t* dest32 = nullptr;
  int32_t fw = 0, fh = 0, rowlimit = 0;
  int32_t wx = 0, wy = 0;
  fixed_t fm = 0;
  bool rotate = false;
  int32_t cx = 0, cy = 0;
  angle_t maprotation = 0;  // the automap's rotation of the corners
  fixed_t us = 0, uc = 0;   // sine and cosine of the undo rotation
} frame;

// Per-level buffers, grown when a level needs more and kept otherwise, so
// that a frame allocates nothing.
std::vector<amsubfill_t> subfills;
std::vector<amsectorfill_t> sectorfills;
std::vector<amcorner_t> segcorners;  // the corner of each seg's first vertex
std::vector<uint8_t> flatwarned;

void Rotate(int32_t& x, int32_t& y, fixed_t s, fixed_t c, int32_t cx, int32_t cy) {
  const int32_t dx = x - cx, dy = y - cy;
  x = cx + FixedMulInt(dx, c) - FixedMulInt(dy, s);
  y = cy + FixedMulInt(dx, s) + FixedMulInt(dy, c);
}

// One column of rows top..bottom of a floor.
void FillColumn(const amsectorfill_t& s, const uint8_t* lt8, const uint32_t* lt32, int32_t x, int32_t top,
                int32_t bottom) {
  const int32_t mask = s.mask, size = s.flat.size;
  const uint8_t* texels = s.flat.texels;
  // Frame rows grow downwards and map y upwards, so the start is counted from the frame's bottom
  // and each lower row takes one step off my0.
  const int32_t mx0 = frame.wx + x * frame.fm;
  int32_t my0 = frame.wy + (frame.fh - top) * frame.fm;
  const size_t pitch = size_t(frame.fw);
  for (int32_t y = top; y <= bottom; y++, my0 -= frame.fm) {
    int32_t mx = mx0, my = my0;
    // The corners were turned before they were placed, so a pixel is first turned back to its true
    // map point. The floor's own rotation applies to that point and has to come second.
    if (frame.rotate) Rotate(mx, my, frame.us, frame.uc, frame.cx, frame.cy);
    if (s.rotated) Rotate(mx, my, s.fs, s.fc, s.ax, s.ay);
    // 4096 units make one texel, and the mask wraps the flat because its size is a power of two. v
    // counts from the opposite edge: with mask 63, a map y of 5 gives 58.
    int32_t u = (mx / 4096) & mask;
    int32_t v = mask - ((my / 4096) & mask);
    if (s.xoffs) u = (u + s.xoffs) & mask;
    if (s.yoffs) v = (v + s.yoffs) & mask;
    const uint8_t texel = texels[v * size + u];
    const size_t at = size_t(y) * pitch + size_t(x);
    if (lt32)
      frame.dest32[at] = lt32[texel];
    else
      frame.dest8[at] = lt8[texel];
  }
}

// The rows of one column between the two edges (16.16 rows), clipped.
inline void EdgeColumn(const amsectorfill_t& s, const uint8_t* lt8, const uint32_t* lt32, int32_t x, int64_t top,
                       int64_t bottom) {
  // The extra row makes triangles that share an edge overlap rather than leave a gap: edges at
  // rows 10.5 and 20.25 fill rows 10 to 21.
  int64_t b = bottom / 65536 + 1;
  if (b < 0) return;
  if (b > frame.rowlimit - 1) b = frame.rowlimit - 1;
  int64_t t = top / 65536;
  if (t < 0) t = 0;
  if (t <= b) FillColumn(s, lt8, lt32, x, int32_t(t), int32_t(b));
}

// Rows per column in 16.16, rounded to nearest: 3 rows over 4 columns give 49152. The callers pass
// a column difference above zero.
int64_t Slope(int32_t rowdiff, int32_t coldiff) {
  return int64_t(std::nearbyint(double(rowdiff) / double(coldiff) * 65536.0));
}

// Apex a on the left, the vertical edge p-q at column e on its right.
void LeftPart(const amsectorfill_t& s, const uint8_t* lt8, const uint32_t* lt32, const amband_t& band, amcorner_t a,
              amcorner_t p, amcorner_t q, int32_t e) {
  const amcorner_t& lower = p.row > q.row ? p : q;
  const amcorner_t& upper = p.row > q.row ? q : p;
  const int32_t dx = e - a.col;
  const int64_t sb = Slope(lower.row - a.row, dx), st = Slope(upper.row - a.row, dx);
  int64_t eb = int64_t(a.row) * 65536, et = eb;
  const int32_t last = e < band.end - 1 ? e : band.end - 1;
  int32_t first = a.col;
  // For an apex left of the band, the edges jump ahead by the same integer step times the columns
  // skipped, so they continue the neighbouring band's edges exactly.
  if (a.col < band.first) {
    eb += int64_t(band.first - a.col) * sb;
    et += int64_t(band.first - a.col) * st;
    first = band.first;
  }
  for (int32_t x = first; x <= last; x++) {
    EdgeColumn(s, lt8, lt32, x, et, eb);
    eb += sb;
    et += st;
  }
}

// The vertical edge p-q at column e on the left, apex c on its right.
void RightPart(const amsectorfill_t& s, const uint8_t* lt8, const uint32_t* lt32, const amband_t& band,
               amcorner_t p, amcorner_t q, amcorner_t c, int32_t e) {
  const amcorner_t& upper = p.row <= q.row ? p : q;
  const amcorner_t& lower = p.row <= q.row ? q : p;
  const int32_t dx = c.col - e;
  const int64_t st = Slope(c.row - upper.row, dx), sb = Slope(c.row - lower.row, dx);
  int64_t et = int64_t(c.row) * 65536, eb = et;
  int32_t first = c.col;
  if (first > band.end - 1) {
    const int64_t skipped = int64_t(first) - (band.end - 1);
    et -= skipped * st;
    eb -= skipped * sb;
    first = band.end - 1;
  }
  const int32_t last = e + 1 > band.first ? e + 1 : band.first;
  for (int32_t x = first; x >= last; x--) {
    // The step comes before the fill, so column x gets the edges' rows of x - 1. With the apex at
    // column 14, row 20, and an upper edge falling 2 rows a column from column 10, column 14
    // starts at row 18 and column 11 at row 12.
    et -= st;
    eb -= sb;
    EdgeColumn(s, lt8, lt32, x, et, eb);
  }
}

// Sorts the corners by column and splits the triangle at the middle one, so that each part has a
// vertical side and one apex for the edges to run from.
void Triangle(const amsectorfill_t& s, const uint8_t* lt8, const uint32_t* lt32, const amband_t& band, amcorner_t a,
              amcorner_t b, amcorner_t c) {
  if (b.col < a.col) std::swap(a, b);
  if (c.col < b.col) std::swap(b, c);
  if (b.col < a.col) std::swap(a, b);
  if (c.col < band.first || a.col >= band.end) return;
  if (a.row < 0 && b.row < 0 && c.row < 0) return;
  if (a.row >= frame.rowlimit && b.row >= frame.rowlimit && c.row >= frame.rowlimit) return;
  // A triangle of no width covers no column.
  if (a.col == c.col) return;
  if (b.col == c.col) {
    LeftPart(s, lt8, lt32, band, a, b, c, b.col);
  } else if (a.col == b.col) {
    RightPart(s, lt8, lt32, band, a, b, c, a.col);
  } else {
    // d is the point of the long edge a-c at b's column: with a at column 0, row 0, b at 4, 10 and
    // c at 8, 4, it lies at row 2.
    const amcorner_t d{b.col, int32_t(std::nearbyint(double(b.col - a.col) / double(c.col - a.col) *
                                                          double(c.row - a.row) +
                                                      a.row))};
    LeftPart(s, lt8, lt32, band, a, b, d, b.col);
    RightPart(s, lt8, lt32, band, b, d, c, b.col);
  }
}

// Joins the first corner to each following pair, so four corners give the triangles 0-1-2 and
// 0-2-3. The fog table is used in the first pass only.
void FillSubsector(int32_t i, int32_t pass, const amband_t& band) {
  const subsector_t& sub = subsectors[i];
  const amsectorfill_t& s = sectorfills[size_t(P_SectorNumber(sub.sector))];
  const bool fog = pass == 1 && s.fog;
  const uint8_t* lt8 = nullptr;
  const uint32_t* lt32 = nullptr;
  if (frame.dest32)
    lt32 = (fog ? frame.light.fogmap32 : frame.light.colormap32) + s.lightrow;
  else
    lt8 = (fog ? frame.light.fogmap : frame.light.colormap) + s.lightrow;
  const amcorner_t* corners = segcorners.data() + sub.firstline;
  for (int32_t k = 1; k + 1 < sub.numlines; k++) Triangle(s, lt8, lt32, band, corners[0], corners[k], corners[k + 1]);
}

// The whole first pass comes before the second, so where their fills overlap the second one stays
// on top.
void DrawBand(const amband_t& band) {
  for (int32_t pass = 1; pass <= 2; pass++)
    for (int32_t i = 0; i < numsubsectors; i++) {
      const amsubfill_t& f = subfills[size_t(i)];
      if (f.pass != pass || f.maxcol < band.first || f.mincol >= band.end) continue;
      FillSubsector(i, pass, band);
    }
}

int32_t BandJob(void* parm) {
  DrawBand(*static_cast<const amband_t*>(parm));
  return 0;
}

// Makes the sector's fill for this frame: its flat, light row and floor
// placement. False when its flat has no picture.
bool PrepareSector(int32_t n) {
  amsectorfill_t& s = sectorfills[size_t(n)];
  // A sector shared by several subsectors is worked out once a frame. Later calls repeat the first
  // answer, which is why a rejected flat gets its texels set to null below.
  if (s.stamp == am_framestamp) return s.flat.texels != nullptr;
  const sector_t& sec = sectors[n];
  s.stamp = am_framestamp;
  s.flat = source.floorflat(sec.floorpic);
  if (!s.flat.texels || s.flat.size <= 0 || (s.flat.size & (s.flat.size - 1)) != 0) {
    s.flat.texels = nullptr;
    const int32_t f = sec.floorpic;
    if (f >= 0) {
      if (flatwarned.size() <= size_t(f)) flatwarned.resize(size_t(f) + 1, 0);
      if (!flatwarned[size_t(f)]) {
        flatwarned[size_t(f)] = 1;
        I_Warning("AM_DrawTexturedAutomap(): flat %s has no picture; its floors are not filled\r\n",
                  source.flatname ? source.flatname(f).c_str() : std::to_string(f).c_str());
      }
    }
    return false;
  }
  s.mask = s.flat.size - 1;
  // Steps of 8 light levels choose one of 32 rows: level 160 gives 20, so row 11 at offset 2816,
  // and levels from 248 up use row 0.
  int32_t light = sec.lightlevel / 8;
  light = light < 0 ? 0 : light > 31 ? 31 : light;
  s.lightrow = (31 - light) * 256;
  s.fog = (sec.flags & SF_FOG) != 0;
  s.rotated = sec.floorangle != 0;
  if (s.rotated) {
    s.ax = sec.flooranglex / 16;
    s.ay = sec.floorangley / 16;
    // Subtracting from all ones gives the negated angle less one unit, so a quarter turn looks up
    // index 49151. The cosine is read 16384 entries further on, up to index 81919.
    const angle_t a = 0xFFFFFFFFu - sec.floorangle;
    s.fs = PreciseSineTable[a >> 16];
    s.fc = PreciseSineTable[(a >> 16) + 16384];
  }
  s.xoffs = sec.floor_xoffs / 65536;
  s.yoffs = sec.floor_yoffs / 65536;
  return true;
}

// The sum is made in 64 bits so that large values cannot wrap round and pass the test.
bool SubsectorSegsValid(const subsector_t& sub) {
  return sub.sector && sub.firstline >= 0 && sub.numlines >= 0 && int64_t(sub.firstline) + sub.numlines <= numsegs;
}

// Which subsectors each pass fills, with the first pass's stamps.
void ClassifySubsectors() {
  const int32_t stamp = am_framestamp;
  for (int32_t i = 0; i < numsubsectors; i++) {
    amsubfill_t& f = subfills[size_t(i)];
    f.pass = 0;
    const subsector_t& sub = subsectors[i];
    if (sub.numlines <= 2 || !SubsectorSegsValid(sub)) continue;
    // With nothing revealed, one mapped line that is not flagged to be ignored shows the
    // subsector. At a reveal level it shows from the start, but a single ignored line hides it.
    bool shown = am_reveal != 0;
    for (int32_t k = 0; k < sub.numlines; k++) {
      const line_t* l = segs[sub.firstline + k].linedef;
      if (!l) continue;
      if (l->flags & ML_AUTOMAPIGNORE) {
        if (am_reveal != 0) {
          shown = false;
          break;
        }
        continue;
      }
      if (am_reveal == 0 && (l->flags & ML_MAPPED)) shown = true;
    }
    if (!shown) continue;
    f.pass = 1;
    for (int32_t k = 0; k < sub.numlines; k++) {
      const seg_t& sg = segs[sub.firstline + k];
      if (sg.v1) sg.v1->spare = stamp;
      if (sg.v2) sg.v2->spare = stamp;
    }
  }
  if (am_reveal != 0) return;
  // The second pass takes in subsectors left out so far that have a seg without a line whose two
  // vertices were both stamped. It writes no stamps itself, so the fill does not spread further
  // from these and their order does not matter.
  for (int32_t i = 0; i < numsubsectors; i++) {
    amsubfill_t& f = subfills[size_t(i)];
    const subsector_t& sub = subsectors[i];
    if (f.pass != 0 || sub.numlines <= 2 || !SubsectorSegsValid(sub)) continue;
    for (int32_t k = 0; k < sub.numlines; k++) {
      const seg_t& sg = segs[sub.firstline + k];
      if (!sg.linedef && sg.v1 && sg.v2 && sg.v1->spare == stamp && sg.v2->spare == stamp) {
        f.pass = 2;
        break;
      }
    }
  }
}

// The frame corners of the filled subsectors and the columns they span; a
// subsector whose sector has no flat is left out.
void PlaceSubsectors() {
  for (int32_t i = 0; i < numsubsectors; i++) {
    amsubfill_t& f = subfills[size_t(i)];
    if (f.pass == 0) continue;
    const subsector_t& sub = subsectors[i];
    if (!PrepareSector(P_SectorNumber(sub.sector))) {
      f.pass = 0;
      continue;
    }
    f.mincol = INT32_MAX;
    f.maxcol = INT32_MIN;
    for (int32_t k = 0; k < sub.numlines; k++) {
      const seg_t& sg = segs[sub.firstline + k];
      // The first vertex of each seg is its corner; a missing one counts as the map origin. The
      // turn is the one FillColumn undoes.
      int32_t x = sg.v1 ? sg.v1->x / 16 : 0, y = sg.v1 ? sg.v1->y / 16 : 0;
      if (frame.rotate) AM_Rotate(x, y, frame.maprotation, frame.cx, frame.cy);
      amcorner_t& c = segcorners[size_t(sub.firstline + k)];
      c.col = AM_MapToFrameX(x);
      c.row = AM_MapToFrameY(y);
      if (c.col < f.mincol) f.mincol = c.col;
      if (c.col > f.maxcol) f.maxcol = c.col;
    }
  }
}

// Kept entries may stem from an earlier level; the passes are reset each frame and the old sector
// stamps no longer match.
template <class T>
void Grow(std::vector<T>& v, int32_t n) {
  if (n > 0 && v.size() < size_t(n)) v.resize(size_t(n));
}

}  // namespace

void AM_SetTextureSource(const amtexturesource_t& s) { source = s; }

void AM_InitTextured() {
  for (TKThread*& t : bandthreads)
    if (!t) t = new TKThread(BandJob);
}

void AM_ShutDownTextured() {
  for (TKThread*& t : bandthreads) {
    delete t;
    t = nullptr;
  }
}

// The upper limit is the 13 threads plus the calling thread.
int32_t AM_BandCount(int32_t processors) { return processors < 2 ? 2 : processors > 14 ? 14 : processors; }

// The last band takes what the division leaves over: 320 columns in 3 bands give 1 to 105, 106 to
// 211 and 212 to 318.
amband_t AM_Band(int32_t k, int32_t n, int32_t fw) {
  const int32_t q = fw / n;
  amband_t b{k * q, (k + 1) * q};
  if (k == 0) b.first = 1;
  if (k == n - 1) b.end = fw - 1;
  return b;
}

void AM_DrawTexturedAutomap() {
  if (!source.floorflat || !source.lighttables || numsubsectors <= 0 || !subsectors || !segs || !sectors) return;
  if (am_fw <= 2 || am_fh <= 0 || am_fw > soft_screenwidth || am_fh > soft_screenheight) return;
  // A fresh record clears the target pointers, since a set dest32 is what selects the 32-bit path
  // while filling.
  frame = amframe_t();
  frame.light = source.lighttables();
  if (videomode32) {
    if (!screen32 || !frame.light.colormap32 || !frame.light.fogmap32) return;
    frame.dest32 = screen32;
  } else {
    // Rows are addressed with am_fw as the pitch, so the buffer has to be exactly that wide.
    if (!screens[0].data || screens[0].width != am_fw || !frame.light.colormap || !frame.light.fogmap) return;
    frame.dest8 = screens[0].data;
  }
  am_framestamp++;
  frame.fw = am_fw;
  frame.fh = am_fh;
  frame.rowlimit = am_fh;
  frame.wx = am_wx;
  frame.wy = am_wy;
  frame.fm = am_fm;
  const mobj_t* mo = am_player ? am_player->mo : nullptr;
  frame.rotate = allowautomaprotate && mo;
  if (mo) {
    // This is the negative of maprotation below: for a player angle of 0 the map turns by 90
    // degrees and a pixel back by 270, as the subtraction wraps round.
    const angle_t undo = mo->angle - ANG90;
    frame.us = PreciseSineTable[undo >> 16];
    frame.uc = PreciseSineTable[(undo >> 16) + 16384];
    frame.maprotation = ANG90 - mo->angle;
    frame.cx = mo->x / 16;
    frame.cy = mo->y / 16;
  }

  Grow(subfills, numsubsectors);
  Grow(sectorfills, numsectors);
  Grow(segcorners, numsegs);
  // The stamps go into the shared vertices here, before any band starts.
  ClassifySubsectors();
  const bool threaded = usemultithread && bandthreads[0];
  // The bands find every flat in memory.
  if (threaded)
    for (int32_t n = 0; n < numsectors; n++) PrepareSector(n);
  PlaceSubsectors();

  if (!threaded) {
    DrawBand({1, am_fw - 1});
    return;
  }
  const int32_t n = AM_BandCount(numcpus);
  for (int32_t k = 0; k < n; k++) bands[k] = AM_Band(k, n, am_fw);
  for (int32_t k = 0; k < n - 1; k++) bandthreads[k]->Activate(&bands[k]);
  DrawBand(bands[n - 1]);
  // The next call rewrites the record and tables the threads read, so none may still be drawing
  // when this one returns.
  for (int32_t k = 0; k < n - 1; k++) bandthreads[k]->Wait();
}
