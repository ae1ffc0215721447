// Standard MIDI, RIFF MIDI and MIDI stream files of the converter.
#include <string>

#include "sound/converter/xmi_core.h"
#include "sound/converter/xmi_iff.h"

namespace {

std::string Num(uint64_t v) { return std::to_string(v); }

// The end of a chunk's data, as a 64-bit offset.
uint64_t DataEnd(const TChunk& c) { return uint64_t(uint32_t(c.DataOffset)) + c.DataSize; }

// The bytes of a chunk's data that lie inside the buffer.
TXMIMemStream CopyData(const std::vector<uint8_t>& buf, const TChunk& c) {
  // Offsets are stored as int32_t, so one of 2 GiB or more is negative there; the cast to uint32_t
  // restores it. Clamping both ends to the buffer size keeps end - start from going below zero,
  // and a chunk that lies wholly outside gives an empty stream.
  uint64_t start = uint32_t(c.DataOffset);
  uint64_t end = DataEnd(c);
  if (start > buf.size()) start = buf.size();
  if (end > buf.size()) end = buf.size();
  return TXMIMemStream(buf.data() + start, size_t(end - start));
}

}  // namespace

// --- Reading -------------------------------------------------------------

bool TXMICore::ReadMIDI(TXMIMemStream& s) {
  const std::vector<uint8_t>& buf = s.Bytes();
  // 14 bytes are the 8-byte chunk header plus the 6 header values, which lets h[0] to h[5] be read
  // below without further checks.
  if (buf.size() < 14) {
    AddToLog("[-] Error: Wrong file size.");
    return false;
  }
  IFFNodes nodes;
  // MIDI chunk sizes are big-endian and odd-sized tracks have no pad byte, hence the "OIFF" kind;
  // with "IFF" the walk would lose its place after an odd-sized track.
  IFF_ReadChunks("OIFF", buf.data(), buf.size(), 0, uint32_t(buf.size()), nodes);
  if (nodes.empty()) {
    AddToLog("[-] Error: Wrong file header.");
    return false;
  }
  if (nodes[0].ID != "MThd" && nodes[0].ID != "MTrk") {
    AddToLog("[-] Error: Wrong MIDI header.");
    return false;
  }

  std::vector<TChunk> trackChunks;
  const bool header = nodes[0].ID == "MThd";
  size_t declared = 0;
  size_t mtrkCount = 0;
  if (header) {
    uint32_t n = nodes[0].DataSize;
    if (n < 6) {
      AddToLog("[-] Error: MIDI header too small (" + Num(n) + " bytes).");
      return false;
    }
    if (n > 255) {
      AddToLog("[-] Error: MIDI header too big (" + Num(n) + " bytes).");
      return false;
    }
    // A longer header is accepted because the chunk walk has already stepped over its whole
    // declared size; the extra bytes are not used.
    if (n > 6) AddToLog("[*] Warning: Non-standart MIDI header size (" + Num(n) + " bytes).");
    const uint8_t* h = buf.data() + 8;  // the file holds at least 14 bytes
    uint16_t format = uint16_t(h[0] << 8 | h[1]);
    uint16_t count = uint16_t(h[2] << 8 | h[3]);
    // The high byte is read as signed. When it is negative it is the SMPTE frame rate and the low
    // byte is the ticks per frame: E7 28 gives SMPTE -25 and Division 40. Otherwise both bytes
    // form the ticks per quarter note: 01 E0 gives 1 * 256 + 224 = 480.
    int8_t divHi = int8_t(h[4]);
    uint8_t divLo = h[5];
    XMI_SetPropInt("MIDIType", format);
    if (format > 2) AddToLog("[*] Warning: Unknown MIDI Type.");
    if (format == 0 && count > 1) AddToLog("[*] Warning: MIDI Type 0 supports only one track.");
    XMI_SetPropDWord("InitTempo", 500000);
    // A division that is not SMPTE leaves its high byte here as a value of zero or more; WriteMIDI
    // looks at the sign alone.
    XMI_SetPropInt("SMPTE", divHi);
    XMI_SetPropInt("Division", divHi >= 0 ? int(divHi) * 256 + divLo : divLo);
    declared = count;
    Tracks.clear();
    if (declared > 0) {
      AddToLog("[*] Checking tracks...");
      size_t following = nodes.size() - 1;
      // The count is cut to the chunks present, which keeps nodes[i + 1] below within the list.
      if (following < declared) {
        AddToLog("[*] Warning: Missing tracks (" + Num(declared - following) + " out of " + Num(declared) + ").");
        declared = following;
      }
      for (size_t i = 0; i < declared; i++) {
        const TChunk& c = nodes[i + 1];
        if (c.ID != "MTrk") {
          AddToLog("[*] Warning: Track #" + Num(i) + " has incorrect chunk name \"" + c.ID + "\", skipping.");
          continue;
        }
        AddToLog("[+] Track #" + Num(i) + " found (" + Num(c.DataSize) + " bytes).");
        trackChunks.push_back(c);
      }
    }
  } else {
    // Without MThd the song gets usable defaults: type 1, 96 ticks per quarter note and 500000
    // microseconds per quarter note, which is 120 beats per minute. The tracks then start at
    // nodes[0], not at nodes[1].
    AddToLog("[*] Warning: MIDI header not found, using default settings.");
    XMI_SetPropInt("MIDIType", 1);
    XMI_SetPropInt("SMPTE", 0);
    XMI_SetPropInt("Division", 96);
    XMI_SetPropDWord("InitTempo", 500000);
    AddToLog("[*] Checking tracks...");
    Tracks.clear();
    for (size_t i = 0; i < nodes.size(); i++) {
      const TChunk& c = nodes[i];
      if (c.ID != "MTrk") {
        AddToLog("[*] Warning: Track #" + Num(i) + " has incorrect chunk name \"" + c.ID + "\", skipping.");
        continue;
      }
      AddToLog("[+] Track #" + Num(i) + " found (" + Num(c.DataSize) + " bytes).");
      trackChunks.push_back(c);
      mtrkCount++;
    }
  }

  // The entries must exist before parsing, because ParseMIDIEvents returns at once for an index
  // outside Tracks.
  Tracks.resize(trackChunks.size());
  for (size_t i = 0; i < trackChunks.size(); i++) {
    const TChunk& c = trackChunks[i];
    AddToLog("[*] Reading track " + Num(i) + "...");
    if (DataEnd(c) > buf.size()) {
      // A track that starts inside the buffer is parsed as far as its bytes go. One that starts
      // beyond the end is skipped but keeps its empty entry, so Tracks[i] still matches
      // trackChunks[i].
      if (uint32_t(c.DataOffset) > buf.size()) {
        AddToLog("[-] Error: Track " + Num(i) + " is incomplete.");
        continue;
      }
      AddToLog("[*] Warning: Track " + Num(i) + " is incomplete.");
    }
    TXMIMemStream data = CopyData(buf, c);
    Tracks[i].Title.clear();
    Tracks[i].Commands.clear();
    ParseMIDIEvents(data, int(i));
    AddToLog("[+] " + Num(Tracks[i].Commands.size()) + " events found.");
  }

  if ((header && nodes.size() > declared + 1) || (!header && nodes.size() > mtrkCount + 1))
    AddToLog("[*] Warning: Additional data was found after the end of last track (additional data processing is disabled).");
  AddToLog("");
  AddToLog(header ? "[*] Information:" : "[*] Default settings:");
  LogSongInfo();
  AddToLog("");
  FillTrackList();
  return true;
}

