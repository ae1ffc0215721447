/*
 * Covers temporary file names and their clean-up, running other programs, splitting command lines,
 * and finding Steam install folders. Temporary files are recorded in a list that exists from
 * I_InitTempFiles to I_ShutDownTempFiles, which deletes what was recorded. Programs run from an
 * argument vector or a command line, with their output passed to the console and success decided
 * by the exit status. The tests work on real files and processes, using temporary folders where
 * they need files.
 */
#include "Base/i_tmp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "support/capture.h"
#include "support/tempdir.h"

using testsupport::FileExists;
using testsupport::TempDir;

namespace {

// Runs each test with a fresh folder as the current one, so that relative data paths land there.
// TearDown runs before the members are destroyed, so the process has left the folder by the time
// dir goes away.
class InFolder : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(::getcwd(oldcwd, sizeof oldcwd), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  }
  void TearDown() override { (void)::chdir(oldcwd); }
  char oldcwd[4096];
  TempDir dir;
};

using TempFiles = InFolder;

TEST_F(TempFiles, NamesKeepOnlyTheFilePartAndAreDeletedAtTheEnd) {
  I_InitTempFiles();
  std::string a = I_NewTempFile("textures\\walls\\brick.pcx");
  std::string b = I_NewTempFile("../../escape.wad");
  std::string c = I_NewTempFile("textures/walls/brick.pcx");
  EXPECT_EQ(a, M_WritableFileName("DATA\\TMP\\") + "brick.pcx");
  EXPECT_EQ(b, M_WritableFileName("DATA\\TMP\\") + "escape.wad");
  EXPECT_EQ(c, a);
  EXPECT_TRUE(FileExists(dir.file("DATA/TMP")));
  EXPECT_FALSE(FileExists(dir.file("DATA/TMP/brick.pcx")));  // not created
  // The test creates the file itself, because I_NewTempFile only makes and records a name.
  dir.write("DATA/TMP/brick.pcx", "x");
  dir.write("DATA/TMP/other.bin", "y");
  I_DeclareTempFile(dir.file("DATA/TMP/other.bin"));
  I_DeclareTempFile(dir.file("DATA/TMP/never.bin"));  // already gone: skipped quietly
  ASSERT_NE(I_TempFiles(), nullptr);
  // Three new names and two declared ones. brick.pcx is recorded twice, as duplicates are not
  // merged.
  EXPECT_EQ(I_TempFiles()->Count(), 5);
  PrintCapture cap;
  I_ShutDownTempFiles();
  // The second brick.pcx entry finds its file already deleted, and that too must pass without a
  // message.
  EXPECT_EQ(cap.take(), "");
  EXPECT_FALSE(FileExists(dir.file("DATA/TMP/brick.pcx")));
  EXPECT_FALSE(FileExists(dir.file("DATA/TMP/other.bin")));
  EXPECT_EQ(I_TempFiles(), nullptr);
  // Without the list nothing is recorded.
  I_NewTempFile("late.tmp");
  EXPECT_EQ(I_TempFiles(), nullptr);
}

