// The converter's MIDI vocabulary: tables, note and maker names, and the
// SysEx descriptions.
#include <gtest/gtest.h>

#include "sound/converter/xmi_consts.h"

namespace {

using V = std::vector<uint8_t>;

// A Roland message: 0x41, device, model, command, address, payload, then
// its checksum (right or not) and 0xF7.
V Roland(uint8_t model, uint8_t command, uint32_t address, const V& payload, bool goodSum = true) {
  // The address is split into three bytes, highest first, and starts at index 4, after the maker,
  // device, model and command bytes.
  V d = {0x41, 0x10, model, command, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)};
  d.insert(d.end(), payload.begin(), payload.end());
  unsigned sum = 0;
  // The checksum covers address and payload, not the four bytes before them. For address 100000
  // with data 01 02 the sum is 0x13, and (256 - 19) & 0x7F gives 0x6D. Flipping the lowest bit
  // makes 0x6C, a wrong sum that is still a valid 7-bit data byte.
  for (size_t i = 4; i < d.size(); i++) sum += d[i];
  d.push_back(uint8_t(((256 - (sum & 0xFF)) & 0x7F) ^ (goodSum ? 0 : 1)));
  d.push_back(0xF7);
  return d;
}

TEST(XmiConsts, TablesAndNoteNames) {
  EXPECT_EQ(XMI_InstrumentNames[0], "Acoustic Grand Piano");
  EXPECT_EQ(XMI_InstrumentNames[77], "Skakuhachi");
  EXPECT_EQ(XMI_InstrumentNames[127], "Gunshot");
  EXPECT_EQ(XMI_DrumKitNames[25], "TR-808");
  EXPECT_EQ(XMI_DrumKitNames[127], "CM-64/CM-32L");
  EXPECT_EQ(XMI_DrumKitNames[1], "Unknown");
  // Notes 24 and 88 lie just outside the named drum notes and 25 and 87 just inside, so a table
  // shifted by one entry fails here.
  EXPECT_EQ(XMI_DrumNoteNames[24], "Undefined");
  EXPECT_EQ(XMI_DrumNoteNames[25], "Snare Roll");
  EXPECT_EQ(XMI_DrumNoteNames[35], "Acoustic Bass Drum");
  EXPECT_EQ(XMI_DrumNoteNames[87], "Open Surdo");
  EXPECT_EQ(XMI_DrumNoteNames[88], "Undefined");
  // Controllers 32 to 63 are the low halves of 0 to 31, so 45 is named after 13 and 51 after 19.
  // Undefined ones show their number in hex: 20 is [14], and 41 is [29] LSB.
  struct {
    int n;
    const char* name;
  } controllers[] = {{0, "Bank Select"},       {9, "Undefined [09]"},  {10, "Panning"},
                     {19, "General Purpose 4"}, {20, "Undefined [14]"}, {32, "Bank Select LSB"},
                     {41, "Undefined [29] LSB"}, {45, "Effect 2 LSB"},  {51, "General Purpose 4 LSB"},
                     {63, "Undefined [3F] LSB"}, {64, "Sustain SW"},    {83, "General Purpose 8"},
                     {116, "Loop Start (XMI)"}, {119, "Undefined [77]"}, {127, "Poly Mode On"}};
  for (const auto& c : controllers) EXPECT_EQ(XMI_ControllerNames[size_t(c.n)], c.name) << c.n;
  EXPECT_EQ(XMI_SystemNames[7], "End of SysEx (EOX)");
  EXPECT_EQ(XMI_SystemNames[13], "Undefined [D]");
  // The index is the decimal meta type: 47 is 0x2F.
  EXPECT_EQ(XMI_MetaNames[47], "End Of Track");
  EXPECT_EQ(XMI_MetaNames[8], "Undefined [08]");
  EXPECT_EQ(XMI_MetaNames[127], "Sequencer-Specific");
  EXPECT_EQ(XMI_NoteName(0), "C0");
  // The octave is the note divided by 12, counted from 0, so 60 is C5 here, not C4 as in some
  // other conventions. 127 is 10 * 12 + 7, hence G10.
  EXPECT_EQ(XMI_NoteName(60), "C5");
  EXPECT_EQ(XMI_NoteName(61), "C#5");
  EXPECT_EQ(XMI_NoteName(127), "G10");
}

TEST(XmiConsts, ManufacturerIds) {
  uint8_t len = 0;
  EXPECT_EQ(XMI_ManufacturerName(0x41, len), "Roland");
  EXPECT_EQ(len, 1);
  // A long ID holds its message bytes with the first one lowest: 00 00 3F becomes 0x3F0000. A
  // lowest byte of 0 therefore marks a three-byte ID, and the length tells the caller how many
  // bytes to skip.
  EXPECT_EQ(XMI_ManufacturerName(0x3F0000, len), "Ad Lib");
  EXPECT_EQ(len, 3);
  EXPECT_EQ(XMI_ManufacturerName(0x7E, len), "Universal Non-Real Time");
  EXPECT_EQ(XMI_ManufacturerName(0x7F, len), "Universal Real Time");
  EXPECT_EQ(XMI_ManufacturerName(0x7D, len), "Non-Commercial");
  // No name for the first byte 0x80 and above, for the third byte 0x80 and
  // above in the group 00 01, and for IDs not in the table; the length is
  // set all the same.
  len = 0;
  EXPECT_EQ(XMI_ManufacturerName(0x90, len), "");
  EXPECT_EQ(len, 1);
  // These are the message bytes 00 01 80, so the third byte is the one out of range.
  EXPECT_EQ(XMI_ManufacturerName(0x800100, len), "");
  EXPECT_EQ(len, 3);
  EXPECT_EQ(XMI_ManufacturerName(0x7F7F00, len), "");
}

