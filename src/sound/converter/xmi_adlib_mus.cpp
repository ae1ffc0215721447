// AdLib MUS and IMS files: a 70-byte header and one MIDI-like event stream
// with AdLib delays; MUS keeps its instruments in an SND bank beside the
// file, IMS in a list of names after the events.
#include "Base/d_pelkor_strings.h"
#include "sound/converter/xmi_bank.h"
#include "sound/converter/xmi_bytes.h"
#include "sound/converter/xmi_core.h"

namespace {

// The number of commands a MUS header counts: every event, plus one for
// each 0xF8 byte its delay needs.
uint32_t MUSCommandCount(const std::vector<Command>& evs) {
  // The sum is kept in 64 bits and cut to the 32-bit header field on return. An event after a
  // delay of 500 ticks counts as 3: itself plus 500 / 240 = 2.
  uint64_t n = evs.size();
  for (const Command& ev : evs) n += ev.Ticks / 240;
  return uint32_t(n);
}

// ReadMUS compares this total with the header and WriteMUS stores it there, so both sides must sum
// the same way.
uint32_t TickSum(const std::vector<Command>& evs) {
  uint64_t sum = 0;
  for (const Command& ev : evs) sum += ev.Ticks;
  return uint32_t(sum);
}

}  // namespace

// Each pass appends one event: its delay, its status (explicit or inherited), then the data that
// status calls for. An event cut off before its status byte is removed again; one cut off inside
// its data stays in the list.
void TXMICore::ParseMUSEvents(TXMIMemStream& s, int track) {
  if (track < 0 || track >= int(Tracks.size())) return;
  std::vector<Command>& evs = Tracks[size_t(track)].Commands;
  bool seenStatus = false;
  uint8_t last = 0;  // the byte read just before
  auto stopIncomplete = [&]() {
    AddToLog("[-] Error: Incomplete event (end of track reached).");
    evs.pop_back();
    AddToLog("[+] Fixed.");
  };
  while (!s.AtEnd()) {
    // Added before its delay is read, so that stopIncomplete can pop exactly this unfinished
    // event.
    evs.emplace_back();
    int err;
    uint64_t delay = XMI_ReadMUSDelay(s, err);
    if (err != XMI_READ_OK) return stopIncomplete();
    evs.back().Ticks = delay;
    const size_t at = s.Position();
    uint8_t b;
    if (!s.ReadByte(b)) return stopIncomplete();
    last = b;
    Command& ev = evs.back();
    if (b >= 0x80) {
      ev.Status = b;
      seenStatus = true;
    } else if (seenStatus) {
      // Without a status byte the previous event's status applies; seenStatus ensures there is
      // such an event, so the index is valid. The byte just read is already the first data byte,
      // hence the step back.
      ev.Status = evs[evs.size() - 2].Status;
      ev.RunningStatus = true;
      s.StepBack();
    } else {
      // The event stays in the list with its delay, so later events keep their place in time.
      AddToLog("[-] Error: Status byte expected at offset " + std::to_string(at) + ".");
      continue;
    }
    const uint8_t st = ev.Status;
    // Reads one data byte; channel data above 127 is clamped to 127. At the end of the track the
    // field takes the byte read just before, so a stream ending in 90 3C gives Data2 = 0x3C.
    auto data = [&](uint8_t& field, bool channel) {
      const size_t pos = s.Position();
      uint8_t v;
      if (!s.ReadByte(v)) {
        AddToLog("[-] Error: Incomplete event (end of track reached).");
        field = last;
        return;
      }
      last = v;
      if (channel && v > 0x7F) {
        AddToLog("[-] Error: Parameter greater than 127 at offset " + std::to_string(pos) + ".");
        v = 0x7F;
      }
      field = v;
    };
    const uint8_t hi = st & 0xF0;
    if (hi == 0x80 || hi == 0x90 || hi == 0xB0) {
      data(ev.Data1, true);
      data(ev.Data2, true);
    } else if (hi == 0xA0) {
      data(ev.Data1, true);
      // A0 carries a single data byte in this stream, so Data2 gets a fixed value, which
      // WriteMUSEvents leaves out again.
      ev.Data2 = 64;
    } else if (hi == 0xC0 || hi == 0xD0) {
      data(ev.Data1, true);
    } else if (hi == 0xE0) {
      data(ev.Data1, true);
      data(ev.Data2, true);
      // The low seven bits come first: the bytes 00 40 give 0 + 64 * 128 = 8192.
      ev.Value = ev.Data1 + uint64_t(ev.Data2) * 128;
    } else if (st == 0xF0) {
      for (;;) {
        uint8_t v;
        if (!s.ReadByte(v)) {
          AddToLog("[-] Error: Incomplete event data (end of track reached).");
          break;
        }
        // The closing F7 is stored too and counts in Length.
        ev.Data.push_back(v);
        if (v == 0xF7) break;
      }
      ev.Length = ev.Data.size();
    } else if (st == 0xF1 || st == 0xF3) {
      data(ev.Data1, false);
    } else if (st == 0xF2) {
      data(ev.Data1, false);
      data(ev.Data2, false);
      // Here the high part comes first, the reverse of the E0 order; WriteMUSEvents splits Value
      // in the same way.
      ev.Value = uint64_t(ev.Data1) * 128 + ev.Data2;
    } else if (st == 0xFF) {
      if (!ParseSystemEvent(s, track, false)) return;
    }
  }
}

