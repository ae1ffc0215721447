// The converter window's event grid (one line of text per event of the
// shown track, filled only for the rows in view), its size handlers, the
// song length, the message boxes and the format commands.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <cstdio>

#include "sound/converter/xmi_consts.h"
#include "sound/converter/xmi_core.h"

namespace {

const std::string kEmpty;

// Row in the upper bits, column in the low 16: row 2, column 3 gives 0x20003. SetSize takes the
// key apart by the same layout, so both must change together.
uint64_t CellKey(int col, int row) { return uint64_t(uint32_t(row)) << 16 | uint16_t(col); }

std::string Num(int64_t v) { return std::to_string(v); }

// Fractions as "0.00#": two decimals at least, a third when it is not 0.
std::string Fraction(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.3f", v);
  std::string s = b;
  // One zero at most is removed: 2.000 becomes 2.00, and 1.234 stays.
  if (s.size() > 1 && s.back() == '0') s.pop_back();
  return s;
}

// The precision is a minimum of digits: 7 with 3 digits gives 007, while 1234 is not cut.
std::string Padded(int64_t v, int digits) {
  char b[32];
  std::snprintf(b, sizeof b, "%.*lld", digits, static_cast<long long>(v));
  return b;
}

// Table look-ups that stay inside their tables for any byte.
const std::string& Named(const std::array<std::string, 128>& table, unsigned n, std::string& spare) {
  // The result refers either to the table or to the caller's `spare`, so it must be used before
  // `spare` changes or ends. Number 200 gives "Undefined [C8]".
  if (n < 128) return table[n];
  char b[32];
  std::snprintf(b, sizeof b, "Undefined [%02X]", n & 0xFF);
  spare = b;
  return spare;
}

// Reads past the stored data give 0, so the text builders need no length checks of their own for
// short events.
uint8_t DataByte(const Command& ev, size_t i) { return i < ev.Data.size() ? ev.Data[i] : 0; }

bool PropertyAbove0(const char* key) {
  int32_t v = 0;
  return XMI_GetPropInt(key, v) && v > 0;
}

// The switch comes as a System Exclusive message or as a sequencer-specific meta event. Length and
// the stored size are separate fields, so both are tested before the bytes are read. The sixth
// byte holds the new state and is left to UpdateDrumFlag.
bool IsAdLibRhythmSwitch(const Command& ev) {
  return (ev.Status == 0xF0 || (ev.Status == 0xFF && ev.Data1 == 0x7F)) && ev.Length == 6 && ev.Data.size() >= 6 &&
         ev.Data[0] == 0x00 && ev.Data[1] == 0x00 && ev.Data[2] == 0x3F && ev.Data[3] == 0x00 && ev.Data[4] == 0x02;
}

// The rhythm flag before the first event, by kind.
bool InitialDrumFlag(const std::string& kind) {
  // The rol property has the opposite sense: melodic 0 means rhythm is on, and a missing property
  // counts as melodic. The mdi and cmf kinds start with rhythm off and are switched by their
  // events.
  if (kind == "rol") {
    int32_t melodic = 1;
    return XMI_GetPropInt("ROL_Melodic", melodic) && melodic == 0;
  }
  if (kind == "mus" || kind == "ims") return PropertyAbove0("MUS_Percussive");
  if (kind == "sop") return PropertyAbove0("SOP_Percussive");
  return false;
}

// What an "mdi" or "cmf" event does to the rhythm flag of the rows after it.
void UpdateDrumFlag(const std::string& kind, const Command& ev, bool& drum) {
  if (kind == "mdi" && IsAdLibRhythmSwitch(ev)) {
    // A sixth byte other than 0 or 1 leaves the flag as it was.
    if (ev.Data[5] == 1) drum = true;
    else if (ev.Data[5] == 0) drum = false;
  } else if (kind == "cmf" && (ev.Status & 0xF0) == 0xB0 && ev.Data1 == 103) {
    drum = ev.Data2 != 0;
  }
}

std::string DrumSuffix(const std::string& kind, int ch, bool drum) {
  static const char* const names[5] = {"Bass drum", "Snare drum", "Tom tom", "Top cymbal", "Hi-hat cymbal"};
  if (!drum) return {};
  // The drums take five consecutive zero-based channels, from 11 in cmf and from 6 elsewhere, so
  // channel 7 of a mus song and channel 12 of a cmf song are both the snare drum.
  const int first = kind == "cmf" ? 11 : 6;
  if (ch < first || ch > first + 4) return {};
  return std::string(" (") + names[ch - first] + ")";
}

std::string PlainNote(uint8_t n) { return "Note = " + Num(n) + " (" + XMI_NoteName(n) + ")"; }
std::string PlainNoteVelocity(uint8_t n, uint8_t v) { return PlainNote(n) + ", velocity = " + Num(v); }

std::string NoteText(uint8_t n, int ch) {
  // Zero-based channel 9 is MIDI channel 10, the drum channel. `spare` can be local because its
  // text is copied into the returned string.
  std::string spare;
  return "Note = " + Num(n) + " (" + (ch == 9 ? Named(XMI_DrumNoteNames, n, spare) : XMI_NoteName(n)) + ")";
}

// The text after a meta event's name.
std::string MetaText(const Command& ev, uint32_t initTempo, bool& appended) {
  // Turns false only in the default case without data bytes; FillEventRow uses that to drop the
  // colon after the name.
  appended = true;
  auto b = [&](size_t i) { return Num(DataByte(ev, i)); };
  switch (ev.Data1) {
    case 0: return Num(int64_t(ev.Value));
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: return ev.Text;
    case 32: return Num(int64_t(ev.Value) + 1);
    case 33: return Num(int64_t(ev.Value));
    case 81: {
      // Microseconds per quarter note: 500000 reads as 500.000 ms and 120 BPM, and as 200% of an
      // initial tempo of 1000000. BPM is rounded down, and a zero tempo skips both divisions.
      const uint64_t v = ev.Value;
      std::string s = Num(int64_t(v / 1000)) + "." + Padded(int64_t(v % 1000), 3) + " ms/4th";
      if (v) s += " (" + Num(int64_t(60000000 / v)) + " BPM, " + Num(std::llround(double(initTempo) / double(v) * 100)) + "%)";
      return s;
    }
    case 84: return "Hour = " + b(0) + ", min = " + b(1) + ", sec = " + b(2) + ", fr = " + b(3) + ", ff = " + b(4);
    case 88: {
      const uint8_t p = DataByte(ev, 1);
      // The byte is an exponent, so 3 means 8. From 63 up the result would leave the positive
      // range of int64_t, and the power is written out instead.
      const std::string denominator = p < 63 ? Num(int64_t(1) << p) : "2^" + Num(p);
      return b(0) + "/" + denominator + " time, " + b(2) + " MIDI clock(s) per dotted-quarter, " + b(3) +
             " notated 32nd-notes per MIDI quarter note";
    }
    case 89: {
      // Read as signed, 0xFD is -3, which means three flats.
      const int8_t key = int8_t(DataByte(ev, 0));
      std::string s = key == 0 ? "Key of C" : key < 0 ? Num(-key) + " flat(s)" : Num(key) + " sharp(s)";
      if (DataByte(ev, 1) == 0) s += " major";
      else if (DataByte(ev, 1) == 1) s += " minor";
      return s;
    }
    case 127: {
      const std::string d = XMI_DescribeSysEx(ev.Data);
      return d.empty() ? "No data" : d;
    }
    default: {
      // The smaller of declared length and stored size keeps the dump inside the data.
      const size_t n = std::min<uint64_t>(ev.Length, ev.Data.size());
      appended = n > 0;
      return XMI_HexBytes(ev.Data.data(), n);
    }
  }
}

}  // namespace

