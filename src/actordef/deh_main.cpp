/*
 * Reads patches and writes their values into the tables of map-object types, states, weapons,
 * ammunition, sounds, sprites, texts and settings. A file, lump or string becomes a list of lines;
 * DEH_Parse makes sure the key lists and the action table exist, and a parser object hands each
 * block header to the method for that block. A block takes lines until one does not belong to it,
 * leaves that one in the shared line buffer and sets a flag so that the main loop looks at it
 * again. State references may point past the current end of the table, so DEH_CheckTables has to
 * run after parsing; the console commands call it, the parse functions do not.
 */
#include "actordef/deh_main.h"

#include <cstring>
#include <memory>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/c_con.h"
#include "Base/d_gamestate.h"
#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_textsource.h"
#include "Base/i_system.h"
#include "Base/m_argv.h"
#include "actordef/deh_actions.h"
#include "actordef/deh_base.h"
#include "actordef/deh_settings.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/info_flags.h"
#include "actordef/p_gender.h"
#include "actordef/r_renderstyle.h"
#include "Base/sc_engine.h"
#include "actordef/sc_params.h"
#include "actordef/sc_states.h"
#include "Base/sc_tokens.h"
#include "play/p_inter.h"
#include "play/p_pspr.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "resources/sounds.h"

// These lists are null until DEH_Init builds them. The position of a text in its list carries the
// meaning: it serves as an enum value, a bit number or an array index, so the order must not
// change alone.
TKTextList* deh_thingkeys = nullptr;
// Index 0 serves the plain flags, 1 to 4 serve flags_ex, flags2_ex, flags3_ex and flags4_ex; each
// has its hash at the same index below.
TKTextList* deh_mobjflags[5] = {};
TKTextList* deh_stateflags = nullptr;
TKTextList* deh_framekeys = nullptr;
TKTextList* deh_ammokeys = nullptr;
TKTextList* deh_weaponkeys = nullptr;
TKTextList* deh_soundkeys = nullptr;
TKTextList* deh_renderstylenames = nullptr;
TKTextList* deh_misckeys = nullptr;
TKTextList* deh_weaponnames = nullptr;
TKTextList* deh_ammonames = nullptr;
TDEHStringsHashTable* deh_thingkeyshash = nullptr;
TDEHStringsHashTable* deh_mobjflagshash[5] = {};

// --- the hash over a text list ----------------------------------------------

TDEHStringsHashTable::TDEHStringsHashTable() {
  for (TKNumberList*& b : FBuckets) b = new TKNumberList;
}

TDEHStringsHashTable::~TDEHStringsHashTable() {
  for (TKNumberList* b : FBuckets) delete b;
}

// Multiplies by 33 and adds each character from the last to the first, in upper case, and keeps
// the low six bits. For "A": 5381 * 33 + 65 = 177638, which gives bucket 38. The unsigned
// arithmetic may wrap without harm.
int32_t TDEHStringsHashTable::Bucket(std::string_view text) {
  if (text.empty()) return 0;
  uint32_t h = 5381;
  for (size_t i = text.size(); i-- > 0;) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    h = h * 33 + uint8_t(c);
  }
  return int32_t(h & 63);
}

// Stores the pointer, not a copy, so the list must outlive its use here. A null list leaves the
// hash empty, and IndexOf then answers -1.
void TDEHStringsHashTable::AssignList(const TKTextList* list) {
  for (TKNumberList* b : FBuckets) b->Clear();
  FList = list;
  if (!list) return;
  for (int32_t j = 0; j < list->Count(); j++) FBuckets[Bucket(list->Get(j))]->Add(j);
}

int32_t TDEHStringsHashTable::IndexOf(std::string_view name) const {
  if (!FList) return -1;
  const std::string up = DEH_Upper(name);
  const TKNumberList* b = FBuckets[Bucket(up)];
  for (int32_t k = 0; k < b->Count(); k++) {
    const int32_t i = b->Get(k);
    // A bucket holds candidates, since different texts can share it, so the text itself is
    // compared. The range test covers a list that has become shorter since AssignList.
    if (i >= 0 && i < FList->Count() && FList->Get(i) == up) return i;
  }
  // Entries added to the list after AssignList are in no bucket; the list's own search is the
  // fallback for them.
  return FList->IndexOf(up);
}

