// Extended MIDI (XMI) files of the converter.
#include <algorithm>
#include <string>

#include "sound/converter/xmi_core.h"
#include "sound/converter/xmi_iff.h"

namespace {

std::string Num(uint64_t v) { return std::to_string(v); }

// Added in 64 bits: an offset of 32 with a size of 0xFFFFFFF0 would wrap to 16 in 32 bits and pass
// the bounds test.
uint64_t DataEnd(const TChunk& c) { return uint64_t(uint32_t(c.DataOffset)) + c.DataSize; }

// Where a song's event bytes lie in the file. A size of 0 stands for a song without an EVNT chunk,
// which still becomes an empty track.
struct EventArea {
  uint32_t offset = 0;
  uint32_t size = 0;
};

}  // namespace

// Finds the songs first and notes their event areas, then clears Tracks and parses the areas into
// new ones. Without XMIDI headers it fails before Tracks or the properties are touched.
bool TXMICore::ReadXMI(TXMIMemStream& s) {
  const std::vector<uint8_t>& buf = s.Bytes();
  AddToLog("[*] Reading Extended MIDI file...");
  IFFNodes nodes, cats, forms, inner;
  IFF_ReadChunks("IFF", buf.data(), buf.size(), 0, uint32_t(buf.size()), nodes);
  IFF_FindChunks(nodes, "CAT ", "XMID", cats);

  IFFNodes songs;
  // With no CAT chunk, the XMID forms are taken as the songs themselves.
  if (cats.empty()) {
    if (!IFF_FindChunks(nodes, "FORM", "XMID", forms)) {
      AddToLog("[-] Error: XMIDI headers not found.");
      return false;
    }
    AddToLog("[*] Checking tracks...");
    songs = forms;
  } else if (nodes[0].ID == "FORM" && nodes[0].FormType == "XDIR") {
    IFF_ReadChunks("IFF", buf.data(), buf.size(), uint32_t(nodes[0].DataOffset), nodes[0].DataSize, inner);
    IFFNodes info;
    size_t declared = 0;
    if (!IFF_FindChunks(inner, "INFO", "", info)) {
      AddToLog("[*] Warning: XMIDI INFO chunk not found.");
    } else if (info[0].DataSize < 2) {
      AddToLog("[*] Warning: XMIDI INFO chunk has wrong size.");
    } else if (DataEnd(info[0]) > buf.size()) {
      AddToLog("[*] Warning: XMIDI INFO chunk is truncated.");
    } else {
      const uint8_t* d = buf.data() + uint32_t(info[0].DataOffset);
      // The count is little-endian, unlike the chunk sizes: bytes 03 00 mean 3 songs.
      declared = uint16_t(d[0] | d[1] << 8);
    }
    AddToLog("[*] Checking tracks...");
    IFF_ReadChunks("IFF", buf.data(), buf.size(), uint32_t(cats[0].DataOffset), cats[0].DataSize, inner);
    IFF_FindChunks(inner, "FORM", "XMID", songs);
    // A count of 0, also left by a missing or damaged INFO chunk, sets no limit, and the songs
    // found are all kept.
    if (declared > 0) {
      if (songs.size() > declared) {
        AddToLog("[*] Warning: Additional XMIDI chunks found.");
        songs.resize(declared);
      } else if (songs.size() < declared) {
        AddToLog("[*] Warning: Missing XMIDI tracks (" + Num(declared - songs.size()) + " out of " +
                 Num(declared) + ").");
      }
    }
  }

  std::vector<EventArea> areas;
  for (size_t i = 0; i < songs.size(); i++) {
    IFF_ReadChunks("IFF", buf.data(), buf.size(), uint32_t(songs[i].DataOffset), songs[i].DataSize, inner);
    IFFNodes evnt;
    EventArea a;
    if (IFF_FindChunks(inner, "EVNT", "", evnt)) {
      a.offset = uint32_t(evnt[0].DataOffset);
      a.size = evnt[0].DataSize;
    }
    AddToLog("[+] Track #" + Num(i) + " found (" + Num(a.size) + " bytes).");
    areas.push_back(a);
  }

  // The file holds no timing of its own to read here. At 500000 microseconds a quarter note and 60
  // ticks a quarter, there are 120 ticks a second.
  XMI_SetPropDWord("InitTempo", 500000);
  XMI_SetPropInt("SMPTE", 0);
  XMI_SetPropInt("Division", 60);
  Tracks.clear();
  for (size_t i = 0; i < areas.size(); i++) {
    AddToLog("[*] Reading track " + Num(i) + "...");
    uint64_t start = areas[i].offset, end = start + areas[i].size;
    // An area that runs past the file is cut to it: in a 1000-byte file, 200 bytes from 900 become
    // 100. One that starts past the end adds no track, so later tracks get lower numbers than
    // their songs.
    if (areas[i].size && end > buf.size()) {
      if (start > buf.size()) {
        AddToLog("[-] Error: Event data is truncated.");
        continue;
      }
      AddToLog("[*] Warning: Event data is truncated.");
      end = buf.size();
    }
    Tracks.emplace_back();
    TXMIMemStream data(areas[i].size ? buf.data() + start : nullptr, size_t(end - start));
    ParseXMIEvents(data, int(Tracks.size() - 1));
    AddToLog("[+] " + Num(Tracks.back().Commands.size()) + " events found.");
  }

  XMI_SetPropInt("MIDIType", 2);
  AddToLog("");
  AddToLog("[*] Information:");
  LogSongInfo();
  AddToLog("");
  FillTrackList();
  return true;
}