// --- The grid model ------------------------------------------------------

const std::string& TXMIEventGrid::Cell(int col, int row) const {
  auto it = cells_.find(CellKey(col, row));
  return it == cells_.end() ? kEmpty : it->second;
}

void TXMIEventGrid::SetCell(int col, int row, std::string text) {
  if (col < 0 || row < 0 || col >= ColCount || row >= RowCount) return;
  // Empty text removes the entry, which matches Cell returning an empty string for a missing key.
  if (text.empty()) cells_.erase(CellKey(col, row));
  else cells_[CellKey(col, row)] = std::move(text);
}

// Cells that still fit keep their text. The others are erased, or they would show up again when
// the grid grows. TopRow is clamped anew because its limit depends on the row count.
void TXMIEventGrid::SetSize(int cols, int rows, int fixedCols, int fixedRows, int defaultColWidth) {
  ColCount = cols;
  RowCount = rows;
  FixedCols = fixedCols;
  FixedRows = fixedRows;
  DefaultColWidth = defaultColWidth;
  for (auto it = cells_.begin(); it != cells_.end();) {
    const int row = int(it->first >> 16), col = int(it->first & 0xFFFF);
    it = (row >= rows || col >= cols) ? cells_.erase(it) : std::next(it);
  }
  SetTopRow(TopRow);
}

