// Conversions among AdLib MUS, AdLib MDI and standard MIDI, and the drum
// mapping of the rhythm channels.
#include "sound/converter/xmi_adlib_convert.h"
#include "sound/converter/xmi_bank.h"
#include "xmi_fixture.h"

using namespace xmitest;

namespace {

// Returns "<missing>" when the lookup fails, so a test can tell an absent property from one that
// holds an empty string.
std::string Prop(const std::string& key) {
  std::string v;
  return XMI_GetPropStr(key, v) ? v : "<missing>";
}

Command SysEx(std::vector<uint8_t> data) {
  Command c;
  c.Status = 0xF0;
  c.Data = std::move(data);
  c.Length = c.Data.size();
  return c;
}

class AdlibConvertTest : public XmiTest {
 protected:
  // Replaces the tracks with one track and sets the header properties next to a Division of 120.
  // Deltas scale by Division over ticks per beat, so the default of 240 halves them and 120 leaves
  // them alone.
  void MusSong(std::vector<Command> events, int ticksPerBeat = 240, int percussive = 0, int range = 1) {
    Tracks.assign(1, Chunk{});
    Tracks[0].Commands = std::move(events);
    XMI_SetPropInt("MUS_TicksPerBeat", ticksPerBeat);
    XMI_SetPropInt("MUS_Percussive", percussive);
    XMI_SetPropInt("MUS_PitchBendRange", range);
    XMI_SetPropInt("Division", 120);
    SongKind = "mus";
  }
  std::vector<Command>& Events() { return Tracks[0].Commands; }
};

TEST_F(AdlibConvertTest, DrumMapping) {
  struct Case {
    uint8_t channel, note, want;
  } cases[] = {{6, 37, 36}, {6, 36, 35}, {7, 41, 40}, {7, 40, 38}, {8, 43, 50}, {8, 42, 48}, {8, 41, 47},
               {8, 40, 45}, {8, 39, 43}, {8, 38, 41}, {9, 66, 55}, {9, 51, 57}, {9, 50, 49}, {10, 45, 44},
               {10, 44, 42}};
  // Each row runs twice. The CMF rhythm channels lie five above the AdLib ones, so channel 6 is
  // tried again as 11, this time as a note-off: 0x8B must become 0x89, which shows that the event
  // type survives the move to channel 9.
  for (const Case& c : cases) {
    Command ev = Ev(0, uint8_t(0x90 | c.channel), c.note, 100);
    XMI_ConvertAdLibDrums(ev);
    EXPECT_EQ(ev.Status, 0x99) << int(c.channel);
    EXPECT_EQ(ev.Data1, c.want) << int(c.channel) << " " << int(c.note);
    Command cmf = Ev(0, uint8_t(0x80 | (c.channel + 5)), c.note, 0);
    XMI_ConvertCMFDrums(cmf);
    EXPECT_EQ(cmf.Status, 0x89);
    EXPECT_EQ(cmf.Data1, c.want);
  }
  // Channel 5 lies just below the rhythm channels and must pass through unchanged.
  Command other = Ev(0, 0x95, 60, 1);
  XMI_ConvertAdLibDrums(other);
  EXPECT_EQ(other.Status, 0x95);
  EXPECT_EQ(other.Data1, 60);
}

TEST_F(AdlibConvertTest, MusToMidiVolumesTempoAndTiming) {
  // The velocity 0x50 turns into a channel volume of 80 and the note itself gets 127. The second
  // note and the 0xA3 event ask for the same 80, so they add no further volume event. Channel 9
  // goes because the song is not percussive.
  MusSong({Ev(0, 0x93, 0x3C, 0x50), Ev(480, 0x93, 0x3E, 0x50), Ev(0, 0xA3, 0x50), Ev(0, 0x99, 40, 90),
           SysEx({0x7F, 0x00, 0x02, 0x40, 0xF7}), Ev(10, 0xFC)},
          240);
  XMI_SetPropStr("SND_Name#0", "piano");
  core->Convert("mid");
  EXPECT_EQ(SongKind, "mid");
  const std::vector<Command>& e = Events();
  ASSERT_EQ(e.size(), 5u);  // one volume, two notes, the tempo, the end; channel 9 dropped, the same volume dropped
  EXPECT_EQ(e[0].Status, 0xB3);
  EXPECT_EQ(e[0].Data2, 80);
  EXPECT_EQ(e[1].Data2, 127);
  EXPECT_EQ(e[2].Ticks, 240u);  // 240 ticks per beat halve the deltas
  EXPECT_EQ(e[2].Data2, 127);
  EXPECT_EQ(e[3].Data1, 0x51);
  // The SysEx bytes 2 and 0x40 are a whole part and a fraction in 128ths: 2 + 64/128 = 2.5, and
  // 500000 / 2.5 = 200000.
  EXPECT_EQ(e[3].Value, 200000u);
  EXPECT_EQ(e[4].Data1, 0x2F);
  EXPECT_EQ(e[4].Ticks, 5u);
  EXPECT_EQ(Prop("Division"), "120");
  EXPECT_EQ(Prop("InitTempo"), "500000");
  EXPECT_EQ(Prop("SND_Name#0"), "<missing>");
  EXPECT_TRUE(Logged("[+] Track #0: 5 events converted."));
  EXPECT_TRUE(Logged("[+] Done."));

  // 120 ticks per beat keep the deltas; percussive songs keep channel 9 as
  // a cymbal, and a range of 2 adds six channels' sequences.
  MusSong({Ev(7, 0x99, 40, 90)}, 120, 1, 2);
  XMI_SetPropStr("MUS_TuneName", "Tune");
  core->Convert("mid");
  // One tune name, 30 pitch range events (five for each of six channels), the volume and the note.
  // No end event follows, since the input had no 0xFC.
  ASSERT_EQ(Events().size(), 1u + 30 + 1 + 1);
  EXPECT_EQ(Events()[0].Data1, 0x03);
  EXPECT_EQ(Events()[0].Text, "Tune");
  EXPECT_EQ(Events()[3].Data1, 6);
  EXPECT_EQ(Events()[3].Data2, 2);
  EXPECT_EQ(Events().back().Status, 0x99);
  EXPECT_EQ(Events().back().Data1, 49);
  EXPECT_EQ(Events().back().Ticks, 0u);  // the volume event before it took the delta
  EXPECT_EQ(Events()[31].Status, 0xB9);
  EXPECT_EQ(Events()[31].Ticks, 7u);

  MusSong({}, 240);
  XMI_DeleteProp("MUS_TicksPerBeat");
  core->Convert("mid");
  EXPECT_TRUE(Logged("[-] Ticks Per Beat is not defined."));
}

TEST_F(AdlibConvertTest, MusToMdiCarriesInstrumentsAsAdLibMetaEvents) {
  // Only program 0 has a bank row. The range of 30 is above what the target accepts.
  MusSong({Ev(4, 0xC2, 0), Ev(0, 0xC2, 5), Ev(0, 0xA2, 90)}, 120, 0, 30);
  XMI_SetPropStr("SND_Name#0", "organ");
  XMI_SetPropWords("SND_Data#0", std::vector<uint16_t>(28, 0xFF05));
  core->Convert("mdi");
  const std::vector<Command>& e = Events();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].Data, (std::vector<uint8_t>{0, 0, 0x3F, 0, 2, 0}));   // melodic
  EXPECT_EQ(e[1].Data, (std::vector<uint8_t>{0, 0, 0x3F, 0, 3, 12}));  // range limited to 12
  EXPECT_EQ(e[2].Text, "organ");
  // Five bytes of AdLib meta header, one channel byte and 28 instrument bytes make 34. Each bank
  // word is cut to its low byte, so 0xFF05 arrives as 5.
  EXPECT_EQ(e[3].Length, 34u);
  EXPECT_EQ(e[3].Data[5], 2);
  EXPECT_EQ(e[3].Data[6], 5);
  EXPECT_EQ(e[4].Status, 0xD2);  // program 5 had no instrument and went
  EXPECT_EQ(e[4].Ticks, 0u);
}

