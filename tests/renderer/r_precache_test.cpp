#include "renderer/r_precache.h"

#include <gtest/gtest.h>

#include "play/level_fixture.h"
#include "renderer/r_data.h"
#include "renderer/r_main.h"
#include "renderer/r_plane.h"
#include "renderer/r_segs.h"
#include "renderer/r_stages.h"
#include "renderer/r_subsectorgrid.h"

using namespace testsupport;

namespace {

class PrecacheTest : public LevelTest {
 protected:
  void TearDown() override {
    R_FreeTextures();
    R_FreeFlats();
    R_ClearPointInSubsectorGrid();
    LevelTest::TearDown();
  }
  // The map with its resources and one more flat no sector uses, loaded
  // with the renderer's texture and flat tables in play's hooks.
  void Load(const MapBuilder& map, const std::vector<std::string>& textures = {"WALL0"}) {
    WadBuilder wad;
    std::vector<std::string> flats = map.flatNames();
    flats.push_back("UNUSED");
    AddMapResources(wad, flats, textures);
    map.addTo(wad, "E1M1");
    LoadWad(wad);
    R_InitTextures();
    R_InitFlats();
    R_RegisterPlayHooks();
    Z_FreeTags(ZT_LEVEL, 99);
    P_ClearLevelArrays();
    P_InitIntercepts();
    levelmapname = "E1M1";
    P_LoadLevelLumps(W_GetNumForName("E1M1"));
  }
};

TEST_F(PrecacheTest, ReportsEachKindOnceItIsCached) {
  // Four cells of two sectors, all with the same floor and ceiling flats.
  Load(CellMap(2, 2, 128, {MapSector{}, MapSector{}}, [](int c, int) { return c; }));
  ASSERT_EQ(numflats, 3);
  cap.take();
  R_PrecacheLevel();
  const std::string first = cap.take();
  EXPECT_EQ(first.find("R_PrecacheLevel()\r\n Precaching flats\r\n"), 0u) << first;
  const size_t tex = first.find(" KB memory usage for flats\r\n Precaching textures\r\n");
  const size_t spr = first.find(" KB memory usage for textures\r\n Precaching sprites\r\n");
  EXPECT_NE(tex, std::string::npos) << first;
  EXPECT_NE(spr, std::string::npos) << first;
  EXPECT_LT(tex, spr);
  // Once cached, only the lump bytes count: the two used flats, not the
  // unused one.
  R_PrecacheLevel();
  EXPECT_NE(cap.take().find("     8 KB memory usage for flats\r\n"), std::string::npos);
}

TEST_F(PrecacheTest, LevelStartForgetsTheLastLevelsBuffers) {
  Load(TwoRooms());
  maxvisplaneallocated = maxclip3dfloorallocated = maxdrawsegallocated = 5;
  maxslopeplaneallocated = maxvisspriteallocated = 7;
  ASSERT_NE(subsectorgrid, nullptr);
  rendererhooks.R_ResetLevelCaches();
  for (int32_t mark : {maxvisplaneallocated, maxclip3dfloorallocated, maxdrawsegallocated, maxslopeplaneallocated,
                       maxvisspriteallocated})
    EXPECT_EQ(mark, -1);
  EXPECT_EQ(subsectorgrid, nullptr);
}

TEST_F(PrecacheTest, PlayLooksNamesAndPointsUpThroughTheRenderer) {
  MapBuilder map = TwoRooms();
  map.sides[0].middle = "NOSUCH";
  Load(map);
  EXPECT_EQ(rendererhooks.R_FlatNumForName("FLOOR0"), R_FlatNumForName("FLOOR0"));
  EXPECT_EQ(rendererhooks.R_SafeTextureNumForName("WALL0"), R_SafeTextureNumForName("WALL0"));
  // The unknown name was warned about by the renderer's look-up and is no
  // texture.
  EXPECT_EQ(sides[0].midtexture, 0);
  EXPECT_NE(cap.text.find("NOSUCH"), std::string::npos);
  // The grid was built through the hook, and answers play's look-ups.
  ASSERT_NE(subsectorgrid, nullptr);
  EXPECT_EQ(rendererhooks.R_PointInSubsector(300 * FRACUNIT, 100 * FRACUNIT), &subsectors[1]);
}

}  // namespace
