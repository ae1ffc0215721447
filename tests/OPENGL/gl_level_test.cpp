// The OpenGL program's custom colormaps (fog colour and density from each
// colormap) and its underwater effect (the frame copied and drawn back
// through a waving grid), on the recording back end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_colormaps.h"
#include "OPENGL/gl_underwater.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_mobj_h.h"
#include "renderer/r_geometry.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace {

// A grey ramp (index i is (i, i, i)) with index 5 black as index 0 is, a
// pure red at 200 and a pure blue at 201.
std::string Palette() {
  // Holds 768 bytes, three for each index. Index 5 repeats the black of index 0, so a
  // nearest-colour search that leaves out 0 still has an exact black to land on.
  std::string pal;
  for (int i = 0; i < 256; i++) {
    uint8_t rgb[3] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    if (i == 5) rgb[0] = rgb[1] = rgb[2] = 0;
    if (i == 200) rgb[0] = 255, rgb[1] = rgb[2] = 0;
    if (i == 201) rgb[0] = rgb[1] = 0, rgb[2] = 255;
    // The length is given because colour bytes may be zero, and an append without it would stop at
    // the first zero.
    pal.append(reinterpret_cast<const char*>(rgb), 3);
  }
  return pal;
}

// Light levels of 256 entries, every entry the index.
std::string Levels(int count, uint8_t index) { return std::string(size_t(count) * 256, char(index)); }

// Fixture that writes a small WAD with colormap lumps between C_START and C_END and opens it. A
// test calls Load first, then the colormap set-up, which reads those lumps.
class GLColormaps : public ::testing::Test {
 protected:
  void TearDown() override {
    // Everything built from the WAD goes before the WAD itself. The driver is swapped last,
    // because shutting the underwater effect down deletes its texture through the current driver.
    glbuild::R_ShutDownCustomColormaps();
    glh_ShutDownUnderwater();
    Unload();
    GL_UseNullDriver();
  }
  // Replaces the WAD of an earlier Load. Lumps in `between` lie inside the markers, those in
  // `after` past C_END. A duplicate name in either list stays a separate lump, in the order given.
  void Load(const testsupport::LumpList& between, const testsupport::LumpList& after = {}) {
    Unload();
    testsupport::WadBuilder wad;
    wad.lump("PLAYPAL", Palette());
    wad.marker("C_START");
    for (const auto& [name, bytes] : between) wad.lump(name, bytes);
    wad.marker("C_END");
    for (const auto& [name, bytes] : after) wad.lump(name, bytes);
    // The counter gives each Load its own file name, cm1.wad, then cm2.wad, so a second Load in
    // one test does not write over the first file.
    files.Add(wad.save(dir, FormatText("cm%d.wad", ++wads)));
    W_InitMultipleFiles(&files);
  }
  void Unload() {
    // An empty list means no WAD is open. This lets the first Load and the teardown of a test
    // without a WAD pass through without calling W_ShutDown.
    if (files.Count() == 0) return;
    W_ShutDown();
    // The list carries the open streams as plain objects, so they are deleted by hand, after
    // W_ShutDown and before the list is cleared.
    for (int32_t i = 0; i < files.Count(); i++) delete static_cast<TKStream*>(files.GetObject(i));
    files.Clear();
  }
  testsupport::TempDir dir;
  TKStringList files;
  int wads = 0;
};

