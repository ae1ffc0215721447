// Conversions between Creative Music Files and the MIDI dialects: the FM
// controllers of CMF, its 16-byte instruments against the 28 AdLib
// instrument parameters, and its tick of one second divided by the ticks
// per second.
#include <array>

#include "sound/converter/xmi_adlib_convert.h"
#include "sound/converter/xmi_bank.h"
#include "sound/converter/xmi_bytes.h"
#include "sound/converter/xmi_core.h"

// Unpacks register-style bytes into one value per parameter. The even bytes b[0] to b[6], with
// b[10], fill d[0] to d[12] for the first operator, and the odd bytes b[1] to b[7] fill the
// matching slots 13 places higher for the second. Bytes up to b[10] are indexed without a length
// check, so b must hold at least 11. For example b[0] = 0xA1 gives d[9] = 1, d[10] = 0, d[5] = 1,
// d[11] = 0 and d[1] = 1.
std::array<uint8_t, 28> XMI_CMFToAdLibInstrument(const std::vector<uint8_t>& b) {
  std::array<uint8_t, 28> d{};
  d[0] = uint8_t(b[2] >> 6);
  d[1] = b[0] & 15;
  d[2] = (b[10] >> 1) & 7;
  d[3] = uint8_t(b[4] >> 4);
  d[4] = uint8_t(b[6] >> 4);
  d[5] = (b[0] >> 5) & 1;
  d[6] = b[4] & 15;
  d[7] = b[6] & 15;
  d[8] = b[2] & 63;
  d[9] = uint8_t(b[0] >> 7);
  d[10] = (b[0] >> 6) & 1;
  d[11] = (b[0] >> 4) & 1;
  // The lowest bit of b[10] is taken inverted, while the three bits above it went to d[2]: 0x06
  // gives d[2] = 3 and d[12] = 1.
  d[12] = uint8_t(~b[10]) & 1;
  d[13] = uint8_t(b[3] >> 6);
  d[14] = b[1] & 15;
  // XMI_AdLibToCMFInstrument reads neither d[15] nor d[25], so a change to these two does not
  // reach the CMF bytes.
  d[15] = uint8_t(~d[2]) & 0x7F;
  d[16] = uint8_t(b[5] >> 4);
  d[17] = uint8_t(b[7] >> 4);
  d[18] = (b[1] >> 5) & 1;
  d[19] = b[5] & 15;
  d[20] = b[7] & 15;
  d[21] = b[3] & 63;
  d[22] = uint8_t(b[1] >> 7);
  d[23] = (b[1] >> 6) & 1;
  d[24] = (b[1] >> 4) & 1;
  d[25] = 1;
  d[26] = b[8];
  d[27] = b[9];
  return d;
}

// Packs the parameters back into 11 bytes, b[0] to b[10]. Each field is masked to its width before
// it is merged, so a parameter out of range cannot spill into its neighbour's bits.
std::vector<uint8_t> XMI_AdLibToCMFInstrument(const std::array<uint8_t, 28>& d) {
  // The arguments are positions in d, not values. With d[9], d[5] and d[1] at 1 and d[10] and
  // d[11] at 0 the result is 0x80 | 0x20 | 0x01 = 0xA1.
  auto ops = [&](int am, int vib, int eg, int ksr, int mult) {
    return uint8_t(((d[am] & 1) << 7) | ((d[vib] & 1) << 6) | ((d[eg] & 1) << 5) | ((d[ksr] & 1) << 4) |
                   (d[mult] & 15));
  };
  std::vector<uint8_t> b(11, 0);
  b[0] = ops(9, 10, 5, 11, 1);
  b[1] = ops(22, 23, 18, 24, 14);
  b[2] = uint8_t(((d[0] & 3) << 6) | (d[8] & 63));
  b[3] = uint8_t(((d[13] & 3) << 6) | (d[21] & 63));
  b[4] = uint8_t(((d[3] & 15) << 4) | (d[6] & 15));
  b[5] = uint8_t(((d[16] & 15) << 4) | (d[19] & 15));
  b[6] = uint8_t(((d[4] & 15) << 4) | (d[7] & 15));
  b[7] = uint8_t(((d[17] & 15) << 4) | (d[20] & 15));
  b[8] = d[26] & 3;
  b[9] = d[27] & 3;
  b[10] = uint8_t(((d[2] << 1) & 15) | (~d[12] & 1));
  return b;
}

