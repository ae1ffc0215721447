#include "resources/w_pak.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_strings.h"
#include "platform/i_path.h"
#include "resources/w_wad.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

// Reads from the current position and trims the result to the count Read returned, so a short read
// gives a shorter string and a negative count an empty one.
std::string ReadAll(TKStream* s) {
  std::string out(size_t(s->Size()), '\0');
  const int32_t n = s->Read(out.data(), int32_t(out.size()));
  out.resize(size_t(n < 0 ? 0 : n));
  return out;
}

// Opens a stream and reads it whole; "<none>" when nothing was found.
std::string Open(std::string_view name, std::string_view folder, std::string_view folders, int mode) {
  // The lookup runs in the constructor, which has no return value, so IOResult has to be checked
  // before Size and Read mean anything.
  TPakStream s(name, folder, folders, mode);
  if (s.IOResult() != 0) return "<none>";
  return ReadAll(&s);
}

// Moves the process into a folder for one scope. Both moves drop the path cache, because a
// relative name stands for another file after chdir.
struct Cwd {
  char saved[4096];
  explicit Cwd(const std::string& to) {
    // If getcwd fails, the empty name makes the chdir in the destructor fail too, so the problem
    // is reported as a test failure.
    if (!getcwd(saved, sizeof saved)) saved[0] = 0;
    if (chdir(to.c_str()) != 0) ADD_FAILURE() << "chdir";
    I_InvalidatePathCache();
  }
  ~Cwd() {
    if (chdir(saved) != 0) ADD_FAILURE() << "chdir back";
    I_InvalidatePathCache();
  }
};

// Only the eight signature bytes are real PNG. The tail is free text, which is enough where the
// type is told from the leading bytes.
std::string PngBytes(std::string_view tail) { return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(tail); }

class PakTest : public testing::Test {
 protected:
  void SetUp() override { PAK_InitFileSystem(); }
  // Adding a pack can queue a WAD for the lump directory, so both are shut down. The members
  // outlive TearDown, so the pack files still exist while the index closes.
  void TearDown() override {
    PAK_ShutDown();
    W_ShutDown();
  }
  PrintCapture cap;
  TempDir dir;
};

}  // namespace

TEST(PakNameHash, RotatesAndAdds) {
  EXPECT_EQ(PAK_NameHash(""), 0);
  EXPECT_EQ(PAK_NameHash("A"), 65);
  EXPECT_EQ(PAK_NameHash("AB"), (65 << 7) + 66);
  // The rotation carries the top bits round.
  uint32_t h = 0;
  // The expected hash is computed in unsigned arithmetic: the 7 bits that leave at the top come
  // back at the bottom, as 7 + 25 = 32.
  for (char c : std::string("A_VERY_LONG_FILE_NAME.PNG")) h = ((h << 7) | (h >> 25)) + uint8_t(c);
  EXPECT_EQ(uint32_t(PAK_NameHash("A_VERY_LONG_FILE_NAME.PNG")), h);
  // The results agree with the magnitude modulo 8192: 8193 leaves 1 and 8195 leaves 3, while
  // masking -8193 directly would give 8191. INT32_MIN is the edge case, since its magnitude does
  // not fit in int32_t.
  EXPECT_EQ(TPakManager::BucketOf(INT32_MIN), 0);
  EXPECT_EQ(TPakManager::BucketOf(-8193), 1);
  EXPECT_EQ(TPakManager::BucketOf(8195), 3);
}

TEST(PakFolderList, SplitsUpperCasesAndEndsInBackslash) {
  // Blanks around a name and the empty piece between two commas disappear, a backslash already at
  // the end is not doubled, and a slash inside a name stays. The caller owns the returned list.
  std::unique_ptr<TKStringList> l(PAK_GetFolderList(" textures, sprites\\  ,,Voxels/x "));
  ASSERT_EQ(l->Count(), 3);
  EXPECT_EQ(l->Get(0), "TEXTURES\\");
  EXPECT_EQ(l->Get(1), "SPRITES\\");
  EXPECT_EQ(l->Get(2), "VOXELS/X\\");
  std::unique_ptr<TKStringList> e(PAK_GetFolderList(""));
  EXPECT_EQ(e->Count(), 0);
}

