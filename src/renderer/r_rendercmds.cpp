/*
 * Implements console commands that show or change renderer settings. With an argument a command
 * parses it, stores a changed value and runs the follow-up step; afterwards the state in force is
 * printed. The single-level commands share LevelCommand and act on the one detaillevel, so
 * switching one on switches the others off. Steps that differ between programs go through
 * rendercmdhooks.
 */
#include "renderer/r_rendercmds.h"

#include "Base/c_cmds.h"
#include "Base/d_gamestate.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"

const char* const detaillevelnames[NUMDETAILLEVELS] = {"LOWEST", "LOW", "MEDIUM", "NORMAL", "HIGH", "ULTRA"};
rendercmdhooks_t rendercmdhooks;

namespace {

void SetViewSize() {
  if (rendercmdhooks.setviewsize) rendercmdhooks.setviewsize();
}

// The five level commands: "true" while detaillevel is the command's level.
void LevelCommand(const std::string& parm, int32_t truelevel, int32_t falselevel, const char* message) {
  // The current state is the default for C_StrToBool, so unreadable text changes nothing.
  // Switching off acts only on the active level: hires off at DL_HIGH gives DL_NORMAL, at DL_LOW
  // it does nothing.
  const bool now = detaillevel == truelevel;
  if (!parm.empty()) {
    const bool v = C_StrToBool(parm, now ? 1 : 0) != 0;
    if (v != now) {
      detaillevel = v ? truelevel : falselevel;
      SetViewSize();
    }
  }
  PrintText(FormatText(message, detaillevel == truelevel ? "TRUE" : "FALSE"));
}

}  // namespace

void R_BoolSettingCommand(const std::string& parm, bool& setting, const char* message, void (*onchange)()) {
  if (!parm.empty()) {
    const bool v = C_StrToBool(parm, setting ? 1 : 0) != 0;
    if (v != setting) {
      // Stored before onchange runs, so that step sees the new value. onchange is called without a
      // null test and must be given.
      setting = v;
      onchange();
    }
  }
  PrintText(FormatText(message, setting ? "TRUE" : "FALSE"));
}

// The value is parsed here once more so that D_RefusedInNetGame is asked only about a real change;
// showing the setting or repeating its value goes through.
void Cmd_zaxisshift(const std::string& parm, const std::string&) {
  // Play reads it too: in a network game it is player 1's for the game.
  if (!parm.empty() && (C_StrToBool(parm, zaxisshift ? 1 : 0) != 0) != zaxisshift &&
      D_RefusedInNetGame("change zaxisshift, player 1's setting,"))
    return;
  R_BoolSettingCommand(parm, zaxisshift, "Current setting: zaxisshift = %s.\r\n", [] { setsizeneeded = true; });
}

void Cmd_lowestres(const std::string& parm, const std::string&) {
  LevelCommand(parm, DL_LOWEST, DL_MEDIUM, "Current setting: lowestres = %s.\r\n");
}
void Cmd_lowres(const std::string& parm, const std::string&) {
  LevelCommand(parm, DL_LOW, DL_MEDIUM, "Current setting: lowres = %s.\r\n");
}
void Cmd_mediumres(const std::string& parm, const std::string&) {
  LevelCommand(parm, DL_MEDIUM, DL_NORMAL, "Current setting: mediumres = %s.\r\n");
}
// Switched off, this drops to medium, while mediumres switched off rises to normal.
void Cmd_normalres(const std::string& parm, const std::string&) {
  LevelCommand(parm, DL_NORMAL, DL_MEDIUM, "Current setting: normalres = %s.\r\n");
}
void Cmd_hires(const std::string& parm, const std::string&) {
  LevelCommand(parm, DL_HIGH, DL_NORMAL, "Current setting: hires = %s.\r\n");
}
void Cmd_ultrares(const std::string& parm, const std::string&) {
  LevelCommand(parm, DL_ULTRA, DL_HIGH, "Current setting: ultrares = %s.\r\n");
  PrintText(detaillevel == DL_ULTRA ? "true.\r\n" : "false.\r\n");
}

void Cmd_detaillevel(const std::string& parm, const std::string&) {
  if (!parm.empty()) {
    // The names are upper case, so the argument is raised first and its case does not matter.
    // Names are tried before numbers: "ultra" and "5" both select DL_ULTRA.
    const std::string up = UpperCaseText(parm);
    int32_t v = -1;
    for (int32_t i = 0; i < NUMDETAILLEVELS; i++)
      if (up == detaillevelnames[i]) v = i;
    if (v < 0) v = TextToIntDef(parm, -1);
    // A value that names no level leaves the setting as it is, and says so.
    if (v < 0 || v >= NUMDETAILLEVELS) {
      PrintText(FormatText("detaillevel: %s is no detail level; give %s .. %s or 0..%d.\r\n", parm, detaillevelnames[0],
                           detaillevelnames[NUMDETAILLEVELS - 1], NUMDETAILLEVELS - 1));
    } else if (v != detaillevel) {
      detaillevel = v;
      SetViewSize();
    }
  }
  // A detaillevel outside 0..5 is printed as a number instead of being used to index the names.
  if (detaillevel >= 0 && detaillevel < NUMDETAILLEVELS)
    PrintText(FormatText("Current setting: detailLevel = %s.\r\n", detaillevelnames[detaillevel]));
  else
    PrintText(FormatText("Current setting: detailLevel = %d.\r\n", detaillevel));
}

void R_AddDetailLevelCommands() {
  // Each string holds the short and the long name of one command. The z-axis, external texture and
  // screen size commands are not added here.
  C_AddCmd("lowestres, lowestresolution", Cmd_lowestres);
  C_AddCmd("lowres, lowresolution", Cmd_lowres);
  C_AddCmd("mediumres, mediumresolution", Cmd_mediumres);
  C_AddCmd("normalres, normalresolution", Cmd_normalres);
  C_AddCmd("hires, hiresolution", Cmd_hires);
  C_AddCmd("ultrares, ultraresolution", Cmd_ultrares);
  C_AddCmd("detaillevel, displayresolution", Cmd_detaillevel);
}

void Cmd_useexternaltextures(const std::string& parm, const std::string&) {
  R_BoolSettingCommand(parm, useexternaltextures, "Current setting: useexternaltextures = %s.\r\n", [] {
    if (rendercmdhooks.externaltextureschanged) rendercmdhooks.externaltextureschanged();
  });
}

// The arguments are ignored: the size can be read here but not set.
void Cmd_screenwidth(const std::string&, const std::string&) {
  PrintText(FormatText("ScreenWidth = %d.\r\n", displaywidth));
}

void Cmd_screenheight(const std::string&, const std::string&) {
  PrintText(FormatText("ScreenHeight = %d.\r\n", displayheight));
}
