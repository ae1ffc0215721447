/*
 * Checks the groundwork the converters rely on: the text property list, the number codings, event
 * and track deletion, the song summary and the file search. Properties are stored as text and
 * parsed by whichever getter asks, so one test often writes with one type and reads with another.
 * The number tests run on memory streams and compare value, error code and stream position,
 * because a reader that takes one byte too many would garble what follows. Deletion and summary
 * tests work on the shared track list and look for their results in the log.
 */
#include "Base/d_pelkor_strings.h"
#include "xmi_fixture.h"

using namespace xmitest;

using XmiCoreTest = XmiTest;

TEST_F(XmiCoreTest, PropertiesKeepFirstPositionAndLastValue) {
  XMI_SetPropInt("A", 1);
  XMI_SetPropStr("B", "text");
  XMI_SetPropInt("A", -7);
  // Setting A again changes its value in place; it does not move behind B.
  EXPECT_EQ(Props(), "A=-7\nB=text\n");
  int32_t i = 0;
  EXPECT_TRUE(XMI_GetPropInt("A", i));
  EXPECT_EQ(i, -7);
  EXPECT_TRUE(XMI_DeleteProp("A"));
  EXPECT_FALSE(XMI_DeleteProp("A"));
  i = 99;
  EXPECT_FALSE(XMI_GetPropInt("A", i));
  EXPECT_EQ(i, 99) << "a getter leaves its output alone when the key is missing";
}

TEST_F(XmiCoreTest, TypedGettersParseAndTruncate) {
  XMI_SetPropStr("Big", "300");
  XMI_SetPropStr("Neg", "-25");
  XMI_SetPropStr("Word", "word");
  XMI_SetPropDWord("Tempo", 4000000000u);
  XMI_SetPropFloat("F", 1.5);
  uint8_t b = 0;
  EXPECT_TRUE(XMI_GetPropByte("Big", b));
  // A value too large for the type is cut to its low bits: 300 becomes 44.
  EXPECT_EQ(b, 300 & 0xFF);
  int8_t sb = 0;
  EXPECT_TRUE(XMI_GetPropShortInt("Neg", sb));
  EXPECT_EQ(sb, -25);
  uint16_t w = 5;
  EXPECT_FALSE(XMI_GetPropWord("Word", w));
  EXPECT_EQ(w, 5);
  uint32_t dw = 0;
  EXPECT_TRUE(XMI_GetPropDWord("Tempo", dw));
  EXPECT_EQ(dw, 4000000000u);
  int32_t i = 0;
  // The limit is 2147483647. The getter reports failure here, whereas the byte getter above cuts
  // the value.
  EXPECT_FALSE(XMI_GetPropInt("Tempo", i)) << "does not fit a signed 32-bit number";
  double f = 0;
  EXPECT_TRUE(XMI_GetPropFloat("F", f));
  EXPECT_EQ(f, 1.5);
  std::string s;
  EXPECT_TRUE(XMI_GetPropStr("F", s));
  EXPECT_EQ(s, "1.5");
}

TEST_F(XmiCoreTest, ByteAndWordArrays) {
  XMI_SetPropBytes("Empty", {});
  std::string s = "x";
  EXPECT_TRUE(XMI_GetPropStr("Empty", s));
  EXPECT_EQ(s, "");
  XMI_SetPropBytes("B", {1, 2, 255});
  EXPECT_TRUE(XMI_GetPropStr("B", s));
  // Each number is followed by a blank, the last one too; code that compares the raw text has to
  // expect it.
  EXPECT_EQ(s, "1 2 255 ");
  XMI_SetPropWords("W", {65535, 0});
  // The size of the vector passed in sets how many items are read at most. Items the list lacks
  // keep their old value, so the third stays 9.
  std::vector<uint16_t> words(3, 9);
  EXPECT_TRUE(XMI_GetPropWords("W", words));
  EXPECT_EQ(words, (std::vector<uint16_t>{65535, 0, 9}));

  XMI_SetPropStr("Mixed", "1 word 3 4");
  std::vector<uint8_t> out(3, 7);
  EXPECT_TRUE(XMI_GetPropBytes("Mixed", out));
  // An item that is no number yields 0 and still takes its place, so 3 does not slip forward. The
  // fourth item finds no room and is ignored.
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 0, 3}));
  // Runs of blanks part items like one blank; a short list leaves the rest.
  XMI_SetPropStr("Spaced", "  5   0x10 ");
  EXPECT_TRUE(XMI_GetPropBytes("Spaced", out));
  // 0x10 is read as hex. The last 3 is left over from the read before, since the list holds two
  // items.
  EXPECT_EQ(out, (std::vector<uint8_t>{5, 16, 3}));
  EXPECT_FALSE(XMI_GetPropBytes("Missing", out));
}

