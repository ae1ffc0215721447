/*
 * Checks the lump directory: loading WADs, single files, packs and game containers, looking names
 * up, reading and caching lumps, and replacing files while running. Most tests write small files
 * to a temporary directory, pass their names through the fixture's Load, and then compare lump
 * numbers, contents and captured messages. Lump numbers follow load order, so the expected numbers
 * come from counting the lumps of the files in the order given. Damaged files are made by patching
 * header or directory fields of a well-formed one. Fatal errors are turned into exceptions, so
 * their text can be compared as well.
 */
#include "resources/w_wad.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/m_crc32.h"
#include "Base/z_zone.h"
#include "platform/i_path.h"
#include "resources/w_pak.h"
#include "resources/w_wadwriter.h"
#include "resources/sounds.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

// Holds the file list and releases what a test loaded. W_InitMultipleFiles leaves a stream beside
// each name it keeps open, and the fixture owns those streams.
class WadTest : public testing::Test {
 protected:
  // The game-data translation hook is the game's: each test starts without it.
  void SetUp() override { W_GameDataConverter = nullptr; }
  void TearDown() override {
    // The directory is shut down before FreeList because its entries still point to the streams
    // that FreeList deletes.
    W_ShutDown();
    PAK_ShutDown();
    FreeList();
    W_GameDataConverter = nullptr;
  }
  void FreeList() {
    // An entry without a stream, such as a reloadable file, holds null here, and deleting null
    // does nothing.
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
    list.Clear();
  }
  // Replaces the whole list and returns the lump count from W_InitMultipleFiles. The streams of an
  // earlier Load are deleted first, so nothing from that load may be read once this has been
  // called.
  int32_t Load(std::initializer_list<std::string> names) {
    FreeList();
    for (const std::string& n : names) list.Add(n);
    return W_InitMultipleFiles(&list);
  }
  // Reads past the cache, straight from the source. W_ReadLump writes the full lump length, so the
  // buffer has to be sized first.
  std::string Lump(int32_t lump) {
    std::string s(size_t(W_LumpLength(lump)), '\0');
    W_ReadLump(lump, s.data());
    return s;
  }
  // Returns the message of the fatal error that f raises, or a fixed text if it raises none, so
  // that a missing error shows up as a plain mismatch in the comparison.
  std::string Fatal(const std::function<void()>& f) {
    FatalErrorsThrow thrower;
    try {
      f();
    } catch (const FatalError& e) {
      return e.message;
    }
    return "<no error>";
  }
  PrintCapture cap;
  TempDir dir;
  TKStringList list;
};

}  // namespace

TEST(WadNames, Helpers) {
  EXPECT_EQ(char8tostring(stringtochar8("E1M1")), "E1M1");
  // Eight characters fill the name completely, leaving no room for a closing zero, and must still
  // convert back whole.
  EXPECT_EQ(char8tostring(stringtochar8("ABCDEFGH")), "ABCDEFGH");
  EXPECT_EQ(char8tostring(stringtochar8("lower")), "lower");  // no case change
  EXPECT_EQ(ExtractFileBase("C:\\data/maps\\titlepic.lmp"), "TITLEPIC");
  EXPECT_EQ(ExtractFileBase("a.b.c"), "A");
  EXPECT_EQ(char8tostring(W_FileNameToLumpName("dir/demo1.lmp")), "DEMO1");
  // The dot in the directory name is not taken for the extension, and the long base is cut to
  // eight characters. ExtractFileBase makes a base of that length a fatal error instead.
  EXPECT_EQ(char8tostring(W_FileNameToLumpName("dir.v2/my-long-pack.pk3")), "MY-LONG-");
  FatalErrorsThrow thrower;
  EXPECT_THROW(stringtochar8("NINECHARS"), FatalError);
  try {
    ExtractFileBase("x/LONGNAME9.LMP");
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "ExtractFileBase(): Filename base of x/LONGNAME9.LMP >8 chars");
  }
  // 177573 + 'A', then h * 33 + byte.
  EXPECT_EQ(W_LumpNameHash(stringtochar8("A")), (177573 + 65) & 0x3FFF);
  EXPECT_EQ(W_LumpNameHash(stringtochar8("AB")), ((177573 + 65) * 33 + 66) & 0x3FFF);
}

