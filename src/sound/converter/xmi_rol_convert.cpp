// Conversions to and from the ROL layout: AdLib MUS, MDI and IMS songs to
// the 45 ROL tracks (with a tick grid and basic tempo searched so that
// durations become small whole numbers), and ROL to standard MIDI.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>

#include "sound/converter/xmi_adlib_convert.h"
#include "sound/converter/xmi_bank.h"
#include "sound/converter/xmi_bytes.h"
#include "sound/converter/xmi_core.h"

namespace {

// One instrument of the bank that ConvertToROL collects and writes out as BNK_ properties. The
// voice field is filled only together with percussive, so a melodic entry keeps voice 0.
struct TROLInst {
  std::string name;
  uint8_t percussive = 0;
  uint8_t voice = 0;
  std::array<uint8_t, 28> data{};
};

// Builds a ROL event as an FF 7F meta event: the kind in byte 0 and a little-endian float in bytes
// 1 to 4. The kinds used here are 0 tempo, 2 volume and 3 pitch. The channel travels in Data2
// until ConvertToROL has sorted the events into tracks.
Command ROLEvent(uint64_t ticks, uint8_t kind, float value, uint8_t channel) {
  Command c;
  c.Ticks = ticks;
  c.Status = 0xFF;
  c.Data1 = 0x7F;
  c.Data2 = channel;
  c.Data = {kind, 0, 0, 0, 0};
  XMI_F32ToLE(value, c.Data.data() + 1);
  c.Length = 5;
  return c;
}

// Builds the kind 1 event in 13 bytes: the name in bytes 1 to 8, the bank number in byte 11. A
// shorter name is padded with zeros, and a longer one is cut at 8. Byte 9 therefore stays 0, which
// ends the name when ConvertROLToMIDI scans it.
Command TimbreEvent(uint64_t ticks, uint8_t channel, const std::string& name, uint8_t number) {
  Command c;
  c.Ticks = ticks;
  c.Status = 0xFF;
  c.Data1 = 0x7F;
  c.Data2 = channel;
  c.Data.assign(13, 0);
  c.Data[0] = 1;
  for (size_t k = 0; k < 8 && k < name.size(); k++) c.Data[1 + k] = uint8_t(name[k]);
  c.Data[11] = number;
  c.Length = 13;
  return c;
}

// A rest is a 0x90 event with both data bytes zero, the form that the first event pass of
// ConvertToROL gives to note offs.
bool IsRest(const Command& ev) { return (ev.Status & 0xF0) == 0x90 && ev.Data1 == 0 && ev.Data2 == 0; }

// The tick grid and basic tempo search, then the tick reduction. Changes
// the track's deltas, the basic tempo and the ticks per beat.
void FitTickGrid(std::vector<Command>& evs, uint8_t& ticksPerBeat, uint16_t& basicTempo) {
  // Zero deltas are left out, so s below cannot be 0 and the remainders and divisions by it are
  // defined. The set is sorted, which makes its first element the smallest delta.
  std::set<uint64_t> distinct;
  for (const Command& ev : evs)
    if (ev.Ticks) distinct.insert(ev.Ticks);
  if (distinct.empty()) return;
  const uint64_t s = *distinct.begin();
  // The search is skipped when the tempo is already at most 220 and the smallest delta divides the
  // beat evenly.
  if (!(basicTempo <= 220 && ticksPerBeat % s == 0)) {
    // Starting at 9000 also sets a limit: if no candidate has a smaller total error, bestP stays
    // -1 and deltas and tempo are left alone.
    double best = 9000.0;
    int64_t bestP = -1;
    uint16_t bestT = 0;
    // Each divisor c proposes p as the new length of the smallest delta, and T as the tempo that
    // keeps its duration. With 120 ticks per beat, tempo 480 and s = 120, c = 4 gives p = 30 and T
    // = 480 * 30 / 120 = 120. Equal errors keep the earlier divisor, so the order of the list is a
    // preference.
    for (int c : {4, 3, 2, 5, 6, 8, 10, 12}) {
      const int64_t p = ticksPerBeat / c;
      uint16_t T = uint16_t(XMI_Round(double(basicTempo) * double(p) / double(s)));
      // A tempo one away from a multiple of 5 is moved onto it, so 119 and 121 both become 120,
      // while 122 is refused below. A p of 0 yields T = 0 and fails the lower limit.
      if (T % 5 == 4) T++;
      if (T % 5 == 1) T--;
      if (T < 90 || T > 220 || T % 5 != 0) continue;
      // Sums, over the distinct deltas, the gap between the length rounded to the grid and the
      // exact length at the new tempo. A delta counts once however many events share it. In the
      // example above, 240 gives 30 * 2 against 240 * 120 / 480, which is no error.
      double error = 0;
      for (uint64_t v : distinct)
        error += std::fabs(double(p) * double(XMI_Round(double(v) / double(s))) -
                           double(v) * double(T) / double(basicTempo));
      if (error < best) {
        best = error;
        bestP = p;
        bestT = T;
      }
    }
    if (bestP >= 0) {
      basicTempo = bestT;
      // Deltas become whole multiples of bestP, so 120 and 240 become 30 and 60. None collapses to
      // 0, because s is the smallest and each quotient rounds to at least 1.
      for (Command& ev : evs)
        if (ev.Ticks) ev.Ticks = uint64_t(bestP * XMI_Round(double(ev.Ticks) / double(s)));
    }
  }
  // After a successful search the smallest delta is bestP and divides all the others exactly.
  // Continuing the example, 120 ticks per beat with deltas 30 and 60 become 4 with deltas 1 and 2.
  // A beat of 12 ticks or fewer is not reduced.
  uint64_t smallest = 0;
  for (const Command& ev : evs)
    if (ev.Ticks && (smallest == 0 || ev.Ticks < smallest)) smallest = ev.Ticks;
  if (ticksPerBeat > 12 && smallest && ticksPerBeat % smallest == 0) {
    ticksPerBeat = uint8_t(ticksPerBeat / smallest);
    for (Command& ev : evs)
      if (ev.Ticks) ev.Ticks /= smallest;
  }
}

// The values index kStart in ConvertToROL, so the order here and the order of those messages must
// change together.
enum class ROLSource { MUS, MDI, IMS };

}  // namespace

