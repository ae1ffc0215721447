// The frame of the OpenGL program's 3D view: the view size, the frame's
// view point and the sequence of the scene.
#include <algorithm>
#include <cmath>

#include "Base/i_io.h"
#include "Base/m_framesplit.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_bsp.h"
#include "OPENGL/gl_clipper.h"
#include "OPENGL/gl_planes.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_screenroutines.h"
#include "OPENGL/gl_sectorfields.h"
#include "OPENGL/gl_view.h"
#include "game/d_net.h"
#include "play/d_player.h"
#include "play/p_maputl.h"
#include "play/p_mobj_h.h"
#include "renderer/r_aspect.h"
#include "renderer/r_geometry.h"
#include "renderer/r_viewpoint.h"
#include "resources/i_resolution.h"
#include "resources/r_2dservices.h"

int32_t glabslookdir = 0;
fixed_t glweaponxscale = 0, glweaponyscale = 0, glweaponixscale = 0;
int32_t glscaledviewwidth = 0;
int32_t glcenterx = 0, glcentery = 0;
fixed_t glcenterxfrac = 0, glcenteryfrac = 0;
fixed_t glprojection = 0, glprojectiony = 0;
fixed_t glviewsin = 0, glviewcos = 0;
int32_t glfixedcolormapnum = 0;
const uint8_t* glfixedcolormap = nullptr;
const uint8_t* glfixedwalllights[48];
fixed_t glpspritescale = 0, glpspriteiscale = 0, glpspriteyscale = 0;
bool glzshiftrefresh = false;
// The size R_SetViewSize last accepted, -1 until its first call; R_ExecuteSetViewSize falls back
// to screenblocks while it is negative.
int32_t glsetblocks = -1;
int16_t glscreenheightarray[GL_MAXVIEWWIDTH];
uint8_t glscalelightrow[GL_LIGHTLEVELS][GL_MAXLIGHTSCALE];
int32_t glscalelight32[GL_LIGHTLEVELS][GL_MAXLIGHTSCALE32];

namespace {

fixed_t Nearest(double x) { return fixed_t(std::nearbyint(x)); }

}  // namespace

