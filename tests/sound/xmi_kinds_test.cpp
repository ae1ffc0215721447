// The switchboard rows of the AdLib kinds, HERAD, raw MIDI and SysEx files:
// opening by extension, kind name and content, saving by extension, and the
// window's format commands.
#include "support/music_formats.h"
#include "xmi_fixture.h"

using namespace xmitest;
using namespace testsupport;

namespace {

// Builds tiny songs in memory, writes them to a temporary directory and takes them through
// opening, detection, saving and conversion. The outcome is read from global state: FileKind,
// BaseKind, SongKind and ViewKind, the tracks, the log and the saved bytes. ExpectKinds covers the
// state right after opening, when the view kind equals the song kind. Saving or a format command
// may then convert the loaded song in place, so the order of steps within a test matters and songs
// are reopened where a fresh one is needed.
class XmiKindsTest : public XmiTest {
 protected:
  TempDir dir;

  static Bytes Cmf() {
    Bytes b = CmfFile(0x0101, 40, 56, 0, 1);
    // The 16 filler bytes match the gap between the offsets 40 and 56 given to CmfFile; the events
    // follow them.
    b.fill(16, 3).u8(0).u8(0x90).u8(60).u8(100).u8(0x10).u8(0xFF).u8(0x2F).u8(0);
    return b;
  }
  static Bytes Mus() {
    Bytes ev;
    // 0xFC is the song end event of this kind. The same bytes also serve as an IMS song.
    ev.u8(0).u8(0x90).u8(60).u8(100).u8(0x10).u8(0x80).u8(60).u8(0).u8(0).u8(0xFC);
    return MusFile(ev, 0, 0);
  }
  static Bytes Sop() {
    Bytes t0;
    t0.u16(0).u8(2).u8(60).u16(96).u16(1).u8(4).u8(100);
    return SopFile({t0, t0});
  }
  static Bytes Herad() {
    Bytes h = HeradHeader(60, {50});
    h.u8(0).u8(0x90).u8(60).u8(100).u8(0x81).u8(0x00).u8(0xE0).u8(1).u8(0xFF).u8(0);
    h.fill(40, 1);
    return h;
  }
  // The second event has no status byte: it reuses 0x90, and its velocity of 0 ends the note. This
  // makes the save test check running status too.
  static Bytes Raw() { return Bytes().u8(0x00).u8(0x90).u8(0x3C).u8(0x40).u8(0x10).u8(0x3C).u8(0x00); }
  static Bytes Syx() { return Bytes().u8(0xF0).u8(0x43).u8(0x10).u8(0xF7); }
  static Bytes Midi() {
    Bytes t;
    // The note lasts 60 ticks, one quarter note at the division of 60 given below.
    t.u8(0).u8(0x90).u8(60).u8(100).u8(60).u8(0x80).u8(60).u8(0).u8(0).u8(0xFF).u8(0x2F).u8(0);
    return SmfFile(0, 1, 0, 60, {t});
  }

