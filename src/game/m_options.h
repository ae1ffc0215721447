// The option pages of the menu: the options root, six main pages in a ring
// (General, Display, Sound, Compatibility, Controls, System), five display
// pages in a ring of their own (Detail, Automap, Appearence, Advanced, True
// Color Options) and the pages reached from rows (Set Video Mode, Aspect
// Ratio, Camera, Lightmap, Volume Control, Mouse Sensitivity). Boolean rows
// toggle their console variable through M_BoolCmd; the other rows cycle a
// value, move a slider or open a page.
#pragma once

#include <cstdint>
#include <string_view>

#include "game/m_menu.h"

extern menu_t optionsMenu, generalMenu, displayMenu, detailMenu, videoModeMenu, automapOptionsMenu,
    appearenceMenu, advancedMenu, aspectMenu, cameraMenu, lightmapMenu, trueColorMenu, soundMenu, volumeMenu,
    compatibilityMenu, controlsMenu, mouseMenu, systemMenu;

// Page state: the chosen display mode, the forced-aspect entry and the
// colour-intensity slider step.
extern int32_t videoModeIndex, aspectIndex, colorIntensityStep;

void M_InitOptionPages();

// Rows of the option pages: an item running its routine, a slider, an
// empty row, and a boolean row that toggles its console variable through
// its own command and shows the variable's value.
menuitem_t M_ItemRow(const char* caption, uint8_t hotkey, menuaction_t action);
menuitem_t M_SliderRow(const char* caption, uint8_t hotkey, menuaction_t action);
menuitem_t M_SpacerRow();
menuitem_t M_BoolRow(const char* caption, uint8_t hotkey, const char* command, menuaction_t action = M_BoolCmd);
// The display pages' title bars, and a row that shows a value: the label in
// the big font, the value after it in the small one.
void M_DrawDisplayTop(const char* name);
void M_DrawValueRow(int32_t row, std::string_view label, std::string_view value);

void M_ChangeMessages(int32_t choice = 0);
void M_SizeDisplay(int32_t choice);
void M_ChangeDetail(int32_t choice = 0);
void M_ChangeMouseSensitivity(int32_t choice);
void M_ChangeMouseSensitivityX(int32_t choice);
void M_ChangeMouseSensitivityY(int32_t choice);
void M_ChangeSfxVolume(int32_t choice);
void M_ChangeMusicVolume(int32_t choice);
void M_ChangeChaseXY(int32_t choice);
void M_ChangeChaseZ(int32_t choice);
void M_ChangeColorIntensity(int32_t choice);
void M_ChangeLightDistance(int32_t choice);
void M_CycleVoxelAccuracy(int32_t choice = 0);
void M_CycleFadeout(int32_t choice = 0);
void M_ResetLightmapDefaults(int32_t choice = 0);
void M_CycleMenuBackground(int32_t choice = 0);
void M_CycleUnderwaterStrength(int32_t choice = 0);
void M_CycleDogs(int32_t choice = 0);
void M_CycleAlwaysRun(int32_t choice = 0);
void M_ToggleJoystick(int32_t choice = 0);
void M_CycleScreenshotFormat(int32_t choice = 0);
void M_ToggleFlatFiltering(int32_t choice = 0);
void M_BoolCmdAspect(int32_t index);
void M_CycleForcedAspect(int32_t choice = 0);
int32_t M_CurrentAspectIndex();
void M_SwitchFullScreen(int32_t choice = 0);
void M_OpenSetVideoMode(int32_t choice = 0);
void M_ChangeVideoModeIndex(int32_t choice);
void M_ApplyVideoMode(int32_t choice = 0);
