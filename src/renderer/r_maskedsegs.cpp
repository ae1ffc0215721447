/*
 * Draws the see-through middle textures of two-sided walls after the seg loop has recorded, per
 * screen column, which texture column each needs. R_DrawRemainingMaskedSegs walks the draw segs
 * and hands those with such a list to R_RenderMaskedSegRange, which sets up light source, clipping
 * and texture height once, then steps the scale across the range and passes each column to a
 * masked drawer. A drawn column is marked in the seg's own list, so parts of a seg may be drawn
 * beforehand without being repeated.
 */
#include "renderer/r_maskedsegs.h"

#include "Base/m_defaults.h"
#include "play/p_level.h"
#include "renderer/r_bsp.h"
#include "renderer/r_data.h"
#include "renderer/r_detail.h"
#include "renderer/r_draw.h"
#include "renderer/r_frame.h"
#include "renderer/r_geometry.h"
#include "renderer/r_segs.h"
#include "renderer/r_stages.h"
#include "renderer/r_things.h"
#include "renderer/r_view.h"
#include "renderer/segloops/r_drawsegbuckets.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"

namespace {

// The posts of a composite column in the picture-column form the masked
// column drawer reads (rows past 254 are left out).
const uint8_t* CompositeColumnPosts(int32_t tex, int32_t col) {
  // One buffer serves all calls, so the result holds only until the next call.
  static uint8_t buffer[8192];
  const std::vector<texpost_t> posts = R_GetCompositePosts(tex, col);
  const uint8_t* texels = R_GetTextureColumn(tex, col);
  size_t at = 0;
  for (const texpost_t& p : posts) {
    if (p.top > 254 || p.length <= 0) continue;
    // Posts are cut to end at row 254: one at 200 with length 100 keeps 55 rows.
    const int32_t length = p.length > 255 - p.top ? 255 - p.top : p.length;
    // The 5 bytes are top, length, two padding bytes and the closing 255.
    if (at + size_t(length) + 5 > sizeof buffer) break;
    buffer[at++] = uint8_t(p.top);
    buffer[at++] = uint8_t(length);
    buffer[at++] = 0;
    for (int32_t i = 0; i < length; i++) buffer[at++] = texels[p.top + i];
    buffer[at++] = 0;
  }
  buffer[at] = 255;
  return buffer;
}

// The posts of texture column col: a patch column's own (the texture column
// source begins 3 bytes into its first post), or a composite's rebuilt.
const uint8_t* MaskedColumnPosts(int32_t tex, int32_t col) {
  const int32_t width = texturewidth[size_t(tex)];
  // Wraps negative columns too: -1 in a texture 64 wide gives 63.
  const int32_t c = ((col % width) + width) % width;
  if (texturecolumnlump[size_t(tex)][size_t(c)] >= 0) return R_GetTextureColumn(tex, c) - 3;
  return CompositeColumnPosts(tex, c);
}

fixed_t ScaleAt(const drawseg_t* ds, int32_t x) {
  if (ds->usefloatscale) return fixed_t(int64_t(double(x - ds->x1) * ds->scalestepf + ds->scale1f));
  // Unsigned arithmetic lets an overflow wrap instead of being undefined.
  return fixed_t(uint32_t(ds->scale1) + uint32_t(x - ds->x1) * uint32_t(ds->scalestep));
}

}  // namespace

