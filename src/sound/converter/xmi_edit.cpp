// Event and track editing of the converter: inserting events with their
// defaults, absolute and delta times, merging, the event search and the
// optimizer.
#include <algorithm>
#include <array>
#include <set>

#include "sound/converter/xmi_core.h"

namespace {

bool IsEndOfTrack(const Command& c) { return c.Status == 0xFF && c.Data1 == 0x2F; }

// Relational test picked by number: code 0 accepts any pair, while a code above 6 accepts none, so
// an unknown setting rejects the event.
template <typename A, typename B>
bool CompareBy(uint8_t code, A a, B b) {
  // 128 bits hold the full range of both signed and unsigned 64-bit values, so -1 stays below 5
  // even when one side is unsigned.
  __int128 x = a, y = b;
  switch (code) {
    case 0: return true;
    case 1: return x == y;
    case 2: return x != y;
    case 3: return x > y;
    case 4: return x < y;
    case 5: return x >= y;
    case 6: return x <= y;
    default: return false;
  }
}

}  // namespace

// Puts a new event in front of `index`; an index equal to the size appends. A channel status must
// come in with a zero low nibble, since the track's channel is ORed into it: 0x90 on channel 3
// becomes 0x93. Without InitTempo no event of any type is inserted.
void TXMICore::InsertEvent(int track, size_t index, uint8_t data1, uint8_t status) {
  if (track < 0 || track >= int(Tracks.size())) return;
  uint32_t initTempo;
  if (!XMI_GetPropDWord("InitTempo", initTempo)) {
    AddToLog("[-] Initial Tempo is not defined.");
    return;
  }
  std::vector<Command>& ev = Tracks[size_t(track)].Commands;
  if (index > ev.size()) return;

  // The track's channel.
  int c = -1;
  // A channel prefix event decides first. Failing that, the first channel message does, and then
  // the track number itself, or channel 0 from track 16 on.
  for (const Command& e : ev)
    if (e.Status == 0xFF && e.Data1 == 0x20) {
      c = int(e.Value & 0x0F);
      break;
    }
  if (c < 0)
    for (const Command& e : ev)
      if (e.Status >= 0x80 && e.Status <= 0xEF) {
        c = e.Status & 0x0F;
        break;
      }
  if (c < 0) c = track < 16 ? track : 0;
  if (status < 0xF0) status = uint8_t(status | c);

  Command n;
  n.Status = status;
  // A status byte can be left out when the event in front has the same one, channel included.
  // Index 0 has no predecessor, so it is tested before the read.
  n.RunningStatus = status < 0xF0 && index > 0 && ev[index - 1].Status == status;
  const uint8_t hi = status & 0xF0;
  if (status >= 0x80 && status < 0xF0) {
    switch (hi) {
      case 0x80: n.Data1 = 48; n.Data2 = 0; break;
      case 0x90: n.Data1 = 48; n.Data2 = 127; break;
      case 0xA0: n.Data1 = 48; n.Data2 = 64; break;
      case 0xB0:
        n.Data1 = data1;
        // Volume starts full, while balance and pan start at 64, the middle of their range.
        if (data1 == 7 || data1 == 39 || data1 == 117) n.Data2 = 127;
        else if (data1 == 8 || data1 == 10 || data1 == 40 || data1 == 42) n.Data2 = 64;
        else n.Data2 = 0;
        break;
      case 0xC0: n.Data1 = 0; break;
      case 0xD0: n.Data1 = 64; break;
      case 0xE0: n.Value = 8192; break;
    }
  } else if (status == 0xF0) {
    n.Length = 1;
    n.Data = {0xF7};
  } else if (status == 0xFF) {
    n.Data1 = data1;
    switch (data1) {
      case 0x00:
        n.Length = 2;
        n.Value = uint64_t(track);
        n.Data = {uint8_t(track >> 8), uint8_t(track)};
        break;
      case 0x20:
        n.Length = 1;
        n.Value = uint64_t(c);
        n.Data = {uint8_t(c)};
        break;
      case 0x21: n.Length = 1; n.Data = {0}; break;
      case 0x51:
        n.Length = 3;
        n.Value = initTempo;
        n.Data = {0x07, 0xA1, 0x20};
        break;
      case 0x54: n.Length = 5; n.Data = {0x60, 0x00, 0x03, 0x00, 0x00}; break;
      // 6/8 time: the second byte is a power of two (2^3 = 8), and 0x24 is 36 MIDI clocks, a
      // dotted quarter.
      case 0x58: n.Length = 4; n.Data = {0x06, 0x03, 0x24, 0x08}; break;
      case 0x59: n.Length = 2; n.Data = {0x00, 0x00}; break;
      default: break;  // texts and other types: length 0, nothing stored
    }
  }
  ev.insert(ev.begin() + ptrdiff_t(index), std::move(n));
}

