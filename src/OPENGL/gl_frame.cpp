// The frame of the OpenGL program's 3D view.
#include <algorithm>
#include <cmath>

#include "Base/m_defaults.h"
#include "OPENGL/gl_bsp.h"
#include "OPENGL/gl_clipper.h"
#include "OPENGL/gl_planes.h"
#include "OPENGL/gl_scene.h"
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
#include "resources/r_2dservices.h"

int32_t glabslookdir = 0;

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
}

}  // namespace glbuild
