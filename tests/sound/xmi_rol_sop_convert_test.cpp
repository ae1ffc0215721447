// Conversions from SOP and IMS songs, to the ROL layout (with the tick grid
// search) and from ROL to standard MIDI.
#include "sound/converter/xmi_adlib_convert.h"
#include "sound/converter/xmi_bank.h"
#include "sound/converter/xmi_bytes.h"
#include "support/music_formats.h"
#include "xmi_fixture.h"

using namespace xmitest;

namespace {

std::string Prop(const std::string& key) {
  std::string v;
  return XMI_GetPropStr(key, v) ? v : "<missing>";
}

Command SopNote(uint64_t ticks, uint8_t ch, uint8_t note, uint64_t duration) {
  return Ev(ticks, uint8_t(0x90 | ch), note, 127, duration);
}

float FloatOf(const Command& ev) { return XMI_F32FromLE(ev.Data.data() + 1); }

// The MUS tempo multiplier of the whole part.
Command SysExTempo(uint8_t whole) {
  Command c;
  c.Status = 0xF0;
  c.Data = {0x7F, 0x00, whole, 0x00, 0xF7};
  c.Length = 5;
  return c;
}

class RolSopConvertTest : public XmiTest {
 protected:
  void SopSong(size_t tracks, int tempo = 120, int percussive = 0) {
    Tracks.assign(tracks, Chunk{});
    XMI_SetPropInt("SOP_TicksPerBeat", 24);
    XMI_SetPropInt("SOP_BasicTempo", tempo);
    XMI_SetPropInt("SOP_Percussive", percussive);
    SongKind = "sop";
  }
  void MusSong(std::vector<Command> events, int ticksPerBeat, int tempo) {
    Tracks.assign(1, Chunk{});
    Tracks[0].Commands = std::move(events);
    XMI_SetPropInt("MUS_TicksPerBeat", ticksPerBeat);
    XMI_SetPropInt("MUS_BasicTempo", tempo);
    XMI_SetPropInt("MUS_Percussive", 0);
    XMI_SetPropInt("InitTempo", 500000);
    core->TrkCh.ItemIndex = 0;
    SongKind = "mus";
  }
  // The voice track of a converted ROL song.
  const std::vector<Command>& Voice(int v) { return Tracks[size_t(1 + 4 * v)].Commands; }
};

TEST_F(RolSopConvertTest, SopToMidiSchedulesNoteOffsAndMovesTheControlTrackFirst) {
  SopSong(5);
  Tracks[3].Commands = {SopNote(0, 3, 60, 12), SopNote(12, 3, 62, 6)};
  Tracks[2].Commands = {SopNote(0, 2, 50, 10), SopNote(0, 2, 52, 4)};  // both still sounding at the end
  Tracks[4].Commands = {Ev(0, 0xB0, 17, 60), Ev(0, 0xB0, 9, 100), Ev(0, 0xB0, 9, 250)};
  core->Convert("mid");
  EXPECT_EQ(SongKind, "mid");
  const std::vector<Command>& t3 = Tracks[4].Commands;  // channel track 3 moved up by one
  ASSERT_EQ(t3.size(), 5u);
  EXPECT_EQ(t3[0].Status, 0x93);
  EXPECT_EQ(t3[0].Length, 0u);
  EXPECT_EQ(t3[1].Status, 0x83);
  EXPECT_EQ(t3[1].Data1, 60);
  EXPECT_EQ(t3[1].Ticks, 12u);
  EXPECT_EQ(t3[2].Data1, 62);
  EXPECT_EQ(t3[2].Ticks, 0u);
  EXPECT_EQ(t3[3].Data1, 62);
  EXPECT_EQ(t3[3].Ticks, 6u);
  EXPECT_EQ(t3[4].Data1, 0x2F);
  const std::vector<Command>& t2 = Tracks[3].Commands;
  EXPECT_EQ(t2[2].Data1, 52);  // the shorter note ends first
  EXPECT_EQ(t2[2].Ticks, 4u);
  EXPECT_EQ(t2[3].Data1, 50);
  EXPECT_EQ(t2[3].Ticks, 6u);
  const std::vector<Command>& control = Tracks[0].Commands;
  EXPECT_EQ(control[0].Data1, 0x51);
  EXPECT_EQ(control[0].Value, 1000000u);
  EXPECT_EQ(control[1].Value, 8192u);
  EXPECT_EQ(control[2].Value, 16383u);
  EXPECT_EQ(Prop("Division"), "24");
  EXPECT_EQ(Prop("MIDIType"), "1");

  SopSong(2, 100, 1);
  XMI_SetPropStr("SOP_SongName", "Song");
  Tracks[0].Commands = {SopNote(0, 7, 40, 3)};
  core->Convert("mid");
  EXPECT_EQ(Tracks[0].Commands[0].Data1, 0x03);
  EXPECT_EQ(Tracks[0].Commands[1].Value, 600000u);
  const std::vector<Command>& drums = Tracks[1].Commands;
  EXPECT_EQ(drums[0].Status, 0x99);
  EXPECT_EQ(drums[0].Data1, 38);
  EXPECT_EQ(drums[1].Status, 0x89);
  EXPECT_EQ(drums[1].Data1, 38);
}

TEST_F(RolSopConvertTest, SopToMusMergesVolumesTempoAndInstruments) {
  SopSong(14, 120, 1);
  for (size_t t = 0; t + 1 < 14; t++) Tracks[t].Commands = {SopNote(t, uint8_t(t), uint8_t(40 + t), 2)};
  Tracks[0].Commands.insert(Tracks[0].Commands.begin(), Ev(0, 0xB0, 7, 90));
  Tracks[13].Commands = {Ev(0, 0xB0, 17, 60), Ev(0, 0xB0, 10, 1)};
  XMI_SetPropInt("SOP_Inst#0", 0);
  XMI_SetPropStr("SOP_SName#0", "bell");
  XMI_SetPropBytes("SOP_Data#0", {0xE1, 0x8F, 0xF3, 0x25, 0x01, 0x0B, 0x32, 0x45, 0x72, 0x16, 0x02});
  core->Convert("mus");
  EXPECT_EQ(SongKind, "mus");
  ASSERT_EQ(Tracks.size(), 1u);
  const std::vector<Command>& e = Tracks[0].Commands;
  size_t notes = 0;
  bool tempo = false;
  for (const Command& ev : e) {
    if ((ev.Status & 0xF0) == 0x90 && ev.Data2) notes++;
    if (ev.Status == 0xF0) {
      tempo = true;
      EXPECT_EQ(ev.Data, (std::vector<uint8_t>{0x7F, 0x00, 0x00, 0x40, 0xF7}));
    }
    EXPECT_NE(ev.Status, 0xB0);  // volume became a MUS volume, panning went
  }
  EXPECT_EQ(notes, 11u);  // the control track and the first 11 channel tracks
  EXPECT_TRUE(tempo);
  EXPECT_EQ(e.back().Status, 0xFC);
  for (const Command& ev : e) {
    if (ev.Status == 0x90 && ev.Data2) {
      EXPECT_EQ(ev.Data2, 90);  // channel 0 plays at the channel's volume
    }
  }
  EXPECT_EQ(Prop("SND_Name#0"), "bell");
  std::vector<uint16_t> words(28);
  XMI_GetPropWords("SND_Data#0", words);
  EXPECT_EQ(words[0], 2);   // modulator KSL from the level byte
  EXPECT_EQ(words[26], 1);  // modulator wave
  EXPECT_EQ(Prop("MUS_Percussive"), "1");
  EXPECT_EQ(Prop("MUS_TicksPerBeat"), "24");
}

TEST_F(RolSopConvertTest, ImsToMidiNoteOffsStartNotes) {
  Tracks.assign(1, Chunk{});
  Tracks[0].Commands = {Ev(0, 0x83, 0x3C, 0x40), Ev(5, 0x83, 0x3E, 0x40)};
  XMI_SetPropInt("MUS_TicksPerBeat", 120);
  XMI_SetPropInt("MUS_Percussive", 0);
  XMI_SetPropInt("MUS_PitchBendRange", 1);
  SongKind = "ims";
  core->Convert("mid");
  const std::vector<Command>& e = Tracks[0].Commands;
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].Status, 0xB3);
  EXPECT_EQ(e[0].Data2, 0x40);
  EXPECT_EQ(e[1].Status, 0x93);
  EXPECT_EQ(e[1].Data2, 127);
  EXPECT_EQ(e[2].Status, 0x93);
  EXPECT_EQ(e[2].Data1, 0x3C);
  EXPECT_EQ(e[2].Data2, 0);
  EXPECT_EQ(e[2].Ticks, 5u);
  EXPECT_EQ(e[3].Data1, 0x3E);
  EXPECT_EQ(e[3].Ticks, 0u);
}