// Rewrites `Ticks` in place up to index `high`; the two directions undo each other. Event 0 has
// the same value in both forms, so lists of one or none are left alone.
void TXMICore::ConvertEventTimes(bool toAbsolute, std::vector<Command>& events, ptrdiff_t high) {
  if (high >= ptrdiff_t(events.size())) high = ptrdiff_t(events.size()) - 1;
  if (high < 1) return;
  if (toAbsolute) {
    // Going up, the predecessor is already absolute: 10, 5, 0, 20 becomes 10, 15, 15, 35.
    for (ptrdiff_t i = 1; i <= high; i++) events[size_t(i)].Ticks += events[size_t(i - 1)].Ticks;
  } else {
    // Going down, the predecessor is still absolute when it is subtracted; going up would subtract
    // a delta.
    for (ptrdiff_t i = high; i >= 1; i--) events[size_t(i)].Ticks -= events[size_t(i - 1)].Ticks;
  }
}

// Interleaves copies of the listed tracks by time. The sources hold absolute times during the
// merge and get their deltas back at the end, so an early return in between would leave them
// changed. `out` must not be one of `Tracks`, as it is cleared first.
void TXMICore::MergeTrackList(const std::vector<int>& list, Chunk& out, bool appendEndOfTrack) {
  out.Title.clear();
  out.Commands.clear();
  // Each track once, in list order.
  std::vector<int> tracks;
  // A repeated track would have its times summed twice by the conversion below.
  std::set<int> seen;
  for (int t : list)
    if (t >= 0 && t < int(Tracks.size()) && seen.insert(t).second) tracks.push_back(t);

  std::vector<size_t> pos(tracks.size(), 0);
  for (int t : tracks)
    ConvertEventTimes(true, Tracks[size_t(t)].Commands, ptrdiff_t(Tracks[size_t(t)].Commands.size()) - 1);
  for (;;) {
    int best = -1;
    for (size_t k = 0; k < tracks.size(); k++) {
      const std::vector<Command>& ev = Tracks[size_t(tracks[k])].Commands;
      if (pos[k] >= ev.size()) continue;
      // The strict comparison gives equal times to the track earlier in the list: A at 0 and 96
      // with B at 0 and 48 gives A0, B0, B48, A96.
      if (best < 0 || ev[pos[k]].Ticks < Tracks[size_t(tracks[size_t(best)])].Commands[pos[size_t(best)]].Ticks)
        best = int(k);
    }
    if (best < 0) break;
    out.Commands.push_back(Tracks[size_t(tracks[size_t(best)])].Commands[pos[size_t(best)]++]);
  }
  if (appendEndOfTrack) {
    Command eot;
    eot.Status = 0xFF;
    eot.Data1 = 0x2F;
    // Sharing the last event's absolute time gives the marker a delta of 0.
    eot.Ticks = out.Commands.empty() ? 0 : out.Commands.back().Ticks;
    out.Commands.push_back(eot);
  }
  for (int t : tracks)
    ConvertEventTimes(false, Tracks[size_t(t)].Commands, ptrdiff_t(Tracks[size_t(t)].Commands.size()) - 1);
  ConvertEventTimes(false, out.Commands, ptrdiff_t(out.Commands.size()) - 1);
}