TEST_F(PakTest, PackFileEntriesByPathAndByName) {
  const std::string pak = dir.write(
      "base.pak", PakFile({{"sound/pain.wav", "PAIN"}, {"maps/E1.wad", "WADBYTES"}, {"readme", "R"}}).data);
  ASSERT_TRUE(PAK_AddFile(pak));
  EXPECT_NE(cap.take().find(" adding " + pak + "\r\n"), std::string::npos);
  ASSERT_EQ(pakmanager->Count(), 3);
  EXPECT_EQ(pakmanager->Entry(0)->path, "SOUND\\PAIN.WAV");
  EXPECT_EQ(pakmanager->Entry(0)->filename, "PAIN.WAV");
  EXPECT_EQ(Open("SOUND\\PAIN.WAV", "", "", 0), "PAIN");
  EXPECT_EQ(Open("sound\\pain.wav", "", "", 0), "PAIN");  // upper-cased
  EXPECT_EQ(Open("pain.wav", "", "", 1), "PAIN");
  EXPECT_EQ(Open("PAIN.WAV", "", "", 0), "PAIN");  // mode 0 misses, then any depth
  EXPECT_EQ(Open("nothing.wav", "", "", 1), "<none>");
  EXPECT_EQ(Open("pain.wav", "", "", 7), "PAIN");  // unknown mode: only the final search

  // The WAD inside was queued for the lump directory.
  W_InitMultipleFiles(nullptr);
  EXPECT_NE(cap.take().find("W_RuntimeLoad(): adding MAPS\\E1.WAD\r\n"), std::string::npos);
}

TEST_F(PakTest, SamePackTwiceIsRefusedButAnotherSpellingIsIndexedAgain) {
  const std::string pak = dir.write("twice.pak", PakFile({{"a.txt", "A"}}).data);
  ASSERT_TRUE(PAK_AddFile(pak));
  // Drops the output of the first add, because the next check compares the whole text and not a
  // part of it.
  cap.take();
  EXPECT_FALSE(PAK_AddFile(pak));
  EXPECT_EQ(cap.take(), "I_Warning: TPakManager.PAddFile(): Trying to add twice file \"" + pak + "\"\r\n");
  // The duplicate check does not resolve paths, so the same file passes under this spelling and
  // its single entry stands in the index twice.
  EXPECT_TRUE(PAK_AddFile(dir.path() + "/./twice.pak"));
  EXPECT_EQ(pakmanager->Count(), 2);
}

TEST_F(PakTest, LaterPackWinsAndADiskFileWinsOverAll) {
  const std::string a = ZipBuilder().deflated("textures/stone.png", "OLD").save(dir, "a.pk3");
  const std::string b = ZipBuilder().stored("Textures/Stone.PNG", "NEW").save(dir, "b.pk3");
  ASSERT_TRUE(PAK_AddFile(a));
  ASSERT_TRUE(PAK_AddFile(b));
  // From inside the temporary folder, TEXTURES and STONE.PNG together also name a relative disk
  // path, which the second lookup needs.
  Cwd cwd(dir.path());
  EXPECT_EQ(Open("STONE.PNG", "TEXTURES", "", 1), "NEW");
  dir.write("textures/stone.png", "DISK");
  // The first lookup ran before this file existed, so a cached view of the folder could still say
  // that it is missing.
  I_InvalidatePathCache();
  EXPECT_EQ(Open("STONE.PNG", "TEXTURES", "", 1), "DISK");
}

TEST_F(PakTest, FolderAndModeOneFindTheFileInAnyFolder) {
  ASSERT_TRUE(PAK_AddFile(ZipBuilder().stored("other/deep/PAIN.WAV", "W").save(dir, "s.pk3")));
  EXPECT_EQ(Open("PAIN.WAV", "SOUNDS", "", 1), "W");
}

