/*
 * Tests the conversion of UDMF text maps into binary map lumps and from there into a WAD. Most
 * tests give a text to LoadFromString and read the resulting byte arrays, whose little-endian
 * records take 10 bytes for a thing, 14 for a linedef, 30 for a sidedef, 4 for a vertex and 26 for
 * a sector. Odd text gives a printed warning and still loads, while a number that does not fit
 * fails the load and sets Fault(). The last tests run the whole translation on WAD files in a
 * temporary directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/m_crc32.h"
#include "Base/sc_engine.h"
#include "platform/i_path.h"
#include "play/p_udmf.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace {

// The cast to int16_t extends the sign, so the bytes FF FF give -1 here and 65535 in U16. at()
// throws past the end, which turns a short array into a failed test.
int32_t S16(const std::vector<uint8_t>& a, size_t at) { return int16_t(a.at(at) | a.at(at + 1) << 8); }
int32_t U16(const std::vector<uint8_t>& a, size_t at) { return a.at(at) | a.at(at + 1) << 8; }
// A name shorter than 8 characters is padded with zeros and one of exactly 8 has no terminator, so
// the loop needs both stop conditions.
std::string Name(const std::vector<uint8_t>& a, size_t at) {
  std::string s;
  for (size_t i = 0; i < 8 && a.at(at + i); i++) s += char(a[at + i]);
  return s;
}

class UDMFTest : public testing::Test {
 protected:
  // Expects the load to succeed and prints the fault otherwise. Tests call it repeatedly on the
  // same manager, so a load has to replace the counts and arrays of the one before.
  TUDMFManager& Parse(const std::string& text) {
    EXPECT_TRUE(udmf.LoadFromString(text)) << udmf.Fault();
    return udmf;
  }
  TUDMFManager udmf;
  PrintCapture capture;
};

TEST_F(UDMFTest, ThingsTakeRoundedPositionsTypeAndOptions) {
  Parse("namespace = \"zorv3d\";\nthing { x = 32.5; y = -16.5; type = 3004; skill1 = true; angle = 90.0; }");
  ASSERT_EQ(udmf.numthings, 1);
  // Halves round to the even neighbour: 32.5 becomes 32 and -16.5 becomes -16.
  EXPECT_EQ(S16(udmf.things, 0), 32);
  EXPECT_EQ(S16(udmf.things, 2), -16);
  EXPECT_EQ(S16(udmf.things, 4), 90);
  EXPECT_EQ(U16(udmf.things, 6), 3004);
  EXPECT_EQ(U16(udmf.things, 8), 0x0011);
  EXPECT_EQ(capture.take(), "");
}

TEST_F(UDMFTest, ThingOptionKeys) {
  struct row_t {
    const char* keys;
    int32_t options;
  };
  // Bit 0x0010 is present unless single is true. coop alone adds 0x0020 and dm alone 0x0040, but
  // both together leave the bare 0x0010. triggerscripts works in reverse: false adds 0x0100 and
  // true adds nothing.
  const std::vector<row_t> rows = {
      {"", 0x0010},
      {"skill2 = true; skill3 = TRUE; skill4 = true; skill5 = true;", 0x0017},
      {"skill1 = false;", 0x0010},
      {"ambush = true; single = true;", 0x0008},
      {"onmiddlefloor = true; friend = true;", 0x0290},
      {"triggerscripts = false;", 0x0110},
      {"triggerscripts = true;", 0x0010},
      {"coop = true;", 0x0030},
      {"dm = true;", 0x0050},
      {"coop = true; dm = true;", 0x0010},
      {"coop = false; dm = true;", 0x0050},
  };
  for (const row_t& r : rows) {
    Parse(std::string("thing { ") + r.keys + " }");
    EXPECT_EQ(U16(udmf.things, 8), r.options) << r.keys;
  }
}

TEST_F(UDMFTest, LinedefsSidedefsVerticesAndSectors) {
  Parse(
      "linedef { v1 = 0; v2 = 1; sidefront = 0; mapped = true; }\n"
      "linedef { v1 = 2; v2 = 3; sidefront = 1; sideback = 40000; id = 7; special = 11; blocking = true; "
      "twosided = true; triggerscripts = true; }\n"
      "sidedef { sector = 2; offsetx = 3.5; offsety = -4.5; texturemiddle = \"STARTAN3\"; }\n"
      "sidedef { }\n"
      "vertex { x = 64.0; y = -128.0; }\n"
      "sector { heightfloor = 8; heightceiling = 128; texturefloor = \"FLAT1\"; lightlevel = 200; special = 9; id = 3; }\n"
      "sector { }");
  ASSERT_EQ(udmf.numlines, 2);
  const std::vector<uint8_t>& l = udmf.lines;
  // The first line shows what absent keys give: mapped alone sets 0x0100, and a missing id or
  // sideback is stored as -1.
  EXPECT_EQ(U16(l, 4), 0x0100);
  EXPECT_EQ(S16(l, 8), -1);   // tag
  EXPECT_EQ(S16(l, 10), 0);   // front
  EXPECT_EQ(S16(l, 12), -1);  // back
  // 14 + 4 is the flags field of the second record: blocking 0x0001, twosided 0x0004 and
  // triggerscripts 0x0400 make 0x0405. Here a true triggerscripts sets its bit, unlike in things.
  EXPECT_EQ(U16(l, 14 + 4), 0x0405);
  EXPECT_EQ(S16(l, 14 + 6), 11);
  EXPECT_EQ(S16(l, 14 + 8), 7);
  // The text is accepted, but 40000 is stored as no side at all and not as the wrapped value
  // -25536.
  EXPECT_EQ(S16(l, 14 + 12), -1);  // above 32768
  ASSERT_EQ(udmf.numsides, 2);
  EXPECT_EQ(S16(udmf.sides, 0), 4);  // 3.5 to even
  EXPECT_EQ(S16(udmf.sides, 2), -4);
  // A texture missing from the text becomes "-". The three names start at offsets 4, 12 and 20 of
  // the record.
  EXPECT_EQ(Name(udmf.sides, 4), "-");
  EXPECT_EQ(Name(udmf.sides, 20), "STARTAN3");
  EXPECT_EQ(U16(udmf.sides, 28), 2);
  EXPECT_EQ(Name(udmf.sides, 30 + 12), "-");
  ASSERT_EQ(udmf.numvertexes, 1);
  EXPECT_EQ(S16(udmf.vertexes, 0), 64);
  EXPECT_EQ(S16(udmf.vertexes, 2), -128);
  ASSERT_EQ(udmf.numsectors, 2);
  EXPECT_EQ(S16(udmf.sectors, 0), 8);
  EXPECT_EQ(S16(udmf.sectors, 2), 128);
  EXPECT_EQ(Name(udmf.sectors, 4), "FLAT1");
  EXPECT_EQ(S16(udmf.sectors, 20), 200);
  EXPECT_EQ(S16(udmf.sectors, 22), 9);
  EXPECT_EQ(S16(udmf.sectors, 24), 3);
  // A sector without keys: light 160, flat names of zero bytes.
  EXPECT_EQ(S16(udmf.sectors, 26 + 20), 160);
  EXPECT_EQ(std::vector<uint8_t>(udmf.sectors.begin() + 26 + 4, udmf.sectors.begin() + 26 + 20),
            std::vector<uint8_t>(16, 0));
}

TEST_F(UDMFTest, CommentsStringsAndUnknownKeys) {
  struct row_t {
    const char* what;
    std::string text;
    int32_t things;
    // In the first row the comment hides the brace, so the block goes on to the next line and y =
    // 1 still belongs to the first thing.
    int32_t x;  // of the first thing
  };
  const std::vector<row_t> rows = {
      {"} in a line comment", "thing { x = 5; // }\n y = 1; }\nthing { }", 2, 5},
      {"} in a block comment", "thing { /* } */ x = 6; }", 1, 6},
      {"unknown key", "thing { height = 40; x = 7; }", 1, 7},
      {"comment key", "thing { comment = \"x = 99; }\"; x = 8; }", 1, 8},
      {"other blocks skipped", "floor { x = 1; } thing { x = 9; }", 1, 9},
      {"= inside a string", "thing { comment = \"a=b;{c}\"; x = 10; }", 1, 10},
  };
  for (const row_t& r : rows) {
    Parse(r.text);
    EXPECT_EQ(udmf.numthings, r.things) << r.what;
    // Without a thing, at() would throw and end the test before the remaining rows were tried.
    if (udmf.numthings > 0) {
      EXPECT_EQ(S16(udmf.things, 0), r.x) << r.what;
    }
  }
}

