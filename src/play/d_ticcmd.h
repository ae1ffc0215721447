// One player's input for one tic, in the field order of its 17-byte packed
// form. The network and the demos carry it through TicCmd_Write and
// TicCmd_Read, field by field, little-endian.
#pragma once

#include <cstdint>

struct ticcmd_t {
  int8_t forwardmove = 0;   // positive forward
  int8_t sidemove = 0;      // positive to the right
  int16_t angleturn = 0;    // positive turns left
  int16_t consistancy = 0;  // check value of the sending node
  uint8_t chatchar = 0;
  uint8_t buttons = 0;
  uint8_t buttons2 = 0;     // one-shot requests
  uint8_t lookupdown = 0;   // 4-bit signed step
  uint8_t lookleftright = 0;
  uint8_t jump = 0;
  uint8_t crouch = 0;
  uint8_t lookupdown16step = 0;  // vertical step
  int8_t updown = 0;
  int16_t lookupdown16 = 0;      // fine look, modulo 4096
};

constexpr int TICCMD_SIZE = 17;

// Bits of `buttons`.
constexpr uint8_t BT_ATTACK = 1;
constexpr uint8_t BT_USE = 2;
constexpr uint8_t BT_CHANGE = 4;
constexpr uint8_t BT_WEAPONMASK = 8 + 16 + 32 + 64;
constexpr int BT_WEAPONSHIFT = 3;
constexpr uint8_t BT_SPECIAL = 128;
constexpr uint8_t BT_SPECIALMASK = 3;
constexpr uint8_t BTS_PAUSE = 1;
constexpr uint8_t BTS_SAVEGAME = 2;
constexpr uint8_t BTS_SAVEMASK = 4 + 8 + 16 + 32;
constexpr int BTS_SAVESHIFT = 2;
// The level warp of a network game: the map in bits 2 to 6, as
// (episode - 1) * 9 + map - 1 (episodes 1 to 3, maps 1 to 9).
constexpr uint8_t BTS_WARP = 3;
constexpr uint8_t BTS_WARPMASK = 4 + 8 + 16 + 32 + 64;
constexpr int BTS_WARPSHIFT = 2;
// Bits of `buttons2`: save under the name given on the console; the
// player's suicide (the console's "suicide" in a network game).
constexpr uint8_t BT2_CONSOLESAVE = 1;
constexpr uint8_t BT2_SUICIDE = 2;

// The 4-bit signed steps (-8..7 stored as 0..15; -8 is the "centre"
// request) and the fine look (stored modulo 4096).
uint8_t TicCmd_EncodeStep(int32_t step);
int32_t TicCmd_DecodeStep(uint8_t stored);
int16_t TicCmd_EncodeFineLook(int32_t look);
int32_t TicCmd_DecodeFineLook(int16_t stored);

// The packed form: exactly TICCMD_SIZE bytes.
void TicCmd_Write(const ticcmd_t& cmd, uint8_t* out);
ticcmd_t TicCmd_Read(const uint8_t* in);
