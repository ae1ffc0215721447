// The real program started on the sample data set the build writes beside
// it, as a user gets it: no data file named, the WAD found in its folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_run.h"
#include "support/tempdir.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SampleStartup, TheSampleWadIsFoundAndItsActorsParseWithoutWarnings) {
  testsupport::TempDir d;
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
  d.write("dump.con", "DEH_SaveActordef defs\r\nDEH_SaveWeapondef weapons\r\n");
  const e2e::programrun_t r = e2e::RunProgramIn(d, "-nosound -nomusic -con dump.con", "ZORV_TEST_INPUT_EVENT=1");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {" adding zorvsample.wad", "SC_ParseActordefLumps: Parsing ACTORDEF lumps.",
                                          "Info_CheckStates: Check states tables",
                                          "T_Init: Initializing texture manager.", "R_Init: Init Rendering Engine."}))
      << r.out;
  // The only warnings are those of a start without the game's own data.
  for (const std::string& l : r.lines) {
    if (l.rfind("I_Warning", 0) != 0) continue;
    EXPECT_TRUE(Has(l, "ZORV.ZVD") || Has(l, "Zorv3D.pk3") || Has(l, "Loading unspecified wad file: zorvsample.wad") ||
                Has(l, "GAMEDEF lump not found"))
        << l;
  }
  EXPECT_FALSE(Has(r.out, "SC_ActordefToDEH()")) << r.out;

  // The types the maps place exist with their editor numbers, the pistol
  // with its states.
  const std::string defs = testsupport::ReadFileBytes(d.file("defs.txt"));
  for (const char* header : {"ACTOR \"SAMPLEDRONE\" 3004", "ACTOR \"SAMPLECRAWLER\" 3001", "ACTOR \"SAMPLECLIP\" 2007",
                             "ACTOR \"SAMPLEMEDKIT\" 2011", "ACTOR \"SAMPLEBLUECARD\" 5", "ACTOR \"SAMPLESUIT\" 2025",
                             "ACTOR \"SAMPLEPISTOLPICKUP\" 5010", "ACTOR \"TELEPORT EXIT\" 14"})
    EXPECT_TRUE(Has(defs, header)) << header;
  EXPECT_TRUE(Has(defs, "      DRON F 8 POSATTACK BRIGHT\r\n")) << defs;
  const std::string weapons = testsupport::ReadFileBytes(d.file("weapons.txt"));
  EXPECT_TRUE(Has(weapons, "WEAPON WP_PISTOL\r\n{\r\n  Ammo AM_BULLET\r\n")) << weapons;
  EXPECT_TRUE(Has(weapons, "      PISG B 6 FIREPISTOL\r\n")) << weapons;
}

}  // namespace