void TXMIEventGrid::SetTopRow(int row) {
  // With 101 rows, 20 visible and 1 fixed, the last top row is 81. When everything fits, the
  // difference falls below FixedRows and is raised to it, because std::clamp needs a lower bound
  // no greater than the upper.
  const int last = std::max(FixedRows, RowCount - std::max(1, VisibleRowCount));
  TopRow = std::clamp(row, FixedRows, last);
}

// --- The window's handlers -----------------------------------------------

void TXMICore::ShowMessage(const std::string& text, const std::string& caption, int icon) {
  TXMIMessage m;
  m.Caption = caption;
  m.Text = text;
  m.Icon = icon == TXMIMessage::error ? TXMIMessage::error : TXMIMessage::information;
  Messages.push_back(m);
  std::string line = text;
  // The queued message keeps its line breaks; the log copy gets spaces instead, so it stays on one
  // line.
  for (size_t at; (at = line.find("\r\n")) != std::string::npos;) line.replace(at, 2, " ");
  AddToLog(std::string(m.Icon == TXMIMessage::error ? "[-] " : "[*] ") + caption + ": " + line);
}

void TXMICore::FormResize(int visibleRowCount) {
  Events.VisibleRowCount = visibleRowCount;
  // ShowTrack fills just the rows in view, so a taller window uncovers rows without text and needs
  // a refill, while a lower one does not. VisibleRowCount has to be set before the call.
  if (visibleRowCount != lastVisibleRows_ && visibleRowCount > lastVisibleRows_) ShowTrack(TrkCh.ItemIndex);
  lastVisibleRows_ = visibleRowCount;
}

void TXMICore::EventsTopLeftChanged() { ShowTrack(TrkCh.ItemIndex); }

void TXMICore::FormatCommand(const std::string& target) {
  // Saved before the conversion and the list refill, either of which may disturb it. If that track
  // number no longer exists, -1 is selected and ShowTrack returns at once.
  const int remembered = TrkCh.ItemIndex;
  Convert(target);
  FillTrackList();
  TrkCh.ItemIndex = remembered < int(TrkCh.Items.size()) ? remembered : -1;
  ShowTrack(TrkCh.ItemIndex);
  UpdateButtons();
}

std::string TXMICore::ProgramLabel(int channel) const {
  if (ViewKind == "mus" || ViewKind == "ims" || ViewKind == "mdi" || ViewKind == "sop" || ViewKind == "cmf")
    return "Instrument";
  if (ViewKind == "herad" && SongProperties.IndexOf("HERAD_Inst#0") >= 0) return "Instrument";
  return channel == 9 ? "Drum Kit" : "Instrument";
}

std::string TXMICore::ProgramName(int program, int channel) const {
  std::string name, spare;
  if (ViewKind == "mus" || ViewKind == "ims") {
    XMI_GetPropStr((ViewKind == "mus" ? "SND_Name#" : "IMS_Name#") + Num(program), name);
    return name;
  }
  if (ViewKind == "mdi" || ViewKind == "cmf") return {};
  if (ViewKind == "sop") {
    // The long name is preferred, the short one fills in when it is empty. If both are empty,
    // FillEventRow leaves out the brackets.
    XMI_GetPropStr("SOP_LName#" + Num(program), name);
    if (name.empty()) XMI_GetPropStr("SOP_SName#" + Num(program), name);
    return name;
  }
  if (ViewKind == "herad" && SongProperties.IndexOf("HERAD_Inst#0") >= 0) return {};
  return Named(channel == 9 ? XMI_DrumKitNames : XMI_InstrumentNames, unsigned(program), spare);
}

