// SOP note files ("sopepos"): a header, channel modes, the instruments and
// one track per channel plus a control track of compact opcodes.
#include "sound/converter/xmi_bank.h"
#include "sound/converter/xmi_bytes.h"
#include "sound/converter/xmi_core.h"

namespace {

// Instrument data bytes by instrument type.
size_t SOPDataSize(uint8_t type) {
  // ReadSOP and WriteSOP both take the length of the data block from here, so the two stay in
  // step. A result of 0 means that the type has no data block.
  if (type == 0) return 22;
  if (type >= 1 && type <= 10) return 11;
  return 0;
}

}  // namespace

void TXMICore::ParseSOPEvents(TXMIMemStream& s, int track) {
  if (track < 0 || track >= int(Tracks.size())) return;
  std::vector<Command>& evs = Tracks[size_t(track)].Commands;
  // Each event is a two-byte little-endian delta, an opcode and its arguments. The caller limits
  // the stream to a single track, so the end of the stream is the end of the track.
  while (!s.AtEnd()) {
    evs.emplace_back();
    Command& ev = evs.back();
    uint8_t lo = 0, hi = 0, op = 0, v = 0;
    s.ReadByte(lo);
    s.ReadByte(hi);
    ev.Ticks = uint64_t(lo | (hi << 8));
    s.ReadByte(op);
    switch (op) {
      case 2: {
        uint8_t dlo = 0, dhi = 0;
        s.ReadByte(v);
        s.ReadByte(dlo);
        s.ReadByte(dhi);
        ev.Status = 0x90;
        ev.Data1 = v;
        // The opcode has no velocity, so the note gets full velocity, and loudness comes from the
        // volume opcode 4.
        ev.Data2 = 127;
        // The duration stays with the note in Length, and no note off is created here. The bytes
        // 2C 01 give 300 ticks.
        ev.Length = uint64_t(dlo | (dhi << 8));
        break;
      }
      case 6:
        s.ReadByte(v);
        ev.Status = 0xC0;
        ev.Data1 = v;
        break;
      case 1: case 3: case 4: case 5: case 7: case 8: {
        // Indexed by opcode: 4 becomes volume controller 7, 7 becomes pan controller 10, and 1, 3,
        // 5 and 8 become 18, 17, 9 and 16. The zeros at 0, 2 and 6 are not reached from this case.
        // WriteSOPEvents holds the reverse mapping, and the two must change together.
        static const uint8_t kController[9] = {0, 18, 0, 17, 7, 9, 0, 10, 16};
        s.ReadByte(v);
        ev.Status = 0xB0;
        ev.Data1 = kController[op];
        // Pan has three positions: 0 becomes 127, 1 becomes 64 and anything else becomes 0.
        ev.Data2 = op != 7 ? v : v == 0 ? 127 : v == 1 ? 64 : 0;
        break;
      }
      default:
        break;  // an unknown opcode: the event keeps status 0
    }
  }
}

