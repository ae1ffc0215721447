// The AdLib-era and headerless music formats of the converter: instrument
// banks, Creative Music Files, ROL, AdLib MUS and IMS, SOP, HERAD (plain
// and packed), raw MIDI and SysEx data.
#include <random>

#include "sound/converter/xmi_bank.h"
#include "sound/converter/xmi_bytes.h"
#include "sound/converter/xmi_herad.h"
#include "support/music_formats.h"
#include "xmi_fixture.h"

using namespace xmitest;
using namespace testsupport;

namespace {

// Keeps an absent property apart from an empty one, a difference that the CMF title and instrument
// checks depend on.
std::string Prop(const std::string& key) {
  std::string v;
  return XMI_GetPropStr(key, v) ? v : "<missing>";
}

// The result of the load is not passed on. A file that cannot be read comes back as an empty
// vector, and the refused bank save below is checked that way.
std::vector<uint8_t> ReadFile(const std::string& name) {
  std::vector<uint8_t> b;
  XMI_LoadWholeFile(name, b);
  return b;
}

class AdlibFormatsTest : public XmiTest {
 protected:
  testsupport::TempDir dir;
  // The CMF, MUS and SysEx tests pick the track to write through this list index; -1 stands for no
  // selection.
  void SelectTrack(int t) { core->TrkCh.ItemIndex = t; }
};

// --- Banks ---------------------------------------------------------------

TEST_F(AdlibFormatsTest, BanksRefuseBadHeadersWithoutTouchingProperties) {
  // Name records follow a 28-byte header, so 27 bytes is one short of the smallest header. The
  // offset of the name list is at byte 12 of the file and that of the data list at byte 16.
  Bytes good = BnkFile({"piano", "bass"});
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"27 bytes", Bytes().fill(27)},
      {"version 2", BnkFile({"piano"}, 2)},
      {"blank in the signature", BnkFile({"piano"}, 1, "ADLIB ")},
      {"name list at the end", Bytes(good).patch32(12, uint32_t(good.size()))},
      {"data list one byte short", [&] {
         // Only the last instrument record is incomplete, yet the whole bank must be refused
         // rather than loaded up to that point.
         Bytes b = good;
         b.data.pop_back();
         return b;
       }()},
  };
  for (const Case& c : cases) {
    // Starting from an empty set makes the count of 0 below prove that a refused file wrote no
    // property at all, not even for the rows before the fault.
    SongProperties.Clear();
    EXPECT_FALSE(XMI_LoadBNK(dir.write("x.bnk", c.file.data))) << c.what;
    EXPECT_EQ(SongProperties.Count(), 0u) << c.what;
  }
  EXPECT_TRUE(XMI_LoadBNK(dir.write("x.bnk", good.data)));
  EXPECT_EQ(Prop("BNK_Name#1"), "bass");
  EXPECT_EQ(Prop("BNK_Chan#1"), "7");
}

TEST_F(AdlibFormatsTest, BnkSaveSortsTheNameListAndKeepsTheDataOrder) {
  // The names are out of order on purpose, and each row's data is filled with its own number, 10 +
  // k, so that a mix-up of names and data shows.
  const char* names[] = {"b", "A", "c"};
  for (size_t k = 0; k < 3; k++) {
    XMI_SetPropInt(XMI_Key("BNK_Idx#", k), int64_t(k));
    XMI_SetPropStr(XMI_Key("BNK_Name#", k), names[k]);
    XMI_SetPropBytes(XMI_Key("BNK_Data#", k), std::vector<uint8_t>(28, uint8_t(10 + k)));
  }
  const std::string file = dir.file("s.bnk");
  ASSERT_TRUE(XMI_SaveBNK(file));
  std::vector<uint8_t> b = ReadFile(file);
  // 28 header bytes, then 12 per name record and 30 per data record: 28 + 36 + 90 = 154.
  ASSERT_EQ(b.size(), 28u + 3 * 12 + 3 * 30);
  EXPECT_EQ(std::string(b.begin() + 2, b.begin() + 8), "ADLIB-");
  const char* order[] = {"A", "b", "c"};
  // The sorted names point back at their data rows: "A" was row 1, "b" row 0 and "c" row 2.
  // Sorting the names without these indexes would give instruments the wrong sounds.
  const int idx[] = {1, 0, 2};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(b[size_t(28 + 12 * i)], idx[i]);
    // In a name record the index comes first and the text starts at byte 3.
    EXPECT_EQ(char(b[size_t(28 + 12 * i + 3)]), order[i][0]);
  }
  const size_t data = b[16] | (b[17] << 8);
  // Two bytes precede the 28 instrument bytes of each data record, hence the + 2. The data rows
  // stay in property order.
  for (int k = 0; k < 3; k++) EXPECT_EQ(b[data + size_t(30 * k) + 2], 10 + k);

  // With no bank rows the save fails and leaves nothing to read at that path.
  SongProperties.Clear();
  EXPECT_FALSE(XMI_SaveBNK(dir.file("none.bnk")));
  EXPECT_TRUE(ReadFile(dir.file("none.bnk")).empty());
}

