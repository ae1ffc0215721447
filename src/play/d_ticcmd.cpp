/*
 * Packs a ticcmd_t into bytes at fixed offsets and back, whatever the host's byte order or struct
 * padding. TicCmd_Write copies fields as they are, so steps and fine looks have to be encoded
 * beforehand. An offset changed in TicCmd_Write has to change in TicCmd_Read too.
 */
#include "play/d_ticcmd.h"

namespace {

// Low byte first: -2 is written as FE FF.
void PutInt16(uint8_t* p, int16_t v) {
  const uint16_t u = uint16_t(v);
  p[0] = uint8_t(u & 0xFF);
  p[1] = uint8_t(u >> 8);
}

int16_t GetInt16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

}  // namespace

uint8_t TicCmd_EncodeStep(int32_t step) { return uint8_t(step & 15); }

// Stored values 8 to 15 are the negative half: -3 is kept as 13 and comes back as 13 - 16.
int32_t TicCmd_DecodeStep(uint8_t stored) {
  const int32_t v = stored & 15;
  return v >= 8 ? v - 16 : v;
}

int16_t TicCmd_EncodeFineLook(int32_t look) {
  int32_t v = look % 4096;
  // The remainder keeps the sign of `look`, so -1 is lifted to 4095.
  if (v < 0) v += 4096;
  return int16_t(v);
}

// Gives -2048 to 2047: 4095 comes back as -1.
int32_t TicCmd_DecodeFineLook(int16_t stored) {
  const int32_t v = stored & 4095;
  return v >= 2048 ? v - 4096 : v;
}

void TicCmd_Write(const ticcmd_t& cmd, uint8_t* out) {
  out[0] = uint8_t(cmd.forwardmove);
  out[1] = uint8_t(cmd.sidemove);
  PutInt16(out + 2, cmd.angleturn);
  PutInt16(out + 4, cmd.consistancy);
  out[6] = cmd.chatchar;
  out[7] = cmd.buttons;
  out[8] = cmd.buttons2;
  out[9] = cmd.lookupdown;
  out[10] = cmd.lookleftright;
  out[11] = cmd.jump;
  out[12] = cmd.crouch;
  out[13] = cmd.lookupdown16step;
  out[14] = uint8_t(cmd.updown);
  PutInt16(out + 15, cmd.lookupdown16);
}

ticcmd_t TicCmd_Read(const uint8_t* in) {
  ticcmd_t cmd;
  cmd.forwardmove = int8_t(in[0]);
  cmd.sidemove = int8_t(in[1]);
  cmd.angleturn = GetInt16(in + 2);
  cmd.consistancy = GetInt16(in + 4);
  cmd.chatchar = in[6];
  cmd.buttons = in[7];
  cmd.buttons2 = in[8];
  cmd.lookupdown = in[9];
  cmd.lookleftright = in[10];
  cmd.jump = in[11];
  cmd.crouch = in[12];
  cmd.lookupdown16step = in[13];
  cmd.updown = int8_t(in[14]);
  cmd.lookupdown16 = GetInt16(in + 15);
  return cmd;
}