TEST_F(WadTest, LaterFileWinsInEveryFormOfTheLookUp) {
  const std::string a = WadBuilder().lump("PLAYPAL", "old").lump("COLORMAP", "cm").save(dir, "a.wad");
  const std::string b = WadBuilder().lump("playpal", "new").save(dir, "b.wad");
  // The numbers are 0 for the old PLAYPAL, 1 for COLORMAP and 2 for the new one. The hash indexes
  // 2 of the 3 because the two palettes share a name.
  ASSERT_EQ(Load({a, b}), 3);
  const std::string out = cap.take();
  EXPECT_NE(out.find(" adding " + a + " (2 lumps)\r\n"), std::string::npos);
  EXPECT_NE(out.find(" adding " + b + " (1 lump)\r\n"), std::string::npos);
  EXPECT_NE(out.find("W_InitLumpHash: Hash table indexed 2 out of 3 lumps.\r\n"), std::string::npos);
  EXPECT_EQ(Lump(W_CheckNumForName("playpal", 0)), "new");
  // The form without a mask finds the later lump too (sounds, music and
  // pictures are looked up that way).
  EXPECT_EQ(Lump(W_CheckNumForName("PLAYPAL")), "new");
  EXPECT_EQ(Lump(W_GetNumForName("playpal")), "new");
  // Two numbers after the name limit the search to that range, both ends included. This is how the
  // older, hidden copy can still be found.
  EXPECT_EQ(W_CheckNumForName("PLAYPAL", 0, 1), 0);
  EXPECT_EQ(W_CheckNumForName("PLAYPAL", 1, 2), 2);
  EXPECT_EQ(W_CheckNumForName("COLORMAP", 2, 2), -1);
  EXPECT_EQ(W_CheckNumForName("MISSING", 0), -1);
  EXPECT_EQ(W_GetNumForName("COLORMAP"), 1);
  EXPECT_EQ(Fatal([] { W_GetNumForName("MISSING", 0); }), "W_GetNumForName(): MISSING not found!");
  EXPECT_TRUE(list.GetObject(0) != nullptr && list.GetObject(1) != nullptr);
}

// The directory is scanned from the last lump to the first, so an end marker opens a range and a
// start marker closes it. That is why F_END carries the flag and F_START does not.
TEST_F(WadTest, NamespaceFlagsAndMisplacedMarkers) {
  const std::string w = WadBuilder()
                            .marker("F_START").lump("FLOOR1", "f").marker("F_END")
                            .marker("S_START").lump("TROOA1", "s").marker("S_END")
                            .marker("S_START")
                            .save(dir, "ns.wad");
  Load({w});
  EXPECT_EQ(W_CheckNumForName("FLOOR1", NS_FLATS), 1);
  // The mask selects on flags: a flat is not found when just sprites or patches are asked for.
  EXPECT_EQ(W_CheckNumForName("FLOOR1", NS_SPRITES | NS_PATCHES), -1);
  EXPECT_EQ(lumpinfo[0].flags, 0u);       // the start marker: not inside
  EXPECT_EQ(lumpinfo[2].flags, NS_FLATS);  // the end marker carries the flag
  // The trailing S_START leaves the sprite counter at -1: the earlier range
  // only brings it back to 0, so its lumps are not sprites and its own
  // S_START warns again.
  EXPECT_EQ(W_CheckNumForName("TROOA1", NS_SPRITES), -1);
  const std::string out = cap.take();
  EXPECT_NE(out.find("W_InitLumpHash(): Lump indicators misplaced, lump #6 (S_START)\r\n"), std::string::npos);
  EXPECT_NE(out.find("W_InitLumpHash(): Lump indicators misplaced, lump #3 (S_START)\r\n"), std::string::npos);
}

