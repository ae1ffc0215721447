/*
 * Checks the conversion between XMI timing, where a note-on carries its duration, and MIDI timing,
 * where a separate note-off ends it. The tests fill the shared track list by hand, run a converter
 * on it in place and compare the events left behind. Going to MIDI inserts note-offs and rescales
 * delays by the tempo in force; going back removes them and measures durations. The song
 * properties steer both directions, so they have to be set before the converter runs.
 */
#include "xmi_fixture.h"

using namespace xmitest;

// The defaults, 60 ticks per quarter at 500000 microseconds, make 120 ticks a second, so delays
// keep their numbers until a test changes tempo or division. MIDIType 2 treats each track as a
// song of its own, which lets one test hold several independent cases.
class XmiConvertTest : public XmiTest {
 protected:
  void SetUp() override {
    XmiTest::SetUp();
    XMI_SetPropDWord("InitTempo", 500000);
    XMI_SetPropInt("SMPTE", 0);
    XMI_SetPropInt("Division", 60);
    XMI_SetPropInt("MIDIType", 2);
  }
  // (ticks, status, data1) of every event of a track.
  static std::vector<std::tuple<uint64_t, int, int>> Shape(size_t t) {
    // Reduces a track to tuples that compare as a whole, so one assertion covers count, order and
    // delays. Velocity, length and running status are left out and checked apart.
    std::vector<std::tuple<uint64_t, int, int>> r;
    for (const Command& c : Tracks[t].Commands) r.emplace_back(c.Ticks, c.Status, c.Data1);
    return r;
  }
  using Shape_t = std::vector<std::tuple<uint64_t, int, int>>;
};

TEST_F(XmiConvertTest, NoteOffsAreInsertedWhereNotesEnd) {
  Tracks.resize(6);
  // duration 60, end of track 60 later
  Tracks[0].Commands = {Ev(0, 0x90, 60, 100, 60), Meta(60, 0x2F)};
  // two notes of 30 at once
  Tracks[1].Commands = {Ev(0, 0x91, 60, 100, 30), Ev(0, 0x91, 64, 100, 30), Meta(30, 0x2F)};
  // a note that ends inside the next event's delay
  Tracks[2].Commands = {Ev(0, 0x92, 60, 100, 10), Ev(25, 0xC2, 1), Meta(0, 0x2F)};
  // a note of duration 0, and an XMI note-off that goes away keeping its delay
  Tracks[3].Commands = {Ev(0, 0x93, 60, 100, 0), Ev(7, 0x83), Ev(3, 0xC3, 1)};
  // still sounding at the end of track
  Tracks[4].Commands = {Ev(0, 0x94, 60, 100, 100), Meta(40, 0x2F)};
  // still sounding with no end of track
  Tracks[5].Commands = {Ev(0, 0x95, 60, 100, 100), Ev(40, 0xC5, 1)};
  core->ConvertXMIToMIDI();

  EXPECT_EQ(Shape(0), (Shape_t{{0, 0x90, 60}, {60, 0x80, 60}, {0, 0xFF, 0x2F}}));
  EXPECT_EQ(Tracks[0].Commands[1].Data2, 0);
  EXPECT_EQ(Tracks[0].Commands[0].Length, 0u);
  EXPECT_EQ(Tracks[0].Commands[0].Data2, 100) << "the note-on keeps its velocity";
  EXPECT_EQ(Shape(1), (Shape_t{{0, 0x91, 60}, {0, 0x91, 64}, {30, 0x81, 60}, {0, 0x81, 64}, {0, 0xFF, 0x2F}}));
  EXPECT_TRUE(Tracks[1].Commands[3].RunningStatus) << "inserted after a note-off of the same status";
  // The note-off splits the delay of 25 into 10 before it and 15 after it, so the program change
  // keeps its absolute time.
  EXPECT_EQ(Shape(2), (Shape_t{{0, 0x92, 60}, {10, 0x82, 60}, {15, 0xC2, 1}, {0, 0xFF, 0x2F}}));
  // The inserted note-off follows at once. The original one goes, and its 7 ticks join the 3 of
  // the program change.
  EXPECT_EQ(Shape(3), (Shape_t{{0, 0x93, 60}, {0, 0x83, 60}, {10, 0xC3, 1}}));
  // The end of track was due at 40 but is moved to 100, where the note ends.
  EXPECT_EQ(Shape(4), (Shape_t{{0, 0x94, 60}, {100, 0x84, 60}, {0, 0xFF, 0x2F}}));
  // With no end of track to move, the note gets no note-off; this is the one track behind the
  // warning counted below.
  EXPECT_EQ(Shape(5), (Shape_t{{0, 0x95, 60}, {40, 0xC5, 1}}));
  EXPECT_EQ(LogCount("[*] Warning: There are 1 active notes at track end."), 1u);
  EXPECT_TRUE(Logged("[+] Track #1: 5 events converted."));
  EXPECT_EQ(core->Log.back(), "[+] Done.");
}

TEST_F(XmiConvertTest, EndOfTrackWaitsForTheLongestNote) {
  Tracks.resize(1);
  Tracks[0].Commands = {Ev(0, 0x90, 1, 100, 20), Ev(0, 0x90, 2, 100, 100), Meta(50, 0x2F)};
  core->ConvertXMIToMIDI();
  // The end was due at 50, and the second note lasts until 100. The delays 20 and 80 reach that
  // time, and the end follows with none.
  EXPECT_EQ(Shape(0), (Shape_t{{0, 0x90, 1}, {0, 0x90, 2}, {20, 0x80, 1}, {80, 0x80, 2}, {0, 0xFF, 0x2F}}));
}