  void ExpectKinds(const std::string& file, const std::string& base, const std::string& song) {
    EXPECT_EQ(FileKind, file);
    EXPECT_EQ(BaseKind, base);
    EXPECT_EQ(SongKind, song);
    EXPECT_EQ(ViewKind, song);
  }
};

TEST_F(XmiKindsTest, EveryExtensionAndKindNameOpensItsReader) {
  // MUS and IMS get identical bytes, so only the extension separates them; both have the base kind
  // "mus". The mixed-case extensions check that case is ignored.
  struct Case {
    const char* ext;
    Bytes bytes;
    const char *file, *base, *song;
  } cases[] = {
      {".CMF", Cmf(), "cmf", "mid", "cmf"},       {".rol", RolFile(), "rol", "rol", "rol"},
      {".mus", Mus(), "mus", "mus", "mus"},       {".Ims", Mus(), "ims", "mus", "ims"},
      {".sop", Sop(), "sop", "sop", "sop"},       {".hsq", Herad(), "herad", "herad", "herad"},
      {".sqx", Herad(), "herad", "herad", "herad"},
      {".sdb", Herad(), "herad", "herad", "herad"}, {".agd", Herad(), "herad", "herad", "herad"},
      {".m32", Herad(), "herad", "herad", "herad"}, {".ha2", Herad(), "herad", "herad", "herad"},
      {".raw", Raw(), "raw", "mid", "mid"},       {".syx", Syx(), "syx", "mid", "mid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    ASSERT_TRUE(core->OpenFile(dir.write(std::string("song") + c.ext, c.bytes.data))) << LogText();
    ExpectKinds(c.file, c.base, c.song);
    EXPECT_TRUE(SongLoaded);
    EXPECT_FALSE(Tracks.empty());
  }
  // The same by kind name, whatever the extension says.
  struct Named {
    const char* kind;
    Bytes bytes;
    const char *file, *base, *song;
  } named[] = {
      {"cmf", Cmf(), "cmf", "mid", "cmf"},  {"ROL", RolFile(), "rol", "rol", "rol"},
      {"mus", Mus(), "mus", "mus", "mus"},  {"ims", Mus(), "ims", "mus", "ims"},
      {"sop", Sop(), "sop", "sop", "sop"},  {"herad", Herad(), "herad", "herad", "herad"},
      {"raw", Raw(), "raw", "mid", "mid"},  {"syx", Syx(), "syx", "mid", "mid"},
  };
  for (const Named& c : named) {
    SCOPED_TRACE(c.kind);
    // The name always ends in .mid while the bytes are of another kind, so opening works only if
    // the kind name overrides the extension.
    ASSERT_TRUE(core->OpenFile(dir.write("song.mid", c.bytes.data), c.kind)) << LogText();
    ExpectKinds(c.file, c.base, c.song);
  }
}

TEST_F(XmiKindsTest, ContentDetectionAfterTheMidiFamily) {
  // Extends with zeros or cuts to an exact size, which lets the cases sit right on a size limit
  // and one byte below it.
  auto padded = [](Bytes b, size_t size) {
    b.data.resize(size, 0);
    return b;
  };
  // The zero that padding puts after the text counts as part of the signature: with "defaults" an
  // s stands in that place and the file is refused.
  Bytes rol = Bytes().u16(0).u16(4).str("\\roll\\default");
  // The two bytes after the text and its zero are the version, 1 and 0; the case with 2 in the
  // first of them must stay unknown.
  Bytes sop = Bytes().str("sopepos").u8(0).u8(1).u8(0);
  // HERAD data yields an empty kind here, so such songs open by extension or by kind name, not by
  // content.
  struct Case {
    const char* what;
    Bytes bytes;
    const char* kind;  // empty: unknown
  } cases[] = {
      {"CMF of 36 bytes", padded(Bytes().str("CTMF"), 36), "cmf"},
      {"CMF of 35 bytes", padded(Bytes().str("CTMF"), 35), ""},
      {"ROL of 182 bytes", padded(rol, 182), "rol"},
      {"ROL of 181 bytes", padded(rol, 181), ""},
      {"ROL of another text", padded(Bytes().u16(0).u16(4).str("\\roll\\defaults"), 182), ""},
      {"ROL of version 5", padded(Bytes().u16(0).u16(5).str("\\roll\\default"), 182), ""},
      {"MUS of 70 bytes", padded(Bytes().u16(1), 70), "mus"},
      {"MUS of 69 bytes", padded(Bytes().u16(1), 69), ""},
      {"SOP of 76 bytes", padded(sop, 76), "sop"},
      {"SOP of 75 bytes", padded(sop, 75), ""},
      {"SOP of version 2", padded(Bytes().str("sopepos").u8(0).u8(2).u8(0), 76), ""},
      // The MIDI family is tested first: a standard MIDI file that looks
      // like nothing else stays one.
      {"standard MIDI", Midi(), "smf"},
      {"HERAD by content", Herad(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXMIMemStream s(c.bytes.data);
    // A value that no case expects, so an empty result shows that DetectFormat cleared the string
    // rather than left it alone.
    std::string kind = "unset";
    core->DetectFormat(s, kind);
    EXPECT_EQ(kind, c.kind);
  }
  // An unlisted extension opens by content; 35 bytes of "CTMF" is unknown.
  EXPECT_TRUE(core->OpenFile(dir.write("tune.dat", Cmf().data)));
  ExpectKinds("cmf", "mid", "cmf");
  EXPECT_FALSE(core->OpenFile(dir.write("short.dat", padded(Bytes().str("CTMF"), 35).data)));
  EXPECT_EQ(core->Log.back(), "[-] Unknown file format.");
}

TEST_F(XmiKindsTest, SavingByExtensionConvertsOnlyWhereARowSaysSo) {
  // A HERAD song: ".ha2" writes the version-2 form, ".sdb" as it is.
  for (const char* ext : {".sdb", ".ha2"}) {
    // Reopened in each pass, so the version set by one save cannot leak into the next.
    ASSERT_TRUE(core->OpenFile(dir.write("h.sdb", HeradHeader(52, {50}).data)));
    core->TrkCh.ItemIndex = 0;
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(core->SaveToBuffer(std::string("out") + ext, buffer, size)) << LogText();
    // SaveToBuffer hands the buffer over to the caller, who releases it with free, not delete.
    std::free(buffer);
    // Starts at neither 0 nor 1, so the check below can pass only with a value read from the
    // property.
    uint8_t v2 = 9;
    ASSERT_TRUE(XMI_GetPropByte("HERAD_V2", v2));
    EXPECT_EQ(v2, std::string(ext) == ".ha2" ? 1 : 0) << ext;
    EXPECT_EQ(SongKind, "herad");
  }

  // A standard MIDI song saved as ROL keeps its events: no converter row.
  ASSERT_TRUE(core->OpenFile(dir.write("m.mid", Midi().data)));
  // A copy, because saving can rewrite Tracks in place, as the IMS to ROL save further down does.
  const std::vector<Command> before = Tracks[0].Commands;
  core->TrkCh.ItemIndex = 0;
  TXMIMemStream rolOut;
  EXPECT_TRUE(core->SaveFile(dir.file("m.rol"), rolOut));
  EXPECT_EQ(SongKind, "mid");
  // Stops the test here on a mismatch, since the loop below indexes the tracks by the old count.
  ASSERT_EQ(Tracks[0].Commands.size(), before.size());
  for (size_t i = 0; i < before.size(); i++) EXPECT_EQ(Tracks[0].Commands[i].Status, before[i].Status);
  EXPECT_GT(rolOut.Size(), 0u);

  // An IMS song: ".rol" runs the IMS to ROL converter, ".mus" writes it
  // with the MUS writer unchanged.
  ASSERT_TRUE(core->OpenFile(dir.write("i.ims", Mus().data)));
  core->TrkCh.ItemIndex = 0;
  TXMIMemStream musOut;
  // This save has to come before the ROL one: it leaves the song as IMS, while the other turns the
  // loaded song itself into ROL and would leave no IMS song to write.
  EXPECT_TRUE(core->SaveFile(dir.file("i.mus"), musOut));
  EXPECT_EQ(SongKind, "ims");
  EXPECT_FALSE(Logged("[*] Converting AdLib IMS to AdLib ROL..."));
  TXMIMemStream rol;
  EXPECT_TRUE(core->SaveFile(dir.file("i.rol"), rol));
  EXPECT_EQ(SongKind, "rol");
  EXPECT_TRUE(Logged("[*] Converting AdLib IMS to AdLib ROL..."));

  // Raw data saves as the bytes of the events; SysEx files as their blocks.
  ASSERT_TRUE(core->OpenFile(dir.write("r.raw", Raw().data)));
  core->TrkCh.ItemIndex = 0;
  TXMIMemStream rawOut;
  ASSERT_TRUE(core->SaveFile(dir.file("again.raw"), rawOut));
  // Equal only if the writer leaves out the repeated status byte again, as the source bytes do.
  EXPECT_EQ(rawOut.Bytes(), Raw().data);
  ASSERT_TRUE(core->OpenFile(dir.write("s.syx", Syx().data)));
  core->TrkCh.ItemIndex = 0;
  TXMIMemStream syxOut;
  ASSERT_TRUE(core->SaveFile(dir.file("again.syx"), syxOut));
  EXPECT_EQ(syxOut.Bytes(), Syx().data);
}

TEST_F(XmiKindsTest, FormatCommandsConvertAndKeepTheChosenTrack) {
  ASSERT_TRUE(core->OpenFile(dir.write("t.mus", Mus().data)));
  core->TrkCh.ItemIndex = 0;
  // Commands work on the loaded song, so each starts from the kind the last one left: mus, mid,
  // xmi, mid, mus, mdi, cmf.
  core->MFormatMIDClick();
  EXPECT_EQ(SongKind, "mid");
  EXPECT_EQ(ViewKind, "mid");
  EXPECT_EQ(core->TrkCh.ItemIndex, 0);
  EXPECT_EQ(core->ShownTrack, 0);
  // A conversion may change the number of tracks, so the list has to be rebuilt along with them.
  EXPECT_EQ(core->TrkCh.Items.size(), Tracks.size());
  EXPECT_TRUE(core->PlayEnabled);
  // No row from standard MIDI to SOP: nothing changes.
  core->MFormatSOPClick();
  EXPECT_EQ(SongKind, "mid");
  core->MFormatXMIClick();
  EXPECT_EQ(SongKind, "xmi");
  core->MFormatMIDClick();
  core->MFormatMUSClick();
  EXPECT_EQ(SongKind, "mus");
  core->MFormatMDIClick();
  EXPECT_EQ(SongKind, "mdi");
  core->MFormatCMFClick();
  EXPECT_EQ(SongKind, "cmf");

  ASSERT_TRUE(core->OpenFile(dir.write("h.sdb", Herad().data)));
  core->TrkCh.ItemIndex = 0;
  core->MFormatHERADClick();  // "herad" to "herad": no row
  EXPECT_EQ(SongKind, "herad");
  ASSERT_TRUE(core->OpenFile(dir.write("r.rol", RolFile().data)));
  core->TrkCh.ItemIndex = 3;
  core->MFormatMIDClick();
  EXPECT_EQ(SongKind, "mid");
  // The selection survives only if the converted song still has a track 3; with three tracks or
  // fewer it becomes -1, no selection.
  EXPECT_EQ(core->TrkCh.ItemIndex, 3 < int(Tracks.size()) ? 3 : -1);
  ASSERT_TRUE(core->OpenFile(dir.write("i.ims", Mus().data)));
  core->TrkCh.ItemIndex = 0;
  core->MFormatROLClick();
  EXPECT_EQ(SongKind, "rol");
  ASSERT_TRUE(core->OpenFile(dir.write("s.sop", Sop().data)));
  core->TrkCh.ItemIndex = 0;
  // SOP converts straight to MUS, although the step from MID to SOP above has no row: the
  // conversions are not symmetric.
  core->MFormatMUSClick();
  EXPECT_EQ(SongKind, "mus");
  core->MFormatIMSClick();  // no "mus" to "ims" row
  EXPECT_EQ(SongKind, "mus");
}

}  // namespace