namespace {

// Set once by DEH_Init and not cleared by DEH_ShutDown, so the tables are built one time per run
// of the program.
bool dehinitialized = false;

// The keys of the thing block, in the order of the list.
enum thingkey_t : int32_t {
  // ThingBlock switches on the position found in thingkeys, so both must keep the same order. A
  // new key goes to the same place in both.
  tk_id, tk_initialframe, tk_hitpoints, tk_firstmovingframe, tk_alertsound, tk_reactiontime,
  tk_attacksound, tk_injuryframe, tk_painchance, tk_painsound, tk_closeattackframe,
  tk_farattackframe, tk_deathframe, tk_explodingframe, tk_deathsound, tk_speed, tk_width,
  tk_height, tk_mass, tk_missiledamage, tk_actionsound, tk_bits, tk_bits2, tk_respawnframe,
  tk_flags_ex, tk_customsound1, tk_customsound2, tk_customsound3, tk_explosiondamage,
  tk_explosionradius, tk_meleedamage, tk_inheritsfrom, tk_name, tk_meleesound, tk_renderstyle,
  tk_alpha, tk_dropitem, tk_missiletype, tk_healframe, tk_flags2_ex, tk_crashframe,
  tk_interactframe, tk_missileheight, tk_vspeed, tk_pushfactor, tk_scale, tk_gravity,
  tk_flags3_ex, tk_flags4_ex, tk_minmissilechance, tk_floatspeed, tk_normalspeed, tk_fastspeed,
  tk_obituary, tk_hitobituary, tk_gender, tk_meleerange, tk_maxstepheight, tk_maxdropoffheight,
  tk_gibhealth, tk_maxtargetrange, tk_weaveindexxy, tk_weaveindexz, tk_friction, tk_spritedx,
  tk_spritedy, tk_activesound, tk_radius, tk_droppeditem,
  NUMTHINGKEYS
};

const char* const thingkeys[NUMTHINGKEYS] = {
    "ID #", "INITIAL FRAME", "HIT POINTS", "FIRST MOVING FRAME", "ALERT SOUND", "REACTION TIME",
    "ATTACK SOUND", "INJURY FRAME", "PAIN CHANCE", "PAIN SOUND", "CLOSE ATTACK FRAME",
    "FAR ATTACK FRAME", "DEATH FRAME", "EXPLODING FRAME", "DEATH SOUND", "SPEED", "WIDTH",
    "HEIGHT", "MASS", "MISSILE DAMAGE", "ACTION SOUND", "BITS", "BITS2", "RESPAWN FRAME",
    "FLAGS_EX", "CUSTOM SOUND 1", "CUSTOM SOUND 2", "CUSTOM SOUND 3", "EXPLOSION DAMAGE",
    "EXPLOSION RADIUS", "MELEE DAMAGE", "INHERITSFROM", "NAME", "MELEE SOUND", "RENDERSTYLE",
    "ALPHA", "DROPITEM", "MISSILETYPE", "HEAL FRAME", "FLAGS2_EX", "CRASH FRAME",
    "INTERACT FRAME", "MISSILEHEIGHT", "VSPEED", "PUSHFACTOR", "SCALE", "GRAVITY", "FLAGS3_EX",
    "FLAGS4_EX", "MINMISSILECHANCE", "FLOAT SPEED", "NORMAL SPEED", "FAST SPEED", "OBITUARY",
    "HIT OBITUARY", "GENDER", "MELEE RANGE", "MAX STEP HEIGHT", "MAX DROPOFF HEIGHT",
    "GIB HEALTH", "MAX TARGET RANGE", "WEAVE INDEX XY", "WEAVE INDEX Z", "FRICTION",
    "SPRITE DX", "SPRITE DY", "ACTIVE SOUND", "RADIUS", "DROPPED ITEM"};
// This pins the enum count, not the number of strings: with a string too few, the array would end
// in a null pointer. Change the number together with both lists.
static_assert(NUMTHINGKEYS == 69);

// Same pairing as for things: StateBlock switches on the position of the text in framekeys.
enum framekey_t : int32_t {
  fk_spritenumber, fk_spritesubnumber, fk_duration, fk_nextframe, fk_codepframe, fk_unknown1,
  fk_unknown2, fk_flags_ex, fk_owner, fk_duration2, NUMFRAMEKEYS
};
const char* const framekeys[NUMFRAMEKEYS] = {
    "SPRITE NUMBER", "SPRITE SUBNUMBER", "DURATION", "NEXT FRAME", "CODEP FRAME",
    "UNKNOWN 1", "UNKNOWN 2", "FLAGS_EX", "OWNER", "DURATION 2"};

// Position 0 selects maxammo and position 1 clipammo in AmmoBlock.
const char* const ammokeys[] = {"MAX AMMO", "PER AMMO"};
// Positions 1 to 6 index the field array in WeaponBlock. The deselect key sets upstate and the
// select key sets downstate, which looks crossed but is how patches use these words.
const char* const weaponkeys[] = {"AMMO TYPE", "DESELECT FRAME", "SELECT FRAME", "BOBBING FRAME",
                                  "SHOOTING FRAME", "FIRING FRAME", "HOLD SHOOTING FRAME"};
// Position 0 sets singular, 1 sets priority and 2 sets the name of the sound.
const char* const soundkeys[] = {"ZERO/ONE", "VALUE", "NAME"};
const char* const renderstylekeys[] = {"NORMAL", "TRANSLUCENT", "ADD", "SUBTRACT"};
// The last four are the spellings of the armour keys of the two
// weapon-giving cheats that existing patches use.
const char* const misckeys[NUMMISCSETTINGS] = {
    "MAX HEALTH", "SOULSPHERE HEALTH", "MEGASPHERE HEALTH", "MEDIKIT HEALTH", "STIMPACK HEALTH",
    "HEALTHBONUS HEALTH", "MAX ARMOR", "GREEN ARMOR CLASS", "BLUE ARMOR CLASS", "INITIAL BULLETS",
    "IDFA ARMOR", "IDFA ARMOR CLASS", "IDKFA ARMOR", "IDKFA ARMOR CLASS"};
// DEH_WeaponType returns the position in this list as the weapon number, so the order has to
// follow those numbers; the ammunition names below work the same way.
const char* const weaponnames[] = {"WP_FIST", "WP_PISTOL", "WP_SHOCKGUN", "WP_NERVEGUN",
                                   "WP_FREEZEGUN", "WP_FLAMEGUN", "WP_GRENADES", "WP_BOOMERANG",
                                   "WP_MISSILE", "WP_TRACKINGMISSILE", "WP_REDCARD",
                                   "WP_BLUECARD", "WP_YELLOWCARD", "NUMWEAPONS"};
const char* const ammonames[] = {"AM_BULLET", "AM_SHOCKGUNAMMO", "AM_NERVEGUNAMMO",
                                 "AM_FREEZEGUNAMMO", "AM_FLAMEGUNAMMO", "AM_GRENADES",
                                 "AM_DISK", "AM_MISL", "AM_TRACKINGMISL", "NUMAMMO",
                                 "AM_NOAMMO"};

// The array length is deduced from the argument, so there is no count to keep in step. The caller
// owns the new list and releases it with FreeList.
template <size_t N>
TKTextList* MakeList(const char* const (&names)[N]) {
  TKTextList* l = new TKTextList;
  for (const char* n : names) l->Add(n);
  return l;
}

// Keeps the order of the flag names, because FlagsValue uses the position as the bit number.
TKTextList* MakeList(const flaglist_t& f) {
  TKTextList* l = new TKTextList;
  for (int32_t i = 0; i < f.count; i++) l->Add(f.names[i]);
  return l;
}

// Takes the pointer by reference and clears the global itself, so a second release is harmless and
// NameType can see that the list is gone.
void FreeList(TKTextList*& l) {
  delete l;
  l = nullptr;
}

void FreeHash(TDEHStringsHashTable*& h) {
  delete h;
  h = nullptr;
}

// A text that reads as an integer.
bool IsNumber(std::string_view v) { return TextToIntDef(v, -1) == TextToIntDef(v, 0); }

// Splits at the first space, with both parts trimmed: "NEWFRAME 3" gives "NEWFRAME" and rest "3".
// A single word leaves rest empty.
std::string FirstWord(std::string_view s, std::string& rest) {
  std::string w;
  DEH_Split(s, ' ', w, rest);
  return w;
}

void Cmd_ParseFile(const std::string& parm, const std::string&) {
  if (D_RefusedInNetGame("apply a patch")) return;
  // Where the command line came from is passed along as the origin of the file name, which the
  // stream opener receives.
  DEH_ParseFile(parm, C_LineFromData() ? PAKNAME_DATA : PAKNAME_USER);
  DEH_CheckTables();
}

void Cmd_ParseLump(const std::string& parm, const std::string&) {
  if (D_RefusedInNetGame("apply a patch")) return;
  // The tables are checked when the lump was found, whatever it held.
  if (DEH_ParseLump(parm)) DEH_CheckTables();
}

void Cmd_PrintActions(const std::string&, const std::string&) {
  for (int32_t i = 0; i < numdehactions; i++) PrintFormat("A_%s\r\n", dehactions[i].uppername);
}

// --- the parser ---------------------------------------------------------------

class TDEHParser {
 public:
  // Keeps a reference, so the list of lines must live as long as the parser.
  explicit TDEHParser(const TKStrings& text) : text(text) {}
  // The number of blocks the reader knew.
  int32_t Run();

 private:
  // Overwrites the member line, so a block that still needs the old one must copy it first, as
  // StringsBlock does.
  bool NextLine(bool skipblank = true) { return DEH_NextPatchLine(text, line, index, skipblank); }
  // Reads the next key line of a block into key and value. False at the
  // end of the text, or (with the re-dispatch flag set) at a line without '='.
  bool NextKey(std::string& key, std::string& value);
  void Snapshot();
  // New states are counted from the start of the run, not from base, so submitting states does not
  // raise the limit. The sum is made in 64 bits, and the limit is at least the present table size.
  int32_t StateLimit() const {
    const int64_t lim = int64_t(startstates) + DEH_MAXNEWSTATES;
    return int32_t(lim > numstates ? lim : numstates);
  }
  void SetAction(int32_t state, actionf_p2 routine, const std::string& paramtext, bool keepparams);

  void ThingBlock(const std::string& word, const std::string& rest);
  bool ThingFrameValue(const std::string& value, int32_t row, int32_t& result);
  uint32_t FlagsValue(const std::string& value, uint32_t old, int listindex,
                      const std::vector<std::string>& prefixes, bool bits, int32_t row);
  void StateBlock(const std::string& word, const std::string& rest);
  void CodePointer(int32_t state, const std::string& value);
  void PointerBlock(const std::string& rest);
  void CodePtrBlock();
  void TextBlock(const std::string& rest);
  void SoundBlock(const std::string& rest);
  void AmmoBlock(const std::string& rest);
  void WeaponBlock(const std::string& rest);
  void SpriteBlock();
  void MiscBlock();
  void ParsBlock();
  void StringsBlock();
  void MusicBlock();
  void SoundsBlock();
  void SubmitNewStates();