namespace {

// Turns the controller value into decimal marker text. The ticks are copied because the result
// replaces ev in the track and must keep its time.
Command Marker(const Command& ev) {
  Command m = XMI_MakeMetaText(0x06, std::to_string(ev.Data2));
  m.Ticks = ev.Ticks;
  return m;
}

bool IsChannelMessage(const Command& ev) { return ev.Status >= 0x80 && ev.Status < 0xF0; }

void SetChannel(Command& ev, int ch) { ev.Status = uint8_t((ev.Status & 0xF0) | (ch & 0x0F)); }

}  // namespace

// The tempo frame of the conversions from CMF: a tempo of one second per
// quarter note at the start of each track, and afterwards the standard
// properties with the CMF ticks per second as the division.
void TXMICore::CMFTempoFrame(size_t track) {
  // The size is compared because the event at index 0 may be rewritten only if InsertEvent really
  // added one; otherwise an existing event would be overwritten.
  const size_t before = Tracks[track].Commands.size();
  InsertEvent(int(track), 0, 0x51, 0xFF);
  if (Tracks[track].Commands.size() > before) {
    Command& tempo = Tracks[track].Commands[0];
    tempo.Value = 1000000;
    // The same 1000000 as three bytes, highest first: 0x0F4240.
    tempo.Data = {0x0F, 0x42, 0x40};
  }
}

// The division is read before Clear, which would drop it. Clear also drops the CMF_Inst# entries,
// so this must run after the passes over the tracks.
static void CMFFinishProperties() {
  uint16_t division = 0;
  XMI_GetPropWord("Division", division);
  SongProperties.Clear();
  XMI_SetPropInt("MIDIType", 0);
  XMI_SetPropInt("InitTempo", 500000);
  XMI_SetPropInt("SMPTE", 0);
  XMI_SetPropInt("Division", division);
}

// Rewrites the tracks in place. The rhythm flag lives outside the track loop, so a switch in one
// track still holds in the next.
void TXMICore::ConvertCMFToMIDI() {
  AddToLog("[*] Converting Creative Music File to Standard MIDI...");
  ProcessMessages();
  bool rhythm = false;
  for (size_t t = 0; t < Tracks.size(); t++) {
    std::vector<Command>& evs = Tracks[t].Commands;
    // The index moves on only past an event that is kept. After a deletion the next event stands
    // at the same index, and an increment would skip it.
    for (size_t i = 0; i < evs.size();) {
      Command& ev = evs[i];
      const uint8_t hi = ev.Status & 0xF0, ch = ev.Status & 0x0F;
      if (!(ev.Status & 0x80)) {
        i++;
        continue;
      }
      if (IsChannelMessage(ev) && (hi == 0x80 || hi == 0x90)) {
        if (rhythm) XMI_ConvertCMFDrums(ev);
      } else if (IsChannelMessage(ev) && hi == 0xB0) {
        // The flag is taken over before the deletion below removes the event that carries it.
        if (ev.Data1 == 0x67) rhythm = ev.Data2 != 0;
        if (ev.Data1 == 0x63 || ev.Data1 == 0x67 || ev.Data1 == 0x68 || ev.Data1 == 0x69) {
          DeleteEvent(int(t), i, true);
          continue;
        }
        if (ev.Data1 == 0x66) ev = Marker(ev);
      } else if (IsChannelMessage(ev) && hi == 0xC0) {
        if (rhythm && ch >= 11) {
          DeleteEvent(int(t), i, true);
          continue;
        }
      } else if (ev.Status == 0xFF && ev.Data1 == 0x51) {
        // The doubled tempo is capped at 0xFFFFFF, the largest value of a three-byte MIDI tempo:
        // 500000 becomes 1000000, but 9000000 becomes 16777215.
        ev.Value = ev.Value * 2 > 0xFFFFFF ? 0xFFFFFF : ev.Value * 2;
      }
      i++;
    }
    // Runs after the event pass, so that the inserted tempo is not doubled with the others.
    CMFTempoFrame(t);
    LogTrackConverted(t);
  }
  CMFFinishProperties();
  AddToLog("[+] Done.");
}

