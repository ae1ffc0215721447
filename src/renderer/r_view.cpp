/*
 * Turns the view size and detail settings into the geometry and light tables the renderer draws
 * with. R_SetViewSize only checks the settings and records a request; R_ExecuteSetViewSize carries
 * it out, deriving the view rectangle first, then the projection, then the tables that depend on
 * them. That order matters: the row slopes need centery and projectiony, and distscale needs the
 * angles from R_InitTextureMapping. The last functions map 8-bit colormap pointers to their 32-bit
 * counterparts and recolour runs of screen pixels.
 */
#include "renderer/r_view.h"

#include <cmath>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "renderer/r_colormap.h"
#include "renderer/r_detail.h"
#include "renderer/r_frame.h"
#include "renderer/r_main.h"
#include "renderer/r_stages.h"
#include "resources/i_displaymodes.h"
#include "resources/i_video.h"
#include "resources/v_video.h"

// The last accepted request; -1 matches no valid size or detail, so the first R_SetViewSize always
// asks for a set-up.
int32_t setblocks = -1;
int32_t setdetail = -1;
int32_t lastdetail = -1;
fixed_t lastfocallength = -1;

int32_t scaledviewwidth = 0;
int32_t centerx = 0, centery = 0;
fixed_t centerxfrac = 0, centeryfrac = 0;
// Tangent of half the horizontal angle of view: 1.0 means 90 degrees.
double fovfactor = 1.0;
fixed_t projection = 0;
fixed_t projectiony = 0;
int32_t fieldofview = 2048;
int32_t viewangletox[FINEANGLES / 2];
// One entry more than there are columns, for the angle at the view's right edge.
angle_t xtoviewangle[MAXWIDTH + 1];
angle_t clipangle = 0;
fixed_t yslope[MAXHEIGHT];
fixed_t yslopeclamped[MAXHEIGHT];
fixed_t distscale[MAXWIDTH];
int16_t screenheightarray[MAXWIDTH];
int16_t negonearray[MAXWIDTH];
fixed_t pspritescale = 0, pspriteiscale = 0, pspriteyscale = 0;

const lighttable_t* defaultscalelight[LIGHTLEVELS][MAXLIGHTSCALE];
const lighttable_t* scalelightfog[LIGHTLEVELS][MAXLIGHTSCALE];
// Light as a multiplier from 1 (darkest) to 65536 (undimmed).
int32_t scalelight32[LIGHTLEVELS][MAXLIGHTSCALE32];
const lighttable_t* (*scalelight)[MAXLIGHTSCALE] = defaultscalelight;

namespace {

// The view width the angle tables were built for: the focal length alone
// does not tell two widths apart when their centres give the same length.
int32_t lastmappingwidth = -1;

int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A row pointer of a screen, or none when that screen does not exist.
template <class T>
T* RowOf(T* base, int32_t row, int32_t width) {
  return base ? base + ptrdiff_t(row) * width : nullptr;
}


}  // namespace

void R_SetViewSize() {
  // A level the allow settings keep out is replaced, and the player is told
  // which setting keeps it out.
  if (!allowlowdetails && detaillevel < 2) {
    I_Warning("R_SetViewSize(): detaillevel %d needs allowlowdetails 1, using 2.\r\n", detaillevel);
    detaillevel = 2;
  }
  if (!allowhidetails && detaillevel > 3) {
    // Falls back to the lowest level still allowed. Unlike the range check below, this changes the
    // setting itself.
    const int32_t used = allowlowdetails ? 0 : 2;
    I_Warning("R_SetViewSize(): detaillevel %d needs allowhidetails 1, using %d.\r\n", detaillevel, used);
    detaillevel = used;
  }
  // A level or a size that no table knows is not applied: the last one
  // applied (or the default) stays in use, and the setting keeps its text.
  int32_t detail = detaillevel, blocks = screenblocks;
  if (detail < 0 || detail > 5) {
    detail = setdetail >= 0 ? setdetail : 3;
    I_Warning("R_SetViewSize(): detaillevel %d is out of range, using %d.\r\n", detaillevel, detail);
  }
  // Sizes 12 and 13 are whole-screen views too, with less of the heads-up
  // display over them.
  if (blocks < 3 || blocks > 13) {
    blocks = setblocks >= 3 ? setblocks : 10;
    I_Warning("R_SetViewSize(): screenblocks %d is out of range, using %d.\r\n", screenblocks, blocks);
  }
  // Compares the replaced values, so a setting that stays out of range does not ask for a new
  // set-up on each call.
  if (setblocks == blocks && setdetail == detail) return;
  if (setdetail != detail) palettetablesdirty = true;
  setsizeneeded = true;
  setblocks = blocks;
  setdetail = detail;
}