bool TXMICore::ParseSystemEvent(TXMIMemStream& s, int track, bool xmi) {
  // The caller has already appended the event and set its status; this reads the remainder into
  // that last entry. False means the stream ended before the length was complete: the event has
  // been removed again and the caller must stop reading the track. Damaged but complete events are
  // repaired and return true.
  Chunk& trk = Tracks[size_t(track)];
  Command& ev = trk.Commands.back();
  auto incompleteStop = [&]() {
    AddToLog("[-] Error: Incomplete event (end of track reached).");
    // ev refers to the entry removed here, so it must not be touched after this call.
    trk.Commands.pop_back();
    AddToLog("[+] Fixed.");
    return false;
  };

  if (ev.Status == 0xF7 && xmi) return true;  // the status alone
  if (ev.Status != 0xF0 && ev.Status != 0xF7 && ev.Status != 0xFF) {
    // 0xF1..0xF6, 0xF8..0xFE: the status parser handled them.
    return true;
  }
  if (ev.Status == 0xFF) {
    uint8_t b;
    // When the type byte is missing, the length read below meets the same end and removes the
    // event.
    if (!s.ReadByte(b)) {
      AddToLog("[-] Error: Incomplete event (end of track reached).");
    } else if (b > 0x7F) {
      AddToLog("[-] Error: Parameter greater than 127 at offset " + Num(s.Position()) + ".");
      // An invalid type becomes 0x7F, so its payload falls into the last branch below and is kept
      // as raw bytes.
      ev.Data1 = 0x7F;
    } else {
      ev.Data1 = b;
    }
  }

  int err;
  uint64_t len = XMI_ReadVarLen(s, err);
  if (err == XMI_READ_END) return incompleteStop();
  // The event stays, with no data, and the caller goes on reading at the current position.
  if (err == XMI_READ_OVERFLOW) {
    AddToLog("[-] Error: Length overflow at offset " + Num(s.Position()) + ".");
    ev.Length = 0;
    return true;
  }
  ev.Length = len;
  const size_t dataStart = s.Position();

  // The data bytes, one at a time: a declared length never allocates more
  // than the track holds.
  std::vector<uint8_t> bytes;
  for (uint64_t i = 0; i < len; i++) {
    uint8_t b;
    if (!s.ReadByte(b)) {
      // The length is lowered to the bytes really read, so the event agrees with its data; what
      // did arrive is kept.
      ev.Length = bytes.size();
      AddToLog("[-] Error: Incomplete event data (end of track reached).");
      break;
    }
    bytes.push_back(b);
  }

  if (ev.Status != 0xFF) {
    ev.Data = std::move(bytes);
    return true;
  }
  const uint8_t type = ev.Data1;
  // The first byte is the highest: 07 A1 20 gives 500000. In a payload longer than 8 bytes the
  // earlier bytes are shifted out and the last 8 remain.
  auto bigEndian = [&]() {
    uint64_t v = 0;
    for (uint8_t b : bytes) v = (v << 8) | b;
    return v;
  };
  if (type == 0x00 || type == 0x21 || type == 0x51) {
    ev.Value = bigEndian();
  } else if (type >= 0x01 && type <= 0x07) {
    std::string text;
    for (uint8_t b : bytes) {
      // Text ends at the first zero byte, while Length keeps the count read from the file.
      // WriteSystemEvent takes its length from Text, so the two may differ.
      if (!b) break;
      text += char(b);
    }
    ev.Text = text;
    // The first name that is not empty becomes the title; later name events do not replace it.
    if (type == 0x03 && !text.empty() && trk.Title.empty()) trk.Title = text;
  } else if (type == 0x20) {
    ev.Value = bigEndian();
    // Channels run from 0 to 15. A larger value is replaced by channel 0 with a length of 1, the
    // size in which it is written.
    if (ev.Value >= 16) {
      AddToLog("[-] Error: MIDI Channel is wrong at offset " + Num(dataStart) + ".");
      ev.Length = 1;
      ev.Value = 0;
      AddToLog("[+] Fixed.");
    }
  } else if (type == 0x54 || type == 0x58 || type == 0x59) {
    // These types have a fixed payload size. A wrong one is cut or filled up with zeros: a time
    // signature of 3 bytes gets a fourth byte of 0, so code that indexes the data finds all 4.
    const size_t want = type == 0x54 ? 5 : type == 0x58 ? 4 : 2;
    ev.Data = std::move(bytes);
    if (ev.Length != want) {
      const char* what = type == 0x54 ? "SMPTE Offset" : type == 0x58 ? "Time Signature" : "Key Signature";
      AddToLog(std::string("[-] Error: ") + what + " is wrong formatted at offset " + Num(dataStart) + ".");
      ev.Data.resize(want, 0);
      ev.Length = want;
      AddToLog("[+] Fixed.");
    }
  } else {
    ev.Data = std::move(bytes);
  }
  return true;
}

