/*
 * Builds the option pages of the menu, paints their current values and changes the settings behind
 * them. M_InitOptionPages fills one row list per page and joins it to a draw routine, a parent and
 * neighbours; it reads the defaults table for the boolean rows, so that table has to be ready
 * first. From then on a row's routine changes a global setting and the page's draw routine reads
 * that setting again, so the two sides meet only in the shared variables. Draw routines address
 * rows by number, which ties them to the order of the row lists. Several of them also write a
 * corrected value back into the setting they show.
 */
#include "game/m_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_input.h"
#include "Base/m_defaults.h"
#include "Base/m_misc.h"
#include "game/d_loop.h"
#include "actordef/d_strings.h"
#include "game/g_game.h"
#include "game/hu_stuff.h"
#include "game/m_keys.h"
#include "game/m_menu.h"
#include "play/d_player.h"
#include "resources/i_displaymodes.h"
#include "resources/i_resolution.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_video.h"
#include "sound/s_sound.h"

// Namespace-scope objects, because OpenPage takes a page's address as a template argument. They
// hold no rows until M_InitOptionPages has run.
menu_t optionsMenu, generalMenu, displayMenu, detailMenu, videoModeMenu, automapOptionsMenu, appearenceMenu,
    advancedMenu, aspectMenu, cameraMenu, lightmapMenu, trueColorMenu, soundMenu, volumeMenu, compatibilityMenu,
    controlsMenu, mouseMenu, systemMenu;

// videoModeIndex indexes displaymodes. aspectIndex is 0 for automatic and 1 to 4 for entry
// aspectIndex - 1 of aspectratios. colorIntensityStep is derived from lightmapcolorintensity
// whenever the Lightmap page is drawn, so the setting wins over the start value here.
int32_t videoModeIndex = 0, aspectIndex = 0, colorIntensityStep = 16;

// --- building rows ----------------------------------------------------------------------

menuitem_t M_ItemRow(const char* caption, uint8_t hotkey, menuaction_t action) {
  return {MIK_ITEM, caption, "", action, nullptr, hotkey};
}

// Differs from an item only in its kind. The slider routines in this file read their argument as a
// direction: nonzero steps up, zero steps down.
menuitem_t M_SliderRow(const char* caption, uint8_t hotkey, menuaction_t action) {
  return {MIK_SLIDER, caption, "", action, nullptr, hotkey};
}

// Takes up a row with no action and no hotkey, which leaves room for a slider drawn below its
// caption.
menuitem_t M_SpacerRow() { return {MIK_SPACER, "", "", nullptr, nullptr, 0}; }

menuitem_t M_BoolRow(const char* caption, uint8_t hotkey, const char* command, menuaction_t action) {
  // Stays null when the name is not in the defaults table or belongs to a setting that is not
  // boolean.
  bool* value = nullptr;
  // The row keeps the address of the live variable, not a copy, so a change made elsewhere shows
  // without rebuilding the page. The cast is valid only because the kind was tested first.
  if (default_t* d = M_FindDefault(command); d && d->kind == tBoolean) value = static_cast<bool*>(d->location);
  return {MIK_ITEM, caption, command, action, value, hotkey};
}

void M_DrawDisplayTop(const char* name) {
  M_DrawTitleBar(15, "Display Options");
  M_DrawLeftTitleBar(40, name);
}

// The label's end position gives the x of the value, so labels of different length need no column
// table. Row 0 lies at y 65 and row 3 at 65 + 24 = 89, which must agree with the 8-pixel layout in
// SetPage.
void M_DrawValueRow(int32_t row, std::string_view label, std::string_view value) {
  textpos_t end;
  M_WriteBigText(32, 65 + 8 * row, label, end, WT_UPPERCASE);
  textpos_t end2;
  M_WriteSmallText(end.x, 65 + 8 * row, value, end2, WT_UPPERCASE);
}