TEST_F(GLColormaps, FogColourAndDensityFollowTheFirstLevel) {
  struct row_t {
    const char* what;
    uint8_t index;
    float red, green, blue, density;
  };
  // Each lump maps everything to one colour, so the fog colour is that colour's share per channel.
  // Density is 5 plus twice what each share lacks of 1: grey has three shares of 1/3, giving 5 + 3
  // x 4/3 = 9; red has 1, 0, 0, giving 5 + 0 + 2 + 2 = 9. Black has no shares and gets a fixed 6.
  const std::vector<row_t> rows = {
      {"grey", 100, 1.0f / 3, 1.0f / 3, 1.0f / 3, 9.0f},
      {"black", 0, 0, 0, 0, 6.0f},  // 0 becomes the nearest black, index 5
      {"red", 200, 1.0f, 0, 0, 9.0f},
      {"blue", 201, 0, 0, 1.0f, 9.0f},
  };
  testsupport::LumpList lumps;
  for (const row_t& r : rows) lumps.push_back({r.what, Levels(32, r.index)});
  Load(lumps);
  glbuild::R_InitCustomColormaps();
  ASSERT_EQ(glbuild::R_NumCustomColormaps(), int32_t(rows.size()));
  for (size_t i = 0; i < rows.size(); i++) {
    const glcustomcolormap_t* cm = glbuild::R_GetCustomColormap(int32_t(i));
    ASSERT_NE(cm, nullptr);
    // The rows are written in lower case, while the stored names are in capitals.
    EXPECT_EQ(cm->name, UpperCaseText(rows[i].what));
    EXPECT_NEAR(cm->fogred, rows[i].red, 1e-5) << rows[i].what;
    EXPECT_NEAR(cm->foggreen, rows[i].green, 1e-5) << rows[i].what;
    EXPECT_NEAR(cm->fogblue, rows[i].blue, 1e-5) << rows[i].what;
    EXPECT_NEAR(cm->fogdensity, rows[i].density, 1e-4) << rows[i].what;
    float fog[4];
    ASSERT_TRUE(glh_CustomColormapFog(int32_t(i), fog));
    EXPECT_EQ(fog[3], cm->fogdensity);
  }
  EXPECT_EQ(glbuild::R_GetCustomColormap(1)->colormap[0], 5);
  // Index 100 is grey 0x64 in the test palette. Entry 7 stands for the whole level, since its 256
  // entries are equal.
  EXPECT_EQ(glbuild::R_GetCustomColormap(0)->level0colors[7], 0x646464u);
  float fog[4];
  // The count itself is the first number past the end, so it must be refused.
  EXPECT_FALSE(glh_CustomColormapFog(int32_t(rows.size()), fog));
  EXPECT_EQ(glbuild::R_CustomColormapForName("red"), 2);
  // The view is eight bytes long with a zero after BLUE. The lookup has to stop at that zero, or
  // the leftover "xyz" would make the name fail to match.
  EXPECT_EQ(glbuild::R_CustomColormapForName(std::string_view("BLUE\0xyz", 8)), 3);
  EXPECT_EQ(glbuild::R_CustomColormapForName("GREEN"), -1);
}