TEST_F(WadTest, LongNamesAndCase) {
  Load({WadBuilder().lump("PLAYPAL", "p").lump("COLORMAP", "c").save(dir, "p.wad")});
  cap.take();
  EXPECT_EQ(W_CheckNumForName("playpal", 0), 0);
  // The form with a mask warns, cuts the name to eight characters and goes on, so "colormaps"
  // finds COLORMAP.
  EXPECT_EQ(W_CheckNumForName("colormaps", 0), 1);
  EXPECT_EQ(cap.take(), "I_Warning: W_CheckNumForName(): name string has more than 8 characters: colormaps\r\n");
  // Without a mask the same long name is fatal. The check compares just the start of the message,
  // which may go on after it.
  EXPECT_EQ(Fatal([] { W_CheckNumForName("COLORMAPS"); }).rfind(
                "W_CheckNumForName(): name string has more than 8 characters: COLORMAPS\r\n", 0),
            0u);
}

TEST_F(WadTest, HashCollisionsAreAllFound) {
  // Two names of one slot.
  std::string first = "AA", second;
  // The second name is searched for rather than written down, so the test still holds if the hash
  // changes. Both names must then be found by comparing the full name within the slot.
  const int32_t slot = W_LumpNameHash(stringtochar8(first));
  for (char a = 'A'; a <= 'Z' && second.empty(); a++)
    for (char b = 'A'; b <= 'Z' && second.empty(); b++)
      for (char c = 'A'; c <= 'Z' && second.empty(); c++) {
        const std::string n{a, b, c};
        if (W_LumpNameHash(stringtochar8(n)) == slot) second = n;
      }
  ASSERT_FALSE(second.empty());
  Load({WadBuilder().lump(first, "1").lump(second, "2").save(dir, "h.wad")});
  EXPECT_EQ(W_CheckNumForName(first, 0), 0);
  EXPECT_EQ(W_CheckNumForName(second, 0), 1);
  EXPECT_EQ(W_CheckNumForName(first, 0, 1), 0);
  EXPECT_EQ(W_CheckNumForName(second, 0, 1), 1);
  EXPECT_EQ(W_CheckNumForName(first), 0);
  EXPECT_EQ(W_CheckNumForName(second), 1);
}

TEST_F(WadTest, SingleFilesBecomeOneLump) {
  const std::string t = dir.write("titlepic.lmp", "picture bytes");
  ASSERT_EQ(Load({t}), 1);
  EXPECT_NE(cap.take().find(" adding " + t + "\r\n"), std::string::npos);
  EXPECT_EQ(char8tostring(lumpinfo[0].name), "TITLEPIC");
  EXPECT_EQ(Lump(0), "picture bytes");
  // A long base is cut to a lump name, for any file (a pack given with
  // -file is one lump too); the pack keeps its whole name.
  const std::string l = dir.write("LONGNAME9.LMP", "x");
  // The smallest valid zip: an end record of 4 signature bytes and 18 zeros, 22 bytes in all.
  const std::string pk3 = dir.write("textures-and-models.pk3", "PK\x05\x06" + std::string(18, '\0'));
  cap.take();
  ASSERT_EQ(Load({l, pk3}), 2);
  EXPECT_EQ(char8tostring(lumpinfo[0].name), "LONGNAME");
  EXPECT_EQ(char8tostring(lumpinfo[1].name), "TEXTURES");
  EXPECT_EQ(Lump(1).size(), 22u);
  EXPECT_NE(cap.take().find(" adding " + pk3 + "\r\n"), std::string::npos);
}

TEST_F(WadTest, WadIdsAndTheGameContainer) {
  for (const char* ext : {".wad", ".out", ".swd"}) {
    const std::string f = dir.write(std::string("bad") + ext, RawWad("JUNK", {{"A", "a"}}).data);
    // With these extensions a wrong id stops the program; the file is not taken as a single lump.
    EXPECT_EQ(Fatal([&] { Load({f}); }), "W_AddFile(): Wad file " + f + " doesn't have IWAD, PWAD or DWAD id\r\n");
  }
  const std::string d = dir.write("d.out", RawWad("DWAD", {{"DEMO", "dd"}}).data);
  const std::string z1 = dir.write("zorv.zvd", ZvdContainer(1, 0x33, {{"PLAYPAL", "zp"}, {"MAP01", "m"}}).data);
  // A game container under a .wad name still loads, so the contents decide and not the extension.
  const std::string z2 = dir.write("other.wad", ZvdContainer(2, 0xC4, {{"MAP01", "m2"}}).data);
  // The lumps add up as 1 + 2 + 1. MAP01 is in both containers, and the later one wins.
  ASSERT_EQ(Load({d, z1, z2}), 4);
  EXPECT_EQ(Lump(W_GetNumForName("PLAYPAL", 0)), "zp");
  EXPECT_EQ(Lump(W_GetNumForName("MAP01", 0)), "m2");
  EXPECT_EQ(Lump(W_GetNumForName("DEMO", 0)), "dd");
}