TEST_F(RolSopConvertTest, MusToRolSearchesTheTickGrid) {
  // Distinct deltas 50, 100 and 150 at 240 ticks per beat and tempo 120:
  // candidate 5 wins with tempo 115; the reduction then gives 5 ticks per
  // beat and deltas 1, 2, 3.
  MusSong({Ev(0, 0x90, 60, 100), Ev(50, 0x80, 60, 0), Ev(100, 0x90, 62, 100), Ev(150, 0x80, 62, 0)}, 240, 120);
  core->Convert("rol");
  EXPECT_EQ(SongKind, "rol");
  ASSERT_EQ(Tracks.size(), 45u);
  EXPECT_EQ(Prop("ROL_BasicTempo"), "115");
  EXPECT_EQ(Prop("ROL_TicksPerBeat"), "5");
  EXPECT_EQ(Prop("InitTempo"), "12000000");
  EXPECT_EQ(Tracks[1].Title, "Voix  0");
  EXPECT_EQ(Tracks[44].Title, "Pitch 10");
  const std::vector<Command>& v = Voice(0);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].Data1, 60);
  EXPECT_EQ(v[1].Data1, 0);
  EXPECT_EQ(v[1].Ticks, 1u);
  EXPECT_EQ(v[2].Ticks, 2u);
  EXPECT_EQ(v[3].Ticks, 3u);
  EXPECT_TRUE(Logged("[*] Track 0 deleted."));

  // Multiples of 60 at tempo 120 need no search: 4 ticks per beat.
  MusSong({Ev(0, 0x90, 60, 100), Ev(120, 0x80, 60, 0), Ev(60, 0x90, 62, 100), Ev(60, 0x80, 62, 0)}, 240, 120);
  core->Convert("rol");
  EXPECT_EQ(Prop("ROL_TicksPerBeat"), "4");
  EXPECT_EQ(Prop("ROL_BasicTempo"), "120");
  EXPECT_EQ(Voice(0)[1].Ticks, 2u);

  // A smallest delta of 7 fits no candidate: everything stays.
  MusSong({Ev(0, 0x90, 60, 100), Ev(7, 0x80, 60, 0)}, 240, 120);
  core->Convert("rol");
  EXPECT_EQ(Prop("ROL_TicksPerBeat"), "240");
  EXPECT_EQ(Voice(0)[1].Ticks, 7u);
}