TEST_F(AdlibFormatsTest, SndBanksCheckTheDataOffsetAndSaveUpToTheFirstGap) {
  // A six-byte header and two nine-byte names put the data at 24. A stated offset of 25 is
  // refused.
  EXPECT_FALSE(XMI_LoadSND(dir.write("a.snd", SndFile({"x", "y"}, 6 + 9 * 2 + 1).data)));
  // A nine-character name has no terminating zero and reads back whole.
  ASSERT_TRUE(XMI_LoadSND(dir.write("a.snd", SndFile({"ninechars", "y"}).data)));
  EXPECT_EQ(Prop("SND_Name#0"), "ninechars");
  std::vector<uint16_t> words(28);
  XMI_GetPropWords("SND_Data#1", words);
  // The last word of the second row is right only if both the row size and the 28-word length were
  // kept.
  EXPECT_EQ(words[27], 1027);

  // Rows 2 and 3 both get names, but only row 3 gets data. Row 3 is therefore complete and still
  // left out of the saved file, because the save stops at row 2.
  for (size_t i = 2; i < 4; i++) XMI_SetPropStr(XMI_Key("SND_Name#", i), "n");
  XMI_SetPropWords("SND_Data#3", std::vector<uint16_t>(28, 1));
  ASSERT_TRUE(XMI_SaveSND(dir.file("b.snd")));
  std::vector<uint8_t> b = ReadFile(dir.file("b.snd"));
  EXPECT_EQ(b[2], 2);  // the missing data row 2 ends the bank
  // Each instrument takes 9 name bytes and 28 two-byte words, 65 bytes in all.
  EXPECT_EQ(b.size(), 6u + 65 * 2);
  SongProperties.Clear();
  ASSERT_TRUE(XMI_LoadSND(dir.file("b.snd")));
  EXPECT_EQ(Prop("SND_Name#0"), "ninechars");
}

// --- Creative Music Files ------------------------------------------------