// Appends events until the stream ends, each read as a delay, a status byte and its data. The
// event is added before its data is read, so one that is cut short can stay in the list with
// default values.
void TXMICore::ParseXMIEvents(TXMIMemStream& s, int track) {
  if (track < 0 || track >= int(Tracks.size())) return;
  std::vector<Command>& evs = Tracks[size_t(track)].Commands;
  for (;;) {
    if (s.AtEnd()) return;
    int err;
    uint64_t delay = XMI_ReadXMIDelay(s, err);
    if (err == XMI_READ_END) {
      AddToLog("[-] Error: Incomplete event (end of track reached).");
      return;
    }
    uint8_t status;
    if (!s.ReadByte(status)) return;
    evs.emplace_back();
    Command& ev = evs.back();
    ev.Status = status;
    ev.Ticks = delay;
    // Kept as an event without data; WriteXMIEvents gives it back as the same bare byte.
    if (status < 0x80) continue;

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
    const uint8_t hi = status & 0xF0;
    if (hi == 0x80) {
      // no data bytes in XMI
    } else if (hi == 0x90) {
      data(ev.Data1);
      data(ev.Data2);
      // A note-on carries its own length. If the length is cut off, the note is dropped and the
      // track ends there; a length that overflows is replaced by 0 and the note stays.
      uint64_t len = XMI_ReadVarLen(s, err);
      if (err == XMI_READ_END) {
        AddToLog("[-] Error: Incomplete event (end of track reached).");
        evs.pop_back();
        AddToLog("[+] Fixed.");
        return;
      }
      if (err == XMI_READ_OVERFLOW) {
        AddToLog("[-] Error: Length overflow at offset " + Num(s.Position()) + ".");
        len = 0;
      }
      ev.Length = len;
    } else if (hi == 0xA0 || hi == 0xB0) {
      data(ev.Data1);
      data(ev.Data2);
    } else if (hi == 0xC0 || hi == 0xD0) {
      data(ev.Data1);
    } else if (hi == 0xE0) {
      data(ev.Data1);
      data(ev.Data2);
      // The low seven bits come first: bytes 00 and 40 hex give 64 * 128 = 8192, the middle of the
      // bend range.
      ev.Value = ev.Data1 + uint64_t(ev.Data2) * 128;
    } else if (status == 0xF1 || status == 0xF3) {
      data(ev.Data1);
    } else if (status == 0xF2) {
      data(ev.Data1);
      data(ev.Data2);
      ev.Value = uint64_t(ev.Data1) * 128 + ev.Data2;
    } else {
      if (!ParseSystemEvent(s, track, true)) return;
    }
  }
}

