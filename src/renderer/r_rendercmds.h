// The renderer console commands that both programs share (the z-axis shift,
// the resolution and detail commands, the external textures switch and the
// output window's size), and the shape of the boolean setting commands.
#pragma once

#include <cstdint>
#include <string>

enum detaillevel_t : int32_t {
  DL_LOWEST = 0,
  DL_LOW = 1,
  DL_MEDIUM = 2,
  DL_NORMAL = 3,
  DL_HIGH = 4,
  DL_ULTRA = 5,
  NUMDETAILLEVELS = 6
};

// The names the detaillevel command prints and accepts.
extern const char* const detaillevelnames[NUMDETAILLEVELS];

// What the shared commands ask of the program's renderer; each program sets
// them in its R_Init. Left empty, the step is passed over.
struct rendercmdhooks_t {
  // A new detail level: the view size is set again.
  void (*setviewsize)() = nullptr;
  // useexternaltextures changed: the textures made from the lumps are
  // dropped.
  void (*externaltextureschanged)() = nullptr;
};
extern rendercmdhooks_t rendercmdhooks;

// The shape of the renderer's boolean setting commands: without an argument
// the message with "TRUE" or "FALSE"; with one, the value read as a boolean
// (anything else keeps it), the change action when it changed, then the
// message.
void R_BoolSettingCommand(const std::string& parm, bool& setting, const char* message, void (*onchange)());

// The shared commands.
void Cmd_zaxisshift(const std::string& parm, const std::string&);
void Cmd_lowestres(const std::string& parm, const std::string&);
void Cmd_lowres(const std::string& parm, const std::string&);
void Cmd_mediumres(const std::string& parm, const std::string&);
void Cmd_normalres(const std::string& parm, const std::string&);
void Cmd_hires(const std::string& parm, const std::string&);
void Cmd_ultrares(const std::string& parm, const std::string&);
void Cmd_detaillevel(const std::string& parm, const std::string&);
void Cmd_useexternaltextures(const std::string& parm, const std::string&);

// Registers the seven detail-level commands above (lowestres to ultrares and
// detaillevel) with their long names.
void R_AddDetailLevelCommands();
void Cmd_screenwidth(const std::string&, const std::string&);
void Cmd_screenheight(const std::string&, const std::string&);
