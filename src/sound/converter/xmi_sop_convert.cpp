// Conversions from SOP note songs (notes with durations, one track per
// channel and a control track) to standard MIDI and AdLib MUS.
#include <array>
#include <cmath>
#include <functional>

#include "sound/converter/xmi_adlib_convert.h"
#include "sound/converter/xmi_bank.h"
#include "sound/converter/xmi_bytes.h"
#include "sound/converter/xmi_core.h"

std::array<uint8_t, 28> XMI_CMFToAdLibInstrument(const std::vector<uint8_t>& b);

namespace {

// A note off still to be written. The original channel and note are kept, and the makeOff callback
// decides on the final form.
struct PendingOff {
  uint8_t channel;
  uint8_t note;
  // Ticks until the note ends, counted from the last event written. It stays above 0: only notes
  // with a duration are entered, and an entry that reaches its end is removed.
  uint64_t left;
};

// Turns note durations into note-off events, building the track anew (so
// a long song costs no shifting). `deleted` tells the events the conversion
// drops (their delta passes to the next event); `convert` rewrites one
// event, appends it and anything that follows it to `out`, and adds a
// pending note off for a note with a duration; `makeOff` builds the note off
// of a pending entry.
void ScheduleNoteOffs(std::vector<Command>& evs, const std::function<bool(const Command&)>& deleted,
                      const std::function<void(Command&, std::vector<PendingOff>&, std::vector<Command>&)>& convert,
                      const std::function<Command(const PendingOff&)>& makeOff) {
  std::vector<Command> out;
  // A note adds at most one note off, so twice the event count is normally enough to avoid
  // reallocation.
  out.reserve(evs.size() * 2);
  std::vector<PendingOff> pending;
  // Emits the note offs that end within `d` ticks; returns what is left of
  // the delta for the event that follows them.
  auto flush = [&](uint64_t d) {
    while (d > 0) {
      // Finds the nearest note end within the remaining delta. With ends at 10 and 30 and a delta
      // of 25, the first pass writes an off at 10 and leaves 20 and 15. The second finds nothing,
      // lowers the entry to 5 and returns 15 for the event. An end that falls exactly on the
      // event's time counts as within, so a repeated note is ended before it starts again.
      uint64_t m = UINT64_MAX;
      for (const PendingOff& e : pending)
        if (e.left <= d && e.left < m) m = e.left;
      if (m == UINT64_MAX) {
        // No underflow is possible here, as every entry left is longer than d.
        for (PendingOff& e : pending) e.left -= d;
        break;
      }
      // Notes ending together share one moment: the first off carries the delta and the others get
      // 0.
      bool first = true;
      size_t kept = 0;
      for (PendingOff& e : pending) {
        if (e.left == m) {
          Command off = makeOff(e);
          off.Ticks = first ? m : 0;
          first = false;
          out.push_back(std::move(off));
        } else {
          e.left -= m;
          // Compacts the list in place; kept never runs ahead of the entry being read, so nothing
          // unread is overwritten, and the order of the rest is preserved.
          pending[kept++] = e;
        }
      }
      pending.resize(kept);
      d -= m;
    }
    return d;
  };
  uint64_t carried = 0;
  for (size_t i = 0; i < evs.size(); i++) {
    Command ev = std::move(evs[i]);
    ev.Ticks += carried;
    carried = 0;
    if (deleted(ev)) {
      // The delta of a dropped event is passed on without touching the pending entries. The next
      // kept event then runs them down over the full distance.
      carried = ev.Ticks;
      continue;
    }
    ev.Ticks = flush(ev.Ticks);
    if (!pending.empty() && i + 1 == evs.size() && ev.Status == 0xFF && ev.Data1 == 0x2F) {
      // All pending note offs come before the end of the track, each at its
      // own end time: the end's remaining delta goes before the first.
      const uint64_t residual = ev.Ticks;
      uint64_t longest = 0;
      for (const PendingOff& e : pending) longest = e.left > longest ? e.left : longest;
      const size_t before = out.size();
      ev.Ticks = flush(longest);
      if (out.size() > before) out[before].Ticks += residual;
      else ev.Ticks += residual;
      out.push_back(std::move(ev));
      continue;
    }
    convert(ev, pending, out);
  }
  // Reached with entries only when no end marker closed the track. Once sorted, the remaining
  // times become differences: 10, 30 and 30 give deltas 10, 20 and 0. The stable sort keeps
  // simultaneous offs in the order their notes began.
  std::stable_sort(pending.begin(), pending.end(),
                   [](const PendingOff& a, const PendingOff& b) { return a.left < b.left; });
  uint64_t at = 0;
  for (const PendingOff& e : pending) {
    Command off = makeOff(e);
    off.Ticks = e.left - at;
    at = e.left;
    out.push_back(std::move(off));
  }
  evs = std::move(out);
}

// Controller 9, the SOP pitch with 100 in the centre, as a pitch bend.
void SOPPitchToBend(Command& ev) {
  // 100 gives the centre 8192 and 50 gives 4096. A value of 200 would give 16384, so the result is
  // limited to the 14-bit maximum.
  uint64_t v = uint64_t(ev.Data2) * 8192 / 100;
  if (v > 16383) v = 16383;
  ev.Status = uint8_t(0xE0 | (ev.Status & 0x0F));
  ev.Value = v;
  ev.Data1 = uint8_t(v & 0xFF);
  ev.Data2 = uint8_t(v >> 8);
}

// The control track (the last) becomes track 0; titles stay in place.
void ControlTrackFirst() {
  if (Tracks.size() < 2) return;
  std::vector<Command> control = std::move(Tracks.back().Commands);
  // The loop runs from the end down so that each command list is moved on before its place is
  // filled. Channel tracks A and B followed by control C become C, A, B.
  for (size_t k = Tracks.size() - 1; k > 0; k--) Tracks[k].Commands = std::move(Tracks[k - 1].Commands);
  Tracks[0].Commands = std::move(control);
}

bool IsEndOfTrack(const Command& ev) { return ev.Status == 0xFF && ev.Data1 == 0x2F; }

uint8_t SOPByte(const char* key, uint8_t fallback) {
  uint8_t v;
  return XMI_GetPropByte(key, v) ? v : fallback;
}

}  // namespace

