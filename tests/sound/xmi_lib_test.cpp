/*
 * These tests drive the converter through its entry functions: initialise, open a file, extract a
 * track into a buffer, free the buffer, shut down. Small XMI files are built in memory, written to
 * a temporary directory and converted, and the result is compared byte for byte or parsed again by
 * a second reader. The calls depend on that order, and opening fails while no converter exists.
 * Parsed songs live in the global Tracks and SongProperties rather than in one converter, so a
 * second reader overwrites them.
 */
#include "sound/converter/xmi_lib.h"
#include "xmi_fixture.h"

using namespace xmitest;
using testsupport::TempDir;

TEST(XmiEntry, OneNoteSongBecomesTheExpectedStandardMidiFile) {
  TempDir dir;
  Bytes evnt;
  // The note-on carries its own duration, 0x3C, and the next 0x3C is the delay to the end of
  // track. Both run from the note-on, so the note-off lands at tick 60 and the end follows it with
  // delta 0.
  evnt.u8(0x90).u8(0x3C).u8(0x64).u8(0x3C).u8(0x3C).u8(0xFF).u8(0x2F).u8(0x00);
  std::string path = dir.write("MUSIC.XMI", XmiFile({evnt}).data);

  ASSERT_NE(XMI_Init(), nullptr);
  ASSERT_TRUE(XMI_OpenFile(path));
  uint8_t* buf = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(XMI_ExtractTrack(0, "mid", buf, size));
  Bytes want;
  want.str("MThd").u32be(6).u16be(2).u16be(1).u16be(0x3C);
  want.str("MTrk").u32be(12);
  want.u8(0x00).u8(0x90).u8(0x3C).u8(0x64);
  want.u8(0x3C).u8(0x80).u8(0x3C).u8(0x00);
  want.u8(0x00).u8(0xFF).u8(0x2F).u8(0x00);
  // 14 header bytes, 8 for the track chunk header and 12 for three events of four bytes.
  ASSERT_EQ(size, 34u);
  EXPECT_EQ(std::vector<unsigned char>(buf, buf + size), want.data);
  XMI_FreeBuffer(buf);
  EXPECT_EQ(buf, nullptr);
  XMI_ShutDown();
  EXPECT_EQ(XMI_Current(), nullptr);
}

namespace {

// Reads a standard MIDI file made by the converter back with its own reader,
// in a converter of its own.
struct ReadBack {
  bool ok = false;
  std::vector<Chunk> tracks;
  std::string props;
};

ReadBack ReadMidiBack(const uint8_t* buf, uint32_t size) {
  // The reader fills the global Tracks, so the converter under test would lose its song without
  // this copy.
  std::vector<Chunk> saved = Tracks;
  ReadBack r;
  {
    TXMICore reader;
    TXMIMemStream s(buf, size);
    r.ok = reader.ReadMIDI(s);
    r.tracks = Tracks;
    for (size_t i = 0; i < SongProperties.Count(); i++)
      r.props += SongProperties.Row(i).first + "=" + SongProperties.Row(i).second + "\n";
  }
  Tracks = saved;
  return r;
}

}  // namespace

