// Conversion of the song between the XMI event model (note durations, fixed
// 1/120 s ticks) and standard MIDI (note-offs, tempo-relative ticks).
#include <cfenv>
#include <cmath>
#include <string>

#include "sound/converter/xmi_core.h"

namespace {

// Short form for the numbers built into the log lines below.
std::string Num(uint64_t v) { return std::to_string(v); }

// round(ticks * mul / div), halves to even, in extended precision; the
// product is exact (128-bit) and the result saturates at the 64-bit range.
uint64_t ScaleTicks(uint64_t ticks, uint64_t mul, uint64_t div) {
  // A zero divisor, as an InitTempo of 0 would give, leaves the ticks unchanged.
  if (div == 0) return ticks;
  unsigned __int128 product = (unsigned __int128)ticks * mul;
  long double q = (long double)product / (long double)div;
  long double r = std::nearbyintl(q);
  if (r >= 18446744073709551615.0L) return UINT64_MAX;
  return uint64_t(r);
}

// A note whose note-off is still to be placed; remaining counts the ticks left until its end.
struct Pending {
  uint8_t channel;
  uint8_t note;
  uint64_t remaining;
};

// A note-on waiting for its note-off. The index into Commands stays valid because no event is
// deleted while these entries are in use.
struct OpenNote {
  uint8_t channel;
  uint8_t note;
  size_t index;
  uint64_t duration;
};

}  // namespace

// Places the note-offs first, while delays and durations are both in fixed ticks and can be
// compared, and only then rescales the delays to the tempo.
void TXMICore::ConvertXMIToMIDI() {
  AddToLog("[*] Converting Extended MIDI to Standard MIDI...");
  ProcessMessages();
  uint32_t initTempo = 500000;
  if (!XMI_GetPropDWord("InitTempo", initTempo)) initTempo = 500000;

  for (size_t t = 0; t < Tracks.size(); t++) {
    std::vector<Pending> pending;
    size_t i = 0;
    // The insertion can move the events, so a reference into Commands taken before a call must not
    // be used after it. Success is told by the growth of the list.
    auto insertNoteOff = [&](size_t at, const Pending& p, uint64_t ticks) {
      size_t before = Tracks[t].Commands.size();
      InsertEvent(int(t), at, 0, 0x80);
      if (Tracks[t].Commands.size() == before) return false;  // no initial tempo
      Command& off = Tracks[t].Commands[at];
      off.Status = uint8_t(0x80 | p.channel);
      off.Data1 = p.note;
      off.Ticks = ticks;
      return true;
    };

    bool failed = false;
    while (i < Tracks[t].Commands.size() && !failed) {
      // 1. Note-offs of the notes that end within this event's delay.
      while (Tracks[t].Commands[i].Ticks > 0) {
        const uint64_t d = Tracks[t].Commands[i].Ticks;
        bool found = false;
        uint64_t m = 0;
        for (const Pending& p : pending)
          if (p.remaining <= d && (!found || p.remaining < m)) {
            m = p.remaining;
            found = true;
          }
        // No note ends within this delay, so every remaining exceeds d and the subtraction cannot
        // wrap.
        if (!found) {
          for (Pending& p : pending) p.remaining -= d;
          break;
        }
        // Notes ending together share one moment: the first note-off takes the delay m, the others
        // 0. With a delay of 100 and notes ending in 30, 30 and 70, this pass inserts delays 30
        // and 0 and leaves the event 70; the next inserts 40 and leaves it 30.
        bool first = true;
        for (size_t k = 0; k < pending.size();) {
          if (pending[k].remaining == m) {
            if (!insertNoteOff(i, pending[k], first ? m : 0)) {
              failed = true;
              break;
            }
            first = false;
            i++;
            pending.erase(pending.begin() + ptrdiff_t(k));
          } else {
            pending[k].remaining -= m;
            k++;
          }
        }
        if (failed) break;
        Tracks[t].Commands[i].Ticks = d - m;
      }
      if (failed) break;

      // 2. The event itself.
      Command& ev = Tracks[t].Commands[i];
      const uint8_t hi = ev.Status & 0xF0;
      if (hi == 0x80) {
        DeleteEvent(int(t), i, true);
        continue;
      }
      if (hi == 0x90) {
        if (ev.Length > 0) {
          pending.push_back({uint8_t(ev.Status & 0x0F), ev.Data1, ev.Length});
          ev.Length = 0;
        } else {
          Pending p{uint8_t(ev.Status & 0x0F), ev.Data1, 0};
          if (!insertNoteOff(i + 1, p, 0)) break;
          // Together with the increment at the end of the loop this steps over the new note-off,
          // which step 2 would otherwise delete.
          i++;
        }
      }

      // 3. Notes still sounding at the closing end of track: the end of
      // track moves to the end of the longest of them.
      std::vector<Command>& evs = Tracks[t].Commands;
      // Step 1 has already taken the closing delay off the notes, so it is added back before the
      // longest is chosen. A delay of 20 with 30 ticks left gives 50, and the repeated step 1 then
      // places the note-off at 50 and leaves the end of track a delay of 0.
      if (!pending.empty() && i == evs.size() - 1 && evs[i].Status == 0xFF && evs[i].Data1 == 0x2F) {
        uint64_t longest = 0;
        for (Pending& p : pending) {
          p.remaining += evs[i].Ticks;
          if (p.remaining > longest) longest = p.remaining;
        }
        evs[i].Ticks = longest;
        continue;
      }
      i++;
    }
    // Notes remain here when the track does not close with an end of track or an insertion failed;
    // they get no note-off.
    if (!pending.empty())
      AddToLog("[*] Warning: There are " + Num(pending.size()) + " active notes at track end.");

    // Timing: every song of the file starts again at the initial tempo.
    uint32_t currentTempo = initTempo;
    // An event's delay runs at the tempo before it, so the scaling precedes the tempo change. From
    // 500000 to 250000, a later delay of 60 becomes 120.
    for (Command& ev : Tracks[t].Commands) {
      if (ev.Ticks > 0) ev.Ticks = ScaleTicks(ev.Ticks, initTempo, currentTempo);
      if (ev.Status == 0xFF && ev.Data1 == 0x51 && uint32_t(ev.Value) != 0) currentTempo = uint32_t(ev.Value);
    }
    AddToLog("[+] Track #" + Num(t) + ": " + Num(Tracks[t].Commands.size()) + " events converted.");
  }
  AddToLog("[+] Done.");
}

