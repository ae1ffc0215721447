// Pieces shared by the conversions among the AdLib dialects and standard
// MIDI: the drum mapping of the rhythm channels, event builders and the
// editing steps every conversion uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/converter/xmi_core.h"

// Moves a drum event of the AdLib rhythm channels 6..10 (CMF: 11..15) to
// channel 9 with the General MIDI note of its drum; other events stay.
void XMI_ConvertAdLibDrums(Command& ev);
void XMI_ConvertCMFDrums(Command& ev);

Command XMI_MakeController(uint8_t channel, uint8_t controller, uint8_t value);
Command XMI_MakeMetaText(uint8_t type, const std::string& text);
Command XMI_MakeEndOfTrack();
Command XMI_MakeTempo(uint64_t microseconds);
// An AdLib meta event: 00 00 3F 00, the kind, then the payload.
Command XMI_MakeAdLibMeta(uint8_t kind, const std::vector<uint8_t>& payload);
// The AdLib instrument event (kind 1): the channel and 28 instrument bytes.
Command XMI_MakeAdLibInstrument(uint8_t channel, const uint8_t* instrument);
// The MUS tempo: SysEx 7F 00 i f F7, a multiplier i + f/128.
bool XMI_IsMUSTempo(const Command& ev);
double XMI_MUSTempoFactor(const Command& ev);
Command XMI_MakeMUSTempo(double factor);

// Inserts `ev` before event i, handing it event i's delta (event i gets 0);
// i then points at the same event as before.
void XMI_InsertBefore(std::vector<Command>& evs, size_t& i, Command ev);
// The pitch-bend range sequences of channels 0..5 (melodic: 0..8) at `at`.
void XMI_InsertPitchBendRanges(std::vector<Command>& evs, size_t at, uint8_t range, bool melodic);
// Every non-zero delta times the factor, rounded halves to even.
void XMI_ScaleDeltas(std::vector<Command>& evs, double factor);
