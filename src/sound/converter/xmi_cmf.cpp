// Creative Music Files: a header, 16-byte instruments, three texts and a
// standard MIDI event stream without a chunk header.
#include <algorithm>
#include <array>

#include "sound/converter/xmi_bank.h"
#include "sound/converter/xmi_bytes.h"
#include "sound/converter/xmi_core.h"

// Damage beyond the header checks is tolerated: missing instrument bytes become zeros, and texts
// or music outside the file count as absent.
bool TXMICore::ReadCMF(TXMIMemStream& s) {
  AddToLog("[*] Reading Creative Music File...");
  const std::vector<uint8_t>& file = s.Bytes();
  const size_t size = file.size();
  if (size < 36) {
    AddToLog("[-] Error: Wrong file size.");
    return false;
  }
  XMIByteReader r(file);
  if (r.Text(4) != "CTMF") {
    AddToLog("[-] Error: Wrong header signature.");
    return false;
  }
  const uint16_t version = r.U16();
  if (version != 0x0100 && version != 0x0101) {
    AddToLog("[-] Error: Unknown file version.");
    return false;
  }
  const uint16_t instOffset = r.U16();
  uint16_t musicOffset = r.U16();
  const uint16_t ticksPerQuarter = r.U16();
  const uint16_t ticksPerSecond = r.U16();
  // A braced list is evaluated from left to right, so the three offsets are read in file order.
  std::array<uint16_t, 3> textOffset = {r.U16(), r.U16(), r.U16()};
  XMI_SetPropInt("CMF_Version", version);
  XMI_SetPropInt("CMF_TicksPerQuarter", ticksPerQuarter);
  XMI_SetPropInt("CMF_TicksPerSecond", ticksPerSecond);
  // One second per quarter with ticksPerSecond as the Division makes a tick last 1 /
  // ticksPerSecond: at 96, 1000000 / 96 is about 10417 microseconds.
  XMI_SetPropInt("InitTempo", 1000000);
  XMI_SetPropInt("SMPTE", 0);
  XMI_SetPropInt("Division", ticksPerSecond);

  // Skips the 16 channel bytes at 20 to 35. Version 0x0100 has a one-byte instrument count and no
  // tempo; 0x0101 has two bytes for each.
  r.Seek(36);
  size_t count;
  uint16_t tempo = 0;
  if (version == 0x0100) {
    count = r.U8();
  } else {
    count = r.U16();
    tempo = r.U16();
  }
  if (instOffset == 0) count = 0;
  // The records, 16 bytes each, zero where the file ends first.
  std::vector<uint8_t> inst(16 * count, 0);
  if (count) {
    if (size < size_t(instOffset) + 16 * count) AddToLog("[*] Warning: Instrument section is truncated.");
    if (instOffset < size) {
      // Copies only what the file holds, so a record cut off by its end keeps zeros in the rest.
      const size_t n = std::min(inst.size(), size - instOffset);
      std::copy(file.begin() + ptrdiff_t(instOffset), file.begin() + ptrdiff_t(instOffset + n), inst.begin());
    }
  }
  XMI_SetPropInt("CMF_Tempo", tempo);
  SongProperties.Reserve(SongProperties.Count() + count + 16);
  for (size_t i = 0; i < count; i++) XMI_SetPropBytes(XMI_Key("CMF_Inst#", i), &inst[16 * i], 16);

  static const char* const kTextWarn[3] = {"[*] Warning: Title string is out of file.",
                                           "[*] Warning: Composer string is out of file.",
                                           "[*] Warning: Remarks string is out of file."};
  static const char* const kTextKey[3] = {"CMF_Title", "CMF_Composer", "CMF_Remarks"};
  std::array<std::string, 3> texts;
  for (int t = 0; t < 3; t++) {
    if (textOffset[t] >= size) {
      AddToLog(kTextWarn[t]);
      // Zero marks the text as absent, both for the reading below and for the search for the end
      // of the music, where a zero offset can never match.
      textOffset[t] = 0;
    }
    if (textOffset[t])
      for (size_t at = textOffset[t]; at < size && file[at]; at++) texts[t] += char(file[at]);
    XMI_SetPropStr(kTextKey[t], texts[t]);
  }

  Tracks.clear();
  if (musicOffset >= size) musicOffset = 0;
  if (musicOffset == 0) {
    AddToLog("[*] Warning: Track data is missing.");
  } else {
    // No length is stored for the music, so it runs to the end of the file unless another part's
    // offset ends it.
    size_t end = size;
    for (uint16_t o : {textOffset[0], textOffset[1], textOffset[2], instOffset})
      if (o >= musicOffset) {
        end = o;
        break;
      }
    // instOffset has not been checked against the file size, so the end may still lie outside.
    if (end > size) end = size;
    Tracks.emplace_back();
    Tracks[0].Title = texts[0];
    TXMIMemStream data(file.data() + musicOffset, end - musicOffset);
    ParseMIDIEvents(data, 0);
    AddToLog("[+] " + std::to_string(Tracks.empty() ? 0 : Tracks[0].Commands.size()) + " events found.");
  }
  XMI_SetPropInt("MIDIType", 0);
  LogReadSummary("[*] Information:");
  return true;
}

