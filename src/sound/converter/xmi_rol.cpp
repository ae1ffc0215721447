// AdLib ROL files: a header, a tempo track and four tracks for each of the
// eleven voices (notes, timbres, volumes, pitches), read into 45 song
// tracks; the instruments travel in a BNK bank beside the file.
#include <algorithm>

#include "sound/converter/xmi_bank.h"
#include "sound/converter/xmi_bytes.h"
#include "sound/converter/xmi_core.h"

namespace {

constexpr uint32_t kROLVersion = 0x40000;
const char* const kROLSignature = "\\roll\\default";

// Wraps ROL data in a sequencer-specific meta event (FF 7F) so it can travel as an ordinary song
// event. Data[0] holds the kind (0 tempo, 1 to 3 the voice's timbre, volume and pitch tracks) and
// the raw file bytes follow, which is why the writer starts at Data[1].
Command ROLMeta(uint8_t kind, const std::vector<uint8_t>& payload) {
  Command c;
  c.Status = 0xFF;
  c.Data1 = 0x7F;
  c.Data.push_back(kind);
  for (uint8_t byte : payload) c.Data.push_back(byte);
  c.Length = c.Data.size();
  return c;
}

// Note 0 is a rest in ROL; it becomes velocity 0, which MIDI treats as a note off.
Command ROLNote(int voice, uint8_t note) {
  Command c;
  c.Status = uint8_t(0x90 + voice);
  c.Data1 = note;
  c.Data2 = note ? 127 : 0;
  return c;
}

uint16_t Cap16(uint64_t v) { return v > 0xFFFF ? 0xFFFF : uint16_t(v); }

}  // namespace

bool TXMICore::ReadROL(TXMIMemStream& s, const std::string& fileName) {
  AddToLog("[*] Reading AdLib ROL file...");
  const std::vector<uint8_t>& file = s.Bytes();
  // 182 bytes is the fixed header, so the header reads below cannot run short.
  if (file.size() < 182) {
    AddToLog("[-] Error: Wrong file size.");
    return false;
  }
  XMIByteReader r(file);
  const uint32_t version = r.U32();
  if (version != kROLVersion) {
    AddToLog("[-] Error: Wrong file version.");
    return false;
  }
  const std::string signature = r.Text(40);
  if (signature != kROLSignature) {
    AddToLog("[-] Error: Wrong file header.");
    return false;
  }
  const uint16_t ticksPerBeat = r.U16();
  XMI_SetPropInt("ROL_Version", version);
  XMI_SetPropStr("ROL_Signature", signature);
  XMI_SetPropInt("ROL_TicksPerBeat", ticksPerBeat);
  // A song without ticks per beat takes the AdLib default of 240.
  XMI_SetPropInt("InitTempo", 60000000 / (ticksPerBeat ? ticksPerBeat : 240));
  XMI_SetPropInt("ROL_BeatPerMeasure", r.U16());
  XMI_SetPropInt("ROL_ScaleY", r.U16());
  XMI_SetPropInt("ROL_ScaleX", r.U16());
  r.U8();
  XMI_SetPropInt("ROL_Melodic", r.U8());
  r.Seek(182);

  // The old tracks go only after the header has passed its checks; an error further down leaves
  // the tracks read so far.
  Tracks.clear();
  auto readTimed = [&](Chunk& trk, uint8_t kind, size_t payload) {
    const uint16_t count = r.U16();
    for (size_t i = 0; i < count && r.Ok(); i++) {
      const uint16_t time = r.U16();
      Command c = ROLMeta(kind, r.Bytes(payload));
      c.Ticks = time;
      trk.Commands.push_back(std::move(c));
    }
    // The file stores absolute times while the song keeps deltas. An empty track passes -1 as the
    // last index.
    ConvertEventTimes(false, trk.Commands, ptrdiff_t(trk.Commands.size()) - 1);
  };
  for (int t = 0; t < 45 && !r.AtEnd(); t++) {
    Tracks.emplace_back();
    Chunk& trk = Tracks.back();
    trk.Title = r.Text(15);
    if (t == 0) {
      const float basic = r.F32();
      XMI_SetPropFloat("ROL_BasicTempo", basic);
      // With InitTempo set to 60000000 / ticks per beat, this division gives the right speed: at
      // tempo 120 and 4 ticks per beat, 15000000 us / 120 is 125000 us a tick, or 8 ticks a
      // second.
      XMI_SetPropInt("Division", XMI_Round(basic));
      readTimed(trk, 0, 4);
    } else if ((t - 1) % 4 == 0) {
      const int voice = (t - 1) / 4;
      // The count is the voice's total length in ticks, not a number of notes, so each duration is
      // taken off it.
      uint16_t remaining = r.U16();
      std::vector<uint16_t> durations;
      while (remaining != 0 && r.Ok()) {
        const uint16_t note = r.U16();
        const uint16_t duration = r.U16();
        if (!r.Ok()) break;
        trk.Commands.push_back(ROLNote(voice, uint8_t(note)));
        durations.push_back(duration);
        remaining = uint16_t(remaining - duration);
      }
      if (!trk.Commands.empty()) {
        // A duration belongs to its note, but a delta to the event after it, so a closing rest is
        // added and durations move one place on. Notes 60 for 10 ticks and 62 for 20 become 60 at
        // delta 0, 62 at 10 and the rest at 20.
        trk.Commands.push_back(ROLNote(voice, 0));
        for (size_t i = 1; i < trk.Commands.size(); i++) trk.Commands[i].Ticks = durations[i - 1];
        while (!trk.Commands.empty() && trk.Commands[0].Data1 == 0) DeleteEvent(t, 0, true);
      }
    } else {
      const int kind = (t - 1) % 4;
      readTimed(trk, uint8_t(kind), kind == 1 ? 12 : 4);
    }
    if (!r.Ok()) {
      AddToLog("[-] Error: Unexpected end of file in track " + std::to_string(t) + ".");
      return false;
    }
  }

  AddToLog("[*] Looking for instrument bank file...");
  std::string bank = XMI_ChangeFileExt(fileName, ".bnk");
  bool found = XMI_LoadBNK(bank);
  if (!found) {
    bank = XMI_ExtractFilePath(fileName) + "standard.bnk";
    found = XMI_LoadBNK(bank);
  }
  AddToLog(found ? "[*] Loaded instrument bank: " + bank : "[*] Instrument bank file not found.");
  // A missing bank is only logged; the song still loads.
  XMI_SetPropInt("MIDIType", 1);
  LogReadSummary("[*] Information:");
  return true;
}

