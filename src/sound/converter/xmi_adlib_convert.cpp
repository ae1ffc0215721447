// Conversions among the AdLib dialects and General MIDI: AdLib MUS (volume
// events, note velocities as volumes, tempo multipliers in SysEx), AdLib
// MDI (a standard MIDI file with AdLib meta events) and standard MIDI; and
// the drum mapping of the AdLib rhythm channels.
#include <array>
#include <cmath>
#include <cstdio>

#include "sound/converter/xmi_adlib_convert.h"
#include "sound/converter/xmi_bank.h"
#include "sound/converter/xmi_bytes.h"
#include "sound/converter/xmi_core.h"

namespace {

// Folds the pitch played on a rhythm channel into a few General MIDI percussion keys. The result
// depends on the pitch alone, so a note off finds the same key as its note on: tom-tom pitch 42
// gives 48 both times, and everything below 39 gives 41.
uint8_t DrumNote(int drum, uint8_t n) {
  switch (drum) {
    case 0: return n > 36 ? 36 : 35;                                   // bass drum
    case 1: return n > 40 ? 40 : 38;                                   // snare drum
    case 2:                                                            // tom-tom
      return n >= 43 ? 50 : n == 42 ? 48 : n == 41 ? 47 : n == 40 ? 45 : n == 39 ? 43 : 41;
    case 3: return n >= 66 ? 55 : n >= 51 ? 57 : 49;                   // cymbal
    default: return n > 44 ? 44 : 42;                                  // hi-hat
  }
}

// Moves a note from one of the five rhythm channels to channel 9, the General MIDI drum channel
// counted from 0. The kind of event is not checked, so callers pass note events only. With first =
// 6 it must run once per note: channel 9 itself lies in 6..10, and a second pass would map the
// note again as a cymbal.
void MapDrum(Command& ev, int first) {
  const int ch = ev.Status & 0x0F;
  if (ch < first || ch > first + 4) return;
  ev.Data1 = DrumNote(ch - first, ev.Data1);
  ev.Status = uint8_t((ev.Status & 0xF0) | 9);
}

// The size test lets callers read the kind at Data[4] and the first argument at Data[5] without a
// further check.
bool IsAdLibMeta(const Command& ev) {
  return ev.Status == 0xFF && ev.Data1 == 0x7F && ev.Data.size() >= 6 && ev.Data[0] == 0x00 && ev.Data[1] == 0x00 &&
         ev.Data[2] == 0x3F;
}

}  // namespace

void XMI_ConvertAdLibDrums(Command& ev) { MapDrum(ev, 6); }
void XMI_ConvertCMFDrums(Command& ev) { MapDrum(ev, 11); }

Command XMI_MakeController(uint8_t channel, uint8_t controller, uint8_t value) {
  Command c;
  c.Status = uint8_t(0xB0 | (channel & 0x0F));
  c.Data1 = controller;
  c.Data2 = value;
  return c;
}

Command XMI_MakeMetaText(uint8_t type, const std::string& text) {
  Command c;
  c.Status = 0xFF;
  c.Data1 = type;
  c.Text = text;
  c.Length = text.size();
  return c;
}

Command XMI_MakeEndOfTrack() {
  Command c;
  c.Status = 0xFF;
  c.Data1 = 0x2F;
  return c;
}

// Tempo is a 24-bit field, so higher bits are cut off. It is kept twice, as a number in Value and
// as big-endian bytes in Data: 500000 becomes 07 A1 20.
Command XMI_MakeTempo(uint64_t microseconds) {
  Command c;
  c.Status = 0xFF;
  c.Data1 = 0x51;
  c.Value = microseconds & 0xFFFFFF;
  c.Data = {uint8_t(c.Value >> 16), uint8_t(c.Value >> 8), uint8_t(c.Value)};
  c.Length = 3;
  return c;
}

// The payload starts at Data[5], after the three id bytes, a zero and the kind. The converters
// here use kind 1 for an instrument, 2 for rhythm mode and 3 for the pitch bend range.
Command XMI_MakeAdLibMeta(uint8_t kind, const std::vector<uint8_t>& payload) {
  Command c;
  c.Status = 0xFF;
  c.Data1 = 0x7F;
  c.Data = {0x00, 0x00, 0x3F, 0x00, kind};
  for (uint8_t byte : payload) c.Data.push_back(byte);
  c.Length = c.Data.size();
  return c;
}

