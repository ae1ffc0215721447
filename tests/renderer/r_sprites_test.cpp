/*
 * Checks how picture names in the sprite lumps become the frame table of each sprite. Load builds
 * a set of lumps with tiny pictures placed inside or outside the sprite markers, Build turns a
 * list of sprite names into definitions, and the tests read the result from the global sprites
 * array or from the captured messages. Load must come before Build, and R_ShutDownSprites must run
 * between two builds. The last test stands apart and checks the shared row of clip values for
 * unclipped sprites.
 */
#include "renderer/r_sprites.h"

#include <gtest/gtest.h>

#include <map>

#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "game/d_main.h"
#include "renderer/r_data.h"
#include "renderer/r_main.h"
#include "renderer/r_stages.h"
#include "resources/r_2dservices.h"
#include "resources/w_sprite.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/renderer.h"

using namespace testsupport;

namespace {


class SpriteDefTest : public testing::Test {
 protected:
  // The renderer's lumps with `pictures` (tiny pictures of these names)
  // inside the sprite markers and `outside` after them.
  void Load(const std::vector<std::string>& pictures, const std::vector<std::string>& outside = {}) {
    LumpList lumps;
    for (const auto& l : RendererLumps()) {
      lumps.push_back(l);
      // Placed right behind the start marker, so the first added picture has sprite lump index 0.
      if (l.first == "S_START")
        for (const std::string& p : pictures) lumps.push_back({p, SolidPatchLump(2, 2, 5)});
    }
    for (const std::string& p : outside) lumps.push_back({p, SolidPatchLump(2, 2, 5)});
    // A test may load several times, so the sprite cache is shut down before the lumps under it
    // are replaced.
    W_ShutDownSpriteLumpCache();
    env.Start(lumps);
    R_InitSpriteLumps();
    // Drops the startup messages, so that later checks see only what Build prints.
    cap.take();
  }
  void Build(const std::vector<std::string>& names) {
    // The table is a member, so the pointer handed to R_InitSprites stays valid until the next
    // Build or the end of the test.
    table = SpriteNameTable(names);
    R_InitSprites(table.data());
  }
  // Returns the text of the fatal error. The build stops partway, so callers shut the sprites down
  // before they build again.
  std::string FatalBuild(const std::vector<std::string>& names) {
    return FatalMessageOf([&] { Build(names); });
  }
  void TearDown() override {
    R_ShutDownSprites();
    R_FreeSpriteLumps();
    W_ShutDownSpriteLumpCache();
    // Both switches are globals that change how a build treats names and errors, so they must not
    // leak into the next test.
    devparm = false;
    modifiedgame = false;
  }
  // Frame tables hold picture numbers counted from the first sprite lump, not absolute lump
  // numbers.
  static int32_t Pic(const char* name) { return W_CheckNumForName(name) - firstspritelump; }
  TempDir dir;
  LumpEnv env{dir};
  PrintCapture cap;
  std::vector<int32_t> table;
};

// A frame's expectation: rotate kind, and the picture and mirror flag of
// the listed rotation entries (0-based).
struct frameexpect_t {
  // -1 is a frame without pictures, 0 one picture for all directions, 1 eight rotations and 2
  // sixteen.
  int32_t rotate;
  // A null name expects -1, an empty entry. Entries that are not listed are not checked.
  std::map<int, std::pair<const char*, int>> entries;
};

struct namecase_t {
  const char* what;
  std::vector<std::string> lumps;
  std::vector<frameexpect_t> frames;
};

TEST_F(SpriteDefTest, LumpNamesGiveFramesAndRotations) {
  std::vector<std::string> eight, sixteen;
  for (char c = '1'; c <= '8'; c++) eight.push_back(std::string("TROOA") + c);
  sixteen = eight;
  // After '9' the rotation characters go on with letters: '9' fills entry 8, 'A' entry 9 and 'G'
  // entry 15.
  for (const char* c : {"9", "A", "B", "C", "D", "E", "F", "G"}) sixteen.push_back(std::string("TROOA") + c);
  // TROOA2A8 serves two rotations: entry 1 shows it as it is, entry 7 mirrored.
  std::vector<std::string> mirrored = {"TROOA1", "TROOA2A8", "TROOA3", "TROOA4", "TROOA5", "TROOA6", "TROOA7"};
  const namecase_t cases[] = {
      {"one picture for every direction",
       {"TROOA0"},
       {{0, {{0, {"TROOA0", 0}}, {3, {"TROOA0", 0}}, {7, {"TROOA0", 0}}, {8, {nullptr, 0}}}}}},
      {"eight rotations", eight, {{1, {{0, {"TROOA1", 0}}, {7, {"TROOA8", 0}}, {8, {nullptr, 0}}}}}},
      {"sixteen rotations", sixteen, {{2, {{8, {"TROOA9", 0}}, {9, {"TROOAA", 0}}, {15, {"TROOAG", 0}}}}}},
      {"a second frame and rotation mirror the picture",
       mirrored,
       {{1, {{1, {"TROOA2A8", 0}}, {7, {"TROOA2A8", 1}}, {2, {"TROOA3", 0}}}}}},
      {"a gap between frames", {"TROOA0", "TROOC0"}, {{0, {}}, {-1, {}}, {0, {{0, {"TROOC0", 0}}}}}},
  };
  for (const namecase_t& c : cases) {
    SCOPED_TRACE(c.what);
    Load(c.lumps);
    Build({"TROO"});
    ASSERT_EQ(numsprites, 1);
    ASSERT_EQ(sprites[0].numframes, int32_t(c.frames.size()));
    for (size_t f = 0; f < c.frames.size(); f++) {
      const spriteframe_t& got = sprites[0].spriteframes[f];
      EXPECT_EQ(got.rotate, c.frames[f].rotate) << "frame " << f;
      for (const auto& [r, e] : c.frames[f].entries) {
        EXPECT_EQ(got.lump[r], e.first ? Pic(e.first) : -1) << "frame " << f << " entry " << r;
        EXPECT_EQ(got.flip[r], e.second) << "frame " << f << " entry " << r;
      }
    }
    // Only the case with the gap has three frames, so the frame count tells whether the warning
    // about frame B is due.
    EXPECT_EQ(cap.take().find("No patches found for TROO frame B") != std::string::npos, c.frames.size() == 3);
    R_ShutDownSprites();
  }
}

TEST_F(SpriteDefTest, SpritesWithoutPicturesAndPicturesOutsideTheMarkers) {
  Load({"PLAYA0"}, {"TROOA0"});
  Build({"TROO", "PLAY"});
  ASSERT_EQ(numsprites, 2);
  // The only TROO picture lies outside the markers and does not count. The sprite keeps its place
  // in the table with no frames, and a lookup in it gives -1, just like a frame past the end.
  EXPECT_EQ(sprites[0].numframes, 0);
  EXPECT_EQ(sprites[0].spriteframes, nullptr);
  EXPECT_EQ(sprites[1].numframes, 1);
  EXPECT_EQ(R_SpriteFrameLump(1, 0, 5), Pic("PLAYA0"));
  EXPECT_EQ(R_SpriteFrameLump(1, 1, 0), -1);
  EXPECT_EQ(R_SpriteFrameLump(0, 0, 0), -1);
}

TEST_F(SpriteDefTest, MissingRotationsAreFatal) {
  std::vector<std::string> lumps = {"TROOA1", "TROOA2", "TROOA4", "TROOA5", "TROOA6", "TROOA7", "TROOA8"};
  Load(lumps);
  EXPECT_EQ(FatalBuild({"TROO"}), "R_InitSprites(): Sprite TROO frame A is missing rotations");
  R_ShutDownSprites();
  // All eight classic rotations but one of the in-between ones missing.
  lumps.push_back("TROOA3");
  // 'E' is left out, which leaves entry 13 empty although the eight classic rotations are
  // complete.
  for (const char* c : {"9", "A", "B", "C", "D", "F", "G"}) lumps.push_back(std::string("TROOA") + c);
  Load(lumps);
  EXPECT_EQ(FatalBuild({"TROO"}), "R_InitSprites(): Sprite TROO frame A is missing rotations");
}

TEST_F(SpriteDefTest, BadFrameOrRotationCharacters) {
  // Frame '^' is past the 29 frames ('A' to ']'), rotation 'X' past the 32
  // rotations.
  Load({"TROO^0", "TROOAX", "TROOA0"});
  EXPECT_NE(FatalBuild({"TROO"}).find("R_InstallSpriteLump(): Bad frame characters in lump"), std::string::npos);
  R_ShutDownSprites();
  // The lumps are still loaded, so the same names can be built again. With devparm set, a bad name
  // is only reported and its picture skipped: '^' is 29 places after 'A', and 'X' counts as 10 +
  // 23 = 33.
  devparm = true;
  Build({"TROO"});
  const std::string out = cap.take();
  EXPECT_NE(out.find("(frame = 29, rotation = 0)"), std::string::npos) << out;
  EXPECT_NE(out.find("(frame = 0, rotation = 33)"), std::string::npos) << out;
  ASSERT_EQ(sprites[0].numframes, 1);
  EXPECT_EQ(sprites[0].spriteframes[0].rotate, 0);
  EXPECT_EQ(sprites[0].spriteframes[0].lump[0], Pic("TROOA0"));
}

TEST_F(SpriteDefTest, DevelopmentWarningsForDoubledPictures) {
  Load({"TROOA0", "TROOA1", "TROOA2A1"});
  devparm = true;
  // TROOA0 first fills the entries, then TROOA1 takes entry 0, and TROOA2A1 takes entry 1 plain
  // and entry 0 mirrored.
  Build({"TROO"});
  const std::string out = cap.take();
  EXPECT_NE(out.find("Sprite TROO frame A has rotations and a rot=0 lump"), std::string::npos) << out;
  EXPECT_NE(out.find("Sprite TROO : A : 1 has two lumps mapped to it"), std::string::npos) << out;
  // The frame keeps its single picture kind; the later picture replaces
  // the earlier one, with its mirror flag.
  EXPECT_EQ(sprites[0].spriteframes[0].rotate, 0);
  EXPECT_EQ(sprites[0].spriteframes[0].lump[0], Pic("TROOA2A1"));
  EXPECT_EQ(sprites[0].spriteframes[0].flip[0], 1);
  EXPECT_EQ(sprites[0].spriteframes[0].lump[1], Pic("TROOA2A1"));
  EXPECT_EQ(sprites[0].spriteframes[0].flip[1], 0);
}

TEST_F(SpriteDefTest, AddedFilesLookPicturesUpByNameWithinTheSpriteLumps) {
  // With files added the picture is the last lump of its name; one that
  // lies between an end and a start marker is no sprite picture and the
  // scanned lump stays.
  Load({"TROOA0", "S_END", "TROOA0", "S_START"});
  // A fixed index is used because a lookup by name would find the second TROOA0, at index 2
  // between the markers.
  const int32_t first = 0;  // the first picture after the start marker
  modifiedgame = true;
  Build({"TROO"});
  ASSERT_EQ(sprites[0].numframes, 1);
  EXPECT_EQ(sprites[0].spriteframes[0].lump[0], first);
  EXPECT_EQ(spritevalid[size_t(first)], 1);
}

TEST(SpriteTables, NoClipRowGrowsWithTheScreen) {
  const int32_t saved = soft_screenwidth;
  soft_screenwidth = 700;
  R_InitSpriteNoClipArray();
  ASSERT_GE(spritenoclip.size(), 700u);
  for (size_t i = 0; i < 700; i++) ASSERT_EQ(spritenoclip[i], -1);
  // A narrower screen must not shrink the row; it keeps the 700 entries it already has.
  soft_screenwidth = 10;
  R_InitSpriteNoClipArray();
  EXPECT_GE(spritenoclip.size(), 700u);
  soft_screenwidth = saved;
}

}  // namespace