TEST_F(PakTest, Pk3EntryMappingsAndHiResImages) {
  Bytes patch;  // 2 x 2 patch, one post per column
  patch.i16(2).i16(2).i16(0).i16(0).i32(16).i32(22);
  patch.u8(0).u8(2).u8(0).u8(7).u8(7).u8(0).u8(255);
  patch.u8(0).u8(2).u8(0).u8(8).u8(8).u8(0).u8(255);
  Bytes pcx;
  // A bare 128-byte PCX header: 4 + 8 + 53 bytes put the plane count at offset 65, and 62 more
  // fill it up. The corners are inclusive, so 0..63 by 0..31 is 64 x 32.
  pcx.u8(10).u8(5).u8(1).u8(8).u16(0).u16(0).u16(63).u16(31).fill(53).u8(1).fill(62);
  WadBuilder w;
  // Each line maps a lump to a pack path. Comments and blank lines are skipped, and NOPE yields no
  // entry because the WAD has no such lump.
  w.lump("PK3ENTRY", "MYPIC = textures/wall.png // the wall\r\n\r\n// just a comment\r\nNOPE=x.png\r\n")
      .lump("MYPIC", "WALLDATA")
      .marker("HI_START")
      .lump("TITLEPIC", PngBytes("png"))
      .lump("JUNK", "not an image at all")
      .lump("TGAPIC", std::string("\0\0\2\0", 4) + "tga")
      .lump("BMPPIC", "BMxx")
      .lump("JPGPIC", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10))
      .lump("PCXPIC", pcx)
      .lump("PATCHPIC", patch)
      .marker("HI_END")
      .lump("OUTSIDE", PngBytes("not in range"));
  ASSERT_TRUE(PAK_AddFile(w.save(dir, "hi.wad")));
  std::vector<std::string> paths;
  PAK_ForEachEntryName([&](const std::string& p) { paths.push_back(p); });
  // Images between the HI_ markers come first, with an extension chosen from their content, then
  // the mapped names, although PK3ENTRY stands first in the WAD. JUNK matches no image type and
  // OUTSIDE lies after HI_END, so both are left out.
  EXPECT_EQ(paths, (std::vector<std::string>{"TITLEPIC.PNG", "TGAPIC.TGA", "BMPPIC.BMP", "JPGPIC.JPG",
                                             "PCXPIC.PCX", "PATCHPIC.PATCH", "TEXTURES\\WALL.PNG"}));
  EXPECT_EQ(Open("TEXTURES\\WALL.PNG", "", "", 0), "WALLDATA");
  EXPECT_EQ(Open("titlepic.png", "", "", 1), PngBytes("png"));
}

TEST_F(PakTest, LongFileNamesAreFoundAtAnyDepthButNeverByModeOne) {
  const std::string longname(70, 'L');
  ASSERT_TRUE(PAK_AddFile(ZipBuilder().stored("dir/" + longname + ".TXT", "LONG").save(dir, "l.pk3")));
  // The name has 70 + 4 = 74 characters but the filename field keeps 64, so OpenByName cannot
  // match the full name while OpenByFileName still finds the entry.
  EXPECT_EQ(pakmanager->Entry(0)->filename.size(), 64u);
  pakreader_t r;
  EXPECT_FALSE(pakmanager->OpenByName(longname + ".TXT", r));
  EXPECT_TRUE(pakmanager->OpenByFileName("\\" + longname + ".txt", r));
  EXPECT_EQ(r.entry, 0);
  // A successful open leaves the reader's objects to the caller, and no TPakStream is here to
  // release them.
  delete r.cache;
  delete r.file;
  pakreader_t r2;
  // Neither a blank name nor one ending in a backslash has a file name to search for, so both must
  // miss.
  EXPECT_FALSE(pakmanager->OpenByFileName("   ", r2));
  EXPECT_FALSE(pakmanager->OpenByFileName("dir\\", r2));
}