// A header that can't be believed costs the whole file, with a warning and no fatal error. A
// single bad directory entry costs that lump alone, which stays in place with length 0.
TEST_F(WadTest, BadHeadersSkipTheFileAndBadEntriesBecomeEmpty) {
  Bytes count = RawWad("PWAD", {{"A", "a"}});
  // A WAD header is 12 bytes: the id, the lump count at offset 4 and the directory offset at 8.
  count.patch32(4, 5000);
  Bytes negcount = RawWad("PWAD", {{"A", "a"}});
  negcount.patch32(4, uint32_t(-1));
  Bytes ofs = RawWad("IWAD", {{"A", "a"}});
  ofs.patch32(8, 0x7FFFFFFF);
  Bytes zvd = ZvdContainer(1, 1, {{"A", "a"}});
  zvd.patch32(12, uint32_t(-20));
  // A directory inside the header read the header as thousands of lumps.
  Bytes inheader = RawWad("PWAD", {{"A", "a"}});
  // Offset 4 lies inside the 12-byte header, so the header's own bytes would be read as directory
  // records.
  inheader.patch32(8, 4);
  Bytes zvdinheader = ZvdContainer(1, 1, {{"A", "a"}});
  zvdinheader.patch32(12, 0);
  const std::string shortwad = dir.write("short.wad", "PWAD\1\0");
  const std::string outside = " has a lump count or directory outside the file";
  const std::string header = " has its directory inside its header";
  struct Case {
    std::string name;
    Bytes bytes;
    std::string why;
  };
  for (const Case& c : std::vector<Case>{{"count.wad", count, outside},
                                         {"negcount.wad", negcount, outside},
                                         {"ofs.wad", ofs, outside},
                                         {"zvd.zvd", zvd, outside},
                                         {"header.wad", inheader, header},
                                         {"zvdheader.zvd", zvdinheader, header}}) {
    const std::string f = dir.write(c.name, c.bytes.data);
    EXPECT_EQ(Load({f}), 0) << c.name;
    const std::string t = cap.take();
    EXPECT_NE(t.find("I_Warning: W_AddFile(): Wad file " + f + c.why), std::string::npos) << c.name << ": " << t;
  }
  EXPECT_EQ(Load({shortwad}), 0);
  EXPECT_NE(cap.take().find("Wad file " + shortwad + " is too short for its header, skipped"), std::string::npos);
  EXPECT_EQ(Load({dir.file("missing.wad")}), 0);
  EXPECT_NE(cap.take().find("W_AddFile(): File " + dir.file("missing.wad") + " does not exist\r\n"),
            std::string::npos);

  Bytes entries = RawWad("PWAD", {{"GOOD1", "g1"}, {"BADPOS", "bp"}, {"BADSIZE", "bs"}, {"GOOD2", "g2"}});
  // A directory record holds position, size and an 8-byte name. Record 1 gets a negative position,
  // record 2 a size far beyond the end of the file.
  entries.patch32(RawWadRecord(entries, 1), uint32_t(-4));
  entries.patch32(RawWadRecord(entries, 2) + 4, 1 << 30);
  const std::string e = dir.write("entries.wad", entries.data);
  ASSERT_EQ(Load({e}), 4);
  const std::string t = cap.take();
  EXPECT_NE(t.find("W_AddFile(): Lump BADPOS of " + e + " lies outside the file"), std::string::npos);
  EXPECT_NE(t.find("W_AddFile(): Lump BADSIZE of " + e + " lies outside the file"), std::string::npos);
  EXPECT_EQ(W_LumpLength(1), 0);
  EXPECT_EQ(W_LumpLength(2), 0);
  EXPECT_EQ(Lump(3), "g2");  // numbering stays
  // The bad entries keep their places, so the lump behind them is still number 3. Dropping them
  // would shift each later number.
  EXPECT_EQ(W_CheckNumForName("GOOD2", 0), 3);
}

