/*
 * These tests feed the standard MIDI, RIFF MIDI and MIDI stream readers with byte images built in
 * memory, and check the writers' output byte by byte. Readers put events into the global Tracks,
 * header values into SongProperties and messages into the core's log, and the tests look at all
 * three. Writers take their header from SongProperties, so a test must either read a file first or
 * set MIDIType and Division itself. Damaged input is mostly repaired and logged; a reader returns
 * false when the header or a required chunk is unusable.
 */
#include "xmi_fixture.h"

using namespace xmitest;

using XmiMidiTest = XmiTest;

namespace {
// Three events of four bytes each, 12 in all: a note-on, its note-off 10 ticks later and the end
// of track.
Bytes NoteTrack() {
  Bytes t;
  t.u8(0).u8(0x90).u8(60).u8(100).u8(10).u8(0x80).u8(60).u8(0).u8(0).u8(0xFF).u8(0x2F).u8(0);
  return t;
}
}  // namespace

TEST_F(XmiMidiTest, ReadsAStandardFile) {
  Bytes t;
  t.u8(0).u8(0xFF).u8(0x03).u8(4).str("Lead");
  // The tempo is a big-endian 24-bit number: 0x07A120 is 500000 microseconds per beat.
  t.u8(0).u8(0xFF).u8(0x51).u8(3).u8(0x07).u8(0xA1).u8(0x20);
  // The low seven bits come first, so the bend is 0x00 + (0x40 << 7) = 8192, the centre position.
  t.u8(0).u8(0xE0).u8(0x00).u8(0x40);
  t.u8(0x81).u8(0x00).u8(0xF0).u8(2).u8(0x7E).u8(0xF7);
  t.append(NoteTrack());
  // The two division bytes 0x01 0xE0 give 480. SMPTE holds the high byte on its own, which is why
  // it reads 1 here.
  TXMIMemStream s = StreamOf(SmfFile(1, 1, 0x01, 0xE0, {t}));
  ASSERT_TRUE(core->ReadMIDI(s));
  EXPECT_EQ(Props(), "MIDIType=1\nInitTempo=500000\nSMPTE=1\nDivision=480\n");
  ASSERT_EQ(Tracks.size(), 1u);
  EXPECT_EQ(Tracks[0].Title, "Lead");
  const std::vector<Command>& e = Tracks[0].Commands;
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(e[1].Value, 500000u);
  EXPECT_EQ(e[2].Value, 8192u);
  EXPECT_EQ(e[3].Ticks, 128u);
  EXPECT_EQ(e[3].Data, (std::vector<uint8_t>{0x7E, 0xF7}));
  EXPECT_TRUE(Logged("[+] Track #0 found (" + std::to_string(t.size()) + " bytes)."));
  EXPECT_TRUE(Logged("[+] 7 events found."));
  EXPECT_TRUE(Logged("[*] Information:"));
  EXPECT_EQ(core->TrkCh.Items, (std::vector<std::string>{"0 | Lead"}));

  // Written back, the same bytes come out.
  TXMIMemStream out;
  ASSERT_TRUE(core->WriteMIDI(out));
  EXPECT_EQ(out.Bytes(), SmfFile(1, 1, 0x01, 0xE0, {t}).data);
}