TEST_F(UDMFTest, WarningsForOddText) {
  struct row_t {
    std::string text, warning;
  };
  const std::vector<row_t> rows = {
      {"namespace = \"other\"; thing { }", "TUDMFManager.LoadFromString(): Unknown namespace \"other\""},
      {"thing x = 1;", "TUDMFManager.LoadFromString(): Unexpected token \"x\" in thing definition"},
      {"sidedef { texturetop = \"LONGTEXTURE\"; }",
       "sidedef 0: TEXTURETOP \"LONGTEXTURE\" is longer than 8 characters, cut to \"LONGTEXT\""},
      {"thing { comment = \"open; }", "Unterminated string"},
      {"thing { } /* open", "Unterminated comment"},
  };
  for (const row_t& r : rows) {
    // Drops what the previous row printed, so the search below sees this row's warnings alone.
    capture.take();
    Parse(r.text);
    EXPECT_NE(capture.take().find(r.warning), std::string::npos) << r.text;
  }
  Parse("sidedef { texturetop = \"LONGTEXTURE\"; }");
  EXPECT_EQ(Name(udmf.sides, 4), "LONGTEXT");
}

// One lost quote in a large map turned every later value into a report
// with a listing of the whole text: the reports stop after the engine's
// limit, and the map still loads in order.
TEST_F(UDMFTest, ALostQuoteInALargeMapGivesABoundedNumberOfReports) {
  std::string text = "namespace = \"zorv3d\";\nsidedef { texturetop = \"WALL; }\n";
  for (int i = 0; i < 3000; i++) text += "vertex { x = " + std::to_string(i) + ".0; y = 1.5; }\n";
  text += "sidedef { texturetop = \"WALL\"; }\n";
  capture.take();
  udmf.LoadFromString(text);
  const std::string w = capture.take();
  size_t reports = 0;
  // Each report is counted by its prefix; at + 1 moves the search past the current hit.
  for (size_t at = w.find("TScriptEngine."); at != std::string::npos; at = w.find("TScriptEngine.", at + 1)) reports++;
  EXPECT_LE(reports, size_t(TScriptEngine::ReportLimit)) << w.substr(0, 2000);
  // The text is about 95000 bytes long, so this bound also catches a few reports that each list
  // all of it: three listings would exceed it.
  EXPECT_LT(w.size(), size_t(200000));
}