// With one lump loaded, 0 is the sole valid number. Reading, caching and asking for a length are
// fatal outside it, while W_GetNameForNum just returns an empty name.
TEST_F(WadTest, LumpNumbersAreCheckedAtBothEnds) {
  Load({WadBuilder().lump("A", "a").save(dir, "a.wad")});
  char buf[4];
  EXPECT_EQ(Fatal([] { W_LumpLength(1); }), "W_LumpLength(): 1 >= numlumps");
  EXPECT_EQ(Fatal([] { W_LumpLength(-1); }), "W_LumpLength(): -1 < 0");
  EXPECT_EQ(Fatal([&] { W_ReadLump(1, buf); }), "W_ReadLump(): 1 >= numlumps");
  EXPECT_EQ(Fatal([&] { W_ReadLump(-2, buf); }), "W_ReadLump(): -2 < 0");
  EXPECT_EQ(Fatal([] { W_CacheLumpNum(1, ZT_STATIC); }), "W_CacheLumpNum(): lump = 1, >= numlumps");
  EXPECT_EQ(Fatal([] { W_CacheLumpNum(-1, ZT_STATIC); }), "W_CacheLumpNum(): lump = -1, < 0");
  EXPECT_EQ(char8tostring(W_GetNameForNum(5)), "");
  EXPECT_EQ(char8tostring(W_GetNameForNum(-1)), "");
  EXPECT_EQ(char8tostring(W_GetNameForNum(0)), "A");
}

TEST_F(WadTest, TextLumpsAndChecksums) {
  Load({WadBuilder().lump("TEXT", std::string("A\0B", 3)).marker("EMPTY").lump("NUMS", "123456789").save(dir, "t.wad")});
  EXPECT_EQ(W_TextLumpNum(-1), "");
  // The zero byte turns into a space, so the text is not cut short at it.
  EXPECT_EQ(W_TextLumpNum(0), "A B");
  EXPECT_EQ(M_CRC32OfLump(-1), "DEADDEAD");
  EXPECT_EQ(M_CRC32OfLump(1), "00000000");
  // This is the standard check value of CRC-32 for the digits 1 to 9.
  EXPECT_EQ(M_CRC32OfLump(2), "cbf43926");
  // The lump stays cached, handed back to the cache tag.
  void* p = W_CacheLumpNum(2, ZT_STATIC);
  // Asking for a cached lump with another tag changes the tag of the block, so the static request
  // here takes over from the checksum's cache tag.
  EXPECT_EQ(TMemManager::Header(p)->tag, ZT_STATIC);
}