bool XMI_IsMUSTempo(const Command& ev) {
  return ev.Status == 0xF0 && ev.Length == 5 && ev.Data.size() >= 5 && ev.Data[0] == 0x7F;
}

// Whole part plus 128ths: bytes 1 and 64 give 1.5. Call it only after XMI_IsMUSTempo has accepted
// the event, since the size of Data is not tested here.
double XMI_MUSTempoFactor(const Command& ev) { return ev.Data[2] + ev.Data[3] / 128.0; }

Command XMI_MakeMUSTempo(double factor) {
  // Written as a negated comparison so that NaN, too, falls back to 1.0 along with zero and
  // negative factors.
  if (!(factor > 0) || !std::isfinite(factor)) factor = 1.0;
  int64_t whole = int64_t(std::floor(factor));
  int64_t frac = XMI_Round((factor - double(whole)) * 128.0);
  // Rounding can fill the fraction: 1.999 gives 127.87, which rounds to 128 and no longer fits
  // seven bits, so it carries and the result is 2 and 0.
  if (frac >= 128) {
    whole++;
    frac = 0;
  }
  if (whole > 127) whole = 127;
  Command c;
  c.Status = 0xF0;
  c.Data = {0x7F, 0x00, uint8_t(whole), uint8_t(frac), 0xF7};
  c.Length = 5;
  return c;
}

// The MUS tempo as a standard tempo event: 500000 microseconds divided by
// the multiplier.
static Command TempoOfMUS(const Command& ev) {
  const double m = XMI_MUSTempoFactor(ev);
  // A multiplier of 0 keeps the base tempo instead of dividing by zero; 1.5 gives 333333
  // microseconds.
  Command t = XMI_MakeTempo(m == 0 ? 500000 : uint64_t(XMI_Round(500000.0 / m)));
  t.Ticks = ev.Ticks;
  return t;
}

// The MUS end of song and tempo as their standard meta events; other events
// stay as they are.
static void MUSSystemToMeta(Command& ev) {
  if (ev.Status == 0xFC) {
    Command end = XMI_MakeEndOfTrack();
    end.Ticks = ev.Ticks;
    ev = std::move(end);
  } else if (XMI_IsMUSTempo(ev)) {
    ev = TempoOfMUS(ev);
  }
}

// Reads exactly 28 bytes from instrument. With the channel and the five leading bytes Data is 34
// bytes long, the size the MDI converters demand before they copy an instrument out.
Command XMI_MakeAdLibInstrument(uint8_t channel, const uint8_t* instrument) {
  std::vector<uint8_t> payload = {channel};
  for (int k = 0; k < 28; k++) payload.push_back(instrument[k]);
  return XMI_MakeAdLibMeta(1, payload);
}

// The new event takes over the delta of evs[i], which drops to 0, so both fall on the same moment
// and later events do not shift. Afterwards i points at the original event again. The insertion
// can move the whole vector, so a reference taken before the call is dead and callers must go back
// through evs[i].
void XMI_InsertBefore(std::vector<Command>& evs, size_t& i, Command ev) {
  ev.Ticks = evs[i].Ticks;
  evs[i].Ticks = 0;
  evs.insert(evs.begin() + ptrdiff_t(i), std::move(ev));
  i++;
}

// For each channel, controllers 100 and 101 select registered parameter 0 (bend range), controller
// 6 sets it, and 127/127 deselects it so that a later data entry cannot change the range. This
// adds 45 events when melodic and 30 otherwise; ConvertMDIToMIDI relies on five per channel.
void XMI_InsertPitchBendRanges(std::vector<Command>& evs, size_t at, uint8_t range, bool melodic) {
  std::vector<Command> seq;
  const int last = melodic ? 8 : 5;
  for (int c = 0; c <= last; c++) {
    seq.push_back(XMI_MakeController(uint8_t(c), 100, 0));
    seq.push_back(XMI_MakeController(uint8_t(c), 101, 0));
    seq.push_back(XMI_MakeController(uint8_t(c), 6, range));
    seq.push_back(XMI_MakeController(uint8_t(c), 100, 127));
    seq.push_back(XMI_MakeController(uint8_t(c), 101, 127));
  }
  evs.insert(evs.begin() + ptrdiff_t(at), seq.begin(), seq.end());
}