namespace {

constexpr auto& Item = M_ItemRow;
constexpr auto& Slider = M_SliderRow;
constexpr auto& Spacer = M_SpacerRow;
// A real function instead of a reference like the three above, since a call through a function
// reference cannot use default arguments.
menuitem_t Bool(const char* caption, uint8_t hotkey, const char* command, menuaction_t action = M_BoolCmd) {
  return M_BoolRow(caption, hotkey, command, action);
}

// Each page gets its own plain function, so a row can open a page without storing the target
// anywhere else.
template <menu_t* page>
void OpenPage(int32_t) {
  M_SetCurrentMenu(page);
}

// The rows of every page, kept for the program's life.
std::vector<menuitem_t> optionsrows, generalrows, displayrows, detailrows, videomoderows, automaprows,
    appearencerows, advancedrows, aspectrows, camerarows, lightmaprows, truecolorrows, soundrows, volumerows,
    compatibilityrows, controlsrows, mouserows, systemrows;

// The option family: 8-pixel rows with the textured background and the
// cursor; the root, General and Display pages have 16-pixel rows.
void SetPage(menu_t& page, std::vector<menuitem_t>& rows, menu_t* parent, menu_t* left, menu_t* right,
             menudrawer_t drawer, bool family) {
  // The origin 65 and the step 8 are repeated in RowY and M_DrawValueRow; change them together or
  // values drift away from their rows.
  M_SetPage(page, rows, parent, left, right, drawer,
            family ? menulayout_t{32, 65, 8, MF_TEXTUREDBACKGROUND | MF_CURSOR, 0}
                   : menulayout_t{32, 65, 16, MF_TEXTUREDBACKGROUND, 0});
}

// --- drawing ------------------------------------------------------------------------------

constexpr int32_t RowY(int32_t row) { return 65 + 8 * row; }

void MainTop(const char* name) {
  M_DrawTitleBar(15, "Options");
  M_DrawLeftTitleBar(40, name);
}
constexpr auto& DisplayTop = M_DrawDisplayTop;
constexpr auto& ValueRow = M_DrawValueRow;

// Callers pass as range the number of positions the value can take, or -1 where steps already
// equals that number.
void RowSlider(int32_t row, int32_t steps, int32_t range, int32_t value) {
  M_DrawSlider(32, RowY(row), steps, range, value);
}

// Wraps into 0..m-1 for a positive m, also for negative input, where % alone would give a negative
// result: Mod(-1, 3) is (-1 + 3) % 3 = 2.
int32_t Mod(int32_t v, int32_t m) { return ((v % m) + m) % m; }

// The captions follow the order of optionsrows and their number is passed by hand, so a new root
// row needs a change in both places.
void DrawOptions() {
  static const char* const captions[] = {"General", "Display", "Sound", "Compatibility", "Controls", "System"};
  M_DrawTitleBar(15, "Options");
  M_DrawCentredCaptions(captions, 6);
}

void DrawGeneral() {
  MainTop("General");
  // Built on each call because the second caption depends on show_messages. The empty strings
  // stand for the two spacer rows, keeping the captions in step with generalrows.
  const char* const captions[] = {"End Game", show_messages ? "Messages: ON" : "Messages: OFF", "Screen Size", "",
                                  "Mouse Sensitivity", ""};
  M_DrawCentredCaptions(captions, 6);
  M_DrawSlider(78, 109, 20, 11, screenSizeStep);
  M_DrawSlider(78, 137, 20, 20, mouse_sensitivity);
}

void DrawDisplay() {
  static const char* const captions[] = {"Detail", "Automap", "Appearence", "Advanced", "True Color Options"};
  MainTop("Display Options");
  M_DrawCentredCaptions(captions, 5);
}

void DrawDetail() {
  static const char* const names[] = {"LOWEST", "LOW", "MEDIUM", "NORMAL", "HIGH", "ULTRA"};
  DisplayTop("Detail");
  char value[64];
  // The clamp guards only the array index; detaillevel itself is left as it is. A line may read
  // "NORMAL (640x400x32bit)".
  std::snprintf(value, sizeof value, "%s (%dx%dx%s)", names[std::clamp(detaillevel, 0, 5)], int(V_GetScreenWidth(0)),
                int(V_GetScreenHeight(0)), videomode32 ? "32bit" : "8bit");
  ValueRow(1, "Detail level: ", value);
}

void DrawVideoMode() {
  static const char* const modes[] = {"SHARED", "EXCLUSIVE", "OFF"};
  DisplayTop("Set Video Mode");
  // The wrapped value is written back, so the setting is a valid index into modes from here on.
  soft_fullscreen = Mod(soft_fullscreen, 3);
  ValueRow(0, "FullScreen: ", modes[soft_fullscreen]);
  const int32_t count = I_NumDisplayModes();
  // With no display modes there is nothing to index, so only the full-screen row gets its text.
  if (count <= 0) return;
  // The index can lie past the end of the list, so it is limited before displaymodes is read.
  videoModeIndex = std::clamp(videoModeIndex, 0, count - 1);
  const videomode_t& m = displaymodes[size_t(videoModeIndex)];
  char value[64];
  std::snprintf(value, sizeof value, "(%dx%d)", int(m.width), int(m.height));
  ValueRow(1, "Screen Size: ", value);
  RowSlider(2, 30, count, videoModeIndex);
  textpos_t end;
  // Compares the chosen mode with the size in use now. It affects the text alone; the row still
  // runs M_ApplyVideoMode.
  const bool same = m.width == V_GetScreenWidth(0) && m.height == V_GetScreenHeight(0);
  std::snprintf(value, sizeof value, "Set video mode to %dx%d...", int(m.width), int(m.height));
  M_WriteBigText(32, RowY(4), same ? "No change" : value, end, WT_UPPERCASE);
}

void DrawAutomap() { DisplayTop("Automap"); }

// Rows 3 and 9 are the positions of the two cycling items in appearencerows. The wrapping serves
// the lookup only and leaves the settings untouched.
void DrawAppearence() {
  static const char* const backgrounds[] = {"NONE", "SHADOW", "TEXTURE"};
  static const char* const strengths[] = {"NONE", "MEDIUM", "NORMAL"};
  DisplayTop("Appearence");
  ValueRow(3, "Menu background: ", backgrounds[Mod(shademenubackground, 3)]);
  ValueRow(9, "Underwater effect strength: ", strengths[Mod(u_disp_strength_pct, 3)]);
}

void DrawAdvanced() { DisplayTop("Advanced"); }

void DrawAspect() {
  static const char* const entries[] = {"AUTO", "4:3", "16:10", "16:9", "1.85:1"};
  DisplayTop("Aspect Ratio");
  // Read anew on each draw, so the page shows the ratio in force and M_CycleForcedAspect continues
  // from it.
  aspectIndex = M_CurrentAspectIndex();
  ValueRow(2, "Force Aspect Ratio: ", entries[std::clamp(aspectIndex, 0, 4)]);
}

void DrawCamera() {
  DisplayTop("Camera");
  // The limits are the same as in M_ChangeChaseXY and M_ChangeChaseZ. They are stored back, which
  // keeps the slider positions below from going negative.
  chasecamera_viewxy = std::clamp(chasecamera_viewxy, 8, 128);
  chasecamera_viewz = std::clamp(chasecamera_viewz, -8, 64);
  ValueRow(2, "Chase Camera XY position: ", std::to_string(chasecamera_viewxy));
  ValueRow(5, "Chase Camera Z position: ", std::to_string(chasecamera_viewz));
  // Turns 8..128 in steps of 8 into positions 0..15, hence a range of 16: a distance of 40 gives
  // (40 - 8) / 8 = 4.
  RowSlider(3, 21, 16, (chasecamera_viewxy - 8) / 8);
  // Turns -8..64 in steps of 4 into positions 0..18: a height of 0 gives position 2.
  RowSlider(6, 21, 19, (chasecamera_viewz + 8) / 4);
}

void DrawLightmap() {
  static const char* const accuracy[] = {"LOW", "NORMAL", "HIGH"};
  static const char* const fadeout[] = {"LINEAR", "CURVED", "PERSIST", "COSINE", "SIGMOID"};
  DisplayTop("Lightmap");
  r_voxellightmapaccuracy = std::clamp(r_voxellightmapaccuracy, 0, 2);
  r_lightmapfadeoutfunc = std::clamp(r_lightmapfadeoutfunc, 0, 4);
  // Inverse of the formula in M_ChangeColorIntensity: 128 gives (128 - 32) / 8 = 12. The division
  // drops remainders, so 130 also gives 12 and the next step up stores 136.
  colorIntensityStep = (lightmapcolorintensity - 32) / 8;
  ValueRow(3, "Voxel illumination accuracy: ", accuracy[r_voxellightmapaccuracy]);
  ValueRow(4, "Fadeout function: ", fadeout[r_lightmapfadeoutfunc]);
  char value[32];
  // An intensity of 128 counts as 100%, so the top step of 28, which is 256, reads 200%.
  std::snprintf(value, sizeof value, "%d%%", int(lightmapcolorintensity * 100 / 128));
  ValueRow(5, "Color intensity: ", value);
  RowSlider(6, 21, 29, colorIntensityStep);
  // A factor of 5 counts as 100%, so the slider's end at 10 reads 200%.
  std::snprintf(value, sizeof value, "%d%%", int(lightwidthfactor * 100 / 5));
  ValueRow(8, "Distance from source: ", value);
  RowSlider(9, 21, 11, lightwidthfactor);
}

void DrawTrueColor() {
  DisplayTop("True Color Options");
  // Row 7 has an empty caption in truecolorrows; this call supplies its whole text.
  ValueRow(7, "Flat filtering: ", extremeflatfiltering ? "EXTREME" : "NORMAL");
}

void DrawSound() { MainTop("Sound"); }

void DrawVolume() {
  MainTop("Volume Control");
  // Rows 1 and 4 are the first spacers after the two slider captions in volumerows.
  RowSlider(1, 16, -1, sfx_volume);
  RowSlider(4, 16, -1, music_volume);
}

void DrawCompatibility() {
  MainTop("Compatibility");
  // Stored back, so a value from outside 0..3 is corrected as soon as the page is drawn.
  dogs = std::clamp(dogs, 0, 3);
  ValueRow(9, "Dogs (Quorrel): ", std::to_string(dogs));
}

void DrawControls() {
  static const char* const run[] = {"OFF", "ON", "USE CAPS LOCK"};
  MainTop("Controls");
  // Keeps the index into run valid and stores the corrected mode.
  autorunmode = std::clamp(autorunmode, 0, 2);
  // The setting is kept, but without a joystick it has nothing to act on.
  ValueRow(4, "Use joystick: ", !I_JoystickPresent() ? "NONE FOUND" : use_joystick ? "YES" : "NO");
  ValueRow(5, "Always run: ", run[autorunmode]);
  ValueRow(6, "Keyboard preset: ", keyboardlayoutnames[M_GetKeyboardLayout()]);
}

void DrawMouse() {
  MainTop("Mouse Sensitivity");
  RowSlider(1, 20, -1, mouse_sensitivity);
  RowSlider(4, 11, -1, mouse_sensitivityx);
  RowSlider(7, 11, -1, mouse_sensitivityy);
}

void DrawSystem() {
  MainTop("System");
  // The check comes before the format is read, here as in M_CycleScreenshotFormat.
  M_CheckScreenShotFormat();
  ValueRow(3, "Screenshot format: ", screenshotformat);
}

// --- helpers of the row routines ---------------------------------------------------------

void SetViewSize() {
  // The hook is optional: with a renderer that does not set it, this does nothing.
  if (D_GetViewRenderer().setviewsize) D_GetViewRenderer().setviewsize();
}

// One step of a slider within lo..hi.
void Step(int32_t& value, int32_t choice, int32_t lo, int32_t hi, int32_t step = 1) {
  // Clamping after the step also pulls in a value that began out of range or off the grid: 62 with
  // step 4 and limit 64 ends at 64, not 66.
  value = std::clamp(value + (choice ? step : -step), lo, hi);
}

// A ratio text: numerator and denominator split at '/' or ':', or one
// number.
double RatioOf(std::string_view text) {
  // "16:9" gives 1.777..., and "0" has no separator and gives 0. The pieces are copied into
  // strings because atof needs a terminating null, which a string_view does not promise. A zero
  // denominator and text that is not a number both yield 0.
  const size_t sep = text.find_first_of("/:");
  if (sep == std::string_view::npos) return std::atof(std::string(text).c_str());
  const double num = std::atof(std::string(text.substr(0, sep)).c_str());
  const double den = std::atof(std::string(text.substr(sep + 1)).c_str());
  return den != 0 ? num / den : 0;
}

// Same order as the entries in DrawAspect after its leading AUTO, so menu entry n is element n - 1
// here.
const char* const aspectratios[4] = {"4:3", "16:10", "16:9", "1.85:1"};

}  // namespace