void TXMICore::ConvertSOPToMIDI() {
  AddToLog("[*] Converting Sopepos' Note to Standard MIDI...");
  ProcessMessages();
  const uint8_t ticksPerBeat = SOPByte("SOP_TicksPerBeat", 12);
  // Only 1 turns on percussive mode, which decides whether notes pass through the drum conversion.
  const bool percussive = SOPByte("SOP_Percussive", 0) == 1;
  const uint8_t basicTempo = SOPByte("SOP_BasicTempo", 120);
  for (size_t t = 0; t < Tracks.size(); t++) {
    std::vector<Command>& evs = Tracks[t].Commands;
    // The note off goes through the same drum conversion as its note on, starting from the same
    // original channel and note, so both address the same key.
    auto noteOff = [&](uint8_t ch, uint8_t note) {
      Command off;
      off.Status = uint8_t(0x80 | ch);
      off.Data1 = note;
      if (percussive) XMI_ConvertAdLibDrums(off);
      return off;
    };
    ScheduleNoteOffs(
        evs, [](const Command& ev) { return ev.Status >= 0x80 && ev.Status < 0xF0 && (ev.Status & 0xF0) == 0x80; },
        [&](Command& ev, std::vector<PendingOff>& pending, std::vector<Command>& out) {
          const uint8_t hi = ev.Status & 0xF0, ch = ev.Status & 0x0F;
          if (ev.Status < 0xF0 && hi == 0x90) {
            // Built before the note itself is converted and moved, while ev still holds the
            // original note number. It is used only for a note of length 0, which is ended
            // immediately after it starts.
            Command off = noteOff(ch, ev.Data1);
            const bool timed = ev.Length > 0;
            if (timed) pending.push_back({ch, ev.Data1, ev.Length});
            ev.Length = 0;
            if (percussive) XMI_ConvertAdLibDrums(ev);
            out.push_back(std::move(ev));
            if (!timed) out.push_back(std::move(off));
            return;
          }
          if (ev.Status < 0xF0 && hi == 0xB0 && ev.Data1 == 9) {
            SOPPitchToBend(ev);
          } else if (ev.Status < 0xF0 && hi == 0xB0 && ev.Data1 == 17) {
            // Controller 17 carries beats per minute, so 150 gives 400000 microseconds; 0 falls
            // back to 500000. The delta is copied because the event is replaced as a whole.
            Command tempo = XMI_MakeTempo(ev.Data2 ? 60000000u / ev.Data2 : 500000u);
            tempo.Ticks = ev.Ticks;
            ev = std::move(tempo);
          }
          out.push_back(std::move(ev));
        },
        [&](const PendingOff& e) { return noteOff(e.channel, e.note); });
    // An existing end marker already stands behind the note offs, so one is appended only where it
    // is missing.
    if (evs.empty() || !IsEndOfTrack(evs.back())) evs.push_back(XMI_MakeEndOfTrack());
    LogTrackConverted(t);
  }
  // Puts the control track with its tempo changes first, where a type 1 MIDI file keeps its tempo
  // map.
  ControlTrackFirst();
  if (!Tracks.empty()) {
    std::vector<Command>& first = Tracks[0].Commands;
    const uint32_t tempo = basicTempo ? 60000000u / basicTempo : 500000u;
    // 500000 is the MIDI default, so an event is needed only for other tempos. Each insertion goes
    // to the very front, so the final order is song name, file name, tempo.
    if (tempo != 500000) first.insert(first.begin(), XMI_MakeTempo(tempo));
    std::string text;
    if (XMI_GetPropStr("SOP_FileName", text) && !text.empty()) first.insert(first.begin(), XMI_MakeMetaText(0x01, text));
    if (XMI_GetPropStr("SOP_SongName", text) && !text.empty()) first.insert(first.begin(), XMI_MakeMetaText(0x03, text));
  }
  SongProperties.Clear();
  XMI_SetPropInt("MIDIType", 1);
  XMI_SetPropInt("InitTempo", 500000);
  XMI_SetPropInt("Division", ticksPerBeat);
  XMI_SetPropInt("SMPTE", 0);
  AddToLog("[+] Done.");
}