void XMI_ScaleDeltas(std::vector<Command>& evs, double factor) {
  for (Command& ev : evs)
    if (ev.Ticks) ev.Ticks = uint64_t(XMI_Round(double(ev.Ticks) * factor));
}

void TXMICore::LogTrackConverted(size_t track) {
  AddToLog("[+] Track #" + std::to_string(track) + ": " + std::to_string(Tracks[track].Commands.size()) +
           " events converted.");
}

namespace {

// The MUS ticks per beat as the time factor against 500000 microseconds
// per quarter note; a field of 0 counts as 240, as the reader takes it.
bool MUSTimeFactor(TXMICore& core, double& w) {
  uint8_t tpb;
  if (!XMI_GetPropByte("MUS_TicksPerBeat", tpb)) {
    core.AddToLog("[-] Ticks Per Beat is not defined.");
    return false;
  }
  // With 120 ticks per beat w is 1 and deltas stay; with 240 it is 0.5, so a delta of 10 becomes 5
  // and the song keeps its speed at 500000 microseconds per quarter note.
  w = 60000000.0 / (tpb ? tpb : 240) / 500000.0;
  return true;
}

// Division is read first because Clear drops it with all the other properties. The MUS, SND and
// IMS entries are gone afterwards, so this may run only once every track is converted. The
// InitTempo written here is the one MUSTimeFactor scales against.
void ResetToMIDIProperties() {
  std::string division;
  XMI_GetPropStr("Division", division);
  SongProperties.Clear();
  XMI_SetPropInt("MIDIType", 0);
  XMI_SetPropInt("InitTempo", 500000);
  XMI_SetPropInt("SMPTE", 0);
  XMI_SetPropStr("Division", division);
}

}  // namespace

void TXMICore::ConvertMUSToMIDI() { ConvertAdLibToMIDI(false); }
void TXMICore::ConvertIMSToMIDI() { ConvertAdLibToMIDI(true); }

