/*
 * Turns a `screenblocks` value into a view window size and carries out console commands of the
 * OpenGL renderer. The setting commands change a value and then print the one now in force, so an
 * empty argument just reports it. Full screen is switched through glviewhooks, and nothing happens
 * while that hook is empty. GL_RegisterRendererCommands connects the commands to the console and
 * the full-screen pair to the web page commands.
 */
#include "OPENGL/gl_view.h"

#include <cmath>
#include <cstdlib>

#include "Base/c_cmds.h"
#include "Base/c_con.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_tmp.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "OPENGL/gl_textures.h"
#include "renderer/r_rendercmds.h"
#include "resources/r_2dservices.h"

double glh_widescreenfactor = 1.0;
glviewhooks_t glviewhooks;

namespace {

// "Current setting: <name> = <TRUE|FALSE>." after the value read as a
// boolean (anything else keeps it).
void BoolSetting(const std::string& parm, bool& setting, const char* name) {
  if (!parm.empty()) setting = C_StrToBool(parm, setting) != 0;
  PrintText(FormatText("Current setting: %s = %s.\r\n", name, setting ? "TRUE" : "FALSE"));
}

}  // namespace

// At 1920 x 1080, 10 blocks give 1080 * 169 / 200 = 912 rows, cut from 912.6. With 9 blocks the
// width is 1728, and the height takes 91 rows a block, 819 in all, which & ~7 lowers to 816.
glviewsize_t glh_ViewSize(int32_t blocks, int32_t screenwidth, int32_t screenheight) {
  if (blocks > 10) return {screenwidth, screenheight};
  if (blocks == 10) return {screenwidth, int32_t(std::trunc(double(screenheight) * 169.0 / 200.0))};
  return {(screenwidth * blocks / 10) & ~7, (int32_t(std::trunc(double(screenheight) * 169.0 / 2000.0)) * blocks) & ~7};
}


void GL_CmdFullScreen(const std::string& parm) {
  if (!parm.empty()) {
    const bool wanted = C_StrToBool(parm, gl_fullscreen) != 0;
    // The hook is called just for a real change. gl_fullscreen is not written here, so the line
    // printed below shows what the hook left in it.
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
  // Remembered so that asking for the value, or setting it to the same again, does not trigger the
  // change handler.
  const bool before = use32bittexturepaletteeffects;
  BoolSetting(parm, use32bittexturepaletteeffects, "32bittexturepaletteeffects");
  if (use32bittexturepaletteeffects != before) glh_TexturePaletteEffectsChanged();
}
void GL_CmdFuzzEffect(const std::string& parm) { BoolSetting(parm, use32bitfuzzeffect, "use32bitfuzzeffect"); }
void GL_CmdDither8BitTransparency(const std::string& parm) {
  BoolSetting(parm, diher8bittransparency, "diher8bittransparency");
}

void GL_CmdResetCache(const std::string&) {
  // The low and high bounds are equal, so just the blocks tagged 101 are freed.
  Z_FreeTags(101, 101);
  PrintText("Texture cache reset\r\n");
}

bool GL_WebPageLeaveFullScreen() {
  if (!gl_fullscreen || !glviewhooks.ChangeFullScreen) return false;
  glviewhooks.ChangeFullScreen(false);
  return true;
}

// Does not look at gl_fullscreen, so it belongs after a GL_WebPageLeaveFullScreen that returned
// true; called on its own it would ask for full screen from a window.
void GL_WebPageRestoreFullScreen() {
  if (glviewhooks.ChangeFullScreen) glviewhooks.ChangeFullScreen(true);
}

void GL_RegisterRendererCommands() {
  // The shared commands act on this renderer: a new detail level sets the
  // view size again (the light factors follow the level); the textures of
  // this program keep what they made until the cache is cleared.
  rendercmdhooks.setviewsize = [] {
    glbuild::R_SetViewSize();
    setsizeneeded = true;
  };
  rendercmdhooks.externaltextureschanged = nullptr;
  C_AddCmd("zaxisshift", Cmd_zaxisshift);
  R_AddDetailLevelCommands();
  // The console hands over two strings and these handlers need one, so small lambdas drop the
  // second.
  C_AddCmd("fullscreen", [](const std::string& p, const std::string&) { GL_CmdFullScreen(p); });
  C_AddCmd("extremeflatfiltering", [](const std::string& p, const std::string&) { GL_CmdExtremeFlatFiltering(p); });
  C_AddCmd("32bittexturepaletteeffects, use32bittexturepaletteeffects",
           [](const std::string& p, const std::string&) { GL_CmdTexturePaletteEffects(p); });
  C_AddCmd("useexternaltextures", Cmd_useexternaltextures);
  C_AddCmd("use32bitfuzzeffect", [](const std::string& p, const std::string&) { GL_CmdFuzzEffect(p); });
  C_AddCmd("diher8bittransparency", [](const std::string& p, const std::string&) { GL_CmdDither8BitTransparency(p); });
  C_AddCmd("screenwidth", Cmd_screenwidth);
  C_AddCmd("screenheight", Cmd_screenheight);
  C_AddCmd("resetcache, resettexturecache", [](const std::string& p, const std::string&) { GL_CmdResetCache(p); });
  C_SetWebPageFullScreenHook(GL_WebPageLeaveFullScreen, GL_WebPageRestoreFullScreen);
}
