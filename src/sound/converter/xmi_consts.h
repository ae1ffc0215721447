// The converter's vocabulary of MIDI: note names, General MIDI program,
// drum kit and percussion names, controller, system and meta event names,
// SysEx manufacturer names, and one-line descriptions of SysEx messages
// (Roland, with the MT-32 address map, and AdLib decoded field by field).
// Only the event grid reads these texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

extern const std::array<std::string, 128> XMI_InstrumentNames;
extern const std::array<std::string, 128> XMI_DrumKitNames;
extern const std::array<std::string, 128> XMI_DrumNoteNames;
extern const std::array<std::string, 128> XMI_ControllerNames;
extern const std::array<std::string, 16> XMI_SystemNames;
extern const std::array<std::string, 128> XMI_MetaNames;

// "C5" for 60: the pitch class, then the octave note div 12.
std::string XMI_NoteName(uint8_t note);
// The maker of a SysEx ID (first data byte in bits 0..7, the next two above
// it); idLength becomes 3 when the first byte is 0, else 1. Empty for an ID
// that is not in the table.
std::string XMI_ManufacturerName(uint32_t id, uint8_t& idLength);
// One line for the data bytes that follow a SysEx status byte (the closing
// 0xF7 included when the file had one).
std::string XMI_DescribeSysEx(const std::vector<uint8_t>& data);
// The decoders behind it; each expects the length that XMI_DescribeSysEx
// checks first (Roland at least 10 bytes, AdLib at least 5).
std::string XMI_DescribeRolandSysEx(const std::vector<uint8_t>& data);
std::string XMI_DescribeRolandData(const std::vector<uint8_t>& data);
std::string XMI_DescribeMT32Data(const std::vector<uint8_t>& data);
std::string XMI_DescribeAdLibSysEx(const std::vector<uint8_t>& data);
// Bytes as two upper-case hex digits each, with no separator.
std::string XMI_HexBytes(const uint8_t* data, size_t count);
