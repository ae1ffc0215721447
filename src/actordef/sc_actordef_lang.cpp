/*
 * Translates the text of actor and weapon definitions into patch text for the DEH parser. One
 * parser object walks the tokens: a declaration fills a record and a list of states, and both
 * become patch lines once a top-level keyword, the next declaration or the end of the text closes
 * it. State references are indexes into the definition's own list, or numbers of the existing
 * state table with SC_ORIGINALSTATE added. Gotos that cannot be settled while reading are kept as
 * labels and resolved at submission. Thinkers are rewritten as actor text and parsed again, while
 * scripts, aliases and DEH files are passed on at once.
 */
#include "actordef/sc_actordef_lang.h"

#include <cmath>
#include <memory>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_textsource.h"
#include "Base/i_startup.h"
#include "Base/m_defaults.h"
#include "actordef/deh_main.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/info_flags.h"
#include "actordef/p_gender.h"
#include "actordef/r_renderstyle.h"
#include "resources/sc_preprocess.h"
#include "actordef/sc_sndinfo.h"
#include "actordef/sc_states.h"
#include "Base/sc_tokens.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "actordef/psi_scriptsources.h"

namespace {

// Empty until SC_SetPatchSink installs a receiver. The DEH files named by DEH_PARSE go through it
// as well as the patches built here.
sc_patchsink_t patchsink;

void SubmitPatch(const std::string& patch) {
  if (patchsink) patchsink(patch);
  else DEH_ParseText(patch);
}

// --- flags -------------------------------------------------------------------

// The prefixes removed from a list's names, in the order tried.
const std::vector<const char*> bareprefixes[NUMFLAGLISTS] = {
    {"MF_"},
    {"MF_EX_", "MF_"},
    {"MF2_EX_", "MF_EX_", "MF2_", "MF_"},
    {"MF3_EX_", "MF2_EX_", "MF_EX_", "MF2_", "MF_"},
    {"MF4_EX_", "MF3_EX_", "MF2_EX_", "MF_EX_", "MF2_", "MF_"},
};

// The spellings of a flag of each list, bare name appended.
const std::vector<const char*> spellings[NUMFLAGLISTS] = {
    {"", "+", "MF_", "+MF_"},
    {"", "+", "MF_", "MF_EX_", "+MF_", "+MF_EX_"},
    {"", "+", "MF2_", "MF2_EX_", "+MF2_", "+MF2_EX_"},
    {"", "+", "MF3_", "MF3_EX_", "+MF3_", "+MF3_EX_"},
    {"", "+", "MF4_", "MF4_EX_", "+MF4_", "+MF4_EX_"},
};

// Cuts only the first prefix that matches, so the longer ones must come before "MF_" in the table:
// with "MF_" tried first, a name such as "MF_EX_GLOW" would be left as "EX_GLOW" instead of
// "GLOW". A name without a known prefix is returned whole.
std::string BareFlagName(int list, std::string_view name) {
  for (const char* p : bareprefixes[list])
    if (TextStartsWith(name, p)) return std::string(name.substr(std::char_traits<char>::length(p)));
  return std::string(name);
}

// The lengths are compared first, which keeps the index into b in range.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (UpperCaseChar(a[i]) != UpperCaseChar(b[i])) return false;
  return true;
}

// --- the keywords of the language ---------------------------------------------

const char* const toplevelkeywords[] = {"ACTOR",     "WEAPON",       "ACTORALIAS", "DEH_PARSE",
                                        "DEH_PARSE_ALL", "COMPILED", "PRECOMPILED", "EXTERNAL",
                                        "SCRIPT",    "THINKER",      "GLOBAL"};

// Decides that a definition is over: the property loop and both state blocks stop on such a word.
// A new declaration form has to be listed here too, or the definition before it would swallow its
// keyword. A sprite spelled like one of these words would end its state block.
bool IsTopLevelKeyword(std::string_view token) {
  for (const char* k : toplevelkeywords)
    if (EqualNoCase(token, k)) return true;
  return false;
}

// The standard labels in the order a block is searched for them.
struct labeldef_t {
  const char* label;   // with its colon
  const char* name;    // the goto form
  // Set in statesdefined once the label is read or a state for it is inherited. The values are
  // unique but do not follow the order of the rows.
  uint32_t bit;
  // The record's field that receives the index of the label's first state.
  int32_t rtl_mobjinfo_t::*field;
};

// The array actorgotoorder below refers to these rows by position, so moving or inserting a row
// here means renumbering it there.
const labeldef_t actorlabels[] = {
    {"spawn:", "SPAWN", 0x1, &rtl_mobjinfo_t::spawnstate},
    {"see:", "SEE", 0x2, &rtl_mobjinfo_t::seestate},
    {"heal:", "HEAL", 0x100, &rtl_mobjinfo_t::healstate},
    {"crash:", "CRASH", 0x200, &rtl_mobjinfo_t::crashstate},
    {"interact:", "INTERACT", 0x400, &rtl_mobjinfo_t::interactstate},
    {"melee:", "MELEE", 0x4, &rtl_mobjinfo_t::meleestate},
    {"missile:", "MISSILE", 0x8, &rtl_mobjinfo_t::missilestate},
    {"pain:", "PAIN", 0x10, &rtl_mobjinfo_t::painstate},
    {"death:", "DEATH", 0x20, &rtl_mobjinfo_t::deathstate},
    {"xdeath:", "XDEATH", 0x40, &rtl_mobjinfo_t::xdeathstate},
    {"raise:", "RAISE", 0x80, &rtl_mobjinfo_t::raisestate},
};

// The order in which gotos try the standard labels.
const int actorgotoorder[] = {0, 1, 5, 6, 7, 8, 9, 10, 2, 3, 4};

// The labels that resolve to a type's own states by name (no HEAL).
struct rolelabel_t {
  // Upper case without a colon, since it is compared exactly with labels that were upper-cased
  // before.
  const char* name;
  // The state in the actor being read, either an own index or a table number raised by
  // SC_ORIGINALSTATE.
  int32_t rtl_mobjinfo_t::*own;
  // The plain state number in a type's mobjinfo entry, to which the reader adds SC_ORIGINALSTATE.
  int32_t mobjinfo_t::*type;
};
const rolelabel_t rolelabels[] = {
    {"SPAWN", &rtl_mobjinfo_t::spawnstate, &mobjinfo_t::spawnstate},
    {"SEE", &rtl_mobjinfo_t::seestate, &mobjinfo_t::seestate},
    {"MELEE", &rtl_mobjinfo_t::meleestate, &mobjinfo_t::meleestate},
    {"MISSILE", &rtl_mobjinfo_t::missilestate, &mobjinfo_t::missilestate},
    {"PAIN", &rtl_mobjinfo_t::painstate, &mobjinfo_t::painstate},
    {"DEATH", &rtl_mobjinfo_t::deathstate, &mobjinfo_t::deathstate},
    {"XDEATH", &rtl_mobjinfo_t::xdeathstate, &mobjinfo_t::xdeathstate},
    {"RAISE", &rtl_mobjinfo_t::raisestate, &mobjinfo_t::raisestate},
    {"CRASH", &rtl_mobjinfo_t::crashstate, &mobjinfo_t::crashstate},
    {"INTERACT", &rtl_mobjinfo_t::interactstate, &mobjinfo_t::interactstate},
};

// Weapon labels: Up, Down, Ready, Attack, Hold, Flash (record order).
struct weaponlabeldef_t {
  const char* label;
  const char* name;
  uint32_t bit;
  // The slot in weaponstarts. SubmitWeaponParsedData reads the slots by fixed numbers, so these
  // must agree with it.
  int index;
};
const weaponlabeldef_t weaponlabels[] = {
    {"up:", "UP", 0x1, 0},     {"down:", "DOWN", 0x2, 1},   {"ready:", "READY", 0x4, 2},
    {"attack:", "ATTACK", 0x8, 3}, {"hold:", "HOLD", 0x20, 4}, {"flash:", "FLASH", 0x10, 5},
};

