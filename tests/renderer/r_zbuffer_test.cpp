// The span z-buffer's lookups and export command, and the depth buffer's
// column clipping.
#include "renderer/r_zbuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/m_defaults.h"
#include "renderer/r_depthbuffer.h"
#include "renderer/r_draw.h"
#include "renderer/r_view.h"

namespace {

TEST(ZBufferExport, NamesGetThePngEndingAndStayAmongTheScreenshots) {
  // The ending is added unless the name already closes with it in either case, so z.png.txt still
  // gets one. Names with a slash, a backslash or a colon are refused, which keeps the export
  // inside its directory.
  const struct {
    const char* parm;
    const char* file;  // the end of the requested path; null: nothing asked
  } cases[] = {
      {"z", "z.png"},        {"depth.PNG", "depth.PNG"}, {"depth.Png", "depth.Png"},
      {"z.png.txt", "z.png.txt.png"}, {"../x", nullptr}, {"a/b", nullptr},
      {"C:x", nullptr},      {"..\\x", nullptr},
  };
  for (const auto& c : cases) {
    // Ending the frame drops a pending request. Without it a refused name would show the request
    // of the case before.
    R_ZBufferEndFrame();
    Cmd_ExportZBuffer(c.parm, "");
    const std::string req = R_ZBufferExportRequest();
    if (!c.file) {
      EXPECT_EQ(req, "") << c.parm;
      continue;
    }
    ASSERT_GE(req.size(), std::string(c.file).size()) << c.parm;
    // Only the end is compared, because the directory in front of it differs between machines.
    EXPECT_EQ(req.substr(req.size() - std::string(c.file).size()), c.file) << c.parm;
    EXPECT_NE(req.find("SCREENSHOTS"), std::string::npos) << req;
  }
  R_ZBufferEndFrame();
}

TEST(ZBufferLookup, NearestItemOfColumnAndRowLists) {
  const int32_t savedcentery = centery;
  centery = 100;
  R_ZBufferEndFrame();
  dc_x = 5, dc_yl = 10, dc_yh = 20;
  R_AddThingColumnToZBuffer(nullptr, 100);
  // yl above yh makes an empty column. Its key of 900 would win over the 100 below if it were
  // stored for these rows.
  dc_yl = 15, dc_yh = 12;  // covers no row
  R_AddThingColumnToZBuffer(nullptr, 900);
  // 64 units away, 88 rows from the centre: key 65536 * 88 / 64.
  R_AddPlaneSpanToZBuffer(12, 0, 9, 64 * FRACUNIT, 3);
  R_AddPlaneSpanToZBuffer(100, 0, 9, 64 * FRACUNIT, 0);
  const zbufferitem_t* at = R_ZBufferAt(5, 12);
  // The larger key is the nearer one, so the span's 65536 * 88 / 64 = 90112 beats the column's
  // 100.
  EXPECT_EQ(at->key, 90112u);
  EXPECT_EQ(at->extra, 3);
  EXPECT_EQ(R_ZBufferAt(5, 14)->key, 100u);
  EXPECT_EQ(R_ZBufferAt(5, 30)->key, 0u);
  EXPECT_EQ(R_ZBufferAt(5, 100)->key, 0u);  // the centre row's span
  // The span had 0 as its extra value, so INT_MAX shows that the lookup found no item rather than
  // that span.
  EXPECT_EQ(R_ZBufferAt(5, 100)->extra, INT_MAX);
  std::vector<const zbufferitem_t*> rows(11);
  // The first argument is a floor for the keys: 50 lets the column's 100 through, while 200 below
  // leaves only the span in row 12. The result has one entry per row, starting at row 10.
  R_ZBufferColumnNearest(50, 5, 10, rows.data(), 20);
  for (int32_t y = 10; y <= 20; y++) EXPECT_EQ(rows[size_t(y - 10)]->key, y == 12 ? 90112u : 100u) << y;
  R_ZBufferColumnNearest(200, 5, 10, rows.data(), 20);
  for (int32_t y = 10; y <= 20; y++) EXPECT_EQ(rows[size_t(y - 10)]->key, y == 12 ? 90112u : 0u) << y;
  R_ZBufferEndFrame();
  EXPECT_EQ(zbuffercolumns[5].count, 0);
  EXPECT_EQ(zbufferrows[12].count, 0);
  centery = savedcentery;
}

std::vector<std::pair<int32_t, int32_t>> runs;
// The clipper calls the column drawer without arguments and passes each visible run in dc_yl and
// dc_yh, so recording those two shows what would be drawn.
void RecordRun() { runs.push_back({dc_yl, dc_yh}); }

class DepthBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedw = soft_screenwidth, savedh = soft_screenheight;
    // The size is set before the buffer is initialised and put back only after it is shut down, so
    // it stays the same for the buffer's whole life.
    soft_screenwidth = 64, soft_screenheight = 48;
    R_DepthBufferInit();
    R_DepthBufferStart();
    runs.clear();
  }
  void TearDown() override {
    R_DepthBufferEndFrame();
    R_DepthBufferShutDown();
    soft_screenwidth = savedw, soft_screenheight = savedh;
  }
  int32_t savedw = 0, savedh = 0;
};