TEST(XmiNumbers, VariableLengthNumbers) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint64_t value;
    int error;
    size_t consumed;
  } cases[] = {
      {{0x00}, 0, XMI_READ_OK, 1},
      {{0x81, 0x00}, 128, XMI_READ_OK, 2},
      {{0xFF, 0x7F}, 16383, XMI_READ_OK, 2},
      {{0x81}, 1, XMI_READ_END, 1},
      {{}, 0, XMI_READ_END, 0},
      // nine bytes carry 63 bits
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0x7FFFFFFFFFFFFFFFull, XMI_READ_OK, 9},
      // a tenth byte is an overflow; it is consumed
      {std::vector<uint8_t>(10, 0xFF), 0x7FFFFFFFFFFFFFFFull, XMI_READ_OVERFLOW, 10},
  };
  for (const Case& c : cases) {
    TXMIMemStream s(c.bytes);
    // Starts at a value that is none of the expected codes, so a reader that forgets to set it
    // fails even on good input.
    int err = -1;
    // Each byte adds seven bits, and its high bit announces another: 0x81 0x00 is 1 * 128 + 0.
    // Input that ends early still returns what was gathered so far, with the error code beside it.
    EXPECT_EQ(XMI_ReadVarLen(s, err), c.value);
    EXPECT_EQ(err, c.error);
    EXPECT_EQ(s.Position(), c.consumed);
  }
  for (uint64_t v : {0ull, 127ull, 128ull, 16383ull, 16384ull, 0x0FFFFFFFull, 0x7FFFFFFFFFFFFFFFull}) {
    TXMIMemStream s;
    XMI_WriteVarLen(s, v);
    s.Seek(0);
    int err;
    EXPECT_EQ(XMI_ReadVarLen(s, err), v);
    EXPECT_EQ(err, XMI_READ_OK);
    EXPECT_TRUE(s.AtEnd());
  }
  TXMIMemStream s;
  XMI_WriteVarLen(s, 128);
  // The round trip above would pass if reader and writer shared a mistake, so the bytes themselves
  // are checked once.
  EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{0x81, 0x00}));
}

TEST(XmiNumbers, XmiAndAdlibDelays) {
  {
    TXMIMemStream s(std::vector<uint8_t>{0x7F, 0x90});
    int err;
    EXPECT_EQ(XMI_ReadXMIDelay(s, err), 127u);
    EXPECT_EQ(err, XMI_READ_OK);
    EXPECT_EQ(s.Position(), 1u) << "the status byte is left for the caller";
  }
  {
    TXMIMemStream s(std::vector<uint8_t>{0x7F, 0x7F, 0x05, 0x05});
    int err;
    // Delay bytes are added up: 127 + 127 + 5 = 259. A byte below 0x7F ends the delay, so the
    // second 0x05 stays in the stream.
    EXPECT_EQ(XMI_ReadXMIDelay(s, err), 259u);
    EXPECT_EQ(s.Position(), 3u);
  }
  {
    TXMIMemStream s(std::vector<uint8_t>{0x7F, 0x7F});
    int err;
    EXPECT_EQ(XMI_ReadXMIDelay(s, err), 254u);
    EXPECT_EQ(err, XMI_READ_END);
  }
  struct W {
    uint64_t v;
    // A delay of 0 writes nothing, and an exact multiple of 127 gets no closing byte, because the
    // status byte that follows has its high bit set and ends the delay.
    std::vector<uint8_t> xmi;
  } writes[] = {{0, {}}, {5, {5}}, {127, {0x7F}}, {128, {0x7F, 0x01}}, {254, {0x7F, 0x7F}}};
  for (const W& w : writes) {
    TXMIMemStream s;
    XMI_WriteXMIDelay(s, w.v);
    EXPECT_EQ(s.Bytes(), w.xmi) << w.v;
  }

  TXMIMemStream m;
  XMI_WriteMUSDelay(m, 480);
  // This coding counts 240 for each 0xF8 and does need a closing byte, even a 0: 480 is 240 + 240
  // + 0. Without it the reader returns its sum and reports the end of the data, as the cut stream
  // below shows.
  EXPECT_EQ(m.Bytes(), (std::vector<uint8_t>{0xF8, 0xF8, 0x00}));
  m.Seek(0);
  int err;
  EXPECT_EQ(XMI_ReadMUSDelay(m, err), 480u);
  EXPECT_EQ(err, XMI_READ_OK);
  TXMIMemStream cut(std::vector<uint8_t>{0xF8});
  EXPECT_EQ(XMI_ReadMUSDelay(cut, err), 240u);
  EXPECT_EQ(err, XMI_READ_END);
}

