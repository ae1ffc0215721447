// The pooled forms of the large copies, the shading, the 4:3 band and the
// frame conversion give the same bytes as the serial forms.
#include <gtest/gtest.h>

#include <vector>

#include "Base/i_system.h"
#include "Base/mt_utils.h"
#include "resources/i_video.h"
#include "resources/v_pictures.h"
#include "../screens_fixture.h"

using namespace screentest;

namespace {

class PooledScreens : public testing::Test {
 protected:
  void SetUp() override {
    savedcpus = numcpus;
    numcpus = 8;  // eight conversion parts
    MT_Init();
  }
  void TearDown() override {
    MT_ShutDown();
    numcpus = savedcpus;
  }
  // Runs the drawing serially and pooled on the same start and compares
  // the 8-bit screens 0 and 1 and the 32-bit frame.
  template <class F>
  void Compare(int w, int h, bool frame32, F draw) {
    std::vector<uint8_t> s0[2], s1[2];
    std::vector<uint32_t> fr[2];
    for (int pass = 0; pass < 2; pass++) {
      Screens s(w, h, frame32);
      usemultithread = pass == 1;
      for (int i = 0; i < 64000; i++) s.s(3)[i] = uint8_t((i * 13) % 256);
      for (int i = 0; i < w * h; i++) s.s(0)[i] = uint8_t((i * 7) % 251);
      for (size_t i = 0; i < s.frame.size(); i++) s.frame[i] = uint32_t(i * 2654435761u);
      draw();
      s0[pass].assign(s.s(0), s.s(0) + w * h);
      s1[pass].assign(s.s(1), s.s(1) + w * h);
      fr[pass] = s.frame;
    }
    EXPECT_EQ(s0[0], s0[1]);
    EXPECT_EQ(s1[0], s1[1]);
    EXPECT_EQ(fr[0], fr[1]);
  }
  int savedcpus = 0;
};

}  // namespace

TEST_F(PooledScreens, CopiesShadingAndBandMatchTheSerialForms) {
  for (bool frame32 : {false, true}) {
    Compare(1920, 1080, frame32, [] {
      V_CopyRect(0, 0, 3, 320, 200, 0, 0, 1, true);
      V_CopyRectTransparent(0, 0, 3, 320, 200, 0, 0, 0, true);
      V_CopyRectBlend(0, 0, 1, 1000, 700, 0, 0, 0, false, 0x3000);
      V_ShadeScreen(0, 0, -1);
      V_PillarboxScreen();
    });
  }
}

TEST_F(PooledScreens, FrameConversionMatchesTheSerialForm) {
  std::vector<uint32_t> out[2];
  for (int pass = 0; pass < 2; pass++) {
    Screens s(1918, 1080);
    usemultithread = pass == 1;
    void* savedwindow = mainwindow;
    int dummy = 0;
    mainwindow = &dummy;  // the conversion only needs to know a window exists
    std::vector<uint32_t> frame(size_t(1918) * 1080, 0);
    screen32 = frame.data();
    for (int i = 0; i < 1918 * 1080; i++) s.s(0)[i] = uint8_t((i * 11) % 256);
    I_ConvertFrame();
    out[pass] = frame;
    screen32 = nullptr;
    mainwindow = savedwindow;
    for (int i : {0, 1, 1917, 1918 * 1080 - 1}) ASSERT_EQ(frame[size_t(i)], blitpalette32[s.s(0)[i]]);
  }
  EXPECT_EQ(out[0], out[1]);
}

// The frame scaled into an output of another size (rows taken by the pool
// threads in runs): the same words as the serial form, smaller and larger,
// 8-bit and 32-bit.
TEST_F(PooledScreens, ScaledOutputMatchesTheSerialForm) {
  struct Case {
    int fw, fh, ow, oh;
  };
  for (const Case c : {Case{1920, 1080, 1024, 768}, Case{640, 400, 1000, 900}})
    for (bool frame32 : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.fw << "x" << c.fh << " to " << c.ow << "x" << c.oh << " 32-bit " << frame32);
      std::vector<uint32_t> out[2];
      for (int pass = 0; pass < 2; pass++) {
        Screens s(c.fw, c.fh, frame32);
        usemultithread = pass == 1;
        for (int i = 0; i < c.fw * c.fh; i++) s.s(0)[i] = uint8_t((i * 11) % 256);
        for (size_t i = 0; i < s.frame.size(); i++) s.frame[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
        const int pitch = c.ow + 3;
        out[pass].assign(size_t(pitch) * size_t(c.oh), 0xDEADBEEFu);
        I_ScaleFrameInto(out[pass].data(), pitch, c.ow, c.oh);
        // The corners take the frame's corners; the padding past each row
        // stays untouched.
        const auto source = [&](int x, int y) {
          const size_t i = size_t(y) * size_t(c.fw) + size_t(x);
          return frame32 ? s.frame[i] : blitpalette32[s.s(0)[i]];
        };
        EXPECT_EQ(out[pass][0], source(0, 0));
        EXPECT_EQ(out[pass][size_t(c.oh - 1) * size_t(pitch) + size_t(c.ow - 1)], source(c.fw - 1, c.fh - 1));
        EXPECT_EQ(out[pass][size_t(c.ow)], 0xDEADBEEFu);
      }
      EXPECT_EQ(out[0], out[1]);
    }
}