// --- row routines ---------------------------------------------------------------------------

void M_ToggleJoystick(int32_t) { C_ExecuteCmdParams("use_joystick", use_joystick ? "NO" : "YES"); }

void M_ChangeMessages(int32_t) {
  // Flips between 0 and 1 and relies on the setting being one of them. The message below is chosen
  // by the new value.
  show_messages = 1 - show_messages;
  SetPlayerMessage(players[consoleplayer], show_messages == 0 ? MSGOFF : MSGON);
  messageForced = true;
}

void M_SizeDisplay(int32_t choice) {
  if (choice) {
    // Both counters move together or not at all, so the slider keeps its fixed offset from
    // screenblocks. The step stays within 0..8.
    if (screenSizeStep < 8) {
      screenblocks++;
      screenSizeStep++;
    }
  } else if (screenSizeStep > 0) {
    screenblocks--;
    screenSizeStep--;
  }
  SetViewSize();
}

void M_ChangeDetail(int32_t) {
  // Listed from lowest to ultra like the names in DrawDetail. Wrapping with Mod before the lookup
  // keeps the index within 0..5, and level 5 goes back to 0.
  const std::string* messages[6] = {&DETAILLOWEST, &DETAILLO, &DETAILMED, &DETAILNORM, &DETAILHI, &DETAILULTRA};
  detaillevel = Mod(detaillevel + 1, 6);
  SetViewSize();
  SetPlayerMessage(players[consoleplayer], *messages[detaillevel]);
}

