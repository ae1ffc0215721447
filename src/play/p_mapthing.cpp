/*
 * Turns map entries into live objects or stored starts, and lets the console add objects to a
 * running level. An entry passes through P_SpawnMapThing in a fixed order: mask the options, pick
 * out the starts, filter by game mode and skill, look up the type, choose a height, spawn, then
 * set what the entry asks for. The console commands skip those filters and call P_SpawnMobj
 * themselves once CommandAllowed agrees. P_ReadSpawnMask has to run before the first entry is
 * spawned, since the mask is applied to each one.
 */
#include "play/p_mapthing.h"

#include <climits>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "Base/tables.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/p_customparams.h"
#include "Base/sc_engine.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "play/p_user.h"

mapthing_t playerstarts[4];
mapthing_t deathmatchstarts[MAXDEATHMATCHSTARTS];
// Entries are only appended, so this must go back to 0 before the entries of another level are
// read.
int32_t numdeathmatchstarts = 0;
uint16_t spawnmask = 0xFFFF;

namespace {

constexpr int32_t MUSICCHANGERFIRST = 14100;
constexpr int32_t MUSICCHANGERLAST = 14164;
constexpr int32_t MUSICCHANGER = 14165;

// A whole number of the text, saturated at the 32-bit range; false when the
// text is no number.
bool ReadSaturated(const std::string& text, int64_t& value) {
  const std::string t = TrimText(text);
  size_t i = 0;
  bool neg = false;
  // Consumes the sign and tests it in one step; a sign with nothing after it is refused by the
  // next line.
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  if (i >= t.size()) return false;
  int64_t v = 0;
  for (; i < t.size(); i++) {
    if (t[i] < '0' || t[i] > '9') return false;
    // Past 2^32 the digits are still checked but no longer added, so v cannot overflow.
    // "99999999999" stops growing at 9999999999 and is then cut to 2147483647.
    if (v < INT64_C(0x100000000)) v = v * 10 + (t[i] - '0');
  }
  v = neg ? -v : v;
  value = v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v);
  return true;
}

// A map coordinate in whole units, kept inside the map range.
fixed_t UnitsToFixed(int64_t units) {
  // The limits make the product fit 32 bits: -32768 * 65536 is exactly the lowest fixed_t.
  if (units < -32768) units = -32768;
  if (units > 32767) units = 32767;
  return fixed_t(units) * FRACUNIT;
}

// The result is a marker for P_SpawnMobj, not a height. The ceiling flag wins when both flags are
// set.
fixed_t SpawnHeight(uint32_t flags, uint32_t flags_ex) {
  if (flags & MF_SPAWNCEILING) return ONCEILINGZ;
  if (flags_ex & MF_EX_SPAWNFLOAT) return ONFLOATZ;
  return ONFLOORZ;
}

// The type a console argument names: an editor number above 0, else a type
// name; -1 when there is none (type 0 is no answer either).
int32_t ConsoleType(const std::string& thing) {
  int64_t n = 0;
  int32_t type;
  // "0", negative numbers and names that merely begin with a digit all go to the name lookup.
  if (ReadSaturated(thing, n) && n > 0)
    type = Info_GetMobjNumForEditorNumber(int32_t(n));
  else
    type = Info_GetMobjNumForName(thing);
  return type > 0 && type < nummobjtypes ? type : -1;
}

// Prints the refusal itself, so a command just returns. An object added during a demo or netgame
// would put the play out of step with the recording or the other machines.
bool CommandAllowed() {
  if (gamestate == gs_level && !demoplayback && !demorecording && !netgame) return true;
  PrintText("You can't specify the command at this time.\r\n");
  return false;
}

std::string JoinArgs(const std::string& parm1, const std::string& parm2) {
  return TrimText(parm2.empty() ? parm1 : parm1 + " " + parm2);
}

}  // namespace

void P_ReadSpawnMask() {
  spawnmask = 0xFFFF;
  const int32_t p = M_FindParam("-spawnmask");
  // A parameter that comes last on the command line has no value to read, and the full mask stays.
  if (p <= 0 || p >= myargc - 1) return;
  const std::string text = myargv[p + 1];
  // A failed conversion gives the default: two different defaults tell a
  // number from text that is none.
  const int32_t a = TextToIntDef(text, 0), b = TextToIntDef(text, 1);
  if (a != b) {
    I_Warning("MObj_Init(): -spawnmask \"%s\" is not a number, the spawn mask stays 0xFFFF\r\n", text);
    return;
  }
  // Keeps the low 16 bits: -1 gives 0xFFFF, and 65536 gives 0, which clears every option.
  spawnmask = uint16_t(a);
}

