/*
 * Turns a style's number or name into the enum value. The order of renderstylenames must match the
 * enum, since the index of a found name is cast to it directly.
 */
#include "actordef/r_renderstyle.h"

#include <string>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"

const char* const renderstylenames[NUMMOBJRENDERSTYLES] = {"NORMAL", "TRANSLUCENT", "ADD", "SUBTRACT"};

mobjrenderstyle_t R_GetRenderStyleForName(std::string_view name) {
  const int32_t n = TextToIntDef(name, -1);
  if (n >= 0 && n <= 3) return mobjrenderstyle_t(n);
  const std::string u = UpperCaseText(name);
  if (u == "ADDITIVE" || u == "ADD") return mrs_add;
  if (u == "SUB" || u == "SUBTRACT" || u == "SUBTRACTIVE") return mrs_subtract;
  for (int i = 0; i < NUMMOBJRENDERSTYLES; i++)
    if (u == renderstylenames[i]) return mobjrenderstyle_t(i);
  return mrs_normal;
}