TEST_F(AdlibFormatsTest, CmfHeaderErrorsAndWarnings) {
  // Four signature bytes and 31 zeros make 35 bytes, too short for a header.
  Bytes b = Bytes().str("CTMF").fill(31);
  TXMIMemStream s35(b.data);
  EXPECT_FALSE(core->ReadCMF(s35));
  EXPECT_TRUE(Logged("[-] Error: Wrong file size."));

  // Version 1.0 without instruments.
  Bytes v10 = CmfFile(0x0100, 0, 0, 0, 3);
  // With a music offset of 0 the read still succeeds. It gives no track and a warning, and the
  // tempo property, which this version does not carry, reads as 0.
  TXMIMemStream s1(v10.data);
  ASSERT_TRUE(core->ReadCMF(s1));
  EXPECT_EQ(Prop("CMF_Tempo"), "0");
  EXPECT_EQ(Prop("CMF_Inst#0"), "<missing>");
  EXPECT_EQ(Prop("Division"), "96");
  EXPECT_TRUE(Logged("[*] Warning: Track data is missing."));
  EXPECT_TRUE(Tracks.empty());

  // Two instruments cut after 20 bytes, and a title offset at the file end.
  Bytes cut = CmfFile(0x0101, 40, 0, 0, 2);
  // An instrument takes 16 bytes, so the 20 bytes fill the first and give the second only 17 to
  // 20. The rest of the second is padded with zeros instead of being dropped.
  for (int i = 0; i < 20; i++) cut.u8(uint8_t(i + 1));
  // Byte 14 is the low byte of the title offset. The file is 60 bytes long here, so one byte is
  // enough and the offset points just past the last byte.
  cut.data[14] = uint8_t(cut.size());
  TXMIMemStream s2(cut.data);
  ASSERT_TRUE(core->ReadCMF(s2));
  EXPECT_TRUE(Logged("[*] Warning: Instrument section is truncated."));
  EXPECT_TRUE(Logged("[*] Warning: Title string is out of file."));
  EXPECT_EQ(Prop("CMF_Inst#1"), "17 18 19 20 0 0 0 0 0 0 0 0 0 0 0 0 ");
  EXPECT_EQ(Prop("CMF_Title"), "");

  // Instruments that start past the end of the file are all zero.
  Bytes past = CmfFile(0x0101, 200, 0, 0, 2);
  TXMIMemStream s3(past.data);
  // The count of 2 still decides how many rows are made, so row 2 must stay absent.
  ASSERT_TRUE(core->ReadCMF(s3));
  EXPECT_EQ(Prop("CMF_Inst#0"), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
  EXPECT_EQ(Prop("CMF_Inst#1"), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
  EXPECT_EQ(Prop("CMF_Inst#2"), "<missing>");
}

TEST_F(AdlibFormatsTest, CmfMusicEndsAtTheNextTextAndWritesBackTextsFirst) {
  // The music starts at 40 and has no end-of-track event. The title offset, set to 48 below, is
  // the only thing that tells the reader where the events stop.
  Bytes b = CmfFile(0x0101, 0, 40, 0, 0);
  b.u8(0).u8(0x90).u8(60).u8(100).u8(0x10).u8(0x80).u8(60).u8(0);
  const uint16_t title = uint16_t(b.size());
  b.str("Song").u8(0);
  b.data[14] = uint8_t(title);
  TXMIMemStream s(b.data);
  ASSERT_TRUE(core->ReadCMF(s));
  ASSERT_EQ(Tracks.size(), 1u);
  EXPECT_EQ(Tracks[0].Title, "Song");
  EXPECT_EQ(Tracks[0].Commands.size(), 2u);  // the title's bytes are no events
  EXPECT_TRUE(Logged("[+] 2 events found."));

  SelectTrack(0);
  TXMIMemStream out;
  ASSERT_TRUE(core->WriteCMF(out));
  const std::vector<uint8_t>& w = out.Bytes();
  ASSERT_EQ(w[14] | (w[15] << 8), 40);  // texts right after the 40-byte header
  EXPECT_EQ(std::string(w.begin() + 40, w.begin() + 44), "Song");
  // "Song" and its terminating zero take five bytes after the header at 40, so the music offset
  // moves to 45.
  EXPECT_EQ(w[8] | (w[9] << 8), 45);
  // The table of channels in use starts at byte 20, one byte per channel.
  EXPECT_EQ(w[20], 1);  // channel 0 has a note-on
  EXPECT_EQ(w[21], 0);

  // 256 is version 0x0100. Without a title or events only the header is written, and the low byte
  // of the music offset is 0 as the sign that there is no music.
  XMI_SetPropInt("CMF_Version", 256);
  XMI_DeleteProp("CMF_Title");
  Tracks[0].Commands.clear();
  TXMIMemStream v10;
  ASSERT_TRUE(core->WriteCMF(v10));
  EXPECT_EQ(v10.Size(), 37u);
  EXPECT_EQ(v10.Bytes()[8], 0);

  // A property that the header needs has no default: the write returns false and logs which one is
  // missing.
  XMI_DeleteProp("CMF_TicksPerSecond");
  TXMIMemStream partial;
  EXPECT_FALSE(core->WriteCMF(partial));
  EXPECT_TRUE(Logged("[-] Ticks Per Second is not defined."));
}

// --- ROL -------------------------------------------------------------------

TEST_F(AdlibFormatsTest, RolReadsLeadingRestsIntoTheFirstDeltaAndWritesThemBack) {
  // A file that holds just the header is accepted without tracks, and a bank that cannot be found
  // is only reported. The path is passed in because the bank is searched for in the song's folder.
  TXMIMemStream header(RolHeader().data);
  ASSERT_TRUE(core->ReadROL(header, dir.file("song.rol")));
  EXPECT_TRUE(Tracks.empty());
  EXPECT_TRUE(Logged("[*] Instrument bank file not found."));

  Bytes file = RolFile();
  TXMIMemStream s(file.data);
  ASSERT_TRUE(core->ReadROL(s, dir.file("song.rol")));
  // One tempo track and four tracks for each of 11 voices: 1 + 4 * 11 = 45. Voice v has its notes
  // in track 1 + 4 * v and its timbres in the track after that.
  ASSERT_EQ(Tracks.size(), 45u);
  EXPECT_EQ(Prop("InitTempo"), "15000000");
  EXPECT_EQ(Prop("Division"), "120");
  const std::vector<Command>& voice = Tracks[1].Commands;
  ASSERT_EQ(voice.size(), 3u);  // two notes and the closing rest
  // The deltas spell out the file's durations: a rest of 2, a first note of 4 and a second of 6.
  // The length of a note therefore stands in the delta of the event after it, and without the
  // closing rest the last length would be lost.
  EXPECT_EQ(voice[0].Ticks, 2u);
  EXPECT_EQ(voice[0].Data1, 60);
  EXPECT_EQ(voice[1].Ticks, 4u);
  EXPECT_EQ(voice[2].Data1, 0);
  EXPECT_EQ(voice[2].Ticks, 6u);
  EXPECT_TRUE(Tracks[5].Commands.empty());  // voice 1: total 0, no closing rest
  ASSERT_EQ(Tracks[2].Commands.size(), 1u);
  EXPECT_EQ(Tracks[2].Commands[0].Length, 13u);
  ASSERT_EQ(Tracks[0].Commands.size(), 1u);
  EXPECT_EQ(Tracks[0].Commands[0].Ticks, 8u);

  TXMIMemStream out;
  // The return value is left unchecked, since the song has no bank to save along with it. The
  // bytes and the log line are what count here.
  core->WriteROL(out, dir.file("out.rol"));
  // The same file, with the counters filled in: voice 0's total, one timbre
  // event of voice 0 and one tempo event.
  Bytes want = file;
  // A table of two-byte counters starts at byte 54, in the order of the 45 tracks grouped by kind:
  // 11 voices, then the timbres from index 11, with the tempo last at index 44. The voice total is
  // 2 + 4 + 6 = 12.
  want.data[54] = 12;
  want.data[54 + 2 * 11] = 1;
  want.data[54 + 2 * 44] = 1;
  EXPECT_EQ(out.Bytes(), want.data);
  EXPECT_TRUE(Logged("[-] Failed to save instrument bank file."));  // the song has no bank rows
}

TEST_F(AdlibFormatsTest, RolLooksForItsOwnBankBeforeTheStandardOneAndRefusesCutTracks) {
  // The standard bank is there for both reads. The song's own bank appears only before the second,
  // so the change of name shows which of the two is tried first.
  dir.write("standard.bnk", BnkFile({"std"}).data);
  Bytes file = RolFile();
  TXMIMemStream a(file.data);
  ASSERT_TRUE(core->ReadROL(a, dir.file("song.rol")));
  EXPECT_EQ(Prop("BNK_Name#0"), "std");
  dir.write("song.bnk", BnkFile({"own"}).data);
  TXMIMemStream b(file.data);
  ASSERT_TRUE(core->ReadROL(b, dir.file("song.rol")));
  EXPECT_EQ(Prop("BNK_Name#0"), "own");

  // The missing byte belongs to the last track, so the 44 tracks before it read without trouble
  // and the file is refused all the same.
  Bytes cut = file;
  cut.data.resize(cut.size() - 1);
  TXMIMemStream c(cut.data);
  EXPECT_FALSE(core->ReadROL(c, dir.file("song.rol")));
  EXPECT_TRUE(Logged("[-] Error: Unexpected end of file in track 44."));
}

// --- AdLib MUS and IMS -----------------------------------------------------

TEST_F(AdlibFormatsTest, MusEventsReadWithDelaysRunningStatusAndRepairs) {
  Bytes ev;
  // Each 0xF8 adds 240 ticks to the delay and the next smaller byte ends it: 240 + 240 + 20 = 500.
  ev.u8(0xF8).u8(0xF8).u8(0x14).u8(0xA3).u8(0x40);         // delay 500, volume
  // Counted from the start of the event data, the velocity 0x90 is byte 11, the offset named in
  // the log. It is taken as a velocity limited to 127 and not as a new status byte.
  ev.u8(0x00).u8(0x90).u8(0x3C).u8(0x7F).u8(0x00).u8(0x3E).u8(0x90);  // running status, velocity 0x90
  ev.u8(0x00).u8(0xF0).u8(0x7F).u8(0x00).u8(0x01).u8(0x00).u8(0xF7);
  // This SysEx has no 0xF7 before the data ends. Its three bytes are kept and the read still
  // succeeds.
  ev.u8(0x00).u8(0xF0).u8(0x7F).u8(0x00).u8(0x01);
  // The header claims 999 ticks while the events add up to 500, which gives a warning only.
  TXMIMemStream s(MusFile(ev, 999, 0).data);
  FileKind = "mus";
  ASSERT_TRUE(core->ReadMUS(s, dir.file("tune.mus")));
  const std::vector<Command>& e = Tracks[0].Commands;
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].Ticks, 500u);
  EXPECT_EQ(e[0].Status, 0xA3);
  EXPECT_EQ(e[0].Data1, 64);
  // A volume event has one data byte, and the reader puts it into both data fields.
  EXPECT_EQ(e[0].Data2, 64);
  EXPECT_TRUE(e[2].RunningStatus);
  EXPECT_EQ(e[2].Data2, 127);
  EXPECT_TRUE(Logged("[-] Error: Parameter greater than 127 at offset 11."));
  EXPECT_EQ(e[3].Length, 5u);
  EXPECT_EQ(e[4].Length, 3u);
  EXPECT_TRUE(Logged("[-] Error: Incomplete event data (end of track reached)."));
  EXPECT_TRUE(Logged("[*] Warning: Defined number of ticks in the header doesn't correspond actual number of ticks."));
  EXPECT_EQ(Prop("InitTempo"), "250000");

  SelectTrack(0);
  // Writing as IMS adds the instrument name section after the events, so the size below is checked
  // as a lower bound.
  SongKind = "ims";
  TXMIMemStream out;
  ASSERT_TRUE(core->WriteMUS(out, dir.file("o.ims")));
  const std::vector<uint8_t>& w = out.Bytes();
  Bytes want;
  want.u8(0xF8).u8(0xF8).u8(0x14).u8(0xA3).u8(0x40);
  // The repaired velocity is what gets written, so the file made here no longer has the byte above
  // 127.
  want.u8(0x00).u8(0x90).u8(0x3C).u8(0x7F).u8(0x00).u8(0x3E).u8(0x7F);  // no second status byte
  want.u8(0x00).u8(0xF0).u8(0x7F).u8(0x00).u8(0x01).u8(0x00).u8(0xF7);
  want.u8(0x00).u8(0xF0).u8(0x7F).u8(0x00).u8(0x01).u8(0xF7);  // the missing end byte added
  ASSERT_GE(w.size(), 70 + want.size());
  EXPECT_EQ(std::vector<uint8_t>(w.begin() + 70, w.begin() + 70 + long(want.size())), want.data);
  // The events begin after a 70-byte header. Their size, 5 + 7 + 7 + 6 = 25 bytes, stands at byte
  // 42.
  EXPECT_EQ(w[42], want.size());
  // Each 0xF8 counts as a command of its own, so the count is higher than the number of events in
  // the track.
  EXPECT_EQ(w[46], 5 + 2);  // five events, two 0xF8 bytes
  // The instrument name section opens with 0x7777, directly after the last event.
  EXPECT_EQ(w[70 + want.size()], 0x77);
}