TEST(ExecProgram, OutputGoesToTheConsoleAndTheExitStatusCounts) {
  PrintCapture cap;
  // Starts at a value no run here returns, which shows that the call really writes the status.
  int32_t code = 99;
  EXPECT_TRUE(I_ExecProgramArgs({"/bin/sh", "-c", "echo one; echo two >&2; printf 'three\\r\\n'"}, false,
                                EXECPROGRAMTIMEOUT, &code));
  EXPECT_EQ(code, 0);
  // Both output streams arrive, each line feed becomes CR LF, and a line that already ends in CR
  // LF gets no second CR.
  EXPECT_EQ(cap.take(), "one\r\ntwo\r\nthree\r\n");
  EXPECT_FALSE(I_ExecProgramArgs({"/bin/sh", "-c", "echo failing; exit 3"}, false, EXECPROGRAMTIMEOUT, &code));
  EXPECT_EQ(code, 3);
  EXPECT_EQ(cap.take(), "failing\r\n");
  // Quiet: nothing printed, still waits for the end.
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(I_ExecProgram("/bin/sh -c \"sleep 0.2; echo hidden\"", true));
  // The program sleeps 200 ms; the bound leaves 10 ms of slack.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
  EXPECT_EQ(cap.take(), "");
  // The argument vector reaches the program as it is, with no shell between.
  EXPECT_TRUE(I_ExecProgramArgs({"/bin/echo", "a;b", "$HOME", "*"}, false));
  EXPECT_EQ(cap.take(), "a;b $HOME *\r\n");
  EXPECT_FALSE(I_ExecProgramArgs({"/no/such/program"}, false, EXECPROGRAMTIMEOUT, &code));
  // A program that cannot be started has no exit status, so the code is -1, the same as after a
  // time-out.
  EXPECT_EQ(code, -1);
  EXPECT_FALSE(I_ExecProgram("", false));
}

TEST(ExecProgram, AHangingProgramIsStoppedAfterTheTimeOut) {
  PrintCapture cap;
  int32_t code = 0;
  auto start = std::chrono::steady_clock::now();
  // The limit is 300 ms. Text printed before the stop still reaches the console.
  EXPECT_FALSE(I_ExecProgramArgs({"/bin/sh", "-c", "echo started; sleep 30"}, false, 300, &code));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));  // the program's own end is at 30
  EXPECT_EQ(code, -1);
  EXPECT_EQ(cap.take(), "started\r\n");
}

TEST(ExecProgram, CommandLinesSplitAtBlanksOutsideQuotes) {
  EXPECT_EQ(I_SplitCommandLine("  glbsp  \"my map.wad\" -o out.gwa "),
            (std::vector<std::string>{"glbsp", "my map.wad", "-o", "out.gwa"}));
  // An empty pair of quotes is an argument of its own, whereas blanks alone give none.
  EXPECT_EQ(I_SplitCommandLine("a \"\" b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(I_SplitCommandLine("   ").empty());
}

TEST(SteamFolders, InstallFolderFromTheLibraryAndManifestFiles) {
  TempDir home;
  std::string oldhome = std::getenv("HOME") ? std::getenv("HOME") : "";
  // With HOME moved and XDG_DATA_HOME unset, the search finds the made-up library below
  // .local/share instead of a real one.
  setenv("HOME", home.path().c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  std::string lib2 = home.mkdir("games/lib2");
  home.write(".local/share/Steam/steamapps/libraryfolders.vdf",
             "\"libraryfolders\"\n{\n \"0\"\n {\n  \"path\"  \"" + home.path() +
                 "/.local/share/Steam\"\n }\n \"1\"\n {\n  \"path\"  \"" + lib2 + "\"\n }\n}\n");
  // The manifest is in the second library only, so the search has to go past the first.
  home.write("games/lib2/steamapps/appmanifest_2280.acf",
             "\"AppState\"\n{\n \"appid\" \"2280\"\n \"installdir\" \"Ultimate Game\"\n}\n");
  // An install folder that climbs out of the library with ".." yields an empty path, even though
  // its manifest exists.
  home.write("games/lib2/steamapps/appmanifest_666.acf", "\"AppState\"\n{\n \"installdir\" \"../../../etc\"\n}\n");
  searchsteampaths = true;
  std::string path = I_GetSteamAppPath(2280);
  EXPECT_EQ(path, SlashesToBackslashes(lib2) + "\\steamapps\\common\\Ultimate Game\\");
  EXPECT_EQ(I_GetSteamAppPath(1234), "");
  EXPECT_EQ(I_GetSteamAppPath(666), "");
  searchsteampaths = false;
  EXPECT_EQ(I_GetSteamAppPath(2280), "");
  searchsteampaths = true;
  setenv("HOME", oldhome.c_str(), 1);
}

}  // namespace
