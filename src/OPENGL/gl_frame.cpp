// The frame of the OpenGL program's 3D view.
#include <algorithm>
#include <cmath>

#include "Base/m_defaults.h"
#include "OPENGL/gl_bsp.h"
#include "OPENGL/gl_clipper.h"
#include "OPENGL/gl_planes.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_screenroutines.h"
#include "OPENGL/gl_view.h"
#include "game/d_net.h"
#include "play/d_player.h"
#include "play/p_maputl.h"
#include "play/p_mobj_h.h"
#include "renderer/r_colormap.h"
#include "renderer/r_frame.h"
#include "renderer/r_geometry.h"
#include "renderer/r_main.h"
#include "renderer/r_stages.h"
#include "renderer/r_view.h"
#include "resources/i_resolution.h"
#include "resources/r_2dservices.h"

int32_t glabslookdir = 0;
fixed_t glweaponxscale = 0, glweaponyscale = 0, glweaponixscale = 0;

namespace {

fixed_t Nearest(double x) { return fixed_t(std::nearbyint(x)); }

}  // namespace

namespace glbuild {

void R_ExecuteSetViewSize() {
  setsizeneeded = false;
  const glviewsize_t size = glh_ViewSize(setblocks, gl_screenwidth, gl_screenheight);
  const int32_t width = size.width, height = size.height;
  scaledviewwidth = viewwidth = width;
  viewheight = height;
  centery = height / 2;
  centerx = width / 2;
  centerxfrac = centerx << FRACBITS;
  centeryfrac = centery << FRACBITS;

  glh_widescreenfactor = R_WideScreenFactor();
  projection = Nearest(centerx / glh_widescreenfactor * 65536);
  projectiony = gl_screenwidth > 0 ? (gl_screenheight * centerx * 320 / 200 / gl_screenwidth) << FRACBITS : 0;

  if (glviewhooks.InitViewWindow) glviewhooks.InitViewWindow(width, height);
  R_InitTextureMapping();

  glweaponxscale = Nearest(centerx / glh_widescreenfactor * 65536 / 160);
  glweaponyscale = gl_screenwidth > 0 ? Nearest(double(gl_screenheight) * width / gl_screenwidth * 65536 / 200) : 0;
  glweaponixscale = glweaponxscale ? FixedDivInt(FRACUNIT, glweaponxscale) : 0;
  pspriteyscale = glweaponyscale;
  pspritescale = excludewidescreenplayersprites ? Nearest(double(centerx << FRACBITS) / 160)
                                                : Nearest(centerx / R_WideScreenFactor() * 65536 / 160);
  pspriteiscale = pspritescale ? FixedDivInt(FRACUNIT, pspritescale) : 0;

  for (int32_t x = 0; x < width && x < MAXWIDTH; x++) screenheightarray[x] = int16_t(height);

  const int32_t widthratio = width > 0 ? gl_screenwidth / width : 1;
  for (int32_t i = 0; i < LIGHTLEVELS; i++) {
    for (int32_t j = 0; j < MAXLIGHTSCALE; j++) {
      int32_t level = ((960 - 64 * i) >> 4) - j * gl_screenwidth / (width > 0 ? width : 1) / 2;
      level = level < 0 ? 0 : (level > NUMCOLORMAPS - 1 ? NUMCOLORMAPS - 1 : level);
      defaultscalelight[i][j] = basecolormaps ? basecolormaps + level * 256 : nullptr;
      scalelightfog[i][j] = fogmaps ? fogmaps + level * 256 : nullptr;
    }
  }
  if (detaillevel > 2) {
    for (int32_t i = 0; i < LIGHTLEVELS; i++)
      for (int32_t j = 0; j < MAXLIGHTSCALE32; j++) {
        const int32_t m = ((0x1E0000 - (i << 17)) >> 4) - j * widthratio * 16;
        scalelight32[i][j] = m < 0 ? 65536 : (m < 65536 ? 65536 - m : 1);
      }
  }
  if (glviewhooks.UpdateCustomColormapLightTables) glviewhooks.UpdateCustomColormapLightTables();
}

}  // namespace glbuild


namespace glbuild {

void R_SetupFrame(player_t* player) {
  R_SetViewPoint(player, false);

  const int32_t pitch = player->lookdir16;
  glabslookdir = 0;
  if (zaxisshift && (pitch != 0 || zshiftrefresh) && viewangleoffset == 0) {
    const int32_t blocks = std::min(screenblocks, 11);
    const int32_t row =
        int32_t(std::nearbyint((double(pitch) * blocks / 16 * gl_screenheight / 1000 + viewheight) / 2));
    if (row != centery) {
      centery = row;
      centeryfrac = row << FRACBITS;
    }
    glabslookdir = std::abs(player->lookdir);
  }
  zshiftrefresh = false;

  viewsin = precisesine[viewangle >> 16];
  viewcos = precisecosine[viewangle >> 16];

  fixedcolormapnum = player->fixedcolormap;
  fixedcolormap = fixedcolormapnum && colormaps ? colormaps + 256 * fixedcolormapnum : nullptr;
  for (const uint8_t*& row : fixedwalllights) row = fixedcolormap;
  validcount++;
}

void R_RenderPlayerView(player_t* player) {
  glbuild::R_SetupFrame(player);
  R_ClearVisplanes();
  R_ClearSprites();
  glh_StartDrawScene();
  NetUpdate();
  glh_ClipperStartFrame();
  R_RenderBSPNode(numnodes - 1);
  NetUpdate();
  glh_DrawScene();
  NetUpdate();
  glh_EndDrawScene();
  NetUpdate();
  // The save menu's thumbnail is the view just drawn.
  if (menuscreenshotrequest) glbuild::MN_TakeMenuScreenshot();
}

}  // namespace glbuild