TEST_F(AdlibFormatsTest, MusExcessDataBankSearchAndImsNames) {
  Bytes ev;
  ev.u8(0).u8(0xFC);
  Bytes mus = MusFile(ev, 0, 1, 0);
  Bytes names;
  // A section with one name. The same bytes are excess data to the MUS reader and the instrument
  // section to the IMS reader; FileKind decides which.
  names.u16(0x7777).u16(1).fixed("organ", 9).u8(1);
  mus.append(names);
  // The name has nothing in common with the song's, so this bank is found only by the search
  // through the folder.
  dir.write("BANKS.SND", SndFile({"lead"}).data);
  FileKind = "mus";
  TXMIMemStream s(mus.data);
  ASSERT_TRUE(core->ReadMUS(s, dir.file("tune.mus")));
  EXPECT_TRUE(Logged("[*] Warning: File has some excess data."));
  EXPECT_EQ(Prop("SND_Name#0"), "lead");
  EXPECT_TRUE(Logged("[*] Loaded instrument bank: " + dir.file("BANKS.SND")));
  EXPECT_EQ(Prop("InitTempo"), "250000");
  // The file stores zero ticks per beat. The property keeps that zero, and the tempo still comes
  // out as a usable value.
  EXPECT_EQ(Prop("MUS_TicksPerBeat"), "0");
  // The song's own bank in other letter case wins over the folder's banks.
  dir.write("TUNE.Snd", SndFile({"own"}).data);
  TXMIMemStream s2(mus.data);
  ASSERT_TRUE(core->ReadMUS(s2, dir.file("tune.mus")));
  EXPECT_EQ(Prop("SND_Name#0"), "own");

  // Clears the bank rows of the reads above. Otherwise the "<missing>" check for SND_Name#0 would
  // find "own" instead of proving that an IMS song loads no SND bank, although the folder still
  // has two.
  SongProperties.Clear();
  FileKind = "ims";
  TXMIMemStream s3(mus.data);
  ASSERT_TRUE(core->ReadMUS(s3, dir.file("tune.ims")));
  EXPECT_FALSE(Logged("[-] Instrument section not found."));
  EXPECT_EQ(Prop("IMS_Name#0"), "organ");
  EXPECT_EQ(Prop("SND_Name#0"), "<missing>");

  // The file is read again in each pass to restore the property deleted in the pass before, so
  // exactly one of the four is missing at each write.
  for (const char* key : {"MUS_TicksPerBeat", "MUS_Percussive", "MUS_PitchBendRange", "MUS_BasicTempo"}) {
    TXMIMemStream s4(mus.data);
    ASSERT_TRUE(core->ReadMUS(s4, dir.file("tune.ims")));
    XMI_DeleteProp(key);
    TXMIMemStream out;
    EXPECT_FALSE(core->WriteMUS(out, dir.file("o.ims"))) << key;
  }
}

