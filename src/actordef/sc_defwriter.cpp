/*
 * Turns rows of the map-object and weapon tables back into definition text. The two public
 * functions write a header, then the properties that differ from their neutral value, then a
 * States block. AddStateSequence rebuilds each label by following nextstate from the label's first
 * state until the chain ends or reaches a state that a label can name. TDefText collects the lines
 * and indents them, so braces have to be added as lines of their own. The tables are only read.
 */
#include "actordef/sc_defwriter.h"

#include <cmath>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "actordef/deh_actions.h"
#include "actordef/deh_main.h"
#include "actordef/info.h"
#include "actordef/info_flags.h"
#include "actordef/info_names.h"
#include "actordef/p_gender.h"
#include "actordef/r_renderstyle.h"
#include "actordef/sc_params.h"
#include "play/p_pspr.h"
#include "resources/sounds.h"

namespace {

// Lines with an indentation of two blanks per depth: "}" lowers the depth
// before it is written, "{" raises it after.
class TDefText {
 public:
  void Add(const std::string& line) {
    // Only a line that is exactly one brace changes the depth. A closing brace steps out first, so
    // it lines up with its opening one.
    if (line == "}" && depth > 0) depth--;
    text.append(size_t(depth) * 2, ' ');
    text += line;
    text += "\r\n";
    if (line == "{") depth++;
  }
  std::string text;

 private:
  int depth = 0;
};

// A 16.16 value as a float of four decimals, or of as many more as it takes
// for the reader (float times 65536, rounded) to get the value back.
std::string FixedAsFloat(int32_t v) {
  // Tries a text, reads it back and adds a decimal while the value differs. For v = 1 the
  // four-decimal text is 0.0000, which reads back as 0; five decimals give 0.00002, and 0.00002 *
  // 65536 = 1.31 rounds to 1, so the search ends there. For 32768 the first text, 0.5000, already
  // fits.
  const double f = v / 65536.0;
  std::string t = FloatToTextFormat(float(f), "2.4");
  for (int decimals = 5; decimals <= 9; decimals++) {
    if (int32_t(std::nearbyint(double(TextToFloatDef(t, 0.0f)) * 65536.0)) == v) break;
    t = FloatToTextFormat(float(f), "2." + std::to_string(decimals));
  }
  return t;
}

// The sound's name when the name finds this sound again, else its number
// (several sounds may share a name).
std::string SoundText(int32_t num) {
  const std::string name = S_GetSoundNameForNum(num);
  // The first row that matches decides. If rows 5 and 9 share a name, 5 is written as the name and
  // 9 as its number, since reading the name would find row 5. The name may carry a DS prefix that
  // the table entry lacks.
  for (int32_t i = 1; i < numsfx; i++) {
    const std::string n = UpperCaseText(S_sfx[i].name);
    if (n == name || "DS" + n == name) return i == num ? name : IntToText(num);
  }
  return IntToText(num);
}
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The standard states of a definition, in the order gotos are tested.
struct standard_t {
  const char* name;
  int32_t state;
};

// Writes one label with its states, or nothing when first is 0, negative or past the table. The
// visited list holds the states in the order of their lines, so an index in it is also the offset
// used after a label. It also guarantees an end: a state is never walked twice, and the table is
// finite.
void AddStateSequence(TDefText& out, const char* label, int32_t first, const std::vector<standard_t>& standard) {
  if (first <= 0 || first >= numstates) return;
  std::vector<int32_t> visited{first};
  out.Add(std::string(label) + ":");
  out.Add("{");
  int32_t cur = first;
  for (;;) {
    const state_t& s = states[cur];
    std::string line;
    // An index outside the sprite table falls back to 0 instead of reading beyond the names.
    const int32_t sprite = s.sprite >= 0 && s.sprite < numspritenames ? spritenames[s.sprite] : 0;
    line = Info_UnpackSpriteName(sprite);
    line += ' ';
    // Frame numbers become letters from A on: frame 2 gives 2 + 65 = 67, the letter C. The mask
    // removes the full-bright bit, which is written as a word further down.
    line += char(uint8_t(((s.frame & FF_FRAMEMASK) + 65) & 0xFF));
    line += ' ';
    // With either bit set the duration is a pair, tics and tics2. Bit 0x40 is tested first and
    // wins if both are set.
    if (s.flags_ex & 0x40) line += "RANDOMSELECT(" + IntToText(s.tics) + "," + IntToText(s.tics2) + ")";
    else if (s.flags_ex & 0x80) line += "RANDOMRANGE(" + IntToText(s.tics) + "," + IntToText(s.tics2) + ")";
    else line += IntToText(s.tics);
    // An action without a known name is left out together with its parameters, because parameters
    // alone would have nothing to belong to.
    if (s.action.acp1) {
      const std::string name = DEH_ActionNameOf(s.action.acp1);
      if (!name.empty() && name != "NULL") {
        line += " " + name;
        if (s.params) line += " " + s.params->Text;
      }
    }
    if (s.frame & FF_FULLBRIGHT) line += " BRIGHT";
    out.Add(line);
    // A state with negative tics lasts forever, so its nextstate is never taken and no closing
    // jump is written.
    if (s.tics < 0) break;
    const int32_t next = s.nextstate;
    // State 0 is the null state, so a link to it, or to a number outside the table, ends the
    // sequence.
    if (next <= 0 || next >= numstates) {
      out.Add("Stop");
      break;
    }
    bool done = false;
    // A jump back into this sequence is tested before the other labels, so a return to the first
    // state is a Loop. With states 10, 11, 12 under See and 12 leading to 11, the match is at
    // index 1 and the line is Goto See+1.
    for (size_t p = 0; p < visited.size(); p++)
      if (visited[p] == next) {
        out.Add(p == 0 ? std::string("Loop") : "Goto " + std::string(label) + "+" + IntToText(int32_t(p)));
        done = true;
        break;
      }
    if (done) break;
    // Reaching another label's first state ends the walk with a jump, so that label's states are
    // not written twice. If two labels start at the same state, the earlier in the list is named.
    for (const standard_t& st : standard)
      if (st.state == next) {
        out.Add(std::string("Goto ") + st.name);
        done = true;
        break;
      }
    if (done) break;
    visited.push_back(next);
    cur = next;
  }
  out.Add("}");
}

}  // namespace