TEST_F(PakTest, StreamReadSeekAndWrite) {
  // With a second entry in the pack, it is the entry's size and not the pack's that has to bound
  // reads and seeks.
  ASSERT_TRUE(PAK_AddFile(dir.write("s.pak", PakFile({{"a.bin", "0123456789"}, {"b.bin", "abc"}}).data)));
  ASSERT_TRUE(PAK_AddFile(ZipBuilder().deflated("z.bin", "zipped!").save(dir, "z.pk3")));
  {
    TPakStream s("A.BIN", "", "", 1);
    ASSERT_EQ(s.IOResult(), 0);
    EXPECT_EQ(s.Size(), 10);
    // 10 - 3 = 7 leaves three bytes for the next read, which ends at 10, and two back from there
    // is 8. The refused seek to 11 returns that unchanged 8.
    EXPECT_EQ(s.Seek(3, sFromEnd), 7);
    char buf[8];
    EXPECT_EQ(s.Read(buf, 8), 3);  // stops at the entry's end
    EXPECT_EQ(s.Read(buf, 8), 0);
    EXPECT_EQ(s.Seek(-2, sFromCurrent), 8);
    EXPECT_EQ(s.Seek(11, sFromBeginning), 8);  // outside: refused
    EXPECT_NE(s.IOResult(), 0);
    EXPECT_EQ(s.Write("x", 1), 0);
    EXPECT_NE(s.IOResult(), 0);
    EXPECT_NE(cap.take().find("TPakStream::Write(): Pak managment is read-only\r\n"), std::string::npos);
  }
  TPakStream z("z.bin", "", "", 1);
  ASSERT_EQ(z.IOResult(), 0);
  EXPECT_EQ(z.Size(), 7);
  // Size is the inflated length, and a seek to exactly that position is valid; one byte further is
  // an error.
  EXPECT_EQ(z.Seek(7, sFromBeginning), 7);
  EXPECT_EQ(z.IOResult(), 0);
  z.Seek(8, sFromBeginning);
  EXPECT_NE(z.IOResult(), 0);
  // ReadAll starts at the current position, so the stream has to be rewound. The refused seek
  // before it does not spoil later reads.
  z.Seek(0, sFromBeginning);
  EXPECT_EQ(ReadAll(&z), "zipped!");
}

TEST_F(PakTest, FolderListRanking) {
  ASSERT_TRUE(PAK_AddFile(ZipBuilder()
                              .stored("voxels/x.kvx", "VOXELS")
                              .stored("mods/game2/voxels/x.kvx", "GAME2-DEEP")
                              .stored("game1/x.kvx", "GAME1")
                              .stored("misc/x.kvx", "MISC")
                              .save(dir, "v.pk3")));
  EXPECT_EQ(Open("x.kvx", "", "game1 voxels", 2), "GAME1");
  // Two entries have a VOXELS folder in their path. The one that starts with it wins, although the
  // deeper one was stored later.
  EXPECT_EQ(Open("x.kvx", "", "voxels game1", 2), "VOXELS");
  EXPECT_EQ(Open("x.kvx", "", "game2", 2), "GAME2-DEEP");  // inside the path
  EXPECT_EQ(Open("x.kvx", "", "nowhere", 2), "MISC");      // newest among unranked
  std::unique_ptr<TKStringList> list(PAK_GetFolderList("game1"));
  std::unique_ptr<TPakStream> s(TPakStream::CreateWithFolders("X.KVX", "", list.get(), 2));
  EXPECT_EQ(ReadAll(s.get()), "GAME1");
}

TEST_F(PakTest, EntryTextsByName) {
  ASSERT_TRUE(PAK_AddFile(ZipBuilder().stored("a/SNDINFO", "first").save(dir, "1.pk3")));
  ASSERT_TRUE(PAK_AddFile(ZipBuilder().stored("SNDINFO", "second\nline").save(dir, "2.pk3")));
  // The folder in the requested name is ignored, so entries in a/ and at the root both match. Ids
  // rise from the older pack to the newer, the order in which the texts are joined below.
  std::unique_ptr<TKNumberList> ids(PAK_GetEntriesByName("x/sndinfo"));
  ASSERT_EQ(ids->Count(), 2);
  EXPECT_LT(ids->Get(0), ids->Get(1));
  // Line ends become CR LF and the last line gets one too. The joined form adds another after each
  // text, leaving a blank line between them.
  EXPECT_EQ(PAK_GetLastEntryText("SNDINFO"), "second\r\nline\r\n");
  EXPECT_EQ(PAK_JoinEntryTexts("sndinfo"), "first\r\n\r\nsecond\r\nline\r\n\r\n");
  EXPECT_EQ(PAK_GetLastEntryText("NONE"), "");
}