// --- SOP -----------------------------------------------------------------

TEST_F(AdlibFormatsTest, SopReadsOpcodesOntoChannelsAndWritesThemBack) {
  Bytes t0;
  // An event is a two-byte delta, an opcode and its data. A note carries its own duration, which
  // becomes Length, so no note-off event is made.
  t0.u16(0).u8(2).u8(60).u16(96);  // note with duration 96
  // Panning is a small code in the file and a 0 to 127 value in the track: code 1 turns into 64.
  t0.u16(5).u8(7).u8(1);           // panning centre
  t0.u16(0).u8(6).u8(3);
  t0.u16(0).u8(9);                 // unknown opcode: status 0
  // The last of the 19 tracks is the control track, whatever its index; the 18 before it are
  // voices.
  std::vector<Bytes> tracks(19);
  tracks[0] = t0;
  tracks[17].u16(0).u8(4).u8(100);
  tracks[18].u16(0).u8(3).u8(50);  // control track
  TXMIMemStream s(SopFile(tracks, 0).data);
  ASSERT_TRUE(core->ReadSOP(s));
  ASSERT_EQ(Tracks.size(), 19u);
  EXPECT_EQ(Tracks[0].Title, "f.sop");
  EXPECT_EQ(Prop("InitTempo"), "500000");
  EXPECT_EQ(Prop("SOP_Data#2"), "<missing>");  // types 12 and 11 hold no data
  EXPECT_EQ(Prop("SOP_LName#2"), "long c");
  const std::vector<Command>& e = Tracks[0].Commands;
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].Length, 96u);
  EXPECT_EQ(e[1].Data2, 64);
  EXPECT_EQ(e[3].Status, 0);
  // Channels wrap at 16, so track 17 lands on channel 1. The control track does not follow that
  // rule: 18 would give channel 2, but it gets channel 0.
  EXPECT_EQ(Tracks[17].Commands[0].Status, 0xB1);
  EXPECT_EQ(Tracks[18].Commands[0].Status, 0xB0);
  EXPECT_TRUE(Logged("[*] Warning: Actual event count differs from stored."));

  // Track 2 is now the last and so takes over the role of control track. Track 1 is filled with
  // two events that the format cannot hold as they are.
  Tracks.resize(3);
  Tracks[1].Commands = {Ev(0, 0xB1, 10, 100), Ev(0, 0x81, 62, 0)};
  TXMIMemStream out;
  ASSERT_TRUE(core->WriteSOP(out));
  const std::vector<uint8_t>& w = out.Bytes();
  EXPECT_EQ(w[73], 2);  // three tracks: the third is the control track
  TXMIMemStream back(w);
  ASSERT_TRUE(core->ReadSOP(back));
  EXPECT_EQ(Tracks[0].Commands[0].Length, 96u);
  EXPECT_EQ(Tracks[1].Commands[0].Data2, 64);                      // 100 wrote as "centre"
  EXPECT_EQ(Tracks[1].Commands[1].Status, 0xB1);                   // a note-off became a special event
  // The note number survives in the second data byte, so the event is changed but not dropped.
  EXPECT_EQ(Tracks[1].Commands[1].Data2, 62);

  TXMIMemStream bad(SopFile(tracks, 120, 2).data);
  EXPECT_FALSE(core->ReadSOP(bad));
  EXPECT_TRUE(Logged("[-] Error: Unknown file version."));
}

// --- HERAD ---------------------------------------------------------------

