/*
 * Builds the display pages as vectors of menu rows and hangs them on menu_t objects, so a page is
 * a row table plus a drawer. A row carries a page opener, a change routine or the name of a
 * setting, while the drawer paints the current values at fixed row positions; rows and drawer must
 * therefore agree on their numbering. GL_RegisterMenus only stores function pointers in
 * menuvariant, and the pages come into being when GL_BuildMenuPages is called through it. The
 * change routines and drawers work on the same global settings and on the shared videoModeIndex,
 * which they clamp before using it as an index.
 */
#include "OPENGL/gl_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/c_con.h"
#include "Base/d_pelkor_text.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "OPENGL/gl_textures.h"
#include "OPENGL/gl_window.h"
#include "game/m_menu.h"
#include "game/m_options.h"
#include "resources/i_displaymodes.h"
#include "resources/i_video.h"
#include "resources/v_palette.h"
#include "resources/w_wad.h"

menu_t glOpenGLMenu, glModelsMenu, glVoxelsMenu, glTextureFilterMenu, glFogMenu;

namespace {

constexpr int32_t FOGSTEPS = 20;
constexpr int32_t FOGMIN = 25, FOGMAX = 500, FOGSTEP = 25;

constexpr auto& Item = M_ItemRow;
constexpr auto& Slider = M_SliderRow;
constexpr auto& Spacer = M_SpacerRow;
menuitem_t Bool(const char* caption, uint8_t hotkey, const char* command) { return M_BoolRow(caption, hotkey, command); }

// A row's callback receives nothing but an int32_t, so the target page is bound as a template
// argument. Each page gets its own function with the plain signature the row needs.
template <menu_t* page>
void OpenPage(int32_t) {
  M_SetCurrentMenu(page);
}

// GL_BuildMenuPages assigns these anew on each run, so building the pages again replaces the rows
// instead of appending to them.
std::vector<menuitem_t> displayrows, openglrows, modelsrows, voxelsrows, filterrows, fogrows, videomoderows,
    advancedrows;

// The y position of a text row: row 0 is at 65, row 2 at 81, row 4 at 97. The 65 and 8 must stay
// equal to the layout numbers in Family, or the drawn values drift away from their rows.
constexpr int32_t RowY(int32_t row) { return 65 + 8 * row; }

constexpr auto& DisplayTop = M_DrawDisplayTop;
constexpr auto& ValueRow = M_DrawValueRow;

// The captions are painted here as well as named in displayrows, so the two lists must keep the
// same order and length; the count 5 has to follow the array.
void DrawDisplay() {
  static const char* const captions[] = {"OpenGL", "Automap", "Appearence", "Advanced", "True Color Options"};
  M_DrawTitleBar(15, "Options");
  M_DrawLeftTitleBar(40, "Display Options");
  M_DrawCentredCaptions(captions, 5);
}

void DrawOpenGL() { DisplayTop("OpenGL"); }
void DrawModels() { DisplayTop("Models"); }
void DrawAdvanced() { DisplayTop("Advanced"); }

// Gives a page the common layout with text rows 8 apart. The neighbours are passed left before
// right, and nullptr stands for no neighbour on that side.
void Family(menu_t& page, std::vector<menuitem_t>& rows, menu_t* parent, menu_t* left, menu_t* right,
            menudrawer_t drawer) {
  M_SetPage(page, rows, parent, left, right, drawer,
            menulayout_t{32, 65, 8, MF_TEXTUREDBACKGROUND | MF_CURSOR, 0});
}

template <menu_t* page>
void Cmd_menu(const std::string&, const std::string&) {
  M_OpenMenuByCommand(page);
}

void RegisterCommands() {
  // The list holds three names for one handler, so any of them opens the OpenGL page.
  C_AddCmd("menu_optionsdisplayopengl, menu_optionsopengl, menu_opengl", Cmd_menu<&glOpenGLMenu>);
}

}  // namespace

// Has the same effect as M_ToggleFullScreenKey; this one takes the argument a menu row passes, the
// other has the empty signature that menuvariant.togglefullscreen is given.
void M_SwitchFullScreenGL(int32_t) { GL_ChangeFullScreen(!gl_fullscreen); }

