/*
 * Works out how much wider than 4:3 the view is drawn, from the largest display mode or from a
 * ratio the player forces. R_InitAspect runs first: it measures the modes into monitoraspect and
 * registers the console commands. The commands change the settings, raise setsizeneeded and print;
 * the forced ratio itself is parsed when R_WideScreenFactor asks for it.
 */
#include "renderer/r_aspect.h"

#include <string>
#include <string_view>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "resources/i_displaymodes.h"
#include "resources/r_2dservices.h"

double monitoraspect = 1.0;

namespace {

// Without an argument the message; with one, the value read as a boolean
// (anything else keeps it), a new view size when it changed, the message.
void BoolSetting(const std::string& parm, bool& setting, const char* message) {
  if (!parm.empty()) {
    const bool v = C_StrToBool(parm, setting ? 1 : 0) != 0;
    if (v != setting) {
      setting = v;
      setsizeneeded = true;
    }
  }
  PrintText(FormatText(message, setting ? "TRUE" : "FALSE"));
}

void Cmd_widescreen(const std::string& parm, const std::string&) {
  BoolSetting(parm, widescreensupport, "Current setting: widescreensupport = %s.\r\n");
}

void Cmd_excludewidescreenplayersprites(const std::string& parm, const std::string&) {
  BoolSetting(parm, excludewidescreenplayersprites, "Current setting: excludewidescreenplayersprites = %s.\r\n");
}

// The text is stored and printed as typed; R_ForcedAspectRatio parses it later and puts the number
// in its place.
void Cmd_forcedaspect(const std::string& parm, const std::string&) {
  if (!parm.empty()) {
    forcedaspect = parm;
    setsizeneeded = true;
  }
  PrintText(FormatText("Current setting: forcedaspect = %s.\r\n", forcedaspect));
}

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) a++;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) b--;
  return std::string(s.substr(a, b - a));
}

}  // namespace

void R_InitAspect() {
  std::vector<int32_t> widths{640}, heights{480};
  videomode_t mode;
  for (int32_t i = 0; I_DisplayModeSource && I_DisplayModeSource(i, mode); i++)
    if (mode.width > 640 && mode.height > 480 && mode.bpp == 32) {
      widths.push_back(mode.width);
      heights.push_back(mode.height);
    }
  int32_t bw = widths[0], bh = heights[0];
  // A mode replaces the best so far only when neither side is smaller, so after 1920 x 1080 a 1600
  // x 1200 mode is passed over. 1920 x 1080 gives 1.778 / 1.333 = 1.333.
  for (size_t i = 1; i < widths.size(); i++)
    if (widths[i] >= bw && heights[i] >= bh) {
      bw = widths[i];
      bh = heights[i];
    }
  monitoraspect = double(bw) / bh / (4.0 / 3.0);
  if (monitoraspect < 1.0) monitoraspect = 1.0;
  if (monitoraspect > 2.0) monitoraspect = 2.0;
  C_AddCmd("widescreen,widescreensupport", Cmd_widescreen);
  C_AddCmd("excludewidescreenplayersprites", Cmd_excludewidescreenplayersprites);
  C_AddCmd("forcedaspect", Cmd_forcedaspect);
}

double R_ForcedAspectRatio() {
  const size_t cut = forcedaspect.find_first_of("/:");
  float r;
  if (cut != std::string::npos) {
    const float w = float(TextToFloat(Trim(std::string_view(forcedaspect).substr(0, cut))));
    const float h = float(TextToFloat(Trim(std::string_view(forcedaspect).substr(cut + 1))));
    r = h > 0 ? w / h : 0;
  } else {
    r = float(TextToFloat(Trim(forcedaspect)));
  }
  // The negated test also turns a NaN into 0, as it does "3:4" (0.75).
  if (!(r >= 1.0f)) r = 0;
  forcedaspect = FloatToText(r);
  return r;
}

double R_WideScreenFactor() {
  if (!widescreensupport) return 1.0;
  const double a = R_ForcedAspectRatio();
  // A forced 16:9 gives 1.778 / 1.333 = 1.333; a forced 5:4 gives 0.94, which the clamp below
  // lifts to 1.
  const double f = a >= 1.0 ? a / (4.0 / 3.0) : monitoraspect;
  return f < 1.0 ? 1.0 : (f > 2.0 ? 2.0 : f);
}
