#include "renderer/r_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <set>
#include <string>

#include "Base/i_io.h"
#include "Base/m_hash.h"
#include "Base/z_memmgr.h"
#include "Base/z_zone.h"
#include "renderer/r_colormap.h"
#include "renderer/r_draw.h"
#include "renderer/r_main.h"
#include "renderer/r_texturelumps.h"
#include "resources/r_2dservices.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/renderer.h"

using namespace testsupport;

namespace {

class DataTest : public testing::Test {
 protected:
  void Load(const LumpList& lumps) {
    env.Start(lumps);
    cap.take();
    R_InitTextures();
    R_InitFlats();
  }
  void TearDown() override {
    R_FreeTextures();
    R_FreeFlats();
    R_FreeSpriteLumps();
    videomode32 = false;
  }
  std::string Column(const char* tex, int col, int rows) {
    const uint8_t* c = R_GetTextureColumn(R_TextureNumForName(tex), col);
    return std::string(reinterpret_cast<const char*>(c), size_t(rows));
  }
  // Adds the data files made of the lump lists to `list`, in that order
  // (named <stem>0.wad, <stem>1.wad, ...).
  void AddFiles(TKStringList& list, const std::string& stem, std::initializer_list<const LumpList*> files) {
    int n = 0;
    for (const LumpList* lumps : files) {
      WadBuilder w;
      for (const auto& l : *lumps) w.lump(l.first, l.second);
      list.Add(w.save(dir, stem + std::to_string(n++) + ".wad"));
    }
  }
  // Closes the files of `list` and frees their streams.
  static void CloseFiles(TKStringList& list) {
    W_ShutDown();
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
  }
  std::string Fatal(void (*f)()) {
    FatalErrorsThrow thrower;
    try {
      f();
    } catch (const FatalError& e) {
      return e.message;
    }
    return "";
  }
  TempDir dir;
  LumpEnv env{dir};
  PrintCapture cap;
};

// Two 4-wide patches: A of texel 1 (rows 0..7), B of texel 2 (rows 4..5).
LumpList Overlapping(const std::vector<fixturetexture_t>& list) {
  return RendererLumpsWith({{"PNAMES", PnamesLump({"PA", "PB", "NOSUCH"})},
                            {"TEXTURE1", TextureLump(list)},
                            {"PA", SolidPatchLump(4, 8, 1)},
                            {"PB", PatchLump(4, 8, {{{4, "\2\2"}}, {{4, "\2\2"}}, {{4, "\2\2"}}, {{4, "\2\2"}}})},
                            {"NULLA0", SolidPatchLump(2, 2, 9)}});
}

TEST_F(DataTest, CompositesLaterPatchesOverEarlierOnesAndKeepUncoveredColumnsEmpty) {
  Load(Overlapping({{"MIX", 10, 8, {{0, 0, 0}, {2, 0, 1}}}, {"ONE", 6, 8, {{0, 0, 0}}}}));
  const int mix = R_TextureNumForName("mix");
  EXPECT_EQ(texturecolumnlump[size_t(mix)][0], TEXCOLUMN_COMPOSED);  // one patch covers it, still composed
  EXPECT_EQ(texturecolumnlump[size_t(mix)][7], TEXCOLUMN_UNCOVERED);
  EXPECT_EQ(Column("MIX", 0, 8), std::string(8, '\1'));
  EXPECT_EQ(Column("MIX", 3, 8), std::string("\1\1\1\1\2\2\1\1", 8));
  EXPECT_EQ(Column("MIX", 5, 8), std::string("\0\0\0\0\2\2\0\0", 8));
  EXPECT_EQ(R_GetTextureColumn(mix, 7), nopatchcolumn);
  EXPECT_EQ(R_GetTextureColumn(mix, 17), R_GetTextureColumn(mix, 7));  // columns wrap
  EXPECT_EQ(Column("MIX", -7, 8), Column("MIX", 3, 8));
  EXPECT_EQ(dc_texheight, 128);  // drawn at least 128 high
  const std::vector<texpost_t> posts = R_GetCompositePosts(mix, 3);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].top, 0);
  EXPECT_EQ(posts[0].length, 8);
  ASSERT_EQ(R_GetCompositePosts(mix, 5).size(), 1u);
  EXPECT_EQ(R_GetCompositePosts(mix, 5)[0].top, 4);
  // A single-patch texture reads the patch lump itself, whose column
  // reaches 128 texels past its start only when it is that long; else it
  // is composed too.
  const int one = R_TextureNumForName("ONE");
  EXPECT_EQ(texturecolumnlump[size_t(one)][4], TEXCOLUMN_UNCOVERED);
  EXPECT_EQ(texturecolumnlump[size_t(one)][0], TEXCOLUMN_COMPOSED);
  EXPECT_EQ(Column("ONE", 1, 8), std::string(8, '\1'));
  // Texture 0 copies the first texture under its own name.
  char name[8];
  R_TextureNameForNum(0, name);
  EXPECT_EQ(std::string(name, 1), "-");
  EXPECT_EQ(std::string(textures[0]->name, 8), std::string("UNUSED-0", 8));
  EXPECT_EQ(texturewidth[0], texturewidth[1]);
  R_TextureNameForNum(mix, name);
  EXPECT_EQ(std::string(name, 3), "MIX");
  R_TextureNameForNum(0x10000 + mix, name);  // taken as 16 bits
  EXPECT_EQ(std::string(name, 3), "MIX");
  R_TextureNameForNum(9999, name);
  EXPECT_EQ(std::string(name, 1), "-");
}

