// Status bar logic: the palette tint of damage, pick-ups, the suit and
// water; the event handler that follows the automap notices and matches
// typed cheats; the cheat matcher and the cheat console commands. The
// picture of the status bar is the game's own status display.
#pragma once

#include <cstdint>
#include <string>

#include "Base/d_event.h"

struct player_t;

// A typed cheat: the stored key sequence (scrambled key codes; byte 1 marks
// where parameter characters begin, byte 0 is a one-character parameter
// slot) and the part not yet typed.
struct cheatseq_t {
  std::string sequence;
  std::string remaining;
  // Set by a completion: the parameters stay readable until the next key,
  // which starts the sequence afresh.
  bool completed = false;
};

// The key notices the automap sends through the event chain (key-up).
constexpr int32_t AM_MSGHEADER = 0x616D0000;
constexpr int32_t AM_MSGENTERED = 0x616D6500;
constexpr int32_t AM_MSGEXITED = 0x616D7800;

// The health that god mode sets.
extern int32_t st_godmodehealth;

extern int32_t stPalette, stPaletteGamma;
extern bool stStopped;
extern player_t* stPlayer;
extern int32_t stClock, stOldHealth;
extern uint8_t stMapShown, stFirstTime;
extern int32_t stPlaypal;
// Read by the game's status display.
extern bool st_statusbaron;
extern int32_t st_keyboxes[3];

enum cheatnum_t : int32_t {
  cht_music, cht_god, cht_ammokeys, cht_ammo, cht_keys, cht_noclip, cht_noclip2,
  cht_powerfirst, cht_powerlast = cht_powerfirst + 5, cht_powerlist, cht_warp, cht_position,
  NUMCHEATS
};
// The automap's reveal cheat is its own record (cheat_amap), matched here.
extern cheatseq_t cheats[NUMCHEATS];

// The scrambled form of a key code.
uint8_t CHT_Scramble(uint8_t key);
// A cheat record from its plain key text: '\1' marks the parameters, '\0'
// bytes are the slots.
cheatseq_t CHT_MakeCheat(const std::string& plain);
// 0 no progress (or restarted), 1 one more key matched, 2 complete.
int32_t CHT_MatchKey(cheatseq_t& cheat, uint8_t key);
std::string CHT_GetParam(const cheatseq_t& cheat);
std::string get_cheatseq_string(int32_t n);

void ST_Init();
void ST_ShutDown();
void ST_ResetForLevel();
void ST_InitPalette();
void ST_ResetState();
void ST_Tick();
// The palette number the player's state asks for (before the PLAYPAL
// check).
int32_t ST_PaletteNumber(const player_t& p);
void ST_UpdatePalette();
bool ST_HandleEvent(const event_t& ev);
bool ST_CommandAllowed();
// The text of "showposition" for a body.
std::string ST_PositionText(const player_t& p);
// Whether the level warp cheat accepts episode e, map m (ranges only).
bool ST_WarpInRange(int32_t e, int32_t m);