void TXMICore::ConvertCMFToMDI() {
  AddToLog("[*] Converting Creative Music File to AdLib MDI...");
  ProcessMessages();
  bool rhythm = false;
  for (size_t t = 0; t < Tracks.size(); t++) {
    std::vector<Command>& evs = Tracks[t].Commands;
    for (size_t i = 0; i < evs.size();) {
      Command& ev = evs[i];
      if (IsChannelMessage(ev)) {
        const int ch = ev.Status & 0x0F;
        // With rhythm on, channels 6 to 10 are dropped and 11 to 15 move down into their place, so
        // 12 becomes 7. With rhythm off, channels from 9 up are dropped.
        if ((rhythm && ch >= 6 && ch <= 10) || (!rhythm && ch >= 9)) {
          DeleteEvent(int(t), i, true);
          continue;
        }
        if (rhythm && ch >= 11) SetChannel(ev, ch - 5);
      }
      // Read after the move above, so that the code below sees the new channel.
      const uint8_t hi = ev.Status & 0xF0, ch = ev.Status & 0x0F;
      if (IsChannelMessage(ev) && (hi == 0xA0 || hi == 0xD0)) {
        DeleteEvent(int(t), i, true);
        continue;
      }
      if (IsChannelMessage(ev) && hi == 0xB0) {
        if (ev.Data1 == 0x63 || ev.Data1 == 0x68 || ev.Data1 == 0x69) {
          DeleteEvent(int(t), i, true);
          continue;
        }
        // Channel pressure has a single data byte, so the level moves to Data1: B3 07 64 becomes
        // D3 64. The filter for 0xD0 stands earlier, so this new event is not removed by it.
        if (ev.Data1 == 7) {
          ev.Status = uint8_t(0xD0 | ch);
          ev.Data1 = ev.Data2;
          ev.Data2 = 0;
        } else if (ev.Data1 == 0x66) {
          ev = Marker(ev);
        } else if (ev.Data1 == 0x67) {
          rhythm = ev.Data2 != 0;
          Command meta = XMI_MakeAdLibMeta(2, {uint8_t(rhythm ? 1 : 0)});
          meta.Ticks = ev.Ticks;
          ev = std::move(meta);
        }
      } else if (IsChannelMessage(ev) && hi == 0xC0) {
        // The program number picks the instrument from the song properties. A program change
        // without such an entry is removed; otherwise the full parameter set goes into the track
        // itself.
        const std::string key = XMI_Key("CMF_Inst#", ev.Data1);
        if (SongProperties.IndexOf(key) < 0) {
          DeleteEvent(int(t), i, true);
          continue;
        }
        std::vector<uint8_t> cmf(16, 0);
        XMI_GetPropBytes(key, cmf);
        const std::array<uint8_t, 28> inst = XMI_CMFToAdLibInstrument(cmf);
        Command meta = XMI_MakeAdLibInstrument(ch, inst.data());
        meta.Ticks = ev.Ticks;
        ev = std::move(meta);
      } else if (ev.Status == 0xFF && ev.Data1 == 0x51) {
        ev.Value = ev.Value * 2 > 0xFFFFFF ? 0xFFFFFF : ev.Value * 2;
      }
      i++;
    }
    CMFTempoFrame(t);
    LogTrackConverted(t);
  }
  CMFFinishProperties();
  AddToLog("[+] Done.");
}