void R_RenderMaskedSegRange(drawseg_t* ds, int32_t x1, int32_t x2) {
  if (!ds || !ds->maskedtexturecol || !ds->curline || !ds->curline->sidedef) return;
  curline = ds->curline;
  frontsector = curline->frontsector;
  backsector = curline->backsector;
  const side_t* side = curline->sidedef;
  const line_t* line = curline->linedef;
  if (!frontsector || !backsector || !line || side->midtexture <= 0 || side->midtexture >= numtextures) return;
  const int32_t texture = texturetranslation[size_t(side->midtexture)];
  if (texture <= 0 || texture >= numtextures || texturewidth[size_t(texture)] <= 0) return;
  // The early returns all lie above this line, so the switch-off here is matched by
  // R_EnableExpandedColumns at the end.
  R_DisableExpandedColumns();
  R_GetColumn(texture, 0);
  const drawfunc_t savedcolfunc = colfunc;
  // Hi-res mode: a loaded high-resolution replacement in 32-bit colour is
  // drawn from its own texels, not from the 8-bit posts.
  const bool hires = videomode32 && textures[size_t(texture)]->external > 1 && maskedhirescolfunc;
  colfunc = (line->renderflags & RF_TRANSLUCENT) ? avgcolfunc : (hires ? maskedhirescolfunc : maskedcolfunc);

  sector_t tempsec;
  const sector_t* lit = R_FakeFlat(frontsector, &tempsec, nullptr, nullptr, false);
  int32_t light = 0;
  bool fog = false;
  R_WallLightsOf(lit, walllights, light, fog);
  dc_lightnum = light;
  dc_fog = fog;

  maskedtexturecol = ds->maskedtexturecol;
  if (ds->usefloatscale)
    rw_scalestepf = ds->scalestepf;
  else
    rw_scalestep = ds->scalestep;
  spryscale = ScaleAt(ds, x1);
  mfloorclip = ds->sprbottomclip ? ds->sprbottomclip : screenheightarray;
  mceilingclip = ds->sprtopclip ? ds->sprtopclip : negonearray;

  // dc_texturemid is the height of the texture's top above the eye. With floors at 0 and 16, a
  // texture 128 high and viewz 41, ML_DONTPEGBOTTOM gives 16 + 128 - 41 = 103; without the flag
  // the texture hangs from the lower ceiling.
  if (line->flags & ML_DONTPEGBOTTOM) {
    const fixed_t floor = frontsector->floorheight > backsector->floorheight ? frontsector->floorheight
                                                                             : backsector->floorheight;
    dc_texturemid = floor + textureheight[size_t(texture)] - viewz;
  } else {
    const fixed_t ceiling = frontsector->ceilingheight < backsector->ceilingheight ? frontsector->ceilingheight
                                                                                   : backsector->ceilingheight;
    dc_texturemid = ceiling - viewz;
  }
  dc_texturemid += side->rowoffset;
  const double m = dc_texturemid / 65536.0;
  const double height = textureheight[size_t(texture)] / 65536.0;

  if (fixedcolormap) {
    dc_colormap = fixedcolormap;
    if (videomode32) {
      dc_colormap32 = R_GetColormap32(dc_colormap);
      dc_light32 = fixedcolormapnum == 32 ? -1 : R_LightFromColormap32(dc_colormap);
    }
  }
  for (dc_x = x1; dc_x <= x2; dc_x++) {
    const int16_t v = maskedtexturecol[dc_x];
    if (v != MASKEDCOLUMNDONE) {
      if (!fixedcolormap) {
        if (!forcecolormaps) {
          // Above 256.0 the product with 320 could overflow 32 bits, so the division comes first,
          // at some loss of precision. A scale of 1.0 at width 640 gives entry 2048 * 320 / 640 =
          // 1024.
          int32_t i = spryscale <= 0x1000000 ? ((spryscale >> 5) * 320) / soft_screenwidth
                                             : ((spryscale >> 5) / soft_screenwidth) * 320;
          i = i < 0 ? 0 : (i > MAXLIGHTSCALE32 - 1 ? MAXLIGHTSCALE32 - 1 : i);
          dc_light32 = scalelight32[light][i];
        }
        int32_t index = ((spryscale >> 12) * 320) / soft_screenwidth;
        index = index < 0 ? 0 : (index > MAXLIGHTSCALE - 1 ? MAXLIGHTSCALE - 1 : index);
        dc_colormap = walllights[index];
        if (videomode32) {
          dc_colormap32 = R_GetColormap32(dc_colormap);
          if (forcecolormaps) dc_light32 = R_LightFromColormap32(dc_colormap);
        }
      }
      const double s = spryscale / 65536.0;
      const double top = centery - s * m;
      // Beyond skipping columns off the screen, these bounds keep top * 65536 within 32 bits and
      // the division below off zero. A column skipped here is not marked as done.
      if (spryscale > 0 && top + s * height >= 0 && top <= 2.0 * soft_screenheight && top >= -32000) {
        sprtopscreen = fixed_t(int64_t(top * 65536.0));
        dc_iscale = fixed_t(0xFFFFFFFFu / uint32_t(spryscale));
        dc_subcolumn = 0;
        // Entries count eighths of a texture column: 83 is column 10, eighth 3.
        dc_subcolumnraw = v & 7;
        if (hires) {
          R_GetColumn(texture, v >> 3);
          R_DrawMaskedColumnHires(textureheight[size_t(texture)] >> FRACBITS, spryscale);
        } else {
          R_DrawMaskedColumn(MaskedColumnPosts(texture, v >> 3), spryscale, nullptr, 0, 0x7FFFFFFF);
        }
        maskedtexturecol[dc_x] = MASKEDCOLUMNDONE;
      }
    }
    // Skipped columns step the scale as well, or those after them would be drawn at the wrong
    // size.
    spryscale = ds->usefloatscale ? ScaleAt(ds, dc_x + 1) : fixed_t(uint32_t(spryscale) + uint32_t(rw_scalestep));
  }
  colfunc = savedcolfunc;
  R_EnableExpandedColumns();
}

void R_DrawRemainingMaskedSegs() {
  // Goes from the last draw seg stored to the first, so that far walls are painted before near
  // ones.
  for (int32_t i = ds_p - 1; i >= 0; i--) {
    R_Draw3DFloorSide(drawsegs[i], drawsegs[i]->x1, drawsegs[i]->x2);
    if (drawsegs[i]->maskedtexturecol) R_RenderMaskedSegRange(drawsegs[i], drawsegs[i]->x1, drawsegs[i]->x2);
  }
}