TEST(XmiConsts, SysExDescriptions) {
  // Each row pairs a message, without its leading 0xF0, with the whole expected text. Numbers of
  // several bytes are read as plain 8-bit digits: opcode 01 05 is 1 * 256 + 5 = 261, and so is the
  // Roland read size 00 01 05. Stored offsets are taken out of the text: key shift 24, fine tune
  // 50 and pan 7 all show as 0, and rhythm timbre 70 as drum 6. The display text loses its blanks
  // at both ends.
  struct Case {
    V data;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{0x41}, "Manufacturer = Roland"},
      {{0x43, 0x10, 0x4C, 0xF7}, "Manufacturer = Yamaha, data = 104CF7"},
      {{0x00, 0x7F, 0x7E, 0x01}, "Data = 007F7E01"},
      {{0x00, 0x00, 0x3F, 0x00, 0x02, 0x01}, "Ad Lib, card mode = percussive"},
      {{0x00, 0x00, 0x3F, 0x00, 0x02, 0x00}, "Ad Lib, card mode = melodic"},
      {{0x00, 0x00, 0x3F, 0x00, 0x02}, "Ad Lib, card mode (incomplete)"},
      {{0x00, 0x00, 0x3F, 0x00, 0x03, 0x00}, "Ad Lib, pitch bend multiplier = 1"},
      {{0x00, 0x00, 0x3F, 0x00, 0x03, 0x20}, "Ad Lib, pitch bend multiplier = 12"},
      {{0x00, 0x00, 0x3F, 0x01, 0x05, 0xAA, 0xF7}, "Ad Lib, opcode = 261, data = AAF7"},
      {{0x00, 0x00, 0x3F, 0x00, 0x01, 0x00}, "Ad Lib, load patch (incomplete)"},
      {{0x00, 0x00, 0x3F, 0x00}, "Manufacturer = Ad Lib, data = 00"},
      {Roland(0x16, 0x12, 0x100000, {0x01, 0x02}), "Roland MT-32, write to 100000 (System Area) data 0102, checksum ok"},
      {Roland(0x16, 0x12, 0x100000, {0x01, 0x02}, false),
       "Roland MT-32, write to 100000 (System Area) data 0102, checksum wrong"},
      {Roland(0x42, 0x12, 0x40007F, {0x00, 0x41}), "Roland SCC-1/SC-88, device = 10h, write to 40007F data 0041, checksum ok"},
      {Roland(0x14, 0x11, 0x000102, {0x00, 0x01, 0x05}), "Roland D-50, device = 10h, read from 000102 size 261, checksum ok"},
      {Roland(0x33, 0x40, 0x010203, {0x09, 0x08}),
       "Roland model 33h, device = 10h, command = 64, address = 010203 data = 0908, checksum ok"},
      {Roland(0x16, 0x12, 0x200000, {' ', 'H', 'i', ' ', ' '}), "Roland MT-32, write LCD: \"Hi\", checksum ok"},
      {Roland(0x16, 0x12, 0x090000, {0x01, 0x02}), "Roland MT-32, write to 090000 data 0102, checksum ok"},
      {Roland(0x16, 0x11, 0x7F0000, {0x00, 0x00, 0x10}),
       "Roland MT-32, read from 7F0000 (All Parameters Reset) size 16, checksum ok"},
      // Patch memory #1 and rhythm set-up #2 at their entry starts.
      {Roland(0x16, 0x12, 0x050008, {0x01, 0x05, 24, 50, 12, 0, 1}),
       "Roland MT-32, write patch #1, timbre #5 (group B), key shift 0, fine tune 0, bend range 12, "
       "assign mode POLY1, reverb ON, checksum ok"},
      {Roland(0x16, 0x12, 0x030118, {70, 1, 7, 0}),
       "Roland MT-32, write rhythm #2, timbre #6 (drum), out 1, pan 0, reverb OFF, checksum ok"},
      // Too short for its patch fields: the plain form, with the area.
      {Roland(0x16, 0x12, 0x050008, {0x01}), "Roland MT-32, write to 050008 (Patch Memory #1) data 01, checksum ok"},
      {Roland(0x16, 0x12, 0x080200, {'P', 'i', 'a', 'n', 'o', ' ', ' ', ' ', ' ', ' ', 1, 2, 3, 1}),
       "Roland MT-32, write timbre #1, tone name: \"Piano\", pt 1,2 = 1, pt 3,4 = 2, pt mute = 3, "
       "env. mode = no sustain, checksum ok"},
  };
  // The texts are compared whole, so a change of wording or punctuation in the describer needs the
  // same change in the table.
  for (const Case& c : cases) EXPECT_EQ(XMI_DescribeSysEx(c.data), c.text);

  // A complete patch message is six bytes of header and 28 parameters. The parameters count up
  // from 0, so each printed number is also its position.
  V patch = {0x00, 0x00, 0x3F, 0x00, 0x01, 0x02};
  for (int i = 0; i < 28; i++) patch.push_back(uint8_t(i));
  // The modulator gets parameters 0 to 12 and the carrier 13 to 25; the last two, 26 and 27, are
  // split between them and printed at the end of each list. The channel is stored from 0 and shown
  // from 1, so byte 2 reads as 3.
  EXPECT_EQ(XMI_DescribeSysEx(patch),
            "Ad Lib, load patch, chn = 3, mod = [0 1 2 3 4 5 6 7 8 9 10 11 12 26], "
            "car = [13 14 15 16 17 18 19 20 21 22 23 24 25 27]");
}

}  // namespace
