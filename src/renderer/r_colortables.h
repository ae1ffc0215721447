// The 32-bit colour tables of the software renderer: the COLORMAP and
// FOGMAP blocks as colours, and the eight-level blend of every pair of
// palette colours. They follow the palette, the active custom colormap and
// the detail level: whoever changes one of those raises palettetablesdirty,
// and the next 32-bit frame rebuilds them (serially or on the worker pool)
// before it draws. The per-channel colour routines of the 32-bit drawers
// and caches live here too.
#pragma once

#include <cstdint>

#include "renderer/r_blend.h"
#include "resources/r_2dservices.h"

constexpr int32_t COLORBLENDLEVELS = 8;

// [k][a][b]: colour a moved k eighths of the way towards colour b, both
// palette indexes of the renderer's colour table (k = 0 is colour a).
extern uint32_t colorblend32[COLORBLENDLEVELS][256][256];
// The name the 32-bit wall-column cache reads it by.
inline uint32_t (&blendtable32)[COLORBLENDLEVELS][256][256] = colorblend32;

// Rebuild the tables when they are dirty and the frame is 32-bit: on the
// calling thread, or split over the worker pool (same tables either way).
void R_CalcColorTables32();
void R_CalcColorTables32MultiThread();

// The light-boost, soft-light and flat-grow tables of the 32-bit set-up, in
// this order, at the head of R_InitData; each module sets its routine here
// until it is called directly.
extern void (*r_initlightboosttable)();
extern void (*r_initsoftlighttables)();
extern void (*r_initflatgrowtables)();
void R_InitHiResTables();

// Per-channel colour routines on 0x00RRGGBB values (top byte of the result
// 0); R_ColorAdd32 and R_ColorScale32 are the 2D layer's and the blend
// rules'.
uint32_t R_ColorSubtract32(uint32_t a, uint32_t b);
uint32_t R_ColorAverage32(uint32_t a, uint32_t b);
inline uint32_t R_ColorAverage(uint32_t a, uint32_t b) { return R_ColorAverage32(a, b); }
// w in 0..65535: (w * b + (65535 - w) * a) >> 16 per channel.
uint32_t R_ColorInterpolate32(uint32_t a, uint32_t b, uint32_t w);
