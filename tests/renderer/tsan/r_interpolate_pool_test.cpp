/*
 * Runs the same short history of moving sectors and things twice, with multithreading off and then
 * on, and expects identical numbers. RunFrames points the engine's globals at its own local
 * vectors, steps the tics by a fake clock and returns the interpolated values followed by the
 * restored ones. It detaches those globals before returning, so the second run starts from a fresh
 * world.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "game/d_net.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "renderer/r_interpolate.h"
#include "renderer/r_things.h"

namespace {

int32_t fakenow = 0;
int32_t FakeClock() { return fakenow; }

// 2,000 sectors and 1,000 things moving for two tics, then one frame
// halfway and the restore: the values of the frame and after it.
std::vector<int64_t> RunFrames(bool threaded) {
  std::vector<sector_t> secs(2000);
  std::vector<mobj_t> things(1000);
  sectors = secs.data();
  numsectors = int32_t(secs.size());
  P_InitThinkers();
  for (mobj_t& m : things) {
    m.thinker.function = reinterpret_cast<thinkfunc_t>(P_MobjThinker);
    P_AddThinker(&m.thinker);
    m.renderstamp = renderviewcount;
  }
  usemultithread = threaded;
  R_SetInterpolationClock(FakeClock);
  R_InitInterpolations();
  R_SetInterpolateSkipTics(-1);
  for (int k = 1; k <= 2; k++) {
    gametic = 500 + k;
    fakenow = k * 65536;
    R_InterpolationSkipCountdown();
    for (size_t i = 0; i < secs.size(); i++) {
      // Height depends on both index and tic, so a value taken from the wrong sector or tic shows:
      // sector 10 holds 30 + 10 * FRACUNIT at tic 2.
      secs[i].floorheight = fixed_t(i * 3 + size_t(k) * 5 * FRACUNIT);
      secs[i].lightlevel = int16_t(k * 40 + int(i % 7));
    }
    for (size_t i = 0; i < things.size(); i++) things[i].x = fixed_t(i * 11 + size_t(k) * 7 * FRACUNIT);
    R_StoreInterpolationData(0, 1);
  }
  // Tics lie 65536 clock units apart, so 0x6000 (24576) puts the frame three eighths of a tic
  // after the second store.
  fakenow += 0x6000;
  EXPECT_TRUE(R_Interpolate());
  std::vector<int64_t> out;
  for (const sector_t& s : secs) out.insert(out.end(), {s.floorheight, s.lightlevel});
  for (const mobj_t& m : things) out.push_back(m.x);
  R_RestoreInterpolationData();
  for (const sector_t& s : secs) out.insert(out.end(), {s.floorheight, s.lightlevel});
  for (const mobj_t& m : things) out.push_back(m.x);
  R_ShutDownInterpolation();
  R_SetInterpolationClock(nullptr);
  // The thinker list still links into the local things, so it is emptied before they are
  // destroyed.
  P_InitThinkers();
  sectors = nullptr;
  numsectors = 0;
  return out;
}

TEST(InterpolationPool, FourJobsGiveTheSerialValues) {
  const bool saved = usemultithread;
  const int32_t savedcpus = numcpus;
  numcpus = 8;
  MT_Init();
  const auto serial = RunFrames(false);
  const auto threaded = RunFrames(true);
  MT_ShutDown();
  numcpus = savedcpus;
  usemultithread = saved;
  EXPECT_TRUE(serial == threaded);
  // Each half holds 2000 * 2 + 1000 = 5000 values, so this compares sector 0's floor height in the
  // frame with index 5000, the same height after the restore.
  EXPECT_NE(serial[0], serial[serial.size() / 2]);  // the frame differs from the restored state
}

}  // namespace