// For each channel vol holds the last level and held the sounding note. In both, 0xFF means none,
// which no 7-bit data byte can equal. The instrument list, the rhythm flag and the first tempo
// span all tracks.
void TXMICore::ConvertMDIToCMF() {
  AddToLog("[*] Converting AdLib MDI to Creative Music File...");
  ProcessMessages();
  bool rhythm = false;
  std::vector<std::array<uint8_t, 28>> instruments;
  uint64_t tempo = 0;
  bool haveTempo = false;
  for (size_t t = 0; t < Tracks.size(); t++) {
    std::vector<Command>& evs = Tracks[t].Commands;
    std::array<uint8_t, 16> vol, held;
    vol.fill(0xFF);
    held.fill(0xFF);
    for (size_t i = 0; i < evs.size();) {
      Command& ev = evs[i];
      if (IsChannelMessage(ev) && rhythm && (ev.Status & 0x0F) >= 6 && (ev.Status & 0x0F) <= 10)
        SetChannel(ev, (ev.Status & 0x0F) + 5);
      const uint8_t hi = ev.Status & 0xF0, ch = ev.Status & 0x0F;
      // The size test comes first, which makes the reads here and those of Data[4] and Data[5]
      // below valid.
      const bool adlib = ev.Status == 0xFF && ev.Data1 == 0x7F && ev.Data.size() > 5 && ev.Data[0] == 0 &&
                         ev.Data[1] == 0 && ev.Data[2] == 0x3F && ev.Data[3] == 0;
      if (IsChannelMessage(ev) && (hi == 0x80 || hi == 0x90)) {
        const uint8_t v = ev.Data2;
        // A velocity that differs from the channel's level becomes a controller 7 before the note,
        // and the note itself then gets 127.
        if (v > 0 && v != vol[ch]) {
          vol[ch] = v;
          XMI_InsertBefore(evs, i, XMI_MakeController(ch, 7, v));
        }
        // The insertion may have moved the vector's storage, so the note is fetched again instead
        // of using ev.
        Command& note = evs[i];
        if (hi == 0x80) {
          note.Data2 = 0;
          if (held[ch] == 0xFF) {
            DeleteEvent(int(t), i, true);
            continue;
          }
          note.Status = uint8_t(0x90 | ch);
          // Note number 0 in a note-off stands for the held note: with 60 held, 80 00 becomes 90
          // 3C 00.
          if (note.Data1 == 0) {
            note.Data1 = held[ch];
            held[ch] = 0xFF;
          }
        } else if (v > 0) {
          note.Data2 = 127;
          held[ch] = note.Data1;
        } else {
          held[ch] = 0xFF;
        }
      } else if (IsChannelMessage(ev) && hi == 0xD0) {
        if (ev.Data1 == vol[ch]) {
          DeleteEvent(int(t), i, true);
          continue;
        }
        vol[ch] = ev.Data1;
        ev.Status = uint8_t(0xB0 | ch);
        // Data2 must take the level before Data1 is overwritten with the controller number.
        ev.Data2 = ev.Data1;
        ev.Data1 = 7;
      } else if (ev.Status == 0xF0 || adlib) {
        if (ev.Data.size() >= 6) {
          const uint8_t kind = ev.Data[4], c = ev.Data[5];
          if (kind == 1 && c < 16) {
            if (ev.Data.size() < 34) {
              DeleteEvent(int(t), i, true);
              continue;
            }
            std::array<uint8_t, 28> inst;
            std::copy(ev.Data.begin() + 6, ev.Data.begin() + 34, inst.begin());
            // Equal instruments share one entry, and its position becomes the program number.
            size_t pos = 0;
            while (pos < instruments.size() && instruments[pos] != inst) pos++;
            if (pos == instruments.size()) instruments.push_back(inst);
            Command pc;
            pc.Ticks = ev.Ticks;
            pc.Status = uint8_t(0xC0 | c);
            pc.Data1 = uint8_t(pos % 128);
            // This channel comes from the payload, not the status byte, so the shift at the top of
            // the loop has not touched it.
            if (rhythm && c >= 6 && c <= 10) SetChannel(pc, c + 5);
            ev = std::move(pc);
          } else if (kind == 2) {
            rhythm = c != 0;
            Command rc;
            rc.Ticks = ev.Ticks;
            rc.Status = 0xB0;
            rc.Data1 = 0x67;
            rc.Data2 = rhythm ? 1 : 0;
            ev = std::move(rc);
          } else if (kind != 1) {
            DeleteEvent(int(t), i, true);
            continue;
          }
        }
      } else if (ev.Status >= 0xF1) {
        if (ev.Data1 == 0x51 && !haveTempo && ev.Status == 0xFF) {
          haveTempo = true;
          tempo = ev.Value;
        }
        DeleteEvent(int(t), i, true);
        continue;
      }
      i++;
    }
    // The pass above deletes meta events, the end of track among them, so it is put back here.
    if (evs.empty() || !(evs.back().Status == 0xFF && evs.back().Data1 == 0x2F)) evs.push_back(XMI_MakeEndOfTrack());
    LogTrackConverted(t);
  }
  uint16_t d = 0;
  XMI_GetPropWord("Division", d);
  SongProperties.Clear();
  XMI_SetPropInt("MIDIType", 0);
  XMI_SetPropInt("InitTempo", 1000000);
  XMI_SetPropInt("SMPTE", 0);
  // A tempo of 0 has no length: the division stays as it was.
  if (haveTempo && tempo > 0) {
    // Turns ticks per quarter note into ticks per second: a tempo of 500000 with a division of 96
    // gives 192, and CMF_TicksPerQuarter below becomes 96.
    d = uint16_t(XMI_Round(1000000.0 / double(tempo) * d));
    XMI_SetPropInt("CMF_Tempo", int64_t(tempo / 1000));
  }
  XMI_SetPropInt("Division", d);
  XMI_SetPropInt("CMF_TicksPerSecond", d);
  XMI_SetPropInt("CMF_TicksPerQuarter", d >> 1);
  // Stored after Clear so that the entries survive, in the order that the program changes refer
  // to.
  for (size_t n = 0; n < instruments.size(); n++)
    XMI_SetPropBytes(XMI_Key("CMF_Inst#", n), XMI_AdLibToCMFInstrument(instruments[n]));
  AddToLog("[+] Done.");
}
