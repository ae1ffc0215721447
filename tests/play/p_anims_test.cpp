/*
 * Checks two kinds of picture animation: picanims, which P_InitPicAnims fills from an ANIMATED
 * lump or a built-in list, and ftanims with animframes, which P_InitFTAnims fills from ANIMDEFS
 * text. A test writes a small WAD, opens it in place of the current files, runs the init call,
 * sets or advances leveltime, runs an update and reads which picture the translation functions now
 * give for a number. The WAD must be open before the init call, which looks its names up, and
 * leveltime must be set before the update. Parser messages come back through Output().
 */
#include <gtest/gtest.h>

#include <set>

#include "mapplay_fixture.h"
#include "play/p_anims.h"
#include "play/p_spec.h"
#include "play/p_tick.h"

namespace {

// Flats: CEIL0, FLOOR0, then the named ones in name order (flat numbers
// from 0 on); textures: number 0 "no texture", then the named ones in name
// order.
class AnimTest : public MapPlayTest {
 protected:
  // The lists and leveltime are globals that outlive a test; left filled, they would hand the next
  // test animations whose picture numbers belong to another WAD.
  void TearDown() override {
    picanims.clear();
    ftanims.clear();
    animframes.clear();
    leveltime = 0;
    MapPlayTest::TearDown();
  }
  void Load(const std::vector<std::string>& flatnames, const std::vector<std::string>& texnames,
            const testsupport::LumpList& extra = {}) {
    // The sets sort and drop duplicates, so numbers follow name order whatever order the caller
    // used, and passing FLOOR0 again does no harm.
    std::set<std::string> f(flatnames.begin(), flatnames.end());
    f.insert({"CEIL0", "FLOOR0"});
    std::set<std::string> t(texnames.begin(), texnames.end());
    testsupport::WadBuilder wad;
    testsupport::AddMapResources(wad, {f.begin(), f.end()}, {t.begin(), t.end()});
    for (const auto& [name, bytes] : extra) wad.lump(name, bytes);
    W_ShutDown();
    FreeFiles();
    // A new file name per call lets one test load several WADs in a loop.
    files.Add(wad.save(dir, FormatText("anims%d.wad", ++wads)));
    W_InitMultipleFiles(&files);
    P_ResetRendererHooks();
    // Empties the captured output, so the next Output() holds just what came after loading.
    Output();
  }
  static int32_t Flat(const char* name) { return rendererhooks.R_FlatNumForName(name); }
  static int32_t Tex(const char* name) { return rendererhooks.R_TextureNumForName(name); }
  static int32_t FlatShown(const char* name) { return P_DefaultFlatTranslation(Flat(name)); }
  static int32_t TexShown(int32_t tex) { return P_DefaultTextureTranslation(tex); }
  // Updates before it counts: the first call shows tic 0, and after ten calls the last update ran
  // at leveltime 9.
  static void Tic() {
    P_UpdatePicAnims();
    P_UpdateAnimDefs();
    leveltime++;
  }
  // An ANIMATED record.
  static void Record(testsupport::Bytes& b, uint8_t kind, const std::string& last, const std::string& first,
                     int32_t speed) {
    // 23 bytes: the kind (0 flat, 1 texture), the last name ahead of the first, 9 bytes apiece,
    // then the tics per picture.
    b.u8(kind).fixed(last, 9).fixed(first, 9).i32(speed);
  }
};

// Numbers start at 1 without zero padding, so name order matches number order up to 9; a "10"
// would sort before "2" and upset tests that add an offset to the first number.
std::vector<std::string> Numbered(const std::string& stem, int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; i++) out.push_back(stem + std::to_string(i));
  return out;
}

// With no ANIMATED lump the built-in list applies. The 40 tics cover a whole cycle of 8 * 4 = 32
// and the wrap into the next one.
TEST_F(AnimTest, BuiltInListCyclesNukageEveryFourTics) {
  Load(Numbered("NUKAGE", 8), {});
  P_InitPicAnims();
  EXPECT_EQ(picanims.size(), 1u) << "BLOOD and GSTFONT are missing: skipped silently";
  EXPECT_EQ(Output(), "");
  const int32_t first = Flat("NUKAGE1");
  for (int32_t t = 0; t < 40; t++) {
    leveltime = t;
    P_UpdateSpecials();
    EXPECT_EQ(FlatShown("NUKAGE1"), first + (t / 4) % 8) << t;
    // NUKAGE8 is 7 steps in: at t = 4 it gives (1 + 7) % 8 = 0, so it shows NUKAGE1 while NUKAGE1
    // shows NUKAGE2.
    EXPECT_EQ(FlatShown("NUKAGE8"), first + (t / 4 + 7) % 8) << t;
  }
  EXPECT_EQ(FlatShown("FLOOR0"), Flat("FLOOR0"));
}

