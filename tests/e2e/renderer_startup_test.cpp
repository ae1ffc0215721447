// The software renderer's start-up, console commands and shut-down in the
// real program, on a WAD with the renderer's lumps.
#include <gtest/gtest.h>

#include "e2e/e2e_run.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

// Packs every renderer lump plus an empty E1M1 into base.wad, writes con as check.con beside it
// and runs the program there. The caller owns the directory, so d has to outlive the run; both
// files must be saved before it starts, because the command line names them.
e2e::programrun_t RunWith(const TempDir& d, const std::string& con) {
  WadBuilder w;
  for (const auto& l : RendererLumps()) w.lump(l.first, l.second);
  w.lump("E1M1", "").save(d, "base.wad");
  d.write("check.con", con);
  return e2e::RunProgramIn(d, "base.wad -nointro -con check.con", "ZORV_TEST_INPUT_EVENT=1");
}

}  // namespace

TEST(RendererStartup, StepsCommandsAndShutDownInOrder) {
  TempDir d;
  // The order of the script matters: the first detaillevel comes before allowhidetails is set, the
  // second after it. HIGH is read as level 4, reported as MEDIUM with a warning that 2 is used;
  // the same request then gives HIGH, and 99 reports HIGH again.
  const e2e::programrun_t r = RunWith(d,
                                      "zaxisshift off\r\n"
                                      "fake3d junk\r\n"
                                      "detaillevel HIGH\r\n"
                                      "set allowhidetails true\r\n"
                                      "detaillevel high\r\n"
                                      "detaillevel 99\r\n"
                                      "screenwidth 5\r\n"
                                      "clearcache\r\n"
                                      "resetcache\r\n"
                                      "ultrares\r\n");
  // Stops here on a failed run, since the checks of the output below would only repeat that
  // failure.
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines,
                                {"R_Init: Init Rendering Engine.", "R_Init32Cache", "R_InitAspect", "R_InitData",
                                 "R_InitRippleEffects", "R_InitPointToAngle", "R_InitTables", "R_SetViewSize",
                                 "R_InitLightTables", "R_InitSkyMap", "R_InitPrecalc", "R_InitVoxels",
                                 "R_InitWallsCache8", "R_InitFlatsCache8", "R_InitFlatsCache32"},
                                true))
      << r.out;
  // Without allowhidetails the high level falls back to the medium one; a
  // number that names no level leaves the level alone.
  EXPECT_TRUE(e2e::LinesInOrder(r.lines,
                                {"Current setting: zaxisshift = FALSE.", "Current setting: usefake3d = FALSE.",
                                 "Current setting: detailLevel = MEDIUM.", "Current setting: detailLevel = HIGH.",
                                 "Current setting: detailLevel = HIGH.", "Texture cache clear", "Texture cache reset",
                                 "Current setting: ultrares = FALSE.", "false."},
                                true))
      << r.out;
  // The width's report may come after the cache reset or before the cache clear, so either order
  // passes. Its value is left open.
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"Texture cache reset", "ScreenWidth = "}) ||
              e2e::LinesInOrder(r.lines, {"ScreenWidth = ", "Texture cache clear"}))
      << r.out;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines,
                                {"R_ShutDown: Shut down Rendering Engine.", "R_ShutDown32Cache", "R_ShutDownPrecalc",
                                 "R_ShutDownWallsCache8", "R_ShutDownFlatsCache8", "R_ShutDownFlatsCache32",
                                 "R_FreeMemory",
                                 "R_VoxelsDone", "Halt(0)"},
                                true))
      << r.out;
  // The only renderer warning: the high level asked for while allowhidetails
  // is off says which setting keeps it out.
  for (const std::string& l : r.lines) {
    if (l != "I_Warning: R_SetViewSize(): detaillevel 4 needs allowhidetails 1, using 2.") {
      // rfind with position 0 can match only at the start of the line: a line beginning with this
      // prefix gives 0 and fails, any other gives npos.
      EXPECT_EQ(l.rfind("I_Warning: R_", 0), std::string::npos) << l;
    }
  }
  // The loop above merely tolerates this warning and would pass without it; this check requires
  // it.
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"I_Warning: R_SetViewSize(): detaillevel 4 needs allowhidetails 1, using 2."},
                                true))
      << r.out;
}

// Builds its own WAD because RunWith puts in every lump. FOGMAP is the only one left out, so the
// error can be tied to it.
TEST(RendererStartup, AMissingLightMapEndsTheStartWithItsName) {
  TempDir d;
  WadBuilder w;
  for (const auto& l : RendererLumps())
    if (l.first != "FOGMAP") w.lump(l.first, l.second);
  w.lump("E1M1", "").save(d, "base.wad");
  const e2e::programrun_t r = e2e::RunProgramIn(d, "base.wad", "ZORV_TEST_INPUT_EVENT=1");
  // A plain expectation, so the message is still checked when the exit code differs.
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("I_Error: W_GetNumForName(): FOGMAP not found!"), std::string::npos) << r.out;
}
