/*
 * Keeps the list of state names and turns label text into state numbers. The list is filled from
 * STATEDEF or from the built-in table, and padded so that the position of an entry equals the
 * number of its state. Label lookups build on each other: P_GetJumpState handles numbers and
 * passes the rest to P_GetStateFromLabel, which splits off an offset and leaves the bare label to
 * P_GetLabelState. The list and the initialized flag are shared, so names should be loaded before
 * labels are resolved.
 */
#include "actordef/sc_states.h"

#include <string>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_textsource.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "Base/sc_engine.h"
#include "actordef/sc_params.h"
#include "Base/sc_tokens.h"
#include "play/p_mobj_h.h"
#include "resources/w_wad.h"

TTokenList* statenames = nullptr;

namespace {

// True once the list has its base names, from either source. It keeps the built-in names from
// being added a second time or behind those of a STATEDEF lump.
bool initialized = false;

// The names of the built-in states, in the order of the table.
const char* const builtinstatenames[HK_NUMSTATES] = {
    "S_NULL", "S_BLOOD1", "S_BLOOD2", "S_BLOOD3", "S_PUFF1", "S_PUFF2",
    "S_PUFF3", "S_PUFF4", "S_TFOG", "S_TFOG01", "S_TFOG02", "S_TFOG2",
    "S_TFOG3", "S_TFOG4", "S_TFOG5", "S_TFOG6", "S_TFOG7", "S_TFOG8", "S_TFOG9",
    "S_TFOG10", "S_IFOG", "S_IFOG01", "S_IFOG02", "S_IFOG2", "S_IFOG3",
    "S_IFOG4", "S_IFOG5", "S_PLAY", "S_PLAY_RUN1", "S_PLAY_RUN2", "S_PLAY_RUN3",
    "S_PLAY_RUN4", "S_PLAY_ATK1", "S_PLAY_ATK2", "S_PLAY_PAIN", "S_PLAY_PAIN2",
    "S_PLAY_DIE1", "S_PLAY_DIE2", "S_PLAY_DIE3", "S_PLAY_DIE4", "S_PLAY_DIE5",
    "S_PLAY_DIE6", "S_PLAY_DIE7", "S_PLAY_XDIE1", "S_PLAY_XDIE2",
    "S_PLAY_XDIE3", "S_PLAY_XDIE4", "S_PLAY_XDIE5", "S_PLAY_XDIE6",
    "S_PLAY_XDIE7", "S_PLAY_XDIE8", "S_PLAY_XDIE9", "S_CPLAY", "S_CPLAY_RUN1",
    "S_CPLAY_RUN2", "S_CPLAY_RUN3", "S_CPLAY_RUN4", "S_CPLAY_ATK1",
    "S_CPLAY_ATK2", "S_CPLAY_PAIN", "S_CPLAY_PAIN2", "S_CPLAY_DIE1",
    "S_CPLAY_DIE2", "S_CPLAY_DIE3", "S_CPLAY_DIE4", "S_CPLAY_DIE5",
    "S_CPLAY_DIE6", "S_CPLAY_DIE7", "S_CPLAY_XDIE1", "S_CPLAY_XDIE2",
    "S_CPLAY_XDIE3", "S_CPLAY_XDIE4", "S_CPLAY_XDIE5", "S_CPLAY_XDIE6",
    "S_CPLAY_XDIE7", "S_CPLAY_XDIE8", "S_CPLAY_XDIE9", "S_FPLAY",
    "S_FPLAY_RUN1", "S_FPLAY_RUN2", "S_FPLAY_RUN3", "S_FPLAY_RUN4",
    "S_FPLAY_ATK1", "S_FPLAY_ATK2", "S_FPLAY_PAIN", "S_FPLAY_PAIN2",
    "S_FPLAY_DIE1", "S_FPLAY_DIE2", "S_FPLAY_DIE3", "S_FPLAY_DIE4",
    "S_FPLAY_DIE5", "S_FPLAY_DIE6", "S_FPLAY_DIE7", "S_FPLAY_XDIE1",
    "S_FPLAY_XDIE2", "S_FPLAY_XDIE3", "S_FPLAY_XDIE4", "S_FPLAY_XDIE5",
    "S_FPLAY_XDIE6", "S_FPLAY_XDIE7", "S_FPLAY_XDIE8", "S_FPLAY_XDIE9",
    "S_SMOKE1", "S_SMOKE2", "S_SMOKE3", "S_SMOKE4", "S_SMOKE5", "S_GIBS",
    "S_TNT1", "S_DOGS_STND", "S_DOGS_STND2", "S_DOGS_RUN1", "S_DOGS_RUN2",
    "S_DOGS_RUN3", "S_DOGS_RUN4", "S_DOGS_RUN5", "S_DOGS_RUN6", "S_DOGS_RUN7",
    "S_DOGS_RUN8", "S_DOGS_ATK1", "S_DOGS_ATK2", "S_DOGS_ATK3", "S_DOGS_PAIN",
    "S_DOGS_PAIN2", "S_DOGS_DIE1", "S_DOGS_DIE2", "S_DOGS_DIE3", "S_DOGS_DIE4",
    "S_DOGS_DIE5", "S_DOGS_DIE6", "S_DOGS_RAISE1", "S_DOGS_RAISE2",
    "S_DOGS_RAISE3", "S_DOGS_RAISE4", "S_DOGS_RAISE5", "S_DOGS_RAISE6",
    "S_NONE",
};

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}