TEST_F(PakTest, Wad2AndWad3Entries) {
  ASSERT_TRUE(PAK_AddFile(dir.write("t.wad2", Wad2File("WAD2", {{"conchars", "CC"}, {"Brick", "BB"}}).data)));
  ASSERT_TRUE(PAK_AddFile(dir.write("t.wad3", Wad2File("WAD3", {{"brick", "B3"}}).data)));
  EXPECT_EQ(Open("CONCHARS", "", "", 1), "CC");
  // Brick and brick fold to the same upper-case name, so the WAD3 added later hides the WAD2
  // entry.
  EXPECT_EQ(Open("brick", "", "", 1), "B3");
}

TEST_F(PakTest, AddingFoldersAndPendingNames) {
  // SetUp has already created the manager. Without it PAK_AddFile can only queue the name, so
  // false here means not added yet.
  PAK_ShutDown();
  dir.write("mods/z.pk3", ZipBuilder().stored("Z.TXT", "z").bytes().data);
  dir.write("mods/a.pak", PakFile({{"A.TXT", "a"}}).data);
  dir.write("mods/notes.txt", "x");
  // A folder with a pack's extension must not be taken for a pack; the count of 2 below leaves out
  // both it and notes.txt.
  dir.mkdir("mods/sub.wad");
  EXPECT_FALSE(PAK_AddFile(dir.file("mods")));  // queued: no manager yet
  PAK_InitFileSystem();
  PAK_AddPendingFiles();
  ASSERT_EQ(pakmanager->PakList()->Count(), 2);
  EXPECT_EQ(pakmanager->Entry(0)->path, "A.TXT");  // *.PAK before *.PK3
  EXPECT_EQ(pakmanager->Entry(1)->path, "Z.TXT");
  cap.take();
  dir.write("more/m.pk4", ZipBuilder().stored("M.TXT", "m").bytes().data);
  EXPECT_TRUE(PAK_AddFile(dir.file("more/")));
  EXPECT_NE(cap.take().find(" adding directory " + dir.file("more/") + "\r\n"), std::string::npos);
  EXPECT_EQ(Open("m.txt", "", "", 1), "m");
}

TEST_F(PakTest, BadPacksWarnAndLeaveTheIndexAlone) {
  Bytes pakdir = PakFile({{"a.txt", "A"}});
  // Offset 4 of a PAK header holds the directory position. This one is so close to INT32_MAX that
  // adding even one 64-byte record would overflow int32_t.
  pakdir.patch32(4, 0x7FFFFFF0);
  Bytes pakentry = PakFile({{"good.txt", "G"}, {"bad.txt", "B"}});
  // A PAK directory record ends in position and size, 4 bytes each, so size() - 8 hits the
  // position of bad.txt. As a signed value it is -256.
  pakentry.patch32(pakentry.size() - 8, 0xFFFFFF00);  // negative position
  Bytes wad2 = Wad2File("WAD2", {{"x", "X"}});
  wad2.patch32(4, 1000000);
  Bytes wad = RawWad("PWAD", {{"PK3ENTRY", "A=B"}});
  wad.patch32(8, uint32_t(-5));
  struct row {
    const char* file;
    Bytes bytes;
    bool added;
    // An empty text demands silence: the pack is refused and nothing at all may be printed.
    std::string warning;
  } rows[] = {
      {"dir.pak", pakdir, false, "Directory of \"DIR.PAK\" lies outside the file"},
      {"entry.pak", pakentry, true, "Entry \"BAD.TXT\" of \"ENTRY.PAK\" lies outside the file, read as empty"},
      {"count.wad2", wad2, false, "Directory of \"COUNT.WAD2\" lies outside the file"},
      {"ofs.wad", wad, false, "Directory of \"OFS.WAD\" lies outside the file"},
      {"tiny.pk3", Bytes().str("PK"), false, "Can read file \"TINY.PK3\""},
      {"text.pk3", Bytes().str("hello world"), false, "Unknown file type \"TEXT.PK3\""},
      {"zorv.zvd", ZvdContainer(1, 9, {{"A", "a"}}), false, ""},
      {"zorv2.zvd", ZvdContainer(2, 9, {{"A", "a"}}), false, ""},
  };
  Cwd cwd(dir.path());
  for (const row& r : rows) {
    dir.write(r.file, r.bytes.data);
    I_InvalidatePathCache();
    // The file is lower case on disk and requested in upper case, so opening it also has to work
    // regardless of case.
    EXPECT_EQ(PAK_AddFile(UpperCaseText(r.file)), r.added) << r.file;
    const std::string t = cap.take();
    if (r.warning.empty())
      EXPECT_EQ(t, "") << r.file;
    else
      EXPECT_NE(t.find(r.warning), std::string::npos) << r.file << ": " << t;
  }
  // Messages name the pack as it was given, not in the index's upper case.
  Bytes mapping = RawWad("PWAD", {{"PK3ENTRY", "A=B"}});
  // A WAD directory record starts with the lump's position, and 1 << 20 is far past the end of
  // this small file.
  mapping.patch32(RawWadRecord(mapping, 0), 1 << 20);
  const std::string lower = dir.write("Mixed.wad", mapping.data);
  I_InvalidatePathCache();
  PAK_AddFile(lower);
  const std::string t = cap.take();
  EXPECT_NE(t.find("Lump PK3ENTRY of \"" + lower + "\" lies outside the file, skipped"), std::string::npos) << t;
  EXPECT_EQ(Open("good.txt", "", "", 1), "G");
  EXPECT_EQ(Open("bad.txt", "", "", 1), "");  // numbering stays
  EXPECT_FALSE(PAK_AddFile("missing.pk3"));
  EXPECT_NE(cap.take().find("Can not open file \"missing.pk3\""), std::string::npos);
}