TEST_F(RolSopConvertTest, MusToRolTimbresTempoAndRests) {
  MusSong({SysExTempo(0), Ev(0, 0xC7, 2), Ev(0, 0xC1, 5), Ev(0, 0x91, 60, 100), Ev(4, 0x81, 60, 0),
           Ev(0, 0x91, 62, 100), Ev(4, 0x81, 62, 0)},
          4, 120);
  XMI_SetPropInt("MUS_Percussive", 1);
  for (size_t k = 0; k < 3; k++) {
    XMI_SetPropStr(XMI_Key("SND_Name#", k), k == 2 ? "ninechars" : "x");
    XMI_SetPropWords(XMI_Key("SND_Data#", k), std::vector<uint16_t>(28, uint16_t(0x100 + k)));
  }
  core->Convert("rol");
  ASSERT_EQ(Tracks[0].Commands.size(), 1u);
  EXPECT_EQ(FloatOf(Tracks[0].Commands[0]), 1.0f);  // multiplier 0 becomes 1.0
  const std::vector<Command>& t7 = Tracks[2 + 4 * 7].Commands;
  ASSERT_EQ(t7.size(), 1u);
  EXPECT_EQ(std::string(t7[0].Data.begin() + 1, t7[0].Data.begin() + 9), "ninechar");
  EXPECT_EQ(t7[0].Data2, 0);
  const std::vector<Command>& t1 = Tracks[2 + 4 * 1].Commands;
  std::vector<uint8_t> empty(13, 0);
  empty[0] = 1;
  EXPECT_EQ(t1[0].Data, empty);  // program 5 of a 3-instrument bank
  EXPECT_EQ(Prop("BNK_Name#2"), "ninechar");
  EXPECT_EQ(Prop("BNK_Perc#2"), "1");
  EXPECT_EQ(Prop("BNK_Chan#2"), "7");
  std::string zeros;
  for (int i = 0; i < 28; i++) zeros += "0 ";
  EXPECT_EQ(Prop("BNK_Data#0"), zeros);  // the low bytes of 0x100
  EXPECT_EQ(Prop("ROL_Melodic"), "0");
  // The rest at the tick where the next note starts is gone.
  const std::vector<Command>& v = Voice(1);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].Data1, 60);
  EXPECT_EQ(v[1].Data1, 62);
  EXPECT_EQ(v[1].Ticks, 4u);
  EXPECT_EQ(v[2].Data1, 0);
}

