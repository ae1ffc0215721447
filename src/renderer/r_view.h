// The view window, the projection and the tables that every later stage of
// a frame reads: column and row offsets, the angle tables, the row slopes,
// the distance scales, the weapon-sprite scales and the light tables. A
// change of view size or detail level is requested (R_SetViewSize) and
// applied before the next frame (R_ExecuteSetViewSize). The aspect routines
// decide how far a wide screen widens the field of view.
#pragma once

#include <cstdint>
#include <string>

#include "Base/m_fixed.h"
#include "Base/tables.h"
#include "renderer/r_aspect.h"
#include "renderer/r_draw.h"
#include "renderer/r_lighttables.h"
#include "resources/r_2dservices.h"

// Requests and their bookkeeping.
extern int32_t setblocks;
extern int32_t setdetail;
extern int32_t lastdetail;
extern fixed_t lastfocallength;

// View window and projection (viewwindowx, viewwindowy, viewwidth and
// viewheight are shared with the 2D layer).
extern int32_t scaledviewwidth;
extern int32_t centerx, centery;
extern fixed_t centerxfrac, centeryfrac;
extern double fovfactor;
extern fixed_t projection;
extern fixed_t projectiony;
extern int32_t fieldofview;
extern int32_t viewangletox[FINEANGLES / 2];
extern angle_t xtoviewangle[MAXWIDTH + 1];
extern angle_t clipangle;
extern fixed_t yslope[MAXHEIGHT];
extern fixed_t yslopeclamped[MAXHEIGHT];
extern fixed_t distscale[MAXWIDTH];
extern int16_t screenheightarray[MAXWIDTH];
extern int16_t negonearray[MAXWIDTH];
extern fixed_t pspritescale, pspriteiscale, pspriteyscale;

// Light tables: colormap rows by light level and wall scale, their fog
// twins and the 32-bit light values (those by distance: r_lighttables.h).
extern const lighttable_t* defaultscalelight[LIGHTLEVELS][MAXLIGHTSCALE];
extern const lighttable_t* scalelightfog[LIGHTLEVELS][MAXLIGHTSCALE];
extern int32_t scalelight32[LIGHTLEVELS][MAXLIGHTSCALE32];
// The scale tables in use: the default ones or those of a custom colormap.
extern const lighttable_t* (*scalelight)[MAXLIGHTSCALE];

void R_SetViewSize();
void R_ExecuteSetViewSize();
void R_InitBuffer(int32_t width, int32_t height);
void R_InitTextureMapping();
// The row slopes for the current centery.
void R_InitRowSlopes();

int32_t R_LightFromColormap32(const uint8_t* colormap);
const uint32_t* R_GetColormap32(const uint8_t* colormap);
void R_ColormapScreenRun(int32_t offset, int32_t count, int32_t screennum, int32_t level);