TEST_F(AdlibConvertTest, MdiToMidiNotesInstrumentsAndRanges) {
  std::vector<uint8_t> inst(28, 9);
  // Builds an instrument event: the channel, then the 28 instrument bytes.
  auto kind1 = [&](uint8_t ch) {
    std::vector<uint8_t> p = {ch};
    p.insert(p.end(), inst.begin(), inst.end());
    return XMI_MakeAdLibMeta(1, p);
  };
  Tracks.assign(1, Chunk{});
  Events() = {Ev(0, 0x90, 0x45, 0x64), Ev(5, 0x80, 0x00, 0x00), Ev(0, 0x81, 0x30, 0), kind1(1), kind1(4),
              XMI_MakeAdLibMeta(3, {2})};
  XMI_SetPropInt("InitTempo", 500000);
  SongKind = "mdi";
  core->Convert("mid");
  const std::vector<Command>& e = Events();
  EXPECT_EQ(e[0].Status, 0xB0);  // the velocity became a volume
  EXPECT_EQ(e[0].Data2, 0x64);
  EXPECT_EQ(e[1].Data2, 127);
  EXPECT_EQ(e[2].Status, 0x90);  // the note-off with note 0 ended the held note
  EXPECT_EQ(e[2].Data1, 0x45);
  EXPECT_EQ(e[2].Data2, 0);
  EXPECT_EQ(e[2].Ticks, 5u);
  EXPECT_EQ(e[3].Status, 0xC1);  // the note-off without a held note went
  EXPECT_EQ(e[4].Status, 0xC4);
  EXPECT_EQ(e[3].Data1, e[4].Data1);  // the same instrument, the same program
  // Five converted events, then nine runs of the five-event pitch range sequence for the range of
  // 2, then an end of track that the input did not have.
  EXPECT_EQ(e.size(), 5u + 45 + 1);
  EXPECT_EQ(e[5].Data1, 100);
  EXPECT_EQ(e.back().Data1, 0x2F);
}