// Converts to 16.16 fixed point, rounded to the nearest step: 0.5 gives 32768. The product has to
// fit 32 bits, so the value must stay below 32768 in magnitude.
int32_t Round16(float f) { return int32_t(std::nearbyint(double(f) * 65536.0)); }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A file name that would leave the packs and the program's folders:
// absolute, a drive, or a ".." component.
bool LeavesPacks(const std::string& name) {
  if (name.empty()) return false;
  // A colon anywhere in the name is refused, not just one behind a drive letter.
  if (name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return true;
  // Walks the components between slashes of either kind. Only a component that is exactly ".."
  // counts, so "a/../b" is refused while "a..b" passes.
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of("/\\", start);
    if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}


// --- the parse context -----------------------------------------------------------

class TActordefParser {
 public:
  explicit TActordefParser(const std::string& text) : sc(text) {}
  void Run();

 private:
  // Reading.
  bool ParseActor();   // false: the end of the text was reached
  bool ParseWeapon();
  bool PropertyLoop();
  // Both block readers return true when a top-level keyword closed the block and was put back for
  // Run, and false when the text ran out with the definition still pending.
  bool ActorStateBlock();
  bool WeaponStateBlock();
  bool ParseStateLine(int32_t start);
  bool IsStandardLabel(std::string_view token) const;
  void InheritFrom(int32_t type, bool replaces);
  bool ParseThinker();
  void ParseInlineScript(bool global);
  void ParseScriptForm(bool global, bool compiled);
  void ParseActorAlias();
  void ParseDehForms(bool all);
  std::string UnknownSuffix() const;
  std::string FlagToken();
  bool AddFlags(int list, const std::string& token);
  bool RemoveFlags(int list, const std::string& token);

  // Submission.
  void SubmitParsedData();
  void SubmitWeaponParsedData();
  void SubmitAll() {
    SubmitParsedData();
    SubmitWeaponParsedData();
  }
  void AddPatchLine(std::string_view line) {
    patch += line;
    patch += "\r\n";
  }
  void AddFramePointer(int32_t ref, std::string_view key);
  void AddFrames(bool weapon);
  std::string GotoFrame(const std::string& label, bool weapon);
  int32_t ResolveActorLabel(const std::string& name);
  int32_t ResolveWeaponLabel(const std::string& name);
  int32_t FindOwnLabel(const std::string& name) const;

  TActordefScriptEngine sc;
  bool weaponblock = false;  // which definition the state block belongs to

  // Reset at each ACTOR. Its state fields hold own indexes or raised table numbers, which
  // AddFramePointer tells apart by size.
  rtl_mobjinfo_t actor;
  // Set from the ACTOR keyword until the patch is built, so the actor goes out once however many
  // places call SubmitAll.
  bool actorpending = false;
  // The states of the current definition, shared by actors and weapons. It is cleared when a
  // definition starts, so the one before must have been submitted by then.
  std::vector<rtl_state_t> statesarr;

  // Stays negative while no number or known weapon name has been read.
  int32_t weaponnum = -1;
  int32_t ammo = 0;
  // The first state of each label by weaponlabeldef_t::index; -1 marks a label that was not
  // written.
  int32_t weaponstarts[6] = {-1, -1, -1, -1, -1, -1};
  // The bits of the weapon labels read so far; only these can settle a goto while its line is
  // being read.
  uint32_t weapondefined = 0;
  bool weaponpending = false;

  // The patch under construction, emptied at the start of each submission.
  std::string patch;
};

// --- top level ---------------------------------------------------------------------

void TActordefParser::Run() {
  bool have = sc.GetString();
  while (have) {
    // A declaration stops on the first token not its own, which may start
    // the next declaration.
    bool ended = false;
    while (!ended && sc.MatchString("THINKER")) ended = !ParseThinker();
    // The text ended inside the thinker, so the current token is an old one and must not be
    // matched against the forms below.
    if (ended) break;
    if (sc.MatchString("GLOBAL")) {
      sc.MustGetString();
      if (sc.MatchString("SCRIPT")) {
        ParseInlineScript(true);
      } else if (sc.MatchString("EXTERNAL")) {
        sc.MustGetString();
        if (sc.MatchString("SCRIPT")) ParseScriptForm(true, false);
        else I_Warning("SC_ActordefToDEH(): Unknown token \"%s\" found, \"SCRIPT\" expected\r\n", sc.Token);
      } else {
        I_Warning("SC_ActordefToDEH(): Unknown token \"%s\" found, \"SCRIPT\" expected\r\n", sc.Token);
      }
    }
    if (sc.MatchString("SCRIPT")) ParseInlineScript(false);
    if (sc.MatchString("COMPILED") || sc.MatchString("PRECOMPILED")) {
      sc.MustGetString();
      if (sc.MatchString("SCRIPT")) ParseScriptForm(false, true);
      else I_Warning("SC_ActordefToDEH(): Unknown token \"%s\" found, \"SCRIPT\" expected\r\n", sc.Token);
    } else if (sc.MatchString("EXTERNAL")) {
      sc.MustGetString();
      if (sc.MatchString("SCRIPT")) ParseScriptForm(false, false);
      else I_Warning("SC_ActordefToDEH(): Unknown token \"%s\" found, \"SCRIPT\" expected\r\n", sc.Token);
    }
    if (sc.MatchString("ACTORALIAS")) {
      ParseActorAlias();
    } else if (sc.MatchString("DEH_PARSE")) {
      ParseDehForms(false);
    } else if (sc.MatchString("DEH_PARSE_ALL")) {
      ParseDehForms(true);
    } else if (sc.MatchString("WEAPON")) {
      // False means that the text ran out inside the definition; leaving the loop lets the
      // SubmitAll below send what was read so far.
      if (!ParseWeapon()) break;
    } else if (sc.MatchString("ACTOR")) {
      if (!ParseActor()) break;
    }
    // A definition that stopped on a top-level keyword has put it back, so this call returns that
    // keyword. Words that no form matched are skipped here without a message.
    have = sc.GetString();
  }
  // The last definition has no successor whose start would submit it.
  SubmitAll();
}

// Reads the script's name and then its file. Source forms fetch the text here, while a compiled
// script passes on the file name. The flag global matters only for sources, and the compiled form
// is called with false.
void TActordefParser::ParseScriptForm(bool global, bool compiled) {
  sc.MustGetString();
  const std::string name = sc.Token;
  sc.MustGetString();
  const std::string file = sc.Token;
  if (!compiled) {
    PS_AddSourceScript(name, PAK_GetLastEntryText(file), global);
  } else if (LeavesPacks(file)) {
    // The compiled image is looked for on disk as well: a name from the text
    // may not reach outside the program's folders.
    I_Warning("SC_ActordefToDEH(): Refusing script file name \"%s\" of script \"%s\"\r\n", file, name);
  } else {
    PS_AddCompiledScript(name, file);
  }
}

// Takes the raw lines up to ENDSCRIPT as the source, since the script's own syntax must not pass
// through the tokenizer. A semicolon directly behind the name is dropped, and a script without a
// name is not read any further.
void TActordefParser::ParseInlineScript(bool global) {
  if (!sc.GetString()) return;
  std::string name = sc.Token;
  if (!name.empty() && name.back() == ';') name.pop_back();
  if (name.empty()) return;
  const int32_t startline = sc.Line;
  std::string source;
  // The line break goes in front of a line, and only once the source holds text, so blank lines at
  // the start vanish and no break is left at the end.
  auto append = [&source](const std::string& line) {
    if (!source.empty()) source += "\r\n";
    source += line;
  };
  std::string line = sc.GetLine();
  if (line.empty() && !sc.EndReached) line = sc.GetLine();
  for (;;) {
    // Tests the text before the first tab, blank, dot or semicolon, so "ENDSCRIPT;" closes the
    // script while a word such as "ENDSCRIPTS" does not. This comes before the test for the end of
    // the text, so that an ENDSCRIPT on the very last line still counts.
    const size_t cut = line.find_first_of("\t .;");
    const std::string first = TrimText(cut == std::string::npos ? line : line.substr(0, cut));
    if (UpperCaseText(first) == "ENDSCRIPT") break;
    if (sc.EndReached) {
      // The last line of a script that runs to the end of the text is kept.
      if (!TrimText(line).empty()) append(line);
      I_Warning("SC_ParseInlineScript(): Script \"%s\" started at line %d has no ENDSCRIPT\r\n", name, startline);
      break;
    }
    append(line);
    line = sc.GetLine();
  }
  // A script without a line of text is dropped.
  if (!source.empty()) PS_AddSourceScript(name, source, global);
}

// Cuts off a line comment, turns each "=" into a blank and splits the rest again with a second
// tokenizer. Neighbouring names are then paired, so "A = B = C" links A with B and after that B
// with C. A pair that fails is reported and the others are still tried.
void TActordefParser::ParseActorAlias() {
  const std::string quoted = sc.GetQuotedTokensToEndOfLine();
  std::string text = quoted;
  const size_t c = text.find("//");
  if (c != std::string::npos) text.resize(c);
  for (char& ch : text)
    if (ch == '=') ch = ' ';
  std::vector<std::string> names;
  TScriptEngine split(text);
  while (split.GetString()) names.push_back(split.Token);
  if (names.size() < 2) {
    I_Warning("DoParseActorAlias(): Invalid alias declaration \"%s\"\r\n", quoted);
    return;
  }
  for (size_t i = 0; i + 1 < names.size(); i++)
    if (!Info_AddMobjAlias(names[i], names[i + 1]))
      I_Warning("DoParseActorAlias(): Can not match aliases \"%s\" and \"%s\"\r\n", names[i], names[i + 1]);
}

// With all set, the joined texts of a name's entries make up one patch; otherwise its last entry
// alone does. The definition before this line has been submitted already, so patches are handed
// over in the order of the text.
void TActordefParser::ParseDehForms(bool all) {
  std::unique_ptr<TKStringList> files(sc.GetTokenListToEndOfLine());
  for (int32_t i = 0; i < files->Count(); i++) {
    const std::string& f = files->Strings(i);
    SubmitPatch(all ? PAK_JoinEntryTexts(f) : PAK_GetLastEntryText(f));
  }
}

// --- thinkers ------------------------------------------------------------------------

struct thinkerdecl_t {
  std::string name;
  std::string script;
  // Stays -1 when the declaration gives no number.
  int32_t editornum = -1;
  // Zero stands for FOREVER, which ends the generated states with "Loop" instead of "Stop".
  int32_t repeat = 0;
  // The duration written into the generated states; SC_SubmitThinker rejects zero and negative
  // values.
  int32_t interval = 1;
};

// Longer texts are cut to 255 characters without a message.
std::string ShortText(std::string_view s) { return std::string(s.substr(0, 255)); }

// Writes the thinker as an ACTOR definition whose states run the script, and parses that text with
// a parser of its own, so the calling parser's state is untouched. Script "tick" with interval 35
// and repeat 2 gives two lines "NULL A 35 A_RunScript(tick)" and a "Stop"; repeat 0 gives one such
// line and a "Loop".
void SC_SubmitThinker(const thinkerdecl_t& t) {
  if (t.repeat < 0) {
    I_Warning("SC_SubmitThinker(): Thinker %s has negative repeat count=%d\r\n", t.name, t.repeat);
    return;
  }
  if (t.interval <= 0) {
    I_Warning("SC_SubmitThinker(): Thinker %s has invalid interval=%d\r\n", t.name, t.interval);
    return;
  }
  std::string text;
  auto add = [&text](std::string_view line) {
    text += "\r\n";
    text += line;
  };
  add("actor " + t.name + " " + IntToText(t.editornum));
  for (const char* l : {"{", "    Health 10000", "    Radius 128", "    Height 128", "    Speed 0", "    Mass 1000",
                        "    DONTDRAW", "    States", "    {", "    Spawn:"})
    add(l);
  const std::string state = "        NULL A " + IntToText(t.interval) + " A_RunScript(" + t.script + ")";
  if (t.repeat > 0) {
    // A definition keeps at most SC_MAXACTORSTATES states: a larger count
    // would only build lines that are dropped.
    int32_t lines = t.repeat;
    if (lines > SC_MAXACTORSTATES) {
      I_Warning("SC_SubmitThinker(): Thinker %s has repeat count=%d, only %d states are kept\r\n", t.name, t.repeat,
                SC_MAXACTORSTATES);
      lines = SC_MAXACTORSTATES;
    }
    for (int32_t i = 0; i < lines; i++) add(state);
    add("        Stop");
  } else {
    add(state);
    add("        Loop");
  }
  add("    }");
  SC_ParseActordefText(text);
}

// The clauses SCRIPT, REPEAT and INTERVAL may come in any order, each once. Any other word, or a
// clause given a second time, ends the declaration and stays the current token, which Run then
// tests without reading on.
bool TActordefParser::ParseThinker() {
  thinkerdecl_t t;
  sc.MustGetString();
  t.name = ShortText(sc.Token);
  const int32_t nameline = sc.Line;
  sc.MustGetString();
  // A token on the same line as the name is taken for the editor number. Without a number the
  // clauses therefore have to start on a later line.
  if (!sc.EndReached && sc.Line == nameline && !sc.NewLine) {
    t.editornum = TextToIntDef(sc.Token, 0);
    sc.MustGetString();
  }
  bool usedscript = false, usedrepeat = false, usedinterval = false;
  std::string key = UpperCaseText(sc.Token);
  while (!sc.EndReached) {
    if (key == "SCRIPT" && !usedscript) {
      usedscript = true;
      sc.MustGetString();
      t.script = ShortText(sc.Token);
    } else if (key == "REPEAT" && !usedrepeat) {
      usedrepeat = true;
      sc.MustGetString();
      if (sc.MatchString("FOREVER")) {
        t.repeat = 0;
      } else {
        t.repeat = TextToIntDef(sc.Token, 0);
      }
      // The unit word is optional: "REPEAT 1 TIME" and "REPEAT 3 TIMES" use it up, while another
      // word is put back and becomes the next clause key.
      if (sc.GetString()) {
        if (!((t.repeat == 1 && sc.MatchString("TIME")) || (t.repeat != 1 && sc.MatchString("TIMES"))))
          sc.UnGet();
      }
    } else if (key == "INTERVAL" && !usedinterval) {
      usedinterval = true;
      sc.MustGetInteger();
      t.interval = sc.Number;
    } else {
      break;
    }
    if (sc.EndReached) break;
    if (!sc.GetString()) break;
    key = UpperCaseText(sc.Token);
  }
  if (!t.script.empty()) SC_SubmitThinker(t);
  else I_Warning("SC_ActordefToDEH(): \"THINKER\" %s does not have script\r\n", t.name);
  // EndReached can be set while a token that was put back still waits to be read, so the text is
  // finished only when both conditions hold. The loops below test it the same way.
  return !sc.EndReached || sc.PutBack;
}

// --- actors ----------------------------------------------------------------------------

std::string NumText(int32_t v) { return IntToText(v); }

// Copies a type's values into the record in the form the properties are read in: whole units,
// floats, names and numbers as text. Properties read afterwards replace these values or, for
// flags, add to and remove from them, so this must run before PropertyLoop.
void TActordefParser::InheritFrom(int32_t type, bool replaces) {
  const mobjinfo_t& m = mobjinfo[type];
  // Only a replacement takes over the editor number and the type's slot; a plain heir gets the
  // values alone.
  if (replaces) {
    actor.hektednum = m.hektednum;
    actor.replacestype = type;
  }
  actor.spawnhealth = m.spawnhealth;
  actor.reactiontime = m.reactiontime;
  actor.painchance = m.painchance;
  actor.speed = m.speed;
  actor.mass = m.mass;
  actor.damage = m.damage;
  actor.explosiondamage = m.explosiondamage;
  actor.explosionradius = m.explosionradius;
  actor.meleedamage = m.meleedamage;
  actor.alpha = m.alpha;
  actor.missileheight = m.missileheight;
  actor.minmissilechance = m.minmissilechance;
  actor.floatspeed = m.floatspeed;
  actor.normalspeed = m.normalspeed;
  actor.fastspeed = m.fastspeed;
  actor.meleerange = m.meleerange;
  actor.maxstepheight = m.maxstepheight;
  actor.maxdropoffheight = m.maxdropoffheight;
  actor.gibhealth = m.gibhealth;
  actor.maxtargetrange = m.maxtargetrange;
  actor.WeaveIndexXY = m.WeaveIndexXY;
  actor.WeaveIndexZ = m.WeaveIndexZ;
  // Kept in whole units, which SubmitParsedData multiplies by FRACUNIT again. A fraction is lost
  // on the way: 20.5 units come back as 20.
  actor.radius = m.radius / FRACUNIT;
  actor.height = m.height / FRACUNIT;
  // Sounds, items and types are text because a definition may name them; inherited ones are the
  // numbers written out.
  actor.seesound = NumText(m.seesound);
  actor.attacksound = NumText(m.attacksound);
  actor.painsound = NumText(m.painsound);
  actor.deathsound = NumText(m.deathsound);
  actor.activesound = NumText(m.activesound);
  actor.customsound1 = NumText(m.customsound1);
  actor.customsound2 = NumText(m.customsound2);
  actor.customsound3 = NumText(m.customsound3);
  actor.meleesound = NumText(m.meleesound);
  actor.dropitem = NumText(m.dropitem);
  actor.missiletype = NumText(m.missiletype);
  actor.renderstyle = NumText(m.renderstyle);
  actor.gender = NumText(m.gender);
  actor.obituary = m.obituary.str();
  actor.hitobituary = m.hitobituary.str();
  // The fixed-point fields become floats here, and Round16 turns them back when the patch is
  // written.
  actor.vspeed = float(m.vspeed / 65536.0);
  actor.pushfactor = float(m.pushfactor / 65536.0);
  actor.friction = float(m.friction / 65536.0);
  actor.scale = float(m.scale / 65536.0);
  actor.gravity = float(m.gravity / 65536.0);
  actor.spriteDX = float(m.spriteDX / 65536.0);
  actor.spriteDY = float(m.spriteDY / 65536.0);
  // Each set bit that has a name is written out as that name, so a later "-FLAG" can take it out
  // of the text again. Bits beyond the end of a name table are left out.
  const uint32_t words[NUMFLAGLISTS] = {m.flags, m.flags_ex, m.flags2_ex, m.flags3_ex, m.flags4_ex};
  std::string* texts[NUMFLAGLISTS] = {&actor.flags, &actor.flags_ex, &actor.flags2_ex, &actor.flags3_ex,
                                      &actor.flags4_ex};
  for (int l = 0; l < NUMFLAGLISTS; l++)
    for (int b = 0; b < 32 && b < mobjflaglists[l].count; b++)
      if (words[l] & (1u << b)) {
        *texts[l] += mobjflaglists[l].names[b];
        *texts[l] += ' ';
      }
  struct {
    int32_t rtl_mobjinfo_t::*own;
    int32_t mobjinfo_t::*type;
    // The same bits as in actorlabels, since both tables fill statesdefined.
    uint32_t bit;
  } const starts[] = {
      {&rtl_mobjinfo_t::spawnstate, &mobjinfo_t::spawnstate, 0x1},
      {&rtl_mobjinfo_t::seestate, &mobjinfo_t::seestate, 0x2},
      {&rtl_mobjinfo_t::painstate, &mobjinfo_t::painstate, 0x10},
      {&rtl_mobjinfo_t::meleestate, &mobjinfo_t::meleestate, 0x4},
      {&rtl_mobjinfo_t::missilestate, &mobjinfo_t::missilestate, 0x8},
      {&rtl_mobjinfo_t::deathstate, &mobjinfo_t::deathstate, 0x20},
      {&rtl_mobjinfo_t::xdeathstate, &mobjinfo_t::xdeathstate, 0x40},
      {&rtl_mobjinfo_t::raisestate, &mobjinfo_t::raisestate, 0x80},
      {&rtl_mobjinfo_t::healstate, &mobjinfo_t::healstate, 0x100},
      {&rtl_mobjinfo_t::crashstate, &mobjinfo_t::crashstate, 0x200},
      {&rtl_mobjinfo_t::interactstate, &mobjinfo_t::interactstate, 0x400},
  };
  for (const auto& s : starts) {
    // State 442 of the parent becomes SC_ORIGINALSTATE + 442 and is written later as
    // "OriginalFrame 442". State 0 gives exactly SC_ORIGINALSTATE and does not count as defined,
    // so ParseStateLine will not settle a goto on that label at once.
    actor.*s.own = m.*s.type + SC_ORIGINALSTATE;
    if (actor.*s.own > SC_ORIGINALSTATE) actor.statesdefined |= s.bit;
  }
}

std::string TActordefParser::UnknownSuffix() const {
  std::string s;
  if (!actor.name.empty()) s = " while parsing mobj \"" + actor.name + "\"";
  // The number is shown only when the actor has one; -1 means none.
  if (actor.hektednum >= 0) s += " (hektednum=" + IntToText(actor.hektednum) + ")";
  return s;
}

// The bare names of each list, made once.
const std::vector<std::string>& BareNames(int list) {
  static std::vector<std::string> names[NUMFLAGLISTS];
  // Filled on first use and kept from then on, so the flag tables must be complete before the
  // first flag is looked up.
  if (names[list].empty())
    for (int i = 0; i < mobjflaglists[list].count; i++) names[list].push_back(BareFlagName(list, mobjflaglists[list].names[i]));
  return names[list];
}

// Whether the token, with the flag aliases applied, is one of the list's
// spellings of the bare name (what MatchFlagOfList tests, without building
// the alias list once per name).
bool IsFlagSpelling(int list, const std::string& token, std::string_view bare) {
  for (const char* p : spellings[list]) {
    const size_t n = std::char_traits<char>::length(p);
    // The length test keeps both substr calls in range and stops a longer word from matching by
    // its beginning. For list 0, "+MF_SOLID" splits into the prefix "+MF_" and the bare name
    // "SOLID".
    if (token.size() == n + bare.size() && EqualNoCase(std::string_view(token).substr(0, n), p) &&
        EqualNoCase(std::string_view(token).substr(n), bare))
      return true;
  }
  return false;
}

// The aliases are in force for this one fetch only, so "CANPASS" is read as "PASSMOBJ" here
// without changing how other tokens are matched.
std::string TActordefParser::FlagToken() {
  sc.AddFlagAliases();
  std::string t = sc.CurrentToken();
  sc.ClearAliases();
  return t;
}

// Appends the bare name, followed by the blank that separates the entries. A flag given twice
// stands in the text twice, which does no harm to removal, since SC_DeleteFlagName drops each
// occurrence.
bool TActordefParser::AddFlags(int list, const std::string& token) {
  std::string* texts[NUMFLAGLISTS] = {&actor.flags, &actor.flags_ex, &actor.flags2_ex, &actor.flags3_ex,
                                      &actor.flags4_ex};
  for (const std::string& bare : BareNames(list))
    if (IsFlagSpelling(list, token, bare)) {
      *texts[list] += bare + " ";
      return true;
    }
  return false;
}

// Reports true for a known flag even if it was not set, so that the token counts as understood and
// brings no warning. The minus is expected directly before the bare name, as in "-SOLID".
bool TActordefParser::RemoveFlags(int list, const std::string& token) {
  if (sc.Token[0] != '-') return false;
  std::string* texts[NUMFLAGLISTS] = {&actor.flags, &actor.flags_ex, &actor.flags2_ex, &actor.flags3_ex,
                                      &actor.flags4_ex};
  for (const std::string& bare : BareNames(list))
    if (IsFlagSpelling(list, token, "-" + bare)) {
      *texts[list] = SC_DeleteFlagName(*texts[list], bare);
      return true;
    }
  return false;
}

bool TActordefParser::ParseActor() {
  // The record and the state list are reused below, so the definition before has to go out first.
  SubmitAll();
  actorpending = true;
  actor = rtl_mobjinfo_t{};
  statesarr.clear();
  weaponblock = false;
  if (!sc.GetString()) return false;
  actor.name = sc.Token;
  bool inherits = false, replaces = false, parentgiven = false;
  const size_t colon = actor.name.find(':');
  // The colon may be glued to the name, as in "Ghost: Imp", or stand by itself as the next token;
  // both forms inherit.
  if (colon != std::string::npos && colon + 1 == actor.name.size()) {
    actor.name.pop_back();
    if (!sc.GetString()) return false;
    actor.inheritsfrom = sc.Token;
    inherits = parentgiven = true;
  } else {
    if (!sc.GetString()) return false;
    if (sc.MatchString(":") || sc.MatchString("inherits") || sc.MatchString("inheritsfrom")) inherits = true;
    else if (sc.MatchString("replaces")) replaces = true;
    if (inherits || replaces) {
      if (!sc.GetString()) return false;
      actor.inheritsfrom = sc.Token;
      parentgiven = true;
    }
  }
  if (parentgiven) {
    // An unknown parent leaves the record at its defaults, but its name is still written to the
    // patch as "Inheritsfrom".
    const int32_t type = Info_GetMobjNumForName(actor.inheritsfrom);
    if (type >= 0 && type < nummobjtypes) InheritFrom(type, replaces);
    if (!sc.GetString()) return false;
  }
  // A number belongs to the head only if it stands on the same line; a token on a new line is
  // already the first property. After "replaces", the number taken from the replaced type stays
  // unless another one follows here.
  if (sc.NewLine) {
    // An actor without a number of its own has none: -1, never 0.
    if (inherits) actor.hektednum = -1;
  } else if (IsIntegerText(sc.Token)) {
    actor.hektednum = TextToIntDef(sc.Token, -1);
    if (!sc.GetString()) return false;
  }
  // Starts on the current token, so the paths above must leave the first property read but not
  // used.
  if (!PropertyLoop()) return false;
  if (!actorpending) return true;  // a top-level keyword ended it
  return ActorStateBlock();
}

// Returns false at the end of the text. On "states" the state block follows
// (actorpending still set); on a top-level keyword the actor was submitted.
bool TActordefParser::PropertyLoop() {
  // Each branch has to leave the next unread token current: it reads its value and then calls
  // next(). A branch without that call would meet its own keyword or value again on the next
  // round.
  for (;;) {
    if (sc.EndReached && !sc.PutBack) return false;
    const std::string t = UpperCaseText(sc.Token);
    auto next = [this]() { return sc.GetString(); };
    bool ok = true;
    if (t == "HEALTH") {
      sc.GetInteger();
      actor.spawnhealth = sc.Number;
      ok = next();
    } else if (t == "INHERITS" || t == "INHERITSFROM") {
      if (!sc.GetString()) return false;
      // In the body this sets only the parent's name for the patch; unlike the head form it copies
      // none of the parent's values.
      actor.inheritsfrom = sc.Token;
      ok = next();
    } else if (t == "REPLACES") {
      if (!sc.GetString()) return false;
      const int32_t type = Info_GetMobjNumForName(sc.Token);
      if (type < 0 || type >= nummobjtypes) {
        I_Warning("SC_ActordefToDEH(): Replaces keyword points to an unknown mobj %s\r\n", sc.Token);
      } else if (actor.hektednum < 1) {
        actor.hektednum = mobjinfo[type].hektednum;
        actor.replacestype = type;
      } else if (actor.hektednum == mobjinfo[type].hektednum) {
        actor.replacestype = type;
      } else {
        I_Warning("SC_ActordefToDEH(): Replaces keyword found but points to a new hektednum %d, old hektednum=%d",
                  mobjinfo[type].hektednum, actor.hektednum);
      }
      ok = next();
    } else if (t == "MONSTER" || t == "+MONSTER") {
      actor.flags += "MF_SOLID MF_SHOOTABLE MF_COUNTKILL ";
      ok = next();
    } else if (t == "PROJECTILE" || t == "+PROJECTILE") {
      actor.flags += "MF_NOGRAVITY MF_DROPOFF MF_MISSILE ";
      ok = next();
    } else if (t == "RENDERSTYLE") {
      sc.GetString();
      // Stores the table's own spelling, so "additive" becomes "ADD" and an unknown word becomes
      // "NORMAL".
      actor.renderstyle = renderstylenames[R_GetRenderStyleForName(sc.Token)];
      ok = next();
    } else if (t == "GENDER") {
      sc.GetString();
      actor.gender = genders[P_GetGenderForName(sc.Token)].name;
      ok = next();
    } else if (t == "MELEERANGE") {
      sc.GetInteger();
      actor.meleerange = sc.Number;
      ok = next();
    } else if (t == "MAXSTEPHEIGHT" || t == "MAXDROPOFFHEIGHT") {
      // Step and drop-off heights are held in fixed point from here on and are written to the
      // patch unchanged.
      sc.GetFloat();
      (t == "MAXSTEPHEIGHT" ? actor.maxstepheight : actor.maxdropoffheight) = Round16(sc.FloatNumber);
      ok = next();
    } else if (t == "GIBHEALTH") {
      sc.GetInteger();
      actor.gibhealth = sc.Number;
      ok = next();
    } else if (t == "MAXTARGETRANGE") {
      sc.GetInteger();
      actor.maxtargetrange = sc.Number;
      ok = next();
    } else if (t == "WEAVEINDEXXY") {
      sc.GetInteger();
      actor.WeaveIndexXY = sc.Number;
      ok = next();
    } else if (t == "WEAVEINDEXZ") {
      sc.GetInteger();
      actor.WeaveIndexZ = sc.Number;
      ok = next();
    } else if (t == "SPRITEDX" || t == "SPRITEDY") {
      sc.GetFloat();
      float v = sc.FloatNumber;
      // A magnitude above 256 is taken for a fixed-point number and scaled down: 524288 becomes 8,
      // while 12.5 stays as it is.
      if (std::fabs(v) > 256.0f) v = float(v / 65536.0);
      (t == "SPRITEDX" ? actor.spriteDX : actor.spriteDY) = v;
      ok = next();
    } else if (t == "ALPHA") {
      sc.GetFloat();
      actor.alpha = Round16(sc.FloatNumber);
      ok = next();
    } else if (const std::string f = FlagToken();
               AddFlags(0, f) || AddFlags(1, f) || AddFlags(2, f) || AddFlags(3, f) || AddFlags(4, f) ||
               RemoveFlags(0, f) || RemoveFlags(1, f) || RemoveFlags(2, f) || RemoveFlags(3, f) ||
               RemoveFlags(4, f)) {
      // The lists are tried from 0 to 4, all additions before all removals, and the first list
      // that knows the name takes it. As this test stands in the middle of the chain, a flag
      // spelled like a keyword further down would win over that keyword.
      ok = next();
    } else if (t == "DEFAULTMISSILE" || t == "+DEFAULTMISSILE") {
      actor.flags += "NOGRAVITY MISSILE NOBLOCKMAP DROPOFF ";
      ok = next();
    } else if (t == "DEFAULTTRANSPARENT" || t == "+DEFAULTTRANSPARENT") {
      actor.renderstyle = "TRANSLUCENT";
      // The field is in fixed point, so this is an alpha of about 0.67.
      actor.alpha = 43909;
      ok = next();
    } else if (t == "DEFAULTADDITIVE" || t == "+DEFAULTADDITIVE") {
      actor.renderstyle = "ADD";
      actor.alpha = 43909;
      ok = next();
    } else if (t == "FULLVOLSOUND" || t == "FULLVOLSOUNDS" || t == "+FULLVOLSOUND" || t == "+FULLVOLSOUNDS") {
      actor.flags2_ex += "FULLVOLACTIVE FULLVOLDEATH FULLVOLSEE FULLVOLPAIN FULLVOLATTACK ";
      ok = next();
    } else if (t == "RADIUS" || t == "WIDTH") {
      sc.GetInteger();
      actor.radius = sc.Number;
      ok = next();
    } else if (t == "HEIGHT") {
      sc.GetInteger();
      actor.height = sc.Number;
      ok = next();
    } else if (t == "VSPEED") {
      sc.GetFloat();
      actor.vspeed = sc.FloatNumber;
      ok = next();
    } else if (t == "MINMISSILECHANCE") {
      sc.GetInteger();
      actor.minmissilechance = sc.Number;
      ok = next();
    } else if (t == "PUSHFACTOR" || t == "FRICTION" || t == "SCALE" || t == "GRAVITY") {
      sc.GetFloat();
      float v = sc.FloatNumber;
      // The same reading as for the sprite offsets with a lower limit: 131072 is taken as 2.0, and
      // 1.5 is kept.
      if (std::fabs(v) > 64.0f) v = float(v / 65536.0);
      (t == "PUSHFACTOR" ? actor.pushfactor
       : t == "FRICTION" ? actor.friction
       : t == "SCALE"    ? actor.scale
                         : actor.gravity) = v;
      ok = next();
    } else if (t == "SPEED" || t == "DAMAGE" || t == "PAINCHANCE" || t == "MASS" || t == "REACTIONTIME" ||
               t == "EXPLOSIONDAMAGE" || t == "EXPLOSIONRADIUS" || t == "MELEEDAMAGE" || t == "FLOATSPEED" ||
               t == "NORMALSPEED" || t == "FASTSPEED" || t == "MISSILEHEIGHT") {
      sc.GetInteger();
      int32_t& f = t == "SPEED"             ? actor.speed
                   : t == "DAMAGE"          ? actor.damage
                   : t == "PAINCHANCE"      ? actor.painchance
                   : t == "MASS"            ? actor.mass
                   : t == "REACTIONTIME"    ? actor.reactiontime
                   : t == "EXPLOSIONDAMAGE" ? actor.explosiondamage
                   : t == "EXPLOSIONRADIUS" ? actor.explosionradius
                   : t == "MELEEDAMAGE"     ? actor.meleedamage
                   : t == "FLOATSPEED"      ? actor.floatspeed
                   : t == "NORMALSPEED"     ? actor.normalspeed
                   : t == "FASTSPEED"       ? actor.fastspeed
                                            : actor.missileheight;
      f = sc.Number;
      ok = next();
    } else if (t == "DROPITEM" || t == "MISSILETYPE" || t == "SEESOUND" || t == "ATTACKSOUND" ||
               t == "PAINSOUND" || t == "DEATHSOUND" || t == "ACTIVESOUND" || t == "CUSTOMSOUND1" ||
               t == "CUSTOMSOUND2" || t == "CUSTOMSOUND3" || t == "MELEESOUND" || t == "OBITUARY" ||
               t == "HITOBITUARY") {
      sc.GetString();
      std::string& f = t == "DROPITEM"       ? actor.dropitem
                       : t == "MISSILETYPE"  ? actor.missiletype
                       : t == "SEESOUND"     ? actor.seesound
                       : t == "ATTACKSOUND"  ? actor.attacksound
                       : t == "PAINSOUND"    ? actor.painsound
                       : t == "DEATHSOUND"   ? actor.deathsound
                       : t == "ACTIVESOUND"  ? actor.activesound
                       : t == "CUSTOMSOUND1" ? actor.customsound1
                       : t == "CUSTOMSOUND2" ? actor.customsound2
                       : t == "CUSTOMSOUND3" ? actor.customsound3
                       : t == "MELEESOUND"   ? actor.meleesound
                       : t == "OBITUARY"     ? actor.obituary
                                             : actor.hitobituary;
      // Kept as written; the sound names go through SC_SoundAlias only when the patch is built.
      f = sc.Token;
      ok = next();
    } else if (t == "STATES") {
      break;
    } else if (IsTopLevelKeyword(t)) {
      // The keyword is put back for Run and the actor goes out without states. ParseActor
      // recognizes this by the cleared actorpending and does not look for a state block.
      sc.UnGet();
      SubmitAll();
      break;
    } else {
      I_Warning("SC_ActordefToDEH(): Unknown token \"%s\" found%s\r\n", sc.Token, UnknownSuffix());
      ok = next();
    }
    if (!ok) break;
  }
  std::string* texts[NUMFLAGLISTS] = {&actor.flags, &actor.flags_ex, &actor.flags2_ex, &actor.flags3_ex,
                                      &actor.flags4_ex};
  for (std::string* s : texts)
    if (TrimText(*s).empty()) *s = "0";
  return !(sc.EndReached && !sc.PutBack);
}

// The colon is part of the comparison, so the word "see" alone is no label. The flag weaponblock
// selects the table, which is why "ready:" means something only in a weapon.
bool TActordefParser::IsStandardLabel(std::string_view token) const {
  if (weaponblock) {
    for (const weaponlabeldef_t& l : weaponlabels)
      if (EqualNoCase(token, l.label)) return true;
  } else {
    for (const labeldef_t& l : actorlabels)
      if (EqualNoCase(token, l.label)) return true;
  }
  return false;
}

// Looks for standard labels and lets ParseStateLine read the lines after each until it reports the
// end of the run. Words found between two runs are skipped, with a warning if they look like a
// label.
bool TActordefParser::ActorStateBlock() {
  for (;;) {
    if (!sc.GetString()) return false;
    if (IsTopLevelKeyword(sc.Token)) {
      SubmitAll();
      sc.UnGet();
      return true;
    }
    bool found = false;
    for (const labeldef_t& l : actorlabels)
      if (EqualNoCase(sc.Token, l.label)) {
        actor.statesdefined |= l.bit;
        // The label points at the state that will be added next. Two labels in a row, such as
        // "Spawn:" directly followed by "See:", therefore share the same first state.
        actor.*l.field = int32_t(statesarr.size());
        const int32_t start = int32_t(statesarr.size());
        while (ParseStateLine(start)) {
        }
        found = true;
        break;
      }
    // A custom label is normally read by ParseStateLine as the start of a state line. It arrives
    // here only when the run before it has ended, for example after "Stop".
    if (!found) {
      const std::string t = sc.Token;
      if (t.size() > 1 && t.back() == ':')
        I_Warning("SC_ActordefToDEH(): Label \"%s\" at line %d does not follow a state; its states are skipped%s\r\n",
                  t, sc.Line, UnknownSuffix());
    }
  }
}

// Works like ActorStateBlock, but keeps the starts in weaponstarts and submits the weapon alone.
bool TActordefParser::WeaponStateBlock() {
  for (;;) {
    if (!sc.GetString()) return false;
    if (IsTopLevelKeyword(sc.Token)) {
      SubmitWeaponParsedData();
      sc.UnGet();
      return true;
    }
    bool found = false;
    for (const weaponlabeldef_t& l : weaponlabels)
      if (EqualNoCase(sc.Token, l.label)) {
        weapondefined |= l.bit;
        weaponstarts[l.index] = int32_t(statesarr.size());
        const int32_t start = int32_t(statesarr.size());
        while (ParseStateLine(start)) {
        }
        found = true;
        break;
      }
    if (!found) {
      const std::string t = sc.Token;
      if (t.size() > 1 && t.back() == ':')
        I_Warning("SC_ActordefToDEH(): Label \"%s\" at line %d does not follow a state; its states are skipped\r\n", t,
                  sc.Line);
    }
  }
}

// Reads one line of the run that began at state start. A flow word changes the last state added;
// other lines give a sprite, frames, a duration and an action, and add one state for each frame
// letter. True means that the run goes on. False ends it, and a token that belongs to the caller
// has then been put back.
bool TActordefParser::ParseStateLine(int32_t start) {
  if (sc.EndReached && !sc.PutBack) return false;
  if (!sc.GetString()) return false;
  const std::string t = UpperCaseText(sc.Token);
  // A flow word before the first state has nothing to act on and is only consumed.
  const bool any = !statesarr.empty();
  if (t == "LOOP") {
    // Goes back to the first state of the standard label, even if a custom label stands in
    // between.
    if (any) statesarr.back().nextstate = start;
    // States may follow a Loop without a label between them. The next token is examined and put
    // back: a change of brace depth or a word containing a colon ends the run.
    const int32_t depth = sc.BraceDepth;
    if (!sc.GetString()) return false;
    const bool goon = sc.BraceDepth == depth && std::string_view(sc.Token).find(':') == std::string_view::npos;
    sc.UnGet();
    return goon;
  }
  if (t == "STOP") {
    // AddFrames writes a negative next state as "OriginalFrame 0".
    if (any) statesarr.back().nextstate = -1;
    return false;
  }
  if (t == "WAIT") {
    // The index of the last state itself, so it repeats.
    if (any) statesarr.back().nextstate = int32_t(statesarr.size()) - 1;
    return false;
  }
  if (IsTopLevelKeyword(t)) {
    // A goto settled while reading has set nextfixed and must survive the end of the block. An
    // unsettled goto needs no such mark, because AddFrames looks at hasgoto before nextstate.
    if (any && !statesarr.back().nextfixed) statesarr.back().nextstate = -1;
    sc.UnGet();
    return false;
  }
  if (t == "GOTO") {
    std::string text = UpperCaseText(sc.GetTokensToEndOfLine());
    const size_t c = text.find("//");
    if (c != std::string::npos) text.resize(c);
    if (any) {
      rtl_state_t& last = statesarr.back();
      bool matched = false;
      if (weaponblock) {
        for (const weaponlabeldef_t& l : weaponlabels) {
          // Only a label that was already read has an index to use; a goto to a later one is left
          // for GotoFrame.
          if (!(weapondefined & l.bit)) continue;
          // Works on a copy, because a match replaces the text by its form without blanks, and the
          // stored label should stay as written.
          std::string probe = text;
          if (SC_MatchStandardLabel(l.name, probe)) {
            const std::string rest = probe.substr(std::char_traits<char>::length(l.name));
            const int32_t offset = rest.empty() ? 0 : TextToIntDef(rest, 0);
            last.nextstate = weaponstarts[l.index] + offset;
            last.nextfixed = true;
            matched = true;
            break;
          }
        }
      } else {
        for (int k : actorgotoorder) {
          const labeldef_t& l = actorlabels[k];
          // Labels already read or inherited can be settled at once; the others wait until the
          // whole actor is known.
          if (!(actor.statesdefined & l.bit)) continue;
          std::string probe = text;
          if (SC_MatchStandardLabel(l.name, probe)) {
            const std::string rest = probe.substr(std::char_traits<char>::length(l.name));
            const int32_t offset = rest.empty() ? 0 : TextToIntDef(rest, 0);
            // With See at state 4, "SEE-1" leads to state 3. An inherited label holds a raised
            // table number, so there the offset counts on within the existing state table.
            last.nextstate = actor.*l.field + offset;
            last.nextfixed = true;
            matched = true;
            break;
          }
        }
      }
      if (!matched) {
        last.hasgoto = true;
        last.gotolabel = text;
      }
    }
    if (!sc.PutBack) return false;  // the end of the text
    // The token put back is the first one after the goto line. More states may follow in the same
    // run unless it is a standard label, which the block reader has to see.
    return !IsStandardLabel(sc.Token);
  }
  if (IsStandardLabel(t)) {
    sc.UnGet();
    return false;
  }
  if (sc.BraceDepth == 0) {
    // The closing brace has been passed: a last state without a flow word stays on itself.
    if (any && !statesarr.back().nextfixed) statesarr.back().nextstate = int32_t(statesarr.size()) - 1;
    sc.UnGet();
    return false;
  }
  const int32_t line = sc.Line;
  std::string label, statename;
  std::string tok = sc.Token;
  // A custom label gives the states after it a name that other definitions can use: "Launch:" in
  // the actor Ghost makes "S_GHOST_LAUNCH", and in weapon 3 it makes "S_WEAPON3_LAUNCH".
  if (!tok.empty() && tok.back() == ':') {
    label = tok.substr(0, tok.size() - 1);
    if (weaponblock) statename = "S_WEAPON" + IntToText(weaponnum) + "_" + UpperCaseText(label);
    else statename = "S_" + UpperCaseText(actor.name + "_" + label);
    if (!sc.GetString()) return false;
  }
  const std::string sprite = sc.Token;
  if (!sc.GetString()) {
    I_Warning("SC_ActordefToDEH(): Incomplete state line at line %d\r\n", line);
    return false;
  }
  const std::string frames = sc.Token;
  if (!sc.GetString()) {
    I_Warning("SC_ActordefToDEH(): Incomplete state line at line %d\r\n", line);
    return false;
  }
  int32_t tics, tics2, flagsex = 0;
  const std::string d = UpperCaseText(sc.Token);
  // Both random forms take two numbers and differ only in the flag: "RANDOMRANGE 4 8" gives tics
  // 4, tics2 8 and the bit 0x80. A plain duration fills both fields with the same number.
  if (d == "RANDOMSELECT" || d == "RANDOMRANGE") {
    sc.GetInteger();
    tics = sc.Number;
    sc.GetInteger();
    tics2 = sc.Number;
    flagsex = d == "RANDOMSELECT" ? 0x40 : 0x80;
  } else {
    tics = tics2 = TextToIntDef(sc.Token, 0);
  }
  std::string action;
  bool bright = false;
  if (sc.GetString()) {
    // A token on a new line starts the next state line, so this one has no action.
    if (sc.NewLine) {
      sc.UnGet();
    } else {
      std::string text;
      // The token and its ending character are saved before GetLine reads on.
      const std::string token = sc.Token;
      const char ending = sc.EndingChar();
      // A token that ended the line (or the text) has nothing after it on
      // its line.
      const bool atend = sc.EndReached || ending == '\n' || ending == '\r' || ending == 0;
      std::string rest = atend ? std::string() : TrimText(SC_RemoveLineComment(sc.GetLine()));
      if (UpperCaseText(token) != "BRIGHT") {
        // The opening parenthesis of the arguments ended the action's name.
        if (!rest.empty()) rest = (ending == '(' ? "(" : " ") + rest;
        text = token + rest;
      } else {
        text = "BRIGHT " + rest;
      }
      text = TrimText(text);
      // "Bright" may stand before or after the action. A line with that word alone has no blank,
      // so the first test takes the whole text, the action stays empty and becomes "A_Null" below.
      const size_t firstblank = text.find(' ');
      const size_t lastblank = text.rfind(' ');
      if (UpperCaseText(text.substr(0, firstblank)) == "BRIGHT") {
        action = TrimText(text.size() > 6 ? text.substr(6) : std::string());
        bright = true;
      } else if (lastblank != std::string::npos && UpperCaseText(text.substr(lastblank + 1)) == "BRIGHT") {
        action = TrimText(text.substr(0, text.size() - 6));
        bright = true;
      } else {
        action = text;
      }
    }
  }
  if (action.empty()) action = "A_Null";
  bool first = true;
  // Frames "ABC" give three states with the same duration and action, linked in that order.
  for (char f : frames) {
    // The limit holds for the whole definition. Frames over it are dropped, but reading goes on,
    // so the rest of the text is still parsed.
    if (int32_t(statesarr.size()) >= SC_MAXACTORSTATES) {
      I_Warning("SC_ActordefToDEH(): Object has more than %d states\r\n", SC_MAXACTORSTATES);
      break;
    }
    rtl_state_t s;
    s.sprite = sprite;
    // Letter A is frame 0 and C is frame 2. The cast to an unsigned byte keeps characters above
    // 127 from turning negative.
    s.frame = int32_t(uint8_t(f)) - 65;
    s.tics = tics;
    s.tics2 = tics2;
    s.flags_ex = flagsex;
    s.action = action;
    // By default a state leads to the one after it; a flow word on a later line may change this,
    // and AddFrames corrects it for the last state.
    s.nextstate = int32_t(statesarr.size()) + 1;
    s.bright = bright;
    // Only the first frame carries the names, so that a goto to the label finds the start of the
    // line.
    if (first) {
      s.statename = statename;
      s.label = label;
    }
    first = false;
    statesarr.push_back(std::move(s));
  }
  return true;
}

// --- weapons ---------------------------------------------------------------------------

bool TActordefParser::ParseWeapon() {
  // Weapons fill the same statesarr as actors, so a pending actor has to be submitted before the
  // list is cleared.
  SubmitAll();
  weaponpending = true;
  ammo = 0;
  weaponnum = -1;
  for (int32_t& s : weaponstarts) s = -1;
  weapondefined = 0;
  statesarr.clear();
  weaponblock = true;
  if (!sc.GetString()) return false;
  if (IsIntegerText(sc.Token)) {
    weaponnum = TextToIntDef(sc.Token, -1);
  } else {
    weaponnum = DEH_WeaponType(sc.Token);
    // A word that is neither a number nor a known weapon is put back and read again as the first
    // property, while the weapon number stays negative.
    if (weaponnum < 0) sc.UnGet();
  }
  if (!sc.GetString()) return false;
  for (;;) {
    if (sc.MatchString("ammo")) {
      if (!sc.GetString()) return false;
      ammo = DEH_AmmoType(sc.Token);
      if (!sc.GetString()) return false;
    } else if (sc.MatchString("states")) {
      return WeaponStateBlock();
    } else if (IsTopLevelKeyword(sc.Token)) {
      sc.UnGet();
      SubmitWeaponParsedData();
      return true;
    } else {
      I_Warning("SC_ActordefToDEH(): Unknown token \"%s\" found%s\r\n", sc.Token,
                weaponnum >= 0 ? " while parsing weapon \"" + IntToText(weaponnum) + "\"" : std::string());
      if (!sc.GetString()) return false;
    }
  }
}

// --- submission ---------------------------------------------------------------------------

void TActordefParser::AddFramePointer(int32_t ref, std::string_view key) {
  // Tells three kinds of reference apart by size: negative becomes frame 0 of the existing table,
  // a value below SC_ORIGINALSTATE is a new frame of this patch, and the rest are existing frames,
  // so SC_ORIGINALSTATE + 12 gives "OriginalFrame 12". This holds only while a definition's own
  // indexes stay below SC_ORIGINALSTATE.
  std::string k(key);
  if (ref == -1 || ref < -1) AddPatchLine(k + " Frame = OriginalFrame 0");
  else if (ref < SC_ORIGINALSTATE) AddPatchLine(k + " Frame = NewFrame " + IntToText(ref));
  else AddPatchLine(k + " Frame = OriginalFrame " + IntToText(ref - SC_ORIGINALSTATE));
}

// Expects an upper-cased, trimmed name. The first state with that label wins, so a repeated label
// keeps its first meaning.
int32_t TActordefParser::FindOwnLabel(const std::string& name) const {
  for (size_t i = 0; i < statesarr.size(); i++)
    if (UpperCaseText(TrimText(statesarr[i].label)) == name) return int32_t(i);
  return -1;
}

// Tries the name as a state of the name table first, then as "type::label", then as a label of
// this actor, and last as "S_" plus the actor's name and the label. Own states are returned as
// plain indexes and table states raised by SC_ORIGINALSTATE; -1 means not found.
int32_t TActordefParser::ResolveActorLabel(const std::string& name) {
  const int32_t n = statenames ? statenames->IndexOfToken(name) : -1;
  if (n >= 0) return n + SC_ORIGINALSTATE;
  const std::string up = UpperCaseText(name);
  const size_t dc = up.find("::");
  std::string label = up;
  bool own = dc == std::string::npos || dc == 0;
  if (!own) {
    const std::string typen = TrimText(up.substr(0, dc));
    label = up.substr(dc + 2);
    const std::string origlabel = name.substr(dc + 2);
    if (typen == "SELF") {
      own = true;
    } else {
      // "SUPER" stands for the parent named in the definition, so without a parent the lookup is
      // made with an empty name.
      const std::string tname = typen == "SUPER" ? actor.inheritsfrom : typen;
      const int32_t type = Info_GetMobjNumForName(tname);
      if (type >= 0 && type < nummobjtypes) {
        for (const rolelabel_t& r : rolelabels)
          if (label == r.name) return mobjinfo[type].*r.type + SC_ORIGINALSTATE;
        if (statenames) {
          const std::string tn = UpperCaseText(Info_GetMobjName(type));
          int32_t k = statenames->IndexOfToken("S_" + tn + "_" + origlabel);
          // Names in the table may be written without the blanks of the type's name, so for a type
          // "Big Imp" both "S_BIG IMP_" and "S_BIGIMP_" are tried.
          if (k < 0) k = statenames->IndexOfToken("S_" + RemoveSpaces(tn) + "_" + origlabel);
          if (k >= 0) return k + SC_ORIGINALSTATE;
        }
      }
    }
  }
  if (own) {
    // Gotos to a standard label further down in the text end up here: when the actor is submitted,
    // the field holds the index that was missing when the goto was read.
    for (const rolelabel_t& r : rolelabels)
      if (label == r.name) return actor.*r.own;
    // A goto to the actor's own Heal label written before the label.
    if (label == "HEAL") return actor.healstate;
    const int32_t k = FindOwnLabel(TrimText(label));
    if (k >= 0) return k;
  }
  if (statenames) {
    const int32_t k = statenames->IndexOfToken("S_" + UpperCaseText(actor.name) + "_" + name);
    if (k >= 0) return k + SC_ORIGINALSTATE;
  }
  return -1;
}

// The counterpart for weapons, in the same order but without types or parents. A standard label
// that was never written gives -1 from weaponstarts, which GotoFrame reports as unknown.
int32_t TActordefParser::ResolveWeaponLabel(const std::string& name) {
  const int32_t n = statenames ? statenames->IndexOfToken(name) : -1;
  if (n >= 0) return n + SC_ORIGINALSTATE;
  const std::string up = UpperCaseText(name);
  for (const weaponlabeldef_t& l : weaponlabels)
    if (up == l.name) return weaponstarts[l.index];
  const int32_t k = FindOwnLabel(TrimText(up));
  if (k >= 0) return k;
  if (statenames) {
    const int32_t j = statenames->IndexOfToken("S_WEAPON" + IntToText(weaponnum) + "_" + name);
    if (j >= 0) return j + SC_ORIGINALSTATE;
  }
  return -1;
}

// Turns a stored goto into the right-hand side of a "Next Frame" line. A label that cannot be
// resolved is reported and leads to "OriginalFrame 0", so the patch remains complete.
std::string TActordefParser::GotoFrame(const std::string& stored, bool weapon) {
  std::string label = UpperCaseText(TrimText(stored));
  auto resolve = [&](const std::string& n) { return weapon ? ResolveWeaponLabel(n) : ResolveActorLabel(n); };
  int32_t ref = -1;
  bool unknown = false;
  if (label.find_first_of(" +-") != std::string::npos) {
    // Blanks around the offset do not matter: "LAUNCH + 2" with Launch at state 5 gives "NewFrame
    // 7". A label that contains blanks but no sign is treated as unknown.
    label = RemoveSpaces(label);
    const size_t plus = label.find('+');
    const size_t minus = label.find('-');
    if (plus != std::string::npos) {
      const int32_t base = resolve(label.substr(0, plus));
      // The base is tested before the offset is added, because -1 + 2 would look like the valid
      // state 1.
      unknown = base == -1;
      ref = base + TextToIntDef(label.substr(plus + 1), 0);
    } else if (minus != std::string::npos) {
      const int32_t base = resolve(label.substr(0, minus));
      unknown = base == -1;
      ref = base - TextToIntDef(label.substr(minus + 1), 0);
    } else {
      unknown = true;
    }
  } else {
    ref = resolve(label);
    unknown = ref == -1;
  }
  if (unknown || ref < 0) {
    I_Warning("SC_ActordefToDEH(): Unknown label \"goto %s\"\r\n", stored);
    return "OriginalFrame 0";
  }
  if (ref < SC_ORIGINALSTATE) return "NewFrame " + IntToText(ref);
  return "OriginalFrame " + IntToText(ref - SC_ORIGINALSTATE);
}

// Writes the "Frame NewFrame" sections that the pointers of the thing or weapon refer to, and
// registers each state's names. Without states nothing is written, not even the closing
// "SubmitNewFrames".
void TActordefParser::AddFrames(bool weapon) {
  if (statesarr.empty()) return;
  const int32_t count = int32_t(statesarr.size());
  // The default next state of the last entry lies one past the end: with 4 states it is 4, and it
  // becomes 3 so that the state repeats.
  if (statesarr.back().nextstate == count) statesarr.back().nextstate = count - 1;
  if (!statenames) SC_InitStateNames();
  for (int32_t i = 0; i < count; i++) {
    const rtl_state_t& s = statesarr[size_t(i)];
    std::string entry;
    if (weapon) {
      entry = "S_WEAPON" + IntToText(weaponnum) + "_" + IntToText(i);
      if (!s.statename.empty())
        entry += "," + s.statename + ",WEAPON" + IntToText(weaponnum) + "::" + s.statename;
    } else {
      // An entry may hold several names separated by commas. State 2 of the actor Ghost with the
      // label Launch gives "S_GHOST2,S_GHOST_LAUNCH,Ghost::S_GHOST_LAUNCH".
      entry = "S_" + UpperCaseText(actor.name) + IntToText(i);
      if (!s.statename.empty()) entry += "," + s.statename + "," + actor.name + "::" + s.statename;
    }
    // One entry for each new frame, in the same order. The resolvers use the index of an entry as
    // a state number, so leaving one out would shift the names after it.
    statenames->Add(entry);
    AddPatchLine("Frame NewFrame " + IntToText(i));
    AddPatchLine("Sprite Number = " + s.sprite);
    AddPatchLine(std::string("Sprite Subnumber = ") + (s.bright ? "Bright " : "") + IntToText(s.frame));
    AddPatchLine("Duration = " + IntToText(s.tics));
    AddPatchLine("Duration 2 = " + IntToText(s.tics2));
    // A stored goto comes first, since nextstate still holds the default of the following state.
    if (s.hasgoto) AddPatchLine("Next Frame = " + GotoFrame(s.gotolabel, weapon));
    else if (s.nextstate >= SC_ORIGINALSTATE)
      AddPatchLine("Next Frame = OriginalFrame " + IntToText(s.nextstate - SC_ORIGINALSTATE));
    else if (s.nextstate < 0) AddPatchLine("Next Frame = OriginalFrame 0");
    else AddPatchLine("Next Frame = NewFrame " + IntToText(s.nextstate));
    AddPatchLine("Codep Frame = " + s.action);
    AddPatchLine("Unknown 1 = 0");
    AddPatchLine("Unknown 2 = 0");
    AddPatchLine("Flags_ex = " + IntToText(s.flags_ex));
    if (!weapon) AddPatchLine("Owner = " + actor.name);
    AddPatchLine("");
  }
  AddPatchLine("");
  AddPatchLine("");
  AddPatchLine("SubmitNewFrames");
}

// Builds the actor's whole patch: the thing's fields first, then its frames, which the "NewFrame"
// numbers in the fields count from 0.
void TActordefParser::SubmitParsedData() {
  if (!actorpending) return;
  // Cleared before the work, so that another SubmitAll does not send the same actor twice.
  actorpending = false;
  patch.clear();
  const rtl_mobjinfo_t& a = actor;
  // A replacement edits the existing thing, and the patch counts things from 1, so type 11 is
  // "Thing 12". The actor's name becomes an alias of that type, which lets later definitions find
  // it under either name.
  if (a.replacestype >= 0) {
    AddPatchLine("Thing " + IntToText(a.replacestype + 1));
    Info_AddMobjAlias(a.name, Info_GetMobjName(a.replacestype));
  } else {
    AddPatchLine("NewThing " + Quoted(a.name));
  }
  auto num = [this](std::string_view key, int32_t v) { AddPatchLine(std::string(key) + IntToText(v)); };
  auto txt = [this](std::string_view key, const std::string& v) { AddPatchLine(std::string(key) + v); };
  auto snd = [&](std::string_view key, const std::string& v) { txt(key, SC_SoundAlias(v)); };
  int32_t speed = a.speed;
  // Missile speeds go out in fixed point. A speed below 2048 is taken as whole units, so 10
  // becomes 655360, and a larger one is left as it stands.
  if (a.flags.find("MF_MISSILE") != std::string::npos && speed < 2048) speed *= FRACUNIT;
  txt("Inheritsfrom = ", a.inheritsfrom.empty() ? std::string("-1") : Quoted(a.inheritsfrom));
  num("Id # = ", a.hektednum);
  AddFramePointer(a.spawnstate, "Initial");
  num("Hit Points = ", a.spawnhealth);
  AddFramePointer(a.seestate, "First Moving");
  snd("Alert Sound = ", a.seesound);
  num("Reaction Time = ", a.reactiontime);
  snd("Attack Sound = ", a.attacksound);
  AddFramePointer(a.painstate, "Injury");
  num("Pain Chance = ", a.painchance);
  snd("Pain Sound = ", a.painsound);
  AddFramePointer(a.meleestate, "Close Attack");
  AddFramePointer(a.missilestate, "Far Attack");
  AddFramePointer(a.deathstate, "Death");
  AddFramePointer(a.xdeathstate, "Exploding");
  AddFramePointer(a.healstate, "Heal");
  AddFramePointer(a.crashstate, "Crash");
  AddFramePointer(a.interactstate, "Interact");
  snd("Death Sound = ", a.deathsound);
  num("Speed = ", speed);
  num("VSpeed = ", Round16(a.vspeed));
  num("MinMissileChance = ", a.minmissilechance);
  num("Pushfactor = ", Round16(a.pushfactor));
  num("Friction = ", Round16(a.friction));
  // Multiplied as unsigned, because a signed overflow would be undefined; very large sizes wrap
  // around instead.
  num("Width = ", int32_t(uint32_t(a.radius) * uint32_t(FRACUNIT)));
  num("Height = ", int32_t(uint32_t(a.height) * uint32_t(FRACUNIT)));
  num("Mass = ", a.mass);
  num("Missile Damage = ", a.damage);
  snd("Action Sound = ", a.activesound);
  AddFramePointer(a.raisestate, "Respawn");
  txt("Bits = ", a.flags);
  txt("flags_ex = ", a.flags_ex);
  snd("Custom Sound 1 = ", a.customsound1);
  snd("Custom Sound 2 = ", a.customsound2);
  snd("Custom Sound 3 = ", a.customsound3);
  num("Melee Damage = ", a.meleedamage);
  snd("Melee Sound = ", a.meleesound);
  num("Explosion Damage = ", a.explosiondamage);
  num("Explosion Radius = ", a.explosionradius);
  txt("Dropitem = ", a.dropitem);
  txt("Missiletype = ", a.missiletype);
  txt("Renderstyle = ", a.renderstyle.empty() ? std::string("NORMAL") : a.renderstyle);
  num("Alpha = ", a.alpha);
  txt("flags2_ex = ", a.flags2_ex);
  txt("flags3_ex = ", a.flags3_ex);
  txt("flags4_ex = ", a.flags4_ex);
  num("missileheight = ", a.missileheight);
  num("Scale = ", Round16(a.scale));
  num("Gravity = ", Round16(a.gravity));
  num("Float Speed = ", a.floatspeed);
  num("Normal Speed = ", a.normalspeed);
  num("Fast Speed = ", a.fastspeed);
  txt("Obituary = ", Quoted(a.obituary));
  txt("Hit Obituary = ", Quoted(a.hitobituary));
  txt("Gender = ", a.gender.empty() ? std::string("DEFAULT") : a.gender);
  num("Melee Range = ", a.meleerange);
  num("Max Step Height = ", a.maxstepheight);
  num("Max DropOff Height = ", a.maxdropoffheight);
  num("Gib Health = ", a.gibhealth);
  num("Max Target Range = ", a.maxtargetrange);
  num("Weave Index XY = ", a.WeaveIndexXY);
  num("Weave Index Z = ", a.WeaveIndexZ);
  num("Sprite DX = ", Round16(a.spriteDX));
  num("Sprite DY = ", Round16(a.spriteDY));
  AddPatchLine("");
  AddFrames(false);
  AddPatchLine("");
  AddPatchLine("");
  if (devparm) {
    PrintText("SC_SubmitParsedData(): Submiting actordef lump to DEH subsystem:\r\n");
    PrintText(patch);
    PrintText("--------\r\n");
  }
  const std::string text = patch;
  SubmitPatch(text);
}

// Builds a weapon's patch in the same two parts. The slots must follow weaponlabeldef_t::index.
void TActordefParser::SubmitWeaponParsedData() {
  if (!weaponpending) return;
  weaponpending = false;
  patch.clear();
  AddPatchLine("WEAPON " + IntToText(weaponnum));
  AddPatchLine("Ammo Type = " + IntToText(ammo));
  // Up goes out as "DESELECT" and Down as "SELECT", which are the DEH names of these two fields.
  AddFramePointer(weaponstarts[0], "DESELECT");
  AddFramePointer(weaponstarts[1], "SELECT");
  AddFramePointer(weaponstarts[2], "BOBBING");
  AddFramePointer(weaponstarts[3], "SHOOTING");
  AddFramePointer(weaponstarts[4], "HOLD SHOOTING");
  AddFramePointer(weaponstarts[5], "FIRING");
  AddPatchLine("");
  AddFrames(true);
  AddPatchLine("");
  AddPatchLine("");
  if (devparm) {
    PrintText("SC_SubmitWeaponParsedData(): Submiting actordef lump to DEH subsystem:\r\n");
    PrintText(patch);
    PrintText("--------\r\n");
  }
  const std::string text = patch;
  SubmitPatch(text);
}

}  // namespace