void R_ExecuteSetViewSize() {
  setsizeneeded = false;
  const int32_t W = soft_screenwidth, H = soft_screenheight;
  if (setblocks > 10) {
    scaledviewwidth = W;
    viewheight = H;
  } else if (setblocks == 10) {
    scaledviewwidth = W;
    viewheight = V_ScaleY(169);
  } else {
    // Both sides are cut down to a multiple of 8: a scaled height of 169 at size 7 gives 118, then
    // 112.
    scaledviewwidth = (W * setblocks / 10) & ~7;
    viewheight = (V_ScaleY(169) * setblocks / 10) & ~7;
  }
  scaledviewwidth = ClampInt(scaledviewwidth, 0, MAXWIDTH);
  viewheight = ClampInt(viewheight, 0, MAXHEIGHT);
  viewwidth = scaledviewwidth;
  centery = viewheight / 2;
  centerx = viewwidth / 2;
  centerxfrac = centerx << FRACBITS;
  centeryfrac = centery << FRACBITS;

  fovfactor = R_Fake3DZoomFactor(viewplayer) * R_WideScreenFactor();
  projection = DoubleToFixed(centerx / fovfactor);
  // Corrects for screens not shaped like 320 x 200. A full-width view gives 160 at 320 x 200 and
  // 864 at 1920 x 1080, where centerx is 960. The division by W comes before the shift, so the
  // value is a whole number of pixels.
  projectiony = W > 0 ? ((int32_t((int64_t(H) * centerx * 320) / 200) / W) << FRACBITS) : 0;

  // Separate from setdetail so that a change of size alone does not choose the drawers again.
  if (setdetail != lastdetail) {
    lastdetail = setdetail;
    R_SetDetailDrawers();
    if (setdetail < 3) I_InitColorPairs();
  }
  R_InitBuffer(scaledviewwidth, viewheight);
  R_InitTextureMapping();

  pspriteyscale = W > 0 ? DoubleToFixed(double(H) * viewwidth / W / 200) : 0;
  if (excludewidescreenplayersprites)
    pspritescale = fixed_t(std::nearbyint(double(centerx << FRACBITS) / 160));
  else
    pspritescale = DoubleToFixed(centerx / R_WideScreenFactor() / 160);
  pspriteiscale = FixedDivInt(FRACUNIT, pspritescale);

  // Clip limits that leave a whole column open: the first row below the view and the row above it.
  for (int32_t x = 0; x < viewwidth; x++) {
    screenheightarray[x] = int16_t(viewheight);
    negonearray[x] = -1;
  }
  R_InitRowSlopes();

  // The reciprocal of the cosine undoes the shortening of distances towards the sides of the view.
  for (int32_t x = 0; x < viewwidth; x++) {
    const fixed_t c = precisecosine[xtoviewangle[x] >> 16];
    distscale[x] = FixedDivInt(FRACUNIT, c < 0 ? -c : c);
  }

  const int32_t vw = viewwidth > 0 ? viewwidth : 1;
  for (int32_t i = 0; i < LIGHTLEVELS; i++) {
    const int32_t startmap = ((LIGHTLEVELS - 1 - i) * 2 * NUMCOLORMAPS) / LIGHTLEVELS;
    for (int32_t j = 0; j < MAXLIGHTSCALE; j++) {
      // Scaling j by W / vw gives a small view the same light as a full-width one, where the same
      // wall covers more columns. With 16 light levels and 32 maps, the darkest level starts at 60
      // and stays clamped to map 31 until the scaled j reaches 58.
      const int32_t level = ClampInt(startmap - ((j * W / vw) / 2), 0, NUMCOLORMAPS - 1);
      defaultscalelight[i][j] = basecolormaps ? basecolormaps + level * 256 : nullptr;
      scalelightfog[i][j] = fogmaps ? fogmaps + level * 256 : nullptr;
    }
  }
  if (setdetail >= 3)
    for (int32_t i = 0; i < LIGHTLEVELS; i++) {
      const int32_t start = ((LIGHTLEVELS - 1 - i) * 2 * 65536) / LIGHTLEVELS;
      for (int32_t j = 0; j < MAXLIGHTSCALE32; j++) {
        // The same ramp in finer steps: a start of 8192 and a scaled j of 256 give v = 4096, so a
        // light of 61440.
        const int32_t v = start - int32_t(int64_t(j) * W / vw) * 16;
        scalelight32[i][j] = v < 0 ? 65536 : (v >= 65536 ? 1 : 65536 - v);
      }
    }
  R_UpdateCustomColormapLightTables();
}

void R_InitRowSlopes() {
  for (int32_t y = 0; y < viewheight; y++) {
    // Measured at the middle of the row, so dy is at least half a pixel and the division never
    // meets zero.
    int32_t dy = (y - centery) * FRACUNIT + FRACUNIT / 2;
    if (dy < 0) dy = -dy;
    yslope[y] = FixedDivInt(projectiony, dy);
    // The eight rows nearest the centre are treated as four pixels away. With projectiony at 160,
    // row centery has slope 320 but clamped slope 40.
    yslopeclamped[y] = dy < 0x40000 ? FixedDivInt(projectiony, 0x40000) : yslope[y];
  }
}