TEST_F(AdlibConvertTest, MidiToMusVolumesTempoAndHeader) {
  Tracks.assign(1, Chunk{});
  Events() = {XMI_MakeMetaText(0x03, "Name"), Ev(0, 0xB0, 7, 90), Ev(0, 0xB0, 10, 64), Ev(3, 0x90, 60, 100),
              XMI_MakeTempo(250000), Ev(0, 0xA0, 1, 1)};
  XMI_SetPropInt("InitTempo", 500000);
  XMI_SetPropInt("Division", 96);
  SongKind = "mid";
  core->Convert("mus");
  const std::vector<Command>& e = Events();
  // The name moves to a property, while the pan controller and the 0xA0 key pressure are dropped.
  // The volume, the note, the tempo and an added end event remain.
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].Status, 0xA0);
  EXPECT_EQ(e[0].Data1, 90);
  // The note carries the channel volume of 90, not its own velocity of 100.
  EXPECT_EQ(e[1].Data2, 90);
  EXPECT_EQ(e[1].Ticks, 3u);
  // 500000 / 250000 is exactly 2, so the fraction byte is 0.
  EXPECT_EQ(e[2].Data, (std::vector<uint8_t>{0x7F, 0x00, 0x02, 0x00, 0xF7}));
  EXPECT_EQ(e[3].Status, 0xFC);
  EXPECT_EQ(Prop("MUS_TicksPerBeat"), "120");
  EXPECT_EQ(Prop("MUS_TuneName"), "Name");
  EXPECT_EQ(Prop("MUS_BasicTempo"), "96");
  EXPECT_EQ(SongKind, "mus");
}

TEST_F(AdlibConvertTest, MdiToMusNamesInstruments) {
  std::vector<uint8_t> a(28, 200), b(28, 3);
  auto kind1 = [](uint8_t ch, const std::vector<uint8_t>& inst) {
    std::vector<uint8_t> p = {ch};
    p.insert(p.end(), inst.begin(), inst.end());
    return XMI_MakeAdLibMeta(1, p);
  };
  Tracks.assign(1, Chunk{});
  // A text event names an instrument only when the instrument follows it. A note comes after
  // "lost", so the second instrument gets a name made from its number.
  Events() = {XMI_MakeMetaText(0x04, "brass"), kind1(0, a),  XMI_MakeMetaText(0x04, "lost"), Ev(0, 0x90, 60, 80),
              kind1(1, b),                     XMI_MakeAdLibMeta(2, {0}), Ev(0, 0x80, 0, 0)};
  XMI_SetPropInt("InitTempo", 1000000);
  XMI_SetPropInt("Division", 60);
  SongKind = "mdi";
  core->Convert("mus");
  EXPECT_EQ(Prop("SND_Name#0"), "brass");
  EXPECT_EQ(Prop("SND_Name#1"), "inst0001");
  std::vector<uint16_t> words(28);
  XMI_GetPropWords("SND_Data#0", words);
  // Instrument bytes widen to words as signed values: 200 is 0xC8 and becomes 0xFFC8.
  EXPECT_EQ(words[0], 0xFF00 + 200);
  EXPECT_EQ(Prop("MUS_Percussive"), "0");
  EXPECT_EQ(Prop("MUS_TicksPerBeat"), "60");
  const std::vector<Command>& e = Events();
  EXPECT_EQ(e[0].Status, 0xC0);
  // The second instrument is new, so it takes the next program number, 1. The first note added no
  // volume event, which is why this change sits at index 2.
  EXPECT_EQ(e[2].Status, 0xC1);
  EXPECT_EQ(e[2].Data1, 1);
  EXPECT_EQ(e.back().Status, 0xFC);
}

}  // namespace