TEST_F(DepthBufferTest, AColumnHalfBehindIsDrawnAroundTheCoveredRows) {
  depthspanwriter(20, 0, 10, 500);
  depthspanwriter(21, 0, 10, 500);
  dc_x = 4, dc_yl = 15, dc_yh = 30;
  R_DepthClipColumnKey(RecordRun, 300);
  // Key 300 lies behind the 500 in rows 20 and 21, so the column from 15 to 30 splits into 15..19
  // and 22..30.
  EXPECT_EQ(runs, (std::vector<std::pair<int32_t, int32_t>>{{15, 19}, {22, 30}}));
  // The clipper changes the bounds for each run and must restore them for its caller.
  EXPECT_EQ(dc_yl, 15);
  EXPECT_EQ(dc_yh, 30);
  EXPECT_EQ(R_DepthBufferAt(4, 25), 300u);
  // A nearer column covers the slab rows too.
  runs.clear();
  R_DepthClipColumnKey(RecordRun, 600);
  EXPECT_EQ(runs, (std::vector<std::pair<int32_t, int32_t>>{{15, 30}}));
}

TEST_F(DepthBufferTest, TheNoWriteFormHidesNothingBehindIt) {
  dc_x = 7, dc_yl = 0, dc_yh = 9;
  R_DepthClipColumnKeyNoWrite(RecordRun, 800);
  // The buffer still reads 0, so the column with the lower key of 100 is drawn in full afterwards.
  EXPECT_EQ(R_DepthBufferAt(7, 5), 0u);
  R_DepthClipColumnKey(RecordRun, 100);
  EXPECT_EQ(runs, (std::vector<std::pair<int32_t, int32_t>>{{0, 9}, {0, 9}}));
  // A wide column is clipped column by column.
  runs.clear();
  depthspanwriter(3, 8, 8, 999);
  // A batch of 2 covers columns 7 and 8. Key 500 beats the 100 left in column 7, giving 2..4
  // whole; in column 8 the 999 in row 3 splits it into 2..2 and 4..4.
  dc_x = 7, dc_yl = 2, dc_yh = 4, dc_batchcount = 2;
  R_DepthClipColumns(RecordRun, 500);
  dc_batchcount = 1;
  EXPECT_EQ(runs, (std::vector<std::pair<int32_t, int32_t>>{{2, 4}, {2, 2}, {4, 4}}));
}

TEST_F(DepthBufferTest, TheEndOfTheFrameClearsTheBuffer) {
  viewheight = 48;
  depthspanwriter(10, 0, 63, 77);
  R_DepthBufferEndFrame();
  R_DepthBufferWait();
  EXPECT_EQ(R_DepthBufferAt(30, 10), 0u);
  // TearDown ends a frame, so one has to be started again here.
  R_DepthBufferStart();
}

}  // namespace
