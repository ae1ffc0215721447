// The 17-byte packed tic command that demos and peers exchange.
#include <gtest/gtest.h>

#include "play/d_ticcmd.h"

TEST(TicCmd, PackedLayoutIsLittleEndianFieldByField) {
  ticcmd_t c;
  c.forwardmove = -50;
  c.sidemove = 40;
  c.angleturn = -1280;
  c.consistancy = 0x1234;
  c.chatchar = 'h';
  c.buttons = BT_ATTACK | BT_CHANGE | (3 << BT_WEAPONSHIFT);
  c.buttons2 = BT2_CONSOLESAVE;
  c.lookupdown = TicCmd_EncodeStep(-8);
  c.lookleftright = TicCmd_EncodeStep(-2);
  c.jump = 2;
  c.crouch = 1;
  c.lookupdown16step = TicCmd_EncodeStep(5);
  c.updown = -1;
  // Stored in 12 bits: -256 becomes 4096 - 256 = 3840, or 0x0F00, which goes out low byte first.
  c.lookupdown16 = TicCmd_EncodeFineLook(-256);
  uint8_t b[TICCMD_SIZE + 1];
  b[TICCMD_SIZE] = 0xAA;  // nothing is written beyond the 17 bytes
  TicCmd_Write(c, b);
  // As bytes, -50 is 0xCE, and -1280 is 0xFB00, written as 0x00 then 0xFB.
  const uint8_t want[TICCMD_SIZE] = {0xCE, 40,  0x00, 0xFB, 0x34, 0x12, 'h', 0x1D, 1,
                                     8,    14,  2,    1,    5,    0xFF, 0x00, 0x0F};
  for (int i = 0; i < TICCMD_SIZE; i++) EXPECT_EQ(b[i], want[i]) << "byte " << i;
  EXPECT_EQ(b[TICCMD_SIZE], 0xAA);

  const ticcmd_t r = TicCmd_Read(b);
  uint8_t again[TICCMD_SIZE];
  TicCmd_Write(r, again);
  for (int i = 0; i < TICCMD_SIZE; i++) EXPECT_EQ(again[i], want[i]) << "byte " << i;
  // Equal bytes alone would not show a lost sign, since a value read as unsigned can write the
  // same bytes back.
  EXPECT_EQ(r.angleturn, -1280);
  EXPECT_EQ(r.updown, -1);
}

TEST(TicCmd, StepsAndFineLookEncodings) {
  struct {
    int32_t step;
    uint8_t stored;
  } steps[] = {{0, 0}, {1, 1}, {2, 2}, {5, 5}, {7, 7}, {-1, 15}, {-2, 14}, {-4, 12}, {-5, 11}, {-8, 8}};
  // Steps are 4-bit two's complement, from -8 to 7: -5 is stored as 16 - 5 = 11.
  for (const auto& s : steps) {
    EXPECT_EQ(TicCmd_EncodeStep(s.step), s.stored) << s.step;
    EXPECT_EQ(TicCmd_DecodeStep(s.stored), s.step) << s.step;
  }
  struct {
    int32_t look;
    int16_t stored;
  } looks[] = {{0, 0}, {256, 256}, {1024, 1024}, {-1, 4095}, {-1024, 3072}, {-2048, 2048}};
  // A stored 2048 has the top one of the 12 bits set, so it decodes to -2048, the lowest look that
  // fits.
  for (const auto& l : looks) {
    EXPECT_EQ(TicCmd_EncodeFineLook(l.look), l.stored) << l.look;
    EXPECT_EQ(TicCmd_DecodeFineLook(l.stored), l.look) << l.look;
  }
}
