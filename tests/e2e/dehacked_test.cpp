// Patches given on the command line and in the WAD files, applied at
// start-up by the real program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>

#include "e2e/e2e_run.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

using dehrun_t = e2e::programrun_t;

// Sets no input event, so a test that needs console commands to run calls RunProgramIn directly,
// as the last one does.
dehrun_t RunZorv(const TempDir& dir, const std::string& args) { return e2e::RunProgramIn(dir, args); }

const auto InOrder = [](const std::vector<std::string>& lines, const std::vector<std::string>& want) {
  return e2e::LinesInOrder(lines, want);
};

// The order is read from the warnings: each source holds a mistake of its own, so its message
// marks when that source was parsed.
TEST(DehackedStartup, PatchFilesAndLumpsApplyInOrder) {
  TempDir d;
  // Action 9999 is above the highest allowed, 354. Its warning has to come before the first "
  // parsing file " line, which puts the WAD's patch ahead of those from the command line.
  testsupport::AddRendererLumps(testsupport::WadBuilder().lump("PLAYPAL", std::string(768, '\0')))
      .lump("E1M1", "")
      .lump("DEHACKED", "Frame 1\nDuration = 5\nCodep Frame = 9999\n")
      .save(d, "base.wad");
  // Thing 0 is refused, and the valid Thing 1 follows it in the same file.
  d.write("a.deh", "Patch File for DeHackEd\nThing 0\nThing 1\nHit points = 300\n");
  // Holds an unknown action name and a negative frame number, the latter both in the [CODEPTR]
  // section and as a block of its own. None of these may end the start-up.
  d.write("b.bex", "[CODEPTR]\nFrame 2 = A_NoSuchThing\nFrame -5 = Chase\n\nFrame -5\nDuration = 1\n");
  dehrun_t r = RunZorv(d, "-deh a.deh -bex b.bex");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(InOrder(r.lines, {
                                   "DEH_Init: Initializing dehacked subsystem.",
                                   "I_Warning: DEH_ParseLumpName(): GAMEDEF lump not found, using defaults.",
                                   "I_Warning: DEH_Parse(): Wrong action number = 9999 in state 1 (Must be in [0..354])",
                                   " parsing file " + d.file("a.deh"),
                                   "I_Warning: DEH_Parse(): Wrong think number = 0",
                                   " parsing file " + d.file("b.bex"),
                                   "I_Warning: DEH_Parse(): Wrong state number = -5",
                                   "Info_CheckStates: Check states tables",
                                   "Info_SaveActions: Saving state actions",
                                   "DEH_ShutDown: Shut down dehacked subsystem.",
                               }))
      << r.out;
  // This WAD has a DEHACKED lump, so the message about a missing one must not appear.
  for (const std::string& l : r.lines) EXPECT_EQ(l.find("DEHACKED lump(s) not found"), std::string::npos);
}

TEST(DehackedStartup, MissingFilesWarnAndSwitchesSkipSources) {
  TempDir d;
  testsupport::AddRendererLumps(testsupport::WadBuilder().lump("PLAYPAL", std::string(768, '\0'))).lump("E1M1", "").save(d, "base.wad");
  // The WAD has neither a GAMEDEF nor a DEHACKED lump, so without the two switches the program
  // would complain about them. The missing patch file gives a warning, and the exit code stays 0.
  dehrun_t r = RunZorv(d, "-deh nothere -internalgamedef -nowaddehacked");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(InOrder(r.lines, {"DEH_Init: Initializing dehacked subsystem.",
                                "I_Warning: DEH_ParseFile(): nothere not found", "Info_CheckStates: Check states tables"}))
      << r.out;
  for (const std::string& l : r.lines) {
    EXPECT_EQ(l.find("GAMEDEF lump not found"), std::string::npos);
    EXPECT_EQ(l.find("DEHACKED lump(s) not found"), std::string::npos);
  }
  // The control run: the same folder without switches does print the message, so its absence above
  // is due to -nowaddehacked.
  r = RunZorv(d, "");
  EXPECT_TRUE(InOrder(r.lines, {"DEH_ParseLumpName: DEHACKED lump(s) not found."})) << r.out;
}

// A path the user gives (-deh, -bex, a console line of their own command
// file) may climb out of the program's folder with ".."; the same command
// from an AUTOEXEC lump, game data, stays held to the program's folders.
TEST(DehackedStartup, PathsTheUserGivesMayClimbFoldersThoseFromDataMayNot) {
  TempDir d;
  // Leaves the folder and comes straight back: for a folder named abc this is ../abc, so
  // ../abc/p.bex is the p.bex inside it. The path climbs, yet the file is really there.
  const std::string up = "../" + std::filesystem::path(d.path()).filename().string();
  testsupport::AddRendererLumps(testsupport::WadBuilder().lump("PLAYPAL", std::string(768, '\0')))
      .lump("E1M1", "")
      .lump("AUTOEXEC", "DEH_ParseFile " + up + "/wads/fromlump.deh\r\n")
      .save(d, "base.wad");
  const std::string patch = "Patch File for DeHackEd\nThing 1\nHit points = 300\n";
  // fromlump.deh is written like the others, so a "not found" for it can only come from the rule
  // for game data.
  for (const char* name : {"wads/deh1.txt", "p.bex", "wads/typed.deh", "wads/fromlump.deh"}) d.write(name, patch);
  d.write("user.con", "DEH_ParseFile " + up + "/wads/typed.deh\r\n");
  // The input event is needed here, as the console file and the AUTOEXEC lump do not run without
  // one.
  const dehrun_t r = e2e::RunProgramIn(d, "-nointro -deh " + up + "/wads/deh1.txt -bex " + up + "/p.bex -con user.con",
                                       "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=5");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // The path is searched for inside the line and not right after the prefix, so text printed in
  // front of it does no harm.
  for (const char* name : {"wads/deh1.txt", "p.bex", "wads/typed.deh"}) {
    bool parsed = false;
    for (const std::string& l : r.lines)
      if (l.rfind(" parsing file ", 0) == 0 && l.find(up + "/" + name) != std::string::npos) parsed = true;
    EXPECT_TRUE(parsed) << name << "\n" << r.out;
    EXPECT_EQ(r.out.find(up + "/" + name + " not found"), std::string::npos) << r.out;
  }
  // The refused path is reported in the same words as a missing file.
  EXPECT_NE(r.out.find("I_Warning: DEH_ParseFile(): " + up + "/wads/fromlump.deh not found"), std::string::npos)
      << r.out;
  for (const std::string& l : r.lines)
    EXPECT_EQ(l.find("parsing file " + up + "/wads/fromlump.deh"), std::string::npos);
}

}  // namespace