TEST_F(WadTest, LumpCacheLivesInTheZone) {
  std::vector<std::string> names;
  WadBuilder b;
  for (int i = 0; i < 50; i++) b.lump("L" + std::to_string(i), "data" + std::to_string(i));
  Load({b.save(dir, "c.wad")});
  void* p = W_CacheLumpNum(7, ZT_STATIC);
  EXPECT_EQ(std::string(static_cast<char*>(p), 5), "data7");
  // The same block comes back and just its tag changes to ZT_CACHE, which is what lets the purge
  // below free it.
  EXPECT_EQ(W_CacheLumpNum(7, ZT_CACHE), p);
  EXPECT_EQ(TMemManager::Header(p)->tag, ZT_CACHE);
  EXPECT_EQ(W_CacheLumpName("l8", ZT_CACHE), W_CacheLumpNum(8, ZT_CACHE));
  // Purged, then read again on the next request.
  Z_FreeTags(ZT_PURGELEVEL, ZT_CACHE);
  // The purge has to clear the cache's pointer to the block; otherwise this call would return
  // freed memory instead of reading the lump again.
  void* q = W_CacheLumpNum(7, ZT_STATIC);
  EXPECT_EQ(std::string(static_cast<char*>(q), 5), "data7");

  // Growing the directory far past the cache's spare room keeps the owner
  // slots of cached blocks valid.
  WadBuilder big;
  for (int i = 0; i < 3000; i++) big.lump("R" + std::to_string(i), "r");
  const std::string rt = big.save(dir, "rt.wad");
  W_RuntimeLoad(rt, false);
  // 50 + 3000 lumps, so the last one, R2999, has number 3049.
  EXPECT_EQ(W_NumLumps(), 3050);
  void* r = W_CacheLumpNum(3049, ZT_CACHE);
  EXPECT_EQ(*static_cast<char*>(r), 'r');
  // Lump 7 is static now, so the range starts at ZT_STATIC to include it. Freeing a block writes
  // to its owner slot, which would go wrong if growing the directory had left the old slot address
  // in the block.
  Z_FreeTags(ZT_STATIC, ZT_CACHE);
  EXPECT_EQ(std::string(static_cast<char*>(W_CacheLumpNum(7, ZT_CACHE)), 5), "data7");
}

TEST_F(WadTest, RuntimeLoadRefreshesOrAppends) {
  Load({WadBuilder().lump("MAP01", "orig").save(dir, "base.wad")});
  const std::string rt = dir.file("conv.wad");
  WadBuilder().lump("MAP01", "v1").lump("THINGS", "t1").writer().SaveToFile(rt);
  W_RuntimeLoad(rt, false);
  EXPECT_NE(cap.take().find("W_RuntimeLoad(): adding " + rt + "\r\n"), std::string::npos);
  ASSERT_EQ(W_NumLumps(), 3);
  EXPECT_EQ(Lump(W_GetNumForName("MAP01", 0)), "v1");
  // Same count: same numbers, new contents.
  WadBuilder().lump("MAP01", "v2").lump("THINGS", "t2").writer().SaveToFile(rt);
  // Caches the old "t1" copy on purpose. The refresh must drop it, or the check below would still
  // see "t1".
  W_CacheLumpNum(2, ZT_STATIC);
  W_RuntimeLoad(rt, false);
  ASSERT_EQ(W_NumLumps(), 3);
  EXPECT_EQ(Lump(W_GetNumForName("MAP01", 0)), "v2");
  EXPECT_EQ(std::string(static_cast<char*>(W_CacheLumpNum(2, ZT_STATIC)), 2), "t2");
  // Another count: appended, the newer copies win, the older still read.
  WadBuilder().lump("MAP01", "v3").lump("THINGS", "t3").lump("LINEDEFS", "l3").writer().SaveToFile(rt);
  W_RuntimeLoad(rt, false);
  ASSERT_EQ(W_NumLumps(), 6);
  // The three new lumps take numbers 3 to 5, after the base lump and the two from the earlier
  // load.
  EXPECT_EQ(W_GetNumForName("MAP01", 0), 3);
  // The file on disk holds "v3" by now, so the older entry must not depend on reading it again.
  EXPECT_EQ(Lump(1), "v2");
  W_RuntimeLoad(dir.file("none.wad"), false);
  EXPECT_NE(cap.take().find("W_RuntimeLoad(): File " + UpperCaseText(dir.file("none.wad")) + " does not exist"),
            std::string::npos);
  EXPECT_EQ(W_NumLumps(), 6);
}

TEST_F(WadTest, RuntimeLoadCutsNamesAtTheirFirstZero) {
  Load({});
  Bytes w = RawWad("PWAD", {{"AB", "x"}});
  // The name starts 8 bytes into the record, after position and size. Byte 2 is the closing zero,
  // and byte 3 gets the stray letter.
  const size_t name = RawWadRecord(w, 0) + 8;
  w.data[name + 3] = 'Q';  // a byte after the terminating zero
  W_RuntimeLoad(dir.write("z.wad", w.data), false);
  EXPECT_EQ(W_CheckNumForName("AB", 0), 0);
}

