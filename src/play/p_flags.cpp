/*
 * Turns a flag name given as text into a test of one bit, by looking it up in the flag name lists;
 * the position within a list is the bit number.
 */
#include "play/p_flags.h"

#include <string>

#include "Base/d_pelkor_helpers.h"
#include "actordef/info_flags.h"

bool P_CheckFlag(const mobj_t* mo, std::string_view name) {
  if (!mo) return false;
  std::string n = UpperCaseText(TrimText(name));
  if (!n.empty() && n[0] == '+') n.erase(0, 1);
  // Same order as mobjflaglists, because the list index also picks the word.
  const uint32_t words[NUMFLAGLISTS] = {mo->flags, mo->flags_ex, mo->flags2_ex, mo->flags3_ex,
                                        mo->flags4_ex};
  for (int list = 0; list < NUMFLAGLISTS; list++) {
    const flaglist_t& fl = mobjflaglists[list];
    const std::string prefix = fl.prefix;
    // The name as given and with the list's prefix put in front.
    const std::string candidates[2] = {n, prefix + n};
    for (const std::string& c : candidates) {
      if (c.empty()) continue;
      for (int bit = 0; bit < fl.count; bit++)
        if (c == fl.names[bit]) return (words[list] >> bit) & 1u;
    }
  }
  return false;
}
