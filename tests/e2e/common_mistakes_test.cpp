// What the program says, and what it keeps, after the mistakes a user makes
// first: a missing file, a switch without its value, settings or logs that
// cannot be written, and stopping the program at the data-file prompt.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>

#include "e2e/e2e_run.h"
#include "support/packs.h"
#include "support/tempdir.h"

using testsupport::FileExists;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

size_t CountLines(const std::vector<std::string>& lines, const std::string& line) {
  return size_t(std::count(lines.begin(), lines.end(), line));
}

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    names.insert(std::filesystem::relative(e.path(), folder).string());
  return names;
}

}  // namespace

TEST(CommonMistakes, MissingFileIsNamedInTheFatalErrorAndWarnedOnce) {
  TempDir d;  // no data file, no WAD to fall back on
  const e2e::programrun_t r = e2e::RunProgramIn(d, "-file nosuch.wad");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.err.find("W_InitMultipleFiles(): no files found (not found: ZORV.ZVD, nosuch.wad)"), std::string::npos)
      << r.err;
  // One warning, from the switch that names it; no later step asks again.
  EXPECT_EQ(CountLines(r.lines, "I_Warning: D_AddFilesFromArgs(): -file nosuch.wad not found"), 1u) << r.out;
  EXPECT_EQ(std::count_if(r.lines.begin(), r.lines.end(),
                          [](const std::string& l) {
                            return l.rfind("I_Warning", 0) == 0 && l.find("nosuch.wad") != std::string::npos;
                          }),
            1)
      << r.out;
}

TEST(CommonMistakes, SwitchWithoutItsValueIsIgnoredWithAWarning) {
  struct switchcase_t {
    std::string args, warning;
    bool devparm;  // -devparm took effect
  } cases[] = {
      {"-config", "I_Warning: M_ParamValue(): Switch -CONFIG has no value and is ignored", false},
      {"-config -devparm",
       "I_Warning: M_ParamValue(): Switch -CONFIG is followed by the switch -DEVPARM instead of a value and is ignored",
       true},
  };
  for (const switchcase_t& c : cases) {
    SCOPED_TRACE(c.args);
    TempDir d;
    e2e::WriteBaseWadIfNone(d);
    const e2e::programrun_t r = e2e::RunProgramIn(d, c.args);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(CountLines(r.lines, c.warning), 1u) << r.out;
    EXPECT_EQ(CountLines(r.lines, "Development mode ON."), c.devparm ? 1u : 0u) << r.out;
    // The usual configuration file is read and written, and no file takes
    // the marker's or the other switch's name.
    EXPECT_TRUE(FileExists(d.file("Zorv3D.ini")));
    for (const std::string& name : Entries(d.path())) EXPECT_NE(name[0], '-') << name;
  }
}

TEST(CommonMistakes, ConfigurationFileThatCannotBeWrittenIsReported) {
  TempDir d;
  e2e::WriteBaseWadIfNone(d);
  const e2e::programrun_t r = e2e::RunProgramIn(d, "-config " + d.path() + "/no/such/x.ini");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::string real = std::filesystem::canonical(d.path()).string();
  EXPECT_TRUE(e2e::LinesInOrder(r.lines,
                                {" default file: " + real + "/no/such/x.ini", "M_SaveDefaults: Saving defaults.",
                                 "I_Warning: M_SaveDefaults(): Could not write the configuration file " + real +
                                     "/no/such/x.ini: No such file or directory"},
                                true))
      << r.out;
  EXPECT_FALSE(FileExists(d.file("Zorv3D.ini")));
  EXPECT_FALSE(FileExists(d.file("no")));
}