void M_ToggleFullScreenKey() { GL_ChangeFullScreen(!gl_fullscreen); }

// Steps through 0, 1, 2, 3 and back to 0. The clamp comes first because the setting may hold a
// stray number: 7 becomes 3 and then 0, -2 becomes 0 and then 1.
void M_ChangeVoxelOptimization(int32_t) {
  vx_maxoptimizerpasscount = std::clamp(vx_maxoptimizerpasscount, 0, 3);
  vx_maxoptimizerpasscount = vx_maxoptimizerpasscount == 3 ? 0 : vx_maxoptimizerpasscount + 1;
}

// Moves to the next of six filter modes, 5 wrapping to 0. Filter parameters belong to the single
// GL texture object, so the textures already made are freed once the new mode is set.
void M_ChangeTextureFiltering(int32_t) {
  const int32_t mode = (glh_TextureFilterFromSetting() + 1) % 6;
  glh_SetTextureFilter(mode);
  glh_FreeAllTextures();
}

// The first clamp makes a stray setting start from the range, the second stops at its ends: 600
// moved left gives 500 and then 475, 500 moved right gives 525 and then 500, and 37 moved left
// gives 12 and then 25.
void M_ChangeFogDensity(int32_t direction, int32_t& setting) {
  setting = std::clamp(setting, FOGMIN, FOGMAX);
  setting += direction ? FOGSTEP : -FOGSTEP;
  setting = std::clamp(setting, FOGMIN, FOGMAX);
}

void M_ChangeNormalFogDensity(int32_t direction) { M_ChangeFogDensity(direction, fog_density); }
void M_ChangeWhiteFogDensity(int32_t direction) { M_ChangeFogDensity(direction, white_fog_density); }
void M_ChangeUnderwaterFogDensity(int32_t direction) { M_ChangeFogDensity(direction, underwater_fog_density); }

int32_t M_FogDensitySliderPos(int32_t value) {
  int32_t best = 0;
  // Negative means no distance has been measured yet, so the first position is taken
  // unconditionally. The strict comparison below keeps the lower position on a tie.
  int64_t bestd = -1;
  for (int32_t i = 0; i < FOGSTEPS; i++) {
    const int64_t d = std::llabs(int64_t(value) - FOGSTEP * (i + 1));
    if (bestd < 0 || d < bestd) {
      best = i;
      bestd = d;
    }
  }
  return best;
}

// Puts the slider on the current screen size. If the mode list lacks that size, the index stays as
// it was and is clamped later by the drawer and by M_ApplyVideoModeGL.
void M_OpenSetVideoModeGL(int32_t) {
  const int32_t found = I_FindDisplayMode(gl_screenwidth, gl_screenheight);
  if (found >= 0) videoModeIndex = found;
  videoModeMenu.lastRow = 0;
  M_SetCurrentMenu(&videoModeMenu);
}

void M_ApplyVideoModeGL(int32_t) {
  const int32_t count = I_NumDisplayModes();
  // The cursor goes back to the top before the count is tested, so this happens even when there is
  // no mode to apply.
  videoModeMenu.lastRow = 0;
  currentRow = 0;
  if (count <= 0) return;
  videoModeIndex = std::clamp(videoModeIndex, 0, count - 1);
  const videomode_t& m = displaymodes[size_t(videoModeIndex)];
  GL_RequestResolution(m.width, m.height);
}

void M_SetGammaPaletteGL() {
  const int32_t lump = W_CheckNumForName("PLAYPAL", 0);
  // One palette is 256 colours of three bytes, 768 in all. A missing or shorter lump leaves the
  // present palettes untouched.
  if (lump < 0 || W_LumpLength(lump) < 768) return;
  uint8_t* palette = V_ReadPalette(ZT_CACHE);
  I_SetBlitPalette(palette);
  V_SetPalette(palette);
  // The tag changes last, after both palette routines have been handed the buffer.
  Z_ChangeTag(palette, 101);
}