  const TKStrings& text;
  // The line last read. When redispatch is set, Run takes it as the next block header instead of
  // reading on.
  std::string line;
  // The next line to read, one past the text in line.
  int32_t index = 0;
  bool redispatch = false;
  // The state count that NEWFRAME and NEWSTATE numbers are added to; SubmitNewStates moves it up
  // to the present end.
  int32_t base = 0;
  int32_t startstates = 0;
  // The routine of each state as it was when the run began or when states were last submitted.
  // PointerBlock copies from here.
  std::vector<actionf_p2> snapshot;
};

// Copies the routines by state number. Later blocks can then change an action without changing
// what a POINTER block reads from that state.
void TDEHParser::Snapshot() {
  snapshot.assign(size_t(numstates > 0 ? numstates : 0), nullptr);
  for (int32_t i = 0; i < numstates; i++) snapshot[size_t(i)] = states[i].action.acp1;
}

// Two different ends give false: the end of the text leaves redispatch clear, while a line without
// '=' sets it. An empty value, as in "KEY =", is still a key line.
bool TDEHParser::NextKey(std::string& key, std::string& value) {
  if (!NextLine()) return false;
  if (line.find('=') == std::string::npos) {
    redispatch = true;
    return false;
  }
  DEH_Split(line, '=', key, value);
  return true;
}

void TDEHParser::SetAction(int32_t state, actionf_p2 routine, const std::string& paramtext,
                           bool keepparams) {
  state_t& s = states[state];
  // Must be worked out before the new routine is stored, or no change would ever be seen.
  const bool changed = s.action.acp1 != routine;
  s.action.acp1 = routine;
  // The state owns its parameter list, so the old one is deleted first. The text arrives as "1,2)"
  // from "A_NAME(1,2)" and as "(1,2)" from "A_NAME (1,2)", since callers cut at the first space or
  // parenthesis. Without text, setting the same routine again keeps its parameters.
  if (!paramtext.empty()) {
    delete s.params;
    s.params = new TCustomParamList(SC_BalanceParentheses(paramtext));
  } else if (changed && !keepparams) {
    // The new routine must not read the parameters of the old one.
    delete s.params;
    s.params = nullptr;
  }
}

int32_t TDEHParser::Run() {
  int32_t blocks = 0;
  // All three are taken before the first block, while the table still has the size it had when
  // this patch began.
  base = numstates;
  startstates = numstates;
  Snapshot();
  index = 0;
  redispatch = false;
  // The flag is tested too because the pending header may be the last line, when index has already
  // reached the end.
  while (index < text.Count() || redispatch) {
    if (!redispatch && !NextLine()) break;
    // Cleared before the block runs, so that a flag found set afterwards comes from that block.
    redispatch = false;
    std::string rest;
    const std::string word = FirstWord(line, rest);
    // A bracketed word is a different block from the plain one: "SOUND 5" edits the fields of one
    // sound, while "[SOUND]" starts a list of names.
    if (word == "THING" || word == "NEWTHING")
      ThingBlock(word, rest);
    else if (word == "FRAME" || word == "STATE")
      StateBlock(word, rest);
    else if (word == "TEXT")
      TextBlock(rest);
    else if (word == "POINTER")
      PointerBlock(rest);
    else if (word == "SOUND")
      SoundBlock(rest);
    else if (word == "AMMO")
      AmmoBlock(rest);
    else if (word == "WEAPON")
      WeaponBlock(rest);
    else if (word == "SPRITE")
      SpriteBlock();
    else if (word == "MISC")
      MiscBlock();
    else if (word == "[PARS]" || word == "PARS")
      ParsBlock();
    else if (word == "[STRINGS]" || word == "STRINGS")
      StringsBlock();
    else if (word == "[CODEPTR]" || word == "CODEPTR")
      CodePtrBlock();
    else if (word == "[MUSIC]" || word == "MUSIC")
      MusicBlock();
    else if (word == "[SOUND]" || word == "[SOUNDS]")
      SoundsBlock();
    else if (word == "SUBMITNEWSTATES" || word == "SUBMITNEWFRAMES")
      SubmitNewStates();
    else
      continue;  // anything else (headers, "CHEAT", stray key lines) is passed over
    // Counts recognised headers, including those whose number the block then refuses;
    // DEH_ParseFile warns when the result is 0.
    blocks++;
  }
  return blocks;
}

void TDEHParser::SubmitNewStates() {
  if (devparm) {
    PrintText("DEH_Parse(): Submiting new states...\r\n");
    PrintFormat("             Expanding from %d to %d states\r\n", base, numstates);
  }
  // With base 1000 and five new states, NEWFRAME 0 to 4 mean 1000 to 1004. After this step base is
  // 1005 and NEWFRAME 0 means 1005. The new snapshot takes in the actions set so far.
  Snapshot();
  base = numstates;
}

// --- things -------------------------------------------------------------------

bool TDEHParser::ThingFrameValue(const std::string& value, int32_t row, int32_t& result) {
  std::string rest;
  const std::string w = FirstWord(value, rest);
  if (w == "NEWFRAME" || w == "NEWSTATE" || w == "ORIGINALFRAME" || w == "ORIGINALSTATE") {
    if (!IsNumber(rest)) {
      I_Warning("DEH_Parse(): After %s keyword found invalid numeric %s (Think number = %d)\r\n", w,
                rest, row);
      return false;
    }
    // With base 1000, "NEWFRAME 3" gives 1003 and "ORIGINALFRAME 3" gives 3. The state need not
    // exist yet; it has to lie below the limit for this run. On failure result is left untouched.
    const int64_t n = TextToInt(rest) + ((w == "NEWFRAME" || w == "NEWSTATE") ? int64_t(base) : 0);
    if (n < 0 || n >= StateLimit()) {
      I_Warning("DEH_Parse(): State number %s out of range (Think number = %d)\r\n", value, row);
      return false;
    }
    result = int32_t(n);
    return true;
  }
  // Without a keyword, negative or unreadable values turn into state 0, while a number that is too
  // large is refused.
  int32_t n = TextToIntDef(value, -1);
  if (n < 0) n = 0;
  if (n >= StateLimit()) {
    I_Warning("DEH_Parse(): State number %s out of range (Think number = %d)\r\n", value, row);
    return false;
  }
  result = n;
  return true;
}

uint32_t TDEHParser::FlagsValue(const std::string& value, uint32_t old, int listindex,
                                const std::vector<std::string>& prefixes, bool bits, int32_t row) {
  // A number replaces the whole flag word. Names build a new word from zero instead of adding to
  // the old one, so names at positions 1 and 2 give 2 | 4 = 6. When no name is known, the old word
  // stays.
  const int32_t number = TextToIntDef(value, -1);
  if (number >= 0) return uint32_t(number);
  // A negative list index selects the state flags, which have no hash and are searched in the list
  // directly.
  const TKTextList* list = listindex >= 0 ? deh_mobjflags[listindex] : deh_stateflags;
  const TDEHStringsHashTable* hash = listindex >= 0 ? deh_mobjflagshash[listindex] : nullptr;
  uint32_t result = 0;
  bool any = false;
  std::string name;
  auto flush = [&]() {
    if (name.empty()) return;
    int32_t bit = -1;
    // The prefixes are tried in order and the first hit wins. The empty one at the end finds names
    // written with their prefix.
    for (const std::string& p : prefixes) {
      const std::string tryname = p + name;
      bit = hash ? hash->IndexOf(tryname) : list->IndexOf(tryname);
      if (bit >= 0) break;
    }
    name.clear();
    // Unknown names are passed over. Positions above 31 have no bit in the word, and such a shift
    // would be undefined.
    if (bit < 0 || bit > 31) return;
    // This leaves any as it was, so a value with just this name keeps the old flags and changes
    // flags_ex alone.
    if (bits && bit == 31) {
      // Translucency lives in the extended flags of the type.
      if (row >= 0) mobjinfo[row].flags_ex |= 1u;
      return;
    }
    result |= 1u << bit;
    any = true;
  };
  for (char c : value) {
    if (c == ' ' || c == '+' || c == ',' || c == '|')
      flush();
    else
      name += c;
  }
  // The last name has no separator behind it and would be lost without this call.
  flush();
  return any ? result : old;
}

void TDEHParser::ThingBlock(const std::string& word, const std::string& rest) {
  std::string token;
  // A quoted name may contain spaces. If the closing quote is missing, the rest of the line is the
  // name.
  if (!rest.empty() && rest[0] == '"') {
    const size_t q = rest.find('"', 1);
    token = q == std::string::npos ? rest.substr(1) : rest.substr(1, q - 1);
  } else {
    token = rest.substr(0, rest.find(' '));
  }
  int32_t row;
  // "THING 12" edits an existing type, while "THING 007" is not canonical and makes a new type of
  // that name. NEWTHING makes a new type even for a plain number.
  if (word == "THING" && DEH_IsCanonicalInt(token)) {
    const int32_t n = TextToInt(token);
    if (n < 1 || n > nummobjtypes) {
      I_Warning("DEH_Parse(): Wrong think number = %d\r\n", n);
      return;
    }
    // Patches number the types from 1 and the table from 0, so THING 12 is row 11.
    row = n - 1;
  } else {
    row = Info_GetNewMobjInfo();
    Info_SetMobjName(row, token.substr(0, MOBJINFONAMESIZE));
    if (devparm) {
      PrintText("DEH_Parse(): Expanding mobjinfo table...\r\n");
      if (!token.empty()) PrintFormat("             Adding %s mobj (%d)\r\n", token, row);
    }
  }

  std::string key, value;
  while (NextKey(key, value)) {
    const int32_t k = deh_thingkeyshash->IndexOf(key);
    if (k < 0) {
      I_Warning("DEH_Parse(): Wrong think field = %s (Think number = %d)\r\n", key, row);
      // An unknown key ends the block. Run sees the line again as a header, and the remaining key
      // lines are no longer read as fields of this type.
      redispatch = true;
      return;
    }
    // The quotes are removed one by one, so a value with a quote at one end loses just that one.
    if (!value.empty() && value.front() == '"') value.erase(0, 1);
    if (!value.empty() && value.back() == '"') value.pop_back();
    mobjinfo_t& t = mobjinfo[row];
    // Unreadable numbers become -1, and the plain numeric fields below store it as it is.
    const int32_t num = TextToIntDef(value, -1);
    int32_t frame = 0;
    auto sound = [&]() { return S_GetSoundNumForName(value); };
    // Accepts -1 as no type. Anything else outside the table is reported and the field keeps its
    // value.
    auto type = [&](int32_t& field) {
      const int32_t v = Info_GetMobjNumForName(value);
      if (v < -1 || v >= nummobjtypes) {
        I_Warning("DEH_Parse(): Wrong type %s in field %s (Think number = %d)\r\n", value, key, row);
        return;
      }
      field = v;
    };
    // A refused state number leaves the field as it was.
    auto frameof = [&](int32_t& field) {
      if (ThingFrameValue(value, row, frame)) field = frame;
    };
    switch (k) {
      case tk_id: t.hektednum = num; break;
      case tk_initialframe: frameof(t.spawnstate); break;
      case tk_hitpoints: t.spawnhealth = num; break;
      case tk_firstmovingframe: frameof(t.seestate); break;
      case tk_alertsound: t.seesound = sound(); break;
      case tk_reactiontime: t.reactiontime = num; break;
      case tk_attacksound: t.attacksound = sound(); break;
      case tk_injuryframe: frameof(t.painstate); break;
      case tk_painchance: t.painchance = num; break;
      case tk_painsound: t.painsound = sound(); break;
      case tk_closeattackframe: frameof(t.meleestate); break;
      case tk_farattackframe: frameof(t.missilestate); break;
      case tk_deathframe: frameof(t.deathstate); break;
      case tk_explodingframe: frameof(t.xdeathstate); break;
      case tk_deathsound: t.deathsound = sound(); break;
      case tk_speed: t.speed = num; break;
      // Two spellings set one field; the same holds for the action and active sound and for the
      // two drop item keys.
      case tk_width: case tk_radius: t.radius = num; break;
      case tk_height: t.height = num; break;
      case tk_mass: t.mass = num; break;
      case tk_missiledamage: t.damage = num; break;
      case tk_actionsound: case tk_activesound: t.activesound = sound(); break;
      // The one call with bits set, because position 31 of the plain flags is kept in flags_ex
      // instead.
      case tk_bits: t.flags = FlagsValue(value, t.flags, 0, {"MF_", ""}, true, row); break;
      case tk_bits2: I_Warning("DEH_Parse(): Unsupported Hekt field: \"%s\".\r\n", "BITS2"); break;
      case tk_respawnframe: frameof(t.raisestate); break;
      case tk_flags_ex: t.flags_ex = FlagsValue(value, t.flags_ex, 1, {"MF_EX_", "MF_", ""}, false, row); break;
      case tk_customsound1: t.customsound1 = sound(); break;
      case tk_customsound2: t.customsound2 = sound(); break;
      case tk_customsound3: t.customsound3 = sound(); break;
      case tk_explosiondamage: t.explosiondamage = num; break;
      case tk_explosionradius: t.explosionradius = num; break;
      case tk_meleedamage: t.meleedamage = num; break;
      case tk_inheritsfrom: {
        type(t.inheritsfrom);
        // A type must not be its own parent, so that is turned into none.
        if (t.inheritsfrom == row) t.inheritsfrom = -1;
        break;
      }
      case tk_name: Info_SetMobjName(row, value.substr(0, MOBJINFONAMESIZE)); break;
      case tk_meleesound: t.meleesound = sound(); break;
      case tk_renderstyle:
        // Numbers are checked against the known styles, while names go through the look-up and are
        // masked to 0..127.
        if (IsNumber(value)) {
          if (num >= 0 && num < NUMMOBJRENDERSTYLES)
            t.renderstyle = uint8_t(num);
          else
            I_Warning("DEH_Parse(): Wrong renderstyle = %s (Think number = %d).\r\n", value, row);
        } else {
          t.renderstyle = uint8_t(R_GetRenderStyleForName(value) & 0x7F);
        }
        break;
      case tk_alpha: t.alpha = num; break;
      case tk_dropitem: case tk_droppeditem: type(t.dropitem); break;
      case tk_missiletype: type(t.missiletype); break;
      case tk_healframe: frameof(t.healstate); break;
      case tk_flags2_ex: t.flags2_ex = FlagsValue(value, t.flags2_ex, 2, {"MF2_EX_", ""}, false, row); break;
      case tk_crashframe: frameof(t.crashstate); break;
      case tk_interactframe: frameof(t.interactstate); break;
      case tk_missileheight: t.missileheight = num; break;
      case tk_vspeed: t.vspeed = num; break;
      // With limit 64, "1.0" is stored as 65536, the same as the already scaled "65536".
      case tk_pushfactor: t.pushfactor = DEH_FixedValue(value, 64); break;
      case tk_scale: t.scale = DEH_FixedValue(value, 64); break;
      case tk_gravity: t.gravity = DEH_FixedValue(value, 64); break;
      case tk_flags3_ex: t.flags3_ex = FlagsValue(value, t.flags3_ex, 3, {"MF3_EX_", ""}, false, row); break;
      case tk_flags4_ex: t.flags4_ex = FlagsValue(value, t.flags4_ex, 4, {"MF4_EX_", ""}, false, row); break;
      case tk_minmissilechance: t.minmissilechance = num; break;
      case tk_floatspeed: t.floatspeed = num; break;
      case tk_normalspeed: t.normalspeed = num; break;
      case tk_fastspeed: t.fastspeed = num; break;
      case tk_obituary: t.obituary.set(std::string_view(value).substr(0, 64)); break;
      case tk_hitobituary: t.hitobituary.set(std::string_view(value).substr(0, 64)); break;
      case tk_gender:
        if (IsNumber(value)) {
          if (num >= 0 && num < NUMGENDERS)
            t.gender = uint8_t(num);
          else
            I_Warning("DEH_Parse(): Wrong gender = %s (Think number = %d).\r\n", value, row);
        } else {
          t.gender = uint8_t(P_GetGenderForName(value) & 0x7F);
        }
        break;
      case tk_meleerange: t.meleerange = num; break;
      case tk_maxstepheight: t.maxstepheight = DEH_FixedValue(value, 64); break;
      case tk_maxdropoffheight: t.maxdropoffheight = DEH_FixedValue(value, 64); break;
      case tk_gibhealth: t.gibhealth = num; break;
      case tk_maxtargetrange: t.maxtargetrange = num; break;
      case tk_weaveindexxy: t.WeaveIndexXY = num; break;
      case tk_weaveindexz: t.WeaveIndexZ = num; break;
      case tk_friction: t.friction = DEH_FixedValue(value, 64); break;
      // Sprite offsets have the higher limit 256: "100.0" becomes 6553600 here, where a limit of
      // 64 would store 100.
      case tk_spritedx: t.spriteDX = DEH_FixedValue(value, 256); break;
      case tk_spritedy: t.spriteDY = DEH_FixedValue(value, 256); break;
      default: break;
    }
  }
}

// --- states -------------------------------------------------------------------

void TDEHParser::CodePointer(int32_t state, const std::string& value) {
  // Numbers are tried before names. Number 0 is the entry without a routine, so "Codep Frame = 0"
  // removes the action.
  const int32_t k = TextToIntDef(value, -1);
  if (k >= 0) {
    if (k < numdehactions)
      SetAction(state, dehactions[k].action, std::string(), false);
    else
      I_Warning("DEH_Parse(): Wrong action number = %d in state %d (Must be in [0..%d])\r\n", k, state,
                numdehactions - 1);
    return;
  }
  // Cuts the name off at the first space or parenthesis: "A_NAME(1,2)" gives "A_NAME" and "1,2)".
  // SetAction deals with the parenthesis left over.
  const size_t cut = value.find_first_of(" (");
  const std::string name = cut == std::string::npos ? value : value.substr(0, cut);
  const std::string rest = cut == std::string::npos ? std::string() : DEH_Trim(value.substr(cut + 1));
  const int32_t a = DEH_SearchAction(name);
  // An unknown name leaves both the routine and the parameters of the state in place.
  if (a < 0) {
    I_Warning("DEH_Parse(): Unknown action function = \"%s\" in state %d\r\n", name, state);
    return;
  }
  SetAction(state, dehactions[a].action, rest, false);
}

void TDEHParser::StateBlock(const std::string& word, const std::string& rest) {
  if (rest.empty()) {
    I_Warning("DEH_Parse(): State number unspecified after %s keyword\r\n", word);
    return;
  }
  std::string after;
  const std::string first = FirstWord(rest, after);
  int64_t st;
  bool newblock = false;
  if (first == "NEW" || first == "NEWFRAME" || first == "NEWSTATE") {
    if (after.empty()) {
      I_Warning("DEH_Parse(): New state number unspecified after %s keyword\r\n", first);
      return;
    }
    if (!IsNumber(after) || TextToInt(after) < 0) {
      I_Warning("DEH_Parse(): Wrong new state number = %s\r\n", after);
      return;
    }
    // With base 1000, "FRAME NEW 4" is state 1004. The sum is 64-bit so that a large number
    // reaches the range test below without overflowing.
    st = int64_t(base) + TextToInt(after);
    newblock = true;
    if (devparm) PrintFormat("DEH_Parse(): Expanding states table, new state number found: %d\r\n", int32_t(st));
  } else if (IsNumber(first)) {
    st = TextToInt(first);
    if (st < 0) {
      I_Warning("DEH_Parse(): Wrong state number = %s\r\n", rest);
      return;
    }
  } else {
    // State names are looked up by the whole rest of the header, not by its first word. The name
    // list may be null, which counts as not found.
    st = statenames ? statenames->IndexOfToken(rest) : -1;
    if (st < 0) {
      I_Warning("DEH_Parse(): Wrong state number = %s\r\n", rest);
      return;
    }
  }
  if (st >= StateLimit()) {
    I_Warning("DEH_Parse(): State number %s out of range (must be in [0..%d])\r\n", rest, StateLimit() - 1);
    return;
  }
  // The cast is safe after the limit test. Rows up to s are then created one at a time, so with
  // 1000 states a patch that starts with state 1004 adds five.
  const int32_t s = int32_t(st);
  while (s >= numstates) Info_GetNewState();
  SC_PadStateNames();

  std::string key, value;
  while (NextKey(key, value)) {
    const int32_t k = deh_framekeys->IndexOf(key);
    if (k < 0) {
      I_Warning("DEH_Parse(): Wrong state field = %s (State number = %d)\r\n", key, s);
      redispatch = true;
      return;
    }
    // Taken again for each key line, so no reference is held while further lines are read.
    state_t& sr = states[s];
    switch (k) {
      case fk_spritenumber: sr.sprite = Info_GetSpriteNumForName(value); break;
      case fk_spritesubnumber: {
        std::string r;
        // "BRIGHT 3" stores 3 plus the full-bright flag; a plain number is stored unchanged.
        if (FirstWord(value, r) == "BRIGHT")
          sr.frame = TextToIntDef(r, 0) + FF_FULLBRIGHT;
        else
          sr.frame = TextToIntDef(value, -1);
        break;
      }
      case fk_duration: sr.tics = TextToIntDef(value, -1); break;
      case fk_nextframe: {
        std::string r;
        const std::string w = FirstWord(value, r);
        int64_t n;
        // Keywords come first, then state names, then numbers. A plain number follows the kind of
        // block: with base 1000, "NEXT FRAME = 2" means 1002 in a NEW block and 2 otherwise.
        if (w == "ORIGINALSTATE" || w == "ORIGINALFRAME" || w == "ORIGINAL")
          n = TextToInt(r);
        else if (w == "NEWSTATE" || w == "NEWFRAME" || w == "NEW")
          n = int64_t(base) + TextToInt(r);
        else if (statenames && statenames->IndexOfToken(value) >= 0)
          n = statenames->IndexOfToken(value);
        else
          n = int64_t(TextToIntDef(value, -1)) + (newblock ? base : 0);
        // A bad target loses this one key; the break leaves the switch and the block goes on. A
        // target below the limit may not exist yet, and DEH_CheckTables sets it to 0 if it never
        // does.
        if (n < 0 || n >= StateLimit()) {
          I_Warning("DEH_Parse(): Wrong next state %s (State number = %d)\r\n", value, s);
          break;
        }
        sr.nextstate = int32_t(n);
        break;
      }
      case fk_codepframe: CodePointer(s, value); break;
      case fk_unknown1: sr.misc1 = TextToIntDef(value, -1); break;
      case fk_unknown2: sr.misc2 = TextToIntDef(value, -1); break;
      case fk_flags_ex: sr.flags_ex = FlagsValue(value, sr.flags_ex, -1, {"MF_EX_", "MF_", ""}, false, -1); break;
      case fk_owner: {
        const int32_t t = Info_GetMobjNumForName(value);
        // An unknown type is passed over without a warning.
        if (t >= 0 && t < nummobjtypes) Info_AddStateOwner(s, t);
        break;
      }
      case fk_duration2: sr.tics2 = TextToIntDef(value, -1); break;
      default: break;
    }
  }
}

void TDEHParser::PointerBlock(const std::string& rest) {
  // In "POINTER 7 (FRAME 34)" the state to change is the 34 in parentheses; the number before them
  // is not used.
  const size_t p = line.find('(');
  if (p == std::string::npos) return;
  std::string inner = line.substr(p + 1);
  (void)rest;
  // The size test comes first because back() on an empty string is undefined.
  if (inner.size() < 7 || inner.back() != ')') return;
  inner.pop_back();
  std::string num;
  if (FirstWord(inner, num) != "FRAME") return;
  const int32_t t = TextToIntDef(num, -1);
  if (t < 0) return;
  if (!NextLine()) return;
  std::string key, value;
  // The block has exactly one key line, so it is read here by hand. Any other line goes back to
  // Run.
  if (line.find('=') == std::string::npos) {
    redispatch = true;
    return;
  }
  DEH_Split(line, '=', key, value);
  if (key != "CODEP FRAME") {
    redispatch = true;
    return;
  }
  const int32_t s = TextToIntDef(value, -1);
  if (s < 0 || s >= numstates) {
    I_Warning("DEH_Parse(): Invalid state number \"%s\" while parsing CODEP FRAME\r\n", value);
    return;
  }
  if (t >= numstates) {
    I_Warning("DEH_Parse(): Invalid state number \"%d\" while parsing POINTER\r\n", t);
    return;
  }
  // States below base are read from the snapshot, so two blocks that copy 10 to 20 and 20 to 10
  // exchange the routines instead of duplicating one. Newer states give their present routine.
  const actionf_p2 routine = (s < base && size_t(s) < snapshot.size()) ? snapshot[size_t(s)] : states[s].action.acp1;
  SetAction(t, routine, std::string(), false);
}

void TDEHParser::CodePtrBlock() {
  while (NextLine()) {
    if (line.find('=') == std::string::npos) {
      redispatch = true;
      return;
    }
    std::string key, value, num;
    DEH_Split(line, '=', key, value);
    // Unlike the blocks that use a key list, an unknown key is passed over here and the block goes
    // on.
    if (FirstWord(key, num) != "FRAME") continue;
    const int32_t t = TextToIntDef(num, -1);
    if (t < 0) continue;
    if (t >= numstates) {
      I_Warning("DEH_Parse(): Invalid state number %d in [CODEPTR]\r\n", t);
      continue;
    }
    const int32_t k = TextToIntDef(value, -1);
    // A number past the end of the action table is ignored without a warning.
    if (k >= 0) {
      if (k < numdehactions) SetAction(t, dehactions[k].action, std::string(), false);
      continue;
    }
    const size_t cut = value.find_first_of(" (");
    const std::string name = cut == std::string::npos ? value : value.substr(0, cut);
    const std::string rest = cut == std::string::npos ? std::string() : DEH_Trim(value.substr(cut + 1));
    const int32_t a = DEH_SearchAction(name);
    if (a >= 0) {
      SetAction(t, dehactions[a].action, rest, false);
    } else if (!rest.empty()) {
      delete states[t].params;
      states[t].params = new TCustomParamList(SC_BalanceParentheses(rest));
    }
  }
}

// --- texts, sounds, ammunition, weapons, sprites, settings ---------------------

void TDEHParser::TextBlock(const std::string& rest) {
  std::string bs;
  const std::string as = FirstWord(rest, bs);
  const int64_t a = TextToIntDef(as, -1), b = TextToIntDef(bs, -1);
  if (a < 1 || b < 1) return;
  std::string data;
  // Read without trimming, because blanks and empty lines count towards the two lengths.
  while (NextLine(false)) {
    data += line;
    // Tested before and after the line feed is added: a text that is complete gets no extra break,
    // but a break can itself be the last counted character.
    if (int64_t(data.size()) >= a + b) break;
    data += '\n';
    if (int64_t(data.size()) >= a + b) break;
  }
  if (int64_t(data.size()) - a < 1) return;
  const std::string oldtext = data.substr(0, size_t(a));
  // Takes everything up to the end of the last line read, even if that is more than b characters.
  const std::string newtext = data.substr(size_t(a));
  const std::string key = DEH_TextKey(oldtext);
  const int32_t t = DEH_FindTextByKey(key);
  if (t >= 0) {
    *dehtexts[t].text = DEH_UnescapeText(newtext);
    return;
  }
  // Starts at 1, so music entry 0 can not be matched.
  for (int32_t i = 1; i < nummusic; i++)
    if (DEH_TextKey(S_music[i].name) == key || DEH_Upper(S_music[i].mp3name) == key) {
      S_music[i].name = newtext;
      return;
    }
  // Packed sprite names hold four characters, so other lengths are not tried.
  if (a == 4 && newtext.size() == 4) {
    for (int32_t i = 0; i < numspritenames; i++)
      if (Info_UnpackSpriteName(spritenames[i]) == key) {
        spritenames[i] = Info_PackSpriteName(newtext);
        return;
      }
  }
  I_Warning("DEH_Parse(): Can not find setable text \"%s\" - should be changed to \"%s\"\r\n", oldtext, newtext);
}

void TDEHParser::SoundBlock(const std::string& rest) {
  std::string more;
  const std::string n = FirstWord(rest, more);
  if (n.empty()) return;
  int32_t snd;
  // A leading digit means a number, which must lie inside the table. Other words go through the
  // sound name look-up.
  if (IsDigit(n[0])) {
    snd = TextToIntDef(n, -1);
    if (snd < 0 || snd >= numsfx) {
      I_Warning("DEH_Parse(): Wrong sound number = %s\r\n", n);
      if (snd >= numsfx) I_Warning("DEH_Parse(): New sounds can only specified in things definition!\r\n");
      return;
    }
  } else {
    snd = S_GetSoundNumForName(n);
  }
  std::string key, value;
  while (NextKey(key, value)) {
    const int32_t k = deh_soundkeys->IndexOf(key);
    if (k < 0) {
      I_Warning("DEH_Parse(): Wrong sound field = %s (Sound number = %d)\r\n", key, snd);
      redispatch = true;
      return;
    }
    if (k == 0) S_sfx[snd].singular = TextToInt(value) != 0;
    if (k == 1) S_sfx[snd].priority = TextToInt(value);
    if (k == 2) S_sfx[snd].name = value;
  }
}

void TDEHParser::AmmoBlock(const std::string& rest) {
  std::string more;
  const std::string n = FirstWord(rest, more);
  // Ammunition is chosen by number here; a name gives -1 and the block is refused.
  const int32_t a = IsNumber(n) ? TextToInt(n) : -1;
  if (a < 0 || a >= NUMAMMO) {
    I_Warning("DEH_Parse(): Wrong ammo number = %s\r\n", n);
    return;
  }
  std::string key, value;
  while (NextKey(key, value)) {
    const int32_t k = deh_ammokeys->IndexOf(key);
    if (k < 0) {
      I_Warning("DEH_Parse(): Wrong ammo field = %s (Ammo number = %d)\r\n", key, a);
      redispatch = true;
      return;
    }
    (k == 0 ? maxammo : clipammo)[a] = TextToInt(value);
  }
}

void TDEHParser::WeaponBlock(const std::string& rest) {
  std::string more;
  const std::string n = FirstWord(rest, more);
  const int32_t w = DEH_WeaponType(n);
  if (w < 0 || w >= NUMWEAPONS) {
    I_Warning("DEH_Parse(): Wrong weapon number = %s\r\n", n);
    return;
  }
  std::string key, value;
  while (NextKey(key, value)) {
    const int32_t k = deh_weaponkeys->IndexOf(key);
    if (k < 0) {
      I_Warning("DEH_Parse(): Wrong weapon field = %s (Weapon number = %d)\r\n", key, w);
      redispatch = true;
      return;
    }
    weaponinfo_t& wi = weaponinfo[w];
    if (k == 0) {
      const int32_t a = DEH_AmmoType(value);
      // am_noammo is tested separately because it is allowed although it is no row of the
      // ammunition table.
      if ((a >= 0 && a < NUMAMMO) || a == am_noammo)
        wi.ammo = a;
      else
        I_Warning("DEH_Parse(): After %s keyword found invalid ammo %s (Weapon number = %d)\r\n", key,
                  value, w);
      continue;
    }
    std::string r;
    const std::string fw = FirstWord(value, r);
    int64_t st;
    if (fw == "NEWFRAME" || fw == "NEWSTATE" || fw == "ORIGINALFRAME" || fw == "ORIGINALSTATE") {
      if (!IsNumber(r)) {
        I_Warning("DEH_Parse(): After %s keyword found invalid numeric %s (Weapon number = %d)\r\n", fw, r, w);
        continue;
      }
      st = int64_t(TextToInt(r)) + ((fw == "NEWFRAME" || fw == "NEWSTATE") ? base : 0);
    } else {
      // A plain number counts from the start of the table. An unreadable one gives -1 and is
      // refused below, where a thing block would use state 0.
      st = TextToIntDef(value, -1);
    }
    if (st < 0 || st >= StateLimit()) {
      I_Warning("DEH_Parse(): Wrong state %s in field %s (Weapon number = %d)\r\n", value, key, w);
      continue;
    }
    // Indexed by the position in weaponkeys. Slot 0 is empty because the ammo key was dealt with
    // above.
    int32_t* fields[] = {nullptr, &wi.upstate, &wi.downstate, &wi.readystate, &wi.atkstate,
                         &wi.flashstate, &wi.holdatkstate};
    *fields[k] = int32_t(st);
  }
}

void TDEHParser::SpriteBlock() {
  std::string key, value;
  while (NextKey(key, value)) {
    int32_t selected = -1;
    std::string name = key;
    // A built-in number is turned into its built-in name and found by that name further down; a
    // later number selects its row directly.
    if (IsNumber(key)) {
      const int32_t k = TextToInt(key);
      if (k >= 0 && k < HK_NUMSPRITES)
        name = sprnames_builtin[k];
      else if (k >= HK_NUMSPRITES && k < numspritenames)
        selected = k, name = Info_UnpackSpriteName(spritenames[k]);
    }
    // A wrong length ends the block without handing the line back, so Run goes on with the line
    // after it.
    if (name.size() != 4 || value.size() != 4) {
      const std::string& bad = name.size() != 4 ? name : value;
      I_Warning("DEH_Parse(): Sprite name with %d characters = %s\r\n", int32_t(bad.size()), bad);
      redispatch = false;
      return;
    }
    if (selected < 0) {
      // Compares with the built-in names, not the current ones, so a sprite that was already
      // replaced is still found under its first name.
      for (int32_t i = 0; i < HK_NUMSPRITES && selected < 0; i++)
        if (DEH_Upper(sprnames_builtin[i]) == name) selected = i;
      for (int32_t i = HK_NUMSPRITES; i < numspritenames && selected < 0; i++)
        if (Info_UnpackSpriteName(spritenames[i]) == name) selected = i;
    }
    if (selected < 0 || selected >= numspritenames) {
      I_Warning("DEH_Parse(): Can not find sprite = %s\r\n", name);
      continue;
    }
    spritenames[selected] = Info_PackSpriteName(value);
  }
}

void TDEHParser::MiscBlock() {
  std::string key, value;
  while (NextKey(key, value)) {
    const int32_t k = deh_misckeys->IndexOf(key);
    if (k < 0) {
      I_Warning("DEH_Parse(): Wrong misc field = %s\r\n", key);
      redispatch = true;
      return;
    }
    const int32_t v = TextToIntDef(value, -1);
    // Zero is accepted. A negative or unreadable value ends the whole block, like an unknown key.
    if (v < 0) {
      I_Warning("DEH_Parse(): Wrong misc value %s, field = %s\r\n", value, key);
      redispatch = true;
      return;
    }
    // The position in misckeys is also the index of the setting, so the two must keep the same
    // order.
    miscsettings[k] = v;
  }
}

void TDEHParser::ParsBlock() {
  while (NextLine()) {
    std::string rest;
    // These lines have no '=', so NextKey can not read them; the first line that does not start
    // with PAR ends the block.
    if (FirstWord(line, rest) != "PAR") {
      redispatch = true;
      return;
    }
    std::string r2, r3, r4;
    const std::string e = FirstWord(rest, r2);
    const std::string m = FirstWord(r2, r3);
    const std::string t = FirstWord(r3, r4);
    const int32_t ev = TextToIntDef(e, -1), mv = TextToIntDef(m, -1), tv = TextToIntDef(t, -1);
    // Episodes and maps count from 1: "PAR 1 3 75" sets pars[0][2] to 75. A line out of range is
    // skipped and the block goes on.
    if (ev < 1 || ev > NUMPAREPISODES || mv < 1 || mv > NUMPARMAPS || tv < 0) continue;
    pars[ev - 1][mv - 1] = tv;
  }
}

void TDEHParser::StringsBlock() {
  while (NextLine()) {
    std::string full = line;
    // A backslash at the end joins the next line: it becomes a line feed, which DEH_UnescapeText
    // later writes as CR LF. The text is gathered in a copy because NextLine overwrites line.
    while (!full.empty() && full.back() == '\\') {
      full.back() = '\n';
      if (!NextLine()) break;
      full += line;
    }
    if (full.find('=') == std::string::npos) {
      // Puts the joined text back, so that Run sees the whole of it as the possible header.
      line = full;
      redispatch = true;
      return;
    }
    std::string key, value;
    DEH_Split(full, '=', key, value);
    const int32_t t = DEH_FindTextByName(key);
    if (t >= 0) *dehtexts[t].text = DEH_UnescapeText(value);
  }
}

void TDEHParser::MusicBlock() {
  std::string key, value;
  while (NextKey(key, value)) {
    // Keeps the first word of the value; with no space, find gives npos and substr takes it all.
    value = value.substr(0, value.find(' '));
    int32_t found = -1;
    // A number outside the table falls through to the search by name. Entry 0 is out of reach both
    // ways, as found must be above 0.
    const int32_t k = IsNumber(key) ? TextToInt(key) : -1;
    if (k > 0 && k < nummusic) {
      found = k;
    } else {
      for (int32_t i = 1; i < nummusic && found < 0; i++) {
        const std::string up = DEH_Upper(S_music[i].name);
        if (up == key || "D_" + up == key || DEH_Upper(S_music[i].mp3name) == key) found = i;
      }
    }
    if (found > 0) S_music[found].name = value;
  }
}

void TDEHParser::SoundsBlock() {
  std::string key, value;
  while (NextKey(key, value)) {
    int32_t found = -1;
    const int32_t k = IsNumber(key) ? TextToInt(key) : -1;
    if (k > 0 && k < numsfx) {
      found = k;
    } else {
      for (int32_t i = 1; i < numsfx && found < 0; i++) {
        const std::string up = DEH_Upper(S_sfx[i].name);
        // The name matches with or without the "DS" in front.
        if (up == key || "DS" + up == key) found = i;
      }
    }
    if (found > 0) S_sfx[found].name = value;
  }
}

// --- the final check ------------------------------------------------------------

void CheckStateField(int32_t& field, const char* what, int32_t owner) {
  // Takes the field by reference and repairs it in place, so callers need no result.
  if (field >= 0 && field < numstates) return;
  I_Warning("DEH_CheckTables(): %s %d names state %d outside the table, using 0\r\n", what, owner, field);
  field = 0;
}

// Marks the states reached from the map-object types (bit 1) and from the
// weapon table (bit 2) along their next states.
std::vector<uint8_t> StateKinds() {
  std::vector<uint8_t> kind(size_t(numstates), 0);
  auto walk = [&](int32_t s, uint8_t bit) {
    // Stops at state 0, outside the table, or at a state that already has this bit. Next states
    // often form loops: 3 to 4 and back to 3 marks both and ends. State 0 is left unmarked.
    while (s > 0 && s < numstates && !(kind[size_t(s)] & bit)) {
      kind[size_t(s)] |= bit;
      s = states[s].nextstate;
    }
  };
  for (int32_t t = 0; t < nummobjtypes; t++) {
    const mobjinfo_t& m = mobjinfo[t];
    for (int32_t s : {m.spawnstate, m.seestate, m.painstate, m.meleestate, m.missilestate, m.deathstate,
                      m.xdeathstate, m.raisestate, m.healstate, m.crashstate, m.interactstate})
      walk(s, 1);
  }
  for (const weaponinfo_t& w : weaponinfo)
    for (int32_t s : {w.upstate, w.downstate, w.readystate, w.atkstate, w.holdatkstate, w.flashstate})
      walk(s, 2);
  return kind;
}

}  // namespace

