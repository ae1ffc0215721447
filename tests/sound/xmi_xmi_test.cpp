/*
 * Builds XMI streams byte by byte, reads them with ReadXMI or ParseXMIEvents, and checks the
 * resulting Tracks, properties and log; the last two tests go the other way through WriteXMI. In
 * these streams delay bytes below 0x80 add up before a status, and a note-on carries its duration
 * as a variable-length number. Tracks is shared state that the reader fills and the writer takes
 * its songs from.
 */
#include "xmi_fixture.h"

using namespace xmitest;

using XmiFileTest = XmiTest;

TEST_F(XmiFileTest, ReadsSongsOfTheCatalogue) {
  Bytes a, b;
  // The delay is 127 + 127 + 16 = 270; the duration 0x83 0x60 is 3 * 128 + 96 = 480.
  a.u8(0x7F).u8(0x7F).u8(0x10).u8(0x90).u8(0x3C).u8(0x64).u8(0x83).u8(0x60);  // 270 ticks, duration 480
  a.u8(0xC1).u8(5).u8(0xFF).u8(0x03).u8(2).str("Hi").u8(0xFF).u8(0x2F).u8(0);
  // The controller's second data byte is 0x90, over 127: it is taken as data and stored as 0x7F,
  // not read as a new status, so 0xF7 is the third event.
  b.u8(0x80).u8(0x05).u8(0xB0).u8(7).u8(0x90).u8(0xF7);
  TXMIMemStream s = StreamOf(XmiFile({a, b}));
  ASSERT_TRUE(core->ReadXMI(s));
  // 60 ticks per quarter note of 500000 microseconds make 120 ticks a second, the XMIDI rate.
  EXPECT_EQ(Props(), "InitTempo=500000\nSMPTE=0\nDivision=60\nMIDIType=2\n");
  ASSERT_EQ(Tracks.size(), 2u);
  const std::vector<Command>& e = Tracks[0].Commands;
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].Ticks, 270u);
  EXPECT_EQ(e[0].Length, 480u);
  EXPECT_EQ(e[1].Ticks, 0u) << "a status right after an event has no delay";
  EXPECT_EQ(Tracks[0].Title, "Hi");
  const std::vector<Command>& f = Tracks[1].Commands;
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].Status, 0x80) << "an XMI note-off has no data bytes";
  EXPECT_EQ(f[1].Ticks, 5u);
  EXPECT_EQ(f[1].Data2, 0x7F);
  EXPECT_TRUE(Logged("[-] Error: Parameter greater than 127 at offset 5."));
  EXPECT_EQ(f[2].Status, 0xF7);
  EXPECT_TRUE(Logged("[+] Track #1 found (6 bytes)."));
  EXPECT_TRUE(Logged("[+] 4 events found."));
  EXPECT_EQ(core->TrkCh.Items, (std::vector<std::string>{"0 | Hi", "1 |"}));
}

TEST_F(XmiFileTest, DirectoryCountMismatchesAndOddLayouts) {
  Bytes ev;
  ev.u8(0xFF).u8(0x2F).u8(0);
  {
    TXMIMemStream s = StreamOf(XmiFile({ev, ev}, 3));
    ASSERT_TRUE(core->ReadXMI(s));
    EXPECT_TRUE(Logged("[*] Warning: Missing XMIDI tracks (1 out of 3)."));
    EXPECT_EQ(Tracks.size(), 2u);
  }
  {
    // The directory's count wins over the number of forms: the third song is left out.
    TXMIMemStream s = StreamOf(XmiFile({ev, ev, ev}, 2));
    ASSERT_TRUE(core->ReadXMI(s));
    EXPECT_TRUE(Logged("[*] Warning: Additional XMIDI chunks found."));
    EXPECT_EQ(Tracks.size(), 2u);
  }
  {
    // A song form without event data gives an empty track; bare song forms
    // at the top level are read without a directory.
    Bytes file;
    file.append(IffForm("FORM", "XMID", IffChunk("TIMB", Bytes().u16(0))));
    file.append(IffForm("FORM", "XMID", IffChunk("EVNT", ev)));
    TXMIMemStream s = StreamOf(file);
    ASSERT_TRUE(core->ReadXMI(s));
    ASSERT_EQ(Tracks.size(), 2u);
    EXPECT_TRUE(Tracks[0].Commands.empty());
    EXPECT_EQ(Tracks[1].Commands.size(), 1u);
  }
  {
    // A catalogue without the directory in front holds no songs.
    Bytes file;
    file.append(IffForm("CAT ", "XMID", IffForm("FORM", "XMID", IffChunk("EVNT", ev))));
    TXMIMemStream s = StreamOf(file);
    ASSERT_TRUE(core->ReadXMI(s));
    EXPECT_TRUE(Tracks.empty());
  }
  {
    Bytes file;
    file.append(IffForm("FORM", "AIFF", Bytes()));
    TXMIMemStream s = StreamOf(file);
    EXPECT_FALSE(core->ReadXMI(s));
    EXPECT_EQ(core->Log.back(), "[-] Error: XMIDI headers not found.");
  }
  {
    // A directory without INFO, then event data cut by the end of the file.
    Bytes file;
    file.append(IffForm("FORM", "XDIR", Bytes()));
    Bytes cat;
    // The form claims 100 bytes and the event chunk 50, but only 4 follow: a note-on with duration
    // 3, which is still read in full.
    cat.str("XMID").str("FORM").u32be(100).str("XMID").str("EVNT").u32be(50).u8(0x90).u8(1).u8(2).u8(3);
    file.str("CAT ").u32be(uint32_t(cat.size())).append(cat);
    TXMIMemStream s = StreamOf(file);
    ASSERT_TRUE(core->ReadXMI(s));
    EXPECT_TRUE(Logged("[*] Warning: XMIDI INFO chunk not found."));
    EXPECT_TRUE(Logged("[*] Warning: Event data is truncated."));
    ASSERT_EQ(Tracks.size(), 1u);
    ASSERT_EQ(Tracks[0].Commands.size(), 1u);
    EXPECT_EQ(Tracks[0].Commands[0].Length, 3u);
  }
}