TEST_F(RolSopConvertTest, MdiAndImsToRol) {
  std::vector<uint8_t> inst(28, 4);
  auto kind1 = [&](uint8_t ch) {
    std::vector<uint8_t> p = {ch};
    p.insert(p.end(), inst.begin(), inst.end());
    return XMI_MakeAdLibMeta(1, p);
  };
  Tracks.assign(1, Chunk{});
  // No delta: neither the grid search nor the reduction changes the ticks
  // per beat.
  Tracks[0].Commands = {kind1(0), kind1(2), Ev(0, 0x90, 60, 100), Ev(0, 0x80, 60, 0), Ev(0, 0x82, 61, 0)};
  XMI_SetPropInt("InitTempo", 200000);
  XMI_SetPropInt("Division", 120);
  core->TrkCh.ItemIndex = 0;
  SongKind = "mdi";
  core->Convert("rol");
  EXPECT_EQ(Prop("ROL_TicksPerBeat"), "44");  // 300 in a byte
  EXPECT_EQ(Prop("BNK_Name#0"), "inst0000");
  EXPECT_EQ(Prop("BNK_Name#1"), "<missing>");
  ASSERT_EQ(Tracks[2].Commands.size(), 1u);
  ASSERT_EQ(Tracks[2 + 8].Commands.size(), 1u);
  EXPECT_EQ(Tracks[2 + 8].Commands[0].Data[11], 0);
  EXPECT_EQ(Voice(2).size(), 0u);  // a note off on a silent channel went

  Tracks.assign(1, Chunk{});
  Tracks[0].Commands = {Ev(0, 0xC0, 3), Ev(0, 0x80, 60, 100), Ev(4, 0x80, 60, 0)};
  SongProperties.Clear();
  XMI_SetPropInt("MUS_TicksPerBeat", 4);
  XMI_SetPropInt("MUS_BasicTempo", 120);
  core->TrkCh.ItemIndex = 0;
  SongKind = "ims";
  core->Convert("rol");
  ASSERT_EQ(Tracks[2].Commands.size(), 1u);
  EXPECT_EQ(Tracks[2].Commands[0].Data, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Voice(0)[0].Data1, 60);  // the note off with a velocity started a note
  EXPECT_EQ(Prop("BNK_Version"), "<missing>");
}