void TXMICore::MergeTracks() {
  if (Tracks.size() < 2) {
    AddToLog("[-] Merge failed. At least two tracks are required.");
    return;
  }
  AddToLog("[*] Clearing EOT events...");
  // The end marker of a shorter track would land in the middle of the merged events;
  // MergeTrackList adds a single one at the end.
  for (Chunk& t : Tracks)
    if (!t.Commands.empty() && IsEndOfTrack(t.Commands.back())) t.Commands.pop_back();
  AddToLog("[*] Merging tracks...");
  std::vector<int> all;
  for (size_t i = 0; i < Tracks.size(); i++) all.push_back(int(i));
  Chunk merged;
  MergeTrackList(all, merged, true);
  // Highest first, so that a removal does not renumber the tracks still to go.
  for (int t = int(Tracks.size()) - 1; t >= 1; t--) DeleteTrack(t);
  AddToLog("[*] Assigning to track 0...");
  Tracks[0] = std::move(merged);
  AddToLog("[+] Done.");
}

void TXMICore::MDelTracksClick() {
  int keep = TrkCh.ItemIndex;
  for (int t = int(Tracks.size()) - 1; t >= 0; t--)
    if (t != keep) DeleteTrack(t);
  FillTrackList();
  if (!Tracks.empty()) {
    TrkCh.ItemIndex = 0;
    ShowTrack(0);
  }
  UpdateButtons();
}

void TXMICore::Changechannel1Click() {
  ShowTrack(TrkCh.ItemIndex);
  UpdateButtons();
}

void TXMICore::MFindNextClick() {
  const TSearchEvent& sc = SearchCriteria;
  if (sc.Kind <= 7) return;
  int first = TrkCh.ItemIndex < 0 ? 0 : TrkCh.ItemIndex;
  for (int t = first; t < int(Tracks.size()); t++) {
    const std::vector<Command>& ev = Tracks[size_t(t)].Commands;
    // Event i sits in row i + 1 below the header, so GridRow is already the index of the event
    // after it: a hit at index 4 stores 5, and the next search starts there.
    size_t from = (t == TrkCh.ItemIndex && GridRow > 0) ? size_t(GridRow) : 0;
    for (size_t i = from; i < ev.size(); i++) {
      const Command& e = ev[i];
      if (sc.Kind != (e.Status >> 4)) continue;
      if (!CompareBy(sc.DeltaCompare, e.Ticks, sc.Delta)) continue;
      if (sc.Kind < 15 && sc.Channel <= 15 && (e.Status & 0x0F) != sc.Channel) continue;
      if (sc.Kind >= 8 && sc.Kind <= 13 && !CompareBy(sc.Param1Compare, e.Data1, sc.Param1)) continue;
      if (sc.Kind >= 8 && sc.Kind <= 11 && !CompareBy(sc.Param2Compare, e.Data2, sc.Param2)) continue;
      if (sc.Kind == 14 && !CompareBy(sc.Param1Compare, e.Value, sc.Param1)) continue;
      if (sc.Kind == 15) {
        // For system events Param1 is the low nibble of the status; 15 selects meta events, whose
        // type must then equal Param2.
        if ((e.Status & 0x0F) != sc.Param1) continue;
        if ((sc.Param1 == 2 || sc.Param1 == 3) && !CompareBy(sc.Param2Compare, e.Data1, sc.Param2)) continue;
        if (sc.Param1 == 15) {
          if (e.Data1 != sc.Param2) continue;
          if (sc.Param2 >= 1 && sc.Param2 <= 7 && !sc.SearchText.empty() &&
              e.Text.find(sc.SearchText) == std::string::npos)
            continue;
        }
      }
      TrkCh.ItemIndex = t;
      TrkChChange();
      // Set after TrkChChange, so the row of the hit stands whatever that call does to it.
      GridRow = int(i + 1);
      return;
    }
  }
  AddToLog("[*] Search complete.");
}

void TXMICore::MOptimizeClick() {
  if (!AskYesNo ||
      !AskYesNo("This action will delete unnecessary events and excess status bytes (with time saving). "
                "You will see effect on resulting file size. Do you wish to continue?",
                "Optimize song"))
    return;
  OptimizeSong();
}

