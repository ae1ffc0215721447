// The software lights on the worker pool draw the serial frame: jobs own
// disjoint columns and keep their own look-up state.
#include <algorithm>
#include <random>

#include "Base/mt_utils.h"
#include "renderer/light_scene.h"

namespace {

class LightPoolTest : public LightScene {
 protected:
  void SetUp() override {
    LightScene::SetUp();
    MT_Init();
  }
  void TearDown() override {
    MT_ShutDown();
    LightScene::TearDown();
  }
  // A wall, floor spans under it, things in front, and 64 lights.
  void Scene() {
    RecordWall();
    for (int32_t y = 40; y < H; y++) R_AddPlaneSpanToZBuffer(y, 0, W - 1, 32 * FRACUNIT, INT32_MAX);
    for (int i = 0; i < 6; i++) RecordThing(&things[size_t(i)], i * 10, i * 10 + 6, 10 + i, 50 - i, 60 + 9 * i);
    // A fixed seed, restarted on each call, gives the serial and the threaded pass the same 64
    // lights.
    std::mt19937 gen(11);
    numvisiblelights = 0;
    for (int i = 0; i < 64; i++)
      AddLight(i & 1, 40 + int32_t(gen() % 90), int32_t(gen() % 80) - 40, int32_t(gen() % 40) - 20,
               &things[size_t(i % 6)]);
  }
  // Kept in the fixture because the scene hands out their addresses, which must stay valid until
  // the lights are drawn.
  std::array<mobj_t, 6> things;
};

TEST_F(LightPoolTest, ThreadedLightsEqualSerialOnes) {
  for (const bool depth32 : {true, false})
    for (const bool masked : {false, true}) {
      videomode32 = depth32;
      screen32.fill(0x404040);
      screen8.fill(7);
      Scene();
      R_DrawLights(masked);
      // Copies of both buffers, since the threaded pass draws into the same ones. Both are
      // compared at either depth, so a stray write to the buffer not in use would also show.
      const auto serial32 = screen32;
      const auto serial8 = screen8;
      // Ends this pass's z-buffer frame before Scene records the same surfaces again for the other
      // drawer.
      R_ZBufferEndFrame();
      screen32.fill(0x404040);
      screen8.fill(7);
      Scene();
      R_DrawLightsThreaded(masked);
      R_ZBufferEndFrame();
      EXPECT_TRUE(screen32 == serial32) << depth32 << masked;
      EXPECT_TRUE(screen8 == serial8) << depth32 << masked;
      // Two pictures without any light would also be equal, so some pixels must have changed; at 8
      // bits these are the bytes that no longer hold the fill value 7.
      int32_t lit = Lit32();
      if (!depth32) lit = int32_t(std::count_if(screen8.begin(), screen8.end(), [](uint8_t p) { return p != 7; }));
      EXPECT_GT(lit, 0) << "nothing lit: " << depth32 << masked;
    }
}

}  // namespace