TEST_F(AdlibFormatsTest, HeradHeaderChecks) {
  // Track offsets count from byte 2 of the file, so 50 means byte 52, right behind the header. The
  // instrument offset of 52 equals the file size, which is allowed and means that there are no
  // instruments.
  TXMIMemStream empty(HeradHeader(52, {50}).data);
  ASSERT_TRUE(core->ReadHERAD(empty));
  ASSERT_EQ(Tracks.size(), 1u);
  EXPECT_TRUE(Tracks[0].Commands.empty());
  EXPECT_EQ(Prop("MIDIType"), "0");
  EXPECT_EQ(Prop("HERAD_V2"), "0");
  EXPECT_EQ(Prop("HERAD_TmpIdx"), "<missing>");

  struct Case {
    Bytes file;
    const char* line;
  } cases[] = {
      {HeradHeader(52, {}), "[-] Error: Wrong first track offset."},
      {HeradHeader(52, {51}), "[-] Error: Wrong first track offset."},
      {HeradHeader(52, {40}), "[-] Error: Wrong track offset."},
      {HeradHeader(52, {50, 0, 50}), "[-] Error: Unexpected track offset after last track."},
      {HeradHeader(0, {50}), "[-] Error: Incorrect offset / file size."},
      {HeradHeader(53, {50}), "[-] Error: Incorrect offset / file size."},
      {Bytes().fill(51), "[-] Error: Wrong file size."},
  };
  for (Case& c : cases) {
    // Several cases expect the same line, so a line left over from the case before could hide a
    // missing one.
    core->Log.clear();
    TXMIMemStream s(c.file.data);
    EXPECT_FALSE(core->ReadHERAD(s)) << c.line;
    EXPECT_TRUE(Logged(c.line)) << LogText();
  }
}

