// Patches given on the command line and in the WAD files, applied at
// start-up by the real program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>

#include "support/packs.h"
#include "support/tempdir.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

struct dehrun_t {
  int code = -1;
  std::string out, err;
  std::vector<std::string> lines;
};

dehrun_t RunZorv(const TempDir& dir, const std::string& args) {
  std::filesystem::path bin = std::filesystem::path(ZORV_BIN_DIR) / "Zorv3D";
  std::filesystem::path copy = std::filesystem::path(dir.path()) / "Zorv3D";
  if (!std::filesystem::exists(copy)) std::filesystem::copy_file(bin, copy);
  std::string cmd = "cd '" + dir.path() + "' && env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./Zorv3D " + args +
                    " >run.out 2>run.err";
  dehrun_t r;
  int status = std::system(cmd.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFileBytes(dir.file("run.out"));
  r.err = ReadFileBytes(dir.file("run.err"));
  std::istringstream in(r.out);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    r.lines.push_back(l);
  }
  return r;
}

::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
  size_t at = 0;
  for (const std::string& w : want) {
    while (at < lines.size() && lines[at].rfind(w, 0) != 0) at++;
    if (at == lines.size()) return ::testing::AssertionFailure() << "missing or out of order: \"" << w << "\"";
    at++;
  }
  return ::testing::AssertionSuccess();
}

TEST(DehackedStartup, PatchFilesAndLumpsApplyInOrder) {
  TempDir d;
  testsupport::WadBuilder()
      .lump("PLAYPAL", std::string(768, '\0'))
      .lump("DEHACKED", "Frame 1\nDuration = 5\nCodep Frame = 9999\n")
      .save(d, "base.wad");
  d.write("a.deh", "Patch File for DeHackEd\nThing 0\nThing 1\nHit points = 300\n");
  d.write("b.bex", "[CODEPTR]\nFrame 2 = A_NoSuchThing\nFrame -5 = Chase\n\nFrame -5\nDuration = 1\n");
  dehrun_t r = RunZorv(d, "-deh a.deh -bex b.bex");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(InOrder(r.lines, {
                                   "DEH_Init: Initializing dehacked subsystem.",
                                   "I_Warning: DEH_ParseLumpName(): GAMEDEF lump not found, using defaults.",
                                   "I_Warning: DEH_Parse(): Wrong action number = 9999 in state 1 (Must be in [0..354])",
                                   " parsing file " + d.file("A.DEH"),
                                   "I_Warning: DEH_Parse(): Wrong think number = 0",
                                   " parsing file " + d.file("B.BEX"),
                                   "I_Warning: DEH_Parse(): Wrong state number = -5",
                                   "Info_CheckStates: Check states tables",
                                   "Info_SaveActions: Saving state actions",
                                   "DEH_ShutDown: Shut down dehacked subsystem.",
                               }))
      << r.out;
  for (const std::string& l : r.lines) EXPECT_EQ(l.find("DEHACKED lump(s) not found"), std::string::npos);
}

TEST(DehackedStartup, MissingFilesWarnAndSwitchesSkipSources) {
  TempDir d;
  testsupport::WadBuilder().lump("PLAYPAL", std::string(768, '\0')).save(d, "base.wad");
  dehrun_t r = RunZorv(d, "-deh nothere -internalgamedef -nowaddehacked");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(InOrder(r.lines, {"DEH_Init: Initializing dehacked subsystem.",
                                "I_Warning: DEH_ParseFile(): NOTHERE not found", "Info_CheckStates: Check states tables"}))
      << r.out;
  for (const std::string& l : r.lines) {
    EXPECT_EQ(l.find("GAMEDEF lump not found"), std::string::npos);
    EXPECT_EQ(l.find("DEHACKED lump(s) not found"), std::string::npos);
  }
  r = RunZorv(d, "");
  EXPECT_TRUE(InOrder(r.lines, {"DEH_ParseLumpName: DEHACKED lump(s) not found."})) << r.out;
}

}  // namespace