TEST_F(DataTest, TallCompositesKeepRowsPast255) {
  std::vector<std::vector<fixturepost_t>> tall(2, {{0, std::string(200, '\3')}, {100, std::string(100, '\4')}});
  Load(RendererLumpsWith({{"PNAMES", PnamesLump({"TALL", "WALL1"})},
                          {"TEXTURE1", TextureLump({{"BIG", 2, 320, {{0, 0, 1}, {0, 0, 0}}}})},
                          {"TALL", PatchLump(2, 300, tall)}}));
  const int big = R_TextureNumForName("BIG");
  // The second post starts 100 rows below the first (tall-picture rule).
  const std::string c = Column("BIG", 1, 320);
  EXPECT_EQ(c.substr(0, 100), std::string(100, '\3'));
  EXPECT_EQ(c.substr(100, 100), std::string(100, '\4'));
  EXPECT_EQ(c.substr(200, 100), std::string(100, '\0'));
  EXPECT_EQ(c.substr(300, 20), std::string(20, '\0'));
  EXPECT_EQ(dc_texheight, 320);
  const std::vector<texpost_t> posts = R_GetCompositePosts(big, 1);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].length, 200);
}

// A texture lower than 128 rows wraps at its own height unless that height
// divides 128: a 96-row texture is drawn as 96 rows (the wall loops give it
// to the tall drawers, which take rows modulo the height), a 64-row one as
// 128 rows that repeat its 64.
TEST_F(DataTest, LowTexturesWrapAtTheirHeightUnlessItDivides128) {
  std::string ramp96, ramp64;
  for (int r = 0; r < 96; r++) ramp96 += char(r + 1);
  for (int r = 0; r < 64; r++) ramp64 += char(r + 101);
  Load(RendererLumpsWith({{"PNAMES", PnamesLump({"P96", "P64"})},
                          {"TEXTURE1", TextureLump({{"W96", 2, 96, {{0, 0, 0}}}, {"W64", 2, 64, {{0, 0, 1}}}})},
                          {"P96", PatchLump(2, 96, {{{0, ramp96}}, {{0, ramp96}}})},
                          {"P64", PatchLump(2, 64, {{{0, ramp64}}, {{0, ramp64}}})}}));
  const int w96 = R_TextureNumForName("W96"), w64 = R_TextureNumForName("W64");
  EXPECT_EQ(texturedrawheight[size_t(w96)], 96);
  EXPECT_EQ(texturewrapheight[size_t(w96)], 96 * FRACUNIT);
  EXPECT_EQ(Column("W96", 1, 96), ramp96);
  EXPECT_EQ(dc_texheight, 96);
  EXPECT_EQ(texturedrawheight[size_t(w64)], 128);
  EXPECT_EQ(Column("W64", 1, 128), ramp64 + ramp64);
  EXPECT_EQ(dc_texheight, 128);
}