TEST_F(XmiFileTest, CutNoteDurationIsRemoved) {
  Tracks.resize(1);
  Bytes ev;
  // 0x81 has its top bit set, so the duration needs another byte that is not there; the note goes
  // and the program change stays.
  ev.u8(0xC0).u8(1).u8(0x90).u8(60).u8(100).u8(0x81);
  TXMIMemStream s = StreamOf(ev);
  core->ParseXMIEvents(s, 0);
  EXPECT_EQ(Tracks[0].Commands.size(), 1u);
  EXPECT_TRUE(Logged("[-] Error: Incomplete event (end of track reached)."));
  EXPECT_EQ(core->Log.back(), "[+] Fixed.");
  Bytes delay;
  delay.u8(0x7F).u8(0x7F);
  TXMIMemStream d = StreamOf(delay);
  core->ParseXMIEvents(d, 0);
  EXPECT_EQ(Tracks[0].Commands.size(), 1u);
}

TEST_F(XmiFileTest, WriteAndReadBack) {
  XMI_SetPropDWord("InitTempo", 500000);
  XMI_SetPropInt("MIDIType", 2);
  XMI_SetPropInt("Division", 60);
  Tracks.resize(2);
  Tracks[0].Commands = {Ev(0, 0xC0, 5), Ev(0, 0xB0, 114, 2), Ev(300, 0xC0, 7), Ev(0, 0xC0, 5),
                        Ev(10, 0x90, 60, 100, 480), Meta(127, 0x2F)};
  Command bend = Ev(0, 0xE1);
  // Bits 0 to 6 hold 1 and bits 7 to 13 hold 64, so swapped data bytes would not read back equal.
  bend.Value = 0x2001;
  Command sys = Ev(0, 0xF0);
  sys.Data = {0x41, 0xF7};
  sys.Length = 2;
  Tracks[1].Commands = {bend, sys, Meta(0, 0x2F)};
  TXMIMemStream out;
  ASSERT_TRUE(core->WriteXMI(out));
  const std::vector<uint8_t>& b = out.Bytes();
  // The count follows FORM, size, XDIR, INFO and size (5 * 4 = 20 bytes), low byte first; the
  // catalogue's size at 26 is high byte first and counts everything from offset 30 on.
  EXPECT_EQ(b[20] | b[21] << 8, 2) << "song count";
  uint32_t catSize = uint32_t(b[26]) << 24 | b[27] << 16 | b[28] << 8 | b[29];
  EXPECT_EQ(catSize, b.size() - 30);
  // The patch list of song 0: 5, 2, 7, 0.
  const std::vector<uint8_t> timb = {'T', 'I', 'M', 'B', 0, 0, 0, 6, 2, 0, 5, 2, 7, 0};
  // The 6 data bytes are the count 2 and the pairs 5, 2 and 7, 0; the second change to program 5
  // adds no pair.
  EXPECT_NE(std::search(b.begin(), b.end(), timb.begin(), timb.end()), b.end());

  std::vector<Chunk> before = Tracks;
  Tracks.clear();
  TXMIMemStream in(b);
  ASSERT_TRUE(core->ReadXMI(in));
  ASSERT_EQ(Tracks.size(), 2u);
  for (size_t t = 0; t < 2; t++) {
    ASSERT_EQ(Tracks[t].Commands.size(), before[t].Commands.size());
    for (size_t i = 0; i < before[t].Commands.size(); i++) {
      const Command &x = before[t].Commands[i], &y = Tracks[t].Commands[i];
      EXPECT_EQ(x.Ticks, y.Ticks);
      EXPECT_EQ(x.Status, y.Status);
      EXPECT_EQ(x.Data1, y.Data1);
      EXPECT_EQ(x.Data2, y.Data2);
      EXPECT_EQ(x.Value, y.Value);
      EXPECT_EQ(x.Length, y.Length);
    }
  }
  EXPECT_EQ(Tracks[1].Commands[1].Data, (std::vector<uint8_t>{0x41, 0xF7}));
}

TEST_F(XmiFileTest, WriterNeedsTheMidiType) {
  Tracks.resize(1);
  TXMIMemStream out;
  EXPECT_FALSE(core->WriteXMI(out));
  EXPECT_EQ(core->Log.back(), "[-] MIDI Type is not defined.");
  // Type 1 only draws a warning, while a type that is not set stops the save.
  XMI_SetPropInt("MIDIType", 1);
  EXPECT_TRUE(core->WriteXMI(out));
  EXPECT_TRUE(Logged("[*] Warning: MIDI Type-1 is not supported by XMIDI."));
}