TEST_F(AdlibFormatsTest, HeradTracksChannelsEndOfTrackAndSpeed) {
  // Tracks 0..15 with instruments: each one note, then 0xFF and trailing bytes.
  std::vector<uint16_t> slots;
  Bytes body;
  for (int k = 0; k < 16; k++) {
    // 52 header bytes less the two that offsets do not count give 50 for the first track.
    slots.push_back(uint16_t(50 + body.size()));
    // The channel nibble 5 is there to be ignored: the reader takes the channel from the track's
    // index. 0xE0 has a single data byte in this format, and the reader stores it in Data2.
    body.u8(0).u8(0x95).u8(60).u8(100).u8(0).u8(0xE0).u8(0x50).u8(0).u8(0xFF);
    if (k == 0) body.u8(1).u8(2).u8(3);
  }
  // Unlike the track slots, the instrument offset counts from the start of the file, hence 52 and
  // not 50.
  Bytes file = HeradHeader(uint16_t(52 + body.size()), slots, 0x0180);
  file.append(body);
  Bytes inst;
  inst.u8(1).fill(39, 7);
  file.append(inst);
  TXMIMemStream s(file.data);
  ASSERT_TRUE(core->ReadHERAD(s));
  ASSERT_EQ(Tracks.size(), 16u);
  // Channel 9 is skipped, so track 9 plays on channel 10, and track 15 would be 16 and wraps to
  // channel 0.
  EXPECT_EQ(Tracks[9].Commands[0].Status, 0x9A);
  EXPECT_EQ(Tracks[15].Commands[0].Status, 0x90);
  EXPECT_EQ(Tracks[0].Commands[1].Data2, 0x50);
  // The end event remembers how many bytes followed the 0xFF, so that the writer can keep the
  // track's length.
  EXPECT_EQ(Tracks[0].Commands[2].Value, 3u);
  // The high byte of 0x0180 is the whole part and the low byte counts 256ths: 1 + 128/256 = 1.5.
  // The tempo below grows in proportion to it.
  EXPECT_EQ(Prop("HERAD_Speed"), "1.5");
  EXPECT_EQ(Prop("InitTempo"), std::to_string(XMI_Round(1.5 * 500000 * 48 / 203)));
  EXPECT_EQ(Prop("HERAD_V2"), "1");
  EXPECT_EQ(Prop("MIDIType"), "1");

  TXMIMemStream out;
  ASSERT_TRUE(core->WriteHERAD(out));
  const std::vector<uint8_t>& w = out.Bytes();
  EXPECT_EQ(w[50] | (w[51] << 8), 0x0180);
  // Track 0 keeps its channel nibble and its trailing bytes as four 0xFF.
  EXPECT_EQ(std::vector<uint8_t>(w.begin() + 52, w.begin() + 52 + 12),
            (std::vector<uint8_t>{0, 0x90, 60, 100, 0, 0xE0, 0x50, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Slot 1 is at byte 4, and the + 2 turns its offset into a file position. The byte after that
  // position is the status, since the delta of 0 takes one byte.
  const size_t t1 = size_t(w[4] | (w[5] << 8)) + 2;
  EXPECT_EQ(w[t1 + 1], 0x90);  // channel nibble 0 on every later track
  // The single instrument takes 40 bytes and ends the file, so the offset in the first two bytes
  // is the file size less 40.
  EXPECT_EQ(w[0] | (w[1] << 8), w.size() - 40);
}

TEST_F(AdlibFormatsTest, HeradKeeps21TracksAndCutsTracksPastTheFile) {
  // Four more tracks than the format has slots for. The surplus is reported and left out, and the
  // write still succeeds.
  Tracks.assign(25, Chunk{});
  for (Chunk& c : Tracks) c.Commands = {Ev(0, 0x90, 60, 100)};
  TXMIMemStream out;
  ASSERT_TRUE(core->WriteHERAD(out));
  EXPECT_TRUE(Logged("[*] Writing track 20..."));
  EXPECT_TRUE(Logged("[*] Warning: Track 21 left out: the format holds 21 tracks."));
  TXMIMemStream back(out.Bytes());
  ASSERT_TRUE(core->ReadHERAD(back));
  EXPECT_EQ(Tracks.size(), 21u);

  // Track 0 runs to the next slot + 2, one byte past the end of the file;
  // track 1 would end at the instrument offset, before it starts.
  Bytes file = HeradHeader(57, {50, 56});
  // These five bytes bring the file to 57. Track 0 starts at 52 and would end at 56 + 2 = 58, and
  // track 1 starts at 58 and would end at 57.
  file.u8(0).u8(0x90).u8(60).u8(1).u8(0);
  TXMIMemStream cut(file.data);
  core->Log.clear();
  ASSERT_TRUE(core->ReadHERAD(cut)) << LogText();
  EXPECT_TRUE(Logged("[*] Warning: Track 0 reaches past the end of the file and is cut.")) << LogText();
  EXPECT_TRUE(Logged("[*] Warning: Track 1 has a negative length and is read as empty."));
  EXPECT_EQ(Tracks[0].Commands[0].Data1, 60);
}

TEST_F(AdlibFormatsTest, HsqAndSqxUnpack) {
  // The header states 4 unpacked and 10 packed bytes, and its six bytes add up to 0xAB. The flag
  // word 0x0011, read from its lowest bit, gives one literal 0x41 and a copy of three bytes from
  // distance 1 (0xFF is -1). Source and target overlap, so the copy has to go byte by byte.
  std::vector<uint8_t> hsq = {0x04, 0x00, 0x00, 0x0A, 0x00, 0x9D, 0x11, 0x00, 0x41, 0xFF};
  ASSERT_TRUE(HSQ_Detect(hsq));
  std::string error;
  ASSERT_TRUE(HSQ_Unpack(hsq, error)) << error;
  EXPECT_EQ(hsq, (std::vector<uint8_t>{0x41, 0x41, 0x41, 0x41}));

  // One less in the sixth byte makes the sum 0xAA, which is enough for the data not to be taken as
  // HSQ.
  std::vector<uint8_t> wrongSum = {0x04, 0x00, 0x00, 0x0A, 0x00, 0x9C, 0x11, 0x00, 0x41, 0xFF};
  EXPECT_FALSE(HSQ_Detect(wrongSum));

  // Two literals come first, then a copy from distance 2 (0xFE is -2) yields four more bytes out
  // of the two that exist. The three zeros at the end hold the end marker.
  std::vector<uint8_t> sqx = {0x00, 0x00, 0x00, 0x01, 0x02, 0x04, 0xD4, 0x00, 0x41, 0x42, 0xFE, 0x00, 0x00, 0x00};
  ASSERT_TRUE(SQX_Detect(sqx));
  ASSERT_TRUE(SQX_Unpack(sqx, error)) << error;
  EXPECT_EQ(sqx, (std::vector<uint8_t>{0x41, 0x42, 0x41, 0x42, 0x41, 0x42}));

  // Packed streams cut before their end fail with a line.
  std::vector<uint8_t> shortHsq = {0x10, 0x00, 0x00, 0x08, 0x00, 0x93, 0x11, 0x00};
  ASSERT_TRUE(HSQ_Detect(shortHsq));
  EXPECT_FALSE(HSQ_Unpack(shortHsq, error));
  std::vector<uint8_t> shortSqx = {0x00, 0x00, 0x00, 0x01, 0x02, 0x04, 0xD4, 0x00, 0x41};
  EXPECT_FALSE(SQX_Unpack(shortSqx, error));
  EXPECT_EQ(error, "[-] Error: SQX data ends before its end marker.");
}

// --- Raw MIDI and SysEx ----------------------------------------------------

TEST_F(AdlibFormatsTest, SysExAndRawData) {
  // Bytes before the first 0xF0 are skipped. The second message is open at the end of the file and
  // is closed with an added 0xF7, which makes its length 3.
  std::vector<uint8_t> syx = {0x01, 0xF0, 0x43, 0x10, 0xF7, 0xF0, 0x7E, 0x00};
  TXMIMemStream s(syx);
  ASSERT_TRUE(core->ReadSysEx(s));
  ASSERT_EQ(Tracks[0].Commands.size(), 2u);
  EXPECT_EQ(Tracks[0].Commands[0].Data, (std::vector<uint8_t>{0x43, 0x10, 0xF7}));
  EXPECT_EQ(Tracks[0].Commands[1].Length, 3u);
  EXPECT_EQ(Prop("Division"), "96");
  // An event without data still has to leave as a complete message, 0xF0 0xF7.
  Tracks[0].Commands.push_back(Ev(0, 0xF0));
  SelectTrack(0);
  TXMIMemStream out;
  ASSERT_TRUE(core->WriteSysEx(out));
  EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0xF0, 0x43, 0x10, 0xF7, 0xF0, 0x7E, 0x00, 0xF7, 0xF0, 0xF7}));

  // Data without a single 0xF0 is no error: the read succeeds and gives one empty track.
  std::vector<uint8_t> none = {1, 2, 3};
  TXMIMemStream n(none);
  ASSERT_TRUE(core->ReadSysEx(n));
  EXPECT_TRUE(Tracks[0].Commands.empty());
  EXPECT_TRUE(Logged("[+] 0 events found."));

  // Two notes, the second with running status. The base kind decides how the bytes are parsed: as
  // XMI they give no events, as MIDI they give two.
  std::vector<uint8_t> raw = {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3C, 0x00};
  BaseKind = "xmi";
  TXMIMemStream r1(raw);
  ASSERT_TRUE(core->ReadRaw(r1));
  EXPECT_TRUE(Tracks[0].Commands.empty());
  BaseKind = "mid";
  TXMIMemStream r2(raw);
  ASSERT_TRUE(core->ReadRaw(r2));
  ASSERT_EQ(Tracks[0].Commands.size(), 2u);
  TXMIMemStream rawOut;
  ASSERT_TRUE(core->WriteRaw(rawOut));
  // Byte equality also shows that the omitted status byte is not written out.
  EXPECT_EQ(rawOut.Bytes(), raw);
}