TEST_F(XmiMidiTest, HeaderVariants) {
  {
    Bytes b;
    // The image starts directly with a track chunk, so type, division and tempo have to come from
    // the defaults.
    b.append(IffChunk("MTrk", NoteTrack(), false));
    TXMIMemStream s = StreamOf(b);
    ASSERT_TRUE(core->ReadMIDI(s));
    EXPECT_EQ(Props(), "MIDIType=1\nSMPTE=0\nDivision=96\nInitTempo=500000\n");
    EXPECT_TRUE(Logged("[*] Warning: MIDI header not found, using default settings."));
    EXPECT_TRUE(Logged("[*] Default settings:"));
    EXPECT_EQ(Tracks.size(), 1u);
  }
  // Without this the defaults just stored could pass for values read from the next header.
  SongProperties.Clear();
  {
    // Division byte 0xE7 is -25 as a signed byte, meaning 25 frames per second, and 0x28 gives 40
    // ticks per frame. Three tracks in a type 0 file cause a warning, yet all of them are loaded.
    TXMIMemStream s = StreamOf(SmfFile(0, 3, 0xE7, 0x28, {NoteTrack(), NoteTrack(), NoteTrack()}));
    ASSERT_TRUE(core->ReadMIDI(s));
    EXPECT_TRUE(Logged("[*] Warning: MIDI Type 0 supports only one track."));
    EXPECT_EQ(Tracks.size(), 3u);
    int8_t smpte = 0;
    uint16_t div = 0;
    EXPECT_TRUE(XMI_GetPropShortInt("SMPTE", smpte));
    EXPECT_TRUE(XMI_GetPropWord("Division", div));
    EXPECT_EQ(smpte, -25);
    EXPECT_EQ(div, 40);
    EXPECT_EQ(core->Log.back(), "");
    EXPECT_TRUE(Logged("SMPTE       25 FPS"));
    // A type 0 file is written with a single track, so the type is raised before the three tracks
    // are saved. The writer has to join SMPTE and Division again into the bytes 0xE7 0x28.
    XMI_SetPropInt("MIDIType", 1);
    TXMIMemStream out;
    ASSERT_TRUE(core->WriteMIDI(out));
    EXPECT_EQ(out.Bytes()[12], 0xE7);
    EXPECT_EQ(out.Bytes()[13], 0x28);
  }
  {
    TXMIMemStream s = StreamOf(SmfFile(1, 0, 0, 96, {}));
    ASSERT_TRUE(core->ReadMIDI(s));
    EXPECT_TRUE(Tracks.empty());
  }
  struct Bad {
    Bytes file;
    const char* line;
  };
  std::vector<Bad> bad;
  // Ten bytes are fewer than the 14 of the smallest complete header.
  bad.push_back({Bytes().str("MThd").u32be(6).u16be(1), "[-] Error: Wrong file size."});
  bad.push_back({Bytes().fill(20, 0), "[-] Error: Wrong file header."});
  bad.push_back({Bytes().str("RIFF").u32be(6).fill(12), "[-] Error: Wrong MIDI header."});
  bad.push_back({Bytes().str("MThd").u32be(5).fill(10), "[-] Error: MIDI header too small (5 bytes)."});
  // 300 bytes follow, so the refusal comes from the declared size and not from a lack of data.
  bad.push_back({Bytes().str("MThd").u32be(256).fill(300), "[-] Error: MIDI header too big (256 bytes)."});
  for (Bad& b : bad) {
    TXMIMemStream s = StreamOf(b.file);
    EXPECT_FALSE(core->ReadMIDI(s)) << b.line;
    EXPECT_EQ(core->Log.back(), b.line);
  }
  // A longer header is accepted with a warning.
  Bytes longer;
  // The two extra header bytes must be skipped by the declared size of 8, otherwise the track
  // chunk would be looked for at the wrong place.
  longer.str("MThd").u32be(8).u16be(1).u16be(1).u16be(96).u16be(0).append(IffChunk("MTrk", NoteTrack(), false));
  TXMIMemStream s = StreamOf(longer);
  EXPECT_TRUE(core->ReadMIDI(s));
  EXPECT_TRUE(Logged("[*] Warning: Non-standart MIDI header size (8 bytes)."));
  EXPECT_EQ(Tracks.size(), 1u);
}