bool TXMICore::ReadSOP(TXMIMemStream& s) {
  AddToLog("[*] Reading Sopepos' Note file...");
  const std::vector<uint8_t>& file = s.Bytes();
  // 76 is the exact length of the fixed header read below, up to the byte after the instrument
  // count. The check also covers the direct accesses to the first ten bytes.
  if (file.size() < 76) {
    AddToLog("[-] Error: Wrong file size.");
    return false;
  }
  XMIByteReader r(file);
  if (std::string(file.begin(), file.begin() + 7) != "sopepos") {
    AddToLog("[-] Error: Wrong header signature.");
    return false;
  }
  r.Seek(7);
  const uint32_t version = r.U24();
  // Only the bytes 00 01 00 are accepted, which read as the little-endian number 256.
  if (file[7] != 0x00 || file[8] != 0x01 || file[9] != 0x00) {
    AddToLog("[-] Error: Unknown file version.");
    return false;
  }
  XMI_SetPropInt("SOP_Version", version);
  const std::string fileName = r.Text(13);
  const std::string songName = r.Text(31);
  XMI_SetPropStr("SOP_FileName", fileName);
  XMI_SetPropStr("SOP_SongName", songName);
  XMI_SetPropInt("SOP_Percussive", r.U8());
  r.U8();
  const uint8_t ticksPerBeat = r.U8();
  XMI_SetPropInt("SOP_TicksPerBeat", ticksPerBeat);
  XMI_SetPropInt("SMPTE", 0);
  // The song's ticks per beat serve directly as the MIDI division. The tempo becomes microseconds
  // per beat, so 120 gives 500000, and 0 falls back to the same value.
  XMI_SetPropInt("Division", ticksPerBeat);
  r.U8();
  XMI_SetPropInt("SOP_BeatPerMeasure", r.U8());
  const uint8_t basicTempo = r.U8();
  XMI_SetPropInt("SOP_BasicTempo", basicTempo);
  XMI_SetPropDWord("InitTempo", basicTempo ? 60000000u / basicTempo : 500000u);
  XMI_SetPropStr("SOP_Comment", r.Text(13));
  const size_t channels = r.U8();
  const size_t instruments = r.U8();
  r.U8();
  // There is one mode byte per channel; the control track has none.
  XMI_SetPropBytes("SOP_Channels", r.Bytes(channels));
  // The loop stops as soon as a read fails, so a cut-off file does not fill the properties with
  // rows up to the stored count. The failure is reported after the loop.
  for (size_t i = 0; i < instruments && r.Ok(); i++) {
    const uint8_t type = r.U8();
    XMI_SetPropInt(XMI_Key("SOP_Inst#", i), type);
    XMI_SetPropStr(XMI_Key("SOP_SName#", i), r.Text(8));
    XMI_SetPropStr(XMI_Key("SOP_LName#", i), r.Text(19));
    if (SOPDataSize(type)) XMI_SetPropBytes(XMI_Key("SOP_Data#", i), r.Bytes(SOPDataSize(type)));
  }
  // Logs the error and returns false, so that each exit can report and leave in one statement.
  auto truncated = [&]() {
    AddToLog("[-] Error: Unexpected end of file.");
    return false;
  };
  if (!r.Ok()) return truncated();

  // The extra track is the control track, which comes last in the file and in Tracks.
  Tracks.assign(channels + 1, Chunk{});
  for (size_t n = 0; n <= channels; n++) {
    const bool control = n == channels;
    if (!control) AddToLog("[*] Reading track " + std::to_string(n) + "...");
    const uint16_t stored = r.U16();
    const uint32_t size = r.U32();
    // The stored size is checked against what is left before a pointer range is built from it;
    // otherwise the range could run past the end of the file.
    if (!r.Ok() || size > r.Remaining()) return truncated();
    if (n == 0) Tracks[0].Title = songName.empty() ? fileName : songName;
    TXMIMemStream data(file.data() + r.Position(), size);
    // The reader advances by the stored size, whatever the event parser makes of the data, so the
    // next track header is found in its place.
    r.Seek(r.Position() + size);
    ParseSOPEvents(data, int(n));
    std::vector<Command>& evs = Tracks[n].Commands;
    // The parser leaves the channel bits at 0, and here they take the track number modulo 16, so
    // track 17 lands on channel 1. The control track stays on channel 0.
    if (!control)
      for (Command& ev : evs)
        if (ev.Status < 0xF0) ev.Status = uint8_t((ev.Status & 0xF0) | (n & 0x0F));
    AddToLog("[+] " + std::to_string(evs.size()) + " events found.");
    // The byte size decides where a track ends, so a different event count only gives a warning.
    if (evs.size() != stored) AddToLog("[*] Warning: Actual event count differs from stored.");
  }
  XMI_SetPropInt("MIDIType", 1);
  LogReadSummary("[*] Information:");
  return true;
}

void TXMICore::WriteSOPEvents(TXMIMemStream& s, int track) {
  if (track < 0 || track >= int(Tracks.size())) return;
  // Reverses ParseSOPEvents. The note velocity is not written, since the note opcode has room only
  // for pitch and duration.
  for (const Command& ev : Tracks[size_t(track)].Commands) {
    s.WriteU16LE(uint16_t(ev.Ticks));
    const uint8_t hi = ev.Status & 0xF0;
    if (hi == 0x90) {
      s.WriteByte(2);
      s.WriteByte(ev.Data1);
      s.WriteU16LE(uint16_t(ev.Length));
    } else if (hi == 0xB0) {
      // Pan 127 becomes 0 and 0 becomes 2; every value between becomes 1, so 64 survives a round
      // trip but 100 returns as 64.
      if (ev.Data1 == 10) {
        s.WriteByte(7);
        s.WriteByte(ev.Data2 == 127 ? 0 : ev.Data2 == 0 ? 2 : 1);
      } else {
        // Controller 18 and those without an opcode of their own are all written as opcode 1.
        const uint8_t op = ev.Data1 == 7 ? 4 : ev.Data1 == 9 ? 5 : ev.Data1 == 16 ? 8 : ev.Data1 == 17 ? 3 : 1;
        s.WriteByte(op);
        s.WriteByte(ev.Data2);
      }
    } else if (hi == 0xC0) {
      s.WriteByte(6);
      s.WriteByte(ev.Data1);
    } else {
      // Other events are still written, as opcode 1, so their delta is kept and the count stored
      // by WriteSOP matches the events in the data.
      s.WriteByte(1);
      s.WriteByte(ev.Data1);
    }
  }
}

