/*
 * Writes the type and state tables as Pascal source text and saves it to a file named on the
 * console. A command routine hands Export a maker function, which walks the rows and turns each
 * field into text through FieldText and the Info_...Text helpers. Types can be written as
 * assignments or as a constant array of records, states only as assignments. Two parallel lists,
 * mobjfields and the array in FieldValue, fix the order of type fields and must be changed
 * together. Info_AddExportCommands has to run before the commands exist.
 */
#include "actordef/info_export.h"

#include <algorithm>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "actordef/deh_actions.h"
#include "actordef/deh_settings.h"
#include "actordef/info.h"
#include "actordef/info_flags.h"
#include "actordef/info_names.h"

namespace {

const std::string separator(80, '/');

const char* const renderstylemembers[] = {"mrs_normal", "mrs_translucent", "mrs_add", "mrs_subtract",
                                          "NUMMOBJRENDERSTYLES"};
const char* const gendermembers[] = {"gender_Default", "gender_Male", "gender_Female",
                                     "gender_Plural",  "gender_Team", "gender_Neutral"};

// Values past the named members are written as a cast, so 7 becomes "mobjrenderstyle_t(7)" and the
// number survives. Negative values fall back to the first member.
std::string RenderStyleText(int32_t v) {
  if (v < 0) return renderstylemembers[0];
  if (v <= 4) return renderstylemembers[v];
  return "mobjrenderstyle_t(" + IntToText(v) + ")";
}

std::string GenderText(int32_t v) {
  if (v < 0) return gendermembers[0];
  if (v <= 5) return gendermembers[v];
  return "gender_t(" + IntToText(v) + ")";
}

// Goes from routine back to name by searching the action table, so the first row wins where two
// names share a routine. A routine that is not in the table is written as nil.
std::string ActionText(actionf_p2 routine) {
  for (int32_t i = 0; i < numdehactions; i++)
    if (dehactions[i].action == routine) {
      const std::string t = "@A_" + dehactions[i].name;
      return UpperCaseText(t) == "@A_NULL" ? std::string("nil") : t;
    }
  return "nil";
}

// The kind decides how FieldText spells a value: as a name, a multiple of FRACUNIT, a set of flags
// or a plain number.
enum fieldkind_t { fk_text, fk_int, fk_state, fk_sound, fk_fixed, fk_flags, fk_style, fk_gender, fk_push, fk_fric };

// The list number matters only for fk_flags, where it picks the set of flag names; other kinds
// leave it 0.
struct fielddef_t {
  const char* name;
  fieldkind_t kind;
  int list;  // flag list
};

// The fields of a type row in record order.
const fielddef_t mobjfields[] = {
    {"name", fk_text, 0},           {"inheritsfrom", fk_int, 0},    {"hektednum", fk_int, 0},
    {"spawnstate", fk_state, 0},    {"spawnhealth", fk_int, 0},     {"seestate", fk_state, 0},
    {"seesound", fk_sound, 0},      {"reactiontime", fk_int, 0},    {"attacksound", fk_sound, 0},
    {"painstate", fk_state, 0},     {"painchance", fk_int, 0},      {"painsound", fk_sound, 0},
    {"meleestate", fk_state, 0},    {"missilestate", fk_state, 0},  {"deathstate", fk_state, 0},
    {"xdeathstate", fk_state, 0},   {"deathsound", fk_sound, 0},    {"speed", fk_fixed, 0},
    {"radius", fk_fixed, 0},        {"height", fk_fixed, 0},        {"mass", fk_int, 0},
    {"damage", fk_int, 0},          {"activesound", fk_sound, 0},   {"flags", fk_flags, 0},
    {"flags_ex", fk_flags, 1},      {"flags2_ex", fk_flags, 2},     {"raisestate", fk_state, 0},
    {"customsound1", fk_sound, 0},  {"customsound2", fk_sound, 0},  {"customsound3", fk_sound, 0},
    {"meleesound", fk_sound, 0},    {"dropitem", fk_int, 0},        {"missiletype", fk_int, 0},
    {"explosiondamage", fk_int, 0}, {"explosionradius", fk_int, 0}, {"meleedamage", fk_int, 0},
    {"renderstyle", fk_style, 0},   {"alpha", fk_int, 0},           {"healstate", fk_state, 0},
    {"crashstate", fk_state, 0},    {"interactstate", fk_state, 0}, {"missileheight", fk_int, 0},
    {"vspeed", fk_int, 0},          {"pushfactor", fk_push, 0},     {"friction", fk_fric, 0},
    {"scale", fk_fixed, 0},         {"gravity", fk_fixed, 0},       {"flags3_ex", fk_flags, 3},
    {"flags4_ex", fk_flags, 4},     {"minmissilechance", fk_int, 0}, {"floatspeed", fk_fixed, 0},
    {"normalspeed", fk_fixed, 0},   {"fastspeed", fk_fixed, 0},     {"obituary", fk_text, 0},
    {"hitobituary", fk_text, 0},    {"gender", fk_gender, 0},       {"meleerange", fk_int, 0},
    {"maxstepheight", fk_int, 0},   {"maxdropoffheight", fk_int, 0}, {"gibhealth", fk_int, 0},
    {"maxtargetrange", fk_int, 0},  {"WeaveIndexXY", fk_int, 0},    {"WeaveIndexZ", fk_int, 0},
    {"spriteDX", fk_fixed, 0},      {"spriteDY", fk_fixed, 0},
};

// The integer of a field (texts give 0).
int32_t FieldValue(const mobjinfo_t& m, int i) {
  // The order must follow mobjfields entry by entry. The zeros stand in for name, obituary and
  // hitobituary, which keeps the later positions aligned.
  const int32_t values[] = {
      0, m.inheritsfrom, m.hektednum, m.spawnstate, m.spawnhealth, m.seestate, m.seesound, m.reactiontime,
      m.attacksound, m.painstate, m.painchance, m.painsound, m.meleestate, m.missilestate, m.deathstate,
      m.xdeathstate, m.deathsound, m.speed, m.radius, m.height, m.mass, m.damage, m.activesound,
      int32_t(m.flags), int32_t(m.flags_ex), int32_t(m.flags2_ex), m.raisestate, m.customsound1,
      m.customsound2, m.customsound3, m.meleesound, m.dropitem, m.missiletype, m.explosiondamage,
      m.explosionradius, m.meleedamage, m.renderstyle, m.alpha, m.healstate, m.crashstate, m.interactstate,
      m.missileheight, m.vspeed, m.pushfactor, m.friction, m.scale, m.gravity, int32_t(m.flags3_ex),
      int32_t(m.flags4_ex), m.minmissilechance, m.floatspeed, m.normalspeed, m.fastspeed, 0, 0, m.gender,
      m.meleerange, m.maxstepheight, m.maxdropoffheight, m.gibhealth, m.maxtargetrange, m.WeaveIndexXY,
      m.WeaveIndexZ, m.spriteDX, m.spriteDY};
  // Compares the number of entries, not their order: two swapped fields still compile and would be
  // exported under each other's names.
  static_assert(sizeof(values) / sizeof(values[0]) == sizeof(mobjfields) / sizeof(mobjfields[0]));
  return values[i];
}

std::string FieldText(const mobjinfo_t& m, int i) {
  const fielddef_t& f = mobjfields[i];
  const int32_t v = FieldValue(m, i);
  switch (f.kind) {
    // The texts are read straight from the row, since FieldValue has only 0 for them. The name is
    // known by its position, so it must stay the first field.
    case fk_text: {
      std::string s;
      if (i == 0) s = Info_NameToString(m.name);
      else if (std::string(f.name) == "obituary") s = m.obituary.str();
      else s = m.hitobituary.str();
      return Info_QuotedText(s);
    }
    case fk_state: return Info_StateText(v);
    case fk_sound: return Info_SoundText(v);
    case fk_fixed: return Info_FixedText(v);
    // The flag words passed through a signed integer in FieldValue; the cast back restores the
    // same 32 bits, the top one included.
    case fk_flags: return Info_FlagsText(uint32_t(v), f.list);
    case fk_style: return RenderStyleText(v);
    case fk_gender: return GenderText(v);
    case fk_push: return v == DEFPUSHFACTOR ? std::string("DEFPUSHFACTOR") : IntToText(v);
    case fk_fric: return v == ORIG_FRICTION ? std::string("ORIG_FRICTION") : IntToText(v);
    case fk_int: break;
  }
  return IntToText(v);
}

// Gathers the output in one string with CR LF line ends. Prefixed indents by two spaces but leaves
// an empty line empty; Plain adds no indent, for lines that bring their own.
class TLines {
 public:
  void Prefixed(const std::string& s) { text += s.empty() ? "\r\n" : "  " + s + "\r\n"; }
  void Plain(const std::string& s) { text += s + "\r\n"; }
  std::string text;
};

// The text is built only once a file name has been accepted, so a missing or refused name costs no
// pass over the tables.
void Export(const std::string& parm, std::string (*make)()) {
  if (parm.empty()) {
    PrintText("Please specify the filename to save info export\r\n");
    return;
  }
  const std::string name = DEH_SafeOutputName(parm, "txt");
  if (name.empty()) return;
  TKStringList l;
  l.SetTextStr(make());
  l.SaveToFile(name);
  PrintText(FormatText("Info settings saved to %s\r\n", name));
}

std::string ExportAll() {
  return Info_ExportMobjAssignments(0, nummobjtypes) + Info_ExportStateAssignments(0, numstates);
}
// Limits the range to the built-in indexes but reads the live tables, so changes made to those
// rows appear in the output. ExportConstBuiltIn reads the untouched built-in rows instead.
std::string ExportBuiltIn() {
  return Info_ExportMobjAssignments(0, std::min<int32_t>(HK_NUMMOBJTYPES, nummobjtypes)) +
         Info_ExportStateAssignments(0, std::min<int32_t>(HK_NUMSTATES, numstates));
}
std::string ExportConst() { return Info_ExportMobjConst(mobjinfo, nummobjtypes); }
std::string ExportConstBuiltIn() { return Info_ExportMobjConst(mobjinfo_builtin, HK_NUMMOBJTYPES); }

void Cmd_ExportInfo(const std::string& p, const std::string&) { Export(p, ExportAll); }
void Cmd_ExportInfoBI(const std::string& p, const std::string&) { Export(p, ExportBuiltIn); }
void Cmd_ExportInfoConst(const std::string& p, const std::string&) { Export(p, ExportConst); }
void Cmd_ExportInfoConstBI(const std::string& p, const std::string&) { Export(p, ExportConstBuiltIn); }

}  // namespace

