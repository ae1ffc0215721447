// Threaded frames of a room with a slab against serial ones: the slab's
// face spans fill the depth buffer on the worker pool, its clear thread runs
// between frames, and a thing beside the slab is clipped by it.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "play/p_3dfloors.h"
#include "play/p_slopes.h"
#include "renderer/drawers/r_wallbatch8.h"
#include "renderer/r_depthbuffer.h"
#include "support/frames.h"

using namespace testsupport;

namespace {

struct view_t {
  double x, y, z, degrees;
};

// Frames along a path through the level (the place at t = frame / frames),
// serial and threaded, at each detail level: the same pictures.
template <typename Path>
void WalkSerialAndThreaded(framelevel_t& level, std::initializer_list<int> details, int frames, Path path) {
  for (int d : details) {
    level.Detail(d);
    for (int frame = 0; frame < frames; frame++) {
      view_t v{};
      path(frame / double(frames), frame, v);
      usemultithread = false;
      level.Render(v.x, v.y, v.z, v.degrees);
      const uint32_t serial = ViewCrc();
      usemultithread = true;
      level.Render(v.x, v.y, v.z, v.degrees);
      const uint32_t threaded = ViewCrc();
      usemultithread = false;
      ASSERT_EQ(threaded, serial) << "level " << d << " frame " << frame;
    }
  }
}

TEST(SlabPool, AMovingViewDrawsTheSerialFramesAtEveryLevel) {
  const int32_t savedcpus = numcpus;
  numcpus = 8;
  MT_Init();
  {
    framelevel_t level(CodedSlabRooms());
    R_DepthBufferInit();
    SetSlab(1, 2);
    level.AddThing(300, 100);
    optimizedcolumnrendering = true;
    WalkSerialAndThreaded(level, {0, 1, 2}, 30, [](double t, int, view_t& v) {
      v = {40 + 150 * t, 128 + 40 * std::sin(6 * t), 30 + 90 * t, -20 + 40 * t};
    });
    R_DepthBufferShutDown();
    R_ShutDownWallsCache8();
  }
  MT_ShutDown();
  numcpus = savedcpus;
}

// The corridor of a slab room, a sloped room and a tall one: threaded
// frames walking through it equal serial ones at the 8-bit levels and at a
// 32-bit one, with the exact and the anchored slope mapping.
TEST(SlabPool, TheSlabAndSlopeCorridorDrawsTheSerialFrames) {
  const int32_t savedcpus = numcpus;
  const bool savedprecise = preciseslopedrawing;
  numcpus = 8;
  MT_Init();
  {
    framelevel_t level(CodedSlabSlopeCorridor());
    P_Spawn3dFloors();
    P_SpawnSlopes();
    ASSERT_TRUE(sectors[2].flags & SF_SLOPEDFLOOR);
    R_DepthBufferInit();
    frame32_t frame32;
    optimizedcolumnrendering = true;
    WalkSerialAndThreaded(level, {0, 2, 3}, 16, [](double t, int frame, view_t& v) {
      v = {60 + 600 * t, 128 + 60 * std::sin(5 * t), 41 + 60 * t, -25 + 50 * t};
      preciseslopedrawing = frame % 2 == 0;
    });
    R_DepthBufferShutDown();
    R_ShutDownWallsCache8();
  }
  MT_ShutDown();
  numcpus = savedcpus;
  preciseslopedrawing = savedprecise;
}

}  // namespace
