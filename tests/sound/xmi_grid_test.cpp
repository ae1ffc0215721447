// The converter window's event grid, buttons, track list and song length.
#include "xmi_fixture.h"

using namespace xmitest;

namespace {

// Writes events straight into the global song state, has the core render them into its grid, and
// compares the resulting cell texts. Show is the usual way in: it replaces the global Tracks with
// one track, picks the kind whose wording applies and calls ShowTrack, after which C3 and C4 read
// the event name and its details. Row 0 holds the headings, so event i stands in row i + 1. Texts
// are made only for rows in or near the view, so the visible row count has to be set before Show.
// The last tests turn to the track list and the song length, which use the same globals.
class XmiGridTest : public XmiTest {
 protected:
  void SetUp() override {
    XmiTest::SetUp();
    // The grid fills no event rows without this property. It is also the 100% mark for tempo
    // texts: 500000 microseconds per quarter note is 120 BPM, so a tempo event of 250000 reads as
    // 240 BPM, 200%.
    XMI_SetPropDWord("InitTempo", 500000);
  }
  // One track of the events given, shown in the grid.
  void Show(const std::vector<Command>& events, const std::string& kind = "mid") {
    // Drops whatever an earlier Show left behind, so tests can call it repeatedly and still find
    // their first event in row 1.
    Tracks.assign(1, Chunk{});
    Tracks[0].Commands = events;
    // Has to be set before ShowTrack, which makes the texts at once and words the same status byte
    // differently per kind.
    ViewKind = kind;
    // An earlier part of the same test may have scrolled the grid; row 1 is the first event, below
    // the headings.
    core->Events.TopRow = 1;
    core->TrkCh.ItemIndex = 0;
    core->ShowTrack(0);
  }
  std::string C3(int row) const { return core->Events.Cell(3, row); }
  std::string C4(int row) const { return core->Events.Cell(4, row); }
  static Command WithData(Command c, std::vector<uint8_t> data) {
    // Taken before the move below, since a moved-from vector no longer has a dependable size.
    c.Length = data.size();
    c.Data = std::move(data);
    return c;
  }
  static Command WithText(Command c, const std::string& text) {
    c.Text = text;
    c.Length = text.size();
    return c;
  }
};

// Shows all the rows as one track, so a single fill covers them, then compares row by row.
TEST_F(XmiGridTest, GeneralTextsOfEveryEventKind) {
  // The data starts after the status byte: 0x43 is read as the manufacturer, Yamaha, and the rest
  // is printed in hex as 10F7.
  Command sysex = WithData(Ev(0, 0xF0), {0x43, 0x10, 0xF7});
  Command tempo = Meta(0, 0x51, 500000);
  Command eot = Meta(0, 0x2F);
  Command marker = WithText(Meta(0, 0x06), "verse");
  // The first byte is signed: 0xFE is -2, hence two flats. The second byte, 1, means minor.
  Command keysig = WithData(Meta(0, 0x59), {0xFE, 0x01});
  // The denominator is stored as a power of two: 2 to the power 3 is 8, which gives 6/8.
  Command timesig = WithData(Meta(0, 0x58), {6, 3, 24, 8});
  Command smpte = WithData(Meta(0, 0x54), {1, 2, 3, 4, 5});
  Command unknown = WithData(Meta(0, 0x60), {0xAB, 0xCD});
  Command bend = Ev(0, 0xE2);
  // Pitch bend and song position are read from Value, not from the two data bytes; 8192 is the
  // centre of the 14-bit bend range.
  bend.Value = 8192;
  Command songpos = Ev(0, 0xF2);
  // One song position unit is six MIDI clocks, so 4 units give the 24 clocks in the expected text.
  songpos.Value = 4;
  struct Row {
    Command ev;
    const char *c3, *c4;
  } rows[] = {
      {Ev(300, 0x90, 60, 100), "Note On", "Note = 60 (C5), velocity = 100"},
      {Ev(0, 0x90, 60, 0), "Note Off", "Note = 60 (C5), velocity = 0"},
      {Ev(0, 0x89, 38, 64), "Note Off", "Note = 38 (Acoustic Snare), velocity = 64"},
      {Ev(0, 0xA0, 61, 7), "Polyphonic Aftertouch", "Note = 61 (C#5), pressure = 7"},
      {Ev(0, 0xB0, 7, 99), "Control: Volume", "Value = 99"},
      {Ev(0, 0xB0, 64, 63), "Control: Sustain SW", "Off"},
      {Ev(0, 0xB0, 68, 64), "Control: Legato SW", "Legato"},
      {Ev(0, 0xB0, 118, 127), "Control: Loop Point", "Loop End"},
      {Ev(0, 0xB0, 126, 0), "Control: Mono Mode On",
       "Number of channels = 0 (same as number of voices in the receiver)"},
      {Ev(0, 0xB0, 123, 0), "Control: All Notes Off", ""},
      {Ev(0, 0xC0, 0, 0), "Program Change", "Instrument = 0 (Acoustic Grand Piano)"},
      {Ev(0, 0xC9, 25, 0), "Program Change", "Drum Kit = 25 (TR-808)"},
      {Ev(0, 0xD3, 40, 0), "Channel Aftertouch", "Pressure = 40"},
      {bend, "Pitch Bend", "Value = 8192"},
      {sysex, "System: Exclusive", "Manufacturer = Yamaha, data = 10F7"},
      {Ev(0, 0xF0), "System: Exclusive", "No data"},
      {Ev(0, 0xF1, 0x35), "System: Quarter Frame", "Message type = 3, value = 5"},
      {songpos, "System: Song Position Pointer", "4 beats (24 MIDI clocks) from start"},
      {Ev(0, 0xF3, 9), "System: Song Select", "Value = 9"},
      {Ev(0, 0xF8), "System: Timing Clock", ""},
      {tempo, "System: Meta Event", "Tempo: 500.000 ms/4th (120 BPM, 100%)"},
      {eot, "System: Meta Event", "End Of Track"},
      {marker, "System: Meta Event", "Marker: verse"},
      {keysig, "System: Meta Event", "Key Signature: 2 flat(s) minor"},
      {timesig, "System: Meta Event",
       "Time Signature: 6/8 time, 24 MIDI clock(s) per dotted-quarter, 8 notated 32nd-notes per MIDI quarter note"},
      {smpte, "System: Meta Event", "SMPTE Offset: Hour = 1, min = 2, sec = 3, fr = 4, ff = 5"},
      {unknown, "System: Meta Event", "Undefined [60]: ABCD"},
      {Meta(0, 0x20, 2), "System: Meta Event", "MIDI Channel: 3"},
      // Bytes that no table holds stay inside the tables.
      {Ev(0, 0xB0, 200, 1), "Control: Undefined [C8]", "Value = 1"},
      {Meta(0, 0xC8), "System: Meta Event", "Undefined [C8]"},
  };
  std::vector<Command> events;
  for (const Row& r : rows) events.push_back(r.ev);
  // More than the number of events, so ShowTrack fills them all without scrolling.
  core->Events.VisibleRowCount = 100;
  Show(events);
  ASSERT_EQ(core->Events.RowCount, int(events.size()) + 1);
  EXPECT_EQ(core->Events.ColCount, 5);
  EXPECT_EQ(core->Events.Cell(1, 0), "Delta-time");
  EXPECT_EQ(core->Events.Cell(0, 1), "1");
  EXPECT_EQ(core->Events.Cell(1, 1), "300");
  // Channels are shown counting from 1: status 0x90 gives 1 and 0x89 in row 3 gives 10. Row 15 is
  // a system event and has no channel, so its cell stays empty.
  EXPECT_EQ(core->Events.Cell(2, 1), "1");
  EXPECT_EQ(core->Events.Cell(2, 3), "10");
  EXPECT_EQ(core->Events.Cell(2, 15), "");
  for (size_t i = 0; i < std::size(rows); i++) {
    EXPECT_EQ(C3(int(i) + 1), rows[i].c3) << "row " << i + 1;
    EXPECT_EQ(C4(int(i) + 1), rows[i].c4) << "row " << i + 1;
  }
}

// The same status bytes mean different things per kind, so each case gets a Show of its own and is
// read from row 1.
TEST_F(XmiGridTest, TextsByKind) {
  // The fifth argument is the length, which an xmi note carries itself instead of relying on a
  // later note off.
  Command xmiNote = Ev(0, 0x90, 60, 100, 96);
  // The first byte tells the two rol events apart, 0 for tempo and 1 for timbre. The other four
  // are a little-endian float, 0x3FC00000.
  Command rolTempo = WithData(Meta(0, 0x7F), {0, 0, 0, 0xC0, 0x3F});  // 1.5f
  // The name ends at the zero byte, so the X behind it must not show up in the text.
  Command rolTimbre = WithData(Meta(0, 0x7F), {1, 'P', 'I', 'A', 0, 'X'});
  // The speed is a whole part and a fraction of 128: 2 + 64/128 = 2.50.
  Command musSpeed = WithData(Ev(0, 0xF0), {0x7F, 0, 2, 64, 0});
  Command mdiRhythm = WithData(Ev(0, 0xF0), {0, 0, 0x3F, 0, 2, 1});
  // Some values are relative: the sop pitch is a percentage around 100, so 105 reads as +5% and 90
  // as -10%.
  struct Case {
    const char* kind;
    Command ev;
    const char *c3, *c4;
  } cases[] = {
      {"xmi", Ev(0, 0x80, 60, 0), "Note Off", "Ignored"},
      {"xmi", xmiNote, "Play Note", "Note = 60 (C5), velocity = 100, duration = 96"},
      {"xmi", Ev(0, 0xB0, 37, 1), "Control: AIL sysex start address MSB (queue 1)", "Value = 1"},
      {"xmi", Ev(0, 0xB0, 46, 1), "Control: AIL final sysex data byte (queue 2)", "Value = 1"},
      {"xmi", Ev(0, 0xB0, 63, 1), "Control: AIL MT-32 Reverb Level", "Value = 1"},
      {"xmi", Ev(0, 0xB0, 120, 1), "Control: AIL Sequence Index", ""},
      {"xmi", Meta(0, 0x51, 250000), "System: Meta Event", "Tempo: 250.000 ms/4th (240 BPM, 200%) (ignored)"},
      {"rol", Ev(0, 0x90, 0, 0), "Note Off", ""},
      {"rol", Ev(0, 0x91, 62, 9), "Note On", "Note = 62 (D5)"},
      {"rol", rolTempo, "System: Set Tempo", "Value = 1.50"},
      {"rol", rolTimbre, "System: Set Timbre", "Name = PIA"},
      {"mus", Ev(0, 0x80, 0, 5), "Note Off", "Velocity = 5"},
      {"ims", Ev(0, 0x80, 60, 5), "Note Retrigger", "Note = 60 (C5), velocity = 5"},
      {"mus", Ev(0, 0xA2, 90), "Volume Change", "Value = 90"},
      {"mus", musSpeed, "System: Set Speed", "Value = 2.50"},
      {"mus", Ev(0, 0xFC), "System: Song End", ""},
      {"mus", Ev(0, 0xC0, 3), "Program Change", "Instrument = 3"},
      {"mdi", Ev(0, 0xD1, 70), "Volume Change", "Value = 70"},
      {"mdi", Ev(0, 0x80, 0, 8), "Note Off", "Velocity = 8"},
      {"sop", Ev(0, 0x90, 60, 100, 12), "Play Note", "Note = 60 (C5), duration = 12"},
      {"sop", Ev(0, 0xB0, 9, 105), "Pitch Change", "Value = +5%"},
      {"sop", Ev(0, 0xB0, 9, 90), "Pitch Change", "Value = -10%"},
      {"sop", Ev(0, 0xB0, 10, 64), "Set Panning", "Middle"},
      {"sop", Ev(0, 0xB0, 17, 140), "Change Tempo", "Value = 140 BPM"},
      {"cmf", Ev(0, 0xB0, 99, 2), "Control: Amplitude+Vibrato Depth", "Amplitude = 4.8 dB, vibrato = 7 cents"},
      {"cmf", Ev(0, 0xB0, 104, 0), "Control: Transpose Up", "Not transposed"},
      {"cmf", Ev(0, 0xB0, 105, 64), "Control: Transpose Down", "64/128 semitones"},
      {"cmf", Ev(0, 0xB0, 102, 4), "Control: Set Marker Byte", "Value = 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.c3);
    Show({c.ev}, c.kind);
    EXPECT_EQ(C3(1), c.c3);
    EXPECT_EQ(C4(1), c.c4);
  }
  // The sop song's instrument names: the long one, else the short one.
  XMI_SetPropStr("SOP_SName#4", "short");
  Show({Ev(0, 0xC0, 4)}, "sop");
  EXPECT_EQ(C4(1), "Instrument = 4 (short)");
  XMI_SetPropStr("SOP_LName#4", "long");
  // The text is made when the grid is filled, so a changed property needs another Show. The short
  // name is still set here, which proves that the long one wins.
  Show({Ev(0, 0xC0, 4)}, "sop");
  EXPECT_EQ(C4(1), "Instrument = 4 (long)");
  (void)mdiRhythm;
}

TEST_F(XmiGridTest, TheRhythmFlagFollowsTheSongAndScrolling) {
  // MUS: percussive from the song's property; channel 7 is the snare.
  XMI_SetPropInt("MUS_Percussive", 1);
  // The low half of 0x97 is channel 7 counted from 0, the snare. Only the property differs between
  // this and the next Show.
  Show({Ev(0, 0x97, 60, 80)}, "mus");
  EXPECT_EQ(C4(1), "Note = 60 (C5), velocity = 80 (Snare drum)");
  XMI_SetPropInt("MUS_Percussive", 0);
  Show({Ev(0, 0x97, 60, 80)}, "mus");
  EXPECT_EQ(C4(1), "Note = 60 (C5), velocity = 80");

  // CMF: controller 103 switches rhythm for the rows after it, also when
  // it lies above the rows in view.
  std::vector<Command> ev = {Ev(0, 0xB0, 103, 1), Ev(0, 0x9B, 36, 90), Ev(0, 0xB0, 103, 0), Ev(0, 0x9B, 36, 90)};
  // These notes take rows 5 to 34, the next switch takes row 35 and the second batch rows 36 to
  // 65. Rhythm is therefore off around row 20 and on around row 40.
  for (int i = 0; i < 30; i++) ev.push_back(Ev(0, 0x9F, 40, 1));
  ev.push_back(Ev(0, 0xB0, 103, 1));
  for (int i = 0; i < 30; i++) ev.push_back(Ev(0, 0x9F, 40, 1));
  // Small enough that row 12 lies outside the first fill and that row 35 is out of view when the
  // grid is scrolled to row 40.
  core->Events.VisibleRowCount = 10;
  Show(ev, "cmf");
  EXPECT_EQ(C4(1), "On");
  EXPECT_EQ(C3(1), "Control: Rhythm Mode");
  EXPECT_EQ(C4(2), "Note = 36 (C3), velocity = 90 (Bass drum)");
  EXPECT_EQ(C4(4), "Note = 36 (C3), velocity = 90");
  EXPECT_EQ(C4(12), "") << "rows below the view are not filled";
  core->Events.SetTopRow(40);
  core->EventsTopLeftChanged();
  EXPECT_EQ(C4(40), "Note = 40 (E3), velocity = 1 (Hi-hat cymbal)");
  // Going back up must not keep the flag found for row 40: the last switch above row 20 is the one
  // in row 3, which turned rhythm off.
  core->Events.SetTopRow(20);
  core->EventsTopLeftChanged();
  EXPECT_EQ(C4(20), "Note = 40 (E3), velocity = 1");

  // MDI: the AdLib card-mode event sets it.
  Show({WithData(Ev(0, 0xF0), {0, 0, 0x3F, 0, 2, 1}), Ev(0, 0x96, 36, 90)}, "mdi");
  EXPECT_EQ(C4(2), "Note = 36 (C3), velocity = 90 (Bass drum)");
}

TEST_F(XmiGridTest, OnlyTheRowsInViewAreFilled) {
  std::vector<Command> ev(100000, Ev(1, 0x90, 60, 100));
  core->Events.VisibleRowCount = 20;
  Show(ev);
  EXPECT_EQ(core->Events.RowCount, 100001);
  // With 20 visible rows from row 1, the fill reaches row 21, one past the full rows, and stops
  // before row 22.
  EXPECT_EQ(C3(21), "Note On");
  EXPECT_EQ(C3(22), "");
  core->Events.SetTopRow(99990);
  core->EventsTopLeftChanged();
  // The top row is limited to the row count less the visible rows: 100001 - 20 = 99981.
  EXPECT_EQ(core->Events.TopRow, 99981) << "the last page stays full";
  EXPECT_EQ(C3(100000), "Note On");
  // Growing the form refills; shrinking does not.
  core->TrkCh.ItemIndex = 0;
  core->Events.SetTopRow(1);
  // Row 41 was outside the earlier fills, so its text can only come from this call: 40 visible
  // rows plus one.
  core->FormResize(40);
  EXPECT_EQ(C3(41), "Note On");
}

TEST_F(XmiGridTest, EmptyTracksMissingTempoAndNoTracks) {
  // An empty track shrinks the grid to one column with a message in place of the headings.
  Show({});
  EXPECT_EQ(core->Events.ColCount, 1);
  EXPECT_EQ(core->Events.Cell(0, 0), "No events");
  XMI_DeleteProp("InitTempo");
  Show({Ev(0, 0x90, 60, 1)});
  // Without the initial tempo the headings still appear, but the event rows stay empty and the
  // reason goes to the log.
  EXPECT_EQ(core->Events.Cell(3, 0), "Event");
  EXPECT_EQ(C3(1), "");
  EXPECT_TRUE(Logged("[-] Initial Tempo is not defined."));
  Tracks.clear();
  // With no track left to pass to ShowTrack, UpdateButtons is what resets the grid and disables
  // the label.
  core->UpdateButtons();
  EXPECT_EQ(core->Events.Cell(0, 0), "No tracks");
  EXPECT_EQ(core->Events.DefaultColWidth, 64);
  EXPECT_FALSE(core->Label1Enabled);
}

TEST_F(XmiGridTest, TrackListNumbersWithTheDigitsOfTheCount) {
  // The width comes from the count, not from the highest index: 10 tracks end at index 9 but still
  // get two digits.
  for (size_t count : {size_t(10), size_t(100)}) {
    Tracks.assign(count, Chunk{});
    Tracks[1].Title = "Bass";
    core->FillTrackList();
    EXPECT_EQ(core->TrkCh.Items[0], count == 10 ? "00 |" : "000 |");
    EXPECT_EQ(core->TrkCh.Items[1], count == 10 ? "01 | Bass" : "001 | Bass");
  }
}

TEST_F(XmiGridTest, SongLength) {
  Tracks.assign(2, Chunk{});
  // Ticks are delta times, so this track lasts 96 + 96 = 192 ticks and the next one 960.
  Tracks[0].Commands = {Ev(96, 0x90, 60, 1), Ev(96, 0x80, 60, 0)};
  Tracks[1].Commands = {Ev(960, 0x90, 60, 1)};
  XMI_SetPropInt("Division", 96);
  struct Case {
    int type;
    int smpte;
    const char* text;
  } cases[] = {
      {0, 0, "Total ticks: 192\r\nTime: 00:00:01.000"},
      {1, 0, "Total ticks: 960\r\nTime: 00:00:05.000"},
      {2, 0, "Total ticks: 1152\r\nTime: 00:00:06.000"},
      {1, -25, "Total ticks: 960\r\nTime: 00:00:00.000"},
      {7, 0, "Total ticks: 0\r\nTime: 00:00:00.000"},
  };
  for (const Case& c : cases) {
    XMI_SetPropInt("MIDIType", c.type);
    XMI_SetPropInt("SMPTE", c.smpte);
    EXPECT_EQ(core->MCalcLenClick(), c.text);
    ASSERT_FALSE(core->Messages.empty());
    EXPECT_EQ(core->Messages.back().Caption, "Song length");
  }
  XMI_DeleteProp("Division");
  // Counted before the call to show that a missing division opens no message box; only the log
  // tells of it.
  const size_t shown = core->Messages.size();
  EXPECT_EQ(core->MCalcLenClick(), "");
  EXPECT_EQ(core->Messages.size(), shown);
  EXPECT_TRUE(Logged("[-] Division is not defined."));
}

}  // namespace
