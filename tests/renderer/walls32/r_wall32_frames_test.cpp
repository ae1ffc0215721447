// Whole 32-bit frames with the walls drawn in batches: the frame that the
// column drawers draw one column at a time. The batch drawers sample the
// nearest texel at every 32-bit detail level, where the column drawers of
// levels 4 and 5 filter magnified rows: there the batched frame is only
// checked to be whole.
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
  // The coded colours as the palette: the frames are told apart by colour.
  frame32_t frame32;
  std::vector<uint32_t>& frame = frame32.pixels;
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
      const std::vector<uint32_t> batched = render(detail, true, x, a);
      if (detail == 3)
        EXPECT_TRUE(batched == columns) << "step " << step;
      else
        EXPECT_EQ(std::count(batched.begin(), batched.end(), 0xDEADBEEFu), 0) << detail;
      EXPECT_GT(columncachelookups, lookups);
    }
  optimizedcolumnrendering = false;
  allowhidetails = savedhigh;
}

}  // namespace