// --- the module -------------------------------------------------------------------

void DEH_Init() {
  // Later calls return at once, so DEH_Parse can call this each time, and the console commands are
  // added once.
  if (dehinitialized) return;
  dehinitialized = true;
  DEH_AddSettingsCommands();
  SC_PadStateNames();
  DEH_CreateActionHash();
  deh_thingkeys = MakeList(thingkeys);
  deh_thingkeyshash = new TDEHStringsHashTable;
  // The list must be filled before it is assigned, since the buckets are built from its present
  // contents.
  deh_thingkeyshash->AssignList(deh_thingkeys);
  for (int i = 0; i < 5; i++) {
    deh_mobjflags[i] = MakeList(mobjflaglists[i]);
    deh_mobjflagshash[i] = new TDEHStringsHashTable;
    deh_mobjflagshash[i]->AssignList(deh_mobjflags[i]);
  }
  deh_stateflags = MakeList(stateflaglist);
  deh_framekeys = MakeList(framekeys);
  DEH_InitActions();
  deh_weaponnames = MakeList(weaponnames);
  deh_ammonames = MakeList(ammonames);
  DEH_InitTexts();
  deh_ammokeys = MakeList(ammokeys);
  deh_weaponkeys = MakeList(weaponkeys);
  deh_soundkeys = MakeList(soundkeys);
  deh_renderstylenames = MakeList(renderstylekeys);
  deh_misckeys = MakeList(misckeys);
  C_AddCmd("DEH_ParseFile, BEX_ParseFile", Cmd_ParseFile);
  C_AddCmd("DEH_ParseLump, BEX_ParseLump", Cmd_ParseLump);
  C_AddCmd("DEH_PrintActions, DEH_ShowActions, BEX_PrintActions, BEX_ShowActions", Cmd_PrintActions);
}