void TXMICore::ParseMIDIEvents(TXMIMemStream& s, int track) {
  // Reads events until the stream ends: a delta time, a status byte or running status, then the
  // data bytes that the status calls for. Damage is logged and reading goes on where possible, so
  // a broken track still yields its readable events.
  if (track < 0 || track >= int(Tracks.size())) return;
  // Running status is possible only after a first status byte; until then a data byte has nothing
  // to refer to.
  bool seenStatus = false;
  bool skipDelay = false;
  uint8_t lastStatus = 0;
  uint64_t delay = 0;
  for (;;) {
    if (s.AtEnd()) return;
    if (!skipDelay) {
      int err;
      delay = XMI_ReadVarLen(s, err);
      if (err == XMI_READ_OVERFLOW) {
        AddToLog("[-] Error: Ticks count overflow at offset " + Num(s.Position()) + ".");
        // The delay is read anew from the current position, and no event is added for the one that
        // overflowed.
        continue;
      }
      if (err == XMI_READ_END) {
        AddToLog("[-] Error: Incomplete event (end of track reached).");
        return;
      }
    }
    skipDelay = false;
    uint8_t b;
    if (!s.ReadByte(b)) {
      AddToLog("[-] Error: Incomplete event (end of track reached).");
      return;
    }
    if (b < 0x80 && !seenStatus) {
      AddToLog("[-] Error: Status byte expected at offset " + Num(s.Position()) + ".");
      // The stray byte is dropped and the next one is tried as a status with the delay already
      // read, so a run of stray bytes is passed over one at a time without losing the delta time.
      skipDelay = true;
      continue;
    }
    std::vector<Command>& evs = Tracks[size_t(track)].Commands;
    evs.emplace_back();
    Command& ev = evs.back();
    ev.Ticks = delay;
    if (b >= 0x80) {
      ev.Status = b;
      seenStatus = true;
    } else {
      ev.Status = evs.size() > 1 ? evs[evs.size() - 2].Status : lastStatus;
      ev.RunningStatus = true;
      // The byte just read is the first data byte, so it goes back to be read again as a
      // parameter.
      s.StepBack();
    }
    lastStatus = ev.Status;

    // Reads one parameter. A value above 127 is stored as 127; at the end of the stream the field
    // keeps its default, and the loop then ends at its AtEnd test.
    auto data = [&](uint8_t& field) {
      uint8_t v;
      if (!s.ReadByte(v)) {
        AddToLog("[-] Error: Incomplete event (end of track reached).");
        return;
      }
      if (v > 0x7F) {
        AddToLog("[-] Error: Parameter greater than 127 at offset " + Num(s.Position()) + ".");
        v = 0x7F;
      }
      field = v;
    };
    const uint8_t st = ev.Status;
    if (st >= 0x80 && st <= 0xBF) {
      data(ev.Data1);
      data(ev.Data2);
    } else if (st >= 0xC0 && st <= 0xDF) {
      data(ev.Data1);
    } else if (st >= 0xE0 && st <= 0xEF) {
      data(ev.Data1);
      data(ev.Data2);
      // The low 7 bits come first: 00 40 gives 0 + 64 * 128 = 8192, the centre of the bend range.
      ev.Value = ev.Data1 + uint64_t(ev.Data2) * 128;
    } else if (st == 0xF1 || st == 0xF3) {
      data(ev.Data1);
    } else if (st == 0xF2) {
      data(ev.Data1);
      data(ev.Data2);
      ev.Value = uint64_t(ev.Data1) * 128 + ev.Data2;
    } else if (st == 0xF0 || st == 0xF7 || st == 0xFF) {
      // False means the event was cut off by the end of the track and has been removed, so nothing
      // more can follow.
      if (!ParseSystemEvent(s, track, false)) return;
    }
  }
}