// AdLib MUS, and IMS with its note offs that start notes, to standard MIDI.
void TXMICore::ConvertAdLibToMIDI(bool ims) {
  ProcessMessages();
  AddToLog(ims ? "[*] Converting AdLib IMS to Standard MIDI..." : "[*] Converting AdLib MUS to Standard MIDI...");
  double w;
  if (!MUSTimeFactor(*this, w)) return;
  uint8_t perc = 0;
  const bool percussive = XMI_GetPropByte("MUS_Percussive", perc) && perc > 0;
  uint8_t range = 0;
  const bool hasRange = XMI_GetPropByte("MUS_PitchBendRange", range);
  std::string tune;
  XMI_GetPropStr("MUS_TuneName", tune);
  for (size_t t = 0; t < Tracks.size(); t++) {
    std::vector<Command>& evs = Tracks[t].Commands;
    // 0xFF means no volume or note seen yet; it lies outside the MIDI data range 0..127, so the
    // first real value always counts as a change.
    std::array<uint8_t, 16> vol, held;
    vol.fill(0xFF);
    held.fill(0xFF);
    // The loop header does not advance i: after a deletion the next event has moved into the same
    // place, so those branches continue without i++.
    for (size_t i = 0; i < evs.size();) {
      Command& ev = evs[i];
      const uint8_t hi = ev.Status & 0xF0, ch = ev.Status & 0x0F;
      // Rhythm mode uses channels 0..10, melodic mode 0..8; channel events above that are dropped.
      if (ev.Status < 0xF0 && ev.Status >= 0x80 && ch > (percussive ? 10 : 8)) {
        DeleteEvent(int(t), i, true);
        continue;
      }
      if (hi == 0x80 || hi == 0x90) {
        const uint8_t v = ev.Data2;
        // A velocity in this dialect is a volume, so a change becomes controller 7 ahead of the
        // note. Zero only ends a note and leaves the volume alone. From here on ev may dangle,
        // hence evs[i] below.
        if (v > 0 && v != vol[ch]) {
          vol[ch] = v;
          XMI_InsertBefore(evs, i, XMI_MakeController(ch, 7, v));
        }
        if (ims && hi == 0x80 && v > 0) {
          // In IMS a note off with a velocity starts a new note: the note
          // the channel holds ends first.
          if (held[ch] != 0xFF) {
            Command off;
            off.Status = uint8_t(0x90 | ch);
            off.Data1 = held[ch];
            if (percussive) XMI_ConvertAdLibDrums(off);
            XMI_InsertBefore(evs, i, off);
          }
          evs[i].Status = uint8_t(0x90 | ch);
        }
        Command& note = evs[i];
        // The volume now sits in controller 7, so the note gets full velocity; keeping v would
        // apply it twice. A note on with velocity 90 turns into controller 7 = 90 and velocity
        // 127.
        if (v > 0) note.Data2 = (note.Status & 0xF0) == 0x80 ? 0 : 127;
        // The pitch is remembered before the drum mapping, because the note off built from it
        // later goes through that mapping itself.
        if (ims && v > 0 && (note.Status & 0xF0) == 0x90) held[ch] = note.Data1;
        if (percussive) XMI_ConvertAdLibDrums(note);
      } else if (hi == 0xA0) {
        // In MUS a 0xA0 event carries a channel volume in Data1. Repeats are dropped; otherwise it
        // becomes controller 7, with the volume copied to Data2 before Data1 is overwritten.
        if (ev.Data1 == vol[ch]) {
          DeleteEvent(int(t), i, true);
          continue;
        }
        vol[ch] = ev.Data1;
        ev.Status = uint8_t(0xB0 | ch);
        ev.Data2 = ev.Data1;
        ev.Data1 = 7;
      } else if (hi == 0xC0) {
        // In rhythm mode the notes of channels 6..10 move to the drum channel, so a program change
        // there has nothing left to act on.
        if (percussive && ch > 5) {
          DeleteEvent(int(t), i, true);
          continue;
        }
        std::string name;
        if (XMI_GetPropStr(XMI_Key(ims ? "IMS_Name#" : "SND_Name#", ev.Data1), name)) {
          Command meta = XMI_MakeMetaText(0x04, name);
          // A plain insertion, so the program change keeps its own delta. ev is not used after
          // this point.
          evs.insert(evs.begin() + ptrdiff_t(i), std::move(meta));
          i++;
        }
      } else {
        MUSSystemToMeta(ev);
      }
      i++;
    }
    XMI_ScaleDeltas(evs, w);
    // Inserted at the front before the tune name, which therefore ends up first in track 0. A
    // range of 1 is not written out.
    if (hasRange && range > 1) XMI_InsertPitchBendRanges(evs, 0, range, !percussive);
    if (t == 0 && !tune.empty()) evs.insert(evs.begin(), XMI_MakeMetaText(0x03, tune));
    LogTrackConverted(t);
  }
  ResetToMIDIProperties();
  AddToLog("[+] Done.");
}

void TXMICore::ConvertMUSToMDI() {
  ProcessMessages();
  AddToLog("[*] Converting AdLib MUS to AdLib MDI...");
  double w;
  if (!MUSTimeFactor(*this, w)) return;
  uint8_t range = 1, perc = 1;
  XMI_GetPropByte("MUS_PitchBendRange", range);
  range = range < 1 ? 1 : range > 12 ? 12 : range;
  // A missing property means rhythm mode here, whereas ConvertAdLibToMIDI takes it as melodic.
  const bool rhythm = !XMI_GetPropByte("MUS_Percussive", perc) || perc != 0;
  std::string tune;
  XMI_GetPropStr("MUS_TuneName", tune);
  for (size_t t = 0; t < Tracks.size(); t++) {
    std::vector<Command>& evs = Tracks[t].Commands;
    for (size_t i = 0; i < evs.size();) {
      Command& ev = evs[i];
      const uint8_t hi = ev.Status & 0xF0, ch = ev.Status & 0x0F;
      if (hi == 0xA0) {
        // MDI carries the volume as channel pressure, also in Data1, so only the status changes.
        // Note velocities stay volumes and need no rewriting.
        ev.Status = uint8_t(0xD0 | ch);
      } else if (hi == 0xC0) {
        const std::string key = XMI_Key("SND_Data#", ev.Data1);
        // A program whose instrument data is not stored cannot be written as an instrument meta
        // event, so it is removed.
        if (SongProperties.IndexOf(key) < 0) {
          DeleteEvent(int(t), i, true);
          continue;
        }
        std::vector<uint8_t> inst(28, 0);
        XMI_GetPropBytes(key, inst);
        std::string name;
        XMI_GetPropStr(XMI_Key("SND_Name#", ev.Data1), name);
        Command meta = XMI_MakeAdLibInstrument(ch, inst.data());
        meta.Ticks = ev.Ticks;
        // The instrument replaces the program change before the name is inserted, as the insertion
        // may invalidate ev. The name has to come directly before the instrument, where
        // ConvertMDIToMUS picks it up.
        ev = std::move(meta);
        evs.insert(evs.begin() + ptrdiff_t(i), XMI_MakeMetaText(0x04, name));
        i++;
      } else {
        MUSSystemToMeta(ev);
      }
      i++;
    }
    XMI_ScaleDeltas(evs, w);
    // Front insertions end up reversed: tune name, rhythm mode, bend range. The mode must precede
    // the range because ConvertMDIToMIDI picks the channels for the range events by the mode it
    // has already read.
    evs.insert(evs.begin(), XMI_MakeAdLibMeta(3, {range}));
    evs.insert(evs.begin(), XMI_MakeAdLibMeta(2, {uint8_t(rhythm ? 1 : 0)}));
    if (t == 0 && !tune.empty()) evs.insert(evs.begin(), XMI_MakeMetaText(0x03, tune));
    LogTrackConverted(t);
  }
  ResetToMIDIProperties();
  AddToLog("[+] Done.");
}

