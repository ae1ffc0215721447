/*
 * Turns the live game tables into text and registers the console commands that print or save it.
 * DEH_SettingsText builds a patch line by line, and the type and state CSV tables are made by
 * reading that patch back, so its section markers and row headers are a format that both sides
 * share. The sprite table, the definition texts and the owner list do not pass through the patch.
 * The save commands settle the file name before they build anything, and the list builders hand a
 * new list to whoever called them.
 */
#include "actordef/deh_settings.h"

#include <memory>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/d_version.h"
#include "Base/i_io.h"
#include "Base/m_argv.h"
#include "actordef/deh_actions.h"
#include "actordef/deh_base.h"
#include "actordef/deh_main.h"
#include "actordef/info.h"
#include "actordef/info_flags.h"
#include "actordef/info_names.h"
#include "actordef/p_gender.h"
#include "actordef/r_renderstyle.h"
#include "actordef/sc_defwriter.h"
#include "actordef/sc_params.h"
#include "actordef/sc_states.h"
#include "Base/sc_tokens.h"
#include "play/p_inter.h"
#include "play/p_pspr.h"
#include "resources/sounds.h"

namespace {

// The names of the set bits that the list names, joined with the separator;
// "0" when none.
std::string FlagNames(uint32_t word, const flaglist_t& list, const char* separator) {
  // A bit takes its name from the same position in the list: with bits 0 and 2 set, the result is
  // the first and third names with the separator between. Set bits past the end of the list are
  // left out.
  std::string r;
  for (int b = 0; b < 32 && b < list.count; b++)
    if (word & (1u << b)) {
      if (!r.empty()) r += separator;
      r += list.names[b];
    }
  return r.empty() ? std::string("0") : r;
}

// A non-null deh_thingkeys stands for DEH_Init having run, so a text can be asked for at any time
// and the set-up happens on first use.
void EnsureDEH() {
  if (!deh_thingkeys) DEH_Init();
}

// A number outside the table gets the name of style 0, so the patch line still has a value.
// GenderName falls back in the same way.
std::string RenderStyleName(int32_t v) {
  return v >= 0 && v < NUMMOBJRENDERSTYLES ? renderstylenames[v] : renderstylenames[0];
}

std::string GenderName(int32_t v) { return v >= 0 && v < NUMGENDERS ? genders[v].name : genders[0].name; }

// The lines strictly between the first lines equal to the two markers.
void Section(const TKStringList& text, const char* from, const char* to, int32_t& first, int32_t& last) {
  // Both results are line indexes, and the walks start at first + 1 to leave the marker out. A
  // missing start marker gives an empty section; a missing end marker lets it run to the end of
  // the text.
  first = text.IndexOf(from);
  last = text.IndexOf(to);
  if (first < 0) first = text.Count();
  if (last < 0) last = text.Count();
}

// The two walks of the CSV tables over one section of the settings text.
TKStringList* SectionCSV(const char* from, const char* to, const char* rowword, bool states) {
  EnsureDEH();
  std::unique_ptr<TKStringList> text(DEH_SettingsText());
  int32_t first, last;
  Section(*text, from, to, first, last);
  TKStringList* out = new TKStringList;
  // Both walks below have to pass over the same lines, or the columns of the header and of the
  // rows would no longer agree.
  auto skip = [](const std::string& line) {
    const std::string t = TrimText(line);
    return t.empty() || t[0] == '#' || t.find("//") != std::string::npos;
  };
  // Compared with upper-cased lines, so the caller has to pass it in capitals.
  const std::string word = rowword;
  // Header.
  std::string header;
  // The column names are the keys of the section's first row alone: collecting starts at the first
  // row header and stops at the second.
  bool begun = false;
  for (int32_t i = first + 1; i < last; i++) {
    const std::string& line = text->Strings(i);
    if (skip(line)) continue;
    if (TextStartsWith(UpperCaseText(line), word)) {
      if (begun) break;
      begun = true;
      header = states ? "\"Name\";\"id\"" : "\"id\"";
      continue;
    }
    if (begun) header += ";\"" + TrimText(TextBefore(line, "=")) + "\"";
  }
  out->Add(header);
  // The patch has no entry for state 0, so its row is written by hand. Its eleven values follow
  // the order of the state columns, so a key added to the state section needs a value here too.
  if (states) out->Add("\"S_NULL\";\"0\";\"0\";\"0\";\"0\";\"-1\";\"0\";\"NULL\";\"0\";\"0\";\"0\"");
  // Rows.
  std::string row;
  bool inrow = false;
  int32_t id = 0;
  // A row is complete only when the next row header or the end of the section is reached, so this
  // runs at both points. The state name is worked out from id, which must still be the finished
  // row's number.
  auto finish = [&]() {
    if (!inrow) return;
    out->Add(states ? "\"" + DEH_StateCSVName(id) + "\";" + row : row);
  };
  for (int32_t i = first + 1; i < last; i++) {
    const std::string& line = text->Strings(i);
    if (skip(line)) continue;
    const std::string up = UpperCaseText(line);
    // A new row starts only at the section's own header line ("Thing 5",
    // "Frame 12"); keys such as "Next Frame" hold the word too.
    if (TextStartsWith(up, word)) {
      finish();
      // The number comes from the lines already written, not from the row header. For types only
      // the column line is there at first, so Thing 1 gets 1 - 1 = 0, its table index; for states
      // the row of state 0 is there too, so Frame 1 gets 2 - 1 = 1. The previous row must be added
      // first to be counted.
      id = out->Count() - 1;
      row = "\"" + IntToText(id) + "\"";
      inrow = true;
      continue;
    }
    if (!inrow) continue;
    // Only the first '=' divides key from value, so later ones stay in the value. A line with no
    // value still fills its column, with a dash.
    const size_t eq = line.find('=');
    std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    if (states)
      for (char& c : value)
        if (c == '"') c = ' ';
    value = TrimText(value);
    if (value.empty()) value = "-";
    row += ";\"" + value + "\"";
  }
  finish();
  return out;
}

// --- console commands -----------------------------------------------------------

void PrintLines(const std::string& text) {
  TKStringList l;
  l.SetTextStr(text);
  for (int32_t i = 0; i < l.Count(); i++) PrintText(FormatText("%s\r\n", l.Strings(i)));
}

// Takes over the list and frees it, so a newly built one can be passed straight in.
void PrintList(TKStringList* list) {
  std::unique_ptr<TKStringList> l(list);
  for (int32_t i = 0; i < l->Count(); i++) PrintText(FormatText("%s\r\n", l->Strings(i)));
}

// The text in done needs a %s for the file name. The builder is called only after the name is
// accepted, so a refused name costs no work; the warning has then already been given.
void SaveList(const std::string& parm, const char* ext, const char* ask, const char* done,
              TKStringList* (*make)()) {
  if (parm.empty()) {
    PrintText(ask);
    return;
  }
  const std::string name = DEH_SafeOutputName(parm, ext);
  if (name.empty()) return;
  std::unique_ptr<TKStringList> l(make());
  l->SaveToFile(name);
  PrintText(FormatText(done, name));
}

// The same steps as SaveList for builders that return one string, which is cut into lines before
// saving.
void SaveText(const std::string& parm, const char* ext, const char* ask, const char* done, std::string (*make)()) {
  if (parm.empty()) {
    PrintText(ask);
    return;
  }
  const std::string name = DEH_SafeOutputName(parm, ext);
  if (name.empty()) return;
  TKStringList l;
  l.SetTextStr(make());
  l.SaveToFile(name);
  PrintText(FormatText(done, name));
}

void Cmd_PrintSettings(const std::string&, const std::string&) { PrintList(DEH_SettingsText()); }
void Cmd_SaveSettings(const std::string& p, const std::string&) {
  SaveList(p, "bex", "Please specify the filename to save current DEHACKED settings\r\n",
           "DEHACKED settings saved to %s\r\n", DEH_SettingsText);
}
void Cmd_SaveMobjInfoCSV(const std::string& p, const std::string&) {
  SaveList(p, "csv", "Please specify the filename to save current MobjInfo\r\n", "MobjInfo saved to %s\r\n",
           DEH_MobjInfoCSV);
}
void Cmd_SaveStatesCSV(const std::string& p, const std::string&) {
  SaveList(p, "csv", "Please specify the filename to save current States\r\n", "States saved to %s\r\n",
           DEH_StatesCSV);
}
void Cmd_SaveSpritesCSV(const std::string& p, const std::string&) {
  SaveList(p, "csv", "Please specify the filename to save current Sprites\r\n", "Sprites saved to %s\r\n",
           DEH_SpritesCSV);
}
void Cmd_PrintActordef(const std::string&, const std::string&) { PrintLines(DEH_ActordefText()); }
void Cmd_SaveActordef(const std::string& p, const std::string&) {
  SaveText(p, "txt", "Please specify the filename to save current ACTORDEF settings\r\n",
           "ACTORDEF settings saved to %s\r\n", DEH_ActordefText);
}
void Cmd_PrintWeapondef(const std::string&, const std::string&) { PrintLines(DEH_WeapondefText()); }
void Cmd_SaveWeapondef(const std::string& p, const std::string&) {
  SaveText(p, "txt", "Please specify the filename to save current WEAPONDEF settings\r\n",
           "WEAPONDEF settings saved to %s\r\n", DEH_WeapondefText);
}
void Cmd_PrintStateOwners(const std::string&, const std::string&) { PrintLines(DEH_StateOwnersText()); }
void Cmd_SaveStateOwners(const std::string& p, const std::string&) {
  SaveText(p, "txt", "Please specify the filename to save current state owners\r\n", "State owners saved to %s\r\n",
           DEH_StateOwnersText);
}

}  // namespace