namespace glbuild {

// Only records the request: sizes from 3 to 13 are accepted, and anything else keeps the last
// accepted size, or 10 when there is none. The work is left to R_ExecuteSetViewSize, signalled by
// setsizeneeded; an unchanged size raises no signal.
void R_SetViewSize() {
  int32_t blocks = screenblocks;
  if (blocks < 3 || blocks > 13) {
    blocks = glsetblocks >= 3 ? glsetblocks : 10;
    I_Warning("R_SetViewSize(): screenblocks %d is out of range, using %d.\r\n", screenblocks, blocks);
  }
  if (glsetblocks == blocks) return;
  setsizeneeded = true;
  glsetblocks = blocks;
}

// Rebuilds what is derived from the view size. The centre comes first because the projection and
// sprite scales below are computed from it.
void R_ExecuteSetViewSize() {
  setsizeneeded = false;
  const glviewsize_t size = glh_ViewSize(glsetblocks >= 0 ? glsetblocks : screenblocks, gl_screenwidth, gl_screenheight);
  const int32_t width = size.width, height = size.height;
  glscaledviewwidth = viewwidth = width;
  viewheight = height;
  glcentery = height / 2;
  glcenterx = width / 2;
  glcenterxfrac = glcenterx << FRACBITS;
  glcenteryfrac = glcentery << FRACBITS;

  glh_widescreenfactor = R_WideScreenFactor();
  // The half width over the widescreen factor in 16.16: a centre of 320 at factor 1 gives 320 *
  // 65536 = 20971520.
  glprojection = Nearest(glcenterx / glh_widescreenfactor * 65536);
  // Whole-number arithmetic, multiplied before it is divided to keep precision: a 640 x 400 window
  // with centre 320 gives 400 * 320 * 320 / 200 / 640 = 320, then shifted to 16.16.
  glprojectiony = gl_screenwidth > 0 ? (gl_screenheight * glcenterx * 320 / 200 / gl_screenwidth) << FRACBITS : 0;

  if (glviewhooks.InitViewWindow) glviewhooks.InitViewWindow(width, height);
  if (glviewhooks.InitTextureMapping) glviewhooks.InitTextureMapping();

  glweaponxscale = Nearest(glcenterx / glh_widescreenfactor * 65536 / 160);
  glweaponyscale = gl_screenwidth > 0 ? Nearest(double(gl_screenheight) * width / gl_screenwidth * 65536 / 200) : 0;
  glweaponixscale = glweaponxscale ? FixedDivInt(FRACUNIT, glweaponxscale) : 0;
  glpspriteyscale = glweaponyscale;
  glpspritescale = excludewidescreenplayersprites ? Nearest(double(glcenterx << FRACBITS) / 160)
                                                : Nearest(glcenterx / R_WideScreenFactor() * 65536 / 160);
  glpspriteiscale = glpspritescale ? FixedDivInt(FRACUNIT, glpspritescale) : 0;

  for (int32_t x = 0; x < width && x < GL_MAXVIEWWIDTH; x++) glscreenheightarray[x] = int16_t(height);

  const int32_t safewidth = width > 0 ? width : 1;
  for (int32_t i = 0; i < GL_LIGHTLEVELS; i++)
    for (int32_t j = 0; j < GL_MAXLIGHTSCALE; j++) {
      // The scale step is widened by window width over view width, so scale 5 in a half-width view
      // gets the level of scale 10 in a full one. At i = 4, j = 10 and full width the level is 44
      // - 5 = 39 before the clamp.
      const int32_t level = ((960 - 64 * i) >> 4) - j * gl_screenwidth / safewidth / 2;
      glscalelightrow[i][j] = uint8_t(std::clamp(level, 0, GL_NUMCOLORMAPS - 1));
    }
  if (detaillevel > 2) {
    for (int32_t i = 0; i < GL_LIGHTLEVELS; i++)
      for (int32_t j = 0; j < GL_MAXLIGHTSCALE32; j++) {
        const int32_t m = ((0x1E0000 - (i << 17)) >> 4) - (j * gl_screenwidth / safewidth) * 16;
        glscalelight32[i][j] = m < 0 ? 65536 : (m < 65536 ? 65536 - m : 1);
      }
  }
  if (glviewhooks.UpdateCustomColormapLightTables) glviewhooks.UpdateCustomColormapLightTables();
}

void R_SetupFrame(player_t* player) {
  // The chase camera of this program only moves the view point.
  R_SetViewPoint(player);

  const int32_t pitch = player->lookdir16;
  glabslookdir = 0;
  if (zaxisshift && (pitch != 0 || glzshiftrefresh) && viewangleoffset == 0) {
    const int32_t blocks = std::min(screenblocks, 11);
    // A pitch of 160 with 10 blocks, a 400-pixel window and a 400-pixel view gives (100 * 400 /
    // 1000 + 400) / 2 = row 220, 20 below the middle.
    const int32_t row =
        int32_t(std::nearbyint((double(pitch) * blocks / 16 * gl_screenheight / 1000 + viewheight) / 2));
    if (row != glcentery) {
      glcentery = row;
      glcenteryfrac = row << FRACBITS;
    }
    glabslookdir = std::abs(player->lookdir);
    // The shift stays active for the frame after the view comes back to
    // level, which puts the centre row back.
    glzshiftrefresh = pitch != 0;
  } else {
    glzshiftrefresh = false;
  }

  glviewsin = PreciseSineTable[viewangle >> 16];
  // Cosine is read as sine a quarter turn on. The index is not wrapped, so the table has to run
  // that quarter past the full circle.
  glviewcos = PreciseSineTable[(viewangle >> 16) + PRECISEANGLES / 4];

  if (glviewhooks.SelectCustomColormap) glviewhooks.SelectCustomColormap(player);
  glfixedcolormapnum = player->fixedcolormap;
  glfixedcolormap = glfixedcolormapnum && colormaps ? colormaps + 256 * glfixedcolormapnum : nullptr;
  for (const uint8_t*& row : glfixedwalllights) row = glfixedcolormap;
  validcount++;
}

// Draws one frame in a fixed order: the view point is set up first because the BSP walk depends on
// it, the walk runs before glh_DrawScene, and the calls to NetUpdate between the stages keep
// network traffic serviced during a long frame.
void R_RenderPlayerView(player_t* player) {
  // A level whose set-up did not prepare it for the scene is prepared by
  // its first frame.
  if (!glh_SectorFieldsCurrent()) glh_PreprocessLevel();
  const FS_Stage stage(fs_setup);
  glbuild::R_SetupFrame(player);
  R_ClearVisplanes();
  if (glviewhooks.ClearSprites) glviewhooks.ClearSprites();
  glh_StartDrawScene();
  NetUpdate();
  glh_ClipperStartFrame();
  FS_Enter(fs_bsp);
  // The root is the last node in the array.
  glbuild::R_RenderBSPNode(numnodes - 1);
  if (glviewhooks.AddNearbyVoxelThings) glviewhooks.AddNearbyVoxelThings();
  NetUpdate();
  glh_DrawScene();
  NetUpdate();
  FS_Enter(fs_masked);
  glh_EndDrawScene();
  FS_Enter(fs_setup);
  NetUpdate();
  // The save menu's thumbnail is the view just drawn.
  if (menuscreenshotrequest) glbuild::MN_TakeMenuScreenshot();
}

}  // namespace glbuild