void TXMICore::ConvertMDIToMIDI() {
  ProcessMessages();
  AddToLog("[*] Converting AdLib MDI to Standard MIDI...");
  // The instrument list and the rhythm mode carry over from track to track, so equal instruments
  // share a program number across the song and a mode set in one track holds in the next; volumes
  // and held notes start afresh.
  std::vector<std::array<uint8_t, 28>> instruments;
  bool rhythm = false;
  for (size_t t = 0; t < Tracks.size(); t++) {
    std::vector<Command>& evs = Tracks[t].Commands;
    std::array<uint8_t, 16> vol, held;
    vol.fill(0xFF);
    held.fill(0xFF);
    for (size_t i = 0; i < evs.size();) {
      Command& ev = evs[i];
      const uint8_t hi = ev.Status & 0xF0, ch = ev.Status & 0x0F;
      if (hi == 0x80 && ev.Status < 0xF0) {
        if (ev.Data2 > 0) {
          if (ev.Data2 != vol[ch]) {
            vol[ch] = ev.Data2;
            XMI_InsertBefore(evs, i, XMI_MakeController(ch, 7, vol[ch]));
          }
          evs[i].Data2 = 0;
        }
        // A note off on a channel that holds nothing has no note to end and is dropped, but a
        // volume it carried has already been inserted.
        if (held[ch] == 0xFF) {
          DeleteEvent(int(t), i, true);
          continue;
        }
        Command& off = evs[i];
        off.Status = uint8_t(0x90 | ch);
        off.Data2 = 0;
        // Pitch 0 in a note off stands for the note the channel holds. If 60 is held, the event
        // becomes a note on for 60 with velocity 0. This must come before the drum mapping, since
        // held keeps unmapped pitches.
        if (off.Data1 == 0) {
          off.Data1 = held[ch];
          held[ch] = 0xFF;
        }
        if (rhythm) XMI_ConvertAdLibDrums(off);
      } else if (hi == 0x90 && ev.Status < 0xF0) {
        if (ev.Data2 > 0) {
          if (ev.Data2 != vol[ch]) {
            vol[ch] = ev.Data2;
            XMI_InsertBefore(evs, i, XMI_MakeController(ch, 7, vol[ch]));
          }
          evs[i].Data2 = 127;
          held[ch] = evs[i].Data1;
        } else {
          held[ch] = 0xFF;
        }
        if (rhythm) XMI_ConvertAdLibDrums(evs[i]);
      } else if (hi == 0xD0 && ev.Status < 0xF0) {
        if (ev.Data1 == vol[ch]) {
          DeleteEvent(int(t), i, true);
          continue;
        }
        vol[ch] = ev.Data1;
        ev.Status = uint8_t(0xB0 | ch);
        ev.Data2 = ev.Data1;
        ev.Data1 = 7;
      } else if ((IsAdLibMeta(ev) && ev.Data[3] == 0x00) || (ev.Status == 0xF0 && ev.Data.size() >= 5)) {
        const uint8_t kind = ev.Data[4];
        const uint8_t arg = ev.Data.size() > 5 ? ev.Data[5] : 0;
        if (kind == 1) {
          if (arg > 15) {
            i++;
            continue;
          }
          // In rhythm mode channels 6..10 play through the drum channel and need no instrument.
          // Data under 34 bytes could not supply the 28 copied below.
          if ((rhythm && arg >= 6 && arg <= 10) || ev.Data.size() < 34) {
            DeleteEvent(int(t), i, true);
            continue;
          }
          std::array<uint8_t, 28> inst;
          std::copy(ev.Data.begin() + 6, ev.Data.begin() + 34, inst.begin());
          // pos equal to the list size means not found. Only unmatched instruments are appended,
          // so the list holds no duplicates; the modulo below keeps the program number within
          // seven bits.
          size_t pos = instruments.size();
          for (size_t k = instruments.size(); k-- > 0;)
            if (instruments[k] == inst) {
              pos = k;
              break;
            }
          if (pos == instruments.size()) instruments.push_back(inst);
          Command pc;
          pc.Ticks = ev.Ticks;
          pc.Status = uint8_t(0xC0 | arg);
          pc.Data1 = uint8_t(pos % 128);
          ev = std::move(pc);
        } else if (kind == 2) {
          rhythm = arg != 0;
          DeleteEvent(int(t), i, true);
          continue;
        } else if (kind == 3) {
          if (arg > 1) {
            // Must equal what XMI_InsertPitchBendRanges adds: 6 or 9 channels with five events
            // each. They go in behind the meta event, its deletion moves them down to i, and
            // adding count steps past them.
            const size_t count = (rhythm ? 6 : 9) * 5;
            XMI_InsertPitchBendRanges(evs, i + 1, arg, !rhythm);
            DeleteEvent(int(t), i, true);
            i += count;
          } else {
            DeleteEvent(int(t), i, true);
          }
          continue;
        }
      }
      i++;
    }
    if (evs.empty() || !(evs.back().Status == 0xFF && evs.back().Data1 == 0x2F)) evs.push_back(XMI_MakeEndOfTrack());
    LogTrackConverted(t);
  }
  // Unlike the MUS conversions, this one leaves deltas and song properties alone: standard tempo
  // events stay in the tracks, so the timing still holds.
  AddToLog("[+] Done.");
}

