/*
 * Opens small generated files from a temporary directory through core and checks the kind names,
 * tracks, properties and log lines that result, then saves songs and compares the bytes. Saving is
 * not read-only: it can convert the song in memory, so a later save starts from the kind an
 * earlier one left.
 */
#include "xmi_fixture.h"

using namespace xmitest;
using testsupport::TempDir;

class XmiSwitchTest : public XmiTest {
 protected:
  Bytes OneSongXmi() {
    Bytes ev;
    // Note-on 0x3C at velocity 0x64 with its duration 0x3C (60 ticks) inside the event, then a
    // delay byte 0x3C before the end of track, so the song has no note-off.
    ev.u8(0x90).u8(0x3C).u8(0x64).u8(0x3C).u8(0x3C).u8(0xFF).u8(0x2F).u8(0x00);
    return XmiFile({ev});
  }
  Bytes OneTrackMidi() {
    Bytes t;
    // The same note as in OneSongXmi, 60 ticks long, but ended by a note-off event after a delta
    // of 60.
    t.u8(0).u8(0x90).u8(60).u8(100).u8(60).u8(0x80).u8(60).u8(0).u8(0).u8(0xFF).u8(0x2F).u8(0);
    return SmfFile(0, 1, 0, 60, {t});
  }
  TempDir dir;
};

TEST_F(XmiSwitchTest, KindsByExtensionAndByContent) {
  struct Case {
    std::string name;
    Bytes bytes;
    std::string file, base, song;
  } cases[] = {
      {"a.MID", OneTrackMidi(), "smf", "mid", "mid"},
      {"a.mdi", OneTrackMidi(), "smf", "mid", "mdi"},
      {"a.kar", OneTrackMidi(), "smf", "mid", "mid"},
      {"song.dat", OneTrackMidi(), "smf", "mid", "mid"},
      {"music.bin", OneSongXmi(), "xmi", "xmi", "xmi"},
      {"music.Xmi", OneSongXmi(), "xmi", "xmi", "xmi"},
      {"noext", RiffForm("RMID", RiffChunk("data", OneTrackMidi())), "rmi", "mid", "mid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied so that a kind left by the previous case cannot satisfy the checks.
    FileKind = BaseKind = SongKind = "";
    std::string path = dir.write(c.name, c.bytes.data);
    ASSERT_TRUE(core->OpenFile(path));
    EXPECT_EQ(FileKind, c.file);
    EXPECT_EQ(BaseKind, c.base);
    EXPECT_EQ(SongKind, c.song);
    EXPECT_EQ(ViewKind, c.song);
    EXPECT_TRUE(SongLoaded);
    EXPECT_EQ(Tracks.size(), 1u);
  }
  // By kind name, whatever the extension.
  std::string path = dir.write("x.bin", OneTrackMidi().data);
  ASSERT_TRUE(core->OpenFile(path, "MDI"));
  EXPECT_EQ(SongKind, "mdi");
  EXPECT_TRUE(Logged("[*] Opening file " + path + " ..."));
}

TEST_F(XmiSwitchTest, OpenFailures) {
  EXPECT_FALSE(core->OpenFile(dir.file("missing.mid")));
  EXPECT_EQ(core->Log.back(), "[-] Load file failed.");

  std::string junk = dir.write("junk.txt", "just some text here");
  ASSERT_TRUE(core->OpenFile(dir.write("ok.mid", OneTrackMidi().data)));
  EXPECT_FALSE(core->OpenFile(junk)) << "an unknown kind fails even after a loaded song";
  EXPECT_EQ(core->Log.back(), "[-] Unknown file format.");

  // A failed reader leaves no properties.
  EXPECT_FALSE(core->OpenFile(dir.write("bad.mid", Bytes().str("MThd").u32be(2).fill(10).data)));
  EXPECT_FALSE(SongLoaded);
  EXPECT_EQ(SongProperties.Count(), 0u);
}

TEST_F(XmiSwitchTest, SavingConvertsByExtension) {
  ASSERT_TRUE(core->OpenFile(dir.write("m.xmi", OneSongXmi().data)));
  TXMIMemStream first;
  ASSERT_TRUE(core->SaveFile("out.mid", first));
  EXPECT_EQ(SongKind, "mid");
  EXPECT_TRUE(Logged("[*] Converting Extended MIDI to Standard MIDI..."));
  // The first save logged the conversion line, which would make the EXPECT_FALSE below fail.
  core->Log.clear();
  TXMIMemStream second;
  ASSERT_TRUE(core->SaveFile("out.mid", second));
  EXPECT_EQ(second.Bytes(), first.Bytes()) << "a converted song is not converted again";
  EXPECT_FALSE(Logged("[*] Converting Extended MIDI to Standard MIDI..."));

  // And back to XMI.
  TXMIMemStream x;
  ASSERT_TRUE(core->SaveFile("out.XMI", x));
  EXPECT_EQ(SongKind, "xmi");
  EXPECT_EQ(x.Bytes(), OneSongXmi().data) << "the round trip gives the original file";

  // Unlisted extension: the kinds of the song decide.
  TXMIMemStream y;
  // The song is XMI again after the save above, so the bytes must equal x.
  EXPECT_TRUE(core->SaveFile("out.dat", y));
  EXPECT_EQ(y.Bytes(), x.Bytes());
}

TEST_F(XmiSwitchTest, SaveToBufferReportsFailures) {
  Bytes fmt;
  fmt.u16(96).fill(10);
  Bytes data;
  // One block from tick 0 with 8 bytes of events: delta 0 and 0x00643C90, stored as 90 3C 64 00, a
  // note-on.
  data.u32(1).u32(0).u32(8).u32(0).u32(0x00643C90);
  Bytes contents;
  contents.append(RiffChunk("fmt ", fmt)).append(RiffChunk("data", data));
  ASSERT_TRUE(core->OpenFile(dir.write("s.mids", RiffForm("MIDS", contents).data)));
  uint8_t* buf = nullptr;
  // 77 is a marker: a failed save has to leave both buf and size as they were.
  uint32_t size = 77;
  EXPECT_FALSE(core->SaveToBuffer("x.unknown", buf, size));
  EXPECT_EQ(core->Log.back(), "[-] Save failed.");
  EXPECT_EQ(buf, nullptr);
  EXPECT_EQ(size, 77u);

  // A writer that cannot write its header fails the save.
  XMI_DeleteProp("Division");
  EXPECT_FALSE(core->SaveToBuffer("x.mid", buf, size));
  EXPECT_EQ(core->Log.back(), "[-] Save failed.");

  XMI_SetPropInt("Division", 96);
  core->TrkCh.ItemIndex = 0;
  ASSERT_TRUE(core->SaveToBuffer("x.rmi", buf, size));
  EXPECT_EQ(core->Log.back(), "[+] Saved.");
  // The form type sits at offsets 8 to 11, after RIFF and the size, so 12 bytes must exist before
  // it is read.
  ASSERT_GE(size, 12u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf) + 8, 4), "RMID");
  EXPECT_EQ(core->TrkCh.ItemIndex, 0);
  std::free(buf);
}