mobj_t* P_SpawnMapThing(const mapthing_t* in) {
  // Work on a copy: the masked options and the changed type end up in the starts and in
  // spawnpoint, while the caller's entry stays as it was.
  mapthing_t mt = *in;
  mt.options = int16_t(uint16_t(mt.options) & spawnmask);

  if (mt.type == 11) {
    if (numdeathmatchstarts < MAXDEATHMATCHSTARTS) deathmatchstarts[numdeathmatchstarts++] = mt;
    return nullptr;
  }
  if (mt.type >= 4001 && mt.type <= 4004) return nullptr;
  // Type 0 has no start slot and names no thing.
  if (mt.type == 0) return nullptr;
  if (mt.type >= 1 && mt.type <= 4) {
    // With dogs at 2, a single-player game turns starts 2 and 3 into dogs, while start 4 is stored
    // as a player start. A dog takes its editor number from mobjinfo and goes on through the
    // filters below like an ordinary entry.
    if (!netgame && mt.type >= 2 && mt.type <= dogs + 1) {
      const int32_t dogednum = MT_DOGS < nummobjtypes ? mobjinfo[MT_DOGS].hektednum : 0;
      if (dogednum == 0) return nullptr;
      mt.type = int16_t(dogednum);
      mt.options |= MTF_FRIEND;
    } else {
      // Starts leave before the mode and skill filters, so those option bits do not affect them.
      // In deathmatch the slot is filled but no player is spawned here.
      playerstarts[mt.type - 1] = mt;
      return deathmatch ? nullptr : P_SpawnPlayer(&mt);
    }
  }

  if (!netgame && (mt.options & MTF_NOTSINGLE)) return nullptr;
  if (netgame && deathmatch && (mt.options & MTF_NOTDEATHMATCH)) return nullptr;
  if (netgame && !deathmatch && (mt.options & MTF_NOTCOOPERATIVE)) return nullptr;

  // Five skills share three bits, and an entry with none of the three never spawns.
  const int32_t skillbit = gameskill <= sk_easy ? MTF_EASY : (gameskill == sk_medium ? MTF_NORMAL : MTF_HARD);
  if (!(mt.options & skillbit)) return nullptr;

  // Read as unsigned, so editor numbers above 32767, negative in 16 bits, still match.
  int32_t ednum = uint16_t(mt.type);
  int32_t musicnum = -1;
  // The whole range shares one type and the offset becomes its parameter: 14103 spawns type 14165
  // with music number 3. An entry numbered 14165 itself gets no parameter.
  if (ednum >= MUSICCHANGERFIRST && ednum <= MUSICCHANGERLAST) {
    musicnum = ednum - MUSICCHANGERFIRST;
    ednum = MUSICCHANGER;
  }
  int32_t type = Info_GetMobjNumForEditorNumber(ednum);
  if (type < 0) {
    I_Warning("P_SpawnMapThing(): Unknown type %d at (%d, %d)\r\n", ednum, int32_t(mt.x), int32_t(mt.y));
    type = Info_GetMobjNumForName("UNKNOWN");
    if (type < 0) return nullptr;
  }
  if (deathmatch && (mobjinfo[type].flags & MF_NOTDMATCH)) return nullptr;
  if (nomonsters && (mobjinfo[type].flags & MF_COUNTKILL)) return nullptr;
  // Swapped after the two filters above, which judge the type on the map, and before the height is
  // chosen, which must follow the new type's flags.
  if (spawnrandommonsters && Info_IsMonster(type)) type = Info_SelectRandomMonster(type);

  const fixed_t x = fixed_t(mt.x) * FRACUNIT;
  const fixed_t y = fixed_t(mt.y) * FRACUNIT;
  fixed_t z = SpawnHeight(mobjinfo[type].flags, mobjinfo[type].flags_ex);
  const sector_t* sec = P_PointInSector(x, y);
  if (sec && sec->midsec >= 0 && sec->midsec < numsectors) {
    const sector_t* ctrl = &sectors[sec->midsec];
    // The control sector's floor and ceiling are the underside and top of a slab inside this
    // sector. With a slab from 64 to 80 under a ceiling of 256, a floating object above it starts
    // at 128 + 40 = 168. Halving before adding keeps the sum in range.
    if (mt.options & MTF_ONMIDSECTOR) {
      if (z == ONFLOATZ)
        z = sec->ceilingheight / 2 + ctrl->ceilingheight / 2;
      else if (z == ONFLOORZ)
        z = ctrl->ceilingheight;
    } else {
      if (z == ONFLOATZ)
        z = sec->floorheight / 2 + ctrl->floorheight / 2;
      else if (z == ONCEILINGZ)
        z = ctrl->floorheight;
    }
  }

  mobj_t* mo = P_SpawnMobj(x, y, z, type, &mt);
  mo->spawnpoint = mt;
  if (mt.options & MTF_FRIEND) mo->flags2_ex |= MF2_EX_FRIEND;
  if (musicnum >= 0) P_SetMobjCustomParam(mo, "MUSINFOPARAM", musicnum);
  // Spreads the first state over 1 to tics, so that equal objects do not animate in step: tics 10
  // and a random 37 give 8. The random number is drawn only for positive tics, and demos depend on
  // that sequence.
  if (mo->tics > 0) mo->tics = 1 + P_Random() % mo->tics;
  if (mo->flags & MF_COUNTKILL) totalkills++;
  if (mo->flags & MF_COUNTITEM) totalitems++;
  mo->angle = P_MapThingAngle(mt.angle, mo->flags2_ex & MF2_EX_PRECISESPAWNANGLE);
  if (mt.options & MTF_AMBUSH) mo->flags |= MF_AMBUSH;
  return mo;
}