TEST_F(AnimTest, AnimatedLumpRecords) {
  testsupport::Bytes b;
  Record(b, 1, "TWALL3", "TWALL1", 2);   // textures, 3 pictures
  Record(b, 1, "NONE2", "NONE1", 2);     // no such texture: skipped silently
  Record(b, 0, "LAVA1", "LAVA3", 8);     // reversed: a bad cycle
  Record(b, 0, "LAVA3", "LAVA1", -4);    // negative speed
  Record(b, 0, "LAVA3", "LAVA1", 3);     // flats, 3 pictures
  Record(b, 0, "SLIME2", "SLIME1", 0);   // speed 0 ends the list
  // Valid in itself, so it would add a third entry if reading went on past the speed 0 record.
  Record(b, 0, "LAVA2", "LAVA1", 1);
  // The 22 trailing bytes are one short of a record, so the lump's length is no multiple of 23.
  Load({"LAVA1", "LAVA2", "LAVA3", "SLIME1", "SLIME2"}, {"TWALL1", "TWALL2", "TWALL3"},
       {{"ANIMATED", b.text() + std::string(22, 'x')}});
  P_InitPicAnims();
  const std::string out = Output();
  EXPECT_NE(out.find("bad cycle from LAVA3 to LAVA1"), std::string::npos) << out;
  EXPECT_NE(out.find("negative speed -4"), std::string::npos) << out;
  EXPECT_EQ(out.find("NONE"), std::string::npos) << out;
  ASSERT_EQ(picanims.size(), 2u);
  EXPECT_TRUE(picanims[0].istexture);
  EXPECT_EQ(picanims[0].numpics, 3);
  EXPECT_EQ(picanims[1].numpics, 3);
  // Textures: 7 / 2 = 3 steps and 3 % 3 = 0, back at the start. Flats: 7 / 3 = 2 steps, so LAVA1
  // shows LAVA3, and LAVA2 wraps round to LAVA1.
  leveltime = 7;  // texture step 3, flat step 2
  P_UpdatePicAnims();
  const int32_t tw = Tex("TWALL1");
  EXPECT_EQ(TexShown(tw), tw + 0);
  EXPECT_EQ(TexShown(tw + 1), tw + 1);
  EXPECT_EQ(FlatShown("LAVA1"), Flat("LAVA3"));
  EXPECT_EQ(FlatShown("LAVA2"), Flat("LAVA1"));
  EXPECT_EQ(FlatShown("SLIME1"), Flat("SLIME1"));
}

// A flat range runs over the lumps between its two ends; a lump between
// them that was no flat yet becomes one.
TEST_F(AnimTest, FlatRangeRegistersEveryLumpBetween) {
  testsupport::Bytes b;
  Record(b, 0, "GOOP3", "GOOP1", 1);
  testsupport::Bytes flat;
  flat.fill(4096, 7);
  testsupport::WadBuilder wad;
  // GOOP2 and GOOP3 come after F_END, so the range from GOOP1 to GOOP3 crosses the marker lump and
  // leaves the flat section.
  wad.marker("F_START").lump("FLOOR0", flat).lump("GOOP1", flat).marker("F_END");
  wad.lump("GOOP2", flat).lump("GOOP3", flat).lump("ANIMATED", b);
  W_ShutDown();
  FreeFiles();
  files.Add(wad.save(dir, "outside.wad"));
  W_InitMultipleFiles(&files);
  P_ResetRendererHooks();
  rendererhooks_t h;
  // Falls back to registering the lump as a new flat, so that GOOP3, outside the markers, can be
  // found as the end of the range.
  h.R_FlatNumForName = [](std::string_view name) {
    const int32_t n = P_DefaultCheckFlatNumForName(name);
    return n >= 0 ? n : P_DefaultNewFlatNumForLump(W_CheckNumForName(name));
  };
  P_SetRendererHooks(h);
  P_InitPicAnims();
  ASSERT_EQ(picanims.size(), 1u) << Output();
  EXPECT_EQ(picanims[0].numpics, 4) << "GOOP1, F_END, GOOP2, GOOP3";
  EXPECT_EQ(picanims[0].flatnums.size(), 4u);
  EXPECT_EQ(P_DefaultFlatLumpNum(picanims[0].flatnums[2]), W_CheckNumForName("GOOP2"));
  EXPECT_EQ(picanims[0].flatnums[0], Flat("GOOP1"));
  // At speed 1 this is one step: the last of the four entries moves to (3 + 1) % 4 = 0, GOOP1.
  leveltime = 1;
  P_UpdatePicAnims();
  EXPECT_EQ(P_DefaultFlatTranslation(picanims[0].flatnums[3]), Flat("GOOP1"));
}