// Built-in states are written by name, appended ones have no name and are written as a number.
// Negative indexes become S_NULL.
std::string Info_StateText(int32_t n) {
  if (n < 0) return "Ord(S_NULL)";
  if (n < HK_NUMSTATES) return std::string("Ord(") + statenum_names[n] + ")";
  return IntToText(n);
}

std::string Info_TypeIndexText(int32_t n) {
  if (n < 0) return "-1";
  if (n < HK_NUMMOBJTYPES) return std::string("Ord(") + mobjtype_names[n] + ")";
  return IntToText(n);
}

std::string Info_SoundText(int32_t n) {
  if (n < 0) return "Ord(sfx_None)";
  // Sounds up to index 23 are written by name; 24 and above come out as plain numbers.
  if (n <= 23) return std::string("Ord(") + sfxenum_names[n] + ")";
  return IntToText(n);
}

std::string Info_SpriteText(int32_t n) {
  if (n < 0) return "Ord(SPR_NULL)";
  if (n < HK_NUMSPRITES) return "Ord(" + Info_SpriteEnumName(n) + ")";
  return IntToText(n);
}

// Writes whole multiples of 65536 in terms of FRACUNIT and anything else as the raw number, so
// nothing is rounded: 131072 gives "2 * FRACUNIT", 98304 stays "98304", and -196608 gives "-3 *
// FRACUNIT".
std::string Info_FixedText(int32_t v) {
  if (v >= -65535 && v <= 65535) return IntToText(v);
  if (v == 65536) return "FRACUNIT";
  if (v == -65536) return "-FRACUNIT";
  if (v % 65536 != 0) return IntToText(v);
  return IntToText(v / 65536) + " * FRACUNIT";
}