// Writes properties in the units of the language: plain integers, whole map units, or decimals
// made from 16.16 values. Most are skipped when they hold their neutral value, which is not always
// 0: scale and gravity are compared with FRACUNIT, friction and pushfactor with their own
// defaults.
std::string SC_GetActordefText(int32_t type) {
  if (type < 0 || type >= nummobjtypes) return {};
  const mobjinfo_t& m = mobjinfo[type];
  TDefText out;
  // The name table is indexed only for the built-in rows; later rows get no heading comment.
  if (type < HK_NUMMOBJTYPES) out.Add(std::string("// ") + mobjtype_names[type]);
  std::string header = "ACTOR " + Quoted(Info_GetMobjName(type));
  // Editor number 0 is a number like any other; -1 is none.
  if (m.hektednum >= 0) header += " " + IntToText(m.hektednum);
  out.Add(header);
  out.Add("{");
  auto num = [&out](const char* key, int32_t v) { out.Add(std::string(key) + IntToText(v)); };
  if (m.spawnhealth > 0) num("Health ", m.spawnhealth);
  if (m.inheritsfrom >= 0) out.Add("Inherits " + Quoted(Info_GetMobjName(m.inheritsfrom)));
  // Width and height are written even when zero. Integer division turns 16.16 into whole units:
  // 1310720 / 65536 = 20.
  num("Width ", m.radius / FRACUNIT);
  num("Height ", m.height / FRACUNIT);
  if (m.vspeed != 0) out.Add("Vspeed " + FixedAsFloat(m.vspeed));
  if (m.minmissilechance != 0) num("MinMissileChance ", m.minmissilechance);
  if (m.pushfactor != DEFPUSHFACTOR) num("Pushfactor ", m.pushfactor);
  if (m.friction != ORIG_FRICTION) num("Friction ", m.friction);
  if (m.scale != FRACUNIT) out.Add("Scale " + FixedAsFloat(m.scale));
  if (m.gravity != FRACUNIT) out.Add("Gravity " + FixedAsFloat(m.gravity));
  if (m.speed != 0) num("Speed ", m.speed);
  if (m.damage != 0) num("Damage ", m.damage);
  if (m.painchance != 0) num("Painchance ", m.painchance);
  if (m.mass != 0) num("Mass ", m.mass);
  if (m.reactiontime != 0) num("Reactiontime ", m.reactiontime);
  // Type references are written as quoted names, not row numbers. Values of 0 and below count as
  // no reference here.
  if (m.dropitem > 0) out.Add("Dropitem " + Quoted(Info_GetMobjName(m.dropitem)));
  if (m.missiletype > 0) out.Add("Missiletype " + Quoted(Info_GetMobjName(m.missiletype)));
  if (m.explosiondamage > 0) num("Explosiondamage ", m.explosiondamage);
  if (m.explosionradius > 0) num("Explosionradius ", m.explosionradius);
  if (m.meleedamage > 0) num("Meleedamage ", m.meleedamage);
  // Sound fields hold sound numbers, and 0 or less means no sound. SoundText picks a name or a
  // number for the rest.
  const struct {
    const char* key;
    int32_t value;
  } sounds[] = {{"Seesound ", m.seesound},       {"Attacksound ", m.attacksound},
                {"Painsound ", m.painsound},     {"Deathsound ", m.deathsound},
                {"Activesound ", m.activesound}, {"Customsound1 ", m.customsound1},
                {"Customsound2 ", m.customsound2}, {"Customsound3 ", m.customsound3},
                {"Meleesound ", m.meleesound}};
  for (const auto& s : sounds)
    if (s.value > 0) out.Add(s.key + SoundText(s.value));
  if (m.floatspeed > 0) num("Floatspeed ", m.floatspeed);
  if (m.normalspeed > 0) num("Normalspeed ", m.normalspeed);
  if (m.fastspeed > 0) num("Fastspeed ", m.fastspeed);
  if (m.obituary.length > 0) out.Add("Obituary " + Quoted(m.obituary.str()));
  if (m.hitobituary.length > 0) out.Add("HitObituary " + Quoted(m.hitobituary.str()));
  if (m.missileheight > 0) num("Missileheight ", m.missileheight);
  // A style number past the table is written as the first style name, which keeps the lookup
  // inside the array.
  if (m.renderstyle != 0)
    out.Add(std::string("Renderstyle ") +
            (m.renderstyle < NUMMOBJRENDERSTYLES ? renderstylenames[m.renderstyle] : renderstylenames[0]));
  // Alpha is written only along with a render style.
  if (m.renderstyle != 0 && m.alpha > 0) out.Add("Alpha " + FixedAsFloat(m.alpha));
  if (m.gender != 0) out.Add(std::string("Gender ") + (m.gender < NUMGENDERS ? genders[m.gender].name : genders[0].name));
  if (m.meleerange != 0) num("MeleeRange ", m.meleerange);
  if (m.maxstepheight != 0) out.Add("MaxStepHeight " + FixedAsFloat(m.maxstepheight));
  if (m.maxdropoffheight != 0) out.Add("MaxDropOffHeight " + FixedAsFloat(m.maxdropoffheight));
  if (m.gibhealth != 0) num("GibHealth ", m.gibhealth);
  if (m.maxtargetrange != 0) num("MaxTargetRange ", m.maxtargetrange);
  if (m.WeaveIndexXY != 0) num("WeaveIndexXY ", m.WeaveIndexXY);
  if (m.WeaveIndexZ != 0) num("WeaveIndexZ ", m.WeaveIndexZ);
  if (m.spriteDX != 0) num("spriteDX ", m.spriteDX);
  if (m.spriteDY != 0) num("spriteDY ", m.spriteDY);
  // The order of the words must match that of mobjflaglists, because the index l selects both the
  // value and its names. Bits beyond a list's count have no spelling and are skipped.
  const uint32_t words[NUMFLAGLISTS] = {m.flags, m.flags_ex, m.flags2_ex, m.flags3_ex, m.flags4_ex};
  for (int l = 0; l < NUMFLAGLISTS; l++)
    for (int b = 0; b < 32 && b < mobjflaglists[l].count; b++)
      if (words[l] & (1u << b)) out.Add(std::string("+") + mobjflaglists[l].names[b]);
  out.Add("States");
  out.Add("{");
  // This order serves twice: it is the order in which the labels are written, and the order in
  // which jump targets are tested.
  const std::vector<standard_t> standard = {
      {"Spawn", m.spawnstate}, {"See", m.seestate},         {"Melee", m.meleestate},
      {"Missile", m.missilestate}, {"Pain", m.painstate},   {"Death", m.deathstate},
      {"Xdeath", m.xdeathstate}, {"Raise", m.raisestate},   {"Heal", m.healstate},
      {"Crash", m.crashstate},   {"Interact", m.interactstate}};
  for (const standard_t& s : standard) AddStateSequence(out, s.name, s.state, standard);
  out.Add("}");
  out.Add("}");
  out.Add("");
  return out.text;
}