// The fog of a first level against the plain search over all 256 entries
// (the nearest colour of each of the 32 x 32 x 32 grid colours, the first
// entry winning a tie): palettes of many colours, of few colours repeated,
// of ties between two different colours (the lower first and the upper
// first), of colours along the grey line, of black alone and of one colour.
TEST(GLColormapFog, TheFogMatchesTheSearchOverEveryEntry) {
  // For each grid colour, adds up how strongly its nearest palette colour answers each channel, as
  // got / in. A channel whose input is 0 divides by 1 instead.
  const auto reference = [](const uint32_t* colors, float out[4]) {
    double sum[3] = {0, 0, 0};
    for (int32_t i = 0; i < 32; i++)
      for (int32_t j = 0; j < 32; j++)
        for (int32_t k = 0; k < 32; k++) {
          const int32_t in[3] = {8 * i, 8 * j, 8 * k};
          const uint32_t c =
              colors[V_FindNearestColor(colors, uint32_t(in[0] << 16 | in[1] << 8 | in[2]), 0, 255)];
          const int32_t got[3] = {int32_t(c >> 16 & 255), int32_t(c >> 8 & 255), int32_t(c & 255)};
          for (int ch = 0; ch < 3; ch++)
            if (got[ch] != 0) sum[ch] += double(got[ch]) / double(in[ch] == 0 ? 1 : in[ch]);
        }
    // The average over the 32768 grid colours, all channels together. It is the divisor that turns
    // the three sums into shares adding up to 1, hence the test against 0.0001 for a palette that
    // is black throughout.
    const double d = (sum[0] + sum[1] + sum[2]) / 32768.0;
    double density = 5.0;
    for (int ch = 0; ch < 3; ch++) {
      const double share = d < 0.0001 ? 0 : sum[ch] / 32768.0 / d;
      out[ch] = share >= 1.0 ? 1.0f : float(share);
      if (share < 1.0) density += 2.0 * (1.0 - share);
    }
    // With shares of 0 the loop would have reached 5 + 3 x 2 = 11 for black; the fixed 6 replaces
    // that.
    out[3] = d < 0.0001 ? 6.0f : float(density);
  };
  // A fixed seed gives the same palettes on every run, so a mismatch can be repeated. The shift
  // drops the low bits, which repeat quickly in this kind of generator.
  uint32_t seed = 12345;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  std::vector<uint32_t> many(256), many2(256), few(256), ties(256), upperfirst(256), greys(256), black(256, 0),
      one(256, 0x5A2E91u);
  for (uint32_t& c : many) c = next() & 0xFFFFFF;
  // Seven colours at most, from 0x100000 to 0xE8D8D8, so no channel carries into the next and each
  // colour stands at many indices.
  for (uint32_t& c : few) c = (next() % 7) * 0x242424u + 0x100000u;
  for (uint32_t& c : many2) c = next() & 0xFFFFFF;
  for (uint32_t& c : greys) c = (next() & 255) * 0x010101u;
  // Greens 4 below and 4 above each grid step: a grid colour lies as near
  // to both, and the first of the two (the lower) is its nearest.
  for (size_t i = 0; i < ties.size(); i++) {
    // Steps run from 8 to 248 and start over after 62 entries. Entries 0 and 1 have greens 4 and
    // 12, both 4 away from grid green 8; red and blue are equal in the pair and cannot break the
    // tie.
    const uint32_t step = 8 * (1 + uint32_t(i / 2 % 31));
    ties[i] = (i % 2 ? step + 4 : step - 4) << 8 | 0x400000u;
    // The same pairs swapped: green 12 now comes before 4. A search that settles ties by colour
    // value instead of by index would pass the previous palette and fail this one.
    upperfirst[i] = (i % 2 ? step - 4 : step + 4) << 8 | 0x400000u;
  }
  const struct {
    const char* what;
    const std::vector<uint32_t>& colors;
  } cases[] = {{"many", many},  {"many again", many2}, {"few", few}, {"ties", ties}, {"ties, upper first", upperfirst},
               {"greys", greys}, {"black", black},      {"one colour", one}};
  for (const auto& c : cases) {
    float want[4], got[4];
    reference(c.colors.data(), want);
    glh_ColormapFog(c.colors.data(), got[0], got[1], got[2], got[3]);
    // Compared without a tolerance: the result must be the same float as the full search gives,
    // not merely close to it.
    for (int ch = 0; ch < 4; ch++) EXPECT_EQ(got[ch], want[ch]) << c.what << " value " << ch;
  }
}

// SIXTEEN is half the full length, SHORT is one byte under a single level, and TWICE appears first
// grey, then red.
TEST_F(GLColormaps, ShortLumpsGrowDuplicatesKeepTheLaterAndUnderOneLevelIsRefused) {
  // 16 levels, each its own index.
  std::string sixteen;
  for (int l = 0; l < 16; l++) sixteen += Levels(1, uint8_t(10 + l));
  Load({{"SIXTEEN", sixteen}, {"TWICE", Levels(32, 100)}, {"SHORT", std::string(255, char(7))},
        {"TWICE", Levels(32, 200)}});
  // Must stand before the set-up call, which prints the refusal.
  PrintCapture capture;
  glbuild::R_InitCustomColormaps();
  const std::string out = capture.take();
  EXPECT_NE(out.find("R_InitCustomColormaps(): Custom colormap SHORT is refused: 255 bytes, less than one light "
                     "level of 256 bytes"),
            std::string::npos)
      << out;
  // Four lumps leave two colormaps: SHORT is dropped and the two TWICE lumps count once.
  ASSERT_EQ(glbuild::R_NumCustomColormaps(), 2);
  const glcustomcolormap_t* s = glbuild::R_GetCustomColormap(0);
  EXPECT_EQ(s->name, "SIXTEEN");
  EXPECT_EQ(s->levelcount, 32);
  ASSERT_EQ(s->colormap.size(), 32u * 256);
  // Levels 0 to 15 hold 10 to 25; levels 16 to 31 repeat the last one given, 25. Column 9 is as
  // good as another, since each level is constant.
  for (int l = 0; l < 32; l++) EXPECT_EQ(s->colormap[size_t(l) * 256 + 9], l < 16 ? 10 + l : 25) << l;
  // The later TWICE (red) took the place at the end.
  const glcustomcolormap_t* t = glbuild::R_GetCustomColormap(1);
  EXPECT_EQ(t->name, "TWICE");
  EXPECT_NEAR(t->fogred, 1.0f, 1e-6);
  EXPECT_EQ(t->lump, 5);  // PLAYPAL, C_START, SIXTEEN, TWICE, SHORT, then the later TWICE
  // Nothing between the markers: nothing is computed.
  Load({});
  // Called again with no shutdown between, so the count of 0 also shows that the two earlier
  // colormaps are discarded.
  glbuild::R_InitCustomColormaps();
  EXPECT_EQ(glbuild::R_NumCustomColormaps(), 0);
}