TEST_F(XmiMidiTest, MissingWrongAndTruncatedTracks) {
  // The header promises four tracks but three chunks follow, so one counts as missing.
  Bytes b = SmfFile(1, 4, 0, 96, {NoteTrack()});
  b.append(IffChunk("JUNK", Bytes().u8(1).u8(2), false));
  Bytes cut;
  // The chunk claims 1000 bytes and holds three, ending before the velocity of the note-on.
  cut.str("MTrk").u32be(1000).u8(0).u8(0x90).u8(60);
  b.append(cut);
  TXMIMemStream s = StreamOf(b);
  ASSERT_TRUE(core->ReadMIDI(s));
  EXPECT_TRUE(Logged("[*] Warning: Missing tracks (1 out of 4)."));
  EXPECT_TRUE(Logged("[*] Warning: Track #1 has incorrect chunk name \"JUNK\", skipping."));
  // This number is the index in Tracks: the cut chunk is the third in the file, but the skipped
  // JUNK chunk takes no slot.
  EXPECT_TRUE(Logged("[*] Warning: Track 1 is incomplete."));
  ASSERT_EQ(Tracks.size(), 2u);
  ASSERT_EQ(Tracks[1].Commands.size(), 1u);
  EXPECT_EQ(Tracks[1].Commands[0].Data2, 0) << "the missing velocity stays 0";
  EXPECT_TRUE(Logged("[-] Error: Incomplete event (end of track reached)."));

  // Data after the declared tracks is reported.
  Bytes extra = SmfFile(1, 1, 0, 96, {NoteTrack(), NoteTrack()});
  TXMIMemStream e = StreamOf(extra);
  ASSERT_TRUE(core->ReadMIDI(e));
  EXPECT_TRUE(Logged(
      "[*] Warning: Additional data was found after the end of last track (additional data processing is disabled)."));
  EXPECT_EQ(Tracks.size(), 1u);
}

TEST_F(XmiMidiTest, EventRepairsAndMessages) {
  // ParseMIDIEvents fills an existing track, so the slot has to be there before the call.
  Tracks.resize(1);
  Bytes t;
  t.u8(0).u8(0x3C);                                     // data before any status
  t.u8(0x90).u8(60).u8(0x90);                           // velocity above 127
  t.u8(0).u8(0xFF).u8(0x58).u8(3).u8(4).u8(2).u8(24);   // time signature too short
  t.u8(0).u8(0xFF).u8(0x59).u8(3).u8(1).u8(0).u8(9);    // key signature too long
  t.u8(0).u8(0xFF).u8(0x20).u8(1).u8(20);               // channel prefix 20
  t.u8(0).u8(0x01).u8(0x04).str("abcd");                // running status after a meta event
  t.u8(0).u8(0xC3).u8(5).u8(0).u8(6);                   // running status of a program change
  TXMIMemStream s = StreamOf(t);
  core->ParseMIDIEvents(s, 0);
  const std::vector<Command>& e = Tracks[0].Commands;
  ASSERT_EQ(e.size(), 7u) << LogText();
  // Offsets point just behind the byte last read: the stray 0x3C sits at index 1 and is reported
  // at 2. Parsing then goes on to 0x90 as the status, without expecting a new delay.
  EXPECT_TRUE(Logged("[-] Error: Status byte expected at offset 2."));
  EXPECT_EQ(e[0].Status, 0x90);
  EXPECT_EQ(e[0].Data2, 0x7F);
  EXPECT_TRUE(Logged("[-] Error: Parameter greater than 127 at offset 5."));
  EXPECT_EQ(e[1].Length, 4u);
  // The missing fourth byte is filled with 0; the key signature below loses its third byte
  // instead.
  EXPECT_EQ(e[1].Data, (std::vector<uint8_t>{4, 2, 24, 0}));
  EXPECT_TRUE(Logged("[-] Error: Time Signature is wrong formatted at offset 9."));
  EXPECT_EQ(e[2].Data, (std::vector<uint8_t>{1, 0}));
  EXPECT_TRUE(Logged("[-] Error: Key Signature is wrong formatted at offset 16."));
  EXPECT_EQ(e[3].Value, 0u);
  EXPECT_EQ(e[3].Length, 1u);
  EXPECT_TRUE(Logged("[-] Error: MIDI Channel is wrong at offset 23."));
  // Five problems are reported in this track, but only three of these lines appear.
  EXPECT_EQ(LogCount("[+] Fixed."), 3u);
  // The event has no status byte of its own; 0x01 is taken as a meta type because the status 0xFF
  // is carried over.
  EXPECT_EQ(e[4].Status, 0xFF);
  EXPECT_TRUE(e[4].RunningStatus);
  EXPECT_EQ(e[4].Data1, 0x01);
  EXPECT_EQ(e[4].Text, "abcd");
  EXPECT_EQ(e[6].Status, 0xC3);
  EXPECT_TRUE(e[6].RunningStatus);
  EXPECT_EQ(e[6].Data1, 6);
}

