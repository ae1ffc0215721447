// The GLGAMMA lump's text: the light-value table in 1280 numbers.
#include <algorithm>
#include <cmath>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "OPENGL/gl_state.h"
#include "Base/sc_engine.h"

// Number i fills table[i / 256][i % 256], so 300 lands at [1][44], and values above 1 are stored
// as 1. On failure problem tells why and the numbers read before it stay in the table; text after
// the 1280th number is not looked at.
bool glh_ParseGammaText(const std::string& text, float (&table)[5][256], std::string& problem) {
  TScriptEngine sc(text);
  problem.clear();
  for (int32_t i = 0; i < 1280; i++) {
    if (!sc.GetString()) {
      problem = FormatText("holds %d numbers where 1280 are needed", i);
      return false;
    }
    const float v = TextToFloatDef(sc.Token, NAN);
    if (std::isnan(v)) {
      problem = FormatText("\"%s\" at line %d is not a number", std::string(sc.Token), sc.Line);
      return false;
    }
    if (v < 0) {
      problem = FormatText("value %s at line %d is negative", std::string(sc.Token), sc.Line);
      return false;
    }
    table[i / 256][i % 256] = std::min(v, 1.0f);
  }
  return true;
}