// Only a file shorter than the header or a version other than 1 makes this fail. Wrong totals, a
// truncated stream and missing instruments are logged, and reading goes on.
bool TXMICore::ReadMUS(TXMIMemStream& s, const std::string& fileName) {
  const bool ims = FileKind == "ims";
  AddToLog(ims ? "[*] Reading AdLib IMS file..." : "[*] Reading AdLib MUS file...");
  const std::vector<uint8_t>& file = s.Bytes();
  if (file.size() < 70) {
    AddToLog("[-] Error: Wrong file size.");
    return false;
  }
  XMIByteReader r(file);
  const uint16_t version = r.U16();
  if (version != 1) {
    AddToLog("[-] Error: Wrong file version.");
    return false;
  }
  XMI_SetPropInt("MUS_Version", version);
  XMI_SetPropDWord("MUS_ID", r.U32());
  const std::string tune = r.Text(30);
  XMI_SetPropStr("MUS_TuneName", tune);
  const uint8_t ticksPerBeat = r.U8();
  XMI_SetPropInt("MUS_TicksPerBeat", ticksPerBeat);
  // With basicTempo as the Division, a tick lasts 60000000 / (ticksPerBeat * basicTempo)
  // microseconds: 240 ticks per beat at tempo 120 give 250000 / 120, about 2083. A zero count is
  // replaced by 240 to avoid dividing by zero.
  XMI_SetPropDWord("InitTempo", 60000000u / (ticksPerBeat ? ticksPerBeat : 240u));
  XMI_SetPropInt("MUS_BeatPerMeasure", r.U8());
  const uint32_t totalTicks = r.U32();
  uint64_t dataSize = r.U32();
  const uint32_t commands = r.U32();
  // Skips bytes 50 to 57, which WriteMUS fills with zeros.
  r.Seek(58);
  XMI_SetPropInt("MUS_Percussive", r.U8());
  XMI_SetPropInt("MUS_PitchBendRange", r.U8());
  const uint16_t basicTempo = r.U16();
  XMI_SetPropInt("MUS_BasicTempo", basicTempo);
  XMI_SetPropInt("SMPTE", 0);
  XMI_SetPropInt("Division", basicTempo);

  // In an IMS file the name list follows the events, so extra bytes are expected there. The 64-bit
  // dataSize keeps the sum from wrapping, and the clamp below keeps the event slice inside the
  // file.
  if (70 + dataSize < file.size() && !ims) {
    AddToLog("[*] Warning: File has some excess data.");
  } else if (70 + dataSize > file.size()) {
    AddToLog("[*] Warning: File seems to be truncated.");
    dataSize = file.size() - 70;
  }
  Tracks.clear();
  Tracks.emplace_back();
  Tracks[0].Title = tune;
  TXMIMemStream data(file.data() + 70, size_t(dataSize));
  ParseMUSEvents(data, 0);
  const std::vector<Command>& evs = Tracks[0].Commands;
  AddToLog("[+] " + std::to_string(evs.size()) + " events found.");
  XMI_SetPropInt("MIDIType", 0);
  if (TickSum(evs) != totalTicks)
    AddToLog("[*] Warning: Defined number of ticks in the header doesn't correspond actual number of ticks.");
  if (MUSCommandCount(evs) != commands)
    AddToLog(
        "[*] Warning: Defined number of commands in the header doesn't correspond actual number of commands.");

  if (!ims) {
    AddToLog("[*] Looking for instrument bank file...");
    // Banks named after the song come first, then whatever banks lie in its folder; the first one
    // that loads wins. XMI_LoadSND sets no property on failure, so rejected candidates leave
    // nothing behind.
    std::vector<std::string> candidates = {XMI_ChangeFileExt(fileName, ".snd"), XMI_ChangeFileExt(fileName, ".tim")};
    for (const char* mask : {"*.snd", "*.tim"}) {
      TKStringList list;
      XMI_FindFiles(XMI_ExtractFilePath(fileName), mask, &list);
      for (int i = 0; i < list.GetCount(); i++) candidates.push_back(list.Get(i));
    }
    std::string found;
    for (const std::string& c : candidates)
      if (XMI_LoadSND(c)) {
        found = c;
        break;
      }
    AddToLog(!found.empty() ? "[*] Loaded instrument bank: " + found : "[*] Instrument bank file not found.");
  } else if (file.size() < dataSize + 74) {
    // Besides the events, 74 bytes are needed: the 70-byte header, a 2-byte signature and a 2-byte
    // count. A dataSize clamped above always ends here.
    AddToLog("[-] Instrument section not found.");
  } else {
    r.Seek(size_t(70 + dataSize));
    if (r.U16() != 0x7777) {
      AddToLog("[-] Instrument section has wrong signature.");
    } else {
      const uint16_t m = r.U16();
      // Each name takes 9 bytes, so 10 names need dataSize + 164 bytes in all.
      if (file.size() < dataSize + 9u * m + 74) {
        AddToLog("[-] Instrument section is truncated.");
      } else {
        for (size_t i = 0; i < m; i++) XMI_SetPropStr(XMI_Key("IMS_Name#", i), r.Text(9));
      }
    }
  }
  LogReadSummary("[*] Information:");
  return true;
}