// --- the tokenizer's flag spellings ------------------------------------------------------

void TActordefScriptEngine::AddFlagAliases() {
  // The plus form maps to the plain name, while the minus form keeps its sign so that it is still
  // seen as a removal. The aliases last until ClearAliases, so a caller has to pair the two calls.
  AddAlias("CANPASS", "PASSMOBJ");
  AddAlias("+CANPASS", "PASSMOBJ");
  AddAlias("-CANPASS", "-PASSMOBJ");
  AddAlias("DONTSPLASH", "NOHITFLOOR");
  AddAlias("+DONTSPLASH", "NOHITFLOOR");
  AddAlias("-DONTSPLASH", "-NOHITFLOOR");
  AddAlias("FRIENDLY", "FRIEND");
  AddAlias("+FRIENDLY", "FRIEND");
  AddAlias("-FRIENDLY", "-FRIEND");
}

// Tests the current token against each spelling of one flag. A list number out of range gives
// false before the aliases are added.
bool TActordefScriptEngine::MatchFlagOfList(int list, std::string_view flag) {
  if (list < 0 || list >= NUMFLAGLISTS) return false;
  AddFlagAliases();
  bool result = false;
  for (const char* p : spellings[list])
    if (MatchString(std::string(p) + std::string(flag))) {
      result = true;
      // Leaves the loop instead of returning, so that the aliases are always cleared.
      break;
    }
  ClearAliases();
  return result;
}