TEST(CommonMistakes, NowhereToWriteIsSaidOnceAndTheRunGoesOn) {
  // Neither the program's folder nor the data home can be written. A root
  // user writes anywhere, so the program then runs as nobody.
  TempDir d;
  e2e::WriteBaseWadIfNone(d);
  e2e::PlaceProgram(d.path(), "Zorv3D");
  std::string asuser;
  if (::geteuid() == 0) {
    if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "needs setpriv to run as another user";
    asuser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  const std::set<std::string> before = Entries(d.path());
  ASSERT_EQ(::chmod(d.path().c_str(), 0555), 0);
  const std::string cmd = "cd '" + d.path() + "' && env -u XDG_DATA_HOME HOME=/nonexistent ZORV_TEST_EXIT_TIC=1 SDL_VIDEODRIVER=dummy " +
                          "SDL_AUDIODRIVER=dummy " + asuser + "./Zorv3D </dev/null >/tmp/zorv-nowhere." +
                          std::to_string(::getpid()) + ".out 2>&1";
  const int status = std::system(cmd.c_str());
  ::chmod(d.path().c_str(), 0700);
  const std::string outname = "/tmp/zorv-nowhere." + std::to_string(::getpid()) + ".out";
  const std::string out = ReadFileBytes(outname);
  std::filesystem::remove(outname);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  const std::string real = std::filesystem::canonical(d.path()).string();
  const std::string notice = "I_Warning: I_InitializeIO(): Logs and settings can not be written; tried " + real +
                             "/ and /nonexistent/.local/share/zorv3d/";
  size_t count = 0;
  for (size_t at = out.find(notice); at != std::string::npos; at = out.find(notice, at + 1)) count++;
  EXPECT_EQ(count, 1u) << out;
  EXPECT_EQ(out.find("M_SaveDefaults(): Could not write"), std::string::npos) << out;  // said once, at the start
  EXPECT_NE(out.find("I_ShutDownIO: Shut down input/output."), std::string::npos) << out;
  EXPECT_EQ(Entries(d.path()), before);
}

// A read-only program folder: the start says so before it names the data
// home, writes the command-file template there and runs it from there.
TEST(CommonMistakes, AReadOnlyProgramFolderIsNamedAndItsCommandFileFound) {
  TempDir d, home;
  e2e::WriteBaseWadIfNone(d);
  e2e::PlaceProgram(d.path(), "Zorv3D");
  std::string asuser;
  if (::geteuid() == 0) {
    if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "needs setpriv to run as another user";
    asuser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  ASSERT_EQ(::chmod(home.path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(d.path().c_str(), 0555), 0);
  const std::string outname = "/tmp/zorv-readonly." + std::to_string(::getpid()) + ".out";
  const std::string cmd = "cd '" + d.path() + "' && env XDG_DATA_HOME='" + home.path() +
                          "' ZORV_TEST_EXIT_TIC=5 ZORV_TEST_INPUT_EVENT=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                          asuser + "./Zorv3D -nointro -nosound -nomusic </dev/null >" + outname + " 2>&1";
  const int status = std::system(cmd.c_str());
  ::chmod(d.path().c_str(), 0700);
  const std::string out = ReadFileBytes(outname);
  std::filesystem::remove(outname);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  const std::string real = std::filesystem::canonical(d.path()).string();
  const std::string data = home.path() + "/zorv3d/";
  const size_t said = out.find("The program's folder " + real + " can not be written: its files go below " + data);
  ASSERT_NE(said, std::string::npos) << out;
  EXPECT_NE(out.find("CD-ROM Version: Zorv3D.ini from " + data, said), std::string::npos) << out;
  EXPECT_TRUE(FileExists(data + "Zorv3D.con")) << out;
  EXPECT_NE(out.find("Running command file: " + data + "Zorv3D.con"), std::string::npos) << out;
  EXPECT_EQ(out.find("Command file not found"), std::string::npos) << out;
}

// One mistake, one warning: a text file named as the game's data file, a
// -file that is not there, and a pack named by -pakfile (added once).
TEST(CommonMistakes, EachWrongFileIsWarnedAboutOnce) {
  TempDir d;
  e2e::WriteBaseWadIfNone(d);
  d.write("notes.txt", "not a data file\r\n");
  testsupport::ZipBuilder().stored("hello.txt", "hello").save(d, "extra.pk3");
  const struct {
    const char* args;
    const char* named;  // the file the one warning names; null: no warning about files
  } cases[] = {
      {"-iwad notes.txt", "notes.txt"},
      {"-file missing.wad", "missing.wad"},
      {"-pakfile extra.pk3", nullptr},
  };
  for (const auto& c : cases) {
    const e2e::programrun_t r = e2e::RunProgramIn(d, std::string(c.args) + " -nosound -nomusic");
    ASSERT_EQ(r.code, 0) << c.args << r.out << r.err;
    int about = 0;
    for (const std::string& l : r.lines)
      if (l.rfind("I_Warning", 0) == 0 && (l.find("notes.txt") != std::string::npos ||
                                           l.find("missing.wad") != std::string::npos ||
                                           l.find("extra.pk3") != std::string::npos))
        about++;
    EXPECT_EQ(about, c.named ? 1 : 0) << c.args << "\n" << r.out;
    if (c.named) {
      EXPECT_NE(r.out.find(c.named), std::string::npos) << c.args;
    }
  }
}

// The OpenGL program warns about a wrong file as the software one does: a
// file that is no pack (a text file named as the data file, the game's
// container given by itself) is the lump directory's to name, and the pack
// file system is not asked; no line without the warning prefix follows.
TEST(CommonMistakes, GLZorv3DWarnsAboutAWrongFileAsZorv3DDoes) {
  TempDir d;
  e2e::WriteBaseWadIfNone(d);
  d.write("notes.txt", "not a data file\r\n");
  d.write("loose.zvd", testsupport::ZvdContainer(1, 0x2A, {{"LOOSELMP", "loose"}, {"E", ""}}).text());
  const struct {
    const char* args;
    const char* named;  // the file
    size_t warnings;    // how many warnings name it
  } cases[] = {
      {"-iwad notes.txt", "notes.txt", 1},
      {"loose.zvd", "loose.zvd", 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> said[2];
    for (int gl = 0; gl < 2; gl++) {
      const char* program = gl ? "GLZorv3D" : "Zorv3D";
      const e2e::programrun_t r = e2e::RunProgramIn(d, std::string(c.args) + " -nosound -nomusic", "", program);
      ASSERT_EQ(r.code, 0) << program << " " << c.args << "\n" << r.out << r.err;
      for (const std::string& l : r.lines)
        if ((l.rfind("I_Warning", 0) == 0 && l.find(c.named) != std::string::npos) ||
            l.find("Can not add") != std::string::npos)
          said[gl].push_back(l);
    }
    EXPECT_EQ(said[0].size(), c.warnings) << c.args;
    EXPECT_EQ(said[1], said[0]) << c.args;
  }
}

TEST(CommonMistakes, FallbackFolderPathsArePrintedAsOnDisk) {
  TempDir d;
  e2e::WriteBaseWadIfNone(d);
  const e2e::programrun_t r = e2e::RunProgramIn(d, "-cdrom", "XDG_DATA_HOME=" + d.path() + "/xdg");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::string home = d.path() + "/xdg/zorv3d/";
  EXPECT_TRUE(e2e::LinesInOrder(
      r.lines,
      {"CD-ROM Version: Zorv3D.ini from " + home, " error output to: " + home + "DATA/LOGS/Zorv3D32_stderr.txt",
       " debug output to: " + home + "DATA/LOGS/Zorv3D32_debug.txt",
       " standard output to: " + home + "DATA/LOGS/Zorv3D32_stdout.txt"},
      true))
      << r.out;
  for (const std::string& line : r.lines) {
    if (line.find(d.path()) == std::string::npos) continue;
    EXPECT_EQ(line.find('\\'), std::string::npos) << line;
  }
  EXPECT_TRUE(FileExists(home + "DATA/LOGS/Zorv3D32_stdout.txt"));
}

TEST(CommonMistakes, StopSignalAtTheDataFilePromptEndsInOrder) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
    TempDir d;
    e2e::WriteBaseWadIfNone(d);
    // A setting of the last run must survive the interrupted one.
    d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\nscreenblocks=7\r\n");
    bool signalled = false;
    // A data file named and missing is asked for (the folder's WAD stands in
    // for the default name without a prompt).
    const e2e::terminalrun_t t = e2e::RunOnTerminal(d, {"-izvd", "missing.zvd"}, [&](const std::string& out, int, pid_t pid) {
      if (signalled || out.find("empty to cancel): ") == std::string::npos) return;
      signalled = ::kill(pid, sig) == 0;
    });
    EXPECT_TRUE(signalled) << t.out;
    ASSERT_TRUE(WIFEXITED(t.status)) << t.out;
    EXPECT_EQ(WEXITSTATUS(t.status), 128 + sig) << t.out;
    const std::string name = sig == SIGINT ? "SIGINT" : "SIGTERM";
    EXPECT_NE(t.out.find("I_CheckStopSignal: " + name + " received, shutting down."), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("M_SaveDefaults: Saving defaults."), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("Halt(" + std::to_string(128 + sig) + ")"), std::string::npos) << t.out;
    // The start-up went no further than the prompt.
    EXPECT_EQ(t.out.find("W_Init: Init WADfiles."), std::string::npos) << t.out;
    const std::string ini = ReadFileBytes(d.file("Zorv3D.ini"));
    EXPECT_EQ(ini.rfind("[Zorv3D ver 2.06]\r\n", 0), 0u) << ini;
    EXPECT_NE(ini.find("\r\nscreenblocks=7\r\n"), std::string::npos) << ini;
  }
}