void TXMICore::WriteXMIEvents(TXMIMemStream& s, int track) {
  if (track < 0 || track >= int(Tracks.size())) return;
  for (Command& ev : Tracks[size_t(track)].Commands) {
    XMI_WriteXMIDelay(s, ev.Ticks);
    s.WriteByte(ev.Status);
    const uint8_t st = ev.Status;
    if (st >= 0x80 && st <= 0x9F) {
      s.WriteByte(ev.Data1);
      s.WriteByte(ev.Data2);
      XMI_WriteVarLen(s, ev.Length);
    } else if (st >= 0xA0 && st <= 0xBF) {
      s.WriteByte(ev.Data1);
      s.WriteByte(ev.Data2);
    } else if (st >= 0xC0 && st <= 0xDF) {
      s.WriteByte(ev.Data1);
    } else if (st >= 0xE0 && st <= 0xEF) {
      // Value, not the data bytes, decides what is written, so an edited bend needs only Value
      // changed: 8192 gives 0 and 64. The bytes are stored back to keep the event consistent,
      // which is why the loop takes it by non-const reference.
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
    } else if (st >= 0xF0) {
      WriteSystemEvent(s, ev);
    }
  }
}

// Expects an empty stream, since Seek(0) keeps old bytes and the CAT size is worked out from
// Size(). Each song is built in its own stream first, because its chunk sizes stand before its
// data.
bool TXMICore::WriteXMI(TXMIMemStream& s) {
  s.Seek(0);
  AddToLog("[*] Writing Extended MIDI file...");
  uint16_t type;
  if (!XMI_GetPropWord("MIDIType", type)) {
    AddToLog("[-] MIDI Type is not defined.");
    return false;
  }
  if (type == 1) AddToLog("[*] Warning: MIDI Type-1 is not supported by XMIDI.");
  AddToLog("[*] Writing XMIDI header...");
  s.WriteText("FORM");
  // 14 = 4 for XDIR, 8 for the INFO header and 2 for the song count.
  s.WriteU32BE(14);
  s.WriteText("XDIR");
  s.WriteText("INFO");
  s.WriteU32BE(2);
  s.WriteU16LE(0);
  s.WriteText("CAT ");
  s.WriteU32BE(0);
  s.WriteText("XMID");

  uint16_t songs = 0;
  for (size_t t = 0; t < Tracks.size(); t++) {
    if (type == 0 && int(t) != TrkCh.ItemIndex) continue;
    AddToLog("[*] Writing track " + Num(t) + "...");
    std::vector<uint8_t> patches;
    // Collects byte pairs of program number and the value of a following controller 114. An odd
    // length means that a program still waits for its value, and 0 fills in if none comes: program
    // 5, controller value 2, program 9 give 5, 2, 9, 0.
    for (const Command& ev : Tracks[t].Commands) {
      if ((ev.Status & 0xF0) == 0xC0) {
        bool listed = false;
        for (size_t k = 0; k < patches.size(); k += 2)
          if (patches[k] == ev.Data1) listed = true;
        if (!listed) {
          if (patches.size() & 1) patches.push_back(0);
          patches.push_back(ev.Data1);
        }
      } else if ((ev.Status & 0xF0) == 0xB0 && ev.Data1 == 114) {
        if (patches.size() & 1) patches.push_back(ev.Data2);
      }
    }
    if (patches.size() & 1) patches.push_back(0);

    TXMIMemStream contents;
    if (!patches.empty()) {
      contents.WriteText("TIMB");
      // The 2 extra bytes are the pair count: two pairs give size 6 and count 2.
      contents.WriteU32BE(uint32_t(patches.size() + 2));
      contents.WriteU16LE(uint16_t(patches.size() / 2));
      contents.Write(patches.data(), patches.size());
    }
    TXMIMemStream events;
    WriteXMIEvents(events, int(t));
    // IFF chunks start at even offsets, so the next song's FORM must too; the pad byte is counted
    // in the EVNT size.
    if (events.Size() & 1) events.WriteByte(0);
    contents.WriteText("EVNT");
    contents.WriteU32BE(uint32_t(events.Size()));
    contents.Write(events.Bytes().data(), events.Size());

    s.WriteText("FORM");
    s.WriteU32BE(uint32_t(contents.Size() + 4));
    s.WriteText("XMID");
    s.Write(contents.Bytes().data(), contents.Size());
    AddToLog("[+] Wrote " + Num(contents.Size()) + " bytes.");
    songs++;
  }
  size_t end = s.Position();
  // The song count at 20 and the CAT size at 26 were written as 0 and are known only now. The CAT
  // data starts at 30, so its size is the whole length less 30.
  s.Seek(20);
  s.WriteU16LE(songs);
  s.Seek(26);
  s.WriteU32BE(uint32_t(s.Size() - 30));
  s.Seek(end);
  return true;
}