bool TActordefScriptEngine::MatchFlag(std::string_view flag) { return MatchFlagOfList(0, flag); }
bool TActordefScriptEngine::MatchFlagEx(std::string_view flag) { return MatchFlagOfList(1, flag); }
bool TActordefScriptEngine::MatchFlag2Ex(std::string_view flag) { return MatchFlagOfList(2, flag); }
bool TActordefScriptEngine::MatchFlag3Ex(std::string_view flag) { return MatchFlagOfList(3, flag); }
bool TActordefScriptEngine::MatchFlag4Ex(std::string_view flag) { return MatchFlagOfList(4, flag); }

// --- entries -------------------------------------------------------------------------------

void SC_SetPatchSink(sc_patchsink_t sink) { patchsink = std::move(sink); }

// Rebuilds the text without the flag, whether it stands there bare or with a prefix: "MF_SOLID
// SHOOTABLE " without "SOLID" becomes "SHOOTABLE ". The result is upper-cased and each remaining
// name is followed by one blank. An empty name leaves the text unchanged.
std::string SC_DeleteFlagName(std::string_view text, std::string_view name) {
  std::string bare = UpperCaseText(name);
  if (bare.empty()) return std::string(text);
  if (bare[0] == 'M')
    for (const char* p : {"MF4_EX_", "MF3_EX_", "MF2_EX_", "MF_EX_", "MF_"})
      if (TextStartsWith(bare, p)) {
        bare.erase(0, std::char_traits<char>::length(p));
        break;
      }
  std::string result;
  TScriptEngine sc(text);
  while (sc.GetString()) {
    const std::string t = UpperCaseText(sc.Token);
    bool drop = t == bare;
    // Inherited flags may carry their prefix while those added by AddFlags are bare, so both forms
    // have to be recognized.
    for (const char* p : {"MF_", "MF2_", "MF_EX_", "MF2_EX_", "MF3_EX_", "MF4_EX_"})
      if (t == p + bare) drop = true;
    if (!drop) result += t + " ";
  }
  return result;
}

