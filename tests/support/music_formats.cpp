/*
 * Writes small images of AdLib-era banks and songs, each function chaining field writes onto a
 * Bytes buffer. Sizes of names, events and tracks come from the arguments' contents, while
 * versions and the CMF and HERAD offsets are stored just as passed, so a test can build a header
 * that does not fit its data. RolFile continues the buffer that RolHeader returns.
 */
#include "support/music_formats.h"

namespace testsupport {

Bytes BnkFile(const std::vector<std::string>& names, uint16_t version, const char* signature) {
  Bytes b;
  const uint16_t n = uint16_t(names.size());
  // The header is 28 bytes if the signature has six characters, and a name record is 12, so two
  // names put the instrument data at 52.
  b.u16(version).str(signature).u16(n).u16(n).u32(28).u32(uint32_t(28 + 12 * n)).fill(8);
  for (uint16_t i = 0; i < n; i++) b.u16(i).u8(0).fixed(names[i], 9);
  for (uint16_t i = 0; i < n; i++) {
    b.u8(uint8_t(i & 1)).u8(uint8_t(6 + i));
    for (int j = 0; j < 28; j++) b.u8(uint8_t(i * 28 + j));
  }
  return b;
}

Bytes SndFile(const std::vector<std::string>& names, int dataOffset) {
  Bytes b;
  const uint16_t n = uint16_t(names.size());
  // The computed offset skips the 6-byte header and 9 bytes a name: 33 for three names. A given
  // offset changes this word only, not where the data lies.
  b.u16(1).u16(n).u16(uint16_t(dataOffset < 0 ? 6 + 9 * n : dataOffset));
  for (const std::string& nm : names) b.fixed(nm, 9);
  for (uint16_t i = 0; i < n; i++)
    for (int j = 0; j < 28; j++) b.u16(uint16_t(1000 * i + j));
  return b;
}

Bytes CmfFile(uint16_t version, uint16_t instOffset, uint16_t musicOffset, uint16_t titleOffset, uint8_t count) {
  Bytes b;
  b.str("CTMF").u16(version).u16(instOffset).u16(musicOffset).u16(48).u16(96).u16(titleOffset).u16(0).u16(0);
  b.fill(16);
  if (version == 0x0100) b.u8(count).u8(0);
  else b.u16(count).u16(120);
  return b;
}

Bytes RolHeader(uint16_t ticksPerBeat) {
  Bytes b;
  b.u32(0x40000).fixed("\\roll\\default", 40).u16(ticksPerBeat).u16(4).u16(48).u16(56).u8(0).u8(1);
  b.fill(90 + 38);
  return b;
}

Bytes RolFile() {
  Bytes b = RolHeader();
  b.fixed("Tempo", 15).f32(120.0f).u16(1).u16(8).f32(2.0f);
  for (int v = 0; v < 11; v++) {
    b.fixed("Voix", 15);
    // The 12 is the sum of the durations 2, 4 and 6 that follow, so they must change together.
    if (v == 0) b.u16(12).u16(0).u16(2).u16(60).u16(4).u16(62).u16(6);
    else b.u16(0);
    b.fixed("Timbre", 15).u16(v == 0 ? 1 : 0);
    if (v == 0) b.u16(0).fixed("piano", 9).u8(0).u16(3);
    b.fixed("Volume", 15).u16(0);
    b.fixed("Pitch", 15).u16(0);
  }
  return b;
}

Bytes MusFile(const Bytes& events, uint32_t ticks, uint32_t commands, uint8_t ticksPerBeat) {
  Bytes b;
  b.u16(1).u32(7).fixed("Tune", 30).u8(ticksPerBeat).u8(4).u32(ticks).u32(uint32_t(events.size())).u32(commands);
  b.fill(8).u8(1).u8(2).u16(120).fill(8).append(events);
  return b;
}

Bytes SopFile(const std::vector<Bytes>& tracks, uint8_t tempo, uint8_t versionByte) {
  Bytes b;
  b.str("sopepos").u8(0).u8(versionByte).u8(0).fixed("f.sop", 13).fixed("", 31).u8(0).u8(0).u8(24).u8(0).u8(4);
  // The stored count leaves out the control track, so tracks must hold at least that one. Three
  // tracks store 2, then the channel bytes 0 and 1.
  b.u8(tempo).fixed("c", 13).u8(uint8_t(tracks.size() - 1)).u8(3).u8(0);
  for (size_t i = 0; i + 1 < tracks.size(); i++) b.u8(uint8_t(i));
  b.u8(0).fixed("a", 8).fixed("long a", 19).fill(22, 1);
  b.u8(12).fixed("b", 8).fixed("long b", 19);
  b.u8(11).fixed("c", 8).fixed("long c", 19);
  for (const Bytes& t : tracks) b.u16(0).u32(uint32_t(t.size())).append(t);
  return b;
}

Bytes HeradHeader(uint16_t instOffset, const std::vector<uint16_t>& slots, uint16_t speed) {
  Bytes b;
  b.u16(instOffset);
  // The header has 21 slots: missing ones become zero, further ones are dropped.
  for (size_t i = 0; i < 21; i++) b.u16(i < slots.size() ? slots[i] : 0);
  b.u16(0).u16(0).u16(0).u16(speed);
  return b;
}

}  // namespace testsupport