TEST(XmiEntry, ExtractsEverySongOfAFile) {
  TempDir dir;
  // Song 0: two notes with a tempo change between them.
  Bytes s0;
  s0.u8(0x90).u8(60).u8(100).u8(0x81).u8(0x00);          // note-on, duration 128
  // Delay bytes are summed, 127 + 1 = 128, while the duration above packs seven bits per byte:
  // 0x81 0x00 is 1 * 128 + 0.
  s0.u8(0x7F).u8(0x01);                                   // delay 128
  s0.u8(0xFF).u8(0x51).u8(3).u8(0x03).u8(0xD0).u8(0x90);  // tempo 250000
  s0.u8(0x0A).u8(0x91).u8(62).u8(90).u8(20);              // delay 10, note-on duration 20
  // The 40 ticks count from the note-on, so 20 remain after its note-off, and the tempo change
  // doubles them to 40.
  s0.u8(0x28).u8(0xFF).u8(0x2F).u8(0);                    // delay 40, end of track
  // Song 1: a program change, a note and the end.
  Bytes s1;
  // Eleven delay bytes of 127 make 1397 ticks; the note takes 128 of them, which leaves 1269
  // before the end.
  s1.u8(0xC2).u8(7).u8(0x05).u8(0x92).u8(40).u8(80).u8(0x81).u8(0x00).u8(0x7F).u8(0x7F).u8(0x7F).u8(0x7F)
      .u8(0x7F).u8(0x7F).u8(0x7F).u8(0x7F).u8(0x7F).u8(0x7F).u8(0x7F).u8(0xFF).u8(0x2F).u8(0);
  // Song 2: only the end of track.
  Bytes s2;
  s2.u8(0xFF).u8(0x2F).u8(0);
  std::string path = dir.write("game.xmi", XmiFile({s0, s1, s2}).data);

  struct Want {
    std::vector<std::tuple<uint64_t, int, int>> shape;
  } want[] = {
      // tempo 250000 halves the tick length: later delays double
      {{{0, 0x90, 60}, {128, 0x80, 60}, {0, 0xFF, 0x51}, {20, 0x91, 62}, {40, 0x81, 62}, {40, 0xFF, 0x2F}}},
      {{{0, 0xC2, 7}, {5, 0x92, 40}, {128, 0x82, 40}, {1269, 0xFF, 0x2F}}},
      {{{0, 0xFF, 0x2F}}},
  };
  for (int track = 0; track < 3; track++) {
    SCOPED_TRACE(track);
    ASSERT_NE(XMI_Init(), nullptr);
    ASSERT_TRUE(XMI_OpenFile(path));
    EXPECT_EQ(XMI_Current()->TrkCh.ItemIndex, 0);
    uint8_t* buf = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(XMI_ExtractTrack(track, "mid", buf, size));
    EXPECT_TRUE(LoopPlayback);
    ReadBack r = ReadMidiBack(buf, size);
    XMI_FreeBuffer(buf, size);
    XMI_ShutDown();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.props, "MIDIType=2\nInitTempo=500000\nSMPTE=0\nDivision=60\n");
    ASSERT_EQ(r.tracks.size(), 1u);
    std::vector<std::tuple<uint64_t, int, int>> shape;
    for (const Command& c : r.tracks[0].Commands) shape.emplace_back(c.Ticks, c.Status, c.Data1);
    EXPECT_EQ(shape, want[track].shape);
  }
}

TEST(XmiEntry, TrackOutsideTheSongAndCallsOutOfOrder) {
  TempDir dir;
  Bytes ev;
  ev.u8(0xFF).u8(0x2F).u8(0);
  std::string path = dir.write("three.xmi", XmiFile({ev, ev, ev}).data);
  uint8_t* buf = nullptr;
  uint32_t size = 0;

  EXPECT_FALSE(XMI_OpenFile(path)) << "no converter yet";
  ASSERT_NE(XMI_Init(), nullptr);
  // LastFileName is global and may still hold the path of an earlier test, which would give the
  // extraction a file to work on.
  LastFileName.clear();
  EXPECT_FALSE(XMI_ExtractTrack(0, "mid", buf, size)) << "nothing opened yet";
  EXPECT_EQ(buf, nullptr);
  EXPECT_FALSE(XMI_OpenFile(""));
  EXPECT_FALSE(XMI_OpenFile(dir.file("none.xmi")));

  ASSERT_TRUE(XMI_OpenFile(path));
  // An index past the last song is no error: all three tracks are dropped and a bare header with a
  // track count of 0 comes out.
  ASSERT_TRUE(XMI_ExtractTrack(5, "mid", buf, size));
  ASSERT_EQ(size, 14u) << "a header without tracks";
  EXPECT_EQ(buf[11], 0);
  const std::vector<std::string>& log = XMI_Current()->Log;
  EXPECT_NE(std::find(log.begin(), log.end(), "[*] Track 0 deleted."), log.end());
  EXPECT_EQ(log.back(), "[+] Saved.");
  XMI_FreeBuffer(buf);

  // The same converter extracts again from a fresh copy of the file.
  ASSERT_TRUE(XMI_ExtractTrack(2, "xmi", buf, size));
  {
    std::vector<Chunk> saved = Tracks;
    TXMICore reader;
    TXMIMemStream s(buf, size);
    EXPECT_TRUE(reader.ReadXMI(s));
    EXPECT_EQ(Tracks.size(), 1u);
    Tracks = saved;
  }
  XMI_FreeBuffer(buf);
  XMI_Init();  // a second converter replaces the first
  XMI_ShutDown();
  XMI_ShutDown();
  EXPECT_EQ(XMI_Current(), nullptr);
}