// The label must be the whole text or be followed by a sign, so "SEE" matches "SEE + 1" but not
// "SEEK". On a match the text is replaced by its form without blanks, from which the caller can
// cut the label by length; otherwise it is left alone. Both must be upper case.
bool SC_MatchStandardLabel(std::string_view label, std::string& text) {
  const std::string s = RemoveSpaces(text);
  bool match = s == label;
  if (!match && s.size() > label.size() && s.compare(0, label.size(), label) == 0)
    match = s[label.size()] == '+' || s[label.size()] == '-';
  if (match) text = s;
  return match;
}

// Expects text that has already been preprocessed. Each call has its own parser, so a thinker can
// call back into this function while an outer text is still being read.
void SC_ActordefToDEH(const std::string& text) {
  if (devparm) {
    PrintText("--------\r\n");
    PrintText(FormatText("SC_ParseActordefLump(): Parsing %s lump:\r\n", "ACTORDEF"));
    TKStringList lines;
    lines.SetTextStr(text);
    for (int32_t i = 0; i < lines.Count(); i++)
      PrintText(FormatText("%s: %s\r\n", IntToTextZeroPad(i + 1, 6), lines.Strings(i)));
    PrintText("--------\r\n");
  }
  TActordefParser parser(text);
  parser.Run();
}