void DEH_ShutDown() {
  if (!dehinitialized) return;
  // Each hash goes before the list it points to. Nothing may be parsed after this, because
  // DEH_Init will not build the lists again.
  FreeHash(deh_thingkeyshash);
  FreeList(deh_thingkeys);
  for (int i = 0; i < 5; i++) {
    FreeHash(deh_mobjflagshash[i]);
    FreeList(deh_mobjflags[i]);
  }
  FreeList(deh_stateflags);
  FreeList(deh_framekeys);
  FreeList(deh_ammokeys);
  FreeList(deh_weaponkeys);
  FreeList(deh_soundkeys);
  FreeList(deh_renderstylenames);
  FreeList(deh_misckeys);
  FreeList(deh_weaponnames);
  FreeList(deh_ammonames);
  DEH_FreeActionHash();
  DEH_FreeTexts();
}

namespace {

int32_t NameType(std::string_view name, const TKTextList* list, std::string_view prefix) {
  // Without a list, before DEH_Init, just numbers can be answered.
  if (!list || IsIntegerText(name)) return TextToIntDef(name, -1);
  std::string up = DEH_Upper(name);
  // The prefix is optional: "PISTOL" becomes "WP_PISTOL" and gives 1. A name that is not in the
  // list gives a negative number.
  if (up.rfind(prefix, 0) != 0) up = std::string(prefix) + up;
  return list->IndexOf(up);
}

}  // namespace