TEST_F(DataTest, MissingPatchesAndDamagedLumps) {
  // A PNAMES name found nowhere becomes NULLA0.
  Load(Overlapping({{"NULLED", 2, 2, {{0, 0, 2}}}}));
  std::string out = cap.take();
  EXPECT_EQ(textures[size_t(R_TextureNumForName("NULLED"))]->patches[0].lump, W_CheckNumForName("NULLA0"));
  // Cut-off and damaged directories: each bad record is skipped with a
  // warning that names the texture and the lump.
  std::string lump = TextureLump({{"GOOD", 4, 8, {{0, 0, 0}}},
                                  {"FLAT0", 0, 8, {}},
                                  {"BADIDX", 4, 8, {{0, 0, 7}}},
                                  {"BADOFS", 4, 8, {}},
                                  {"CUT", 4, 8, {{0, 0, 0}, {0, 0, 0}}}});
  lump[4 + 3 * 4 + 3] = 0x7F;              // the fourth offset lies far past the lump
  lump = lump.substr(0, lump.size() - 5);  // the last patch entry is cut
  Load(RendererLumpsWith({{"PNAMES", PnamesLump({"PA"})}, {"TEXTURE1", lump}, {"PA", SolidPatchLump(4, 8, 1)}}));
  out = cap.take();
  EXPECT_GE(R_CheckTextureNumForName("GOOD"), 1);
  EXPECT_EQ(R_CheckTextureNumForName("FLAT0"), -1);
  EXPECT_EQ(R_CheckTextureNumForName("CUT"), -1);
  EXPECT_GE(R_CheckTextureNumForName("BADIDX"), 1);
  EXPECT_NE(out.find("texture CUT in TEXTURE1 is cut off, skipped"), std::string::npos) << out;
  EXPECT_NE(out.find("texture FLAT0 in TEXTURE1 has size 0x8, skipped"), std::string::npos) << out;
  EXPECT_NE(out.find("texture BADIDX in TEXTURE1 names patch 7 of 1, skipped"), std::string::npos) << out;
  EXPECT_NE(out.find("I_Warning: R_InitTextures(): bad texture directory entry 3 in TEXTURE1, skipped"),
            std::string::npos)
      << out;
  // A PNAMES count beyond its bytes reads what is there; a patch whose
  // columns leave the lump draws what lies inside.
  std::string pnames = PnamesLump({"PA"});
  pnames[0] = 9;
  std::string patch = SolidPatchLump(4, 8, 1);
  patch = patch.substr(0, patch.size() - 6);
  Load(RendererLumpsWith({{"PNAMES", pnames},
                          {"TEXTURE1", TextureLump({{"HALF", 4, 8, {{0, 0, 0}, {1, 0, 0}}}})},
                          {"PA", patch}}));
  out = cap.take();
  EXPECT_NE(out.find("R_InitTextures(): PNAMES lists 9 names in 12 bytes, reading 1"), std::string::npos) << out;
  EXPECT_NE(out.find("R_GenerateLookup(): patch PA of texture HALF has columns outside the lump"), std::string::npos)
      << out;
  EXPECT_EQ(Column("HALF", 0, 8), std::string(8, '\1'));
  // A lump too short for its directory.
  Load(RendererLumpsWith({{"TEXTURE1", std::string("\x05\0", 2)}}));
  EXPECT_NE(cap.take().find("TEXTURE1 lists 0 textures in 2 bytes, reading 0"), std::string::npos);
  EXPECT_EQ(numtextures, 1);
}

TEST_F(DataTest, MissingLumpsAreFatal) {
  env.Start(RendererLumpsWith({}, {"PNAMES"}));
  EXPECT_EQ(Fatal(R_InitTextures), "W_GetNumForName(): PNAMES not found!");
  env.Start(RendererLumpsWith({}, {"TEXTURE1"}));
  EXPECT_EQ(Fatal(R_InitTextures), "W_GetNumForName(): TEXTURE1 not found!");
  env.Start(RendererLumpsWith({{"PNAMES", PnamesLump({"GONE"})}}));
  EXPECT_EQ(Fatal(R_InitTextures), "R_InitTextures(): Missing patch in texture STARTAN");
  env.Start(RendererLumpsWith({}, {"F_START"}));
  EXPECT_EQ(Fatal(R_InitFlats), "W_GetNumForName(): F_START not found!");
  env.Start(RendererLumpsWith({}, {"F_END"}));
  EXPECT_EQ(Fatal(R_InitFlats), "W_GetNumForName(): F_END not found!");
  env.Start(RendererLumpsWith({}, {"S_END"}));
  EXPECT_EQ(Fatal(R_InitSpriteLumps), "W_GetNumForName(): S_END not found!");
}