TEST_F(AnimTest, FrameListAlternatesFixedAndRandomDurations) {
  // Pictures count from 1 at the named texture, so pic 3 is WALL + 2 and WALL1 is left out of the
  // cycle.
  Load({}, {"WALL", "WALL1", "WALL2"},
       {{"ANIMDEFS", "texture WALL\r\n  pic 1 tics 8\r\n  pic 3 rand 2 5\r\n"}});
  P_InitFTAnims();
  ASSERT_EQ(ftanims.size(), 1u) << Output();
  const int32_t wall = Tex("WALL");
  std::vector<int32_t> shown;
  // A cycle lasts 10 to 13 tics, so 400 tics hold at least 30 of them, plenty to see three of the
  // four random lengths.
  for (int32_t t = 0; t < 400; t++) {
    Tic();
    shown.push_back(TexShown(wall));
  }
  // Runs of equal pictures: WALL for 8 tics, WALL + 2 for 2 to 5.
  std::set<int32_t> randomruns;
  size_t i = 0;
  while (i < shown.size()) {
    size_t j = i;
    while (j < shown.size() && shown[j] == shown[i]) j++;
    // The end of the sampling may cut the final run short, so its length is not checked.
    if (j == shown.size()) break;
    const int32_t run = int32_t(j - i);
    if (shown[i] == wall) {
      EXPECT_EQ(run, 8) << i;
    } else {
      EXPECT_EQ(shown[i], wall + 2);
      EXPECT_GE(run, 2);
      EXPECT_LE(run, 5);
      randomruns.insert(run);
    }
    i = j;
  }
  EXPECT_EQ(shown[0], wall) << "the first tic shows the first frame";
  EXPECT_GE(randomruns.size(), 3u) << "the random durations vary";
}