// Adds up deltas, so the tracks must not hold absolute times when it runs. Type 1 tracks sound
// together and the longest counts, while type 2 tracks follow one another: 100 and 250 ticks give
// 250 or 350. A missing or unknown type gives 0.
uint64_t XMI_SongLengthTicks() {
  uint16_t type = 0;
  if (!XMI_GetPropWord("MIDIType", type)) return 0;
  auto trackTicks = [](const Chunk& c) {
    uint64_t sum = 0;
    for (const Command& ev : c.Commands) sum += ev.Ticks;
    return sum;
  };
  uint64_t total = 0;
  switch (type) {
    case 0: return Tracks.empty() ? 0 : trackTicks(Tracks[0]);
    case 1:
      for (const Chunk& c : Tracks) total = std::max(total, trackTicks(c));
      return total;
    case 2:
      for (const Chunk& c : Tracks) total += trackTicks(c);
      return total;
    default: return 0;
  }
}

std::string TXMICore::MCalcLenClick() {
  const uint64_t ticks = XMI_SongLengthTicks();
  std::string text = "Total ticks: " + Num(uint32_t(ticks)) + "\r\n";
  int8_t smpte = 0;
  XMI_GetPropShortInt("SMPTE", smpte);
  uint16_t division = 0;
  if (!XMI_GetPropWord("Division", division)) {
    AddToLog("[-] Division is not defined.");
    return {};
  }
  // At a fixed 500 000 microseconds per quarter note.
  int64_t ms = 0;
  // Ticks over division are quarter notes of 500 ms each: 960 ticks at division 480 give 1000 ms.
  // A negative SMPTE value or a zero division leaves the time at 0.
  if (smpte >= 0 && division) ms = std::llround(double(ticks) / double(division) * 500.0);
  // 3725042 ms reads as 01:02:05.042.
  text += "Time: " + Padded(ms / 3600000, 2) + ":" + Padded(ms / 60000 % 60, 2) + ":" + Padded(ms / 1000 % 60, 2) +
          "." + Padded(ms % 1000, 3);
  ShowMessage(text, "Song length", TXMIMessage::information);
  return text;
}

// Sizes the grid for the whole track but writes only the header and the rows in view, which is why
// scrolling and growing call it again. Row r shows event r - 1. A track number out of range
// changes nothing.
void TXMICore::ShowTrack(int track) {
  if (track < 0 || track >= int(Tracks.size())) return;
  ShownTrack = track;
  const std::vector<Command>& events = Tracks[size_t(track)].Commands;
  if (events.empty()) {
    Events.SetSize(1, 1, 0, 0, 64);
    Events.SetCell(0, 0, "No events");
    return;
  }
  Events.SetSize(5, int(std::min<size_t>(events.size() + 1, INT32_MAX)), 1, 1, 64);
  static const char* const header[5] = {"#", "Delta-time", "Chn", "Event", "Data"};
  for (int c = 0; c < 5; c++) Events.SetCell(c, 0, header[c]);
  uint32_t tempo = 0;
  if (!XMI_GetPropDWord("InitTempo", tempo)) {
    AddToLog("[-] Initial Tempo is not defined.");
    return;
  }
  bool drum = InitialDrumFlag(ViewKind);
  const int top = Events.TopRow;
  // The rhythm state of the top row depends on the events above it, so those are replayed first:
  // top row 10 shows event 9, and events 0 to 8 are replayed. Other kinds have no switching events
  // and keep their initial flag.
  if (ViewKind == "mdi" || ViewKind == "cmf")
    for (int i = 0; i <= top - 2 && i < int(events.size()); i++) UpdateDrumFlag(ViewKind, events[size_t(i)], drum);
  for (int row = top; row < top + Events.VisibleRowCount + 1 && row - 1 < int(events.size()); row++)
    FillEventRow(row, events[size_t(row - 1)], drum);
}

