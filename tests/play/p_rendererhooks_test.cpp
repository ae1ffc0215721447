/*
 * Loads small WADs and checks which numbers the default name lookups in the global rendererhooks
 * table return, then lays a partly filled table over the defaults. P_SetRendererHooks merges its
 * argument entry by entry, and P_ResetRendererHooks puts the defaults back. The replacement hooks
 * are plain functions, so the call count sits in a global.
 */
#include "play/p_rendererhooks.h"

#include <gtest/gtest.h>

#include "level_fixture.h"

using namespace testsupport;

namespace {

using RendererHooksTest = LevelTest;

int32_t FortyTwo(std::string_view) { return 42; }
int calls = 0;
void Count() { calls++; }

}  // namespace

TEST_F(RendererHooksTest, DefaultNameTables) {
  WadBuilder wad;
  AddMapResources(wad, {"FLAT1", "-NO-FLAT", "flat3"}, {"BRICK", "STONE"});
  wad.marker("FF_START").lump("FLAT1", std::string(4096, 'x')).marker("FF_END");  // a later FLAT1 wins
  LoadWad(wad);
  // Flat numbers follow lump order: the first FLAT1 is 0, -NO-FLAT is 1, flat3 is 2, and the FLAT1
  // between the FF markers is 3.
  EXPECT_EQ(rendererhooks.R_FlatNumForName("FLAT1"), 3);
  EXPECT_EQ(rendererhooks.R_FlatNumForName("flat3"), 2);
  EXPECT_EQ(rendererhooks.R_FlatNumForName("NOSUCH"), 1) << "unknown flats show -NO-FLAT";
  EXPECT_EQ(rendererhooks.R_CheckTextureNumForName("-"), 0);
  EXPECT_EQ(rendererhooks.R_CheckTextureNumForName("brick"), 1);
  EXPECT_EQ(rendererhooks.R_CheckTextureNumForName("STONE"), 2);
  EXPECT_EQ(rendererhooks.R_CheckTextureNumForName("NOSUCH"), -1);
  EXPECT_EQ(rendererhooks.R_SafeTextureNumForName("NOSUCH"), 0);
  EXPECT_NE(cap.take().find("NOSUCH"), std::string::npos);
  EXPECT_EQ(Fatal([] { rendererhooks.R_TextureNumForName("NOSUCH"); }), "R_TextureNumForName(): NOSUCH not found!");
  EXPECT_EQ(rendererhooks.R_CustomColormapForName("WATERMAP"), -1);

  // Without a -NO-FLAT lump there is nothing to fall back on, so an unknown flat ends in a fatal
  // error.
  WadBuilder bare;
  AddMapResources(bare, {"FLAT1"}, {});
  LoadWad(bare);
  EXPECT_EQ(Fatal([] { rendererhooks.R_FlatNumForName("NOSUCH"); }), "R_FlatNumForName(): NOSUCH not found!");
}

TEST_F(RendererHooksTest, RegisteredEntriesReplaceOnlyWhatTheyGive) {
  rendererhooks_t h;
  h.R_FlatNumForName = FortyTwo;
  h.R_CalcSegLengths = Count;
  P_SetRendererHooks(h);
  EXPECT_EQ(rendererhooks.R_FlatNumForName("ANY"), 42);
  calls = 0;
  rendererhooks.R_CalcSegLengths();
  EXPECT_EQ(calls, 1);
  // The rest keep their defaults.
  EXPECT_EQ(rendererhooks.R_PointInSubsector, P_DefaultPointInSubsector);
  EXPECT_EQ(rendererhooks.R_CheckTextureNumForName("-"), 0);
  P_ResetRendererHooks();
  EXPECT_EQ(rendererhooks.R_FlatNumForName, P_DefaultFlatNumForName);
}