// Writes the layout that ParseMUSEvents reads. The track itself is adjusted on the way:
// RunningStatus, Data1, Data2, Data and Length may change.
void TXMICore::WriteMUSEvents(TXMIMemStream& s, int track) {
  if (track < 0 || track >= int(Tracks.size())) return;
  std::vector<Command>& evs = Tracks[size_t(track)].Commands;
  for (size_t i = 0; i < evs.size(); i++) {
    Command& ev = evs[i];
    XMI_WriteMUSDelay(s, ev.Ticks);
    // The status byte may be left out only if the event directly before has the same status and it
    // is a channel status; otherwise the reader would inherit the wrong one.
    if (i == 0 || ev.Status != evs[i - 1].Status || ev.Status >= 0xF0) ev.RunningStatus = false;
    if (!ev.RunningStatus) s.WriteByte(ev.Status);
    const uint8_t st = ev.Status, hi = st & 0xF0;
    if (hi == 0x80 || hi == 0x90 || hi == 0xB0) {
      s.WriteByte(ev.Data1);
      s.WriteByte(ev.Data2);
    } else if (hi == 0xA0 || hi == 0xC0 || hi == 0xD0) {
      s.WriteByte(ev.Data1);
    } else if (hi == 0xE0) {
      // Value is what counts, and the data bytes are rebuilt from it: 8192 becomes 00 40.
      ev.Data1 = uint8_t(ev.Value & 0x7F);
      ev.Data2 = uint8_t((ev.Value >> 7) & 0x7F);
      s.WriteByte(ev.Data1);
      s.WriteByte(ev.Data2);
    } else if (st == 0xF0) {
      // The reader ends this event only at F7, so without one it would swallow the events that
      // follow.
      if (ev.Data.empty() || ev.Data.back() != 0xF7) {
        ev.Data.push_back(0xF7);
        ev.Length = ev.Data.size();
      }
      s.Write(ev.Data.data(), ev.Data.size());
    } else if (st == 0xF1 || st == 0xF3) {
      s.WriteByte(ev.Data1);
    } else if (st == 0xF2) {
      ev.Data1 = uint8_t((ev.Value >> 7) & 0x7F);
      ev.Data2 = uint8_t(ev.Value & 0x7F);
      s.WriteByte(ev.Data1);
      s.WriteByte(ev.Data2);
    } else if (st == 0xFF) {
      WriteSystemEvent(s, ev);
    }
  }
}

