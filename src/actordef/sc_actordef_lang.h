// The actor definition language (ACTORDEF, and DECORATE when
// decorate_as_actordef is on): actors and weapons with inheritance and
// replacement, their properties, flags and state blocks, aliases, inline
// scripts, thinker declarations and embedded patches. Nothing here changes
// the tables itself: every actor and weapon becomes DeHackEd patch text that
// the patch parser applies.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Base/sc_engine.h"

// The tokenizer of the language, with the flag spellings.
class TActordefScriptEngine : public TScriptEngine {
 public:
  using TScriptEngine::TScriptEngine;

  void AddFlagAliases();
  bool MatchFlag(std::string_view flag);
  bool MatchFlagEx(std::string_view flag);
  bool MatchFlag2Ex(std::string_view flag);
  bool MatchFlag3Ex(std::string_view flag);
  bool MatchFlag4Ex(std::string_view flag);
  // Matches the bare name with the spellings of flag word `list` (0..4).
  bool MatchFlagOfList(int list, std::string_view flag);

  // The character that ended the current token (0 at the end of the text).
  char EndingChar() const { return position < text.size() ? text[position] : 0; }
};

// A state reference at or above this value names the existing state
// (value - SC_ORIGINALSTATE) of the table; below it, one of the definition's
// own states; -1 none.
constexpr int32_t SC_ORIGINALSTATE = 0xFFFFF;
constexpr int32_t SC_MAXACTORSTATES = 512;

struct rtl_mobjinfo_t {
  std::string name;
  std::string inheritsfrom;
  int32_t hektednum = -1;
  int32_t spawnstate = -1;
  int32_t spawnhealth = 0;
  int32_t seestate = -1;
  std::string seesound;
  int32_t reactiontime = 0;
  std::string attacksound;
  int32_t painstate = -1;
  int32_t painchance = 0;
  std::string painsound;
  int32_t meleestate = -1;
  int32_t missilestate = -1;
  int32_t deathstate = -1;
  int32_t xdeathstate = -1;
  std::string deathsound;
  int32_t speed = 0;
  int32_t radius = 0;
  int32_t height = 0;
  int32_t mass = 0;
  int32_t damage = 0;
  std::string activesound;
  std::string flags, flags_ex, flags2_ex, flags3_ex, flags4_ex;
  int32_t raisestate = -1;
  std::string customsound1, customsound2, customsound3;
  std::string dropitem;
  std::string missiletype;
  int32_t explosiondamage = 0;
  int32_t explosionradius = 0;
  int32_t meleedamage = 0;
  std::string meleesound;
  std::string renderstyle;
  int32_t alpha = 0;
  int32_t healstate = -1;
  int32_t crashstate = -1;
  int32_t interactstate = -1;
  int32_t missileheight = 0;
  float vspeed = 0.0f;
  float pushfactor = 0.25f;
  float friction = 0.90625f;
  uint32_t statesdefined = 0;
  int32_t replacestype = -1;
  float scale = 1.0f;
  float gravity = 1.0f;
  int32_t minmissilechance = 0;
  int32_t floatspeed = 0;
  int32_t normalspeed = 0;
  int32_t fastspeed = 0;
  std::string obituary;
  std::string hitobituary;
  std::string gender;
  int32_t meleerange = 0;
  int32_t maxstepheight = 0;
  int32_t maxdropoffheight = 0;
  int32_t gibhealth = 0;
  int32_t maxtargetrange = 0;
  int32_t WeaveIndexXY = 0;
  int32_t WeaveIndexZ = 0;
  float spriteDX = 0.0f;
  float spriteDY = 0.0f;
};

struct rtl_state_t {
  std::string sprite;
  int32_t frame = 0;
  int32_t tics = 0;
  int32_t tics2 = 0;
  std::string action;
  int32_t nextstate = 0;
  int32_t flags_ex = 0;
  bool bright = false;
  bool nextfixed = false;
  bool hasgoto = false;
  std::string gotolabel;
  std::string statename;
  std::string label;
};

// Where the patch texts of actors, weapons and embedded patches go: the
// patch parser. Tests may look at the texts on their way.
using sc_patchsink_t = std::function<void(const std::string& patch)>;
void SC_SetPatchSink(sc_patchsink_t sink);  // an empty one restores the parser

void SC_ParseActordefLumps();
void SC_ParseActordefText(const std::string& text);
void SC_ActordefToDEH(const std::string& text);

// The flag text without every spelling of the flag.
std::string SC_DeleteFlagName(std::string_view text, std::string_view name);
// Whether the text, without its blanks, is the label alone or the label
// followed by '+' or '-'; the text becomes its blank-free form.
bool SC_MatchStandardLabel(std::string_view label, std::string& text);