TEST_F(XmiMidiTest, DeclaredLengthsNeverOutrunTheTrack) {
  Tracks.resize(3);
  // SysEx claiming 2^28 bytes with only three present.
  Bytes big;
  big.u8(0).u8(0xF0).u8(0x81).u8(0x80).u8(0x80).u8(0x00).u8(1).u8(2).u8(3);
  TXMIMemStream s1 = StreamOf(big);
  core->ParseMIDIEvents(s1, 0);
  ASSERT_EQ(Tracks[0].Commands.size(), 1u);
  // Length is cut down to what was really read, so it agrees with the size of Data.
  EXPECT_EQ(Tracks[0].Commands[0].Length, 3u);
  EXPECT_EQ(Tracks[0].Commands[0].Data.size(), 3u);
  EXPECT_TRUE(Logged("[-] Error: Incomplete event data (end of track reached)."));

  // A length cut inside its own number removes the event and stops.
  Bytes cut;
  // The last byte, 0x81, announces another length byte that never comes. The note-on before it
  // stays.
  cut.u8(0).u8(0x90).u8(1).u8(2).u8(0).u8(0xFF).u8(0x01).u8(0x81);
  TXMIMemStream s2 = StreamOf(cut);
  core->ParseMIDIEvents(s2, 1);
  EXPECT_EQ(Tracks[1].Commands.size(), 1u);
  EXPECT_EQ(core->Log.back(), "[+] Fixed.");

  // Overflowing delay and length numbers.
  Bytes ovf;
  ovf.fill(10, 0xFF);                      // a ten-byte delay: overflow at 10
  // The overflowed delay is thrown away and a new one starts at offset 10: 0x90 0x01 is (0x10 <<
  // 7) + 1 = 0x801. The 0 after it is skipped, and 0xF0 becomes the status of the same event.
  ovf.u8(0x90).u8(1).u8(0);                // delay 0x801, then a data byte without a status
  ovf.u8(0xF0).fill(9, 0xFF).u8(0x01);     // a ten-byte length: overflow at 24
  TXMIMemStream s3 = StreamOf(ovf);
  core->ParseMIDIEvents(s3, 2);
  EXPECT_TRUE(Logged("[-] Error: Ticks count overflow at offset 10."));
  EXPECT_TRUE(Logged("[-] Error: Status byte expected at offset 13."));
  EXPECT_TRUE(Logged("[-] Error: Length overflow at offset 24."));
  ASSERT_EQ(Tracks[2].Commands.size(), 1u);
  EXPECT_EQ(Tracks[2].Commands[0].Ticks, 0x801u);
  // An overflowed length counts as 0, and the event itself is kept.
  EXPECT_EQ(Tracks[2].Commands[0].Length, 0u);
}