TEST_F(XmiCoreTest, DeleteEventKeepsTimeAndDeleteTrackLogs) {
  Tracks.resize(2);
  Tracks[0].Title = "Lead";
  for (uint64_t t : {1, 2, 10, 5, 3}) Tracks[0].Commands.push_back(Ev(t, 0x90));
  // The deleted event's 10 ticks are added to the 5 of its successor, so later events keep their
  // absolute time.
  EXPECT_TRUE(core->DeleteEvent(0, 2, true));
  ASSERT_EQ(Tracks[0].Commands.size(), 4u);
  EXPECT_EQ(Tracks[0].Commands[2].Ticks, 15u);
  EXPECT_TRUE(core->DeleteEvent(0, 3, true)) << "the last event's delay is dropped";
  EXPECT_EQ(Tracks[0].Commands.size(), 3u);
  EXPECT_TRUE(core->DeleteEvent(0, 0, false));
  // Without the keep flag the first event's tick is lost and the next event stays at 2.
  EXPECT_EQ(Tracks[0].Commands[0].Ticks, 2u);
  EXPECT_FALSE(core->DeleteEvent(5, 0, true));
  EXPECT_FALSE(core->DeleteEvent(0, 99, true));

  // The higher index goes first, so track 0 keeps its number for the next call.
  core->DeleteTrack(1);
  core->DeleteTrack(0);
  core->DeleteTrack(0);  // none left: nothing happens
  EXPECT_TRUE(Logged("[*] Track 1 deleted."));
  EXPECT_TRUE(Logged("[*] Track 0 (Lead) deleted."));
  EXPECT_EQ(LogCount("[*] Track 0 (Lead) deleted."), 1u);
  EXPECT_TRUE(Tracks.empty());
}

TEST_F(XmiCoreTest, SongSummaryAndTrackChooser) {
  XMI_SetPropInt("MIDIType", 1);
  // The frame rate is stored as a negative number, as in a MIDI header, and shown without its
  // sign. Any rate other than 0 here also turns the unit of Division from PPQN to TPF.
  XMI_SetPropInt("SMPTE", -25);
  XMI_SetPropInt("Division", 40);
  Tracks.resize(10);
  Tracks[3].Title = "Bass";
  core->LogSongInfo();
  std::vector<std::string> tail(core->Log.end() - 4, core->Log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"MIDI Type   1", "Track count 10", "Division    40 TPF",
                                              "SMPTE       25 FPS"}));
  XMI_SetPropInt("SMPTE", 0);
  core->LogSongInfo();
  EXPECT_EQ(core->Log.back(), "Division    40 PPQN");

  core->FillTrackList();
  ASSERT_EQ(core->TrkCh.Items.size(), 10u);
  // The width follows the track count and not the highest index: 10 tracks give two digits
  // although the last index is 9, and 100 give three.
  EXPECT_EQ(core->TrkCh.Items[0], "00 |");
  EXPECT_EQ(core->TrkCh.Items[3], "03 | Bass");
  Tracks.resize(100);
  core->FillTrackList();
  EXPECT_EQ(core->TrkCh.Items[7], "007 |");

  SongLoaded = true;
  core->UpdateButtons();
  EXPECT_TRUE(core->PlayEnabled);
  EXPECT_FALSE(core->StopEnabled);
  EXPECT_TRUE(core->TrkCh.Enabled);
  Tracks.clear();
  // A loaded song without tracks still leaves nothing to choose or edit, so the track list and the
  // event controls are switched off.
  core->UpdateButtons();
  EXPECT_FALSE(core->TrkCh.Enabled);
  EXPECT_FALSE(core->EventsEnabled);
}

TEST(XmiFiles, FindFilesByMask) {
  testsupport::TempDir dir;
  dir.write("a.XMI", "x");
  dir.write("b.xmi", "x");
  dir.write("c.mid", "x");
  dir.mkdir("d.xmi");
  // Without a list to fill the search returns false, although two files match.
  EXPECT_FALSE(XMI_FindFiles(dir.path() + "/", "*.xmi", nullptr));
  TKStringList list;
  EXPECT_TRUE(XMI_FindFiles(dir.path() + "/", "*.xmi", &list));
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.GetCount(); i++) names.push_back(list.Get(i));
  // The order of a directory listing is not fixed, so the names are sorted before they are
  // compared. The mask ignores case, and the directory d.xmi is left out.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{dir.path() + "/a.XMI", dir.path() + "/b.xmi"}));
  TKStringList none;
  EXPECT_FALSE(XMI_FindFiles(dir.path() + "/", "?.rol", &none));
}