// ylookup and ylookup32 hold raw pointers into the screens, so this must run again whenever those
// buffers are replaced.
void R_InitBuffer(int32_t width, int32_t height) {
  const int32_t W = soft_screenwidth;
  viewwindowx = (W - width) / 2;
  for (int32_t x = 0; x < width; x++) columnofs[x] = viewwindowx + x;
  // A full-width view starts at the top; a smaller one is centred in the area above the status
  // bar.
  viewwindowy = width == W ? 0 : (V_ScaleY(169) - height) / 2;
  for (int32_t y = 0; y < height; y++) {
    ylookup[y] = RowOf(screens[0].data, viewwindowy + y, W);
    ylookup32[y] = RowOf(screen32, viewwindowy + y, W);
  }
  // Rows past the view name rows of the current frame, or nothing past the
  // screen: never a frame that a resize freed.
  for (int32_t y = height; y < MAXHEIGHT; y++) {
    const bool onscreen = viewwindowy + y < soft_screenheight;
    ylookup[y] = onscreen ? RowOf(screens[0].data, viewwindowy + y, W) : nullptr;
    ylookup32[y] = onscreen ? RowOf(screen32, viewwindowy + y, W) : nullptr;
  }
}

void R_InitTextureMapping() {
  if (fovfactor == 1.0)
    fieldofview = 2048;
  else
    fieldofview = int32_t(std::nearbyint(std::atan(fovfactor) * 8192 / 3.141592657));
  // Entry 2048 is the middle of the tangent table, angle zero, so this picks the tangent of half
  // the field of view.
  const int32_t tangent = ClampInt(2048 + fieldofview / 2, 0, FINETANGENTSIZE - 1);
  const fixed_t focallength = FixedDivInt(centerxfrac, finetangent[tangent]);
  // The angle tables depend only on these two values, so they are still valid here.
  if (focallength == lastfocallength && viewwidth == lastmappingwidth) return;
  lastfocallength = focallength;
  lastmappingwidth = viewwidth;

  for (int32_t i = 0; i < FINEANGLES / 2; i++) {
    const fixed_t t = finetangent[i];
    int32_t x;
    if (t > FRACUNIT * 2) {
      x = -1;
    } else if (t < -FRACUNIT * 2) {
      x = viewwidth + 1;
    } else {
      // Adding FRACUNIT - 1 rounds a fraction up to the next column. The results -1 and viewwidth
      // + 1 mark angles outside the view.
      x = (centerxfrac - FixedMulInt(t, focallength) + FRACUNIT - 1) / FRACUNIT;
      if (x < -1)
        x = -1;
      else if (x > viewwidth + 1)
        x = viewwidth + 1;
    }
    viewangletox[i] = x;
  }
  for (int32_t x = 0; x <= viewwidth; x++) {
    // Finds the first angle whose column is not right of x; columns fall as i rises, because the
    // tangent grows.
    int32_t i = 0;
    while (i < FINEANGLES / 2 - 1 && viewangletox[i] > x) i++;
    xtoviewangle[x] = (angle_t(i) << ANGLETOFINESHIFT) - ANG90;
  }
  // Only now may the outside marks become real edges: done earlier, the search for x = viewwidth
  // would stop at angle 0.
  for (int32_t i = 0; i < FINEANGLES / 2; i++) {
    if (viewangletox[i] == -1)
      viewangletox[i] = 0;
    else if (viewangletox[i] == viewwidth + 1)
      viewangletox[i] = viewwidth;
  }
  clipangle = xtoviewangle[0];
}

// Map 0 gives 65536, map 8 gives 49152 and offset 8192 gives 0. A pointer outside the colormaps
// range is measured from fogmaps, so it must point there.
int32_t R_LightFromColormap32(const uint8_t* colormap) {
  if (!colormap) return -1;
  const ptrdiff_t offset =
      colormaps && colormap >= colormaps && colormap - colormaps <= 8192 ? colormap - colormaps : colormap - fogmaps;
  return 65536 - int32_t(((offset / 256) * 65536) / 32);
}

// The 32-bit tables have one colour for each byte of the 8-bit maps, so the same offset serves
// both. Fixed colormap 32 overrides whatever pointer is passed.
const uint32_t* R_GetColormap32(const uint8_t* colormap) {
  if (fixedcolormapnum == 32) return inversecolormap32;
  if (!colormap) return basecolormaps32 + 6 * 256;
  if (colormaps && colormap >= colormaps && colormap - colormaps <= 8192) return basecolormaps32 + (colormap - colormaps);
  return fogmaps32 + (colormap - fogmaps);
}

void R_ColormapScreenRun(int32_t offset, int32_t count, int32_t screennum, int32_t level) {
  if (!colormaps || screennum < 0 || screennum >= NUMSCREENS || !screens[screennum].data) return;
  if (level < 0 || level >= colormapslength / 256) return;
  const int32_t size = V_GetScreensSize(screennum);
  if (offset < 0) offset = 0;
  // Comparing with the room left avoids overflow in offset + count. An offset past the end makes
  // count negative, and the loop does nothing.
  if (count > size - offset) count = size - offset;
  const uint8_t* map = colormaps + level * 256;
  uint8_t* p = screens[screennum].data + offset;
  for (int32_t i = 0; i < count; i++) p[i] = map[p[i]];
}