void TXMICore::ConvertSOPToMUS() {
  AddToLog("[*] Converting Sopepos' Note to AdLib MUS...");
  ProcessMessages();
  std::string songName;
  XMI_GetPropStr("SOP_SongName", songName);
  const uint8_t ticksPerBeat = SOPByte("SOP_TicksPerBeat", 12);
  const bool percussive = SOPByte("SOP_Percussive", 0) == 1;
  const uint8_t beats = SOPByte("SOP_BeatPerMeasure", 0);
  const uint8_t basicTempo = SOPByte("SOP_BasicTempo", 120);
  // Must come before the tracks are cut, as the control track would otherwise be the first to go.
  ControlTrackFirst();
  // Keeps the control track plus 11 channel tracks in percussive mode or 9 in melodic mode.
  const size_t keep = percussive ? 12 : 10;
  if (Tracks.size() > keep) Tracks.resize(keep);
  std::array<uint8_t, 16> vol;
  // A channel plays at 127 until its first volume controller. The array lives outside the loop and
  // is indexed by channel, not by track.
  vol.fill(127);
  for (size_t t = 0; t < Tracks.size(); t++) {
    std::vector<Command>& evs = Tracks[t].Commands;
    auto noteOff = [](uint8_t ch, uint8_t note) {
      Command off;
      off.Status = uint8_t(0x90 | ch);
      off.Data1 = note;
      off.RunningStatus = true;
      return off;
    };
    ScheduleNoteOffs(
        evs,
        [](const Command& ev) {
          const uint8_t hi = ev.Status & 0xF0;
          if (ev.Status < 0x80 || ev.Status >= 0xF0) return false;
          // Controllers 10 and 16 are dropped along with existing note offs; ScheduleNoteOffs
          // passes their time on to the next event.
          return hi == 0x80 || (hi == 0xB0 && (ev.Data1 == 10 || ev.Data1 == 16));
        },
        [&](Command& ev, std::vector<PendingOff>& pending, std::vector<Command>& out) {
          const uint8_t hi = ev.Status & 0xF0, ch = ev.Status & 0x0F;
          if (ev.Status < 0xF0 && hi == 0x90) {
            ev.RunningStatus = true;
            // The note takes the last volume of its channel as velocity, so after controller 7
            // with value 90 it is written with 90.
            ev.Data2 = vol[ch];
            const bool timed = ev.Length > 0;
            if (timed) pending.push_back({ch, ev.Data1, ev.Length});
            ev.Length = 0;
            // Copied out first, because ev is no longer usable once it has been moved into the
            // output.
            const uint8_t note = ev.Data1;
            out.push_back(std::move(ev));
            if (!timed) out.push_back(noteOff(ch, note));
            return;
          }
          if (ev.Status < 0xF0 && hi == 0xB0 && ev.Data1 == 7) {
            // The volume is remembered for later notes and is also written as a 0xA0 event with
            // the value in Data1, the form ConvertToROL reads for MUS.
            vol[ch] = ev.Data2;
            ev.Status = uint8_t(0xA0 | ch);
            ev.Data1 = ev.Data2;
            ev.Data2 = 0;
          } else if (ev.Status < 0xF0 && hi == 0xB0 && ev.Data1 == 9) {
            SOPPitchToBend(ev);
          } else if (ev.Status < 0xF0 && hi == 0xB0 && ev.Data1 == 17) {
            // MUS stores tempo as a factor on the basic tempo, split into a whole part and 128ths.
            // A change to 180 at basic tempo 120 is 1.5, giving bytes 1 and 64. The whole part is
            // limited to 127 to stay a 7-bit data byte, and a basic tempo of 0 gives the factor 1.
            const double r = basicTempo ? double(ev.Data2) / basicTempo : 1.0;
            int64_t whole = int64_t(std::floor(r)), frac = XMI_Round((r - std::trunc(r)) * 128.0);
            if (frac >= 128) {
              whole++;
              frac = 0;
            }
            Command tempo;
            tempo.Ticks = ev.Ticks;
            tempo.Status = 0xF0;
            tempo.Data = {0x7F, 0x00, uint8_t(whole > 127 ? 127 : whole), uint8_t(frac), 0xF7};
            tempo.Length = 5;
            ev = std::move(tempo);
          }
          out.push_back(std::move(ev));
        },
        [&](const PendingOff& e) { return noteOff(e.channel, e.note); });
    LogTrackConverted(t);
  }
  if (Tracks.size() >= 2) MergeTracks();
  if (Tracks.empty()) Tracks.emplace_back();
  std::vector<Command>& evs = Tracks[0].Commands;
  // The merged track has to end with status 0xFC. An end marker is replaced and passes on its
  // delta, so the length of the song is kept; a track already ending in 0xFC is left alone.
  Command fc;
  fc.Status = 0xFC;
  if (evs.empty()) {
    evs.push_back(fc);
  } else if (IsEndOfTrack(evs.back())) {
    fc.Ticks = evs.back().Ticks;
    evs.back() = fc;
  } else if (evs.back().Status != 0xFC) {
    evs.push_back(fc);
  }

  // Names and data are collected now because the properties are cleared before the new ones are
  // written.
  const size_t n = XMI_CountRows("SOP_Inst#");
  std::vector<std::string> names(n);
  std::vector<std::vector<uint8_t>> data(n, std::vector<uint8_t>(11, 0));
  for (size_t i = 0; i < n; i++) {
    XMI_GetPropStr(XMI_Key("SOP_SName#", i), names[i]);
    XMI_GetPropBytes(XMI_Key("SOP_Data#", i), data[i]);
  }
  SongProperties.Clear();
  if (n > 0) {
    XMI_SetPropInt("SND_Version", 1);
    // The SOP operator bytes in the order of a CMF record, then its table.
    static const int kCMFOrder[11] = {0, 6, 1, 7, 2, 8, 3, 9, 4, 10, 5};
    for (size_t i = 0; i < n; i++) {
      std::vector<uint8_t> cmf(16, 0);
      // Entry k names the SOP byte that goes to position k: record byte 1 comes from SOP byte 6,
      // byte 2 from 1 and byte 10 from 5. The indexes stop at 10, so only the first 11 bytes of an
      // instrument count, and the last five bytes of the 16 stay 0.
      for (int k = 0; k < 11; k++) cmf[size_t(k)] = data[i][size_t(kCMFOrder[k])];
      const std::array<uint8_t, 28> inst = XMI_CMFToAdLibInstrument(cmf);
      XMI_SetPropStr(XMI_Key("SND_Name#", i), names[i]);
      // Each of the 28 bytes is widened to a word, because the property is stored as a list of
      // words.
      XMI_SetPropWords(XMI_Key("SND_Data#", i), std::vector<uint16_t>(inst.begin(), inst.end()));
    }
  }
  XMI_SetPropInt("MUS_Version", 1);
  XMI_SetPropInt("MUS_ID", 0);
  XMI_SetPropStr("MUS_TuneName", songName);
  Tracks[0].Title = songName;
  XMI_SetPropInt("MUS_TicksPerBeat", ticksPerBeat);
  XMI_SetPropInt("MUS_BeatPerMeasure", beats);
  XMI_SetPropInt("MUS_Percussive", percussive ? 1 : 0);
  XMI_SetPropInt("MUS_PitchBendRange", 1);
  // Type 0 fits the single track left by the merge.
  XMI_SetPropInt("MIDIType", 0);
  XMI_SetPropInt("InitTempo", 500000);
  XMI_SetPropInt("Division", ticksPerBeat);
  XMI_SetPropInt("MUS_BasicTempo", basicTempo);
  XMI_SetPropInt("SMPTE", 0);
  AddToLog("[+] Done.");
}