// The limit 19 goes with the 20 slider positions drawn on the General and Mouse Sensitivity pages.
void M_ChangeMouseSensitivity(int32_t choice) { Step(mouse_sensitivity, choice, 0, 19); }
void M_ChangeMouseSensitivityX(int32_t choice) { Step(mouse_sensitivityx, choice, 0, 10); }
void M_ChangeMouseSensitivityY(int32_t choice) { Step(mouse_sensitivityy, choice, 0, 10); }

void M_ChangeSfxVolume(int32_t choice) {
  Step(sfx_volume, choice, 0, 15);
  // The stored volume alone does not reach the sound code, so the new value is handed over at
  // once.
  S_SetSfxVolume(sfx_volume);
}

void M_ChangeMusicVolume(int32_t choice) {
  Step(music_volume, choice, 0, 15);
  S_SetMusicVolume(music_volume);
}

void M_ChangeChaseXY(int32_t choice) { Step(chasecamera_viewxy, choice, 8, 128, 8); }
void M_ChangeChaseZ(int32_t choice) { Step(chasecamera_viewz, choice, -8, 64, 4); }

void M_ChangeColorIntensity(int32_t choice) {
  Step(colorIntensityStep, choice, 0, 28);
  // The step leads and the setting follows: step 13 gives 8 * 13 + 32 = 136. Steps 0..28 cover
  // intensities 32..256.
  lightmapcolorintensity = 8 * colorIntensityStep + 32;
}