// Adds the recorder and a 640 x 400 view at (80, 20) in an 800 x 600 window, the numbers from
// which the tests below work out their coordinates.
class GLUnderwater : public GLColormaps {
 protected:
  void SetUp() override {
    GL_UseRecorder(rec);
    // TearDown reads these back by position, so both lists must keep the same order.
    saved = {gl_screenwidth, gl_screenheight, u_disp_strength_pct, gl_underwater_pp,
             viewwidth, viewheight, viewwindowx, viewwindowy};
    gl_screenwidth = 800;
    gl_screenheight = 600;
    viewwidth = 640, viewheight = 400, viewwindowx = 80, viewwindowy = 20;
  }
  void TearDown() override {
    gl_screenwidth = saved[0];
    gl_screenheight = saved[1];
    u_disp_strength_pct = saved[2];
    gl_underwater_pp = saved[3];
    viewwidth = saved[4], viewheight = saved[5], viewwindowx = saved[6], viewwindowy = saved[7];
    // Comes last, while the recorder still exists: the texture is deleted through it, and the null
    // driver takes over before the recorder is destroyed.
    GLColormaps::TearDown();
  }
  glrecorder_t rec;
  std::vector<int32_t> saved;
};

TEST_F(GLUnderwater, StartFindsTheWaterColormapAndMakesTheTexture) {
  Load({{"FOGMAP2", Levels(32, 100)}});
  // FOGMAP2 alone does not satisfy the start; without WATERMAP it ends in a fatal message.
  EXPECT_EQ(FatalMessageOf([] { glbuild::R_InitUnderwater(); }), "R_InitUnderwater(): Underwater palette not found");
  glbuild::R_ShutDownCustomColormaps();
  Load({{"FOGMAP2", Levels(32, 100)}, {"WATERMAP", Levels(32, 201)}});
  glbuild::R_InitCustomColormaps();
  glbuild::R_InitUnderwater();
  // WATERMAP is the second lump between the markers, hence number 1.
  EXPECT_EQ(underwatercolormap, 1);
  // Both 800 and 600 go up to the next power of two, 1024, while the recorded upload keeps the
  // window's size.
  EXPECT_EQ(underwaterbufferwidth, 1024);
  EXPECT_EQ(underwaterbufferheight, 1024);
  ASSERT_EQ(rec.uploads.size(), 1u);
  EXPECT_EQ(rec.uploads[0].width, 800);
  EXPECT_EQ(rec.uploads[0].height, 600);
  EXPECT_EQ(rec.uploads[0].texture, underwatertexture);
  EXPECT_NE(underwatertexture, 0u);
  glh_ShutDownUnderwater();
  EXPECT_EQ(rec.Count("DeleteTextures"), 1);
  EXPECT_EQ(underwatertexture, 0u);
}