// The family of conversions to ROL: the selected track of an AdLib MUS, MDI
// or IMS song becomes the 45 tracks of the ROL layout.
void TXMICore::ConvertToROL(int sourceKind) {
  const ROLSource source = ROLSource(sourceKind);
  static const char* const kStart[] = {"[*] Converting AdLib MUS to AdLib ROL...",
                                       "[*] Converting AdLib MDI to AdLib ROL...",
                                       "[*] Converting AdLib IMS to AdLib ROL..."};
  AddToLog(kStart[sourceKind]);
  uint8_t ticksPerBeat = 240, beats = 4, perc = 1;
  uint16_t basicTempo = 120;
  bool percussive = true;
  uint32_t initTempo = 500000;
  std::vector<TROLInst> bank;
  // For MDI the beats per minute become the ticks per beat, so InitTempo 500000 gives 120, and the
  // Division becomes the basic tempo. The InitTempo and Division written at the end apply the same
  // exchange in reverse.
  if (source == ROLSource::MDI) {
    if (!XMI_GetPropDWord("InitTempo", initTempo)) initTempo = 500000;
    ticksPerBeat = uint8_t(initTempo ? 60000000u / initTempo : 120u);
    if (!XMI_GetPropWord("Division", basicTempo)) basicTempo = 420;
  } else {
    XMI_GetPropByte("MUS_TicksPerBeat", ticksPerBeat);
    XMI_GetPropByte("MUS_BeatPerMeasure", beats);
    XMI_GetPropByte("MUS_Percussive", perc);
    XMI_GetPropWord("MUS_BasicTempo", basicTempo);
    // Only the value 1 selects percussive mode; any other number counts as melodic.
    percussive = perc == 1;
  }
  // Only MUS fills the bank from song properties. MDI collects its bank from the events further
  // down, and IMS has none and looks up names event by event.
  if (source == ROLSource::MUS) {
    for (size_t k = 0; k < XMI_CountRows("SND_Name#"); k++) {
      TROLInst inst;
      XMI_GetPropStr(XMI_Key("SND_Name#", k), inst.name);
      std::vector<uint8_t> data(28, 0);
      XMI_GetPropBytes(XMI_Key("SND_Data#", k), data);
      std::copy(data.begin(), data.end(), inst.data.begin());
      bank.push_back(inst);
    }
  }

  // Without a valid selection the tracks stay as they are, and only the song properties are
  // rewritten.
  const int track = TrkCh.ItemIndex;
  if (track >= 0 && track < int(Tracks.size())) {
    std::vector<Command>* evs = &Tracks[size_t(track)].Commands;
    if (source == ROLSource::MDI) {
      percussive = true;
      // The first event of this shape settles the mode, and percussive stays true if there is
      // none.
      for (const Command& ev : *evs)
        if (ev.Status == 0xFF && ev.Data1 == 0x7F && ev.Data.size() > 5 && ev.Data[0] == 0 && ev.Data[1] == 0 &&
            ev.Data[2] == 0x3F && ev.Data[4] == 2) {
          percussive = ev.Data[5] != 0;
          break;
        }
      // Instrument loads are replaced by timbre events that refer to the bank. The size test
      // guarantees bytes 6 to 33, the 28 that are copied.
      for (Command& ev : *evs) {
        if (!(ev.Status == 0xFF && ev.Data1 == 0x7F && ev.Data.size() > 33 && ev.Data[0] == 0 && ev.Data[1] == 0 &&
              ev.Data[2] == 0x3F && ev.Data[4] == 1))
          continue;
        std::array<uint8_t, 28> data;
        std::copy(ev.Data.begin() + 6, ev.Data.begin() + 34, data.begin());
        // Loads with identical data share one bank entry, so repeated loads do not enlarge the
        // bank. The percussive mark is set only when the entry is created, from the channel of its
        // first load.
        size_t k = 0;
        while (k < bank.size() && bank[k].data != data) k++;
        const uint8_t ch = ev.Data[5];
        if (k == bank.size()) {
          TROLInst inst;
          char name[16];
          // Four padded digits make names such as inst0000, exactly the eight characters a timbre
          // event can hold.
          std::snprintf(name, sizeof name, "inst%.4zu", bank.size());
          inst.name = name;
          inst.data = data;
          if (percussive && ch > 5) {
            inst.percussive = 1;
            inst.voice = ch;
          }
          bank.push_back(inst);
        }
        ev = TimbreEvent(ev.Ticks, ch, bank[k].name, uint8_t(k));
      }
    } else if (source == ROLSource::MUS && percussive) {
      // An instrument selected on channel 6 or above is marked as percussive. If several such
      // channels select it, the last one in the track sets its voice.
      for (const Command& ev : *evs)
        if ((ev.Status & 0xF0) == 0xC0 && ev.Status < 0xF0 && (ev.Status & 0x0F) >= 6 && ev.Data1 < bank.size()) {
          bank[ev.Data1].percussive = 1;
          bank[ev.Data1].voice = ev.Status & 0x0F;
        }
    }
    // A zero beat would make every candidate step in FitTickGrid zero and would end up in
    // ROL_TicksPerBeat.
    if (ticksPerBeat == 0) ticksPerBeat = 240;
    FitTickGrid(*evs, ticksPerBeat, basicTempo);

    // Notes, rests and volumes.
    std::array<uint8_t, 16> vol;
    // 0xFF lies above the 0 to 127 range of MIDI data, so the first volume on a channel counts as
    // a change.
    vol.fill(0xFF);
    std::array<bool, 16> sounding{};
    // MDI volumes are read from 0xD0 events and those of the other two from 0xA0, in both cases
    // from Data1.
    const uint8_t volStatus = source == ROLSource::MDI ? 0xD0 : 0xA0;
    for (size_t i = 0; i < evs->size();) {
      Command& ev = (*evs)[i];
      const uint8_t hi = ev.Status & 0xF0, ch = ev.Status & 0x0F;
      const bool channel = ev.Status >= 0x80 && ev.Status < 0xF0;
      // Moves a changed velocity into a volume event of its own in front of the note. If the
      // channel volume is 80, a note with velocity 100 gets a volume event of 100 and then sounds
      // at 127. Velocity 0 changes no volume.
      auto volumeStep = [&](uint8_t v) {
        if (v > 0 && v != vol[ch]) {
          vol[ch] = v;
          Command ve;
          ve.Status = uint8_t(volStatus | ch);
          ve.Data1 = v;
          XMI_InsertBefore(*evs, i, ve);
        }
      };
      if (channel && (hi == 0x80 || hi == 0x90)) {
        const uint8_t v = ev.Data2;
        volumeStep(v);
        // The insertion may move the vector's storage, so ev can no longer be used. The event is
        // fetched again through i, which must still name the note.
        Command& note = (*evs)[i];
        // In IMS a 0x80 event with a velocity above 0 starts a note; in the other formats 0x80
        // ends one.
        const bool newNote = (hi == 0x90 && v > 0) || (source == ROLSource::IMS && hi == 0x80 && v > 0);
        note.Status = uint8_t(0x90 | ch);
        if (newNote) {
          note.Data2 = 127;
          sounding[ch] = true;
        } else {
          note.Data1 = 0;
          note.Data2 = 0;
          // In MDI a note off is kept only if a note is sounding on the channel, which leaves at
          // most one rest after a note. The index stays put on deletion, because the next event
          // takes this place.
          if (source == ROLSource::MDI) {
            if (!sounding[ch]) {
              DeleteEvent(track, i, true);
              continue;
            }
            sounding[ch] = false;
          }
        }
      } else if (channel && hi == (volStatus & 0xF0)) {
        // A volume equal to the current one is dropped, including one that a note velocity has
        // already set.
        if (ev.Data1 == vol[ch]) {
          DeleteEvent(track, i, true);
          continue;
        }
        vol[ch] = ev.Data1;
      }
      i++;
    }

    // ROL event forms.
    for (size_t i = 0; i < evs->size();) {
      Command& ev = (*evs)[i];
      const uint8_t hi = ev.Status & 0xF0, ch = ev.Status & 0x0F;
      const bool channel = ev.Status >= 0x80 && ev.Status < 0xF0;
      if (channel && hi == (volStatus & 0xF0)) {
        // Volume is scaled so that 127 becomes 1.0.
        ev = ROLEvent(ev.Ticks, 2, float(ev.Data1) / 127.0f, ch);
      } else if (channel && hi == 0xE0) {
        // The bend centre 8192 becomes 1.0, so pitch runs from 0 to just under 2.
        ev = ROLEvent(ev.Ticks, 3, float(ev.Value) / 8192.0f, ch);
      } else if (channel && hi == 0xC0 && source != ROLSource::MDI) {
        const uint8_t p = ev.Data1;
        std::string name;
        if (source == ROLSource::MUS) {
          if (p < bank.size()) {
            // The cut is made in the bank itself, so the BNK_Name# written later equals the name
            // in the event.
            if (bank[p].name.size() > 8) bank[p].name.resize(8);
            name = bank[p].name;
          }
        } else {
          XMI_GetPropStr(XMI_Key("IMS_Name#", p), name);
        }
        // A program without an instrument gets an empty name and number 0.
        const bool known = source == ROLSource::MUS ? p < bank.size() : SongProperties.IndexOf(XMI_Key("IMS_Name#", p)) >= 0;
        ev = TimbreEvent(ev.Ticks, ch, known ? name : std::string(), known ? p : 0);
      } else if (source != ROLSource::MDI && XMI_IsMUSTempo(ev)) {
        const double m = XMI_MUSTempoFactor(ev);
        const uint8_t keep = ev.Data2;
        ev = ROLEvent(ev.Ticks, 0, m == 0 ? 1.0f : float(m), keep);
      } else if (source != ROLSource::MDI && ev.Status == 0xFC) {
        DeleteEvent(track, i, true);
        continue;
      } else if (source == ROLSource::MDI && ev.Status == 0xFF && ev.Data1 == 0x51) {
        const uint8_t keep = ev.Data2;
        // The ROL tempo is a factor on the initial tempo. With 500000 at the start, a change to
        // 250000 microseconds gives 2.0, and a stored 0 counts as no change.
        ev = ROLEvent(ev.Ticks, 0, ev.Value ? float(double(initTempo) / double(ev.Value)) : 1.0f, keep);
      } else if (source == ROLSource::MDI &&
                 ((ev.Status >= 0xF0 && ev.Status <= 0xFE) ||
                  (ev.Status == 0xFF && ev.Data1 != 0x7F) ||
                  (ev.Status == 0xFF && ev.Data.size() > 5 && ev.Data[0] == 0 && ev.Data[1] == 0 && ev.Data[2] == 0x3F))) {
        DeleteEvent(track, i, true);
        continue;
      }
      i++;
    }

    // Times are converted for the whole track before the split and converted back for each new
    // track, because a delta means nothing once its event has different neighbours.
    ConvertEventTimes(true, *evs, ptrdiff_t(evs->size()) - 1);
    const size_t base = Tracks.size();
    // The 45 tracks are one for tempo plus four for each of the voices 0 to 10. Resizing can move
    // the track storage, so evs is fetched again before further use.
    Tracks.resize(base + 45);
    evs = &Tracks[size_t(track)].Commands;
    Tracks[base].Title = "Tempo";
    static const char* const kNames[4] = {"Voix %2d", "Timbre %2d", "Volume %2d", "Pitch %2d"};
    for (int v = 0; v <= 10; v++)
      for (int k = 0; k < 4; k++) {
        char title[16];
        std::snprintf(title, sizeof title, kNames[k], v);
        Tracks[base + 1 + size_t(4 * v + k)].Title = title;
      }
    // Byte 0 of a ROL event doubles as the track offset: 1 timbre, 2 volume, 3 pitch, with notes
    // at offset 0. Pitch of voice 2 goes to base + 1 + 8 + 3 = base + 12. Channels above 10 have
    // no tracks and are dropped, and Data2 is cleared because the track now identifies the voice.
    for (const Command& ev : *evs) {
      if ((ev.Status & 0xF0) == 0x90 && ev.Status < 0xF0) {
        if ((ev.Status & 0x0F) <= 10) Tracks[base + 1 + 4 * size_t(ev.Status & 0x0F)].Commands.push_back(ev);
      } else if (ev.Status >= 0xF0 && !ev.Data.empty() && ev.Data[0] <= 3) {
        Command c = ev;
        const uint8_t ch = c.Data2 & 0x0F;
        c.Data2 = 0;
        if (ev.Data[0] == 0) Tracks[base].Commands.push_back(c);
        else if (ch <= 10) Tracks[base + 1 + 4 * size_t(ch) + ev.Data[0]].Commands.push_back(c);
      }
    }
    for (size_t t = base; t < base + 45; t++)
      ConvertEventTimes(false, Tracks[t].Commands, ptrdiff_t(Tracks[t].Commands.size()) - 1);
    // The source track lies before the new ones, so deleting it moves them down by one, hence
    // first.
    DeleteTrack(track);
    const size_t first = base - 1;
    for (int v = 0; v <= 10; v++) {
      const int t = int(first + 1 + size_t(4 * v));
      std::vector<Command>& voice = Tracks[size_t(t)].Commands;
      for (size_t i = 0; i + 1 < voice.size();) {
        // A rest with a note following at delta 0 has no length and is removed. Stepping back lets
        // the previous event be tested against its new neighbour.
        if (IsRest(voice[i]) && !IsRest(voice[i + 1]) && voice[i + 1].Ticks == 0) {
          DeleteEvent(t, i, true);
          if (i > 0) i--;
        } else {
          i++;
        }
      }
    }
  }

  // Clearing waits until here because the event pass still reads the IMS_Name# properties.
  SongProperties.Clear();
  XMI_SetPropInt("ROL_Version", 262144);
  XMI_SetPropStr("ROL_Signature", "\\roll\\default");
  XMI_SetPropInt("ROL_TicksPerBeat", ticksPerBeat);
  XMI_SetPropInt("ROL_BeatPerMeasure", source == ROLSource::MDI ? 4 : beats);
  XMI_SetPropInt("ROL_ScaleY", 48);
  XMI_SetPropInt("ROL_ScaleX", 56);
  XMI_SetPropInt("ROL_Melodic", percussive ? 0 : 1);
  XMI_SetPropInt("ROL_BasicTempo", basicTempo);
  if (source != ROLSource::IMS) {
    XMI_SetPropInt("BNK_Version", 1);
    XMI_SetPropStr("BNK_Signature", "ADLIB-");
    XMI_SetPropInt("BNK_Used", int64_t(bank.size()));
    for (size_t k = 0; k < bank.size(); k++) {
      XMI_SetPropInt(XMI_Key("BNK_Idx#", k), int64_t(k));
      XMI_SetPropInt(XMI_Key("BNK_Flags#", k), 1);
      XMI_SetPropStr(XMI_Key("BNK_Name#", k), bank[k].name);
      XMI_SetPropInt(XMI_Key("BNK_Perc#", k), bank[k].percussive);
      XMI_SetPropInt(XMI_Key("BNK_Chan#", k), bank[k].voice);
      XMI_SetPropBytes(XMI_Key("BNK_Data#", k), std::vector<uint8_t>(bank[k].data.begin(), bank[k].data.end()));
    }
  }
  XMI_SetPropInt("MIDIType", 1);
  // The roles are exchanged so that playing time is kept. In the example, 4 ticks per beat and
  // tempo 120 give 15000000 / 120 = 125000 microseconds per tick, the same as 120 old ticks at
  // 500000 / 480.
  XMI_SetPropInt("InitTempo", 60000000 / (ticksPerBeat ? ticksPerBeat : 240));
  XMI_SetPropInt("Division", basicTempo);
  XMI_SetPropInt("SMPTE", 0);
  AddToLog("[+] Done.");
}