// The header goes out with zero counters, which are patched once the events are written. Missing
// ticks per beat, percussive flag, bend range or basic tempo make it fail, with the header so far
// already in the stream; the other fields have fallbacks.
bool TXMICore::WriteMUS(TXMIMemStream& s, const std::string& fileName) {
  const bool ims = SongKind == "ims";
  AddToLog(ims ? "[*] Writing AdLib IMS file..." : "[*] Writing AdLib MUS file...");
  uint16_t w;
  uint32_t d;
  uint8_t b;
  std::string text;
  s.WriteU16LE(XMI_GetPropWord("MUS_Version", w) ? w : 1);
  s.WriteU32LE(XMI_GetPropDWord("MUS_ID", d) ? d : 0);
  XMI_GetPropStr("MUS_TuneName", text);
  // Keeping 29 characters of 30 leaves room for a closing zero.
  XMI_WriteTextField(s, text, 29, 30);
  if (!XMI_GetPropByte("MUS_TicksPerBeat", b)) {
    AddToLog("[-] Ticks Per Beat is not defined.");
    return false;
  }
  s.WriteByte(b);
  if (!XMI_GetPropByte("MUS_BeatPerMeasure", b)) {
    AddToLog("[-] Warning: Beat Per Measure is not defined.");
    b = 2;
  }
  s.WriteByte(b);
  const uint8_t zeros[20] = {};
  // Twelve bytes hold the places of the tick total, data size and command count at offsets 38, 42
  // and 46; the other eight are the ones ReadMUS skips.
  s.Write(zeros, 12 + 8);
  if (!XMI_GetPropByte("MUS_Percussive", b)) {
    AddToLog("[-] Percussive is not defined.");
    return false;
  }
  s.WriteByte(b);
  if (!XMI_GetPropByte("MUS_PitchBendRange", b)) {
    AddToLog("[-] Pitch Bend Range is not defined.");
    return false;
  }
  s.WriteByte(b);
  if (!XMI_GetPropWord("MUS_BasicTempo", w)) {
    AddToLog("[-] Basic Tempo is not defined.");
    return false;
  }
  s.WriteU16LE(w);
  s.Write(zeros, 8);

  // Only the selected track is written. Without a valid selection the three counters stay zero and
  // no events follow the header.
  const int track = TrkCh.ItemIndex;
  if (track >= 0 && track < int(Tracks.size())) {
    TXMIMemStream events;
    WriteMUSEvents(events, track);
    s.Write(events.Bytes().data(), events.Size());
    AddToLog("[+] Wrote " + std::to_string(events.Size()) + " bytes.");
    const std::vector<Command>& evs = Tracks[size_t(track)].Commands;
    XMI_PatchU32LE(s, 38, TickSum(evs));
    XMI_PatchU32LE(s, 42, uint32_t(events.Size()));
    XMI_PatchU32LE(s, 46, MUSCommandCount(evs));
  }
  s.Seek(s.Size());
  if (!ims) {
    AddToLog("[*] Saving instrument bank file...");
    const std::string bank = XMI_ChangeFileExt(fileName, ".snd");
    // A bank that cannot be saved is only logged; the song still counts as written.
    AddToLog(XMI_SaveSND(bank) ? "[*] Saved instrument bank: " + bank : "[-] Failed to save instrument bank file.");
  } else {
    const size_t m = XMI_CountRows("IMS_Name#");
    s.WriteU16LE(0x7777);
    // The count field has 16 bits, so the count and the loop below both stop at 65535 names.
    s.WriteU16LE(uint16_t(m > 0xFFFF ? 0xFFFF : m));
    for (size_t i = 0; i < m && i < 0xFFFF; i++) {
      XMI_GetPropStr(XMI_Key("IMS_Name#", i), text);
      XMI_WriteTextField(s, text, 8, 9);
    }
  }
  return true;
}
