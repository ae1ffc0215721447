/*
 * Remembers the music each map last switched to and carries out the switches asked for by things
 * in the map. The MUSINFO text becomes a table of songs keyed by map and id; A_MusicChanger picks
 * a song there, starts it through the play hook and writes its name into the current map's node.
 * P_LevelInfoChangeMusic later goes the other way, from the stored name back to a music number.
 * Names are matched in upper case, so whatever is stored as a key must be upper-cased first.
 */
#include "play/p_levelinfo.h"

#include <cstring>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/z_zone.h"
#include "actordef/p_customparams.h"
#include "Base/sc_engine.h"
#include "play/d_player.h"
#include "play/p_hooks.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "resources/w_wad.h"
#include "resources/sounds.h"

levelinfo_t* levelinfos = nullptr;
std::vector<musinfo_t> musinfo;

namespace {

// Cuts at 8 characters and pads with zeros. A name of exactly 8 leaves no terminator, so the field
// must be read back through NameOf and not as a C string.
void SetName(char (&field)[8], const std::string& text) {
  std::memset(field, 0, 8);
  std::memcpy(field, text.data(), std::min<size_t>(8, text.size()));
}

std::string NameOf(const char (&field)[8]) {
  size_t n = 0;
  while (n < 8 && field[n]) n++;
  return std::string(field, n);
}

void ChangeMusic(int32_t musicnum) {
  if (playhooks.changemusic) playhooks.changemusic(musicnum, true);
}

}  // namespace

levelinfo_t* P_GetLevelInfo(const std::string& mapname) {
  const std::string key = UpperCaseText(mapname.substr(0, 8));
  for (levelinfo_t* l = levelinfos; l; l = l->next)
    if (NameOf(l->mapname) == key) return l;
  // Static zone memory, because blocks of the level tag are freed at the next level and the node
  // must outlive them.
  levelinfo_t* l = new (Z_Malloc(int32_t(sizeof(levelinfo_t)), ZT_STATIC, nullptr)) levelinfo_t{};
  SetName(l->mapname, key);
  l->next = levelinfos;
  levelinfos = l;
  return l;
}

levelinfo_t* P_CurrentLevelInfo() { return P_GetLevelInfo(levelmapname); }

bool P_LevelInfoChangeMusic() {
  const std::string name = UpperCaseText(TrimText(NameOf(P_CurrentLevelInfo()->musname)));
  if (name.empty()) return false;
  // Number 0 is passed over as no song; A_MusicChanger refuses it too.
  for (int32_t i = 1; i < nummusic; i++) {
    if (UpperCaseText(S_music[i].name) != name) continue;
    ChangeMusic(i);
    return true;
  }
  return false;
}

// The nodes and their map names stay in the list, so pointers to them remain valid.
void P_ClearLevelInfoNames() {
  for (levelinfo_t* l = levelinfos; l; l = l->next) {
    std::memset(l->musname, 0, 8);
    std::memset(l->secondname, 0, 8);
  }
}

void P_FreeLevelInfos() {
  while (levelinfos) {
    levelinfo_t* next = levelinfos->next;
    Z_Free(levelinfos);
    levelinfos = next;
  }
}

// --- MUSINFO ------------------------------------------------------------------------------

namespace {

// Expects upper case. E1M1 and MAP01 pass; E1M10 and MAP1 do not, and the parser would then read
// them as an id.
bool IsMapName(const std::string& t) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (t.size() == 4) return t[0] == 'E' && digit(t[1]) && t[2] == 'M' && digit(t[3]);
  if (t.size() == 5) return t[0] == 'M' && t[1] == 'A' && t[2] == 'P' && digit(t[3]) && digit(t[4]);
  return false;
}

}  // namespace

// The map name is stored as given while P_FindMusInfo upper-cases its key, so pass it in upper
// case. A repeated map and id replaces the earlier song, even in a full table, which keeps each
// pair unique.
void P_AddMusInfo(const std::string& mapname, int32_t id, const std::string& musicname) {
  const std::string name = UpperCaseText(musicname.substr(0, 8));
  const int32_t musicnum = S_GetMusicNumForName(name);
  for (musinfo_t& m : musinfo) {
    if (m.mapname != mapname || m.id != id) continue;
    m.musicnum = musicnum;
    m.musicname = name;
    return;
  }
  if (int32_t(musinfo.size()) >= MAXMUSINFO) {
    I_Warning("P_AddMusInfo(): Music info table is full (%d entries), music %s of map %s dropped\r\n", MAXMUSINFO, name,
              mapname);
    return;
  }
  musinfo.push_back({mapname, id, musicnum, name});
}

