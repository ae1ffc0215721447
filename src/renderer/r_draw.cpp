/*
 * Storage for the column and span state that drawers read in place of arguments, and for the
 * tables that turn view coordinates into pixel addresses; everything starts null, zero or false
 * except the two column counts, which start at one.
 */
#include "renderer/r_draw.h"

const uint8_t* dc_colormap = nullptr;
const uint32_t* dc_colormap32 = nullptr;
int32_t dc_light32 = 0;
int32_t dc_lightnum = 0;
bool dc_fog = false;
bool dc_fog3d = false;
fixed_t dc_iscale = 0;
fixed_t dc_texturemid = 0;
int32_t dc_x = 0;
// Inclusive row bounds. The fuzz drawers narrow them and the dithered alpha drawer rounds them in
// place, so their values cannot be relied on after a draw.
int32_t dc_yl = 0;
int32_t dc_yh = 0;
int32_t dc_subcolumn = 0;
int32_t dc_subcolumnraw = 0;
int32_t dc_heightfactor = 0;
fixed_t dc_alpha = 0;
const uint8_t* dc_source = nullptr;
const uint32_t* dc_source32 = nullptr;

int32_t ds_y = 0;
int32_t ds_x1 = 0;
int32_t ds_x2 = 0;
const uint8_t* ds_colormap = nullptr;
fixed_t ds_xfrac = 0;
fixed_t ds_yfrac = 0;
fixed_t ds_xstep = 0;
fixed_t ds_ystep = 0;
angle_t ds_rotangle = 0;
fixed_t ds_rotoriginx = 0;
fixed_t ds_rotoriginy = 0;
float ds_rotsin = 0;
float ds_rotcos = 0;
float ds_rotviewsin = 0;
float ds_rotviewcos = 0;
fixed_t ds_rotviewx = 0;
fixed_t ds_rotviewy = 0;
const uint8_t* ds_source = nullptr;
int32_t ds_size = 0;
int32_t ds_light32 = 0;
int32_t ds_lightnum = 0;
bool ds_fog = false;
const uint32_t* ds_source32 = nullptr;

const uint8_t* dc_translation = nullptr;
int32_t dc_batchcount = 1;
int32_t dc_texheight = 0;
int32_t dc_width = 1;
uint8_t dc_colorindex = 0;
uint8_t ds_lumpsizecode = 0;
const int32_t* ds_ripple = nullptr;

uint8_t* ylookup[MAXHEIGHT];
uint32_t* ylookup32[MAXHEIGHT];
int32_t columnofs[MAXWIDTH];