namespace {

// The MUS tempo for a standard tempo event, against the initial tempo.
Command MUSTempoOf(const Command& ev, uint32_t initTempo) {
  // A shorter beat is a larger multiplier: with an initial tempo of 500000, an event of 250000
  // gives 2.0. A tempo of 0 counts as no change.
  Command c = XMI_MakeMUSTempo(ev.Value ? double(initTempo) / double(ev.Value) : 1.0);
  c.Ticks = ev.Ticks;
  return c;
}

// An empty track stays empty, and the test also guards back().
void EndWithFC(std::vector<Command>& evs) {
  if (!evs.empty() && evs.back().Status != 0xFC) {
    Command end;
    end.Status = 0xFC;
    evs.push_back(end);
  }
}

void StoreMUSHeader(const std::string& tune, uint32_t initTempo, uint8_t percussive, uint8_t range) {
  std::string division;
  XMI_GetPropStr("Division", division);
  XMI_SetPropInt("MUS_Version", 1);
  XMI_SetPropInt("MUS_ID", 0);
  XMI_SetPropStr("MUS_TuneName", tune);
  // 500000 microseconds give 120 ticks per beat, for which MUSTimeFactor returns 1; that is why
  // the deltas are not scaled on the way to MUS. Nothing is cleared here, so the existing
  // properties remain.
  XMI_SetPropInt("MUS_TicksPerBeat", initTempo ? 60000000u / initTempo : 240);
  XMI_SetPropInt("MUS_Percussive", percussive);
  XMI_SetPropInt("MUS_PitchBendRange", range);
  XMI_SetPropStr("MUS_BasicTempo", division);
}

}  // namespace

