// Threaded frames of a room with a slab against serial ones: the slab's
// face spans fill the depth buffer on the worker pool, its clear thread runs
// between frames, and a thing beside the slab is clipped by it.
#include <gtest/gtest.h>

#include <cmath>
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
    for (int d = 0; d <= 2; d++) {
      level.Detail(d);
      for (int frame = 0; frame < 30; frame++) {
        const double t = frame / 30.0;
        const double x = 40 + 150 * t, y = 128 + 40 * std::sin(6 * t), z = 30 + 90 * t, a = -20 + 40 * t;
        usemultithread = false;
        const uint32_t serial = FrameCrc(level.Render(x, y, z, a));
        usemultithread = true;
        const uint32_t threaded = FrameCrc(level.Render(x, y, z, a));
        usemultithread = false;
        ASSERT_EQ(threaded, serial) << "level " << d << " frame " << frame;
      }
    }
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
    for (int d : {0, 2, 3}) {
      level.Detail(d);
      for (int frame = 0; frame < 16; frame++) {
        const double t = frame / 16.0;
        const double x = 60 + 600 * t, y = 128 + 60 * std::sin(5 * t), z = 41 + 60 * t, a = -25 + 50 * t;
        preciseslopedrawing = frame % 2 == 0;
        usemultithread = false;
        level.Render(x, y, z, a);
        const uint32_t serial = ViewCrc();
        usemultithread = true;
        level.Render(x, y, z, a);
        const uint32_t threaded = ViewCrc();
        usemultithread = false;
        ASSERT_EQ(threaded, serial) << "level " << d << " frame " << frame;
      }
    }
    R_DepthBufferShutDown();
    R_ShutDownWallsCache8();
  }
  MT_ShutDown();
  numcpus = savedcpus;
  preciseslopedrawing = savedprecise;
}

}  // namespace