// Strips control characters as well as blanks. The cast to unsigned keeps bytes of 128 and above,
// which could otherwise compare as negative and be stripped.
std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && uint8_t(s[a]) < 33) a++;
  while (b > a && uint8_t(s[b - 1]) < 33) b--;
  return std::string(s.substr(a, b - a));
}

void EnsureList() {
  if (!statenames) statenames = new TTokenList;
}

// The pointer difference is the index in the states table. Without an actor, a state or a table
// the result is 0, so relative jumps then count from state 0.
int32_t CurrentStateNum(const mobj_t* actor) {
  if (!actor || !actor->state || !states) return 0;
  return int32_t(actor->state - states);
}

}  // namespace

void SC_InitStateNames() {
  EnsureList();
  if (initialized) return;
  initialized = true;
  for (const char* n : builtinstatenames) statenames->Add(n);
}

void SC_ParseStateDefLumps() {
  int32_t lump = -1;
  for (int32_t i = 0; i < W_NumLumps(); i++)
    if (char8tostring(W_GetNameForNum(i)) == "STATEDEF") {
      lump = i;
      break;
    }
  if (lump < 0) {
    SC_InitStateNames();
    return;
  }
  EnsureList();
  // Set before the names are read, so that a later SC_PadStateNames fills up with numbered names
  // and does not append the built-in ones.
  initialized = true;
  TTextSource source(W_LumpSourceName(lump));
  TScriptEngine sc(W_TextLumpNum(lump));
  int32_t j = 0;
  while (sc.GetString()) {
    // A name past the table would take the place of the first state that a
    // definition adds and shift every later name: names beyond are dropped.
    if (j >= numstates) {
      I_Warning("SC_ParseStateDefLumps(): STATEDEF names more than the %d states, \"%s\" at line %d and the names "
                "after it are ignored\r\n",
                numstates, sc.Token, sc.Line);
      break;
    }
    // On an empty list this appends. If the built-in names are already there, entry j keeps its
    // name and gains the one from the lump as a further spelling.
    SC_SetStateName(j++, Upper(sc.Token));
  }
}

void SC_SetStateName(int32_t n, std::string_view name) {
  EnsureList();
  if (n < 0 || name.empty()) return;
  // The name lands at the end whatever n is, so it belongs to state n only when n equals Count().
  // Callers have to name new states in ascending order without gaps.
  if (n >= statenames->Count()) {
    statenames->Add(name);
    return;
  }
  if (statenames->IndexOfToken(name) == n) return;
  std::string entry = statenames->Get(n);
  if (Upper(entry) == Upper(name)) return;
  // A further spelling of the same state, so no later entry moves.
  statenames->Put(n, entry + "," + std::string(name));
}

void SC_PadStateNames() {
  // A list padded before it had its built-in names would give them the
  // wrong numbers.
  SC_InitStateNames();
  while (statenames->Count() < numstates) statenames->Add("S_" + IntToText(statenames->Count()));
}

void SC_ShutDownStateNames() {
  delete statenames;
  statenames = nullptr;
  initialized = false;
}