TEST_F(DataTest, TextureLookUps) {
  Load(RendererLumps());
  EXPECT_EQ(R_CheckTextureNumForName("startan"), 1);
  EXPECT_EQ(R_CheckTextureNumForName("-"), 0);
  EXPECT_EQ(R_CheckTextureNumForName("-ANYTHING"), 0);
  EXPECT_EQ(R_CheckTextureNumForName(""), -1);
  EXPECT_EQ(R_CheckTextureNumForName("NOSUCH"), -1);
  cap.take();
  EXPECT_EQ(R_CheckTextureNumForName("STARTAN12"), -1);
  EXPECT_NE(cap.take().find("I_Warning: R_CheckTextureNumForName(): name STARTAN12 is longer than 8 characters"),
            std::string::npos);
  EXPECT_EQ(R_SafeTextureNumForName("NOSUCH"), 0);
  EXPECT_EQ(cap.take(), "I_Warning: R_SafeTextureNumForName(): NOSUCH not found.\r\n");
  EXPECT_EQ(R_SafeTextureNumForName(""), 0);
  EXPECT_EQ(cap.take(), "I_Warning: R_SafeTextureNumForName(): Texture name is null.\r\n");
  EXPECT_EQ(Fatal([] { R_TextureNumForName("NOSUCH"); }), "R_TextureNumForName(): NOSUCH not found!");
  EXPECT_EQ(texturetranslation.size(), size_t(numtextures + 1));
}

// Two complete data files loaded together, in either order: the textures
// and the patch names come from the later file, as its maps and sprites do.
TEST_F(DataTest, TheLaterOfTwoDataFilesGivesTexturesAndPatchNames) {
  env.Stop();
  const LumpList first = RendererLumpsWith({{"PNAMES", PnamesLump({"PA", "PB"})},
                                            {"TEXTURE1", TextureLump({{"FIRSTTEX", 4, 8, {{0, 0, 1}}}})},
                                            {"PA", SolidPatchLump(4, 8, 1)},
                                            {"PB", SolidPatchLump(4, 8, 2)}});
  const LumpList second = RendererLumpsWith({{"PNAMES", PnamesLump({"PC"})},
                                             {"TEXTURE1", TextureLump({{"LATERTEX", 4, 8, {{0, 0, 0}}}})},
                                             {"PC", SolidPatchLump(4, 8, 3)}});
  for (bool swap : {false, true}) {
    SCOPED_TRACE(swap ? "second file first" : "first file first");
    TKStringList list;
    AddFiles(list, "two" + std::to_string(swap), {swap ? &second : &first, swap ? &first : &second});
    ASSERT_GT(W_InitMultipleFiles(&list), 0);
    cap.take();
    R_InitTextures();
    const std::string later = swap ? "FIRSTTEX" : "LATERTEX", earlier = swap ? "LATERTEX" : "FIRSTTEX";
    EXPECT_GT(R_CheckTextureNumForName(later), 0);
    EXPECT_EQ(R_CheckTextureNumForName(earlier), -1);
    EXPECT_EQ(Column(later.c_str(), 0, 8), std::string(8, swap ? '\2' : '\3'));
    EXPECT_EQ(cap.take().find("I_Warning"), std::string::npos);
    R_FreeTextures();
    CloseFiles(list);
  }
}

// A TEXTURE2 that only the first file has counts its patches in that file's
// PNAMES, not in the later file's shorter one.
TEST_F(DataTest, ATextureLumpReadsThePatchNamesOfItsOwnFile) {
  env.Stop();
  const LumpList first = RendererLumpsWith({{"PNAMES", PnamesLump({"PA", "PB"})},
                                            {"TEXTURE1", TextureLump({{"FIRSTTEX", 4, 8, {{0, 0, 0}}}})},
                                            {"TEXTURE2", TextureLump({{"SECONDT", 4, 8, {{0, 0, 1}}}})},
                                            {"PA", SolidPatchLump(4, 8, 1)},
                                            {"PB", SolidPatchLump(4, 8, 2)}});
  const LumpList second = RendererLumpsWith({{"PNAMES", PnamesLump({"PC"})},
                                             {"TEXTURE1", TextureLump({{"LATERTEX", 4, 8, {{0, 0, 0}}}})},
                                             {"PC", SolidPatchLump(4, 8, 3)}});
  TKStringList list;
  AddFiles(list, "own", {&first, &second});
  ASSERT_GT(W_InitMultipleFiles(&list), 0);
  cap.take();
  R_InitTextures();
  const std::string out = cap.take();
  EXPECT_EQ(out.find("I_Warning"), std::string::npos) << out;
  ASSERT_GT(R_CheckTextureNumForName("SECONDT"), 0);
  EXPECT_EQ(Column("SECONDT", 0, 8), std::string(8, '\2'));
  EXPECT_EQ(Column("LATERTEX", 0, 8), std::string(8, '\3'));
  R_FreeTextures();
  CloseFiles(list);
}