// Deletes events that repeat what already holds, then flags repeated status bytes. The status step
// comes last because deletions create new neighbours. The state of each deleting pass is kept by
// channel and carries over from one track to the next.
void TXMICore::OptimizeSong() {
  // Runs one pass over every event; `drop` says whether an event goes.
  auto pass = [&](auto&& drop) {
    int count = 0;
    for (size_t t = 0; t < Tracks.size(); t++) {
      size_t i = 0;
      while (i < Tracks[t].Commands.size()) {
        if (drop(Tracks[t].Commands[i])) {
          DeleteEvent(int(t), i, true);
          count++;
        } else {
          i++;
        }
      }
    }
    return count;
  };

  AddToLog("[*] Optimizing note off events...");
  std::array<std::vector<uint8_t>, 16> sounding;
  int n = pass([&](const Command& e) {
    uint8_t hi = e.Status & 0xF0;
    std::vector<uint8_t>& list = sounding[e.Status & 0x0F];
    auto it = std::find(list.begin(), list.end(), e.Data1);
    if (hi == 0x90 && e.Data2 > 0) {
      // A note struck again while on is listed once, so in on, on, off, off the last off is
      // dropped.
      if (it == list.end()) list.push_back(e.Data1);
      return false;
    }
    if (hi == 0x80 || (hi == 0x90 && e.Data2 == 0)) {
      if (it == list.end()) return true;
      list.erase(it);
    }
    return false;
  });
  AddToLog("[+] Deleted " + std::to_string(n) + " events.");

  AddToLog("[*] Optimizing control change events...");
  // One slot per channel and controller: channel 3, controller 7 is 3 * 128 + 7 = 391. No data
  // byte equals -1, so the first value is kept.
  std::vector<int> ctl(16 * 128, -1);
  n = pass([&](const Command& e) {
    if ((e.Status & 0xF0) != 0xB0 || e.Data1 > 127) return false;
    int& last = ctl[size_t((e.Status & 0x0F) * 128 + e.Data1)];
    // Data entry, increment, decrement and parameter selection act each time they are sent, so a
    // repeat is not redundant.
    bool keepAlways = e.Data1 == 6 || e.Data1 == 38 || (e.Data1 >= 96 && e.Data1 <= 101);
    if (!keepAlways && last == e.Data2) return true;
    last = e.Data2;
    return false;
  });
  AddToLog("[+] Deleted " + std::to_string(n) + " events.");

  AddToLog("[*] Optimizing program change events...");
  std::array<int, 16> prog;
  prog.fill(-1);
  n = pass([&](const Command& e) {
    if ((e.Status & 0xF0) != 0xC0) return false;
    int& last = prog[e.Status & 0x0F];
    if (last == e.Data1) return true;
    last = e.Data1;
    return false;
  });
  AddToLog("[+] Deleted " + std::to_string(n) + " events.");

  AddToLog("[*] Optimizing pitch bends...");
  std::array<int64_t, 16> bend;
  bend.fill(-1);
  n = pass([&](const Command& e) {
    if ((e.Status & 0xF0) != 0xE0) return false;
    int64_t& last = bend[e.Status & 0x0F];
    // Going through 32 unsigned bits keeps the value from being negative, so it cannot equal the
    // initial -1.
    int64_t v = int64_t(uint32_t(e.Value));
    if (last == v) return true;
    last = v;
    return false;
  });
  AddToLog("[+] Deleted " + std::to_string(n) + " events.");

  AddToLog("[*] Optimizing status bytes...");
  n = 0;
  for (Chunk& t : Tracks)
    for (size_t i = 1; i < t.Commands.size(); i++) {
      Command& e = t.Commands[i];
      // In a run of three equal statuses the first keeps its byte and the other two are flagged.
      if (e.Status == t.Commands[i - 1].Status && e.Status < 0xF0 && !e.RunningStatus) {
        e.RunningStatus = true;
        n++;
      }
    }
  AddToLog("[+] Deleted " + std::to_string(n) + " excess status bytes.");
  AddToLog("[+] Done.");
  ShowTrack(TrkCh.ItemIndex);
  UpdateButtons();
}