void Cmd_spawnmobj(const std::string& parm1, const std::string& parm2) {
  if (!CommandAllowed()) return;
  const std::string line = JoinArgs(parm1, parm2);
  TScriptEngine sc(line);
  std::string words[4];
  bool complete = true;
  for (std::string& w : words) {
    if (!sc.GetString()) {
      complete = false;
      break;
    }
    w = sc.CurrentToken();
  }
  // The name is the rest of the line, so it may contain blanks.
  const std::string thing = complete ? UpperCaseText(TrimText(sc.GetTokensToEndOfLine())) : std::string();
  if (line.empty() || thing.empty()) {
    PrintText("Usage:\r\n spawnmobj [x y z angle hektednum/hektname]\r\n");
    return;
  }
  const int32_t type = ConsoleType(thing);
  if (type < 0) {
    PrintText(FormatText("Unknown mobj %s\r\n", thing));
    return;
  }
  int64_t xu = 0, yu = 0, zu = 0, deg = 0;
  // A word that is no number leaves its variable at 0.
  ReadSaturated(words[0], xu);
  ReadSaturated(words[1], yu);
  ReadSaturated(words[3], deg);
  const std::string zword = UpperCaseText(words[2]);
  fixed_t z;
  if (zword == "ONFLOORZ" || zword == "FLOORZ")
    z = ONFLOORZ;
  else if (zword == "ONFLOATZ" || zword == "FLOATZ")
    z = ONFLOATZ;
  else if (zword == "ONCEILINGZ" || zword == "CEILINGZ")
    z = ONCEILINGZ;
  else
    z = ReadSaturated(words[2], zu) ? UnitsToFixed(zu) : 0;
  const fixed_t x = UnitsToFixed(xu), y = UnitsToFixed(yu);
  if (!P_PointInSector(x, y)) {
    PrintText(FormatText("spawnmobj: mobj %s can not be spawned\r\n", thing));
    return;
  }
  mobj_t* mo = P_SpawnMobj(x, y, z, type);
  // One degree is 2^32 / 360, rounded down, so 90 gives 1073741760, just short of a quarter turn.
  // Unsigned wrapping turns -90 into about 270 degrees.
  mo->angle = angle_t(uint32_t(int32_t(deg)) * 11930464u);
  PrintText(FormatText("spawnmobj: mobj %s spawned, key=%d\r\n", thing, int32_t(mo->key)));
}

void Cmd_summon(const std::string& parm1, const std::string& parm2) {
  if (!CommandAllowed()) return;
  const std::string thing = UpperCaseText(JoinArgs(parm1, parm2));
  if (thing.empty()) {
    PrintText("Usage:\r\n summon hektednum/hektname\r\n");
    return;
  }
  const int32_t type = ConsoleType(thing);
  if (type < 0) {
    PrintText(FormatText("Unknown mobj %s\r\n", thing));
    return;
  }
  const mobj_t* body = players[consoleplayer].mo;
  if (!body) {
    PrintText(FormatText("summon: mobj %s can not be spawned\r\n", thing));
    return;
  }
  const mobjinfo_t& info = mobjinfo[type];
  // Both radii plus a gap of 32: for radii 20 and 16 the centres are 68 units apart.
  const fixed_t dist = info.radius + mobjinfo[MT_PLAYER].radius + 32 * FRACUNIT;
  const int32_t fine = int32_t(body->angle >> ANGLETOFINESHIFT);
  // The cosine is read from the sine table a quarter turn ahead, so the table has to extend that
  // far beyond a full circle.
  const fixed_t x = body->x + FixedMulInt(dist, FineSineTable[fine + FINEANGLES / 4]);
  const fixed_t y = body->y + FixedMulInt(dist, FineSineTable[fine]);
  if (!P_PointInSector(x, y)) {
    PrintText(FormatText("summon: mobj %s can not be spawned\r\n", thing));
    return;
  }
  mobj_t* mo = P_SpawnMobj(x, y, SpawnHeight(info.flags, info.flags_ex), type);
  mo->angle = body->angle;
  PrintText(FormatText("summon: mobj %s spawned, key=%d\r\n", thing, int32_t(mo->key)));
}