std::string Info_FlagsText(uint32_t word, int list) {
  if (word == 0) return "0";
  // A list number outside the type flag lists selects the state flags; the state export passes
  // NUMFLAGLISTS for that purpose.
  const flaglist_t& fl = list >= 0 && list < NUMFLAGLISTS ? mobjflaglists[list] : stateflaglist;
  std::string r;
  // Set bits beyond the names in the list are left out, and if no bit has a name the result is
  // "0". A word of 5 gives the names of bits 0 and 2 joined by "or".
  for (int b = 0; b < 32 && b < fl.count; b++)
    if (word & (1u << b)) {
      if (!r.empty()) r += " or ";
      r += fl.names[b];
    }
  return r.empty() ? std::string("0") : r;
}

// Makes a Pascal string literal: a quote inside is doubled, so can't becomes 'can''t', and the
// text ends at the first zero character. Empty text gives ''.
std::string Info_QuotedText(const std::string& s) {
  std::string r = "'";
  for (char c : s.substr(0, s.find('\0'))) {
    if (c == '\'') r += '\'';
    r += c;
  }
  return r + "'";
}

// Covers first up to but not including last, and stops at the end of the table if last lies beyond
// it. The caller must pass a first of 0 or more.
std::string Info_ExportMobjAssignments(int32_t first, int32_t last) {
  TLines out;
  out.Prefixed(separator);
  out.Prefixed("// mobjinfo");
  out.Prefixed(separator);
  out.Prefixed("");
  for (int32_t t = first; t < last && t < nummobjtypes; t++) {
    const mobjinfo_t& m = mobjinfo[t];
    out.Prefixed(separator);
    out.Prefixed(t < HK_NUMMOBJTYPES ? std::string("// ") + mobjtype_names[t] : "// #" + IntToText(t));
    const std::string idx = "mobjinfo[" + Info_TypeIndexText(t) + "].";
    for (int i = 0; i < int(sizeof(mobjfields) / sizeof(mobjfields[0])); i++)
      out.Prefixed(idx + mobjfields[i].name + " := " + FieldText(m, i) + ";");
    out.Prefixed("");
  }
  return out.text;
}