void M_ChangeLightDistance(int32_t choice) { Step(lightwidthfactor, choice, 0, 10); }

void M_CycleVoxelAccuracy(int32_t) {
  r_voxellightmapaccuracy++;
  if (r_voxellightmapaccuracy > 2) r_voxellightmapaccuracy = 0;
  // Catches a setting that was negative to begin with: -5 becomes -4 and then 2.
  if (r_voxellightmapaccuracy < 0) r_voxellightmapaccuracy = 2;
}

void M_CycleFadeout(int32_t) { r_lightmapfadeoutfunc = Mod(r_lightmapfadeoutfunc + 1, 5); }

// Both sliders return to 100%. colorIntensityStep is not touched, since the next draw of the page
// derives 12 from the 128 set here. The switch for light effects as a whole, r_uselightmaps, keeps
// its value.
void M_ResetLightmapDefaults(int32_t) {
  lightmapcolorintensity = 128;
  lightwidthfactor = 5;
  r_lightmaponmasked = true;
  r_voxellightmapaccuracy = 1;
  r_lightmaponemitters = false;
  r_lightmapfadeoutfunc = 0;
}

void M_CycleMenuBackground(int32_t) { shademenubackground = Mod(shademenubackground + 1, 3); }
void M_CycleUnderwaterStrength(int32_t) { u_disp_strength_pct = Mod(u_disp_strength_pct + 1, 3); }

void M_CycleDogs(int32_t) {
  // Limiting before adding brings any stored number into the cycle: 7 becomes 3, then 4, and wraps
  // to 0.
  dogs = std::clamp(dogs, 0, 3) + 1;
  if (dogs > 3) dogs = 0;
}

void M_CycleAlwaysRun(int32_t) {
  autorunmode = std::clamp(autorunmode, 0, 2) + 1;
  if (autorunmode == 3) autorunmode = 0;
}

void M_CycleScreenshotFormat(int32_t) {
  M_CheckScreenShotFormat();
  const std::string f = UpperCaseText(screenshotformat);
  // The cycle runs PNG, JPG, TGA and back to PNG. The comparison ignores case, and a format other
  // than PNG or JPG leads to PNG.
  screenshotformat = f == "PNG" ? "JPG" : (f == "JPG" ? "TGA" : "PNG");
}

// Goes through the console command with the opposite of the current value, as M_ToggleJoystick
// does, and does not assign the variable directly.
void M_ToggleFlatFiltering(int32_t) { C_ExecuteCmdParams("extremeflatfiltering", extremeflatfiltering ? "NO" : "YES"); }

void M_BoolCmdAspect(int32_t index) {
  // The toggle has to come first, so that the view size is worked out with the new setting.
  M_BoolCmd(index);
  SetViewSize();
}

void M_CycleForcedAspect(int32_t) {
  aspectIndex = Mod(aspectIndex + 1, 5);
  if (aspectIndex >= 1) {
    // A forced ratio switches widescreen support on. Going back to automatic does not switch it
    // off again.
    widescreensupport = true;
    forcedaspect = aspectratios[aspectIndex - 1];
  } else {
    // RatioOf reads this as 0, which M_CurrentAspectIndex reports as entry 0, automatic.
    forcedaspect = "0";
  }
  SetViewSize();
}

int32_t M_CurrentAspectIndex() {
  // The renderer's own answer is preferred; the setting's text is parsed only when the renderer
  // offers no such hook.
  const double r = D_GetViewRenderer().forcedaspectratio ? D_GetViewRenderer().forcedaspectratio() : RatioOf(forcedaspect);
  // No listed ratio is below 1, so smaller values, including the 0 of unparsable text, mean
  // automatic.
  if (r < 1.0) return 0;
  int32_t best = 0;
  double bestdistance = 1e8;
  for (int32_t i = 0; i < 4; i++) {
    const double d = std::fabs(RatioOf(aspectratios[i]) - r);
    // An exact hit is expected for text set by this menu, as both sides then come from the same
    // division. Other ratios get the nearest entry: 1.7 is 0.1 from 16:10 but about 0.08 from
    // 16:9, so the result is 3.
    if (d == 0) return i + 1;
    if (d < bestdistance) {
      bestdistance = d;
      best = i + 1;
    }
  }
  return best;
}

// Passes on the next mode in the order shared, exclusive, off, with off leading back to shared.
void M_SwitchFullScreen(int32_t) { I_ChangeFullScreen((soft_fullscreen + 1) % 3); }