int32_t P_GetLabelState(const mobj_t* actor, std::string_view name) {
  if (statenames) {
    // A full state name wins over the labels of the actor's type, and it is found even without an
    // actor.
    const int32_t i = statenames->IndexOfToken(name);
    if (i >= 0) return i;
  }
  if (!actor || !mobjinfo) return -1;
  const std::string up = Upper(name);
  int32_t type = -1;
  std::string label = up;
  const size_t sep = up.find("::");
  // At least one character must stand before the colons. With "::SEE" the whole text stays the
  // label and matches none of the roles below.
  if (sep != std::string::npos && sep >= 1) {
    const std::string owner = Trim(up.substr(0, sep));
    label = up.substr(sep + 2);
    // SUPER reads the type that the actor's type inherits from, SELF the actor's own. An owner
    // that gives no valid type skips the role table.
    if (owner == "SUPER")
      type = (actor->type >= 0 && actor->type < nummobjtypes) ? mobjinfo[actor->type].inheritsfrom : -1;
    else if (owner == "SELF")
      type = actor->type;
    else
      type = Info_GetMobjNumForName(owner);
  } else {
    type = actor->type;
  }
  if (type >= 0 && type < nummobjtypes) {
    const mobjinfo_t& t = mobjinfo[type];
    static const struct {
      const char* label;
      int32_t mobjinfo_t::*field;
    } roles[] = {
        {"SPAWN", &mobjinfo_t::spawnstate},     {"SEE", &mobjinfo_t::seestate},
        {"MELEE", &mobjinfo_t::meleestate},     {"MISSILE", &mobjinfo_t::missilestate},
        {"PAIN", &mobjinfo_t::painstate},       {"DEATH", &mobjinfo_t::deathstate},
        {"XDEATH", &mobjinfo_t::xdeathstate},   {"RAISE", &mobjinfo_t::raisestate},
        {"CRASH", &mobjinfo_t::crashstate},     {"INTERACT", &mobjinfo_t::interactstate},
    };
    // The field is returned as it stands, so a role whose state is 0 gives 0, not -1, and the
    // custom label below is not tried.
    for (const auto& r : roles)
      if (label == r.label) return t.*r.field;
  }
  if (!statenames || actor->type < 0 || actor->type >= nummobjtypes) return -1;
  // Custom labels are ordinary entries of the list, named after the type: for an actor of type
  // Imp, the label FLY is looked up as S_IMP_FLY.
  return statenames->IndexOfToken("S_" + Upper(Info_GetMobjName(actor->type)) + "_" + std::string(name));
}

int32_t P_GetStateFromLabel(const mobj_t* actor, std::string_view text) {
  std::string t = Upper(Trim(SC_EvalRandomPick(text)));
  // Blanks around the sign are dropped: "See + 2" becomes SEE+2 and gives the see state plus 2.
  // Text with a blank but no sign gives -1. The plus sign is sought first, and an offset that is
  // no number counts as 0.
  if (t.find_first_of("+- ") != std::string::npos) {
    std::string packed;
    for (char c : t)
      if (c != ' ') packed += c;
    const size_t plus = packed.find('+');
    if (plus != std::string::npos) {
      const int32_t base = P_GetLabelState(actor, packed.substr(0, plus));
      if (base < 0) return -1;
      return base + TextToIntDef(packed.substr(plus + 1), 0);
    }
    const size_t minus = packed.find('-');
    if (minus != std::string::npos) {
      const int32_t base = P_GetLabelState(actor, packed.substr(0, minus));
      if (base < 0) return -1;
      return base - TextToIntDef(packed.substr(minus + 1), 0);
    }
    return -1;
  }
  return P_GetLabelState(actor, t);
}

int32_t P_GetJumpState(const mobj_t* actor, std::string_view text) {
  // The random choice is made before the number test, so a number that was picked is treated as an
  // offset too.
  const std::string t = Trim(SC_EvalRandomPick(text));
  if (t.empty()) return 0;
  std::string_view digits = t;
  if (digits[0] == '+' || digits[0] == '-') digits.remove_prefix(1);
  // A number without a sign is relative as well: from state 100, "+3" gives 103, "-2" gives 98 and
  // "5" gives 105. The plus sign is removed before the conversion, while a minus sign stays part
  // of the number.
  if (IsDigitText(digits)) return CurrentStateNum(actor) + TextToIntDef(t[0] == '+' ? t.substr(1) : t, 0);
  return P_GetStateFromLabel(actor, t);
}