TEST_F(WadTest, RuntimeLoadFromAPackAndQueuedPackWads) {
  const std::string inner = WadBuilder().lump("INNER", "from the pack").lump("PLAYPAL", "pk").save(dir, "in.wad");
  PAK_InitFileSystem();
  // The pack must be added before Load, which picks up the WADs queued from it.
  ASSERT_TRUE(PAK_AddFile(ZipBuilder().deflated("maps/inner.wad", ReadFileBytes(inner)).save(dir, "p.pk3")));
  const int32_t n = Load({WadBuilder().lump("PLAYPAL", "base").save(dir, "base.wad")});
  EXPECT_EQ(n, 1);  // the queued WAD comes after the count is taken
  // One lump from base.wad and two from the pack's WAD. As the pack comes later, its PLAYPAL wins
  // over the base one.
  EXPECT_EQ(W_NumLumps(), 3);
  EXPECT_EQ(Lump(W_GetNumForName("INNER", 0)), "from the pack");
  EXPECT_EQ(Lump(W_GetNumForName("PLAYPAL", 0)), "pk");
  W_RuntimeLoad("NOT\\THERE.WAD", true);
  EXPECT_NE(cap.take().find("W_RuntimeLoad(): couldn't open NOT\\THERE.WAD, IOResult = 1\r\n"), std::string::npos);
}

TEST_F(WadTest, ReloadableFile) {
  const std::string r = dir.file("edit.wad");
  WadBuilder().lump("MAP01", "first").lump("THINGS", "t").writer().SaveToFile(r);
  const std::string after = WadBuilder().lump("LAST", "l").save(dir, "last.wad");
  // A leading "~" marks the file as reloadable. No stream is kept for it, so it is opened for each
  // read and can be rewritten in between.
  ASSERT_EQ(Load({"~" + r}), 2);
  EXPECT_EQ(list.Get(0), r);  // the "~" is gone
  EXPECT_EQ(list.GetObject(0), nullptr);
  EXPECT_EQ(W_ReloadableFileName(), r);
  EXPECT_EQ(lumpinfo[0].handle, nullptr);
  EXPECT_EQ(Lump(0), "first");
  WadBuilder().lump("MAP01", "second, longer").lump("THINGS", "t2").writer().SaveToFile(r);
  // The new text has a different length, so the stored position and size must be read again before
  // the lump can be.
  W_Reload();
  EXPECT_EQ(Lump(0), "second, longer");
  // Fewer lumps now: only those are refreshed, with a warning.
  WadBuilder().lump("MAP01", "third").writer().SaveToFile(r);
  W_Reload();
  EXPECT_NE(cap.take().find("W_Reload(): " + r + " now holds 1 lumps instead of 2"), std::string::npos);
  EXPECT_EQ(Lump(0), "third");
  // The lump that is gone keeps its number but becomes empty, so a number held elsewhere stays
  // valid.
  EXPECT_EQ(W_LumpLength(1), 0);

  // Followed by another file, it is no longer reloadable, but its lumps
  // still read from it.
  ASSERT_EQ(Load({"~" + r, after}), 2);
  EXPECT_EQ(W_ReloadableFileName(), "");
  // With no reloadable file this does nothing, and the lump numbers of the second file stay as
  // they were.
  W_Reload();
  EXPECT_EQ(Lump(0), "third");
  EXPECT_EQ(Lump(1), "l");
}

TEST_F(WadTest, GameDataEntry) {
  // Without a converter the entry is skipped with a warning and adds no lumps.
  ASSERT_EQ(Load({ZORV_DATA_WAD}), 0);
  EXPECT_NE(cap.take().find("W_AddFile(): The game data translation is not available, ::ZORV_DATA.WAD skipped"),
            std::string::npos);
  // The converter writes a complete WAD into the stream it is given, and that WAD is then added
  // like a file.
  W_GameDataConverter = [](TKStream* out) {
    TWadWriter w;
    w.AddData("PLAYPAL", "converted", 9);
    return w.SaveToStream(out);
  };
  const std::string z = dir.write("zorv.zvd", ZvdContainer(1, 0x20, {{"PLAYPAL", "raw"}}).data);
  ASSERT_EQ(Load({z, ZORV_DATA_WAD}), 2);
  // The converter runs during Load and is no longer needed for reading the lumps.
  W_GameDataConverter = nullptr;
  EXPECT_EQ(Lump(W_GetNumForName("PLAYPAL", 0)), "converted");
}