TEST_F(RolSopConvertTest, RolToMidi) {
  Tracks.assign(45, Chunk{});
  Command tempo;
  tempo.Status = 0xFF;
  tempo.Data1 = 0x7F;
  tempo.Data = {0, 0, 0, 0, 0};
  XMI_F32ToLE(2.0f, tempo.Data.data() + 1);
  tempo.Length = 5;
  Tracks[0].Commands = {tempo};
  Tracks[0].Title = "Tempo";
  // Voice 0: note 60 for 4 ticks, a rest of 4, note 62, the closing rest;
  // a timbre change at tick 8 on the same tick as the rest's end.
  Tracks[1].Commands = {Ev(0, 0x90, 60, 127), Ev(4, 0x90, 0, 0), Ev(4, 0x90, 62, 127), Ev(4, 0x90, 64, 127),
                        Ev(4, 0x90, 0, 0)};
  Command timbre;
  timbre.Status = 0xFF;
  timbre.Data1 = 0x7F;
  timbre.Data = {1, 'P', 'i', 'a', 'n', 'o', 0, 0, 0, 0, 0, 0, 0};
  timbre.Length = 13;
  timbre.Ticks = 4;
  Tracks[2].Commands = {timbre};
  Command timbre2 = timbre;
  timbre2.Data[1] = 'p';
  timbre2.Ticks = 0;
  Tracks[6].Commands = {timbre2};
  XMI_SetPropInt("ROL_TicksPerBeat", 4);
  XMI_SetPropInt("ROL_Melodic", 1);
  XMI_SetPropInt("Division", 120);
  SongKind = "rol";
  core->Convert("mid");
  EXPECT_EQ(SongKind, "mid");
  ASSERT_EQ(Tracks.size(), 12u);
  EXPECT_EQ(Tracks[0].Commands[0].Value, 250000u);
  const std::vector<Command>& v = Tracks[1].Commands;
  // At tick 4 the note off of 60 comes before the program change.
  ASSERT_GE(v.size(), 7u);
  EXPECT_EQ(v[0].Data1, 60);
  EXPECT_EQ(v[1].Status, 0x90);
  EXPECT_EQ(v[1].Data1, 60);
  EXPECT_EQ(v[1].Data2, 0);
  EXPECT_EQ(v[1].Ticks, 120u);  // 4 ROL ticks times 30
  EXPECT_EQ(v[2].Status, 0xC0);
  EXPECT_EQ(v[3].Data1, 62);
  EXPECT_EQ(v[4].Data1, 62);  // note off inserted before the next note
  EXPECT_EQ(v[4].Data2, 0);
  EXPECT_EQ(v[5].Data1, 64);
  EXPECT_EQ(v[6].Data1, 64);
  EXPECT_EQ(v[6].Data2, 0);
  EXPECT_EQ(v.back().Data1, 0x2F);
  EXPECT_EQ(Tracks[2].Commands[0].Status, 0xC1);
  EXPECT_EQ(Tracks[2].Commands[0].Data1, v[2].Data1);  // names compared without case
  EXPECT_EQ(Prop("Division"), "120");
  EXPECT_EQ(Prop("MIDIType"), "1");
}

}  // namespace

