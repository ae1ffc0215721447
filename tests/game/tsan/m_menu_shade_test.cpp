// The menu's background darkening on its own thread and the caller gives
// the bytes of a pass on the caller alone.
#include <gtest/gtest.h>

#include <vector>

#include "Base/c_cmds.h"
#include "Base/m_defaults.h"
#include "game/m_menu.h"
#include "../../resources/screens_fixture.h"

namespace {

struct shaded_t {
  std::vector<uint8_t> s0;
  std::vector<uint32_t> frame;
};

shaded_t Shade(int w, int h, bool frame32, bool threaded) {
  screentest::Screens s(w, h, frame32);
  for (int i = 0; i < w * h; i++) s.s(0)[i] = uint8_t((i * 7) % 251);
  for (size_t i = 0; i < s.frame.size(); i++) s.frame[i] = uint32_t(i * 2654435761u);
  usemultithread = threaded;
  shademenubackground = 1;
  M_ShadeBackground();
  usemultithread = false;
  return {std::vector<uint8_t>(s.s(0), s.s(0) + w * h), s.frame};
}

TEST(MenuShading, TheShadingThreadMatchesASerialPass) {
  C_ClearCommandsForTesting();
  M_InitMenus();
  for (bool frame32 : {false, true}) {
    // An odd pixel count: the halves differ by one.
    const shaded_t serial = Shade(641, 401, frame32, false);
    const shaded_t threaded = Shade(641, 401, frame32, true);
    EXPECT_EQ(serial.s0, threaded.s0) << frame32;
    EXPECT_EQ(serial.frame, threaded.frame) << frame32;
    // Both halves were darkened.
    const int n = 641 * 401;
    int changed[2] = {0, 0};
    for (int i = 0; i < n; i++) {
      const bool differs = frame32 ? serial.frame[size_t(i)] != uint32_t(size_t(i) * 2654435761u)
                                   : serial.s0[size_t(i)] != uint8_t((i * 7) % 251);
      if (differs) changed[i < n / 2 ? 0 : 1]++;
    }
    EXPECT_GT(changed[0], n / 4) << frame32;
    EXPECT_GT(changed[1], n / 4) << frame32;
  }
  M_ShutDownMenus();
  C_ClearCommandsForTesting();
}

}  // namespace