TEST_F(UDMFTest, ValuesThatDoNotFitRefuseTheMap) {
  struct row_t {
    std::string text, fault;
  };
  const std::vector<row_t> rows = {
      {"linedef { } linedef { v1 = 70000; }", "linedef 1: V1 = 70000 out of range"},
      {"linedef { v2 = -1; }", "linedef 0: V2 = -1 out of range"},
      {"vertex { x = 32768.0; }", "vertex 0: X = 32768.0 out of range"},
      {"vertex { y = -40000; }", "vertex 0: Y = -40000 out of range"},
      {"thing { type = 65536; }", "thing 0: TYPE = 65536 out of range"},
      {"sector { heightceiling = 1e12; }", "sector 0: HEIGHTCEILING = 1e12 out of range"},
      {"sidedef { sector = 65536; }", "sidedef 0: SECTOR = 65536 out of range"},
  };
  for (const row_t& r : rows) {
    EXPECT_FALSE(udmf.LoadFromString(r.text)) << r.text;
    // The fault counts blocks of its own kind from 0, gives the key in capitals and repeats the
    // number as the text spells it, such as 1e12.
    EXPECT_EQ(udmf.Fault(), r.fault) << r.text;
  }
  // The edges of the ranges fit.
  Parse("vertex { x = -32768; y = 32767; } linedef { v1 = 65535; sidefront = 65535; special = 65535; }");
  EXPECT_EQ(S16(udmf.vertexes, 0), -32768);
  EXPECT_EQ(U16(udmf.lines, 0), 65535);
  // 65535 passes the range check, and its bits read as a signed number give -1, the same value as
  // a missing side.
  EXPECT_EQ(S16(udmf.lines, 10), -1);
}

TEST_F(UDMFTest, TheWadHasTheElevenLumpsWithTheNodeLumpsEmpty) {
  Parse("thing { } thing { } linedef { } sidedef { } vertex { } vertex { } sector { }");
  // The name is given in lower case and has to appear as MAP01 in the directory.
  const std::vector<uint8_t> wad = udmf.WADBytes("map01");
  ASSERT_GE(wad.size(), 12u);
  EXPECT_EQ(std::string(wad.begin(), wad.begin() + 4), "PWAD");
  EXPECT_EQ(U16(wad, 4), 11);
  // The header holds the directory's offset as 32 bits, joined here from two halves.
  const size_t dir = size_t(U16(wad, 8) | U16(wad, 10) << 16);
  // The directory comes last, with 11 entries of 16 bytes, which makes 176.
  ASSERT_EQ(wad.size(), dir + 176);
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"MAP01", 0}, {"THINGS", 20}, {"LINEDEFS", 14}, {"SIDEDEFS", 30}, {"VERTEXES", 8}, {"SEGS", 0},
      {"SSECTORS", 0}, {"NODES", 0}, {"SECTORS", 26}, {"REJECT", 0}, {"BLOCKMAP", 0}};
  // Data begins after the 12-byte header and follows in directory order without gaps: THINGS at
  // 12, LINEDEFS at 32, SIDEDEFS at 46, VERTEXES at 76. SEGS, SSECTORS and NODES are empty, so
  // they share position 84 with SECTORS.
  int32_t position = 12;
  for (size_t i = 0; i < expected.size(); i++) {
    const size_t at = dir + i * 16;
    EXPECT_EQ(Name(wad, at + 8), expected[i].first);
    EXPECT_EQ(U16(wad, at + 4), expected[i].second) << expected[i].first;
    EXPECT_EQ(U16(wad, at), position) << expected[i].first;
    position += expected[i].second;
  }
}

