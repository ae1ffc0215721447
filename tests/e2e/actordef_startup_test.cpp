// The info tables and the parser set-up in the start-up and shut-down of the
// real program.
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

namespace {

// Runs the program once in the given folder and returns what it printed line by line, with the
// exit code handed back through the last parameter.
std::vector<std::string> RunLines(const testsupport::TempDir& dir, const std::string& args, int& code) {
  // The program needs a WAD with a palette; it takes the first of its folder.
  testsupport::AddRendererLumps(testsupport::WadBuilder().lump("PLAYPAL", std::string(768, '\0'))).lump("E1M1", "").save(dir, "base.wad");
  e2e::programrun_t r = e2e::RunProgramIn(dir, args);
  code = r.code;
  return r.lines;
}

const auto InOrder = [](const std::vector<std::string>& lines, const std::vector<std::string>& want) {
  return e2e::LinesInOrder(lines, want, true);
};

// Compares whole lines, so a longer line that merely contains the text does not count.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

TEST(ActordefStartup, InfoRowsRunInTheirPlaces) {
  testsupport::TempDir d;
  // Starts at a value that is not success, so the check below cannot pass unless the run has set
  // it.
  int code = -1;
  const std::vector<std::string> lines = RunLines(d, "", code);
  ASSERT_EQ(code, 0);
  // The owners are set up once the tables exist, and the states are checked only after the script
  // engine has started, because definitions can add states. On the way out the randomizers go
  // first, then the script engine, and the game definition last.
  EXPECT_TRUE(InOrder(lines, {
                                 "I_InitInfo: Initialize information tables.",
                                 "Info_InitStateOwners(): Initialize State Owners.",
                                 "SC_Init: Initializing script engine.",
                                 "Info_CheckStates: Check states tables",
                                 "Info_SaveActions: Saving state actions",
                                 "Info_InitRandom: Initializing randomizers.",
                                 "M_Init: Init miscellaneous info.",
                                 "D_ShutDown: Shut down hekt engine.",
                                 "Info_ShutDownRandom: Shut down randomizers.",
                                 "SC_ShutDown: Shut down script engine.",
                                 "Info_ShutDown: Shut down game definition.",
                             }));
  // The built-in states hold no endless loops.
  for (const std::string& l : lines) EXPECT_EQ(l.find("possible infinite loop"), std::string::npos) << l;
  EXPECT_FALSE(Has(lines, "I_Warning: Thinkers not initialized."));
}

// With -nothinkers the warning takes the place of the table set-up line, while the program still
// starts and ends normally.
TEST(ActordefStartup, NoThinkersSwitchesTheActionsOff) {
  testsupport::TempDir d;
  int code = -1;
  const std::vector<std::string> lines = RunLines(d, "-nothinkers", code);
  ASSERT_EQ(code, 0);
  // State owners and saved actions are set up even in this mode, so the switch leaves out one step
  // and not the whole group.
  EXPECT_TRUE(InOrder(lines, {"I_Warning: Thinkers not initialized.",
                              "Info_InitStateOwners(): Initialize State Owners.",
                              "Info_SaveActions: Saving state actions"}));
  // Together with the warning this shows that the two messages exclude each other; the normal run
  // above checks the opposite case.
  EXPECT_FALSE(Has(lines, "I_InitInfo: Initialize information tables."));
}

}  // namespace