// Builds the general MIDI text first, then lets the branch of the shown kind replace what differs.
// `drum` carries the rhythm state from one row to the next, so rows must be filled in ascending
// order.
void TXMICore::FillEventRow(int row, const Command& ev, bool& drum) {
  uint32_t initTempo = 0;
  XMI_GetPropDWord("InitTempo", initTempo);
  const uint8_t status = ev.Status, n = ev.Data1, v = ev.Data2;
  const int ch = status & 0x0F, kind = status & 0xF0;
  const std::string& vk = ViewKind;
  std::string spare;
  Events.SetCell(0, row, Num(row));
  Events.SetCell(1, row, Num(int32_t(uint32_t(ev.Ticks))));
  Events.SetCell(2, row, status < 0xF0 ? Num(ch + 1) : std::string());
  std::string c3 = Events.Cell(3, row), c4;
  if (status >= 0x80) {
    switch (kind) {
      case 0x80:
        c3 = "Note Off";
        c4 = NoteText(n, ch) + ", velocity = " + Num(v);
        break;
      case 0x90:
        // By MIDI convention a note-on with velocity 0 ends the note.
        c3 = v ? "Note On" : "Note Off";
        c4 = NoteText(n, ch) + ", velocity = " + Num(v);
        break;
      case 0xA0:
        c3 = "Polyphonic Aftertouch";
        c4 = NoteText(n, ch) + ", pressure = " + Num(v);
        break;
      case 0xB0:
        c3 = "Control: " + Named(XMI_ControllerNames, n, spare);
        switch (n) {
          case 64: case 65: case 66: case 67: case 69: c4 = v <= 63 ? "Off" : "On"; break;
          case 68: c4 = v <= 63 ? "Normal" : "Legato"; break;
          case 84: c4 = NoteText(v, ch); break;
          // The value byte of these controllers says nothing, so the data cell stays empty.
          case 96: case 97: case 120: case 121: case 123: case 124: case 125: case 127: break;
          case 118: c4 = v == 0 ? "Loop Start" : v == 127 ? "Loop End" : "Value = " + Num(v); break;
          case 122: c4 = v == 0 ? "Off" : v == 127 ? "On" : "Value = " + Num(v); break;
          case 126:
            c4 = "Number of channels = " + Num(v);
            if (v == 0) c4 += " (same as number of voices in the receiver)";
            break;
          default: c4 = "Value = " + Num(v); break;
        }
        break;
      case 0xC0: {
        c3 = "Program Change";
        c4 = ProgramLabel(ch) + " = " + Num(n);
        const std::string name = ProgramName(n, ch);
        if (!name.empty()) c4 += " (" + name + ")";
        break;
      }
      case 0xD0:
        c3 = "Channel Aftertouch";
        c4 = "Pressure = " + Num(n);
        break;
      case 0xE0:
        c3 = "Pitch Bend";
        c4 = "Value = " + Num(int64_t(ev.Value));
        break;
      default: {
        c3 = "System: " + XMI_SystemNames[status & 0x0F];
        if (status == 0xF0 || status == 0xF7) {
          c4 = XMI_DescribeSysEx(ev.Data);
          if (c4.empty()) c4 = "No data";
        } else if (status == 0xF1) {
          c4 = "Message type = " + Num(n >> 4) + ", value = " + Num(n & 0x0F);
        } else if (status == 0xF2) {
          // A song position beat is 6 MIDI clocks, so 16 beats are 96 clocks from the start.
          c4 = Num(int64_t(ev.Value)) + " beats (" + Num(int64_t(ev.Value * 6)) + " MIDI clocks) from start";
        } else if (status == 0xF3) {
          c4 = "Value = " + Num(n);
        } else if (status == 0xFF) {
          bool appended = false;
          const std::string meta = MetaText(ev, initTempo, appended);
          c4 = Named(XMI_MetaNames, n, spare) + ": " + meta;
          // Takes the ": " off again when nothing follows the name.
          if (!appended && meta.empty() && ev.Length == 0 && ev.Text.empty()) c4.resize(c4.size() - 2);
        }
        break;
      }
    }
  }

  // The texts of the kind shown, over the general ones.
  const bool noteOn = kind == 0x90, noteOff = kind == 0x80, control = kind == 0xB0;
  if (vk == "xmi") {
    // Notes of this kind carry their duration in Length, so a separate note-off has no effect.
    if (noteOff) c4 = "Ignored";
    if (noteOn) {
      c3 = "Play Note";
      c4 += ", duration = " + Num(int64_t(ev.Length));
    }
    // Three queues of five controllers: 38 is 6 past 32, which is name 1 of queue 1. The range
    // test keeps the queue number between 0 and 2.
    if (control && n >= 32 && n <= 46) {
      static const char* const ail[5] = {"AIL sysex start address MSB", "AIL sysex start address KSB",
                                         "AIL sysex start address LSB", "AIL sysex data byte",
                                         "AIL final sysex data byte"};
      c3 = std::string("Control: ") + ail[(n - 32) % 5] + " (queue " + Num((n - 32) / 5) + ")";
    }
    if (control && n >= 58 && n <= 63) {
      static const char* const mt[6] = {"AIL Rhythm Setup Timbre", "AIL MT-32 Patch Reverb SW",
                                        "AIL MT-32 Pitch Bend range", "AIL MT-32 Reverb Mode",
                                        "AIL MT-32 Reverb Time", "AIL MT-32 Reverb Level"};
      c3 = std::string("Control: ") + mt[n - 58];
    }
    if (control && n >= 110 && n <= 120) {
      static const char* const ctl[11] = {"AIL Channel Release", "AIL Channel Lock",    "AIL Voice Protection",
                                          "AIL Timbre Protection", "AIL Select Bank",   "AIL Indirect Prefix",
                                          "AIL Loop Start",      "AIL Loop End",        "AIL Clear Beat Count",
                                          "AIL Callback Trigger", "AIL Sequence Index"};
      // The range 110 to 120 matches the eleven names, so 116 is entry 6, the loop start.
      c3 = std::string("Control: ") + ctl[n - 110];
    }
    if (status == 0xFF && n == 81) c4 += " (ignored)";
  } else if (vk == "rol") {
    if (noteOn) c4 = n == 0 ? std::string() : PlainNote(n) + DrumSuffix(vk, ch, drum);
    // The first byte is a code and the rest its value, so lengths 0 and 1 have no value to show
    // and keep the general text.
    if (status == 0xFF && n == 127 && ev.Length != 0 && ev.Length != 1) {
      const uint8_t what = DataByte(ev, 0);
      // Joined low byte first, which gives the same number on any host. The copy then reads the
      // bits as a float without breaking the aliasing rules: 00 00 80 3F is 1.0.
      uint32_t bits = uint32_t(DataByte(ev, 1)) | uint32_t(DataByte(ev, 2)) << 8 | uint32_t(DataByte(ev, 3)) << 16 |
                      uint32_t(DataByte(ev, 4)) << 24;
      float value;
      std::memcpy(&value, &bits, sizeof value);
      static const char* const names[4] = {"System: Set Tempo", "System: Set Timbre", "System: Set Volume",
                                           "System: Set Pitch"};
      if (what <= 3) {
        c3 = names[what];
        if (what == 1) {
          std::string name;
          // A timbre is given by name instead of a number; the text ends at its first zero or at
          // the end of the data.
          for (size_t i = 1; i < ev.Data.size() && ev.Data[i]; i++) name += char(ev.Data[i]);
          c4 = "Name = " + name;
        } else {
          c4 = "Value = " + Fraction(double(value));
        }
      }
    }
  } else if (vk == "mus" || vk == "ims") {
    if (noteOff) {
      if (vk == "ims" && v != 0) c3 = "Note Retrigger";
      // Note number 0 stands for an event without a note of its own, so just the velocity is
      // shown.
      c4 = (n == 0 ? "Velocity = " + Num(v) : PlainNoteVelocity(n, v)) + DrumSuffix(vk, ch, drum);
    }
    if (noteOn) c4 = PlainNoteVelocity(n, v) + DrumSuffix(vk, ch, drum);
    if (kind == 0xA0) {
      c3 = "Volume Change";
      c4 = "Value = " + Num(n);
    }
    if (status == 0xF0 && ev.Length == 5 && DataByte(ev, 0) == 0x7F) {
      c3 = "System: Set Speed";
      // Byte 2 is the whole part and byte 3 counts 128ths: 1 and 64 give 1.50.
      c4 = "Value = " + Fraction(DataByte(ev, 2) + DataByte(ev, 3) / 128.0);
    }
    if (status == 0xFC) c3 = "System: Song End";
  } else if (vk == "mdi") {
    if (noteOff) c4 = (n != 0 ? PlainNoteVelocity(n, v) : "Velocity = " + Num(v)) + DrumSuffix(vk, ch, drum);
    if (noteOn) c4 = PlainNoteVelocity(n, v) + DrumSuffix(vk, ch, drum);
    if (kind == 0xD0) {
      c3 = "Volume Change";
      c4 = "Value = " + Num(n);
    }
  } else if (vk == "sop") {
    if (noteOn) {
      c3 = "Play Note";
      c4 = PlainNote(n) + DrumSuffix(vk, ch, drum) + ", duration = " + Num(int64_t(ev.Length));
    }
    if (control) {
      switch (n) {
        case 7: c3 = "Volume Change"; c4 = "Value = " + Num(v); break;
        // 100 is the neutral value: 110 shows +10% and 90 shows -10%. The minus sign comes from
        // the number itself.
        case 9: c3 = "Pitch Change"; c4 = "Value = " + std::string(v > 100 ? "+" : "") + Num(int(v) - 100) + "%"; break;
        case 10:
          c3 = "Set Panning";
          c4 = v == 0 ? "Left" : v == 64 ? "Middle" : v == 127 ? "Right" : "Value = " + Num(v);
          break;
        case 16: c3 = "Global Volume"; c4 = "Value = " + Num(v); break;
        case 17: c3 = "Change Tempo"; c4 = "Value = " + Num(v) + " BPM"; break;
        case 18: c3 = "Special Event"; c4 = "Value = " + Num(v); break;
        default: break;
      }
    }
  } else if (vk == "cmf") {
    if (noteOn || noteOff) c4 = PlainNoteVelocity(n, v) + DrumSuffix(vk, ch, drum);
    if (control) {
      switch (n) {
        case 99: {
          static const char* const depth[4] = {
              "Amplitude = 1 dB, vibrato = 7 cents", "Amplitude = 1 dB, vibrato = 14 cents",
              "Amplitude = 4.8 dB, vibrato = 7 cents", "Amplitude = 4.8 dB, vibrato = 14 cents"};
          c3 = "Control: Amplitude+Vibrato Depth";
          // Bit 1 selects the amplitude depth and bit 0 the vibrato depth, so 2 is 4.8 dB with 7
          // cents. Values above 3 have no text.
          c4 = v < 4 ? depth[v] : "";
          break;
        }
        case 102: c3 = "Control: Set Marker Byte"; break;
        case 103: c3 = "Control: Rhythm Mode"; c4 = v == 0 ? "Off" : "On"; break;
        case 104: case 105:
          c3 = n == 104 ? "Control: Transpose Up" : "Control: Transpose Down";
          // The value counts 128ths of a semitone, 64 being half of one; the two ends of the range
          // get words.
          c4 = v == 0 ? "Not transposed" : v == 127 ? "Full semitone" : Num(v) + "/128 semitones";
          break;
        default: break;
      }
    }
  } else if (vk == "herad") {
    if (noteOff && PropertyAbove0("HERAD_V2")) c4 = PlainNote(n);
  }
  // Below 0x80 there is no status to interpret, so the data cell is emptied whatever the kind.
  if (status < 0x80) c4.clear();
  Events.SetCell(3, row, c3);
  Events.SetCell(4, row, c4);
  // Comes last, so a switching event is itself labelled with the old state and the rows after it
  // with the new one.
  UpdateDrumFlag(vk, ev, drum);
}