// A later file's TEXTURE2 that defines a name of an earlier file's TEXTURE1
// again gives the texture of that name; its number stays the first one.
TEST_F(DataTest, ALaterFilesTextureLumpRedefinesANameOfAnEarlierOne) {
  env.Stop();
  const LumpList first = RendererLumpsWith({{"PNAMES", PnamesLump({"PA", "PB"})},
                                            {"TEXTURE1", TextureLump({{"FIRSTTEX", 4, 8, {{0, 0, 0}}},
                                                                      {"SHARED", 4, 8, {{0, 0, 1}}}})},
                                            {"PA", SolidPatchLump(4, 8, 1)},
                                            {"PB", SolidPatchLump(4, 8, 2)}});
  const LumpList second = RendererLumpsWith({{"PNAMES", PnamesLump({"PC"})},
                                             {"TEXTURE2", TextureLump({{"SHARED", 4, 8, {{0, 0, 0}}}})},
                                             {"PC", SolidPatchLump(4, 8, 3)}},
                                            {"TEXTURE1"});
  TKStringList list;
  AddFiles(list, "redef", {&first, &second});
  ASSERT_GT(W_InitMultipleFiles(&list), 0);
  cap.take();
  R_InitTextures();
  EXPECT_EQ(R_CheckTextureNumForName("SHARED"), 2);
  EXPECT_EQ(Column("SHARED", 0, 8), std::string(8, '\3'));
  EXPECT_EQ(Column("FIRSTTEX", 0, 8), std::string(8, '\1'));
  R_FreeTextures();
  CloseFiles(list);
}

// Within one file a name that TEXTURE1 and TEXTURE2 both define keeps the
// TEXTURE1 definition at its number: only a later file redefines a name.
TEST_F(DataTest, WithinOneFileTheFirstDefinitionOfANameStands) {
  Load(RendererLumpsWith({{"PNAMES", PnamesLump({"PA", "PB"})},
                          {"TEXTURE1", TextureLump({{"FIRSTTEX", 4, 8, {{0, 0, 0}}}, {"SHARED", 4, 8, {{0, 0, 0}}}})},
                          {"TEXTURE2", TextureLump({{"SHARED", 4, 8, {{0, 0, 1}}}})},
                          {"PA", SolidPatchLump(4, 8, 1)},
                          {"PB", SolidPatchLump(4, 8, 2)}}));
  EXPECT_EQ(R_CheckTextureNumForName("SHARED"), 2);
  EXPECT_EQ(Column("SHARED", 0, 8), std::string(8, '\1'));
  EXPECT_EQ(Column("FIRSTTEX", 0, 8), std::string(8, '\1'));
}

TEST_F(DataTest, FlatLookUps) {
  Load(RendererLumpsWith({{"OUTSIDE", std::string(4096, '\5')}, {"-NO-FLAT", std::string(4096, '\6')}}));
  EXPECT_EQ(numflats, 2);
  EXPECT_EQ(R_FlatNumForName("floor1"), 0);
  EXPECT_EQ(R_FlatNumForName("F_SKY1"), 1);
  // A name outside the markers becomes the next flat, once.
  EXPECT_EQ(R_FlatNumForName("OUTSIDE"), 2);
  EXPECT_EQ(R_FlatNumForName("OUTSIDE"), 2);
  EXPECT_EQ(numflats, 3);
  // An unknown name is the -NO-FLAT lump; without it a fatal error.
  const int noflat = R_FlatNumForName("NOSUCH");
  EXPECT_EQ(flats[size_t(noflat)]->lump, W_CheckNumForName("-NO-FLAT"));
  EXPECT_EQ(R_FlatNumForName("NOSUCH"), noflat);
  EXPECT_EQ(R_FlatNumForNameOrLump("NOSUCH"), -1);
  cap.take();
  EXPECT_EQ(R_FlatNumForNameOrLump("FLOOR1AND"), -1);
  EXPECT_NE(cap.take().find("name FLOOR1AND is longer than 8 characters"), std::string::npos);
  // A lump outside the range is a new flat on every call.
  const int outside = W_CheckNumForName("OUTSIDE");
  const int next = numflats;
  EXPECT_EQ(R_NewFlatNumForLump(outside), next);
  EXPECT_EQ(R_NewFlatNumForLump(outside), next + 1);
  EXPECT_EQ(R_NewFlatNumForLump(firstflat), 0);
  EXPECT_EQ(Fatal([] { R_NewFlatNumForLump(-1); }), "R_NewFlatNumForLump(): Invalid lump = -1");
  EXPECT_EQ(R_GetFlatLump(0), firstflat);
  flats[0]->translation = 1;
  EXPECT_EQ(R_GetFlatLump(0), firstflat + 1);
  env.Start(RendererLumps());
  R_InitFlats();
  EXPECT_EQ(Fatal([] { R_FlatNumForName("NOSUCH"); }), "R_FlatNumForName(): NOSUCH not found!");
}