void M_OpenSetVideoMode(int32_t) {
  const int32_t found = I_FindDisplayMode(V_GetScreenWidth(0), V_GetScreenHeight(0));
  // A screen size that is not in the list leaves the previous choice in place.
  if (found >= 0) videoModeIndex = found;
  videoModeMenu.lastRow = 0;
  M_SetCurrentMenu(&videoModeMenu);
}

void M_ChangeVideoModeIndex(int32_t choice) {
  const int32_t count = I_NumDisplayModes();
  // With an empty list the upper limit would be -1, below the lower one, and std::clamp is
  // undefined for that.
  if (count <= 0) return;
  Step(videoModeIndex, choice, 0, count - 1);
}

void M_ApplyVideoMode(int32_t) {
  const int32_t count = I_NumDisplayModes();
  // The cursor goes back to the first row even when there is no mode to apply.
  videoModeMenu.lastRow = 0;
  currentRow = 0;
  if (count <= 0) return;
  // Limited again here, so this routine does not depend on the page having been drawn before.
  videoModeIndex = std::clamp(videoModeIndex, 0, count - 1);
  const videomode_t& m = displaymodes[size_t(videoModeIndex)];
  I_RequestResolution(m.width, m.height);
}

// --- the pages ------------------------------------------------------------------------------