TEST_F(XmiMidiTest, WriterRunningStatusAndFormatZero) {
  XMI_SetPropInt("MIDIType", 0);
  XMI_SetPropInt("Division", 96);
  Tracks.resize(3);
  Command a = Ev(0, 0x90, 60, 100), b = Ev(0, 0x91, 60, 100);
  // The flag only allows the status byte to be left out; the writer must still see the same status
  // in the event before.
  a.RunningStatus = b.RunningStatus = true;
  Tracks[1].Commands = {a, b, a, a, Meta(0, 0x2F)};
  Tracks[1].Commands[4].RunningStatus = true;
  core->FillTrackList();
  // Type 0 output takes the selected track, so the list is filled first and then entry 1 is
  // chosen.
  core->TrkCh.ItemIndex = 1;
  TXMIMemStream out;
  ASSERT_TRUE(core->WriteMIDI(out));
  Bytes want;
  // The header counts one track although Tracks has three. The 19 bytes are 4 + 4 + 4 + 3 + 4:
  // only the repeated 0x90 drops its status, and the meta event writes 0xFF despite its flag.
  want.str("MThd").u32be(6).u16be(0).u16be(1).u16be(96).str("MTrk").u32be(19);
  want.u8(0).u8(0x90).u8(60).u8(100).u8(0).u8(0x91).u8(60).u8(100).u8(0).u8(0x90).u8(60).u8(100);
  want.u8(0).u8(60).u8(100).u8(0).u8(0xFF).u8(0x2F).u8(0);
  EXPECT_EQ(out.Bytes(), want.data);
  EXPECT_TRUE(Logged("[*] Writing track 1..."));
  EXPECT_TRUE(Logged("[+] Wrote 19 bytes."));
}

TEST_F(XmiMidiTest, WritersFailWithoutTheirProperties) {
  Tracks.resize(1);
  TXMIMemStream out;
  EXPECT_FALSE(core->WriteMIDI(out));
  EXPECT_EQ(core->Log.back(), "[-] MIDI Type is not defined.");
  XMI_SetPropInt("MIDIType", 1);
  EXPECT_FALSE(core->WriteMIDI(out));
  EXPECT_EQ(core->Log.back(), "[-] Division is not defined.");
  // MIDIType is set by now, so the wrapped form fails on the missing Division too.
  EXPECT_FALSE(core->WriteRIFFMIDI(out));
}

TEST_F(XmiMidiTest, RiffMidiRoundTrip) {
  XMI_SetPropInt("MIDIType", 1);
  XMI_SetPropInt("Division", 96);
  Tracks.resize(1);
  Tracks[0].Commands = {Ev(0, 0xC0, 5), Meta(0, 0x2F)};  // 14 + 8 + 7 = 29 bytes of MIDI data
  TXMIMemStream out;
  ASSERT_TRUE(core->WriteRIFFMIDI(out));
  const std::vector<uint8_t>& b = out.Bytes();
  // The 20 bytes are the RIFF header with its form type, 12, and the data chunk header, 8.
  ASSERT_EQ(b.size(), 20u + 29u + 1u);
  EXPECT_EQ(b.back(), 0) << "odd data gets a pad byte";
  uint32_t riffSize = b[4] | b[5] << 8 | b[6] << 16 | uint32_t(b[7]) << 24;
  // The RIFF size includes the pad byte, 50 - 8 = 42, while the data chunk size below stays at the
  // true 29.
  EXPECT_EQ(riffSize, b.size() - 8);
  EXPECT_EQ(b[16], 29);

  // A DLS bank inside the form is reported; the tune reads back.
  Bytes riff(Bytes{});
  Bytes contents;
  // The slice leaves out the 20 header bytes and the pad, so the new chunk holds exactly the MIDI
  // data.
  contents.append(RiffChunk("data", Bytes().append(std::vector<unsigned char>(b.begin() + 20, b.end() - 1))));
  contents.append(RiffForm("DLS ", Bytes()));
  riff.append(RiffForm("RMID", contents));
  Tracks.clear();
  TXMIMemStream in = StreamOf(riff);
  ASSERT_TRUE(core->ReadRIFFMIDI(in));
  EXPECT_TRUE(Logged("[*] DLS instrument bank detected."));
  ASSERT_EQ(Tracks.size(), 1u);
  EXPECT_EQ(Tracks[0].Commands[0].Data1, 5);

  struct Bad {
    Bytes file;
    const char* line;
  };
  std::vector<Bad> bad;
  // The three files fail one step later each time: no RIFF chunk, a RIFF of another form, and the
  // right form without a data chunk.
  bad.push_back({Bytes().str("LIST").u32(4).str("INFO"), "[-] Error: No RIFF chunks found."});
  bad.push_back({RiffForm("WAVE", Bytes()), "[-] Error: RIFF RMID chunk not found."});
  bad.push_back({RiffForm("RMID", RiffChunk("junk", Bytes().u8(0))), "[-] Error: Data chunk not found."});
  for (Bad& x : bad) {
    TXMIMemStream s = StreamOf(x.file);
    EXPECT_FALSE(core->ReadRIFFMIDI(s));
    EXPECT_EQ(core->Log.back(), x.line);
  }
}