TEST_F(DataTest, ShortFlatsNeverReachTheSpanDrawers) {
  // FF_END counts as the last flat: 0 bytes. A cut-off flat is 100 bytes.
  LumpList lumps;
  for (const auto& l : RendererLumps()) {
    if (l.first == "F_END") {
      lumps.push_back({"SHORT", std::string(100, '\7')});
      lumps.push_back({"FF_START", ""});
      lumps.push_back({"DEEP", std::string(16384, '\10')});
      lumps.push_back({"FF_END", ""});
    }
    lumps.push_back(l);
  }
  Load(lumps);
  EXPECT_EQ(numflats, 6);  // FLOOR1, F_SKY1, SHORT, FF_START, DEEP, FF_END
  for (const char* name : {"SHORT", "FF_END"}) {
    cap.take();
    const int f = R_FlatNumForName(name);
    R_SetupPlaneFlat(f);
    EXPECT_EQ(ds_source, fallbackflat) << name;
    EXPECT_EQ(ds_size, 0);
    EXPECT_NE(cap.take().find("R_SetupPlaneFlat(): flat " + std::string(name) + " is"), std::string::npos) << name;
    R_SetupPlaneFlat(f);
    EXPECT_EQ(cap.take(), "") << "warned once";
  }
  R_SetupPlaneFlat(R_FlatNumForName("DEEP"));
  EXPECT_EQ(ds_source[0], 8);
  EXPECT_EQ(ds_lumpsizecode, 1);
  R_SetupPlaneFlat(-5);
  EXPECT_EQ(ds_source, fallbackflat);
}

TEST_F(DataTest, SpriteLumpsInsideTheMarkersOnly) {
  LumpList lumps;
  for (const auto& l : RendererLumps()) {
    if (l.first == "S_START") {
      for (const auto& extra : LumpList{{"S_START", ""},
                                        {"TROOA1", SolidPatchLump(8, 16, 1)},
                                        {"S_END", ""},
                                        {"OUTSA1", SolidPatchLump(9, 16, 1)},
                                        {"S_START", ""},
                                        {"TINY", "abc"},
                                        {"BOSSA1", PatchLump(12, 20, {}, -3, 17)}})
        lumps.push_back(extra);
      continue;
    }
    lumps.push_back(l);
  }
  Load(lumps);
  R_InitSpriteLumps();
  ASSERT_EQ(lastspritelump, W_CheckNumForName("PLAYA1"));
  const auto at = [](const char* name) { return size_t(W_CheckNumForName(name) - firstspritelump); };
  EXPECT_EQ(spritewidth[at("TROOA1")], 8 << 16);
  EXPECT_EQ(spritevalid[at("OUTSA1")], 0);
  EXPECT_EQ(spritevalid[at("TINY")], 0);
  EXPECT_EQ(spritevalid[at("BOSSA1")], 1);
  EXPECT_EQ(spriteoffset[at("BOSSA1")], -3 << 16);
  EXPECT_EQ(spritetopoffset[at("BOSSA1")], 17 << 16);
  EXPECT_EQ(spritevalid[at("PLAYA1")], 1);
  R_FreeMemory();
}