TEST_F(AnimTest, FrameListClampsAndWarnings) {
  struct Case {
    const char* frame;
    int32_t duration;  // of the second frame
    const char* warning;
  };
  // A fixed duration is the tic count, 1 to 255. A random one packs minimum * 65536 + count of
  // lengths * 256: "rand 2 5" has 5 - 2 + 1 = 4 lengths. The count stops at 255, so minimum 2
  // allows at most 256. With minimum 65535 the packed value no longer fits a positive int32_t and
  // turns negative, hence the unsigned arithmetic and the cast.
  const Case cases[] = {
      {"tics 300", 255, "tics 300 out of range, 255 used"},
      {"tics 0", 1, "tics 0 out of range, 1 used"},
      {"rand 5 3", 5 * 65536 + 1 * 256, "rand maximum 3 out of range, 5 used"},
      {"rand 2 400", 2 * 65536 + 255 * 256, "rand maximum 400 out of range, 256 used"},
      {"rand 70000 70001", int32_t(65535u * 65536u + 255 * 256), "rand minimum 70000 out of range, 65535 used"},
      {"rand 0 3", 1 * 65536 + 3 * 256, "rand minimum 0 out of range, 1 used"},
      {"rand 2 5", 2 * 65536 + 4 * 256, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    Load({}, {"WALL", "WALL1"}, {{"ANIMDEFS", std::string("texture WALL pic 1 tics 3 pic 2 ") + c.frame + "\r\n"}});
    P_InitFTAnims();
    const std::string out = Output();
    // Nothing here clears the lists between cases, so a size of 2 also shows that the init call
    // starts afresh.
    ASSERT_EQ(animframes.size(), 2u) << out;
    EXPECT_EQ(animframes[1].duration, c.duration);
    if (c.warning) {
      EXPECT_NE(out.find(c.warning), std::string::npos) << out;
      EXPECT_NE(out.find("ANIMDEFS"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "");
    }
  }
}

TEST_F(AnimTest, BadAnimationsAreSkipped) {
  // The order of these lines matters: an unknown type keeps the kind already in the record, so
  // "bogus" must directly follow the skipped texture and "strange" must follow an animation that
  // was kept.
  std::string text = "texture SOLO pic 1 tics 4\r\n";                  // one frame: skipped
  text += "texture MISSING pic 1 tics 4 pic 2 tics 4\r\n";              // no such texture: skipped
  text += "bogus WALL pic 1 tics 4 pic 2 tics 4\r\n";                   // reuses MISSING's record: a texture
  text += "flat FLAT1 pic 1 tics 2 pic 2 tics 2 pic 3 fast\r\n";        // unknown word: that frame dropped
  text += "strange FLAT1 pic 1 tics 2 pic 2 tics 2\r\n";                // a fresh record: a flat
  Load({"FLAT1", "FLAT2"}, {"SOLO", "WALL", "WALL1"}, {{"ANIMDEFS", text}});
  P_InitFTAnims();
  const std::string out = Output();
  EXPECT_NE(out.find("SOLO has fewer than 2 frames"), std::string::npos) << out;
  EXPECT_NE(out.find("Unknown animation type: bogus"), std::string::npos) << out;
  EXPECT_NE(out.find("Unknown animation type: fast"), std::string::npos) << out;
  ASSERT_EQ(ftanims.size(), 3u);
  EXPECT_TRUE(ftanims[0].istexture);
  EXPECT_EQ(ftanims[0].basepic, Tex("WALL"));
  EXPECT_FALSE(ftanims[1].istexture);
  // Both ends are inclusive, so a difference of 1 means two frames; the "fast" frame is gone.
  EXPECT_EQ(ftanims[1].last - ftanims[1].first, 1);
  EXPECT_FALSE(ftanims[2].istexture);
  // Two frames for each of the three kept animations; the skipped ones leave none behind.
  EXPECT_EQ(animframes.size(), 6u);
}

TEST_F(AnimTest, AnimationAndFrameLimits) {
  struct Case {
    const char* name;
    int animations, frames;
    size_t keptanimations, keptframes;
    const char* warning;
  };
  // In the first case 128 * 2 = 256 frames stay below the frame limit, so the animation limit acts
  // alone. In the second the first animation takes 300 frames and the second the remaining 212;
  // the third gets none and is dropped.
  const Case cases[] = {
      {"200 animations", 200, 2, 128, 256, "line 129: more than 128 animations, FLAT1 skipped"},
      {"900 frames", 3, 300, 2, 512, "more than 512 frames, frame skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (int a = 0; a < c.animations; a++) {
      text += "flat FLAT1";
      for (int f = 0; f < c.frames; f++) text += " pic " + std::to_string(f % 2 + 1) + " tics 3";
      text += "\r\n";
    }
    Load({"FLAT1", "FLAT2"}, {}, {{"ANIMDEFS", text}});
    P_InitFTAnims();
    const std::string out = Output();
    EXPECT_NE(out.find(c.warning), std::string::npos) << out.substr(0, 2000);
    EXPECT_EQ(ftanims.size(), c.keptanimations);
    EXPECT_EQ(animframes.size(), c.keptframes);
    for (const ftanim_t& a : ftanims) {
      // Holds for the animation cut off by the frame limit too: at least two frames, all inside
      // animframes.
      EXPECT_GE(a.last, a.first + 1);
      EXPECT_LT(a.last, int32_t(animframes.size()));
    }
    // The tenth update runs at leveltime 9, where 9 / 3 = 3 frames have passed; frame 3 is odd, so
    // FLAT2 shows.
    for (int32_t t = 0; t < 10; t++) Tic();
    EXPECT_EQ(P_DefaultFlatTranslation(Flat("FLAT1")), Flat("FLAT1") + (9 / 3) % 2);
  }
}

}  // namespace
