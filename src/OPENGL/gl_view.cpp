#include "OPENGL/gl_view.h"

#include <cmath>

#include "Base/c_cmds.h"
#include "Base/c_con.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_tmp.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "renderer/r_colormap.h"
#include "renderer/r_view.h"
#include "resources/r_2dservices.h"

double glh_widescreenfactor = 1.0;
fixed_t glweaponxscale = 0, glweaponyscale = 0, glweaponixscale = 0;
glviewhooks_t glviewhooks;

namespace {

fixed_t Nearest(double x) { return fixed_t(std::nearbyint(x)); }

// "Current setting: <name> = <TRUE|FALSE>." after the value read as a
// boolean (anything else keeps it).
void BoolSetting(const std::string& parm, bool& setting, const char* name) {
  if (!parm.empty()) setting = C_StrToBool(parm, setting) != 0;
  PrintText(FormatText("Current setting: %s = %s.\r\n", name, setting ? "TRUE" : "FALSE"));
}

}  // namespace

glviewsize_t glh_ViewSize(int32_t blocks, int32_t screenwidth, int32_t screenheight) {
  if (blocks > 10) return {screenwidth, screenheight};
  if (blocks == 10) return {screenwidth, int32_t(std::trunc(double(screenheight) * 169.0 / 200.0))};
  return {(screenwidth * blocks / 10) & ~7, (int32_t(std::trunc(double(screenheight) * 169.0 / 2000.0)) * blocks) & ~7};
}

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

void GL_CmdFullScreen(const std::string& parm) {
  if (!parm.empty()) {
    const bool wanted = C_StrToBool(parm, gl_fullscreen) != 0;
    if (wanted != gl_fullscreen && glviewhooks.ChangeFullScreen) glviewhooks.ChangeFullScreen(wanted);
  }
  PrintText(FormatText("Current setting: fullscreen = %s\r\n", gl_fullscreen ? "true." : "false."));
}

void GL_CmdExtremeFlatFiltering(const std::string& parm) {
  if (!parm.empty()) {
    const std::string upper = UpperCaseText(parm);
    if (upper == "EXTREME")
      extremeflatfiltering = true;
    else if (upper == "NORMAL")
      extremeflatfiltering = false;
    else
      extremeflatfiltering = C_StrToBool(parm, extremeflatfiltering) != 0;
  }
  PrintText(FormatText("Current setting: extremeflatfiltering = %s.\r\n", extremeflatfiltering ? "EXTREME" : "NORMAL"));
}

void GL_CmdTexturePaletteEffects(const std::string& parm) {
  BoolSetting(parm, use32bittexturepaletteeffects, "32bittexturepaletteeffects");
}
void GL_CmdFuzzEffect(const std::string& parm) { BoolSetting(parm, use32bitfuzzeffect, "use32bitfuzzeffect"); }
void GL_CmdDither8BitTransparency(const std::string& parm) {
  BoolSetting(parm, diher8bittransparency, "diher8bittransparency");
}

void GL_CmdResetCache(const std::string&) {
  Z_FreeTags(101, 101);
  PrintText("Texture cache reset\r\n");
}

void GL_WebPageLeaveFullScreen() {
  if (gl_fullscreen && glviewhooks.ChangeFullScreen) glviewhooks.ChangeFullScreen(false);
}

void GL_RegisterRendererCommands() {
  C_AddCmd("fullscreen", [](const std::string& p, const std::string&) { GL_CmdFullScreen(p); });
  C_AddCmd("extremeflatfiltering", [](const std::string& p, const std::string&) { GL_CmdExtremeFlatFiltering(p); });
  C_AddCmd("32bittexturepaletteeffects, use32bittexturepaletteeffects",
           [](const std::string& p, const std::string&) { GL_CmdTexturePaletteEffects(p); });
  C_AddCmd("use32bitfuzzeffect", [](const std::string& p, const std::string&) { GL_CmdFuzzEffect(p); });
  C_AddCmd("diher8bittransparency", [](const std::string& p, const std::string&) { GL_CmdDither8BitTransparency(p); });
  C_AddCmd("resetcache, resettexturecache", [](const std::string& p, const std::string&) { GL_CmdResetCache(p); });
  C_SetWebPageFullScreenHook(GL_WebPageLeaveFullScreen);
}