void M_InitOptionPages() {
  // The order of rows in each list below is a contract with the draw routines, which use fixed row
  // numbers. Inserting a row above a value or slider means changing the numbers there too.
  optionsrows = {Item("General", 'g', OpenPage<&generalMenu>),   Item("Display", 'd', OpenPage<&displayMenu>),
                 Item("Sound", 's', OpenPage<&soundMenu>),       Item("Compatibility", 'c', OpenPage<&compatibilityMenu>),
                 Item("Controls", 'r', OpenPage<&controlsMenu>), Item("System", 'y', OpenPage<&systemMenu>)};
  generalrows = {Item("End Game", 'e', M_EndGame),
                 Item("Messages", 'm', M_ChangeMessages),
                 Slider("Screen Size", 's', M_SizeDisplay),
                 Spacer(),
                 Slider("Mouse Sensitivity", 'm', M_ChangeMouseSensitivity),
                 Spacer()};
  displayrows = {Item("Detail", 'd', OpenPage<&detailMenu>), Item("Automap", 'a', OpenPage<&automapOptionsMenu>),
                 Item("Appearence", 'a', OpenPage<&appearenceMenu>), Item("Advanced", 'v', OpenPage<&advancedMenu>),
                 Item("True Color Options", '3', OpenPage<&trueColorMenu>)};
  // The empty caption of the second row is deliberate: DrawDetail writes the level and resolution
  // in its place.
  detailrows = {Item("!Set video mode...", 's', M_OpenSetVideoMode), Item("", 'd', M_ChangeDetail),
                Bool("!Allow low details", 'l', "allowlowdetails"), Bool("!Allow high details", 'h', "allowhidetails")};
  // The first spacer holds the slider at row 2, the second is a gap, and DrawVideoMode writes the
  // text of the last row at row 4.
  videomoderows = {Item("!Fullscreen", 'f', M_SwitchFullScreen), Slider("", 's', M_ChangeVideoModeIndex), Spacer(),
                   Spacer(), Item("", 'a', M_ApplyVideoMode)};
  automaprows = {Bool("!Allow automap overlay", 'o', "allowautomapoverlay"),
                 Bool("!Allow automap rotation", 'r', "allowautomaprotate"),
                 Bool("!Textured Automap", 't', "texturedautomap"), Bool("!Automap grid", 'g', "automapgrid")};
  appearencerows = {Bool("!Display fps", 'f', "drawfps"),
                    Bool("!Draw Crosshair", 'c', "drawcrosshair"),
                    Bool("!Extended Statusbar", 'e', "extendedstatusbar"),
                    Item("!Menu background", 'b', M_CycleMenuBackground),
                    Bool("!Display disk busy icon", 'd', "displaydiskbusyicon"),
                    Bool("!Display ENHEKT screen", 'e', "displayendscreen"),
                    Bool("!Display demo playback progress", 'p', "showdemoplaybackprogress"),
                    Bool("!Show obituaries", 'o', "show_obituaries"),
                    Bool("!Colored blood for vanilla monsters", 'c', "p_confcoloredblood"),
                    Item("!Underwater effect strength", 'u', M_CycleUnderwaterStrength)};
  advancedrows = {Item("!Aspect Ratio...", 'a', OpenPage<&aspectMenu>),
                  Item("!Camera...", 'c', OpenPage<&cameraMenu>),
                  Item("!Lightmap...", 'l', OpenPage<&lightmapMenu>),
                  Bool("!Transparent sprites", 's', "usetransparentsprites"),
                  Bool("!Diher 8 bit transparency", 'd', "diher8bittransparency"),
                  Bool("!Uncapped framerate", 'u', "interpolate"),
                  Bool("!Interpolate on capped", 'i', "interpolateoncapped"),
                  Bool("!True 3d emulation", 'f', "usefake3d"),
                  Bool("!Auto fix memory stall", 's', "fixstallhack"),
                  Bool("!Hide duplicated barrels", 'b', "hidedoublicatedbarrels"),
                  Bool("!Auto-adjust missing textures", 'a', "autoadjustmissingtextures"),
                  Bool("!Optimized column rendering", 'c', "optimizedcolumnrendering"),
                  Bool("!Optimized things rendering", 't', "optimizedthingsrendering"),
                  Bool("!Precise R_ScaleFromGlobalAngle", 'p', "precisescalefromglobalangle"),
                  Bool("!Precise but slow slope drawing", 's', "preciseslopedrawing")};
  // The only boolean row here with its own action, because the view size has to be set again after
  // the toggle.
  aspectrows = {Bool("!Widescreen support", 'w', "widescreensupport", M_BoolCmdAspect),
                Bool("!Player Sprites Stretch", 'p', "excludewidescreenplayersprites"),
                Item("!Force Aspect Ratio", 'f', M_CycleForcedAspect),
                Bool("!Intermission screens resize", 'i', "intermissionstretch")};
  // The first spacer after each slider caption is where DrawCamera puts the bar, at rows 3 and 6;
  // the second separates the groups.
  camerarows = {Bool("!Look Up/Down", 'z', "zaxisshift"),
                Bool("!Chase camera", 'c', "chasecamera"),
                Slider("!Chase Camera XY position", 'x', M_ChangeChaseXY),
                Spacer(),
                Spacer(),
                Slider("!Chase Camera Z position", 'z', M_ChangeChaseZ),
                Spacer(),
                Spacer()};
  lightmaprows = {Bool("!Light effects", 'l', "r_uselightmaps"),
                  Bool("!Lightmap on masked", 'm', "r_lightmaponmasked"),
                  Bool("!Always cast light to its emitter", 'e', "r_lightmaponemitters"),
                  Item("!Voxel illumination accuracy", 'v', M_CycleVoxelAccuracy),
                  Item("!Fadeout function", 'f', M_CycleFadeout),
                  Slider("!Color intensity", 'c', M_ChangeColorIntensity),
                  Spacer(),
                  Spacer(),
                  Slider("!Distance from source", 'd', M_ChangeLightDistance),
                  Spacer(),
                  Spacer(),
                  Item("!Reset to default...", 'r', M_ResetLightmapDefaults)};
  // The command strings are lookup keys for the defaults table, so their spelling must match it
  // exactly, odd forms included. A name that is not found leaves the row without a value to show.
  truecolorrows = {Bool("!Glow light effects", 'g', "uselightboost"),
                   Bool("!Glow light in invulnerability", 'i', "uselightboostgodmode"),
                   Bool("!Use 32 bit colormaps", 'c', "forcecolormaps"),
                   Bool("!32 bit palette effect simulation", 'p', "32bittexturepaletteeffects"),
                   Bool("!Use classic fuzz effect in 32 bit", 'f', "use32bitfuzzeffect"),
                   Bool("!Use external textures", 'x', "useexternaltextures"),
                   Bool("!Search texture paths in PK3", 'p', "preferetexturesnamesingamedirectory"),
                   Item("", 'f', M_ToggleFlatFiltering)};
  soundrows = {Item("!Volume Control...", 'v', OpenPage<&volumeMenu>),
               Bool("!Use external MP3 files", 'm', "usemp3"),
               Bool("!Search MP3 paths in PK3", 's', "preferemp3namesingamedirectory"),
               Bool("!Use external WAV files", 'w', "useexternalwav"),
               Bool("!Search WAV paths in PK3", 's', "preferewavnamesingamedirectory"),
               Bool("!Removed Actors finish sounds", 'r', "full_sounds")};
  volumerows = {Slider("!Sound FX Volume", 's', M_ChangeSfxVolume), Spacer(), Spacer(),
                Slider("!Music Volume", 'm', M_ChangeMusicVolume), Spacer(), Spacer()};
  compatibilityrows = {Bool("!Allow player jumps", 'j', "allowplayerjumps"),
                       Bool("!Allow player crouching", 'c', "allowplayercrouch"),
                       Bool("!Show briefing screen", 'b', "showbriefingscreen"),
                       Bool("!Show intermission screen", 'i', "showintermissionscreen"),
                       Bool("!Allow player breath", 'b', "allowplayerbreath"),
                       Bool("!Keep cheats when reborn", 'c', "keepcheatsinplayerreborn"),
                       Bool("!Boss death ends level", 'd', "majorbossdeathendshekt1level"),
                       Bool("!Spawn random monsters", 's', "spawnrandommonsters"),
                       Bool("!Splashes on special terrains", 't', "allowterrainsplashes"),
                       Item("!Dogs (Quorrel)", 'd', M_CycleDogs),
                       Bool("!Treat gldefs as lightdef", 'g', "gldefs_as_lightdef"),
                       Bool("!Treat decorate as actordef", 'd', "decorate_as_actordef")};
  controlsrows = {Bool("!Use mouse", 'm', "use_mouse"),
                  Bool("!Invert mouse up/down look", 'i', "invertmouselook"),
                  Bool("!Invert mouse turn left/right", 'i', "invertmouseturn"),
                  Item("!Mouse sensitivity...", 's', OpenPage<&mouseMenu>),
                  Item("!Use joystick", 'j', M_ToggleJoystick),
                  Item("!Always run", 'a', M_CycleAlwaysRun),
                  Item("", 'k', M_NextKeyboardPreset),
                  Item("!Key bindings...", 'b', OpenPage<&keysGeneralMenu>)};
  mouserows = {Slider("!Global sensitivity", 'x', M_ChangeMouseSensitivity), Spacer(), Spacer(),
               Slider("!X Axis sensitivity", 'x', M_ChangeMouseSensitivityX), Spacer(), Spacer(),
               Slider("!Y Axis sensitivity", 'y', M_ChangeMouseSensitivityY), Spacer(), Spacer()};
  // The defaults table names the processor-extension setting "usemmx".
  // The settings "safemode" and "r_bltasync" stay in the configuration file,
  // but nothing on this platform reads them: they have no rows.
  systemrows = {Bool("!Use mmx/AMD 3D-Now", 'm', "usemmx"),
                Bool("!Time critical CPU priority", 'c', "criticalcpupriority"),
                Bool("!Multithreading functions", 't', "usemultithread"),
                Item("!Screenshot format", 's', M_CycleScreenshotFormat)};

  // The row lists are complete by now, which matters because M_SetPage receives them here. The
  // arguments after the rows are parent, left and right page.
  SetPage(optionsMenu, optionsrows, &mainMenu, nullptr, nullptr, DrawOptions, false);
  // The six main pages link in a ring, each one's right neighbour naming it as left. A page added
  // to the ring needs both its neighbours changed.
  SetPage(generalMenu, generalrows, &optionsMenu, &systemMenu, &displayMenu, DrawGeneral, false);
  SetPage(displayMenu, displayrows, &optionsMenu, &generalMenu, &soundMenu, DrawDisplay, false);
  // The display pages form a second ring in the same way, running from Detail to True Color
  // Options and back.
  SetPage(detailMenu, detailrows, &displayMenu, &trueColorMenu, &automapOptionsMenu, DrawDetail, true);
  // A page opened from a row stays outside the rings: its left neighbour is its parent and it has
  // no right one. Volume Control and Mouse Sensitivity have neither.
  SetPage(videoModeMenu, videomoderows, &detailMenu, &detailMenu, nullptr, DrawVideoMode, true);
  SetPage(automapOptionsMenu, automaprows, &displayMenu, &detailMenu, &appearenceMenu, DrawAutomap, true);
  SetPage(appearenceMenu, appearencerows, &displayMenu, &automapOptionsMenu, &advancedMenu, DrawAppearence, true);
  SetPage(advancedMenu, advancedrows, &displayMenu, &appearenceMenu, &trueColorMenu, DrawAdvanced, true);
  SetPage(aspectMenu, aspectrows, &advancedMenu, &advancedMenu, nullptr, DrawAspect, true);
  SetPage(cameraMenu, camerarows, &advancedMenu, &advancedMenu, nullptr, DrawCamera, true);
  SetPage(lightmapMenu, lightmaprows, &advancedMenu, &advancedMenu, nullptr, DrawLightmap, true);
  SetPage(trueColorMenu, truecolorrows, &displayMenu, &advancedMenu, &detailMenu, DrawTrueColor, true);
  SetPage(soundMenu, soundrows, &optionsMenu, &displayMenu, &compatibilityMenu, DrawSound, true);
  SetPage(volumeMenu, volumerows, &soundMenu, nullptr, nullptr, DrawVolume, true);
  SetPage(compatibilityMenu, compatibilityrows, &optionsMenu, &soundMenu, &controlsMenu, DrawCompatibility, true);
  SetPage(controlsMenu, controlsrows, &optionsMenu, &compatibilityMenu, &systemMenu, DrawControls, true);
  SetPage(mouseMenu, mouserows, &controlsMenu, nullptr, nullptr, DrawMouse, true);
  SetPage(systemMenu, systemrows, &optionsMenu, &controlsMenu, &generalMenu, DrawSystem, true);
  // Only start values: DrawLightmap derives the step from the setting, and M_OpenSetVideoMode
  // looks up the current mode before its page opens.
  colorIntensityStep = 16;
  videoModeIndex = 0;
}
