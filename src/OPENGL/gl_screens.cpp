#include "OPENGL/gl_screens.h"

#include "OPENGL/gl_amlist.h"
#include "OPENGL/gl_automap.h"
#include "OPENGL/gl_display.h"
#include "OPENGL/gl_hud.h"
#include "OPENGL/gl_menu.h"
#include "OPENGL/gl_screen.h"
#include "OPENGL/gl_screenroutines.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_textures.h"
#include "OPENGL/gl_wipe.h"
#include "game/d_loop.h"

namespace {

// The flat and picture records of the texture manager in the 2D layer's
// terms.
void Describe(const gltexture_t& record, gl2dpicture_t& picture) {
  picture.realwidth = float(record.realwidth);
  picture.realheight = float(record.realheight);
  picture.usedu = record.pow2width > 0 ? float(record.usedwidth) / float(record.pow2width) : 1.0f;
  picture.usedv = record.pow2height > 0 ? float(record.usedheight) / float(record.pow2height) : 1.0f;
  picture.leftoffset = float(record.leftoffset);
  picture.topoffset = float(record.topoffset);
}

bool BindFlat2D(int32_t lump, gl2dpicture_t& picture) {
  gltexture_t* record = glh_SetupFlat(lump, false, -1);
  if (!record) return false;
  glh_BindFlat(record, -1);
  Describe(*record, picture);
  return true;
}

bool BindPatch2D(int32_t lump, bool releasepatch, int32_t variant, gl2dpicture_t& picture) {
  gltexture_t* record = glh_SetupLumpPatch(lump, releasepatch);
  if (!record) return false;
  glh_BindPatch(record, variant);
  Describe(*record, picture);
  return true;
}

}  // namespace

void GL_RegisterDisplayHooks() {
  // The wipe reads the frame top row first, the thumbnail bottom row first.
  glbuild::glwipe_readframe = [](uint32_t* pixels, int32_t width, int32_t height) {
    GL_ReadScreen32(pixels);
    GL_FlipScreenRows(pixels, width, height);
  };
  gl_readframebottomup = [](uint32_t* pixels, int32_t, int32_t) { GL_ReadScreen32(pixels); };
  gldisplayhooks.wipestartscreen = glbuild::Wipe_StartScreen;
  gldisplayhooks.wipeendscreen = glbuild::Wipe_EndScreen;
  gldisplayhooks.wipescreenwipe = glbuild::Wipe_ScreenWipe;
  gldisplayhooks.wipeexitfade = glbuild::Wipe_ExitFade;
  gldisplayhooks.wipepicture = [](int32_t& texwidth, int32_t& texheight) -> const uint32_t* {
    texwidth = glbuild::glwipe.texwidth;
    texheight = glbuild::glwipe.texheight;
    return glbuild::glwipe.fade;
  };
  gldisplayhooks.setmenuwipe = [](bool running) { wipeinprogress = running; };
  // The shared end-screen and automap drawers already run this program's
  // variants: only the end screen's picture is handed over.
  gldisplayhooks.endscreenpicture = []() -> const uint32_t* { return gl_endscreenpicture; };
  // The automap's marks through the 2D layer: kept in the cache, plain.
  glautomapservices.drawpatch = [](int32_t x, int32_t y, const void*, int32_t lump, float xscale, float yscale) {
    glh_DrawPatchGL(float(x), float(y), lump, yscale, xscale, 8, 0);
  };
  gl2dtextures.bindflat = BindFlat2D;
  gl2dtextures.bindpatch = BindPatch2D;
}

void GL_UnregisterDisplayHooks() {
  glbuild::glwipe_readframe = nullptr;
  gl_readframebottomup = nullptr;
  gldisplayhooks = {};
  glautomapservices.drawpatch = nullptr;
  gl2dtextures = {};
}

void GL_RegisterScreens() {
  GL_RegisterMenus();
  GL_RegisterHud();
  GL_RegisterAutomap();
  GL_RegisterScreenRoutines();
  glcompanions.initautomaplines = glh_InitAutomapLines;
  GL_RegisterDisplayHooks();
}