// The conversion in the lump directory, in a folder of the test's own.
class TranslateTest : public UDMFTest {
 protected:
  // The conversion writes below the relative path DATA/WADS, so the working directory moves into
  // the temporary folder. The path cache has to forget what it found under the old one.
  void SetUp() override {
    saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    I_InvalidatePathCache();
  }
  void TearDown() override {
    // The lump directory is shut down before the streams it was built from are deleted. The
    // working directory is restored here too, before the member dir is destroyed.
    W_ShutDown();
    for (int32_t i = 0; i < files.Count(); i++) delete static_cast<TKStream*>(files.GetObject(i));
    std::filesystem::current_path(saved);
    I_InvalidatePathCache();
  }
  void Directory(const std::string& textmap) {
    files.Add(testsupport::WadBuilder().marker("MAP01").lump("TEXTMAP", textmap).save(dir, "udmf.wad"));
    W_InitMultipleFiles(&files);
  }
  // Returns an empty list when the folder does not exist, because directory_iterator would throw
  // on a missing path.
  static std::vector<std::string> Wads() {
    std::vector<std::string> out;
    if (std::filesystem::exists("DATA/WADS"))
      for (const auto& e : std::filesystem::directory_iterator("DATA/WADS")) out.push_back(e.path().filename().string());
    return out;
  }
  testsupport::TempDir dir;
  TKStringList files;
  std::filesystem::path saved;
};

TEST_F(TranslateTest, TheMapIsConvertedWrittenAndAdded) {
  const std::string text = "namespace = \"zorv3d\"; vertex { x = 0; y = 0; } vertex { x = 64; y = 0; }";
  Directory(text);
  P_TranslateUDMFMap("MAP01");
  const std::vector<std::string> wads = Wads();
  ASSERT_EQ(wads.size(), 1u);
  // The name contains the CRC of the TEXTMAP bytes, so a changed text leads to a different file.
  EXPECT_EQ(wads[0], "MAP01_" + M_CRC32OfBuffer(text.data(), int32_t(text.size())) + ".wad");
  const int32_t marker = W_GetNumForName("MAP01", 0);
  // The source WAD has just TEXTMAP after its marker. Finding VERTEXES four lumps on shows that
  // the name now resolves to the converted map, with 2 vertices of 4 bytes.
  EXPECT_EQ(char8tostring(W_GetNameForNum(marker + 4)), "VERTEXES");
  EXPECT_EQ(W_LumpLength(marker + 4), 8) << capture.take();
}

TEST_F(TranslateTest, AValueOutOfRangeRefusesTheMapAndWritesNothing) {
  std::string text;
  // Twelve valid linedefs take the numbers 0 to 11, so the fault has to name number 12.
  for (int i = 0; i < 12; i++) text += "linedef { }\n";
  text += "linedef { v1 = 70000; }";
  Directory(text);
  // The error is fatal here: the message puts the map and lump name before the loader's fault, and
  // no file may be left behind.
  EXPECT_EQ(FatalMessageOf([] { P_TranslateUDMFMap("MAP01"); }),
            "P_TranslateUDMFMap(): MAP01 TEXTMAP linedef 12: V1 = 70000 out of range");
  EXPECT_TRUE(Wads().empty());
}

TEST_F(TranslateTest, AMapWithoutTextmapIsLeftAlone) {
  files.Add(testsupport::WadBuilder().marker("MAP01").lump("THINGS", "").save(dir, "plain.wad"));
  W_InitMultipleFiles(&files);
  // Without a TEXTMAP lump neither the number of lumps changes nor does the output folder come
  // into being.
  const int32_t before = numlumps;
  P_TranslateUDMFMap("MAP01");
  EXPECT_EQ(numlumps, before);
  EXPECT_FALSE(std::filesystem::exists("DATA/WADS"));
}

}  // namespace