bool TXMICore::WriteROL(TXMIMemStream& s, const std::string& fileName) {
  AddToLog("[*] Writing AdLib ROL file...");
  uint32_t version;
  if (!XMI_GetPropDWord("ROL_Version", version)) version = kROLVersion;
  s.WriteU32LE(version);
  std::string signature;
  if (!XMI_GetPropStr("ROL_Signature", signature)) signature = kROLSignature;
  XMI_WriteTextField(s, signature, 39, 40);
  auto word = [](const char* key, uint16_t fallback) {
    uint16_t v;
    return XMI_GetPropWord(key, v) ? v : fallback;
  };
  s.WriteU16LE(word("ROL_TicksPerBeat", 4));
  s.WriteU16LE(word("ROL_BeatPerMeasure", 4));
  s.WriteU16LE(word("ROL_ScaleY", 48));
  s.WriteU16LE(word("ROL_ScaleX", 56));
  s.WriteByte(0);
  uint8_t melodic;
  s.WriteByte(XMI_GetPropByte("ROL_Melodic", melodic) ? melodic : 0);
  // The header so far is 54 bytes; 90 hold the 45 counters patched in at the end and 38 pad it to
  // 182.
  const std::vector<uint8_t> reserved(90 + 38, 0);
  s.Write(reserved.data(), reserved.size());

  uint16_t counters[45] = {};
  // Writes the events of a timed track with absolute times capped to 16
  // bits, `payload` data bytes after the kind byte.
  auto writeTimed = [&](std::vector<Command>& evs, size_t payload, uint16_t& counter) {
    // evs is the song's own list, so cutting, capping and padding here change the song in memory
    // as well.
    if (evs.size() > 0xFFFF) evs.resize(0xFFFF);
    counter = uint16_t(evs.size());
    s.WriteU16LE(counter);
    ConvertEventTimes(true, evs, ptrdiff_t(evs.size()) - 1);
    for (Command& ev : evs) {
      // Times past 65535 all become 65535, so those events end up with delta 0 between them.
      ev.Ticks = Cap16(ev.Ticks);
      s.WriteU16LE(uint16_t(ev.Ticks));
      if (ev.Data.size() < payload + 1) ev.Data.resize(payload + 1, 0);
      s.Write(ev.Data.data() + 1, payload);
    }
    ConvertEventTimes(false, evs, ptrdiff_t(evs.size()) - 1);
  };

  for (size_t t = 0; t < 45 && t < Tracks.size(); t++) {
    Chunk& trk = Tracks[t];
    XMI_WriteTextField(s, trk.Title, 14, 15);
    std::vector<Command>& evs = trk.Commands;
    if (t == 0) {
      double basic;
      if (!XMI_GetPropFloat("ROL_BasicTempo", basic) && !XMI_GetPropFloat("Division", basic)) basic = 120.0;
      XMI_WriteF32LE(s, float(basic));
      writeTimed(evs, 4, counters[44]);
    } else if ((t - 1) % 4 == 0) {
      const size_t voice = (t - 1) / 4;
      uint64_t sum = 0;
      for (const Command& ev : evs) sum += ev.Ticks;
      const uint16_t total = Cap16(sum);
      counters[voice] = total;
      s.WriteU16LE(total);
      if (total != 0 && !evs.empty()) {
        // The silence before the first event has no event of its own, so it is written as a rest.
        if (evs[0].Ticks != 0) {
          s.WriteU16LE(0);
          s.WriteU16LE(Cap16(evs[0].Ticks));
        }
        // The reverse of the reader's shift: each note takes the next event's delta as its
        // duration. The last event only closes the note before it and is not written itself.
        for (size_t i = 0; i + 1 < evs.size(); i++) {
          s.WriteU16LE(evs[i].Data1);
          s.WriteU16LE(Cap16(evs[i + 1].Ticks));
        }
      }
    } else {
      const size_t voice = (t - 1) / 4, kind = (t - 1) % 4;
      // Counters are grouped by kind, not by track: 0 to 10 hold the voices' tick totals, 11 to 21
      // the timbre counts, 22 to 32 volume, 33 to 43 pitch and 44 tempo. Voice 2's volume count is
      // 2 * 11 + 2 = 24.
      writeTimed(evs, kind == 1 ? 12 : 4, counters[kind * 11 + voice]);
    }
  }
  // Counters of tracks the song lacks stay 0.
  for (size_t i = 0; i < 45; i++) XMI_PatchU16LE(s, 54 + 2 * i, counters[i]);
  s.Seek(s.Size());

  AddToLog("[*] Saving instrument bank file...");
  const std::string bank = XMI_ChangeFileExt(fileName, ".bnk");
  // A bank that fails to save is logged, yet the song still counts as written.
  AddToLog(XMI_SaveBNK(bank) ? "[*] Saved instrument bank: " + bank : "[-] Failed to save instrument bank file.");
  return true;
}