bool TXMICore::ReadRIFFMIDI(TXMIMemStream& s) {
  // Finds the RMID form, then its data chunk, and hands the contents to ReadMIDI as if they were a
  // file of their own. The searches for sample and DLS chunks only add log lines; they do not
  // change what is loaded.
  const std::vector<uint8_t>& buf = s.Bytes();
  AddToLog("[*] Reading RIFF MIDI file...");
  IFFNodes nodes, found;
  IFF_ReadChunks("RIFF", buf.data(), buf.size(), 0, uint32_t(buf.size()), nodes);
  if (!IFF_CountChunks(nodes, "RIFF", "")) {
    AddToLog("[-] Error: No RIFF chunks found.");
    return false;
  }
  if (!IFF_FindChunks(nodes, "RIFF", "RMID", found)) {
    AddToLog("[-] Error: RIFF RMID chunk not found.");
    return false;
  }
  const TChunk form = found[0];
  if (DataEnd(form) > buf.size()) AddToLog("[*] Warning: RIFF tree is truncated.");

  IFFNodes waves, inner;
  IFF_FindChunks(nodes, "RIFF", "WAVE", waves);
  for (const TChunk& w : waves) {
    // The samples are looked for in WAVE forms that stand beside the RMID form at the top level,
    // not inside it.
    IFF_ReadChunks("RIFF", buf.data(), buf.size(), uint32_t(w.DataOffset), w.DataSize, inner);
    if (IFF_CountChunks(inner, "voyl", "")) {
      AddToLog("[*] Digital Orchestrator Pro samples detected.");
      break;
    }
  }

  // The form's DataOffset already lies past the form type, so the walk begins at the first inner
  // chunk.
  IFF_ReadChunks("RIFF", buf.data(), buf.size(), uint32_t(form.DataOffset), form.DataSize, inner);
  if (!IFF_FindChunks(inner, "data", "", found)) {
    AddToLog("[-] Error: Data chunk not found.");
    return false;
  }
  const TChunk data = found[0];
  // A data chunk cut short is still read up to the end of the file; it fails only when its start
  // lies beyond that end.
  if (DataEnd(data) > buf.size()) {
    if (uint32_t(data.DataOffset) > buf.size()) {
      AddToLog("[-] Error: Data chunk is truncated.");
      return false;
    }
    AddToLog("[*] Warning: Data chunk is truncated.");
  }
  if (IFF_CountChunks(inner, "RIFF", "DLS ")) AddToLog("[*] DLS instrument bank detected.");
  // ReadMIDI counts its offsets from the start of the stream, so the embedded song needs a stream
  // that begins at its own MThd.
  TXMIMemStream midi = CopyData(buf, data);
  return ReadMIDI(midi);
}

