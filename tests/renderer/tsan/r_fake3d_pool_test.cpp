// The fake 3D look in threaded frames: the table built on its own thread
// and the left half remapped on another give the serial frames, in both
// colour depths, while the view looks up and down.
#include <gtest/gtest.h>

#include <cmath>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "renderer/drawers/r_wallbatch8.h"
#include "renderer/r_fake3d.h"
#include "support/frames.h"

using namespace testsupport;

namespace {

TEST(Fake3DPool, ThreadedFramesEqualSerialOnes) {
  const int32_t savedcpus = numcpus;
  numcpus = 4;
  MT_Init();
  {
    framelevel_t level(CodedTerraces(6));
    R_Fake3DInit();
    const bool savedfake = usefake3d;
    usefake3d = true;
    frame32_t frame32;
    for (int d : {2, 3}) {
      level.Detail(d);
      for (int frame = 0; frame < 12; frame++) {
        const int32_t look = int32_t(std::lround(1400 * std::sin(frame * 0.9)));
        level.player.lookdir16 = look;
        usemultithread = false;
        // The setting's command sets the view size again, as here.
        usefake3d = false;
        level.Detail(d);
        level.Render(100 + frame * 10, 90, 100, 40);
        const uint32_t plain = ViewCrc();
        usefake3d = true;
        level.Detail(d);
        level.Render(100 + frame * 10, 90, 100, 40);
        const uint32_t serial = ViewCrc();
        // The look tilts the picture.
        if (look != 0) {
          ASSERT_NE(serial, plain) << "detail " << d << " look " << look;
        }
        level.player.lookdir16 = look + 1;
        level.Render(100, 90, 100, 40);  // another direction between the two
        level.player.lookdir16 = look;
        usemultithread = true;
        level.Render(100 + frame * 10, 90, 100, 40);
        const uint32_t threaded = ViewCrc();
        usemultithread = false;
        ASSERT_EQ(threaded, serial) << "detail " << d << " look " << look;
      }
    }
    usefake3d = savedfake;
    level.player.lookdir16 = 0;
    R_Fake3DShutDown();
    R_ShutDownWallsCache8();
  }
  MT_ShutDown();
  numcpus = savedcpus;
}

}  // namespace