TEST_F(GLUnderwater, TheGridIsRegularAtStrengthZeroAndKeepsItsEdges) {
  glunderwatergrid_t grid;
  // A counter of 0 means the effect is off, and no grid is made.
  EXPECT_FALSE(glh_UnderwaterGrid(0, 2, 640, 400, 80, 20, 800, 600, grid));
  ASSERT_TRUE(glh_UnderwaterGrid(300, 0, 640, 400, 80, 20, 800, 600, grid));
  for (int i = 0; i <= 16; i++)
    for (int j = 0; j <= 16; j++) {
      // Window pixels over the window size: column 8 gives (320 + 80) / 800 = 0.5. There are 17
      // points a side for 16 cells, and t is negative, from -20/600 at row 0 to -420/600 at row
      // 16.
      EXPECT_FLOAT_EQ(grid.s[i][j], (640.0f * float(i) / 16.0f + 80.0f) / 800.0f) << i << "," << j;
      EXPECT_FLOAT_EQ(grid.t[i][j], -(400.0f * float(j) / 16.0f + 20.0f) / 600.0f) << i << "," << j;
    }
  // Full strength: the inner points move, the edges stay.
  ASSERT_TRUE(glh_UnderwaterGrid(300, 100, 640, 400, 80, 20, 800, 600, grid));
  int moved = 0;
  for (int k = 0; k <= 16; k++) {
    // Columns 0 and 16 keep s, rows 0 and 16 keep t. If they moved, the picture would take in
    // pixels from outside the view.
    EXPECT_FLOAT_EQ(grid.s[0][k], 80.0f / 800.0f);
    EXPECT_FLOAT_EQ(grid.s[16][k], 720.0f / 800.0f);
    EXPECT_FLOAT_EQ(grid.t[k][0], -20.0f / 600.0f);
    EXPECT_FLOAT_EQ(grid.t[k][16], -420.0f / 600.0f);
    // Counts the inner points of the middle column that have left their resting s of 0.5. One is
    // enough, since some may happen to stand still at this counter.
    for (int j = 1; j < 16; j++) moved += grid.s[8][j] != (640.0f * 0.5f + 80.0f) / 800.0f;
  }
  EXPECT_GT(moved, 0);
  // One cycle every 840 of the counter.
  glunderwatergrid_t later;
  ASSERT_TRUE(glh_UnderwaterGrid(300 + 840, 100, 640, 400, 80, 20, 800, 600, later));
  for (int i = 0; i <= 16; i++)
    for (int j = 0; j <= 16; j++) EXPECT_NEAR(later.s[i][j], grid.s[i][j], 1e-5);
}

TEST_F(GLUnderwater, TheCopyMethodChoosesTheCallsAndTheTint) {
  Load({{"WATERMAP", Levels(32, 201)}});
  glbuild::R_InitCustomColormaps();
  glbuild::R_InitUnderwater();
  // The braces zero the player, so its underwater counter starts at 0.
  player_t p{};
  rec.Clear();
  glh_DrawUnderwater(&p);
  EXPECT_TRUE(rec.calls.empty());  // the counter is 0
  p.underwatertics = 8;
  struct row_t {
    int32_t pp;
    const char* copy;
    float alpha;
  };
  // Method 0 copies the frame straight into the texture and 1 reads it back first. Method 2 copies
  // nothing and draws untextured, so its alpha must be low enough to let the frame show through.
  for (const row_t& r : {row_t{0, "CopyTexImage2D", 1.0f}, row_t{1, "ReadPixels", 1.0f}, row_t{2, nullptr, 0.3f}}) {
    gl_underwater_pp = r.pp;
    rec.Clear();
    glh_DrawUnderwater(&p);
    EXPECT_EQ(rec.Count("CopyTexImage2D"), r.pp == 0 ? 1 : 0) << r.pp;
    EXPECT_EQ(rec.Count("ReadPixels"), r.pp == 1 ? 1 : 0) << r.pp;
    // 16 x 16 cells of four vertices each, 1024 in all.
    ASSERT_EQ(rec.vertices.size(), 16u * 16 * 4) << r.pp;
    EXPECT_EQ(rec.vertices[0].texture, r.copy ? underwatertexture : 0u) << r.pp;
    // The water colormap is pure blue, with fog (0, 0, 1). The tint softens it: red comes out as
    // 0.5 and blue stays at 1.0.
    EXPECT_FLOAT_EQ(rec.vertices[0].color[0], 0.5f);
    EXPECT_FLOAT_EQ(rec.vertices[0].color[2], 1.0f);
    EXPECT_FLOAT_EQ(rec.vertices[0].color[3], r.alpha);
    // The quads cover the view window.
    EXPECT_FLOAT_EQ(rec.vertices[0].x, 80.0f);
    EXPECT_FLOAT_EQ(rec.vertices[0].y, 20.0f);
    // The last vertex is the lower left corner of the last cell: x = 80 + 600 = 680, not the
    // view's right edge at 720.
    EXPECT_FLOAT_EQ(rec.vertices.back().x, 80.0f + 15.0f / 16.0f * 640.0f);
    EXPECT_FLOAT_EQ(rec.vertices.back().y, 420.0f);
    EXPECT_TRUE(rec.IsEnabled(GL_ALPHA_TEST));
  }
}