// Paints the values beside videomoderows: row 0 is the full-screen switch, row 1 the slider row
// with its size text, row 2 the slider itself and row 4 the apply row. With no display modes only
// row 0 gets a value, since there is nothing to index.
void M_DrawDisplaySetVideoMode() {
  DisplayTop("Set Video Mode");
  ValueRow(0, "FullScreen: ", gl_fullscreen ? "YES" : "NO");
  const int32_t count = I_NumDisplayModes();
  if (count <= 0) return;
  videoModeIndex = std::clamp(videoModeIndex, 0, count - 1);
  const videomode_t& m = displaymodes[size_t(videoModeIndex)];
  char value[64];
  std::snprintf(value, sizeof value, "(%dx%d)", int(m.width), int(m.height));
  ValueRow(1, "Screen Size: ", value);
  M_DrawSlider(32, RowY(2), 30, count, videoModeIndex);
  textpos_t end;
  // Both sides must match for the apply row to read "No change"; the comparison is with the
  // current screen size, not with the last slider position.
  const bool same = m.width == gl_screenwidth && m.height == gl_screenheight;
  std::snprintf(value, sizeof value, "Set video mode to %dx%d...", int(m.width), int(m.height));
  M_WriteBigText(32, RowY(4), same ? "No change" : value, end, WT_UPPERCASE);
}

void M_DrawDisplayVoxelsOptions() {
  static const char* const levels[] = {"FAST", "GOOD", "BETTER", "BEST"};
  DisplayTop("Voxels");
  // Keeps the index inside levels, and writes the corrected number back to the setting as a side
  // effect of drawing.
  vx_maxoptimizerpasscount = std::clamp(vx_maxoptimizerpasscount, 0, 3);
  ValueRow(1, "Voxel mesh optimization: ", levels[vx_maxoptimizerpasscount]);
}

void M_DrawDisplayTextureFilterOptions() {
  DisplayTop("Texture Filtering");
  ValueRow(0, "Filter: ", gl_tex_filter);
}

void M_DrawDisplayFogOptions() {
  DisplayTop("Fog");
  // The sliders lie on rows 2, 6 and 10, one below the slider rows 1, 5 and 9 of fogrows. Adding
  // or removing a row there means moving these positions too.
  M_DrawSlider(32, 65 + 2 * 8, 25, FOGSTEPS, M_FogDensitySliderPos(fog_density));
  M_DrawSlider(32, 65 + 6 * 8, 25, FOGSTEPS, M_FogDensitySliderPos(white_fog_density));
  M_DrawSlider(32, 65 + 10 * 8, 25, FOGSTEPS, M_FogDensitySliderPos(underwater_fog_density));
}

