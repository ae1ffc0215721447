// The wipe's step cut into four quarters on the worker pool against the
// serial one.
#include <gtest/gtest.h>

#include <vector>

#include "Base/i_system.h"
#include "Base/mt_utils.h"
#include "game/zorv_wipe.h"

namespace {

TEST(WipePool, PooledQuartersEqualTheSerialStep) {
  const int32_t saved = numcpus;
  numcpus = 4;
  MT_Init();
  // 333 * 211 = 70263 leaves a remainder of 3 when cut in four, and 3 pixels are fewer than the
  // quarters.
  for (int32_t pixels : {1920 * 1080, 333 * 211, 3}) {
    SCOPED_TRACE(pixels);
    const size_t n = static_cast<size_t>(pixels);
    std::vector<uint32_t> a(n), b(n), serial(n, 7), pooled(n, 7);
    for (size_t i = 0; i < a.size(); i++) {
      // The mask keeps the top byte of each pixel zero.
      a[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
      b[i] = uint32_t(i * 40503u + 17) & 0xFFFFFF;
    }
    // Neither buffer is refilled between positions, so both steps start from the same earlier
    // result.
    for (int32_t position : {0x10000, 0x9000, 0x8000, 0x2345, 0}) {
      Wipe_FadeScreen(serial.data(), a.data(), b.data(), pixels, position, false);
      Wipe_FadeScreen(pooled.data(), a.data(), b.data(), pixels, position, true);
      ASSERT_EQ(pooled, serial) << position;
    }
  }
  MT_ShutDown();
  numcpus = saved;
}

}  // namespace
