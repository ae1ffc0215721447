// The seg render loops: 128 generated per-column wall loops, one routine
// each, named by height range and z-buffer block (N, NZ, T, TZ), kind
// (K0..K7: bit 0 float stepping, bit 1 3D-floor masked columns, bit 2 the
// 3D-floor clip record) and mode (8, 8B, 32, 32B); their choice once a
// frame, and the seg geometry the store-wall-range routines need.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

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

void R_SelectRenderSegLoops();
bool R_CalcLevelHeightRange();
void R_CalcSegLengths();
fixed_t R_ViewToSegDistance(const seg_t* seg);
fixed_t R_ViewOffsetAlongSeg(const seg_t* seg);