int32_t DEH_WeaponType(std::string_view name) { return NameType(name, deh_weaponnames, "WP_"); }

int32_t DEH_AmmoType(std::string_view name) { return NameType(name, deh_ammonames, "AM_"); }

int32_t DEH_Parse(const TKStrings& text) {
  DEH_Init();
  // A new parser for each patch takes base from the present table, so the NEWFRAME numbers of a
  // second patch start behind the states the first one added.
  TDEHParser parser(text);
  return parser.Run();
}

int32_t DEH_ParseText(std::string_view text) {
  TKStringList lines;
  lines.SetTextStr(text);
  return DEH_Parse(lines);
}

// --- patch sources -----------------------------------------------------------------

bool DEH_ParseLump(std::string_view name) {
  // No lump has a longer name; the look-up would only warn about it.
  if (name.empty() || name.size() > 8) return false;
  const int32_t lump = W_CheckNumForName(name, 0u);
  // The result tells whether the lump exists, not whether it held any block.
  if (lump < 0) return false;
  DEH_ParseLumpNumber(lump);
  return true;
}

void DEH_ParseLumpNumber(int32_t lump) {
  if (lump < 0) return;
  TTextSource source(W_LumpSourceName(lump));
  DEH_ParseText(W_TextLumpNum(lump));
}

