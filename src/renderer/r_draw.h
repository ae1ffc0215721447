// The drawer state: the current column and the current span that every
// column and span drawer reads, and the screen tables through which the
// drawers address pixels. Drawers are routines without arguments; callers
// set the fields a drawer reads, then call it through a slot of the drawer
// set. Work handed to other threads copies what it needs into its own
// records and never reads these globals.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "Base/tables.h"

// Largest view the tables hold.
constexpr int32_t MAXWIDTH = 4096;
constexpr int32_t MAXHEIGHT = 3072;

using drawfunc_t = void (*)();

// The current column, fields in their record order.
extern const uint8_t* dc_colormap;
extern const uint32_t* dc_colormap32;
extern int32_t dc_light32;  // 0..65535; negative: the inverse grey
extern int32_t dc_lightnum;
extern bool dc_fog;
extern bool dc_fog3d;
extern fixed_t dc_iscale;
extern fixed_t dc_texturemid;
extern int32_t dc_x;
extern int32_t dc_yl;
extern int32_t dc_yh;
extern int32_t dc_subcolumn;
extern int32_t dc_subcolumnraw;
extern int32_t dc_heightfactor;
extern fixed_t dc_alpha;
extern const uint8_t* dc_source;
extern const uint32_t* dc_source32;

// The current span, fields in their record order.
extern int32_t ds_y;
extern int32_t ds_x1;
extern int32_t ds_x2;
extern const uint8_t* ds_colormap;
extern fixed_t ds_xfrac;
extern fixed_t ds_yfrac;
extern fixed_t ds_xstep;
extern fixed_t ds_ystep;
extern angle_t ds_rotangle;
extern fixed_t ds_rotoriginx;
extern fixed_t ds_rotoriginy;
extern float ds_rotsin;
extern float ds_rotcos;
extern float ds_rotviewsin;
extern float ds_rotviewcos;
extern fixed_t ds_rotviewx;
extern fixed_t ds_rotviewy;
extern const uint8_t* ds_source;
extern int32_t ds_size;  // edge 64 << ds_size
extern int32_t ds_light32;
extern int32_t ds_lightnum;
extern bool ds_fog;
extern const uint32_t* ds_source32;

// Further drawer inputs.
extern const uint8_t* dc_translation;
extern int32_t dc_batchcount;
extern int32_t dc_texheight;
extern int32_t dc_width;       // columns the solid-colour drawers fill
extern uint8_t dc_colorindex;  // palette index of the solid colour
extern uint8_t ds_lumpsizecode;
extern const int32_t* ds_ripple;

// Screen tables of the view window (rebuilt with the view size): the first
// byte of each view row in the 8-bit screen, the first pixel of each view
// row in the 32-bit frame, and the screen column of each view column.
extern uint8_t* ylookup[MAXHEIGHT];
extern uint32_t* ylookup32[MAXHEIGHT];
extern int32_t columnofs[MAXWIDTH];

// The 8-bit pixel of view column x, row y, and the 32-bit one.
inline uint8_t* R_Pixel8(int32_t x, int32_t y) { return ylookup[y] + columnofs[x]; }
inline uint32_t* R_Pixel32(int32_t x, int32_t y) { return ylookup32[y] + columnofs[x]; }