bool TXMICore::WriteSOP(TXMIMemStream& s) {
  AddToLog("[*] Writing Sopepos' Note file...");
  s.WriteText("sopepos");
  uint32_t version;
  // The default 256 is written as 00 01 00, the version that ReadSOP accepts.
  if (!XMI_GetPropDWord("SOP_Version", version)) version = 256;
  s.WriteByte(uint8_t(version));
  s.WriteByte(uint8_t(version >> 8));
  s.WriteByte(uint8_t(version >> 16));
  auto text = [](const char* key) {
    std::string t;
    XMI_GetPropStr(key, t);
    return t;
  };
  // Falls back when the property cannot be read, so v is not used before it has been set.
  auto byte = [](const std::string& key, uint8_t fallback) {
    uint8_t v;
    return XMI_GetPropByte(key, v) ? v : fallback;
  };
  XMI_WriteTextField(s, text("SOP_FileName"), 12, 13);
  XMI_WriteTextField(s, text("SOP_SongName"), 30, 31);
  s.WriteByte(byte("SOP_Percussive", 0));
  // The zero bytes here, after the ticks per beat and after the counts stand where ReadSOP skips a
  // byte.
  s.WriteByte(0);
  s.WriteByte(byte("SOP_TicksPerBeat", 12));
  s.WriteByte(0);
  s.WriteByte(byte("SOP_BeatPerMeasure", 4));
  s.WriteByte(byte("SOP_BasicTempo", 120));
  XMI_WriteTextField(s, text("SOP_Comment"), 12, 13);
  // At least one track must exist, because the last one is taken as the control track and the
  // channel count is the size minus one.
  if (Tracks.empty()) Tracks.emplace_back();
  // The track count must fit its byte (the control track is the last).
  if (Tracks.size() > 256) {
    AddToLog("[-] Error: Too many tracks for the file format.");
    return false;
  }
  const size_t channels = Tracks.size() - 1;
  // The count is stored in one byte, so instruments beyond 255 are left out.
  const size_t instruments = XMI_CountRows("SOP_Inst#") > 255 ? 255 : XMI_CountRows("SOP_Inst#");
  s.WriteByte(uint8_t(channels));
  s.WriteByte(uint8_t(instruments));
  s.WriteByte(0);
  std::vector<uint8_t> modes(channels, 0);
  XMI_GetPropBytes("SOP_Channels", modes);
  s.Write(modes.data(), modes.size());
  for (size_t i = 0; i < instruments; i++) {
    // An instrument without a type is written as type 1, which fixes its data block at 11 bytes.
    const uint8_t type = byte(XMI_Key("SOP_Inst#", i), 1);
    s.WriteByte(type);
    std::string name;
    XMI_GetPropStr(XMI_Key("SOP_SName#", i), name);
    XMI_WriteTextField(s, name, 8, 8);
    name.clear();
    XMI_GetPropStr(XMI_Key("SOP_LName#", i), name);
    XMI_WriteTextField(s, name, 19, 19);
    std::vector<uint8_t> data(SOPDataSize(type), 0);
    XMI_GetPropBytes(XMI_Key("SOP_Data#", i), data);
    s.Write(data.data(), data.size());
  }
  for (size_t n = 0; n < Tracks.size(); n++) {
    AddToLog("[*] Writing track " + std::to_string(n) + "...");
    // The events go to a stream of their own first, because their byte size has to be written
    // ahead of them.
    TXMIMemStream data;
    WriteSOPEvents(data, int(n));
    s.WriteU16LE(uint16_t(Tracks[n].Commands.size()));
    s.WriteU32LE(uint32_t(data.Size()));
    s.Write(data.Bytes().data(), data.Size());
    AddToLog("[+] Wrote " + std::to_string(data.Size()) + " bytes.");
  }
  return true;
}
