/*
 * Builds small WADs whose colormap range holds generated lumps, loads them through the custom
 * colormap code and checks the padded rows, the name lookup, the light tables and the tint
 * colours. A test calls Start with its lumps, turns names into indexes and reads the data behind
 * them, mostly comparing it with the base colormap loaded just before. The view widths and the
 * active colormap are globals shared with the renderer, so each test puts back what it changes.
 */
#include "renderer/r_customcolormaps.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Base/m_defaults.h"
#include "renderer/r_colormap.h"
#include "renderer/r_trans8.h"
#include "renderer/r_view.h"
#include "resources/r_2dservices.h"
#include "support/capture.h"
#include "support/renderer.h"

using namespace testsupport;

namespace {

class CustomColormapTest : public testing::Test {
 protected:
  // The fixture's lumps with these between the colormap markers (WATERMAP
  // first).
  void Start(const LumpList& maps) {
    LumpList lumps;
    for (const auto& l : RendererLumps()) {
      // The new lumps go in before the end marker is copied, which keeps them inside the range and
      // after WATERMAP; the first one therefore gets index 1.
      if (l.first == "C_END")
        for (const auto& m : maps) lumps.push_back(m);
      lumps.push_back(l);
    }
    env.Start(lumps);
    // The base colormap comes first because custom maps borrow their missing rows from it.
    R_InitColormaps();
    R_InitCustomColormaps();
  }
  void TearDown() override {
    // Teardown runs before the members are destroyed, so the colormaps are released while the lump
    // environment still exists.
    R_ShutDownCustomColormaps();
    R_FreeColormaps();
    viewwidth = savedwidth;
    soft_screenwidth = savedscreen;
  }
  // A colormap lump of `rows` rows: row r maps i to (i + 3r + 5) & 255.
  static std::string Rows(int rows) {
    // Each row is a shifted ramp, so a value tells which row it came from: row 3, index 10 gives
    // 24. Row 0 wraps to 0 at index 251, which the zero replacement test relies on.
    std::string s(size_t(rows) * 256, '\0');
    for (int r = 0; r < rows; r++)
      for (int i = 0; i < 256; i++) s[size_t(r * 256 + i)] = char((i + 3 * r + 5) & 255);
    return s;
  }
  static int Row(const uint8_t* data, int r, int i) { return data[r * 256 + i]; }
  TempDir dir;
  // Declared after dir because it is built from it; members are destroyed in reverse, so env goes
  // before the directory.
  LumpEnv env{dir};
  PrintCapture cap;
  int32_t savedwidth = viewwidth;
  int32_t savedscreen = soft_screenwidth;
};

TEST_F(CustomColormapTest, RowsArePaddedWithTheLastLightRowAndTheInverseMap) {
  Start({{"ONE", Rows(1)}, {"FOUR", Rows(4)}, {"THIRTY2", Rows(32)}, {"FORTY", Rows(40)},
         {"SHORT", Rows(1).substr(0, 100)}, {"EMPTY", ""}});
  const std::string out = cap.take();
  // Here rows is the reported colormap count and stored the rows really held: up to 32 light rows
  // gain one inverse row, while 40 rows already reach past it and gain none.
  const struct {
    const char* name;
    int32_t rows, stored;
  } cases[] = {{"ONE", 32, 33}, {"FOUR", 32, 33}, {"THIRTY2", 32, 33}, {"FORTY", 40, 40}, {"SHORT", 32, 33}, {"EMPTY", 32, 33}};
  for (const auto& c : cases) {
    const int32_t cm = R_CustomColormapForName(c.name);
    // A failed lookup gives -1, so the test stops here before using it as an index.
    ASSERT_GE(cm, 0) << c.name;
    const customcolormap_t* m = R_GetCustomColormap(cm);
    EXPECT_EQ(m->numcolormaps, c.rows) << c.name;
    EXPECT_EQ(R_CustomColormapLength(cm), c.stored * 256) << c.name;
    for (int i = 0; i < 256 * c.stored; i++) ASSERT_NE(m->data[i], 0) << c.name << " " << i;
  }
  const uint8_t* four = R_CustomColormapData(R_CustomColormapForName("FOUR"));
  for (int r = 4; r < 32; r++) ASSERT_EQ(std::memcmp(four + r * 256, four + 3 * 256, 256), 0) << r;
  EXPECT_EQ(Row(four, 3, 10), 10 + 9 + 5);
  // The byte that was 0 is the nearest black now.
  EXPECT_EQ(Row(four, 0, 251), nearestblack);
  // FORTY is left out because its row 32 is its own data, as checked below.
  for (const char* n : {"ONE", "FOUR", "THIRTY2", "SHORT", "EMPTY"})
    EXPECT_EQ(std::memcmp(R_CustomColormapData(R_CustomColormapForName(n)) + 32 * 256, basecolormaps + 32 * 256, 256), 0) << n;
  const uint8_t* forty = R_CustomColormapData(R_CustomColormapForName("FORTY"));
  EXPECT_EQ(Row(forty, 32, 0), 96 + 5);
  EXPECT_EQ(Row(forty, 39, 0), 117 + 5);
  // A lump too short for one colormap keeps its bytes and takes the rest
  // from COLORMAP, with a warning naming it.
  const uint8_t* shortmap = R_CustomColormapData(R_CustomColormapForName("SHORT"));
  EXPECT_EQ(Row(shortmap, 0, 99), 99 + 5);
  EXPECT_EQ(Row(shortmap, 0, 100), basecolormaps[100]);
  EXPECT_EQ(std::memcmp(shortmap + 256, basecolormaps + 256, 31 * 256), 0);
  EXPECT_NE(out.find("Custom colormap SHORT is 100 bytes"), std::string::npos) << out;
  EXPECT_NE(out.find("Custom colormap EMPTY is 0 bytes"), std::string::npos) << out;
  // Its indexes are kept: they are those of the lumps' order.
  EXPECT_EQ(R_CustomColormapForName("SHORT"), 5);
  EXPECT_EQ(R_CustomColormapForName("EMPTY"), 6);
}

TEST_F(CustomColormapTest, ALaterLumpOfANameReplacesTheEarlierAtTheEnd) {
  Start({{"AMAP", Rows(32)}, {"BMAP", Rows(32)}, {"amap", Rows(33)}});
  ASSERT_EQ(R_NumCustomColormaps(), 3);
  EXPECT_EQ(R_CustomColormapName(0), "WATERMAP");
  EXPECT_EQ(R_CustomColormapName(1), "BMAP");
  EXPECT_EQ(R_CustomColormapName(2), "AMAP");
  // The 33 rows prove that the surviving entry is the later lump, not the first one moved to the
  // end.
  EXPECT_EQ(R_GetCustomColormap(2)->numcolormaps, 33);
  const struct {
    const char* name;
    int32_t cm;
  } cases[] = {{"amap", 2}, {"BMAP", 1}, {"watermap", 0}, {"BMAPXXXXXX", -1}, {"CMAP", -1}, {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(R_CustomColormapForName(c.name), c.cm) << c.name;
  // The view is 7 characters long, but the name ends at its first NUL, so the bytes after it don't
  // spoil the match.
  EXPECT_EQ(R_CustomColormapForName(std::string_view("BMAP\0zz", 7)), 1);
  EXPECT_TRUE(R_IsCustomColormapName("bmap"));
  EXPECT_FALSE(R_IsCustomColormapName("FLOOR1"));
}

TEST_F(CustomColormapTest, LightTablesFollowTheViewWidth) {
  Start({{"AMAP", Rows(32)}});
  const int32_t cm = R_CustomColormapForName("AMAP");
  R_SetActiveCustomColormap(cm);
  EXPECT_EQ(r_colortranslation, R_CustomColormapData(cm));
  R_InitLightTables();
  // The scale tables depend on the ratio of these two widths, so both are set before the update.
  soft_screenwidth = 320;
  viewwidth = 320;
  R_UpdateCustomColormapLightTables();
  const customcolormap_t* m = R_GetCustomColormap(cm);
  // The tables point into different buffers, so offsets from each buffer's start are compared, not
  // pointers.
  for (int i = 0; i < LIGHTLEVELS; i++)
    for (int j = 0; j < MAXLIGHTZ; j++) ASSERT_EQ(m->zlight[i][j] - m->data, defaultzlight[i][j] - basecolormaps) << i << " " << j;
  // Light 8 starts at row 28; full width: scale j brightens by j / 2
  // rows, half width by j.
  EXPECT_EQ(m->scalelight[8][0] - m->data, 28 * 256);
  EXPECT_EQ(m->scalelight[8][20] - m->data, 18 * 256);
  // The darkest level is held at 31, the last light row, and never reaches the inverse map in row
  // 32.
  EXPECT_EQ(m->scalelight[0][0] - m->data, 31 * 256);
  viewwidth = soft_screenwidth / 2;
  R_UpdateCustomColormapLightTables();
  EXPECT_EQ(m->builtwidth, viewwidth);
  EXPECT_EQ(m->scalelight[8][20] - m->data, 8 * 256);
  // The brightest level stops at row 0 however large the scale, so no pointer falls before the
  // data.
  EXPECT_EQ(m->scalelight[15][47] - m->data, 0);
  EXPECT_EQ(R_CustomColormapScaleLight(cm), m->scalelight);
  EXPECT_EQ(R_CustomColormapZLight(cm), m->zlight);
  // An index of -1 switches the custom colormap off, which also keeps the global pointer from
  // outliving this test's data.
  R_SetActiveCustomColormap(-1);
  EXPECT_EQ(r_colortranslation, nullptr);
  EXPECT_EQ(R_CustomColormapData(99), nullptr);
}

TEST_F(CustomColormapTest, TintColoursAreThePlainPaletteOfTheFirstRow) {
  Start({{"AMAP", Rows(32)}});
  const customcolormap_t* m = R_GetCustomColormap(R_CustomColormapForName("AMAP"));
  // Fixture palette: entry i grey i, entry 1 red; row 0 maps 10 to 15.
  EXPECT_EQ(m->palettecolors[10], 0x0F0F0Fu);
  EXPECT_EQ(m->palettecolors[252], 0xFF0000u);  // 252 + 5 wraps to 1
  ASSERT_NE(m->rgbtable, nullptr);
  // The cube is rebuilt from the same colours and compared whole, at 4 bytes an entry, so the
  // stored table must match palettecolors exactly.
  std::vector<uint32_t> cube(RGBCUBESIZE);
  R_BuildTintCube(cube.data(), m->palettecolors);
  EXPECT_EQ(std::memcmp(cube.data(), m->rgbtable, cube.size() * 4), 0);
}

}  // namespace
