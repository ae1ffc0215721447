// The seg render loops: 128 generated per-column wall loops, one routine
// each, named by height range and z-buffer block (N, NZ, T, TZ), kind
// (K0..K7: bit 0 float stepping, bit 1 3D-floor masked columns, bit 2 the
// 3D-floor clip record) and mode (8, 8B, 32, 32B); their choice once a
// frame, and the seg geometry the store-wall-range routines need.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "renderer/r_draw.h"

struct drawseg_t;
struct seg_t;

// Kinds 0 and 1 ignore the draw seg.
using segloop_t = void (*)(drawseg_t* ds);

// The eight loops of the frame, by kind.
extern segloop_t segloops[8];
// The level's height range exceeds 2048 map units.
extern bool talllevel;

enum segloopblock_t : int32_t { SLB_N, SLB_NZ, SLB_T, SLB_TZ };
enum segloopmode_t : int32_t { SLM_8, SLM_8B, SLM_32, SLM_32B };

// Every member by block, kind and mode, and its name.
segloop_t R_SegLoopMember(int32_t block, int32_t kind, int32_t mode);
const char* R_SegLoopMemberName(segloop_t loop);

// The rows of one tier of a column split around the rows a 3D floor covers
// there (coveredtop..coveredbottom; none when top > bottom): range 0 from
// the tier's first row down to the first covered row in the upper light,
// range 1 from the last covered row down to the tier's last row in the
// lower light. A range whose first row is past its last is empty;
// lowerempty tells whether range 1 is. light_t is a colormap pointer in
// the 8-bit modes, a 32-bit light value in the 32-bit ones.
template <typename light_t>
struct rangepair_t {
  int32_t count;
  int32_t yh[2];
  int32_t yl[2];
  light_t light[2];
  uint8_t fog[2];
};

template <typename light_t>
void R_Split3DFloorRows(int32_t yh, int32_t yl, light_t upperlight, int32_t coveredbottom, int32_t coveredtop,
                        light_t lowerlight, rangepair_t<light_t>& ranges, uint8_t& lowerempty) {
  ranges.yl[0] = yl;
  ranges.yh[0] = coveredtop < yh ? coveredtop : yh;
  ranges.light[0] = upperlight;
  ranges.fog[0] = dc_fog;
  if (coveredtop > coveredbottom) {
    ranges.yh[1] = 0;
    ranges.yl[1] = 1;
    ranges.light[1] = upperlight;
    ranges.fog[1] = dc_fog;
    lowerempty = 1;
  } else {
    ranges.yh[1] = yh;
    ranges.yl[1] = yl > coveredbottom ? yl : coveredbottom;
    ranges.light[1] = lowerlight;
    ranges.fog[1] = dc_fog3d;
    lowerempty = ranges.yl[1] > ranges.yh[1] ? 1 : 0;
  }
  ranges.count = 2;
}

// What the tall members store into the 16-bit clip arrays: a ceiling clip
// within -1..viewheight, a floor clip within -1..32767 (-1 for anything
// outside).
int32_t R_TallCeilingClip(int32_t v);
inline int32_t R_TallFloorClip(int32_t v) { return v < -1 || v > 32767 ? -1 : v; }

void R_SelectRenderSegLoops();
bool R_CalcLevelHeightRange();
void R_CalcSegLengths();
fixed_t R_ViewToSegDistance(const seg_t* seg);
fixed_t R_ViewOffsetAlongSeg(const seg_t* seg);
