// One player's input for one tic, in the field order of its 17-byte packed
// form (the network and demo writers write it field by field).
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
  int16_t lookupdown16 = 0;      // fine look
};
