// Whole 32-bit frames with the walls drawn in batches: the frame that the
// column drawers draw one column at a time, at each 32-bit detail level.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "renderer/drawers32/r_cache32.h"
#include "renderer/r_precalc.h"
#include "renderer/walls32/r_wall32.h"
#include "support/frames.h"

using namespace testsupport;

namespace {

TEST(WallFrames32, BatchedWallsDrawTheColumnDrawersFrame) {
  framelevel_t level(CodedTerraces(8));
  const bool ownprecalc = !precalclight[0][0];
  if (ownprecalc) R_InitPrecalc();
  std::vector<uint32_t> frame(size_t(soft_screenwidth) * size_t(soft_screenheight));
  uint32_t* savedscreen = screen32;
  screen32 = frame.data();
  const bool savedhigh = allowhidetails;
  allowhidetails = true;
  const auto render = [&](int32_t detail, bool batched, double x, double a) {
    optimizedcolumnrendering = batched;
    level.Detail(detail);
    std::fill(frame.begin(), frame.end(), 0xDEADBEEFu);
    level.Place(x, 90, 60, a);
    R_RenderPlayerView(&level.player);
    R_JoinFrameTasks();
    return frame;
  };
  for (int32_t detail = 3; detail <= 5; detail++)
    for (int step = 0; step < 4; step++) {
      const double x = 60 + 30 * step, a = 10 + 25 * step;
      const std::vector<uint32_t> columns = render(detail, false, x, a);
      EXPECT_EQ(std::count(columns.begin(), columns.end(), 0xDEADBEEFu), 0) << detail;
      const int64_t lookups = columncachelookups;
      EXPECT_TRUE(render(detail, true, x, a) == columns) << "detail " << detail << " step " << step;
      EXPECT_GT(columncachelookups, lookups);
    }
  optimizedcolumnrendering = false;
  allowhidetails = savedhigh;
  screen32 = savedscreen;
  if (ownprecalc) R_ShutDownPrecalc();
}

}  // namespace