bool TXMICore::ReadMIDS(TXMIMemStream& s) {
  // Loads a MIDI stream file as one track of type 0. Division comes from the format chunk and the
  // starting tempo is 500000 until a tempo event changes it.
  const std::vector<uint8_t>& buf = s.Bytes();
  AddToLog("[*] Reading MIDI Stream file...");
  IFFNodes nodes, found;
  IFF_ReadChunks("RIFF", buf.data(), buf.size(), 0, uint32_t(buf.size()), nodes);
  if (!IFF_CountChunks(nodes, "RIFF", "")) {
    AddToLog("[-] Error: No RIFF chunks found.");
    return false;
  }
  if (!IFF_FindChunks(nodes, "RIFF", "MIDS", found)) {
    AddToLog("[-] Error: RIFF MIDS chunk not found.");
    return false;
  }
  const TChunk form = found[0];
  if (DataEnd(form) > buf.size()) AddToLog("[*] Warning: RIFF tree is truncated.");

  IFFNodes inner;
  IFF_ReadChunks("RIFF", buf.data(), buf.size(), uint32_t(form.DataOffset), form.DataSize, inner);
  if (!IFF_FindChunks(inner, "fmt ", "", found)) {
    AddToLog("[-] Error: Format chunk not found.");
    return false;
  }
  const TChunk fmt = found[0];
  if (fmt.DataSize <= 11) {
    AddToLog("[-] Error: Wrong format chunk size.");
    return false;
  }
  // Unlike the data chunk, a truncated format chunk is refused, because its bytes are read below
  // through a plain pointer.
  if (DataEnd(fmt) > buf.size()) {
    AddToLog("[-] Error: Format chunk is truncated.");
    return false;
  }
  XMI_SetPropDWord("InitTempo", 500000);
  XMI_SetPropInt("SMPTE", 0);
  const uint8_t* f = buf.data() + uint32_t(fmt.DataOffset);
  // The first two bytes are little-endian: 60 00 gives 96.
  XMI_SetPropInt("Division", uint16_t(f[0] | f[1] << 8));

  if (!IFF_FindChunks(inner, "data", "", found)) {
    AddToLog("[-] Error: Data chunk not found.");
    return false;
  }
  const TChunk data = found[0];
  if (DataEnd(data) > buf.size()) {
    if (uint32_t(data.DataOffset) > buf.size()) {
      AddToLog("[-] Error: Data chunk is truncated.");
      return false;
    }
    AddToLog("[*] Warning: Data chunk is truncated.");
  }
  Tracks.assign(1, Chunk{});
  TXMIMemStream events = CopyData(buf, data);
  ParseMIDSEvents(events, 0);
  AddToLog("[+] " + Num(Tracks[0].Commands.size()) + " events found.");
  XMI_SetPropInt("MIDIType", 0);
  AddToLog("");
  AddToLog("[*] Information:");
  LogSongInfo();
  AddToLog("");
  FillTrackList();
  return true;
}

