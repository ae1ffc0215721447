// A level loaded from a hand-made map with the view tables of a 320 x 200
// full-screen view, for tests of the walk and the frame.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "Base/m_defaults.h"
#include "play/level_fixture.h"
#include "renderer/r_bsp.h"
#include "renderer/r_colormap.h"
#include "renderer/r_data.h"
#include "renderer/r_frame.h"
#include "renderer/r_geometry.h"
#include "renderer/r_main.h"
#include "renderer/r_plane.h"
#include "renderer/r_precache.h"
#include "renderer/r_segs.h"
#include "renderer/r_sky.h"
#include "renderer/r_subsectorgrid.h"
#include "renderer/r_view.h"
#include "renderer/segloops/r_segloops.h"
#include "resources/screens_fixture.h"
#include "support/frames.h"

class RenderLevelTest : public LevelTest {
 protected:
  void SetUp() override {
    rendererhooks_t h;
    h.R_PointInSubsector = R_PointInSubsector;
    h.R_PrecalcPointInSubSector = R_PrecalcPointInSubSector;
    h.R_ResetLevelCaches = R_ResetLevelCaches;
    h.R_CalcSegLengths = R_CalcSegLengths;
    h.R_CalcLevelHeightRange = [] { R_CalcLevelHeightRange(); };
    P_SetRendererHooks(h);
    R_InitTables();
    // Real drawers read the light tables: without a loaded COLORMAP and
    // FOGMAP the tests draw through maps of their own.
    savedmaps = {colormaps, basecolormaps, fogmaps};
    savedlengths = {colormapslength, basecolormapslength, fogmapslength};
    if (!basecolormaps) {
      basecolormaps = colormaps = testmaps.data();
      basecolormapslength = colormapslength = int32_t(testmaps.size());
    }
    if (!fogmaps) {
      fogmaps = testfog.data();
      fogmapslength = int32_t(testfog.size());
    }
    R_InitLightTables();
    savedblocks = screenblocks;
    saveddetail = detaillevel;
    savedwide = widescreensupport;
    widescreensupport = false;
    screenblocks = 11;
    detaillevel = 2;
    setblocks = setdetail = lastdetail = -1;
    lastfocallength = -1;
    R_SetViewSize();
    R_ExecuteSetViewSize();
    savedsky = skyflatnum;
  }
  void TearDown() override {
    if (texturesloaded) {
      R_FreeTextures();
      R_FreeFlats();
    }
    R_JoinFrameTasks();
    Z_FreeTags(ZT_LEVEL, 99);
    R_ResetLevelCaches();
    R_ClearPointInSubsectorGrid();
    colormaps = savedmaps[0];
    basecolormaps = savedmaps[1];
    fogmaps = savedmaps[2];
    colormapslength = savedlengths[0];
    basecolormapslength = savedlengths[1];
    fogmapslength = savedlengths[2];
    R_InitLightTables();
    screenblocks = savedblocks;
    detaillevel = saveddetail;
    widescreensupport = savedwide;
    skyflatnum = savedsky;
    viewx = viewy = viewz = 0;
    viewangle = 0;
    viewplayer = nullptr;
    LevelTest::TearDown();
  }
  // Level set-up frees the last level's blocks and then forgets the
  // renderer's records in them, as the game's level set-up does.
  void LoadLumps(const testsupport::MapBuilder& map, const std::vector<std::string>* textures = nullptr) {
    Z_FreeTags(ZT_LEVEL, 99);
    R_ResetLevelCaches();
    LevelTest::LoadLumps(map, textures);
  }
  // The map with its flats and the given wall textures, the renderer's
  // texture and flat tables built from them (textures 1.. in list order).
  void LoadWithTextures(const testsupport::MapBuilder& map, const std::vector<std::string>& textures) {
    testsupport::WadBuilder wad;
    testsupport::AddMapResources(wad, map.flatNames(), textures);
    map.addTo(wad, "E1M1");
    LoadWad(wad);
    R_InitTextures();
    R_InitFlats();
    texturesloaded = true;
    testsupport::LoadLevelRecords();
  }
  // Looks from map point (x, y) at eye height z, angle a (degrees).
  static void Look(int x, int y, int z, double degrees) {
    viewx = x * FRACUNIT;
    viewy = y * FRACUNIT;
    viewz = z * FRACUNIT;
    viewangle = angle_t(int64_t(degrees / 360.0 * 4294967296.0));
    R_ClearPointToAngleCache();
  }
  // Walks the level from the current view.
  static void Walk() {
    R_SelectRenderSegLoops();
    R_ClearClipSegs();
    R_ClearDrawSegs();
    R_ClearPlanes();
    R_RenderBSPNode(numnodes - 1);
  }
  // How many draw segs cover each view column.
  static std::vector<int> Coverage() {
    std::vector<int> c(size_t(viewwidth), 0);
    for (int32_t i = 0; i < ds_p; i++)
      for (int32_t x = drawsegs[i]->x1; x <= drawsegs[i]->x2; x++)
        if (x >= 0 && x < viewwidth) c[size_t(x)]++;
    return c;
  }
  // The lines whose segs were stored.
  static std::set<int32_t> StoredLines() {
    std::set<int32_t> s;
    for (int32_t i = 0; i < ds_p; i++) s.insert(P_LineNumber(drawsegs[i]->curline->linedef));
    return s;
  }
  screentest::Screens screens{320, 200};
  int32_t savedblocks = 10, saveddetail = 2, savedsky = -1;
  bool savedwide = true;
  std::array<uint8_t*, 3> savedmaps{};
  std::array<int32_t, 3> savedlengths{};
  // 34 rows of a plain ramp, and a fog map of the same size.
  std::vector<uint8_t> testmaps = RampRows(), testfog = RampRows();
  static std::vector<uint8_t> RampRows() {
    std::vector<uint8_t> rows(34 * 256);
    for (size_t i = 0; i < rows.size(); i++) rows[i] = uint8_t(i & 255);
    return rows;
  }
  bool texturesloaded = false;
};