TEST_F(GLColormaps, TheViewTakesTheColormapOfItsZoneOrTheWaters) {
  Load({{"LOW", Levels(32, 100)}, {"HIGH", Levels(32, 200)}, {"WATERMAP", Levels(32, 201)}});
  glbuild::R_InitCustomColormaps();
  ASSERT_EQ(glbuild::R_NumCustomColormaps(), 3);
  // Sector 0 holds the view; sector 1 transfers heights 0 to 128, below
  // them colormap 0, above them colormap 1, between them none.
  sector_t secs[2];
  secs[1].floorheight = 0;
  secs[1].ceilingheight = 128 << FRACBITS;
  secs[1].bottommap = 0;
  secs[1].topmap = 1;
  subsector_t sub;
  sub.sector = &secs[0];
  mobj_t mo;
  mo.subsector = &sub;
  player_t player;
  player.mo = &mo;
  sector_t* savedsectors = sectors;
  const int32_t savednum = numsectors, savedwater = underwatercolormap, savedviewz = viewz;
  sectors = secs;
  numsectors = 2;
  // Set by hand, as the underwater start is not run here; 2 is the place of WATERMAP in the loaded
  // list.
  underwatercolormap = 2;
  struct row_t {
    const char* what;
    int32_t heightsec, viewheight, bottommap;
    uint32_t flags;
    int32_t colormap;
  } rows[] = {
      {"no transfer", -1, 64, 0, 0, -1},
      {"below the transfer", 1, -8, 0, 0, 0},
      {"inside it", 1, 64, 0, 0, -1},
      {"above it", 1, 200, 0, 0, 1},
      {"a transfer sector past the level's", 7, -8, 0, 0, -1},
      {"a colormap number past the loaded ones", 1, -8, 9, 0, -1},
      {"under water, whatever the zone says", 1, 200, 0, SF_UNDERWATER, 2},
  };
  for (const row_t& r : rows) {
    secs[0].heightsec = r.heightsec;
    secs[0].flags = r.flags;
    // Written anew for each row, so the 9 of one row does not carry over to the next.
    secs[1].bottommap = r.bottommap;
    viewz = r.viewheight << FRACBITS;
    // A value no row expects. It shows that the call also writes -1 where no colormap applies,
    // instead of leaving the last frame's choice.
    glviewcolormap = 5;
    glbuild::R_SelectViewColormap(&player);
    EXPECT_EQ(glviewcolormap, r.colormap) << r.what;
  }
  // The frame set-up of a player without a body keeps the normal light.
  player.mo = nullptr;
  // Without a body there is no sector to ask. The last row left 2 here, so -1 must come from this
  // call.
  glbuild::R_SelectViewColormap(&player);
  EXPECT_EQ(glviewcolormap, -1);
  // The global sector pointer refers to a local array and has to be put back before the test
  // returns.
  sectors = savedsectors;
  numsectors = savednum;
  underwatercolormap = savedwater;
  viewz = savedviewz;
  glviewcolormap = -1;
}

}  // namespace
