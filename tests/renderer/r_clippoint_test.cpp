// The clip of subsector outlines to the view wedge without the heap gives
// the clipping library's outline point for point: on a table of shapes
// (inside, across either side, around the view, behind it, level and upright
// edges, collinear and coinciding points, points on the wedge's edges), on
// random outlines of map polygons, and in whole frames of the slab and slope
// corridor, which draw the same pixels either way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "play/p_3dfloors.h"
#include "play/p_slopes.h"
#include "renderer/r_clippoint.h"
#include "renderer/r_depthbuffer.h"
#include "renderer/r_frame.h"
#include "renderer/r_view.h"
#include "support/frames.h"

using ClipperLib::IntPoint;
using ClipperLib::Path;

namespace {

constexpr angle_t ANGLE1 = 0xB60B60;

std::string Show(const Path& p) {
  std::string s;
  for (const IntPoint& q : p) s += "(" + std::to_string(q.X) + "," + std::to_string(q.Y) + ") ";
  return s;
}

// The wedge of a view at the origin facing `angle`, 90 degrees wide.
Path Wedge(angle_t angle, angle_t widen) {
  const int32_t savedfov = fieldofview;
  const angle_t savedangle = viewangle;
  fieldofview = 2048;
  viewangle = angle;
  Path wedge;
  R_ViewWedge(widen, wedge);
  fieldofview = savedfov;
  viewangle = savedangle;
  return wedge;
}

// The library's outline and ours; false (with the reason in the failure)
// when they differ or ours declined.
::testing::AssertionResult SameAsLibrary(const Path& subject, const Path& wedge, bool* declined = nullptr) {
  Path ours, library;
  const clipresult_t r = R_ClipToWedge(subject, wedge, ours);
  const bool any = R_ClipToWedgeWithLibrary(subject, wedge, library);
  if (declined) *declined = r == clipdeclined;
  if (r == clipdeclined)
    return declined ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "declined " << Show(subject);
  if ((r == clipdone) != any || (any && ours != library))
    return ::testing::AssertionFailure() << "subject " << Show(subject) << "\nwedge " << Show(wedge) << "\nours "
                                         << (r == clipdone ? Show(ours) : "empty") << "\nlibrary " << Show(library);
  return ::testing::AssertionSuccess();
}

struct shapecase_t {
  const char* name;
  angle_t angle, widen;
  Path subject;
  bool empty;
};

TEST(ClipToWedge, TableOfShapesMatchesTheLibrary) {
  constexpr angle_t EAST = 0, NORTH = 0x40000000, WEST = 0x80000000, NORTHEAST = 0x20000000;
  const shapecase_t cases[] = {
      {"square well inside", EAST, ANGLE1, {{800, -100}, {1000, -100}, {1000, 100}, {800, 100}}, false},
      {"clockwise square inside", EAST, 0, {{800, -100}, {800, 100}, {1000, 100}, {1000, -100}}, false},
      {"across the left edge", EAST, ANGLE1, {{500, 300}, {900, 300}, {900, 700}, {500, 700}}, false},
      {"across the right edge", EAST, 0, {{500, -700}, {900, -700}, {900, -300}, {500, -300}}, false},
      {"across both edges", EAST, ANGLE1, {{300, -2000}, {400, -2000}, {400, 2000}, {300, 2000}}, false},
      {"around the view", EAST, ANGLE1, {{-500, -400}, {600, -400}, {600, 450}, {-500, 450}}, false},
      {"around the view, facing north", NORTH, ANGLE1, {{-500, -400}, {600, -400}, {600, 450}, {-500, 450}}, false},
      {"around the view, facing north-east", NORTHEAST, 0, {{-300, -200}, {700, -150}, {200, 650}}, false},
      {"level top cut by the left edge", NORTH, 0, {{-900, 600}, {100, 600}, {100, 800}, {-900, 800}}, false},
      {"triangle across the far edge", EAST, 0, {{92000, -10}, {93500, -20}, {93500, 30}}, false},
      {"split edges and a repeated point", WEST, ANGLE1,
       {{-900, -100}, {-800, -100}, {-700, -100}, {-700, 100}, {-700, 100}, {-900, 100}}, false},
      {"upright edge on the view's column", NORTH, 0, {{0, 200}, {300, 200}, {300, 500}, {0, 500}}, false},
      {"behind the view", EAST, ANGLE1, {{-900, -100}, {-700, -100}, {-700, 100}, {-900, 100}}, true},
      {"beside the wedge", EAST, 0, {{100, 400}, {200, 400}, {200, 500}, {100, 500}}, true},
      {"all on one line", EAST, 0, {{100, 10}, {200, 20}, {300, 30}}, true},
      {"two points", EAST, 0, {{100, 10}, {200, 20}}, true},
  };
  for (const shapecase_t& c : cases) {
    const Path wedge = Wedge(c.angle, c.widen);
    Path ours;
    const clipresult_t r = R_ClipToWedge(c.subject, wedge, ours);
    ASSERT_EQ(r, c.empty ? clipempty : clipdone) << c.name;
    EXPECT_TRUE(SameAsLibrary(c.subject, wedge)) << c.name;
  }
}

// What the own clip declines, the view wedge still clips through the
// library; with the library only, the outline is the same.
TEST(ClipToWedge, DeclinedOutlinesStillClip) {
  const int32_t savedfov = fieldofview;
  const angle_t savedangle = viewangle;
  fieldofview = 2048;
  viewangle = 0;
  // Far more points than the own clip takes.
  Path big;
  for (int i = 0; i < 2000; i++) {
    const double a = i * 2 * 3.14159265358979 / 2000;
    big.push_back(IntPoint(ClipperLib::cInt(1000 + 400 * std::cos(a)), ClipperLib::cInt(400 * std::sin(a))));
  }
  Path ours;
  EXPECT_EQ(R_ClipToWedge(big, Wedge(0, 0), ours), clipdeclined);
  Path viewclip, libraryclip;
  ASSERT_TRUE(R_ClipToViewWedge(big, viewclip, 0));
  r_cliplibraryonly = true;
  ASSERT_TRUE(R_ClipToViewWedge(big, libraryclip, 0));
  r_cliplibraryonly = false;
  EXPECT_EQ(viewclip, libraryclip);
  // A crossed outline (not monotone in y) is declined too.
  const Path crossed = {{800, -300}, {1000, 300}, {1000, -300}, {800, 300}, {700, 0}};
  EXPECT_EQ(R_ClipToWedge(crossed, Wedge(0, 0), ours), clipdeclined);
  EXPECT_TRUE(R_ClipToViewWedge(crossed, viewclip, 0));
  fieldofview = savedfov;
  viewangle = savedangle;
}

// Random outlines as the renderer makes them: the corners of map polygons
// (and the midpoints of their edges), relative to a view anywhere, in clip
// points; and triangles with corners on the lines of the wedge's edges.
TEST(ClipToWedge, RandomOutlinesMatchTheLibrary) {
  std::mt19937_64 rng(20240611);
  const auto uniform = [&](int64_t a, int64_t b) { return std::uniform_int_distribution<int64_t>(a, b)(rng); };
  const auto real = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  int64_t made = 0, declined = 0;
  for (int it = 0; it < 40000; it++) {
    const angle_t angle = it % 2 ? angle_t(uniform(0, 255)) << 24 : angle_t(rng());
    const Path wedge = Wedge(angle, it % 4 < 2 ? ANGLE1 : 0);
    const int64_t vx = uniform(-2000, 2000) * 65536 + uniform(0, 65535);
    const int64_t vy = uniform(-2000, 2000) * 65536 + uniform(0, 65535);
    const auto point = [&](int64_t x, int64_t y) { return IntPoint((x - vx) / 8192, (y - vy) / 8192); };
    Path subject;
    const int kind = it % 4;
    if (kind == 0) {
      // A box of map units, some edges with their midpoints.
      const int64_t x0 = uniform(-2500, 2500), y0 = uniform(-2500, 2500), w = uniform(1, 600), h = uniform(1, 600);
      const int64_t xs[] = {x0, x0 + w, x0 + w, x0}, ys[] = {y0, y0, y0 + h, y0 + h};
      for (int i = 0; i < 4; i++) {
        subject.push_back(point(xs[i] << 16, ys[i] << 16));
        if (uniform(0, 2) == 0)
          subject.push_back(point((xs[i] + xs[(i + 1) % 4]) << 15, (ys[i] + ys[(i + 1) % 4]) << 15));
      }
    } else if (kind == 1 || kind == 2) {
      // A convex polygon of whole map units, anywhere or around the view.
      const double r = real(2, kind == 1 ? 700 : 400);
      const double cx = kind == 1 ? real(-2500, 2500) : vx / 65536.0 + real(-0.7, 0.7) * r;
      const double cy = kind == 1 ? real(-2500, 2500) : vy / 65536.0;
      std::vector<double> angles(size_t(uniform(3, 12)));
      for (double& a : angles) a = real(0, 2 * 3.14159265358979);
      std::sort(angles.begin(), angles.end());
      for (double a : angles)
        subject.push_back(point(std::lround(cx + r * std::cos(a)) * 65536, std::lround(cy + r * std::sin(a)) * 65536));
    } else {
      // Corners on the lines of the wedge's edges, or anywhere near.
      for (int i = 0; i < 3; i++) {
        const IntPoint a = wedge[size_t(uniform(0, 3))], b = wedge[size_t(uniform(0, 3))];
        if (uniform(0, 1) && !(a == b)) {
          const int64_t dx = b.X - a.X, dy = b.Y - a.Y, g = std::gcd(dx, dy), t = uniform(-g, 2 * g);
          subject.push_back(IntPoint(a.X + dx / g * t, a.Y + dy / g * t));
        } else {
          subject.push_back(IntPoint(uniform(-20000, 20000), uniform(-20000, 20000)));
        }
      }
    }
    bool d = false;
    ASSERT_TRUE(SameAsLibrary(subject, wedge, &d)) << "case " << it;
    if (kind < 3) made++, declined += d;
  }
  // Outlines of map polygons are nearly always clipped without the library.
  EXPECT_LT(declined * 20, made) << declined << " of " << made << " declined";
}

// The corridor's slab room, sloped room and tall room from many places
// and directions at every 8-bit detail level: the same pixels with the own
// clip as with the library alone.
TEST(ClipToWedge, CorridorFramesEqualTheLibrarysFrames) {
  testsupport::framelevel_t level(testsupport::CodedSlabSlopeCorridor(), 320, 200);
  P_Spawn3dFloors();
  P_SpawnSlopes();
  R_DepthBufferInit();
  for (int detail = 0; detail <= 2; detail++) {
    level.Detail(detail);
    for (int step = 0; step < 48; step++) {
      const double x = 40 + 16 * step, y = 128 + 90 * std::sin(step * 0.7), z = 41 + 30 * (step % 5);
      const double degrees = step * 37.5;
      r_cliplibraryonly = true;
      const std::vector<uint8_t> library = level.Render(x, y, z, degrees);
      r_cliplibraryonly = false;
      const std::vector<uint8_t> ours = level.Render(x, y, z, degrees);
      ASSERT_EQ(testsupport::FrameCrc(ours), testsupport::FrameCrc(library))
          << "detail " << detail << " at " << x << "," << y << "," << z << " facing " << degrees;
    }
  }
  R_DepthBufferShutDown();
}

}  // namespace
