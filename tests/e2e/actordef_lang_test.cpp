// Actor definitions, sound aliases and state names read by the real program
// at start-up from a WAD and a pack, and written back by the dump commands.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_run.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using testsupport::FileExists;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

using runresult_t = e2e::programrun_t;

// Without the intro, which would take the input seam's event.
runresult_t RunZorv3D(const TempDir& dir, const std::string& args) {
  return e2e::RunProgramIn(dir, "-nointro " + args, "ZORV_TEST_INPUT_EVENT=1");
}

const auto InOrder = [](const std::vector<std::string>& lines, const std::vector<std::string>& want) {
  return e2e::LinesInOrder(lines, want);
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The listing check below relies on these being 16 lines. The definition also leans on other
// lumps: hound/sight needs the SNDINFO alias and S_HOUNDBLOOD the name from STATEDEF.
const char* const kActordef =
    "ACTOR Hound 3100\r\n"
    "{\r\n"
    "  Health 150\r\n"
    "  Radius 20\r\n"
    "  SeeSound hound/sight\r\n"
    "  MONSTER\r\n"
    "  States\r\n"
    "  {\r\n"
    "  Spawn:\r\n"
    "    DOGS AB 10 A_Look\r\n"
    "    Loop\r\n"
    "  Death:\r\n"
    "    DOGS C 5\r\n"
    "    Goto S_HOUNDBLOOD\r\n"
    "  }\r\n"
    "}\r\n";

// Data files of a run: the WAD (palette, definitions, sound aliases, state
// names) and a pack with a second definition.
void MakeData(const TempDir& d) {
  // STATEDEF names states by position, so S_HOUNDBLOOD, the second word, becomes another name for
  // state 1.
  testsupport::AddRendererLumps(testsupport::WadBuilder().lump("PLAYPAL", std::string(768, '\0')))
      .lump("E1M1", "")
      .lump("SNDINFO", "hound/sight DSDGSIT\r\n")
      .lump("STATEDEF", "S_NULL S_HOUNDBLOOD\r\n")
      .lump("ACTORDEF", kActordef)
      .save(d, "base.wad");
  // Puppy has Hound as its parent, so the definitions of the WAD must be read before those of the
  // pack.
  testsupport::ZipBuilder()
      .deflated("ACTORDEF.txt", "ACTOR Puppy : Hound 3101\r\n{\r\n  Health 40\r\n}\r\n")
      .save(d, "extra.pk3");
  // The first three commands write the files that the test reads back; the last one tries a path
  // outside the folder and must be refused.
  d.write("dump.con",
          "DEH_SaveActordef defs\r\nDEH_SaveStateOwners owners\r\nDEH_SaveStatesCSV states\r\n"
          "SaveActordef ../escape\r\n");
}

TEST(ActordefLanguageRun, DefinitionsReachTheTablesAndTheDumps) {
  TempDir d;
  MakeData(d);
  const runresult_t r = RunZorv3D(d, "-pakfile extra.pk3 -devparm -con dump.con");
  ASSERT_EQ(r.code, 0) << r.out;
  // The order carries the meaning. Sound aliases come before the definitions, or hound/sight could
  // not turn into DSDGSIT, and Hound comes before Puppy. The Goto shows up as OriginalFrame 1, the
  // state that STATEDEF named.
  EXPECT_TRUE(InOrder(r.lines, {"SC_Init: Initializing script engine.", "DEH_Init: Initializing dehacked subsystem.",
                                "SC_ParseSndInfoLumps: Parsing SNDINFO lumps.",
                                "SC_ParseActordefLumps: Parsing ACTORDEF lumps.", "--------",
                                "SC_ParseActordefLump(): Parsing ACTORDEF lump:", "000001: ACTOR Hound 3100",
                                "000016: }", "--------", "SC_SubmitParsedData(): Submiting actordef lump to DEH subsystem:",
                                "NewThing \"Hound\"", "Alert Sound = DSDGSIT", "Next Frame = OriginalFrame 1",
                                "SC_ParseActordefLump(): Parsing ACTORDEF lump:", "000001: ACTOR Puppy : Hound 3101",
                                "Info_CheckStates: Check states tables", "C_RunAutoExec()"}))
      << r.out;
  EXPECT_FALSE(Has(r.out, "SC_ActordefToDEH()")) << r.out;

  // The dump commands see the new types and states.
  const std::string defs = ReadFileBytes(d.file("defs.txt"));
  // Names come back in upper case, and the Radius of the definition is written as Width.
  EXPECT_TRUE(Has(defs, "ACTOR \"HOUND\" 3100\r\n{\r\n  Health 150\r\n  Width 20\r\n")) << defs;
  // The alias was resolved on the way in, hound/sight to DSDGSIT, and the dump shows the sound
  // without its DS prefix.
  EXPECT_TRUE(Has(defs, "  Seesound DGSIT\r\n")) << defs;
  // The child lists its own health of 40 instead of the parent's 150, and names the parent for the
  // rest.
  EXPECT_TRUE(Has(defs, "ACTOR \"PUPPY\" 3101\r\n{\r\n  Health 40\r\n  Inherits \"HOUND\"\r\n")) << defs;
  // One line with the frames AB became two states of 10 tics each, and the action is written
  // without its A_ prefix.
  EXPECT_TRUE(Has(defs, "      DOGS A 10 LOOK\r\n      DOGS B 10 LOOK\r\n      Loop\r\n")) << defs;
  EXPECT_TRUE(Has(r.out, "ACTORDEF settings saved to defs.txt")) << r.out;
  const std::string owners = ReadFileBytes(d.file("owners.txt"));
  EXPECT_TRUE(Has(owners, "S_HOUND0=\"HOUND\"\r\n")) << owners;
  // State 1 keeps its built-in name first, with the one from STATEDEF after it.
  EXPECT_TRUE(Has(owners, "S_BLOOD1,S_HOUNDBLOOD=")) << owners;
  const std::string csv = ReadFileBytes(d.file("states.csv"));
  // The built-in states end at 136, so 137 is the first state of Hound, and the 10 is the duration
  // of its DOGS A frame.
  EXPECT_TRUE(Has(csv, "\"S_STATE_137\";\"137\";\"7\";\"0\";\"10\";")) << csv;
  // A name from the console may not climb out of the program's folder.
  EXPECT_FALSE(FileExists(d.file("../escape.txt")));
  EXPECT_TRUE(Has(r.out, "leaves the program's folder")) << r.out;
}

TEST(ActordefLanguageRun, NoActordefSkipsTheDefinitionsButNotTheSoundAliases) {
  TempDir d;
  MakeData(d);
  // The same WAD and dump commands as before, but without the pack, so any trace of HOUND could
  // come only from the WAD's ACTORDEF lump.
  const runresult_t r = RunZorv3D(d, "-noactordef -con dump.con");
  ASSERT_EQ(r.code, 0) << r.out;
  // The aliases are still parsed between the start of the script engine and the check of the
  // states.
  EXPECT_TRUE(InOrder(r.lines, {"SC_Init: Initializing script engine.", "SC_ParseSndInfoLumps: Parsing SNDINFO lumps.",
                                "Info_CheckStates: Check states tables"}))
      << r.out;
  EXPECT_FALSE(Has(r.out, "SC_ParseActordefLumps")) << r.out;
  // Looks at the dump as well as the output, since the type must be absent from the tables and not
  // just from the log.
  EXPECT_FALSE(Has(ReadFileBytes(d.file("defs.txt")), "HOUND"));
}

}  // namespace