namespace {

using testsupport::Bytes;

// Every kind read from a small image converts to standard MIDI, and the
// file written from it loads again through the standard MIDI reader.
TEST_F(RolSopConvertTest, EveryKindConvertsToAStandardMidiFileThatLoadsAgain) {
  testsupport::TempDir dir;
  Bytes musEvents;
  musEvents.u8(0).u8(0x90).u8(60).u8(100).u8(0x10).u8(0x80).u8(60).u8(0).u8(0).u8(0xFC);
  Bytes sopTrack;
  sopTrack.u16(0).u8(2).u8(60).u16(12).u16(12).u8(2).u8(62).u16(6);
  Bytes cmf = testsupport::CmfFile(0x0101, 0, 40, 0, 0);
  cmf.u8(0).u8(0x90).u8(60).u8(100).u8(0x10).u8(0x80).u8(60).u8(0);
  Bytes herad = testsupport::HeradHeader(61, {50});
  herad.u8(0).u8(0x90).u8(60).u8(100).u8(0x10).u8(0x80).u8(60).u8(0).u8(0xFF);
  struct Case {
    const char* kind;
    Bytes file;
    std::vector<const char*> steps;  // conversions on the way to standard MIDI
  } cases[] = {
      {"cmf", cmf, {"mid"}},
      {"cmf", cmf, {"mdi", "mid"}},
      {"rol", testsupport::RolFile(), {"mid"}},
      {"mus", testsupport::MusFile(musEvents, 16, 3), {"mid"}},
      {"mus", testsupport::MusFile(musEvents, 16, 3), {"mdi", "mus", "rol", "mid"}},
      {"ims", testsupport::MusFile(musEvents, 16, 3), {"mid"}},
      {"ims", testsupport::MusFile(musEvents, 16, 3), {"rol", "mid"}},
      {"sop", testsupport::SopFile({sopTrack, Bytes()}), {"mid"}},
      {"sop", testsupport::SopFile({sopTrack, Bytes()}), {"mus", "mid"}},
      {"herad", herad, {"herad_v2", "mid"}},
      {"syx", Bytes().u8(0xF0).u8(0x43).u8(0xF7), {}},
  };
  for (Case& c : cases) {
    SongProperties.Clear();
    Tracks.clear();
    FileKind = SongKind = c.kind;
    BaseKind = "mid";
    TXMIMemStream in(c.file.data);
    bool read = false;
    const std::string kind = c.kind;
    if (kind == "cmf") read = core->ReadCMF(in);
    else if (kind == "rol") read = core->ReadROL(in, dir.file("s.rol"));
    else if (kind == "mus" || kind == "ims") read = core->ReadMUS(in, dir.file("s.mus"));
    else if (kind == "sop") read = core->ReadSOP(in);
    else if (kind == "herad") read = core->ReadHERAD(in);
    else read = core->ReadSysEx(in);
    ASSERT_TRUE(read) << kind << "\n" << LogText();
    core->TrkCh.ItemIndex = 0;
    for (const char* step : c.steps) {
      core->Convert(step);
      core->TrkCh.ItemIndex = 0;
    }
    if (SongKind != "mid") SongKind = "mid";
    TXMIMemStream out;
    ASSERT_TRUE(core->WriteMIDI(out)) << kind << "\n" << LogText();
    const size_t tracks = Tracks.size();
    TXMIMemStream back(out.Bytes());
    ASSERT_TRUE(core->ReadMIDI(back)) << kind << "\n" << LogText();
    EXPECT_EQ(Tracks.size(), tracks) << kind;
  }
}

}  // namespace

namespace {

TEST_F(RolSopConvertTest, PendingNoteOffsComeBeforeTheEndOfTrack) {
  SopSong(2);
  Tracks[0].Commands = {SopNote(0, 0, 60, 10), SopNote(0, 0, 64, 3), XMI_MakeEndOfTrack()};
  Tracks[0].Commands[2].Ticks = 5;
  core->Convert("mid");
  const std::vector<Command>& e = Tracks[1].Commands;
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[2].Data1, 64);  // ends at 3, inside the end's own delta
  EXPECT_EQ(e[2].Ticks, 3u);
  EXPECT_EQ(e[3].Data1, 60);  // the longer one: the end's delta became its remaining time
  EXPECT_EQ(e[3].Ticks, 7u);
  EXPECT_EQ(e[4].Data1, 0x2F);
  EXPECT_EQ(e[4].Ticks, 0u);
}

}  // namespace