TEST_F(PakTest, DamagedZipMemberReadsAsNotFound) {
  ZipBuilder zb;
  std::string text;
  // The text is long and varied so that its compressed data reaches well beyond the bytes
  // overwritten below.
  for (int i = 0; i < 400; i++) text += "some text " + std::to_string(i);
  zb.deflated("broken.txt", text);
  Bytes b = zb.bytes();
  // A local header takes 30 bytes and the name broken.txt 10, so the damage starts 20 bytes into
  // the compressed data. The headers stay intact, so the pack is still added and the error appears
  // only on inflating.
  for (size_t i = 0; i < 30; i++) b.data[30 + 10 + 20 + i] = 0xFF;
  ASSERT_TRUE(PAK_AddFile(dir.write("broken.pk3", b.data)));
  EXPECT_EQ(Open("broken.txt", "", "", 1), "<none>");
  EXPECT_NE(cap.take().find("Can not inflate member \"BROKEN.TXT\""), std::string::npos);
}

TEST_F(PakTest, NamesClimbingFoldersNeverReachTheDisk) {
  dir.write("secret.txt", "SECRET");
  const std::string inner = dir.mkdir("inner");
  // From inner, ../secret.txt does exist on disk, so a miss shows that the climb was refused and
  // not that the file is absent.
  Cwd cwd(inner);
  EXPECT_EQ(Open("../secret.txt", "", "", 1), "<none>");
  EXPECT_EQ(Open("..\\secret.txt", "", "", 0), "<none>");
  EXPECT_EQ(Open(dir.file("secret.txt"), "", "", 1), "SECRET");  // the caller's own path
}

TEST_F(PakTest, StreamsByIndexAndWithoutTheIndex) {
  ASSERT_TRUE(PAK_AddFile(dir.write("i.pak", PakFile({{"one.txt", "1"}, {"two.txt", "2"}}).data)));
  std::unique_ptr<TPakStream> s(TPakStream::CreateByIndex(1));
  EXPECT_EQ(s->IOResult(), 0);
  EXPECT_EQ(ReadAll(s.get()), "2");
  // Indexes start at 0, so 2 equals the entry count and is the first invalid one. The stream
  // object is still created and reports the error through IOResult.
  std::unique_ptr<TPakStream> bad(TPakStream::CreateByIndex(2));
  EXPECT_NE(bad->IOResult(), 0);
  PAK_ShutDown();
  // Without the index only plain files are found.
  EXPECT_EQ(Open("one.txt", "", "", 1), "<none>");
  // The pack itself is opened here as an ordinary file, so its own magic comes back instead of an
  // entry's bytes.
  EXPECT_EQ(Open(dir.file("i.pak"), "", "", 1).substr(0, 4), "PACK");
}