TEST_F(WadTest, ReloadAndReadFailures) {
  // A reloadable file that is missing at start-up is not reloadable later.
  ASSERT_EQ(Load({"~" + dir.file("gone.wad")}), 0);
  EXPECT_EQ(W_ReloadableFileName(), "");
  W_Reload();

  const std::string r = dir.file("edit.wad");
  WadBuilder().lump("MAP01", "m").writer().SaveToFile(r);
  ASSERT_EQ(Load({"~" + r}), 1);
  std::remove(r.c_str());
  // Path lookups are cached, so the cache is dropped to make sure that the deleted file is seen as
  // missing.
  I_InvalidatePathCache();
  EXPECT_EQ(Fatal([] { W_Reload(); }), "W_Reload(): File " + r + " does not exist\r\n");
  char buf[4];
  EXPECT_EQ(Fatal([&] { W_ReadLump(0, buf); }), "W_ReadLump(): couldn't open " + r);
}

TEST_F(WadTest, RuntimeLoadOfADamagedWadAddsNothing) {
  Load({WadBuilder().lump("A", "a").save(dir, "a.wad")});
  Bytes w = RawWad("PWAD", {{"B", "b"}});
  w.patch32(4, 100000);
  W_RuntimeLoad(dir.write("bad.wad", w.data), false);
  EXPECT_NE(cap.take().find("W_RuntimeLoad(): Wad file " + UpperCaseText(dir.file("bad.wad")) +
                            " has a lump count or directory outside the file"),
            std::string::npos);
  // The damaged file is refused as a whole, and the lumps loaded before it stay.
  EXPECT_EQ(W_NumLumps(), 1);
}

TEST_F(WadTest, SoundAndMusicTablesFindTheirLumpsHere) {
  WadBuilder().lump("DSHEKT1", "a").lump("DSHEKT2", "b").lump("D_TUNE", "mus").save(dir, "snd.wad");
  ASSERT_EQ(Load({dir.file("snd.wad")}), 3);
  EXPECT_EQ(S_SoundLumpLookup("DSHEKT2"), 1);
  EXPECT_EQ(S_SoundLumpLookup("dshekt1"), 0);
  EXPECT_EQ(S_SoundLumpLookup("DSHEKT3"), -1);
  // A music entry added by name gets its lump from the directory.
  const int32_t n = S_GetMusicNumForName("tune");
  EXPECT_EQ(S_music[n].lumpnum, 2);
  // The music table is global and outlives the test. The new entry is the last one, so clearing it
  // and setting the count back to its index removes it again.
  S_music[n] = musicinfo_t{};
  nummusic = n;
  // A music name of eight characters looks up a nine-character "D_" name:
  // a warning and the name cut, never a fatal error.
  const int32_t m = S_GetMusicNumForName("longtune");
  // The name is cut to D_LONGTU, which no lump has, so the entry stays without one.
  EXPECT_EQ(S_music[m].lumpnum, -1);
  EXPECT_NE(cap.take().find("W_CheckNumForName(): name string has more than 8 characters: D_LONGTUNE"),
            std::string::npos);
  S_music[m] = musicinfo_t{};
  nummusic = m;
  // Once the directory is shut down no lump is found.
  W_ShutDown();
  EXPECT_EQ(S_SoundLumpLookup("DSHEKT2"), -1);
}

TEST_F(WadTest, ALaterFilesSoundLumpWins) {
  WadBuilder().lump("DSHEKT1", "a").save(dir, "one.wad");
  WadBuilder().lump("DSHEKT1", "b").save(dir, "two.wad");
  ASSERT_EQ(Load({dir.file("one.wad"), dir.file("two.wad")}), 2);
  // Both files have a lump of this name, and the number returned is the one from the second file.
  EXPECT_EQ(S_SoundLumpLookup("DSHEKT1"), 1);
}