void TXMICore::ConvertMIDIToMUS() {
  ProcessMessages();
  AddToLog("[*] Converting Standard MIDI to AdLib MUS...");
  uint32_t initTempo;
  // Tempo events are converted relative to this value, so without it the method stops before
  // touching a track.
  if (!XMI_GetPropDWord("InitTempo", initTempo)) {
    AddToLog("[-] Initial Tempo is not defined.");
    return;
  }
  std::string tune;
  // Declared outside the track loop: the first track name in the song becomes the tune name, even
  // an empty one, and later names are discarded.
  bool named = false;
  for (size_t t = 0; t < Tracks.size(); t++) {
    std::vector<Command>& evs = Tracks[t].Commands;
    std::array<uint8_t, 16> vol;
    vol.fill(0xFF);
    for (size_t i = 0; i < evs.size();) {
      Command& ev = evs[i];
      const uint8_t hi = ev.Status & 0xF0, ch = ev.Status & 0x0F;
      const bool channel = ev.Status >= 0x80 && ev.Status < 0xF0;
      if (channel && (hi == 0x80 || (hi == 0x90 && ev.Data2 > 0))) {
        // The note's own velocity gives way to the channel volume, 127 until controller 7 has been
        // seen. A note on with velocity 0 is left out, since a volume there would turn a note off
        // into a new note.
        ev.Data2 = vol[ch] == 0xFF ? 127 : vol[ch];
      } else if (channel && hi == 0xA0) {
        // Aftertouch shares status 0xA0 with the MUS volume event and would be read as one if it
        // stayed.
        DeleteEvent(int(t), i, true);
        continue;
      } else if (channel && hi == 0xB0) {
        if (ev.Data1 != 7 || ev.Data2 == vol[ch]) {
          DeleteEvent(int(t), i, true);
          continue;
        }
        // Controller 7 is the only one kept: B2 07 64 becomes A2 64 00.
        vol[ch] = ev.Data2;
        ev.Status = uint8_t(0xA0 | ch);
        ev.Data1 = vol[ch];
        ev.Data2 = 0;
      } else if (ev.Status == 0xFF) {
        if (ev.Data1 == 0x2F) {
          // The delta is saved because the fresh Command wipes every field of the old event,
          // including its meta type.
          const uint64_t ticks = ev.Ticks;
          ev = Command();
          ev.Status = 0xFC;
          ev.Ticks = ticks;
        } else if (ev.Data1 == 0x51) {
          ev = MUSTempoOf(ev, initTempo);
        } else {
          if (ev.Data1 == 0x03 && !named) {
            tune = ev.Text;
            named = true;
          }
          DeleteEvent(int(t), i, true);
          continue;
        }
      }
      i++;
    }
    EndWithFC(evs);
    LogTrackConverted(t);
  }
  StoreMUSHeader(tune, initTempo, 1, 1);
  AddToLog("[+] Done.");
}