bool DEH_ParseLumpName(std::string_view name) {
  const std::string up = DEH_Upper(name);
  int32_t parsed = 0;
  // Lumps of the same name are all parsed, in rising order, so for a value they share the last one
  // counts. Pak entries follow, as NAME, NAME.DEH and NAME.BEX.
  if (up.size() <= 8)
    for (int32_t i = 0; i < W_NumLumps(); i++)
      if (char8tostring(W_GetNameForNum(i)) == up) {
        DEH_ParseLumpNumber(i);
        parsed++;
      }
  for (const std::string& entry : {up, up + ".DEH", up + ".BEX"})
    parsed += PAK_ForEachEntryText(entry, [](const std::string& text) { DEH_ParseText(text); });
  return parsed > 0;
}

void DEH_ParseFile(std::string_view name, paknameorigin_t origin) {
  if (name.empty()) {
    I_Warning("DEH_ParseFile(): Please specify the dehacked file to parse\r\n");
    return;
  }
  std::vector<std::string> candidates;
  const std::string n(name);
  // A name with a point is taken as it is; otherwise "foo" is tried as foo.deh and then foo.bex.
  if (n.find('.') != std::string::npos) {
    candidates.push_back(n);
  } else {
    candidates.push_back(FormatText("%s.%s", n, "deh"));
    candidates.push_back(FormatText("%s.%s", n, "bex"));
  }
  // Counts down from the old size, so the names appended inside the loop are not visited
  // themselves. They land behind the plain names and are tried after them.
  for (size_t i = candidates.size(); i-- > 0;) {
    const std::string w = M_WritableFileName(candidates[i]);
    if (w != candidates[i]) candidates.push_back(w);
  }
  for (const std::string& c : candidates) {
    TPakStream stream(c, "DEHACKED", "", 1, origin);
    // A candidate that does not open or load gives way to the next. The first one that loads is
    // parsed and ends the search.
    if (stream.IOResult() != 0) continue;
    I_SetDiskBusy();
    TKStringList lines;
    if (!lines.LoadFromStream(&stream) || stream.IOResult() != 0) continue;
    PrintFormat(" parsing file %s\r\n", c);
    TTextSource source("file " + c);
    // A binary file, or one without a single block the reader knows,
    // changes nothing: that is worth a word.
    if (DEH_Parse(lines) == 0) I_Warning("DEH_ParseFile(): %s holds nothing the patch reader knows\r\n", c);
    return;
  }
  I_Warning("DEH_ParseFile(): %s not found\r\n", n);
}