TEST_F(XmiConvertTest, TempoChangesRescaleLaterDelaysHalvesToEven) {
  Tracks.resize(3);
  // Half the tempo value needs twice the ticks for the same time: 3 * 500000 / 250000 = 6, and 5
  // becomes 10.
  Tracks[0].Commands = {Meta(4, 0x51, 250000), Ev(3, 0xC0, 1), Ev(5, 0xC0, 2)};
  // At twice the tempo value delays are halved and each is rounded by itself, with no remainder
  // carried on: 3, 5 and 7 become 2, 2 and 4.
  Tracks[1].Commands = {Meta(0, 0x51, 1000000), Ev(3, 0xC1, 1), Ev(5, 0xC1, 2), Ev(7, 0xC1, 3)};
  // Each song starts at the initial tempo again, whatever the song before did.
  Tracks[2].Commands = {Ev(3, 0xC2, 1)};
  core->ConvertXMIToMIDI();
  EXPECT_EQ(Tracks[0].Commands[0].Ticks, 4u) << "a tempo event's own delay uses the tempo before it";
  EXPECT_EQ(Tracks[0].Commands[1].Ticks, 6u);
  EXPECT_EQ(Tracks[0].Commands[2].Ticks, 10u);
  EXPECT_EQ(Tracks[1].Commands[1].Ticks, 2u) << "1.5 rounds to 2";
  EXPECT_EQ(Tracks[1].Commands[2].Ticks, 2u) << "2.5 rounds to 2";
  EXPECT_EQ(Tracks[1].Commands[3].Ticks, 4u) << "3.5 rounds to 4";
  EXPECT_EQ(Tracks[2].Commands[0].Ticks, 3u);
}

TEST_F(XmiConvertTest, MidiToXmiGivesDurationsAndRescales) {
  XMI_SetPropInt("Division", 96);
  Tracks.resize(1);
  // At 96 ticks per quarter the delays scale by 60 / 96, so 96 becomes 60 and 48 becomes 30. The
  // note-on with velocity 0 counts as a note-off; it has no open note to close and is removed like
  // the other.
  Tracks[0].Commands = {Ev(0, 0x90, 60, 100), Ev(0, 0x90, 60, 90), Ev(96, 0x80, 60), Ev(48, 0x90, 62, 0),
                        Ev(0, 0x91, 70, 100), Ev(96, 0xC0, 3)};
  core->ConvertMIDIToXMI();
  ASSERT_EQ(Tracks[0].Commands.size(), 4u);
  const std::vector<Command>& e = Tracks[0].Commands;
  EXPECT_EQ(e[0].Length, 60u) << "both overlapping notes close at the first note-off";
  EXPECT_EQ(e[1].Length, 60u);
  EXPECT_EQ(e[2].Status, 0x91);
  EXPECT_EQ(e[2].Ticks, 90u) << "the deleted events' delays (60 + 30) move on";
  EXPECT_EQ(e[2].Length, 60u) << "a note still open at the end gets the time up to the end";
  EXPECT_EQ(e[3].Ticks, 60u);
  // Division is rewritten to 60 to match the rescaled delays.
  EXPECT_EQ(Props(), "InitTempo=500000\nSMPTE=0\nDivision=60\nMIDIType=2\n");
}

TEST_F(XmiConvertTest, MidiTypeOneIsMergedBeforeConversion) {
  XMI_SetPropInt("MIDIType", 1);
  Tracks.resize(2);
  Tracks[0].Commands = {Ev(0, 0x90, 60, 100), Ev(60, 0x80, 60), Meta(0, 0x2F)};
  Tracks[1].Commands = {Ev(30, 0x91, 61, 100), Ev(60, 0x81, 61), Meta(0, 0x2F)};
  core->ConvertMIDIToXMI();
  EXPECT_TRUE(Logged("[*] Warning: MIDI Type-1 is not supported by XMIDI."));
  ASSERT_EQ(Tracks.size(), 1u);
  // The notes end at 60 and 90, the later track's end. Once the note-offs are gone, the end of
  // track collects their delays: 30 from time 30 to 60 and 30 more to 90.
  EXPECT_EQ(Shape(0), (Shape_t{{0, 0x90, 60}, {30, 0x91, 61}, {60, 0xFF, 0x2F}}));
  EXPECT_EQ(Tracks[0].Commands[0].Length, 60u);
  EXPECT_EQ(Tracks[0].Commands[1].Length, 60u);
}

TEST_F(XmiConvertTest, InitialTempoMovesIntoAnEvent) {
  Tracks.resize(1);
  Tracks[0].Commands = {Ev(0, 0x90, 60, 100)};
  // 500000 is the tempo a MIDI player assumes by itself, so no event is needed.
  core->ApplyInitTempo();
  EXPECT_EQ(Tracks[0].Commands.size(), 1u);
  XMI_SetPropDWord("InitTempo", 600000);
  core->ApplyInitTempo();
  ASSERT_EQ(Tracks[0].Commands.size(), 2u);
  EXPECT_EQ(Tracks[0].Commands[0].Status, 0xFF);
  EXPECT_EQ(Tracks[0].Commands[0].Data1, 0x51);
  EXPECT_EQ(Tracks[0].Commands[0].Value, 600000u);
  uint32_t tempo = 0;
  EXPECT_TRUE(XMI_GetPropDWord("InitTempo", tempo));
  // The property returns to the default once the event carries the tempo, so the value is not held
  // in two places.
  EXPECT_EQ(tempo, 500000u);
}