// Same scheme as for actors, with six weapon labels and ammo as the only property. Without a name
// table the row number stands in for the weapon name.
std::string SC_GetWeapondefText(int32_t weapon) {
  if (weapon < 0 || weapon >= NUMWEAPONS) return {};
  const weaponinfo_t& w = weaponinfo[weapon];
  const std::string name = deh_weaponnames ? deh_weaponnames->Get(weapon) : IntToText(weapon);
  TDefText out;
  out.Add("// " + name);
  out.Add("WEAPON " + name);
  out.Add("{");
  // Ammo numbers 0 to 10 are looked up in the name table; other values, or a missing table, give
  // the plain number.
  if (w.ammo >= 0 && w.ammo <= 10 && deh_ammonames) out.Add("Ammo " + deh_ammonames->Get(w.ammo));
  else out.Add("Ammo " + IntToText(w.ammo));
  out.Add("States");
  out.Add("{");
  const std::vector<standard_t> standard = {{"Up", w.upstate},      {"Down", w.downstate},
                                            {"Ready", w.readystate}, {"Attack", w.atkstate},
                                            {"Hold", w.holdatkstate}, {"Flash", w.flashstate}};
  for (const standard_t& s : standard) AddStateSequence(out, s.name, s.state, standard);
  out.Add("}");
  out.Add("}");
  out.Add("");
  return out.text;
}