// Repairs indices first and actions last: the walk over the states that decides which actions fit
// relies on the repaired next states. Patches that refer to each other's states should all be
// parsed before this runs, or such references are reset to 0.
void DEH_CheckTables() {
  for (int32_t i = 0; i < numstates; i++) {
    state_t& s = states[i];
    if (s.sprite < 0 || s.sprite >= numspritenames) {
      I_Warning("DEH_CheckTables(): State %d has sprite %d outside the table, using 0\r\n", i, s.sprite);
      s.sprite = 0;
    }
    CheckStateField(s.nextstate, "State", i);
  }
  for (int32_t t = 0; t < nummobjtypes; t++) {
    mobjinfo_t& m = mobjinfo[t];
    for (int32_t* f : {&m.spawnstate, &m.seestate, &m.painstate, &m.meleestate, &m.missilestate,
                       &m.deathstate, &m.xdeathstate, &m.raisestate, &m.healstate, &m.crashstate,
                       &m.interactstate})
      CheckStateField(*f, "Type", t);
    for (int32_t* f : {&m.seesound, &m.attacksound, &m.painsound, &m.deathsound, &m.activesound,
                       &m.customsound1, &m.customsound2, &m.customsound3, &m.meleesound})
      if (*f < 0 || *f >= numsfx) {
        I_Warning("DEH_CheckTables(): Type %d names sound %d outside the table, using 0\r\n", t, *f);
        *f = 0;
      }
    // Here -1 is a proper value and means no type, so the lower limit differs from that of states
    // and sounds.
    for (int32_t* f : {&m.inheritsfrom, &m.dropitem, &m.missiletype})
      if (*f < -1 || *f >= nummobjtypes) {
        I_Warning("DEH_CheckTables(): Type %d names type %d outside the table, using none\r\n", t, *f);
        *f = -1;
      }
  }
  for (int32_t w = 0; w < NUMWEAPONS; w++) {
    weaponinfo_t& wi = weaponinfo[w];
    for (int32_t* f : {&wi.upstate, &wi.downstate, &wi.readystate, &wi.atkstate, &wi.holdatkstate,
                       &wi.flashstate})
      CheckStateField(*f, "Weapon", w);
    if (!((wi.ammo >= 0 && wi.ammo < NUMAMMO) || wi.ammo == am_noammo)) {
      I_Warning("DEH_CheckTables(): Weapon %d uses ammo %d that does not exist, using none\r\n", w, wi.ammo);
      wi.ammo = am_noammo;
    }
  }
  // A routine that would receive the wrong record is taken out of its state.
  const std::vector<uint8_t> kind = StateKinds();
  for (int32_t i = 0; i < numstates; i++) {
    state_t& s = states[i];
    if (!s.action.acp1) continue;
    const actioncontext_t c = DEH_ActionContextOf(s.action.acp1);
    // A kind of 1 means reached from map objects alone, 2 from weapons alone. States reached from
    // both, or from neither, keep their action, and so do routines that accept either record.
    const bool wrong = (c == ac_weapon && kind[size_t(i)] == 1) || (c == ac_mobj && kind[size_t(i)] == 2);
    if (!wrong) continue;
    I_Warning("DEH_CheckTables(): Action A_%s can not run in %s state %d, removed\r\n",
              DEH_ActionNameOf(s.action.acp1), kind[size_t(i)] == 2 ? "weapon" : "map object", i);
    s.action.acp1 = nullptr;
    // The parameters belonged to the routine just removed, so they go with it.
    delete s.params;
    s.params = nullptr;
  }
}