// Takes the same kind of half-open range as the type export. Rows are addressed by name where
// there is one, so the text relies on the built-in names for those indexes.
std::string Info_ExportStateAssignments(int32_t first, int32_t last) {
  TLines out;
  out.Prefixed(separator);
  out.Prefixed("// states");
  out.Prefixed(separator);
  out.Prefixed("");
  for (int32_t n = first; n < last && n < numstates; n++) {
    const state_t& s = states[n];
    out.Prefixed(separator);
    out.Prefixed(n < HK_NUMSTATES ? std::string("// ") + statenum_names[n] : "// #" + IntToText(n));
    const std::string idx = "states[" + Info_StateText(n) + "].";
    out.Prefixed(idx + "sprite := " + Info_SpriteText(s.sprite) + ";");
    out.Prefixed(idx + "frame := " + IntToText(s.frame) + ";");
    out.Prefixed(idx + "tics := " + IntToText(s.tics) + ";");
    out.Prefixed(idx + "tics2 := " + IntToText(s.tics2) + ";");
    out.Prefixed(idx + "action.acp1 := " + ActionText(s.action.acp1) + ";");
    out.Prefixed(idx + "nextstate := " + Info_StateText(s.nextstate) + ";");
    out.Prefixed(idx + "misc1 := " + IntToText(s.misc1) + ";");
    out.Prefixed(idx + "misc2 := " + IntToText(s.misc2) + ";");
    out.Prefixed(idx + "flags_ex := " + Info_FlagsText(s.flags_ex, NUMFLAGLISTS) + ";");
    out.Prefixed("");
  }
  return out.text;
}

// Works on the rows it is given, live or built-in, so count must not exceed the number of rows
// behind the pointer. The result is one bracketed list with a record for each type.
std::string Info_ExportMobjConst(const mobjinfo_t* rows, int32_t count) {
  TLines out;
  out.Prefixed(separator);
  out.Prefixed("// mobjinfo");
  out.Prefixed(separator);
  out.Prefixed("");
  out.Prefixed("(");
  out.Prefixed("");
  for (int32_t t = 0; t < count; t++) {
    const mobjinfo_t& m = rows[t];
    out.Prefixed(separator);
    out.Prefixed(t < HK_NUMMOBJTYPES ? std::string(" ( // ") + mobjtype_names[t]
                                     : " ( // #" + IntToText(t) + " (" + Info_TypeIndexText(t) + ")");
    for (int i = 0; i < int(sizeof(mobjfields) / sizeof(mobjfields[0])); i++) {
      std::string line = std::string("    ") + mobjfields[i].name + ": " + FieldText(m, i) + ";";
      // Pads to 79 characters so that the trailing field names line up in a column. A longer line,
      // such as one with many flags, is kept whole and pushes its comment to the right.
      if (line.size() < 79) line.append(79 - line.size(), ' ');
      out.Plain(line + " // " + mobjfields[i].name);
    }
    // Records are separated by commas, and the last one goes without, as a Pascal array constant
    // requires.
    out.Prefixed(t + 1 < count ? " )," : " )");
    out.Prefixed("");
  }
  out.Prefixed(")");
  return out.text;
}

// The flag makes repeated calls harmless: the commands are registered on the first call only. The
// Save names run the same routines as the Export names.
void Info_AddExportCommands() {
  static bool added = false;
  if (added) return;
  added = true;
  C_AddCmd("ExportInfoPascal, InfoExportPascal", Cmd_ExportInfo);
  C_AddCmd("SaveInfoPascal, InfoSavePascal", Cmd_ExportInfo);
  C_AddCmd("ExportInfoPascalBI, InfoExportPascalBI, ExportInfoPascalBuiltIn, InfoExportPascalBuiltIn", Cmd_ExportInfoBI);
  C_AddCmd("SaveInfoPascalBI, InfoSavePascalBI, SaveInfoPascalBuiltIn, InfoSavePascalBuiltIn", Cmd_ExportInfoBI);
  C_AddCmd("ExportInfoPascalConst, InfoExportPascalConst, SaveInfoPascalConst, InfoSavePascalConst",
           Cmd_ExportInfoConst);
  C_AddCmd("ExportInfoPascalConstBI, InfoExportPascalConstBI, SaveInfoPascalConstBI, InfoSavePascalConstBI",
           Cmd_ExportInfoConstBI);
}