void SC_ParseActordefText(const std::string& text) { SC_ActordefToDEH(SC_Preprocess(text, false)); }

// Reads the state definitions first, then the lumps, and the pack entries last. Since each text is
// submitted before the next is parsed, later definitions can refer to the actors and states of
// earlier ones.
void SC_ParseActordefLumps() {
  SC_ParseStateDefLumps();
  I_DisableStartUpMemo();
  // The numbers are collected before parsing so that the progress display knows its total. The
  // DECORATE lumps come after all ACTORDEF lumps, whatever their place among the lumps.
  std::vector<int32_t> lumps;
  for (int32_t i = 0; i < W_NumLumps(); i++)
    if (char8tostring(W_GetNameForNum(i)) == "ACTORDEF") lumps.push_back(i);
  if (decorate_as_actordef)
    for (int32_t i = 0; i < W_NumLumps(); i++)
      if (char8tostring(W_GetNameForNum(i)) == "DECORATE") lumps.push_back(i);
  I_StartUpSubProgressBegin(int32_t(lumps.size()));
  for (size_t i = 0; i < lumps.size(); i++) {
    I_StartUpSubProgress(int32_t(i));
    TTextSource source(W_LumpSourceName(lumps[i]));
    SC_ParseActordefText(W_TextLumpNum(lumps[i]));
  }
  I_StartUpSubProgressEnd();
  auto parse = [](const std::string& t) { SC_ParseActordefText(t); };
  PAK_ForEachEntryText("ACTORDEF", parse);
  PAK_ForEachEntryText("ACTORDEF.txt", parse);
  if (decorate_as_actordef) {
    PAK_ForEachEntryText("DECORATE", parse);
    PAK_ForEachEntryText("DECORATE.txt", parse);
  }
  I_EnableStartUpMemo();
}
