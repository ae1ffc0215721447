// Small images of the music converter's AdLib-era formats, for the tests
// and the fuzz seeds: banks, Creative Music Files, ROL, AdLib MUS, SOP and
// HERAD headers.
#pragma once

#include <string>
#include <vector>

#include "support/bytes.h"

namespace testsupport {

// A BNK bank of the given names, in the order given.
Bytes BnkFile(const std::vector<std::string>& names, uint16_t version = 1, const char* signature = "ADLIB-");
// An SND bank; a negative data offset stands for the right one.
Bytes SndFile(const std::vector<std::string>& names, int dataOffset = -1);
// The 36-byte CMF header and its count (and tempo for version 1.1).
Bytes CmfFile(uint16_t version, uint16_t instOffset, uint16_t musicOffset, uint16_t titleOffset, uint8_t count);
// The 182-byte ROL header.
Bytes RolHeader(uint16_t ticksPerBeat = 4);
// A whole ROL song: a tempo event, voice 0 with a leading rest and two
// notes, one timbre event of voice 0, every other track empty.
Bytes RolFile();
// An AdLib MUS file around the event data.
Bytes MusFile(const Bytes& events, uint32_t ticks, uint32_t commands, uint8_t ticksPerBeat = 240);
// A SOP file of the given tracks (the last is the control track) and three
// instruments of types 0, 12 and 11.
Bytes SopFile(const std::vector<Bytes>& tracks, uint8_t tempo = 120, uint8_t versionByte = 1);
// The 52-byte plain HERAD header.
Bytes HeradHeader(uint16_t instOffset, const std::vector<uint16_t>& slots, uint16_t speed = 0x0100);

}  // namespace testsupport