void TXMICore::ConvertMDIToMUS() {
  ProcessMessages();
  AddToLog("[*] Converting AdLib MDI to AdLib MUS...");
  uint32_t initTempo;
  if (!XMI_GetPropDWord("InitTempo", initTempo)) {
    AddToLog("[-] Initial Tempo is not defined.");
    return;
  }
  struct TInst {
    std::string name;
    std::array<uint8_t, 28> data;
  };
  std::vector<TInst> instruments;
  // pending holds the last instrument name text until an instrument uses it. A kept event of
  // another kind clears it, so a name cannot drift to an unrelated instrument; most deleted events
  // leave it in place.
  std::string pending, tune;
  bool named = false, haveRhythm = false, haveRange = false;
  uint8_t percussive = 1, range = 1;
  for (size_t t = 0; t < Tracks.size(); t++) {
    std::vector<Command>& evs = Tracks[t].Commands;
    std::array<uint8_t, 16> vol, held;
    vol.fill(0xFF);
    held.fill(0xFF);
    for (size_t i = 0; i < evs.size();) {
      Command& ev = evs[i];
      const uint8_t hi = ev.Status & 0xF0, ch = ev.Status & 0x0F;
      const bool channel = ev.Status >= 0x80 && ev.Status < 0xF0;
      bool keepPending = false;
      if (channel && hi == 0x80) {
        if (ev.Data2 > 0 && ev.Data2 != vol[ch]) {
          vol[ch] = ev.Data2;
          Command v;
          v.Status = uint8_t(0xA0 | ch);
          v.Data1 = vol[ch];
          XMI_InsertBefore(evs, i, v);
        }
        if (held[ch] == 0xFF) {
          DeleteEvent(int(t), i, true);
          continue;
        }
        Command& off = evs[i];
        off.Status = uint8_t(0x90 | ch);
        off.Data2 = 0;
        if (off.Data1 == 0) {
          off.Data1 = held[ch];
          held[ch] = 0xFF;
        }
      } else if (channel && hi == 0x90) {
        held[ch] = ev.Data1;
        // MUS notes carry the volume as velocity too, so it is only recorded here and no separate
        // volume event is added.
        vol[ch] = ev.Data2;
        if (ev.Data2 == 0) held[ch] = 0xFF;
      } else if (channel && hi == 0xA0) {
        DeleteEvent(int(t), i, true);
        continue;
      } else if (channel && hi == 0xD0) {
        if (ev.Data1 == vol[ch]) {
          DeleteEvent(int(t), i, true);
          continue;
        }
        ev.Status = uint8_t(0xA0 | ch);
        vol[ch] = ev.Data1;
      } else if (ev.Status == 0xFF) {
        if (IsAdLibMeta(ev)) {
          const uint8_t kind = ev.Data[4], arg = ev.Data[5];
          if (kind == 1 && ev.Data.size() >= 34) {
            std::array<uint8_t, 28> data;
            std::copy(ev.Data.begin() + 6, ev.Data.begin() + 34, data.begin());
            size_t pos = instruments.size();
            for (size_t k = instruments.size(); k-- > 0;)
              if (instruments[k].data == data) {
                pos = k;
                break;
              }
            if (pos == instruments.size()) {
              char name[16];
              std::snprintf(name, sizeof name, "inst%.4zu", instruments.size());
              // The name is fixed when an instrument first appears; equal data met later reuses
              // the entry whatever name precedes it. Without a name the first entry is called
              // inst0000.
              instruments.push_back({pending.empty() ? std::string(name) : pending, data});
            }
            Command pc;
            pc.Ticks = ev.Ticks;
            pc.Status = uint8_t(0xC0 | (arg & 0x0F));
            pc.Data1 = uint8_t(pos % 128);
            ev = std::move(pc);
            pending.clear();
            keepPending = true;
          } else {
            if (kind == 1) pending.clear();
            // The MUS header has one mode and one range for the whole song, so the first event of
            // each kind decides and later ones are only deleted.
            if (kind == 2 && !haveRhythm) {
              haveRhythm = true;
              percussive = arg != 0 ? 1 : 0;
            }
            if (kind == 3 && !haveRange) {
              haveRange = true;
              range = arg;
            }
            DeleteEvent(int(t), i, true);
            continue;
          }
        } else if (ev.Data1 == 0x2F) {
          const uint64_t ticks = ev.Ticks;
          ev = Command();
          ev.Status = 0xFC;
          ev.Ticks = ticks;
        } else if (ev.Data1 == 0x51) {
          ev = MUSTempoOf(ev, initTempo);
        } else {
          if (ev.Data1 == 0x03 && !named) {
            tune = ev.Text;
            named = true;
          }
          if (ev.Data1 == 0x04) pending = ev.Text;
          DeleteEvent(int(t), i, true);
          continue;
        }
      }
      if (!keepPending) pending.clear();
      i++;
    }
    EndWithFC(evs);
    LogTrackConverted(t);
  }
  // Written after the loop, since the tune name, mode and range may come from any track.
  StoreMUSHeader(tune, initTempo, percussive, range);
  if (!instruments.empty()) {
    XMI_SetPropInt("SND_Version", 1);
    for (size_t n = 0; n < instruments.size(); n++) {
      XMI_SetPropStr(XMI_Key("SND_Name#", n), instruments[n].name);
      std::vector<uint16_t> words;
      // Stored as words with the sign of the byte extended: 0xC8 becomes 0xFFC8, while 0x40 stays
      // 0x0040.
      for (uint8_t b : instruments[n].data) words.push_back(b >= 128 ? uint16_t(0xFF00 + b) : b);
      XMI_SetPropWords(XMI_Key("SND_Data#", n), words);
    }
  }
  AddToLog("[+] Done.");
}