int32_t P_FindMusInfo(int32_t id, const std::string& mapname) {
  const std::string key = UpperCaseText(mapname);
  for (const musinfo_t& m : musinfo)
    if (m.id == id && m.mapname == key) return m.musicnum;
  return -1;
}

void P_ParseMusInfo(const std::string& text) {
  TScriptEngine sc(text);
  std::string mapname;
  while (sc.GetString()) {
    const std::string token = UpperCaseText(sc.Token);
    if (token.empty()) break;
    if (IsMapName(token)) {
      mapname = token;
      continue;
    }
    if (mapname.empty()) {
      PrintText(FormatText("P_InitMusInfo(): Map name expected but token \"%s\" found\r\n", token));
      return;
    }
    const int32_t id = TextToIntDef(token, -1);
    // The song is taken before the id is checked, so a bad id drops its whole pair: in "MAP01 70
    // D_A 2 D_B" the 70 exceeds 64, D_A is skipped and 2 D_B still counts.
    if (!sc.GetString()) return;
    const std::string music = UpperCaseText(sc.Token);
    if (id < 0 || id > MAXMUSINFOID) {
      PrintText(FormatText("P_InitMusInfo(): Invalid music id \"%s\" found, expected number in range [%d, %d]\r\n",
                           token, 0, MAXMUSINFOID));
      continue;
    }
    if (music.empty()) return;
    P_AddMusInfo(mapname, id, music);
  }
}

void P_InitMusInfo() {
  musinfo.clear();
  const int32_t lump = W_CheckNumForName("MUSINFO", 0);
  if (lump < 0) return;
  P_ParseMusInfo(W_TextLumpNum(lump));
}

// --- the music changer ----------------------------------------------------------------------

void A_MusicChanger(void* actor, void*) {
  mobj_t* mo = static_cast<mobj_t*>(actor);
  if (!mo || !mo->subsector) return;
  // Read before the writes below; the later tests use the value this call began with.
  const int32_t countdown = P_GetMobjCustomParam(mo, "COUNTDOWN", -1);
  const int32_t wason = P_GetMobjCustomParam(mo, "PLAYERONSECTOR", 0);
  // Music is local: the sector counts as occupied by this node's player.
  bool occupied = false;
  for (mobj_t* t = mo->subsector->sector->thinglist; t && !occupied; t = t->snext)
    occupied = t->player == &players[consoleplayer];
  P_SetMobjCustomParam(mo, "PLAYERONSECTOR", occupied ? 1 : 0);
  if (!occupied) {
    P_SetMobjCustomParam(mo, "COUNTDOWN", -1);
    return;
  }
  // On entry the stored counter becomes 30 while the local one is still -1, so this call ends
  // further down. The next 30 calls count it to 0 and the one after starts the music.
  if (!wason) P_SetMobjCustomParam(mo, "COUNTDOWN", MUSICCHANGERCOUNTDOWN);
  if (countdown > 0) {
    P_SetMobjCustomParam(mo, "COUNTDOWN", countdown - 1);
    return;
  }
  // -1 means idle. Going back to it after firing makes the song start once per stay; the player
  // has to leave the sector and return to start it again.
  if (countdown != 0) return;
  P_SetMobjCustomParam(mo, "COUNTDOWN", -1);
  const int32_t param = P_GetMobjCustomParam(mo, "MUSINFOPARAM", -1);
  if (param < 0) return;
  // Parameter 0 asks for the map's own song, so ids are looked up from 1 upwards; an unknown id
  // gives -1 and changes nothing.
  const int32_t musicnum = param == 0 ? S_LevelMusicNum(gameepisode, gamemap) : P_FindMusInfo(param, levelmapname);
  if (musicnum <= 0 || musicnum >= nummusic) return;
  ChangeMusic(musicnum);
  SetName(P_CurrentLevelInfo()->musname, UpperCaseText(S_music[musicnum].name));
}