void TXMICore::ParseMIDSEvents(TXMIMemStream& s, int track) {
  // The data is a row of little-endian 32-bit words: a block count, then for each block a start
  // time, a size in bytes and the events. The events of all blocks go into the same track in file
  // order.
  if (track < 0 || track >= int(Tracks.size())) return;
  std::vector<Command>& evs = Tracks[size_t(track)].Commands;
  // Returns false when fewer than 4 bytes are left, which ends the parsing without an error.
  auto word = [&](uint32_t& w) {
    uint8_t b[4];
    if (s.Read(b, 4) != 4) return false;
    w = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
  };
  uint32_t w;
  // The count is read only to step past it; the blocks are followed until the stream runs out.
  if (!word(w)) return;  // block count
  while (!s.AtEnd()) {
    uint32_t start, size;
    if (!word(start) || !word(size)) return;
    uint32_t words = size / 4;
    for (uint32_t i = 0; i < words; i++) {
      if (!word(w)) return;
      // Words come in pairs: an even index holds a delta time and opens an event, the odd one
      // after it fills that event. A size of 16 gives 4 words and so 2 events.
      if ((i & 1) == 0) {
        evs.emplace_back();
        evs.back().Ticks = w;
        continue;
      }
      if (evs.empty()) continue;
      Command& ev = evs.back();
      // A top byte of 0 marks a short message with the status lowest: 0x00403C90 is status 0x90,
      // note 60, velocity 64.
      if (w < 0x1000000) {
        ev.Status = uint8_t(w);
        uint8_t d1 = uint8_t(w >> 8) & 0x7F, d2 = uint8_t(w >> 16) & 0x7F;
        if ((ev.Status >= 0x80 && ev.Status <= 0xBF) || (ev.Status >= 0xE0 && ev.Status <= 0xEF)) {
          ev.Data1 = d1;
          ev.Data2 = d2;
          if (ev.Status >= 0xE0) ev.Value = d1 + uint64_t(d2) * 128;
        } else if (ev.Status >= 0xC0 && ev.Status <= 0xDF) {
          ev.Data1 = d1;
        }
      } else if ((w >> 24) == 1) {
        ev.Status = 0xFF;
        ev.Data1 = 0x51;
        ev.Length = 3;
        ev.Value = w & 0xFFFFFF;
        ev.Data = {uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
      }
    }
  }
}

// --- Writing -------------------------------------------------------------

void TXMICore::WriteSystemEvent(TXMIMemStream& s, Command& ev) {
  // The status byte has been written by WriteMIDIEvents. Lengths are taken from what is written
  // here and not from ev.Length, so an edited event cannot get a length that disagrees with its
  // bytes.
  if (ev.Status == 0xF0 || ev.Status == 0xF7) {
    XMI_WriteVarLen(s, ev.Data.size());
    s.Write(ev.Data.data(), ev.Data.size());
    return;
  }
  if (ev.Status != 0xFF) return;
  s.WriteByte(ev.Data1);
  const uint8_t type = ev.Data1;
  if (type == 0x00) {
    // Data is rebuilt from Value, which keeps the event in memory equal to the written bytes: 258
    // gives 01 02.
    ev.Data = {uint8_t(ev.Value >> 8), uint8_t(ev.Value)};
    XMI_WriteVarLen(s, 2);
    s.Write(ev.Data.data(), 2);
  } else if (type >= 0x01 && type <= 0x07) {
    XMI_WriteVarLen(s, ev.Text.size());
    s.Write(ev.Text.data(), ev.Text.size());
  } else if (type == 0x20 || type == 0x21) {
    XMI_WriteVarLen(s, 1);
    s.WriteByte(uint8_t(ev.Value));
  } else if (type == 0x51) {
    // Three bytes, highest first: 500000 gives 07 A1 20. Bits above the 24th are dropped.
    ev.Data = {uint8_t(ev.Value >> 16), uint8_t(ev.Value >> 8), uint8_t(ev.Value)};
    XMI_WriteVarLen(s, 3);
    s.Write(ev.Data.data(), 3);
  } else {
    XMI_WriteVarLen(s, ev.Data.size());
    s.Write(ev.Data.data(), ev.Data.size());
  }
}

void TXMICore::WriteMIDIEvents(TXMIMemStream& s, int track) {
  // Writes the events in list order and adjusts them on the way: running status flags and some
  // data bytes are updated in the song itself, not in a copy.
  if (track < 0 || track >= int(Tracks.size())) return;
  std::vector<Command>& evs = Tracks[size_t(track)].Commands;
  for (size_t i = 0; i < evs.size(); i++) {
    Command& ev = evs[i];
    XMI_WriteVarLen(s, ev.Ticks);
    // A status byte may be left out only when the event before has the same channel status. After
    // an edit that no longer need be so, and a stale flag would make a reader apply the wrong
    // status to the data.
    if (i == 0 || ev.Status != evs[i - 1].Status || ev.Status >= 0xF0) ev.RunningStatus = false;
    if (!ev.RunningStatus) s.WriteByte(ev.Status);
    const uint8_t st = ev.Status;
    if (st >= 0x80 && st <= 0xBF) {
      s.WriteByte(ev.Data1);
      s.WriteByte(ev.Data2);
    } else if (st >= 0xC0 && st <= 0xDF) {
      s.WriteByte(ev.Data1);
    } else if (st >= 0xE0 && st <= 0xEF) {
      // Value decides, and the two data bytes are derived from it: 8192 gives 0 and 64.
      ev.Data1 = uint8_t(ev.Value & 0x7F);
      ev.Data2 = uint8_t((ev.Value >> 7) & 0x7F);
      s.WriteByte(ev.Data1);
      s.WriteByte(ev.Data2);
    } else if (st == 0xF1 || st == 0xF3) {
      s.WriteByte(ev.Data1);
    } else if (st == 0xF2) {
      ev.Data1 = uint8_t((ev.Value >> 7) & 0x7F);
      ev.Data2 = uint8_t(ev.Value & 0x7F);
      s.WriteByte(ev.Data1);
      s.WriteByte(ev.Data2);
    } else {
      WriteSystemEvent(s, ev);
    }
  }
}

bool TXMICore::WriteMIDI(TXMIMemStream& s) {
  // Writes a header with a provisional track count, then the tracks, then corrects the count. The
  // stream must be the song's own, because the positions used are absolute. A missing MIDIType or
  // Division returns false with part of the header already written.
  s.Seek(0);
  AddToLog("[*] Writing MIDI header...");
  s.WriteText("MThd");
  s.WriteU32BE(6);
  uint16_t type;
  if (!XMI_GetPropWord("MIDIType", type)) {
    AddToLog("[-] MIDI Type is not defined.");
    return false;
  }
  s.WriteU16BE(type);
  s.WriteU16BE(uint16_t(Tracks.size()));
  int8_t smpte = 0;
  XMI_GetPropShortInt("SMPTE", smpte);
  uint16_t division;
  if (!XMI_GetPropWord("Division", division)) {
    AddToLog("[-] Division is not defined.");
    return false;
  }
  // A negative SMPTE value goes out as the high byte with Division as the low one, which reverses
  // the split made in ReadMIDI.
  if (smpte < 0) {
    s.WriteByte(uint8_t(smpte));
    s.WriteByte(uint8_t(division));
  } else {
    s.WriteU16BE(division);
  }
  uint32_t written = 0;
  for (size_t t = 0; t < Tracks.size(); t++) {
    // Type 0 holds a single track, so only the selected one is written; with nothing selected (-1)
    // the file gets none.
    if (type == 0 && int(t) != TrkCh.ItemIndex) continue;
    AddToLog("[*] Writing track " + Num(t) + "...");
    s.WriteText("MTrk");
    size_t sizeAt = s.Position();
    // The size is known only after the events are written, so a zero holds its place and is
    // overwritten below; the seek back to end lets the next track follow on.
    s.WriteU32BE(0);
    size_t start = s.Position();
    WriteMIDIEvents(s, int(t));
    size_t end = s.Position();
    AddToLog("[+] Wrote " + Num(end - start) + " bytes.");
    s.Seek(sizeAt);
    s.WriteU32BE(uint32_t(end - start));
    s.Seek(end);
    written++;
  }
  size_t end = s.Position();
  // The track count lies at 10: 4 bytes of id, 4 of size and 2 of type. For type 0 the number
  // written can differ from the number in Tracks.
  s.Seek(10);
  s.WriteU16BE(uint16_t(written));
  s.Seek(end);
  return true;
}

bool TXMICore::WriteRIFFMIDI(TXMIMemStream& s) {
  s.Seek(0);
  AddToLog("[*] Writing RIFF header...");
  s.WriteText("RIFF");
  s.WriteU32LE(0);
  s.WriteText("RMID");
  s.WriteText("data");
  AddToLog("[*] Writing RIFF data...");
  // WriteMIDI seeks to positions 0 and 10 of its stream; given s itself, it would overwrite the
  // RIFF header.
  TXMIMemStream midi;
  if (!WriteMIDI(midi)) return false;
  s.WriteU32LE(uint32_t(midi.Size()));
  s.Write(midi.Bytes().data(), midi.Size());
  // The pad byte is not part of the data size but does count in the RIFF size: 101 bytes of MIDI
  // give a data size of 101, a file of 122 bytes and a RIFF size of 114.
  if (midi.Size() & 1) s.WriteByte(0);
  AddToLog("[*] Finalizing RIFF header...");
  size_t end = s.Position();
  s.Seek(4);
  s.WriteU32LE(uint32_t(s.Size() - 8));
  s.Seek(end);
  return true;
}
