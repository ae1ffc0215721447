// Whole frames of the software renderer on maps of coded resources
// (support/frames.h): what every pixel of a closed room shows, where a wall
// straight ahead lands, which texel rows and floor cells reach the screen,
// and a golden CRC-32 of each scene at each 8-bit detail level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "renderer/r_border.h"
#include "renderer/r_detail.h"
#include "renderer/r_maskedsegs.h"
#include "renderer/r_segs.h"
#include "support/frames.h"
#include "support/images.h"
#include "support/pictures.h"
#include "renderer/r_stages.h"
#include "resources/t_main.h"
#include "Base/m_defaults.h"

using namespace testsupport;

namespace {

struct scene_t {
  const char* name;
  MapBuilder (*map)();
  int x, y, z;
  double degrees;
};

MapBuilder Room() { return Coded(ConvexRoom()); }

// A step up with a lower ceiling beyond: lower and upper walls on the
// shared line.
MapBuilder Step() {
  MapSector right;
  right.floor = 24;
  right.ceiling = 100;
  return Coded(TwoRooms({}, right));
}

// The right room open to the sky.
MapBuilder Sky() {
  MapSector right;
  right.ceilingpic = "F_SKY1";
  return Coded(TwoRooms({}, right));
}

MapBuilder Terraces() { return CodedTerraces(8); }

const scene_t scenes[] = {
    {"room", Room, 64, 128, 41, 0},
    {"room corner", Room, 60, 90, 41, 33},
    {"step", Step, 64, 128, 41, 0},
    {"sky", Sky, 64, 128, 41, 10},
    {"terraces", Terraces, 100, 90, 100, 40},
};

std::string Dump(const std::vector<uint8_t>& frame, std::string what) {
  for (char& c : what)
    if (c == ' ') c = '_';
  const std::string path = "/tmp/zorv_frame_" + what + ".png";
  return "frame written to " + DumpFramePng(frame, soft_screenwidth, soft_screenheight, path);
}

std::vector<uint8_t> Frame(framelevel_t& level, const scene_t& s) { return level.Render(s.x, s.y, s.z, s.degrees); }

// At level 0 a wall column of even x covers x + 1 too, and where the wall's
// edge moves by a row between the two columns the odd column keeps a pixel
// that neither the wall nor the plane wrote: only even columns are checked.
TEST(FrameHarness, ClosedScenesLeaveNoSentinel) {
  for (const scene_t& s : scenes) {
    framelevel_t fl(s.map());
    for (int level = 0; level <= 2; level++) {
      fl.Detail(level);
      const std::vector<uint8_t> f = Frame(fl, s);
      for (size_t i = 0; i < f.size(); i++)
        if (level > 0 || i % 2 == 0) {
          ASSERT_NE(f[i], FRAMESENTINEL) << s.name << " level " << level << " pixel " << i % 320 << ","
                                       << i / 320 << "\n" << Dump(f, s.name);
        }
    }
  }
}

TEST(FrameHarness, ConvexRoomColumnsRunCeilingWallFloor) {
  for (const scene_t& s : scenes) {
    if (s.map != Room) continue;
    framelevel_t fl(s.map());
    for (int level = 0; level <= 2; level++) {
      fl.Detail(level);
      const std::vector<uint8_t> f = Frame(fl, s);
      for (int x = 0; x < 320; x += level == 0 ? 2 : 1) {
        // One run of each kind, in this order, the wall never empty.
        const texelkind_t order[3] = {texelkind_t::ceiling, texelkind_t::wall, texelkind_t::floor};
        int at = 0, walls = 0;
        for (int y = 0; y < 200; y++) {
          const texelkind_t k = TexelKind(f[size_t(y * 320 + x)]);
          while (at < 3 && order[at] != k) at++;
          ASSERT_LT(at, 3) << s.name << " level " << level << " column " << x << " row " << y << "\n"
                           << Dump(f, s.name);
          walls += k == texelkind_t::wall;
        }
        ASSERT_GT(walls, 0) << s.name << " column " << x;
      }
    }
  }
}

TEST(FrameHarness, AWallStraightAheadLandsWhereTheProjectionPutsIt) {
  const scene_t& s = scenes[0];  // 192 units from the east wall, 87 below the ceiling
  framelevel_t fl(s.map());
  for (int level = 0; level <= 2; level++) {
    fl.Detail(level);
    const std::vector<uint8_t> f = Frame(fl, s);
    const double p = double(projectiony) / FRACUNIT, d = 192;
    const int32_t x = centerx;
    int top = -1, bottom = -1;
    for (int y = 0; y < viewheight; y++)
      if (TexelKind(f[size_t(y * 320 + x)]) == texelkind_t::wall) {
        if (top < 0) top = y;
        bottom = y;
      }
    EXPECT_NEAR(top, centery - 87 * p / d, 1) << level;
    EXPECT_NEAR(bottom, centery + 41 * p / d, 1) << level;
    // Each wall row shows the texture row at its height: row 0 at the
    // ceiling, one row per unit down. Levels 0 and 1 take one texel for
    // three rows.
    const double tolerance = 1 + (level < 2 ? 3 * d / p : 0);
    for (int y = top; y <= bottom; y++) {
      const double want = (y - centery) * d / p + 87;
      ASSERT_NEAR(WallTexelRow(f[size_t(y * 320 + x)]), want, tolerance) << "level " << level << " row " << y;
    }
    // Each floor row shows the flat cell under it: straight ahead the
    // floor point is (viewx + distance, viewy), 8 units a cell.
    for (int y = bottom + 1; y < viewheight; y++) {
      const double distance = 41 * p / (y + 0.5 - centery);
      const uint8_t texel = f[size_t(y * 320 + x)];
      ASSERT_EQ(TexelKind(texel), texelkind_t::floor) << y;
      const int want = int(std::floor(std::fmod(s.x + distance, 64.0) / 8));
      const int got = (texel - 64) % 8;
      const int off = (got - want + 8) % 8;
      ASSERT_TRUE(off == 0 || off == 1 || off == 7) << "level " << level << " row " << y << " cell " << got
                                                    << " want " << want;
    }
  }
}

TEST(FrameHarness, ThreadedFramesEqualSerialFrames) {
  for (const scene_t& s : scenes) {
    framelevel_t fl(s.map());
    for (int level = 0; level <= 2; level++) {
      fl.Detail(level);
      usemultithread = false;
      const std::vector<uint8_t> serial = Frame(fl, s);
      usemultithread = true;
      const std::vector<uint8_t> threaded = Frame(fl, s);
      usemultithread = false;
      ASSERT_EQ(FrameCrc(threaded), FrameCrc(serial)) << s.name << " level " << level << "\n"
                                                     << Dump(threaded, std::string(s.name) + " threaded");
    }
  }
}

// The frames as they were checked by eye (scene by scene, levels 0 to 2,
// the direct column path); a change of any pixel shows here, and the PNG of
// the new frame is written for a look.
TEST(FrameHarness, GoldenFrames) {
  const uint32_t golden[std::size(scenes)][3] = {
      {0x99033AB8, 0x3F6F4CB6, 0xDD92DD9B},
      {0x4C786705, 0x2EB4C6D2, 0xE32142E7},
      {0x1DCAD873, 0xC5A157E7, 0x1ECB6DE2},
      {0xCE67C23E, 0x7CB532DE, 0x45584269},
      {0xE2CB3587, 0x80ABE634, 0x78F37A75},
  };
  for (size_t i = 0; i < std::size(scenes); i++) {
    framelevel_t fl(scenes[i].map());
    for (int level = 0; level <= 2; level++) {
      fl.Detail(level);
      const std::vector<uint8_t> f = Frame(fl, scenes[i]);
      EXPECT_EQ(FrameCrc(f), golden[i][level])
          << std::hex << scenes[i].name << " level " << level << "\n"
          << Dump(f, std::string(scenes[i].name) + " level " + std::to_string(level));
    }
  }
}

// A ledge: the viewer's room (floor 40) above a lower room (floor 0) beyond
// the shared line, 192 units ahead; the eye 51 over the ledge. Things in the
// lower room lose their feet behind the ledge.
MapBuilder Ledge(const std::string& middle) {
  MapSector high;
  high.floor = 40;
  MapBuilder m = Coded(TwoRooms(high, {}));
  for (MapSide& side : m.sides)
    if (side.middle == "-" && side.sector == 0) side.middle = middle;
  return m;
}

// The rows of column x that show texel value p.
std::vector<int> RowsOf(const std::vector<uint8_t>& f, int x, uint8_t p) {
  std::vector<int> rows;
  for (int y = 0; y < soft_screenheight; y++)
    if (f[size_t(y * soft_screenwidth + x)] == p) rows.push_back(y);
  return rows;
}

TEST(FrameHarness, ThingsAreClippedByTheWallsInFrontOfThem) {
  framelevel_t fl(Ledge("-"));
  fl.AddThing(320, 128);  // 256 ahead, 64 tall: rows 116.9 to 156.9 unclipped
  for (int level = 0; level <= 2; level++) {
    fl.Detail(level);
    const std::vector<uint8_t> f = fl.Render(64, 128, 91, 0);
    const std::vector<int> rows = RowsOf(f, 160, SPRITETEXEL);
    ASSERT_FALSE(rows.empty()) << level << "\n" << Dump(f, "ledge thing");
    // Its top where the projection puts it; its feet hidden below the
    // ledge's edge at row 142.5, where the viewer's floor shows.
    EXPECT_NEAR(rows.front(), 100 + (91 - 64) * 160.0 / 256, 1.5) << level;
    EXPECT_NEAR(rows.back(), 142, 1) << level << "\n" << Dump(f, "ledge thing");
    EXPECT_EQ(TexelKind(f[size_t(150 * 320 + 160)]), texelkind_t::floor);
    EXPECT_EQ(int(rows.size()), rows.back() - rows.front() + 1);
  }
}

TEST(FrameHarness, SeeThroughMiddleTexturesAreDrawnOverWhatIsBehind) {
  framelevel_t fl(Ledge("CODEM"));
  fl.AddThing(320, 128);
  const std::vector<uint8_t> f = fl.Render(64, 128, 91, 0);
  // CODEM hangs from the ceiling (128) down to 64 on the shared line: rows
  // 69.2 to 122.5, over the thing's top; the thing shows below it.
  const std::vector<int> masked = RowsOf(f, 160, MASKEDTEXEL), thing = RowsOf(f, 160, SPRITETEXEL);
  ASSERT_FALSE(masked.empty()) << Dump(f, "masked");
  EXPECT_NEAR(masked.front(), 100 - 37 * 160.0 / 192, 1);
  EXPECT_NEAR(masked.back(), 100 + 27 * 160.0 / 192, 1);
  ASSERT_FALSE(thing.empty());
  EXPECT_EQ(thing.front(), masked.back() + 1);
  // Every masked column was drawn, and is drawn only once: a second call
  // over the whole draw seg leaves the frame as it is.
  int masksegs = 0;
  for (int32_t i = 0; i < ds_p; i++) {
    drawseg_t* ds = drawsegs[i];
    if (!ds->maskedtexturecol) continue;
    masksegs++;
    for (int32_t x = ds->x1; x <= ds->x2; x++) ASSERT_EQ(ds->maskedtexturecol[x], MASKEDCOLUMNDONE) << x;
    R_RenderMaskedSegRange(ds, ds->x1, ds->x2);
  }
  EXPECT_EQ(masksegs, 1);
  EXPECT_EQ(FrameCrc(std::vector<uint8_t>(screens[0].data, screens[0].data + f.size())), FrameCrc(f));
}

int averaged = 0;
void CountAveraged() { averaged++; }

TEST(FrameHarness, MiddlesOfLinesWithRenderFlag2AreAveraged) {
  framelevel_t fl(Ledge("CODEM"));
  for (uint32_t flags : {0u, 2u}) {
    for (int32_t i = 0; i < numlines; i++) lines[i].renderflags = flags;
    fl.Detail(2);
    const drawfunc_t saved = avgcolfunc;
    avgcolfunc = CountAveraged;
    averaged = 0;
    const std::vector<uint8_t> f = fl.Render(64, 128, 91, 0);
    avgcolfunc = saved;
    EXPECT_EQ(averaged > 0, flags == 2) << flags;
    EXPECT_EQ(RowsOf(f, 160, MASKEDTEXEL).empty(), flags == 2) << flags;
  }
}

int hirescolumns = 0, plainmaskedcolumns = 0;
const uint32_t* hiressource = nullptr;
void CountHires() {
  hirescolumns++;
  hiressource = dc_source32;
}
void CountPlainMasked() { plainmaskedcolumns++; }

// In 32-bit colour a see-through middle texture with an external
// high-resolution picture is drawn from the picture's cached columns
// through the hi-res masked drawer, not from its 8-bit posts; without the
// picture the posts are drawn as before.
TEST(FrameHarness, MiddlesWithAHighResolutionPictureUseTheHiResMaskedDrawer) {
  framelevel_t fl(Ledge("CODEM"));
  frame32_t frame32;
  const bool savedexternal = useexternaltextures;
  const texturestreamopener_t savedopener = T_TextureStreamOpener;
  T_Init();
  T_TextureStreamOpener = MemoryPictureOpener;
  std::vector<uint32_t> px(size_t(128) * 128, 0x00406080u);
  for (size_t i = 0; i < px.size(); i += 3) px[i] = 0;  // transparent texels
  for (const bool picture : {true, false}) {
    memorypictures.clear();
    if (picture) memorypictures = {{"CODEM.TGA", TgaImage(128, 128, px)}};
    useexternaltextures = true;
    // The pictures and the columns are looked for again.
    R_ClearCachedWallColumns32();
    R_InitCachedWallColumns32();
    fl.Detail(3);
    ASSERT_TRUE(videomode32);
    maskedhirescolfunc = CountHires;
    maskedcolfunc = CountPlainMasked;
    hirescolumns = plainmaskedcolumns = 0;
    fl.Render(64, 128, 91, 0);
    if (picture) {
      EXPECT_GT(hirescolumns, 0);
      EXPECT_EQ(plainmaskedcolumns, 0);
      EXPECT_NE(hiressource, nullptr);
    } else {
      EXPECT_EQ(hirescolumns, 0);
      EXPECT_GT(plainmaskedcolumns, 0);
    }
  }
  memorypictures.clear();
  useexternaltextures = savedexternal;
  R_ClearCachedWallColumns32();
  R_InitCachedWallColumns32();
  T_ShutDown();
  T_TextureStreamOpener = savedopener;
  fl.Detail(2);
}

const uint8_t* translationused = nullptr;
int translatedcolumns = 0;
void RecordTranslated() {
  translationused = dc_translation;
  translatedcolumns++;
}

TEST(FrameHarness, ThingTranslationKDrawsThroughTableKMinus1) {
  framelevel_t fl(Ledge("-"));
  mobj_t& thing = fl.AddThing(320, 128);
  for (uint32_t k : {0u, 1u, 2u, 3u}) {
    thing.flags = (thing.flags & ~0xC000000u) | k << 26;
    fl.Detail(2);
    const drawfunc_t saved = transcolfunc;
    transcolfunc = RecordTranslated;
    translatedcolumns = 0;
    const std::vector<uint8_t> f = fl.Render(64, 128, 91, 0);
    transcolfunc = saved;
    if (k == 0) {
      EXPECT_EQ(translatedcolumns, 0);
      EXPECT_FALSE(RowsOf(f, 160, SPRITETEXEL).empty());
    } else {
      EXPECT_GT(translatedcolumns, 0) << k;
      EXPECT_EQ(translationused, translationtables + 256 * (k - 1)) << k;
    }
  }
}

}  // namespace