void GL_BuildMenuPages() {
  displayrows = {Item("OpenGL", 'o', OpenPage<&glOpenGLMenu>), Item("Automap", 'a', OpenPage<&automapOptionsMenu>),
                 Item("Appearence", 'a', OpenPage<&appearenceMenu>), Item("Advanced", 'v', OpenPage<&advancedMenu>),
                 Item("True Color Options", '3', OpenPage<&trueColorMenu>)};
  openglrows = {Item("!Set video mode...", 's', M_OpenSetVideoModeGL),
                Item("!Models...", 'm', OpenPage<&glModelsMenu>),
                Item("!Voxels...", 'm', OpenPage<&glVoxelsMenu>),
                Item("!Texture filtering...", 'f', OpenPage<&glTextureFilterMenu>),
                Item("!Fog...", 'f', OpenPage<&glFogMenu>),
                Bool("!Use stencil buffer for sky", 's', "gl_stencilsky"),
                Bool("!Render wireframe", 'w', "gl_renderwireframe"),
                Bool("!Use lightmaps", 'l', "gl_uselightmaps"),
                Bool("!Draw shadows", 's', "gl_drawshadows"),
                Bool("!Draw all linedefs", 'l', "gl_add_all_lines"),
                Bool("!Use GL_NODES if available", 'u', "useglnodesifavailable"),
                Bool("!Automatically load GWA files", 'g', "autoloadgwafiles"),
                Bool("!Limit framerate to screen sync", 'y', "gl_screensync")};
  modelsrows = {Bool("!Draw models instead of sprites", 'd', "gl_drawmodels"),
                Bool("!Smooth md2 model movement", 's', "gl_smoothmodelmovement"),
                Bool("!Precache model textures", 'p', "gl_precachemodeltextures")};
  voxelsrows = {Bool("!Draw voxels instead of sprites", 'd', "gl_drawvoxels"),
                Item("!Voxel mesh optimization", 'v', M_ChangeVoxelOptimization)};
  filterrows = {Item("!Filter", 't', M_ChangeTextureFiltering),
                Bool("!Anisotropic texture filtering", 'a', "gl_texture_filter_anisotropic"),
                Bool("!Linear HUD filtering", 'l', "gl_linear_hud")};
  // The two spacers after each density row leave room for the slider painted below it and a gap
  // before the next switch.
  fogrows = {Bool("!Normal fog", 'n', "use_fog"),
             Slider("!Normal fog density", 'n', M_ChangeNormalFogDensity),
             Spacer(),
             Spacer(),
             Bool("!White sector fog", 'w', "use_white_fog"),
             Slider("!White fog density", 'w', M_ChangeWhiteFogDensity),
             Spacer(),
             Spacer(),
             Bool("!Underwater sector fog", 'u', "use_underwater_fog"),
             Slider("!Underwater fog density", 'u', M_ChangeUnderwaterFogDensity),
             Spacer(),
             Spacer()};
  // The captions of the slider and apply rows are empty because M_DrawDisplaySetVideoMode writes
  // their text, which changes with the chosen mode.
  videomoderows = {Item("!Fullscreen", 'f', M_SwitchFullScreenGL), Slider("", 's', M_ChangeVideoModeIndex), Spacer(),
                   Spacer(), Item("", 'a', M_ApplyVideoModeGL)};
  advancedrows = {Item("!Aspect Ratio...", 'a', OpenPage<&aspectMenu>),
                  Item("!Camera...", 'c', OpenPage<&cameraMenu>),
                  Bool("!Transparent sprites", 's', "usetransparentsprites"),
                  Bool("!Uncapped framerate", 'u', "interpolate"),
                  Bool("!Interpolate on capped", 'i', "interpolateoncapped"),
                  Bool("!Auto fix memory stall", 's', "fixstallhack"),
                  Bool("!Hide duplicated barrels", 'b', "hidedoublicatedbarrels"),
                  Bool("!Auto-adjust missing textures", 'a', "autoadjustmissingtextures")};

  // This page bypasses Family: its rows are 16 apart instead of 8, and it is given no MF_CURSOR.
  M_SetPage(displayMenu, displayrows, &optionsMenu, &generalMenu, &soundMenu, DrawDisplay,
            menulayout_t{32, 65, 16, MF_TEXTUREDBACKGROUND, 0});
  Family(glOpenGLMenu, openglrows, &displayMenu, &trueColorMenu, &automapOptionsMenu, DrawOpenGL);
  Family(glModelsMenu, modelsrows, &glOpenGLMenu, &glOpenGLMenu, nullptr, DrawModels);
  Family(glVoxelsMenu, voxelsrows, &glOpenGLMenu, &glOpenGLMenu, nullptr, M_DrawDisplayVoxelsOptions);
  Family(glTextureFilterMenu, filterrows, &glOpenGLMenu, &glOpenGLMenu, nullptr, M_DrawDisplayTextureFilterOptions);
  Family(glFogMenu, fogrows, &glOpenGLMenu, &glOpenGLMenu, nullptr, M_DrawDisplayFogOptions);
  Family(videoModeMenu, videomoderows, &glOpenGLMenu, &glOpenGLMenu, nullptr, M_DrawDisplaySetVideoMode);
  Family(advancedMenu, advancedrows, &displayMenu, &appearenceMenu, &trueColorMenu, DrawAdvanced);
  // These two pages are not rebuilt here, so just their link towards the OpenGL page is set. It
  // mirrors the neighbours given to glOpenGLMenu above, so that stepping away and back returns to
  // the same page.
  automapOptionsMenu.leftPage = &glOpenGLMenu;
  trueColorMenu.rightPage = &glOpenGLMenu;
}

void GL_RegisterMenus() {
  menuvariant_t v;
  v.detailpage = false;
  v.buildpages = GL_BuildMenuPages;
  v.registercommands = RegisterCommands;
  v.togglefullscreen = M_ToggleFullScreenKey;
  v.gammapalette = M_SetGammaPaletteGL;
  // The whole record is replaced, so a field not set above takes the default of menuvariant_t.
  menuvariant = v;
}