// --- Damaged images ------------------------------------------------------

TEST_F(AdlibFormatsTest, DamagedImagesOfEveryKindNeverReadPastTheirBytes) {
  // Each sample starts out as a small image of its kind, so that damage to it can reach the code
  // behind the header checks.
  std::vector<std::pair<std::string, Bytes>> samples;
  samples.push_back({"cmf", [] {
                       Bytes b = CmfFile(0x0101, 40, 56, 0, 1);
                       b.fill(16, 3).u8(0).u8(0x90).u8(60).u8(100).u8(0x10).u8(0xFF).u8(0x2F).u8(0);
                       return b;
                     }()});
  samples.push_back({"rol", RolFile()});
  Bytes musEv;
  musEv.u8(0).u8(0x90).u8(60).u8(100).u8(0xF8).u8(0x10).u8(0xFF).u8(0x03).u8(2).str("ab").u8(0).u8(0xFC);
  samples.push_back({"mus", MusFile(musEv, 0, 0)});
  Bytes t0;
  t0.u16(0).u8(2).u8(60).u16(96).u16(1).u8(4).u8(100);
  samples.push_back({"sop", SopFile({t0, t0})});
  Bytes herad = HeradHeader(60, {50});
  herad.u8(0).u8(0x90).u8(60).u8(100).u8(0x81).u8(0x00).u8(0xE0).u8(1).u8(0xFF).u8(0);
  herad.fill(40, 1);
  samples.push_back({"herad", herad});
  // The packed samples go through ReadHERAD like the plain one, so broken streams reach the
  // unpackers by the normal path.
  samples.push_back({"hsq", Bytes().u8(0x04).u8(0).u8(0).u8(0x0A).u8(0).u8(0x9D).u8(0x11).u8(0).u8(0x41).u8(0xFF)});
  samples.push_back({"sqx", Bytes().u8(0).u8(0).u8(0).u8(1).u8(2).u8(4).u8(0xD4).u8(0).u8(0x41).u8(0x42).u8(0xFE)
                                .u8(0).u8(0).u8(0)});
  samples.push_back({"syx", Bytes().u8(0xF0).u8(1).u8(0xF7)});
  // The fixed seed repeats the same damage on each run with the same standard library, so the kind
  // and round in a failure message are enough to find the case again.
  std::mt19937 rng(1234);
  for (auto& [kind, good] : samples) {
    for (int round = 0; round < 300; round++) {
      Bytes b = good;
      // The rounds alternate among three forms of damage: changed bytes only, changed bytes and a
      // cut, and a cut only. The check for empty data keeps size() - 1 from wrapping around.
      if (round % 3 != 2 && !b.data.empty()) {
        for (int i = 0; i < 3; i++)
          b.data[std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng)] = uint8_t(rng());
      }
      // The new size runs from 0 to the full size, so the empty image is tried as well.
      if (round % 3 != 0) b.data.resize(std::uniform_int_distribution<size_t>(0, b.size())(rng));
      // Properties of the round before would otherwise let a writer succeed on values that this
      // image never gave.
      SongProperties.Clear();
      TXMIMemStream s(b.data);
      FileKind = "mus";
      // The results of the reads are ignored on purpose: a damaged image may be refused or
      // accepted. The calls only have to return without touching memory outside the image.
      if (kind == "cmf") core->ReadCMF(s);
      else if (kind == "rol") core->ReadROL(s, dir.file("d.rol"));
      else if (kind == "mus") core->ReadMUS(s, dir.file("d.mus"));
      else if (kind == "sop") core->ReadSOP(s);
      else if (kind == "syx") core->ReadSysEx(s);
      else core->ReadHERAD(s);
      // Whatever was read writes out again, and a SOP file written from
      // it reads back with the same tracks.
      SelectTrack(Tracks.empty() ? -1 : 0);
      TXMIMemStream out;
      // These writes may fail too, for example when the read stopped before it set a property that
      // the header needs.
      if (kind == "herad" || kind == "hsq" || kind == "sqx") core->WriteHERAD(out);
      if (kind == "cmf") core->WriteCMF(out);
      if (kind == "rol") core->WriteROL(out, dir.file("o.rol"));
      SongKind = "ims";
      if (kind == "mus") core->WriteMUS(out, dir.file("d.ims"));
      TXMIMemStream sop;
      // SOP is the one format written for each kind of sample, and here success is required, so
      // the writer has to cope with whatever events and tracks a damaged read left behind.
      ASSERT_TRUE(core->WriteSOP(sop)) << kind << " round " << round;
      // Taken before the read, which replaces Tracks with what it finds in the written file.
      const size_t tracks = Tracks.size();
      TXMIMemStream back(sop.Bytes());
      ASSERT_TRUE(core->ReadSOP(back)) << kind << " round " << round << "\n" << LogText();
      EXPECT_EQ(Tracks.size(), tracks);
    }
  }
}

}  // namespace