// A cursor hands out what the plain lookup does, over repeated, wrapped
// and negative columns, patch changes, texture changes and bad textures;
// and a composite built meanwhile from the cursor's patch does not leave
// that lump with the composite's tag.
TEST_F(DataTest, ACursorGivesThePlainLookupsColumns) {
  Load(RendererLumpsWith({{"PNAMES", PnamesLump({"PA", "PB", "PT"})},
                          {"TEXTURE1", TextureLump({{"ONEA", 4, 128, {{0, 0, 0}}},
                                                    {"ONEB", 4, 128, {{0, 0, 1}}},
                                                    {"MIXED", 6, 128, {{0, 0, 0}, {2, 0, 1}}},
                                                    {"HIGH", 3, 200, {{0, 0, 2}}}})},
                          {"PA", SolidPatchLump(4, 128, 1)},
                          {"PB", SolidPatchLump(4, 128, 2)},
                          {"PT", SolidPatchLump(3, 200, 3)}}));
  const int one = R_TextureNumForName("ONEA"), two = R_TextureNumForName("ONEB"), mixed = R_TextureNumForName("MIXED"),
            high = R_TextureNumForName("HIGH");
  const int pa = W_CheckNumForName("PA");
  ASSERT_EQ(texturecolumnlump[size_t(one)][1], pa);
  ASSERT_GE(texturecolumnlump[size_t(two)][1], 0);
  ASSERT_EQ(texturecolumnlump[size_t(mixed)][3], TEXCOLUMN_COMPOSED);
  texturecolumncursor_t cursor;
  const auto same = [&](int tex, int col) {
    const uint8_t* got = R_GetTextureColumn(cursor, tex, col);
    const int32_t height = dc_texheight;
    dc_texheight = -5;
    EXPECT_EQ(got, R_GetTextureColumn(tex, col)) << tex << " " << col;
    EXPECT_EQ(height, dc_texheight) << tex << " " << col;
  };
  const std::pair<int, int> lookups[] = {{one, 0},   {one, 0},    {one, 1},   {two, 1},  {two, 1},  {one, -3},
                                         {one, 9},   {two, 4},    {one, 3},   {high, 1}, {high, 1}, {high, -1},
                                         {mixed, 3}, {mixed, 3},  {one, 2},   {-1, 0},   {-1, 4},   {9999, 2},
                                         {two, 7},   {high, 302}, {mixed, 0}, {one, 2},  {one, 2}};
  for (const auto& [tex, col] : lookups) same(tex, col);

  // Afresh: a composite built while a cursor holds PA caches PA with
  // another tag; the cursor's next PA column puts the level tag back, as a
  // plain lookup would.
  R_FreeTextures();
  R_InitTextures();
  texturecolumncursor_t walls;
  R_GetTextureColumn(walls, one, 0);
  const auto patag = [&] { return TMemManager::Header(const_cast<uint8_t*>(walls.lumpdata))->tag; };
  EXPECT_EQ(walls.lump, pa);
  EXPECT_EQ(patag(), ZT_LEVEL);
  R_GetTextureColumn(mixed, 3);
  ASSERT_NE(patag(), ZT_LEVEL);
  R_GetTextureColumn(walls, one, 2);
  EXPECT_EQ(patag(), ZT_LEVEL);
}

// A texture lump whose directory names `copies` times one record, 4096
// columns wide: PA at column 0 and PB at column 2 (composed columns).
std::string RepeatedTextureLump(int copies, int width = 4096) {
  Bytes b;
  b.i32(copies);
  const uint32_t record = uint32_t(4 + 4 * copies);
  for (int i = 0; i < copies; i++) b.u32(record);
  b.fixed("WIDE", 8).i32(0).i16(int16_t(width)).i16(8).i32(0).i16(2);
  b.i16(0).i16(0).i16(0).i16(0).i16(0).i16(2).i16(0).i16(1).i16(0).i16(0);
  return b.text();
}

// PA and PB as above, and PW: 4096 columns of texel 3.
LumpList WithTexture2(const std::string& lump) {
  return RendererLumpsWith({{"PNAMES", PnamesLump({"PA", "PB", "PW"})},
                            {"TEXTURE2", lump},
                            {"PA", SolidPatchLump(4, 8, 1)},
                            {"PB", PatchLump(4, 8, {{{4, "\2\2"}}, {{4, "\2\2"}}, {{4, "\2\2"}}, {{4, "\2\2"}}})},
                            {"PW", SolidPatchLump(4096, 8, 3)}});
}