TEST_F(XmiMidiTest, ReadsMidiStreamFiles) {
  Bytes fmt;
  // The format chunk is 12 bytes long and its first word, 120, becomes the division.
  fmt.u16(120).fill(10);
  Bytes data;
  // One block starting at tick 0 with 32 bytes, which is four events of a 4-byte delta and a
  // 4-byte event word.
  data.u32(1).u32(0).u32(32);
  // The status is in the lowest byte, followed by the two data bytes: 0x90, 0x3C, 0x64.
  data.u32(5).u32(0x00643C90);   // note-on 60, 100
  // A top byte of 1 marks a tempo, with the value in the lower 24 bits. It is stored as a meta
  // event whose Data has the high byte first.
  data.u32(0).u32(0x01051615);   // tempo 0x051615
  data.u32(7).u32(0x00004000 | 0xE1);  // pitch bend: data1 0x40, data2 0
  data.u32(1).u32(0x02000000);   // unknown event word
  Bytes contents;
  contents.append(RiffChunk("fmt ", fmt)).append(RiffChunk("data", data));
  TXMIMemStream s = StreamOf(RiffForm("MIDS", contents));
  ASSERT_TRUE(core->ReadMIDS(s));
  EXPECT_EQ(Props(), "InitTempo=500000\nSMPTE=0\nDivision=120\nMIDIType=0\n");
  ASSERT_EQ(Tracks.size(), 1u);
  const std::vector<Command>& e = Tracks[0].Commands;
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].Ticks, 5u);
  EXPECT_EQ(e[0].Status, 0x90);
  EXPECT_EQ(e[0].Data2, 100);
  EXPECT_EQ(e[1].Status, 0xFF);
  EXPECT_EQ(e[1].Value, 0x051615u);
  EXPECT_EQ(e[1].Data, (std::vector<uint8_t>{0x05, 0x16, 0x15}));
  EXPECT_EQ(e[2].Value, 0x40u);
  // The unknown word still yields an event, with status 0, and it counts among the four.
  EXPECT_EQ(e[3].Status, 0);
  EXPECT_TRUE(Logged("[+] 4 events found."));

  Bytes small;
  // 2 + 9 = 11 bytes, one short of the format chunk used above.
  small.append(RiffChunk("fmt ", Bytes().u16(1).fill(9))).append(RiffChunk("data", data));
  TXMIMemStream s2 = StreamOf(RiffForm("MIDS", small));
  EXPECT_FALSE(core->ReadMIDS(s2));
  EXPECT_EQ(core->Log.back(), "[-] Error: Wrong format chunk size.");
  // A block size beyond the data stops at the end.
  Bytes lying;
  // The block claims almost 4 GB but holds one event of 8 bytes, and that one is still read.
  lying.u32(1).u32(0).u32(0xFFFFFFF0u).u32(1).u32(0x90);
  Bytes c3;
  c3.append(RiffChunk("fmt ", fmt)).append(RiffChunk("data", lying));
  TXMIMemStream s3 = StreamOf(RiffForm("MIDS", c3));
  ASSERT_TRUE(core->ReadMIDS(s3));
  EXPECT_EQ(Tracks[0].Commands.size(), 1u);
}