void TXMICore::ConvertMUSToROL() { ConvertToROL(int(ROLSource::MUS)); }
void TXMICore::ConvertMDIToROL() { ConvertToROL(int(ROLSource::MDI)); }
void TXMICore::ConvertIMSToROL() { ConvertToROL(int(ROLSource::IMS)); }

void TXMICore::ConvertROLToMIDI() {
  AddToLog("[*] Converting AdLib ROL to Standard MIDI...");
  uint8_t melodic = 0;
  const bool percussive = !XMI_GetPropByte("ROL_Melodic", melodic) || melodic == 0;
  uint16_t b = 4;
  if (!XMI_GetPropWord("ROL_TicksPerBeat", b) || b == 0) b = b ? b : 4;
  // The initial tempo is moved into the deltas so that the file can start at 500000. With 4 ticks
  // per beat, w is 15000000 / 500000 = 30, so one ROL tick becomes 30 MIDI ticks.
  const double w = 60000000.0 / b / 500000.0;
  ProcessMessages();
  if (!Tracks.empty()) {
    // The size test comes before any payload access: a limit of 4 covers the float in bytes 1 to
    // 4, and 12 covers a full timbre event.
    auto isROL = [](const Command& ev, uint8_t kind, size_t more) {
      return ev.Status == 0xFF && ev.Data1 == 0x7F && ev.Data.size() > more && ev.Data[0] == kind;
    };
    for (Command& ev : Tracks[0].Commands)
      if (isROL(ev, 0, 4)) {
        const float m = XMI_F32FromLE(ev.Data.data() + 1);
        // A factor of 2.0 gives 250000 microseconds, and zero or a negative factor falls back to
        // 500000. The delta is saved first because the whole event is replaced.
        const uint64_t tempo = m > 0 ? uint64_t(XMI_Round(500000.0 / m)) & 0xFFFFFF : 500000;
        const uint64_t ticks = ev.Ticks;
        ev = XMI_MakeTempo(tempo);
        ev.Ticks = ticks;
      }
    // Programs are numbered by the first appearance of a timbre name, ignoring case. The list
    // spans all voices, so one name gives the same program number everywhere.
    std::vector<std::string> names;
    for (size_t t = 1; t < Tracks.size(); t++) {
      // Four consecutive tracks belong to one voice. Track 12 gives 11 / 4 = 2 and 11 % 4 = 3, the
      // pitch track of voice 2.
      const uint8_t n = uint8_t(((t - 1) / 4) & 15);
      std::vector<Command>& evs = Tracks[t].Commands;
      switch ((t - 1) % 4) {
        case 1:
          for (Command& ev : evs)
            if (isROL(ev, 1, 12)) {
              std::string name;
              for (size_t k = 1; k < ev.Data.size() && ev.Data[k]; k++) name += char(ev.Data[k]);
              size_t pos = 0;
              while (pos < names.size() && XMI_LowerCase(names[pos]) != XMI_LowerCase(name)) pos++;
              if (pos == names.size()) names.push_back(name);
              ev.Status = uint8_t(0xC0 | n);
              ev.Data1 = uint8_t(pos);
            }
          break;
        case 2:
          for (Command& ev : evs)
            if (isROL(ev, 2, 4)) {
              const float x = XMI_F32FromLE(ev.Data.data() + 1);
              ev.Status = uint8_t(0xB0 | n);
              ev.Data1 = 7;
              ev.Data2 = uint8_t(XMI_Round(double(x) * 127.0));
              ev.Data.clear();
              ev.Length = 0;
            }
          break;
        case 3:
          for (Command& ev : evs)
            if (isROL(ev, 3, 4)) {
              // Pitch 1.0 becomes the bend centre 8192, while 2.0 would give 16384 and is limited
              // to the 14-bit maximum 16383.
              double p = std::floor(double(XMI_F32FromLE(ev.Data.data() + 1)) * 8192.0);
              p = p < 0 ? 0 : p > 16383 ? 16383 : p;
              ev.Status = uint8_t(0xE0 | n);
              ev.Value = uint64_t(p);
              ev.Data1 = uint8_t(ev.Value & 0x7F);
              ev.Data2 = uint8_t((ev.Value >> 7) & 0x7F);
              ev.Data.clear();
              ev.Length = 0;
            }
          break;
        default: {
          // Holds the sounding note as stored in the ROL track, 0 for none. A new note first ends
          // the held one, and a rest becomes the note off for it. The drum conversion must come
          // after h is saved, since the later note off is converted from the original number.
          uint8_t h = 0;
          for (size_t i = 0; i < evs.size(); i++) {
            Command& ev = evs[i];
            if ((ev.Status & 0xF0) != 0x90 || ev.Status >= 0xF0) continue;
            if (ev.Data1 != 0 || ev.Data2 != 0) {
              if (h != 0) {
                Command off;
                off.Status = ev.Status;
                off.Data1 = h;
                if (percussive) XMI_ConvertAdLibDrums(off);
                XMI_InsertBefore(evs, i, off);
              }
              h = evs[i].Data1;
            } else {
              evs[i].Data1 = h;
              h = 0;
            }
            if (percussive) XMI_ConvertAdLibDrums(evs[i]);
          }
        }
      }
    }
    Tracks[0].Title.clear();
    // Each pass folds one voice into track t. With its three companions deleted, the next voice
    // starts at t + 1.
    for (int t = 1; t < int(Tracks.size()); t++) {
      std::vector<int> list;
      for (int k = 1; k <= 3; k++)
        if (t + k < int(Tracks.size())) list.push_back(t + k);
      // The note track goes last in the list, behind timbre, volume and pitch; the loop below then
      // moves note offs ahead of those controls.
      list.push_back(t);
      Chunk merged;
      MergeTrackList(list, merged, false);
      std::vector<Command>& m = merged.Commands;
      auto isOff = [](const Command& ev) { return (ev.Status & 0xF0) == 0x90 && ev.Status < 0xF0 && ev.Data2 == 0; };
      // Moves a note off ahead of control events at the same time, so that the old note ends
      // before they take effect. A control with delta 10 followed by an off with delta 0 becomes
      // the off with 10 and the control with 0. Stepping back carries the off past several
      // controls.
      for (size_t i = 1; i < m.size();) {
        if (isOff(m[i]) && m[i].Ticks == 0 && !((m[i - 1].Status & 0xF0) == 0x90 && m[i - 1].Status < 0xF0)) {
          m[i].Ticks = m[i - 1].Ticks;
          m[i - 1].Ticks = 0;
          std::swap(m[i], m[i - 1]);
          if (i > 1) i--;
        } else {
          i++;
        }
      }
      // Deleting from the highest index down keeps the remaining indexes valid; the last entry, t
      // itself, is kept.
      for (size_t k = list.size() - 1; k-- > 0;) DeleteTrack(list[k]);
      Tracks[size_t(t)].Commands = std::move(m);
      Tracks[size_t(t)].Title.clear();
    }
    for (Chunk& c : Tracks) {
      XMI_ScaleDeltas(c.Commands, w);
      c.Commands.push_back(XMI_MakeEndOfTrack());
    }
  }
  std::string division;
  // Division is saved across the clearing and written back unchanged, since w has already adjusted
  // the deltas.
  XMI_GetPropStr("Division", division);
  SongProperties.Clear();
  XMI_SetPropInt("MIDIType", 1);
  XMI_SetPropInt("InitTempo", 500000);
  XMI_SetPropStr("Division", division);
  XMI_SetPropInt("SMPTE", 0);
  AddToLog("[+] Done.");
}