void TXMICore::ConvertMIDIToXMI() {
  AddToLog("[*] Converting Standard MIDI to Extended MIDI...");
  ProcessMessages();
  uint32_t initTempo = 500000;
  if (!XMI_GetPropDWord("InitTempo", initTempo)) initTempo = 500000;
  uint16_t type = 0, division = 0;
  if (!XMI_GetPropWord("MIDIType", type)) type = 0;
  if (!XMI_GetPropWord("Division", division)) division = 0;
  if (division == 0) {
    // Without a division the ticks cannot be rescaled: keep them as they are.
    AddToLog("[*] Warning: Division is not defined, delays are not rescaled.");
  }
  // The merge must precede the rescaling: a track is rescaled by the tempo events it holds itself,
  // and type 1 songs usually keep those in one track.
  if (type == 1) {
    AddToLog("[*] Warning: MIDI Type-1 is not supported by XMIDI.");
    MergeTracks();
  }

  for (size_t t = 0; t < Tracks.size(); t++) {
    std::vector<Command>& evs = Tracks[t].Commands;
    // Timing, from the initial tempo again for every track.
    uint32_t currentTempo = initTempo;
    if (division != 0) {
      for (Command& ev : evs) {
        // At division 480 and an unchanged tempo, 480 ticks become 60; after a change from 500000
        // to 250000 they become 30.
        if (ev.Ticks > 0)
          ev.Ticks = ScaleTicks(ev.Ticks, uint64_t(60) * currentTempo, uint64_t(division) * initTempo);
        if (ev.Status == 0xFF && ev.Data1 == 0x51 && uint32_t(ev.Value) != 0) currentTempo = uint32_t(ev.Value);
      }
    }

    // Durations.
    std::vector<OpenNote> open;
    // By the MIDI rule a note-on with velocity 0 is a note-off too.
    auto isOff = [](const Command& e) {
      return (e.Status & 0xF0) == 0x80 || ((e.Status & 0xF0) == 0x90 && e.Data2 == 0);
    };
    for (size_t i = 0; i < evs.size(); i++) {
      Command& e = evs[i];
      // The delay passes before the event acts, so it counts towards the notes still open,
      // including one that this event closes.
      if (e.Ticks > 0)
        for (OpenNote& o : open) o.duration += e.Ticks;
      if (isOff(e)) {
        // One note-off closes every open note of its channel and key, so overlapping repeats of a
        // key end together.
        for (size_t k = 0; k < open.size();) {
          if (open[k].channel == (e.Status & 0x0F) && open[k].note == e.Data1) {
            evs[open[k].index].Length = open[k].duration;
            open.erase(open.begin() + ptrdiff_t(k));
          } else {
            k++;
          }
        }
      } else if ((e.Status & 0xF0) == 0x90) {
        open.push_back({uint8_t(e.Status & 0x0F), e.Data1, i, 0});
      }
    }
    // Notes never closed last until the final event of the track.
    for (const OpenNote& o : open) evs[o.index].Length = o.duration;
    // Deletion waits until the durations are stored, since it shifts the indexes in open. The
    // delay of a deleted note-off passes to the event after it.
    for (size_t i = 0; i < evs.size();) {
      if (isOff(evs[i])) DeleteEvent(int(t), i, true);
      else i++;
    }
    AddToLog("[+] Track #" + Num(t) + ": " + Num(evs.size()) + " events converted.");
  }
  XMI_SetPropInt("MIDIType", 2);
  // 60 ticks per quarter note of 500000 microseconds make 120 ticks a second.
  XMI_SetPropInt("Division", 60);
  AddToLog("[+] Done.");
}

// Moves a tempo other than the MIDI default of 500000 out of the property and into a tempo event
// at the start of track 0.
void TXMICore::ApplyInitTempo() {
  uint32_t initTempo = 500000;
  if (!XMI_GetPropDWord("InitTempo", initTempo)) initTempo = 500000;
  if (initTempo == 500000 || Tracks.empty()) return;
  size_t before = Tracks[0].Commands.size();
  InsertEvent(0, 0, 0x51, 0xFF);
  // Without the new event the property keeps its value, so the tempo is not lost.
  if (Tracks[0].Commands.size() == before) return;
  Tracks[0].Commands[0].Value = initTempo;
  XMI_SetPropDWord("InitTempo", 500000);
}