// Header offsets are written as zero and patched when each part is reached: texts, instruments,
// then music. With the events last, ReadCMF finds no offset behind them and takes the rest of the
// file.
bool TXMICore::WriteCMF(TXMIMemStream& s) {
  // Every part of the file is reached through a 16-bit offset.
  auto TooLarge = [&]() {
    AddToLog("[-] Error: Song does not fit the 16-bit offsets of the format.");
    return false;
  };
  AddToLog("[*] Writing Creative Music File...");
  s.WriteText("CTMF");
  uint16_t v;
  // 256 is 0x0100; a missing version or any other value is written as 0x0101, whose header also
  // has the tempo.
  const bool v10 = XMI_GetPropWord("CMF_Version", v) && v == 256;
  s.WriteU16LE(v10 ? 0x0100 : 0x0101);
  s.WriteU16LE(0);
  s.WriteU16LE(0);
  uint16_t w;
  if (!XMI_GetPropWord("CMF_TicksPerQuarter", w)) {
    AddToLog("[*] Warning: Ticks Per Quarter is not defined.");
    w = 0;
  }
  s.WriteU16LE(w);
  if (!XMI_GetPropWord("CMF_TicksPerSecond", w)) {
    // There is no fallback, because this value alone sets the length of a tick when the file is
    // read.
    AddToLog("[-] Ticks Per Second is not defined.");
    return false;
  }
  s.WriteU16LE(w);
  for (int i = 0; i < 3; i++) s.WriteU16LE(0);
  const uint8_t zeros[16] = {};
  s.Write(zeros, 16);
  const size_t n = XMI_CountRows("CMF_Inst#");
  if (v10) {
    s.WriteByte(uint8_t(n));
  } else {
    s.WriteU16LE(uint16_t(n));
    if (!XMI_GetPropWord("CMF_Tempo", w)) {
      AddToLog("[*] Warning: Tempo is not defined.");
      w = 0;
    }
    s.WriteU16LE(w);
  }
  static const char* const kTextKey[3] = {"CMF_Title", "CMF_Composer", "CMF_Remarks"};
  for (int t = 0; t < 3; t++) {
    std::string text;
    if (XMI_GetPropStr(kTextKey[t], text) && !text.empty()) {
      // The text offsets stand at 14, 16 and 18. An empty text keeps offset 0, which reads back as
      // empty without a warning.
      XMI_PatchU16LE(s, size_t(14 + 2 * t), uint16_t(s.Size()));
      s.Write(text.data(), text.size());
      s.WriteByte(0);
    }
  }
  // The stream only grows, so if a text offset above did not fit 16 bits, the size is too large
  // here as well and the write fails.
  if (s.Size() > 0xFFFF) return TooLarge();
  if (n > 0) {
    XMI_PatchU16LE(s, 6, uint16_t(s.Size()));
    std::vector<uint8_t> rec(16);
    for (size_t i = 0; i < n; i++) {
      // Cleared on each pass so that nothing of the previous instrument remains.
      std::fill(rec.begin(), rec.end(), 0);
      XMI_GetPropBytes(XMI_Key("CMF_Inst#", i), rec);
      s.Write(rec.data(), rec.size());
    }
  }
  const int track = TrkCh.ItemIndex;
  // Without a selected track that has events, the music offset stays 0 and ReadCMF reports missing
  // track data.
  if (track >= 0 && track < int(Tracks.size()) && !Tracks[size_t(track)].Commands.empty()) {
    TXMIMemStream data;
    WriteMIDIEvents(data, track);
    // Only the start of the music must be within 16 bits; the events themselves may run past that
    // limit.
    if (s.Size() > 0xFFFF) return TooLarge();
    XMI_PatchU16LE(s, 8, uint16_t(s.Size()));
    s.Write(data.Bytes().data(), data.Size());
    AddToLog("[+] Wrote " + std::to_string(data.Size()) + " bytes.");
    // Fills the channel table at 20 to 35: a channel gets 1 if the track has at least one 0x90
    // event on it. ReadCMF does not use these bytes.
    for (int c = 0; c < 16; c++) {
      bool used = false;
      for (const Command& ev : Tracks[size_t(track)].Commands)
        if (ev.Status == 0x90 + c) used = true;
      s.Bytes()[size_t(20 + c)] = used ? 1 : 0;
    }
  }
  s.Seek(s.Size());
  return true;
}