std::string DEH_SafeOutputName(const std::string& name, const std::string& extension) {
  std::string n = name;
  if (n.find('.') == std::string::npos) n += "." + extension;
  // A colon is refused wherever it stands, because a drive prefix such as "c:file" leaves the
  // folder without any leading slash.
  bool bad = n.empty() || n[0] == '/' || n[0] == '\\' || n.find(':') != std::string::npos;
  size_t start = 0;
  // Checks the path part by part, with both kinds of slash as separators. In "a/../b.txt" the
  // first part is "a"; start then moves to 2 and the next part is "..", which is refused. "a..b"
  // is a single part and passes.
  while (!bad) {
    const size_t end = n.find_first_of("/\\", start);
    if (n.substr(start, end == std::string::npos ? std::string::npos : end - start) == "..") bad = true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (bad) {
    I_Warning("DEH_SafeOutputName(): File name %s leaves the program's folder, nothing saved\r\n", name);
    return {};
  }
  return M_WritableFileName(n);
}

// The lines "# Things", "# States" and "# Weapons" and the "Thing" and "Frame" headers are what
// SectionCSV searches for, so a change to their wording or order has to be made there as well.
TKStringList* DEH_SettingsText() {
  EnsureDEH();
  TKStringList* out = new TKStringList;
  auto add = [out](const std::string& s) { out->Add(s); };
  auto num = [out](const char* key, int32_t v) { out->Add(FormatText("%s = %d", key, v)); };
  auto txt = [out](const char* key, const std::string& v) { out->Add(FormatText("%s = %s", key, v)); };
  add("Patch File for DeHackEd");
  add(FormatText("# Created with %s, %s", D_GetVersionText(), D_GetBuildText()));
  add("# Command line options:");
  std::string cmdline = PathFileName(myargv[0]);
  for (int i = 1; i < myargc; i++) cmdline += " " + myargv[i];
  add(FormatText("# %s\r\n", cmdline));
  add("");
  add("# Note: Use the '#' or '//' sign to start comment lines.");
  add("");
  add("# General version information");
  add("Hekt version = 21");
  add("Patch format = 6");
  add("");
  add("");
  add("# Things");
  add("");
  // Type 0 is written as Thing 1, but type numbers inside a row, such as Inheritsfrom and
  // Dropitem, go out as stored, without the added 1.
  for (int32_t i = 0; i < nummobjtypes; i++) {
    const mobjinfo_t& m = mobjinfo[i];
    add(FormatText("Thing %d", i + 1));
    // Each type writes the same keys in the same order, because the CSV header is taken from the
    // first type and later values are matched to it by position only.
    txt("Name", Info_GetMobjName(i));
    num("Inheritsfrom", m.inheritsfrom);
    num("Id #", m.hektednum);
    num("Initial Frame", m.spawnstate);
    num("Hit Points", m.spawnhealth);
    num("First Moving Frame", m.seestate);
    num("Alert Sound", m.seesound);
    num("Reaction Time", m.reactiontime);
    num("Attack Sound", m.attacksound);
    num("Injury Frame", m.painstate);
    num("Pain Chance", m.painchance);
    num("Pain Sound", m.painsound);
    num("Close Attack Frame", m.meleestate);
    num("Far Attack Frame", m.missilestate);
    num("Death Frame", m.deathstate);
    num("Exploding Frame", m.xdeathstate);
    num("Death Sound", m.deathsound);
    num("Speed", m.speed);
    // Width and height go out in fixed point, as stored: a radius of 16 units is 16 * 65536 =
    // 1048576.
    num("Width", m.radius);
    num("Height", m.height);
    num("Mass", m.mass);
    num("Missile Damage", m.damage);
    num("Action Sound", m.activesound);
    num("Respawn Frame", m.raisestate);
    // The list index belongs to the flag word: 0 for flags, 1 for flags_ex and so on up to 4 for
    // flags4_ex. Another index would give the bits wrong names.
    txt("Bits", FlagNames(m.flags, mobjflaglists[0], ", "));
    txt("Flags_ex", FlagNames(m.flags_ex, mobjflaglists[1], ", "));
    txt("Flags2_ex", FlagNames(m.flags2_ex, mobjflaglists[2], ", "));
    num("Custom Sound 1", m.customsound1);
    num("Custom Sound 2", m.customsound2);
    num("Custom Sound 3", m.customsound3);
    num("Explosion Damage", m.explosiondamage);
    num("Explosion Radius", m.explosionradius);
    num("Melee Damage", m.meleedamage);
    num("Melee Sound", m.meleesound);
    txt("Renderstyle", RenderStyleName(m.renderstyle));
    num("Alpha", m.alpha);
    num("Dropitem", m.dropitem);
    num("Missiletype", m.missiletype);
    num("Heal Frame", m.healstate);
    num("Crash Frame", m.crashstate);
    num("Interact Frame", m.interactstate);
    num("Missileheight", m.missileheight);
    num("Vspeed", m.vspeed);
    num("Pushfactor", m.pushfactor);
    num("Scale", m.scale);
    num("Gravity", m.gravity);
    txt("Flags3_ex", FlagNames(m.flags3_ex, mobjflaglists[3], ", "));
    txt("Flags4_ex", FlagNames(m.flags4_ex, mobjflaglists[4], ", "));
    num("Minmissilechance", m.minmissilechance);
    num("Float Speed", m.floatspeed);
    num("Normal Speed", m.normalspeed);
    num("Fast Speed", m.fastspeed);
    add(FormatText("%s = \"%s\"", "Obituary", m.obituary.str()));
    add(FormatText("%s = \"%s\"", "Hit Obituary", m.hitobituary.str()));
    txt("Gender", GenderName(m.gender));
    num("Melee Range", m.meleerange);
    num("Max Step Height", m.maxstepheight);
    num("Max Dropoff Height", m.maxdropoffheight);
    num("Gib Health", m.gibhealth);
    num("Max Target Range", m.maxtargetrange);
    num("Weave Index Xy", m.WeaveIndexXY);
    num("Weave Index Z", m.WeaveIndexZ);
    num("Friction", m.friction);
    num("Sprite Dx", m.spriteDX);
    num("Sprite Dy", m.spriteDY);
    add("");
  }
  add("");
  add("# States");
  add("");
  // Frames carry the table index unchanged, unlike things, and state 0 is left out.
  for (int32_t n = 1; n < numstates; n++) {
    const state_t& s = states[n];
    if (statenames && n < statenames->Count()) add("# " + statenames->Get(n));
    add(FormatText("Frame %d", n));
    num("Sprite Number", s.sprite);
    num("Sprite Subnumber", s.frame);
    num("Duration", s.tics);
    num("Duration 2", s.tics2);
    num("Next Frame", s.nextstate);
    // The arguments are kept in params, apart from the routine, and follow its name after a space;
    // with a null params the name stands alone.
    const std::string action = DEH_ActionNameOf(s.action.acp1);
    if (!action.empty()) txt("Codep Frame", s.params ? action + " " + s.params->Text : action);
    num("Unknown 1", s.misc1);
    num("Unknown 2", s.misc2);
    txt("Flags_ex", FlagNames(s.flags_ex, stateflaglist, ", "));
    add("");
  }
  add("");
  add("# Weapons");
  add("");
  for (int32_t w = 0; w < NUMWEAPONS; w++) {
    const weaponinfo_t& wi = weaponinfo[w];
    add(FormatText("Weapon %s", deh_weaponnames->Get(w)));
    // An ammo number that has no name in the list is written as the number itself.
    txt("Ammo Type", wi.ammo >= 0 && wi.ammo < deh_ammonames->Count() ? deh_ammonames->Get(wi.ammo)
                                                                       : IntToText(wi.ammo));
    // DeHackEd's names run across those of the fields: its deselect frame is upstate and its
    // select frame is downstate. Pairing them by the look of the names would swap the two
    // animations.
    num("Deselect Frame", wi.upstate);
    num("Select Frame", wi.downstate);
    num("Bobbing Frame", wi.readystate);
    num("Shooting Frame", wi.atkstate);
    num("Hold Shooting Frame", wi.holdatkstate);
    num("Firing Frame", wi.flashstate);
    add("");
  }
  add("");
  add("# Misc, health and armor bonus");
  add("");
  add("Misc");
  add("");
  // Stops at the shorter of the values and the key list, so neither is read past its end.
  for (int32_t k = 0; k < NUMMISCSETTINGS && k < deh_misckeys->Count(); k++)
    add(FormatText("%s = %d", CapitalizeWords(deh_misckeys->Get(k), ' '), miscsettings[k]));
  add("");
  add("");
  add("# Par times");
  add("");
  add("[PARS]");
  add("# Zorv");
  // The array counts from 0 and the patch from 1, so pars[0][2] is written as "PAR 1 3" and its
  // time.
  for (int e = 0; e < NUMPAREPISODES; e++)
    for (int m = 0; m < NUMPARMAPS; m++) add(FormatText("PAR %d %d %d", e + 1, m + 1, pars[e][m]));
  add("");
  add("");
  add("# Strings");
  add("");
  add("[Strings]");
  for (int32_t i = 0; i < numdehtexts; i++)
    add(FormatText("%s = %s", std::string(dehtexts[i].name),
                   DEH_EscapeText(dehtexts[i].text ? *dehtexts[i].text : std::string())));
  add("");
  add("");
  add("# Music");
  add("");
  add("[MUSIC]");
  for (int32_t k = 1; k < nummusic; k++) {
    const musicinfo_t& mu = S_music[k];
    if (!mu.mp3name.empty()) {
      // Pads short names to six characters so that the map remarks line up: a name of four gets
      // two blanks. The size is tested first because 6 minus a larger unsigned size would wrap
      // round to a huge number.
      const std::string fill(mu.name.size() < 6 ? 6 - mu.name.size() : 0, ' ');
      add(FormatText("%d = %s %s(Map: %s)", k, mu.name, fill, mu.mp3name));
    } else {
      add(FormatText("%d = %s", k, mu.name));
    }
  }
  add("");
  add("");
  add("# Sounds");
  add("");
  add("[SOUND]");
  for (int32_t k = 1; k < numsfx; k++) add(FormatText("%d = %s", k, S_sfx[k].name));
  add("");
  add(std::string(80, '#'));
  add("# End of file");
  add(std::string(80, '#'));
  return out;
}

TKStringList* DEH_MobjInfoCSV() { return SectionCSV("# Things", "# States", "THING ", false); }

TKStringList* DEH_StatesCSV() { return SectionCSV("# States", "# Weapons", "FRAME ", true); }

// The id column counts from 1, so sprite 0 has id 1, one more than the sprite number that a state
// row shows for it.
TKStringList* DEH_SpritesCSV() {
  TKStringList* out = new TKStringList;
  out->Add("\"id\";\"Sprite\"");
  for (int32_t i = 0; i < numspritenames; i++)
    out->Add(IntToText(i + 1) + ";\"" + Info_UnpackSpriteName(spritenames[i]) + "\"");
  return out;
}

std::string DEH_ActordefText() {
  std::string r;
  for (int32_t i = 0; i < nummobjtypes; i++) r += SC_GetActordefText(i);
  return r;
}

std::string DEH_WeapondefText() {
  EnsureDEH();
  std::string r;
  for (int32_t w = 0; w < NUMWEAPONS; w++) r += SC_GetWeapondefText(w);
  return r;
}

std::string DEH_StateOwnersText() {
  std::string r;
  for (int32_t n = 0; n < numstates; n++) {
    std::string line = (statenames ? statenames->Get(n) : std::string()) + "=";
    std::string owners;
    // A state without an owner list keeps its line, with nothing after the '='. Every owner name
    // is followed by a blank, and the loop below strips the one left at the end.
    if (TKNumberList* o = states[n].owners)
      for (int32_t i = 0; i < o->Count(); i++) owners += "\"" + TrimText(Info_GetMobjName(o->Get(i))) + "\" ";
    while (!owners.empty() && owners.back() == ' ') owners.pop_back();
    r += line + owners + "\r\n";
  }
  return r;
}

std::string DEH_StateCSVName(int32_t n) {
  // A negative number takes this path too, so the array is indexed only from 0 to HK_NUMSTATES -
  // 1.
  if (n > HK_NUMSTATES - 1 || n < 0) return "S_STATE_" + IntToText(n);
  return statenum_names[n];
}

void DEH_AddSettingsCommands() {
  // A repeated call returns at once, so no command is registered twice. Each string lists several
  // names, parted by commas, for one handler.
  static bool added = false;
  if (added) return;
  added = true;
  C_AddCmd("DEH_PrintCurrentSettings, DEH_PrintSettings, BEX_PrintCurrentSettings, BEX_PrintSettings",
           Cmd_PrintSettings);
  C_AddCmd("DEH_SaveCurrentSettings, DEH_SaveToFile, BEX_SaveCurrentSettings, BEX_SaveToFile", Cmd_SaveSettings);
  C_AddCmd("DEH_SaveMobjInfoCSV, BEX_SaveMobjInfoCSV", Cmd_SaveMobjInfoCSV);
  C_AddCmd("DEH_SaveStatesCSV, BEX_SaveStatesCSV", Cmd_SaveStatesCSV);
  C_AddCmd("DEH_SaveSpritesCSV, BEX_SaveSpritesCSV", Cmd_SaveSpritesCSV);
}

// Has its own flag, so the two groups of commands can be registered separately and in either
// order.
void SC_AddDefinitionCommands() {
  static bool added = false;
  if (added) return;
  added = true;
  C_AddCmd("DEH_PrintActordef, PrintActordef", Cmd_PrintActordef);
  C_AddCmd("DEH_SaveActordef, SaveActordef", Cmd_SaveActordef);
  C_AddCmd("DEH_PrintWeapondef, PrintWeapondef", Cmd_PrintWeapondef);
  C_AddCmd("DEH_SaveWeapondef, SaveWeapondef", Cmd_SaveWeapondef);
  C_AddCmd("DEH_PrintStateOwners, PrintStateOwners", Cmd_PrintStateOwners);
  C_AddCmd("DEH_SaveStateOwners, SaveStateOwners", Cmd_SaveStateOwners);
}
