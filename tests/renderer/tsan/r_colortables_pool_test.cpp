/*
 * Builds the 32-bit colour tables once on the calling thread, then again through the
 * multi-threaded builder with numcpus at 4 and 8, and compares the results word for word. The
 * fixture supplies what both builders work from: the loaded lumps, the colormaps, a made-up
 * palette and the running pool. Snapshot copies the tables out, so the serial result outlives the
 * rebuilds that overwrite them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Base/i_system.h"
#include "Base/mt_utils.h"
#include "renderer/r_colormap.h"
#include "renderer/r_colortables.h"
#include "resources/i_video.h"
#include "resources/v_palette.h"
#include "support/capture.h"
#include "support/renderer.h"

using namespace testsupport;

namespace {

class ColorTablesPool : public testing::Test {
 protected:
  void SetUp() override {
    env.Start(RendererLumps());
    R_InitColormaps();
    uint8_t pal[768];
    // The byte wraps, so neighbouring components differ: entry 36 is 252 and entry 37 is 259 - 256
    // = 3.
    for (int i = 0; i < 768; i++) pal[i] = uint8_t(i * 7);
    I_SetPalette(pal);
    MT_Init();
  }
  void TearDown() override {
    MT_ShutDown();
    R_FreeColormaps();
    videomode32 = false;
  }
  std::vector<uint32_t> Snapshot() const {
    std::vector<uint32_t> s(basecolormaps32, basecolormaps32 + basecolormapslength);
    s.insert(s.end(), fogmaps32, fogmaps32 + fogmapslength);
    s.insert(s.end(), &colorblend32[0][0][0], &colorblend32[0][0][0] + sizeof(colorblend32) / 4);
    return s;
  }
  TempDir dir;
  LumpEnv env{dir};
  PrintCapture cap;
};

TEST_F(ColorTablesPool, PooledRebuildEqualsTheSerialOne) {
  videomode32 = true;
  palettetablesdirty = true;
  R_CalcColorTables32();
  const std::vector<uint32_t> serial = Snapshot();
  const int32_t savedcpus = numcpus;
  for (int32_t cpus : {4, 8}) {
    numcpus = cpus;
    // Wiped first, so that words left by an earlier build can't pass for the pooled result.
    std::fill(&colorblend32[0][0][0], &colorblend32[0][0][0] + sizeof(colorblend32) / 4, 0u);
    std::fill(basecolormaps32, basecolormaps32 + basecolormapslength, 0u);
    palettetablesdirty = true;
    R_CalcColorTables32MultiThread();
    EXPECT_FALSE(palettetablesdirty);
    EXPECT_TRUE(Snapshot() == serial) << cpus;
  }
  numcpus = savedcpus;
}

}  // namespace