// Textures of the same size and patches (one record named many times)
// share one column table and one composite block: what they cost is the
// record's, not the count's.
TEST_F(DataTest, TexturesOfTheSameDefinitionShareTheirColumns) {
  constexpr int copies = 2000;
  Load(WithTexture2(RepeatedTextureLump(copies)));
  ASSERT_EQ(numtextures, 2 + copies);  // texture 0, STARTAN, the copies
  std::set<const int32_t*> tables;
  for (int i = 0; i < numtextures; i++) {
    tables.insert(texturecolumnlump[size_t(i)].data());
    tables.insert(texturecolumnofs[size_t(i)].data());
  }
  EXPECT_EQ(tables.size(), 4u) << "STARTAN (with texture 0) and WIDE, two tables each";
  const int first = 2, last = numtextures - 1;
  EXPECT_EQ(texturecolumnlump[size_t(last)][3], TEXCOLUMN_COMPOSED);
  EXPECT_EQ(texturecolumnlump[size_t(last)][4000], TEXCOLUMN_UNCOVERED);
  const std::string want("\1\1\1\1\2\2\1\1", 8);
  const uint8_t* a = R_GetTextureColumn(first, 3);
  const uint8_t* b = R_GetTextureColumn(last, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a), 8), want);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 8), want);
  EXPECT_EQ(R_GetCompositePosts(last, 5).size(), 1u);
  int composites = 0;
  for (int i = 0; i < numtextures; i++) composites += texturecomposite[size_t(i)] != nullptr;
  EXPECT_EQ(composites, 1);
  // Each keeps its own number and name; the first is found by the search
  // (the name's hint is forgotten: one left by an earlier texture set may
  // name one of the copies).
  M_HashSet("WIDE", 0);
  EXPECT_EQ(R_CheckTextureNumForName("WIDE"), first);
  EXPECT_EQ(std::string(textures[size_t(last)]->name, 4), "WIDE");
}

// Textures that differ each need their columns; over all texture lumps
// they may ask for a bounded number, and the rest of the lump that passes
// it is refused with one warning naming it. Patch entries are bounded the
// same way, also for one record named many times.
TEST_F(DataTest, TextureLumpsAskingForTooMuchMemoryAreCutWithOneWarning) {
  {
    // Different records: PW one row lower in each.
    const int count = int(MAXTEXTURECOLUMNS / 4096) + 20;
    Bytes dir, body;
    dir.i32(count);
    for (int i = 0; i < count; i++) {
      dir.u32(uint32_t(4 + 4 * count + body.size()));
      body.fixed("D" + std::to_string(i), 8).i32(0).i16(4096).i16(8).i32(0).i16(1);
      body.i16(0).i16(int16_t(i)).i16(2).i16(0).i16(0);
    }
    Load(WithTexture2(dir.append(body).text()));
    const std::string out = cap.take();
    // STARTAN's 64 columns count too.
    const int fits = int((MAXTEXTURECOLUMNS - 64) / 4096);
    EXPECT_EQ(numtextures, 2 + fits);
    size_t warnings = 0;
    for (size_t at = out.find("I_Warning"); at != std::string::npos; at = out.find("I_Warning", at + 1)) warnings++;
    EXPECT_EQ(warnings, 1u) << out;
    EXPECT_NE(out.find("R_InitTextures(): TEXTURE2 asks for more texture memory than allowed"), std::string::npos)
        << out;
    EXPECT_NE(out.find("its " + std::to_string(count - fits) + " textures from entry " + std::to_string(fits) +
                       " on are skipped"),
              std::string::npos)
        << out;
    EXPECT_EQ(R_CheckTextureNumForName("D" + std::to_string(fits - 1)), 1 + fits);
    EXPECT_EQ(R_CheckTextureNumForName("D" + std::to_string(fits)), -1);
    R_FreeTextures();
  }
  {
    // One record of 30,000 patches named 80 times.
    constexpr int patches = 30000, copies = 80;
    Bytes b;
    b.i32(copies);
    for (int i = 0; i < copies; i++) b.u32(uint32_t(4 + 4 * copies));
    b.fixed("MANY", 8).i32(0).i16(4).i16(8).i32(0).i16(patches);
    for (int k = 0; k < patches; k++) b.i16(0).i16(0).i16(int16_t(k & 1)).i16(0).i16(0);
    Load(WithTexture2(b.text()));
    const std::string out = cap.take();
    const int fits = int((MAXTEXTUREPATCHES - 1) / patches);  // STARTAN has one
    EXPECT_EQ(numtextures, 2 + fits);
    EXPECT_NE(out.find("R_InitTextures(): TEXTURE2 asks for more texture memory than allowed"), std::string::npos)
        << out;
    EXPECT_EQ(Column("MANY", 1, 8), std::string("\1\1\1\1\2\2\1\1", 8));  // PB over PA
  }
}

}  // namespace
