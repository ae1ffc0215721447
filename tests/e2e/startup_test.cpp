// The real programs, started headless in a folder of their own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/e2e_glrun.h"
#include "e2e/e2e_run.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using testsupport::FileExists;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

using runresult_t = e2e::programrun_t;

// Copies the program into the folder (its folder is where it writes) and
// runs it there with the arguments and extra environment settings.
runresult_t RunProgram(const TempDir& dir, const std::string& program, const std::string& args = "",
                       const std::string& env = "") {
  e2e::WriteBaseWadIfNone(dir);
  return e2e::RunProgramIn(dir, args, env, program);
}

const auto InOrder = [](const std::vector<std::string>& lines, const std::vector<std::string>& want) {
  return e2e::LinesInOrder(lines, want);
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string UpperCaseName(const std::string& s) {
  std::string u = s;
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return u;
}

class Startup : public ::testing::TestWithParam<const char*> {};

TEST_P(Startup, NormalRunLogsWritesItsFilesAndEndsWithZero) {
  std::string program = GetParam();
  std::string logname = (program == "GLZorv3D" ? "GLZorv3D32" : "Zorv3D32");
  TempDir d;
  runresult_t r = RunProgram(d, program);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines[0], "Starting Zorv3D version 2.06,  built 2.0.6.0");
  EXPECT_TRUE(InOrder(r.lines, {
                                   "M_InitArgv: Initializing command line parameters.",
                                   UpperCaseName(program),
                                   "M_LoadDefaults: Load system defaults.",
                                   "I_InitializeIO: Initializing input/output streams.",
                                   " error output to: DATA/LOGS/" + logname + "_stderr.txt",
                                   " debug output to: DATA/LOGS/" + logname + "_debug.txt",
                                   " standard output to: DATA/LOGS/" + logname + "_stdout.txt",
                                   "M_Init: Init miscellaneous info.",
                                   "I_DetectCPU: Detecting CPU extensions.",
                                   "I_Init: Setting up machine state.",
                                   "I_DetectOS: Detecting operating system.",
                                   " OS: Linux ",
                                   "---------------------",
                                   "Load time: ",
                                   "---------------------",
                                   "I_Destroy: Game finished.",
                                   "M_SaveDefaults: Saving defaults.",
                                   "D_ShutDown: Shut down hekt engine.",
                                   "I_ShutDownIO: Shut down input/output.",
                                   "Halt(0)",
                               }));
  for (const char* suffix : {"_stderr.txt", "_stdout.txt", "_debug.txt"})
    EXPECT_TRUE(FileExists(d.file("DATA/LOGS/" + logname + suffix))) << suffix;
  std::string ini = ReadFileBytes(d.file("Zorv3D.ini"));
  // The screen size of -1 (the desktop's) was resolved when the screens were
  // made, and the resolved size is what is saved.
  const std::string head = "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\nsoft_screenwidth=";
  EXPECT_EQ(ini.rfind(head, 0), 0u);
  EXPECT_NE(ini.substr(head.size(), 2), "-1");
  for (const char* section : {"[OpenGL]", "[Keyboard]", "[Chat strings]", "[Files]"})
    EXPECT_TRUE(Contains(ini, std::string("\r\n\r\n") + section + "\r\n")) << section;
  // First run: the W, A, S, D layout is saved.
  EXPECT_TRUE(Contains(ini, "\r\nkey_up=119\r\n"));
  std::string lower = program == "GLZorv3D" ? "glzorv3d" : "zorv3d";
  EXPECT_EQ(ReadFileBytes(d.file("Zorv3D.cmd")),
            "// Add default command line parameters to this file.\r\n"
            "// These command line parameters will be appended everytime you run Zorv3D.\r\n" +
                lower + " \r\n");
  EXPECT_FALSE(FileExists(d.file(program + "_stdout.cachedbuffer.txt")));
}

TEST_P(Startup, FatalErrorEndsWithOneAndLogsTheMessage) {
  std::string program = GetParam();
  std::string logname = (program == "GLZorv3D" ? "GLZorv3D32" : "Zorv3D32");
  TempDir d;
  runresult_t r = RunProgram(d, program, "", "'ZORV_TEST_FAULT=error:W_AddFile(): Could not open 100%s.wad'");
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  std::string log = ReadFileBytes(d.file("DATA/LOGS/" + logname + "_stderr.txt"));
  EXPECT_EQ(log, "I_Error: W_AddFile(): Could not open 100%s.wad\r\n");
  // On the terminal the message ends its line.
  EXPECT_TRUE(Contains(r.err, "W_AddFile(): Could not open 100%s.wad\n")) << r.err;
  EXPECT_TRUE(InOrder(r.lines, {"I_Error: W_AddFile(): Could not open 100%s.wad", "I_Destroy: Game finished.",
                                "M_SaveDefaults: Saving defaults.", "Halt(1)"}));
  std::string cache = ReadFileBytes(d.file(program + "_stdout.cachedbuffer.txt"));
  EXPECT_EQ(cache.rfind("Starting Zorv3D version 2.06,  built 2.0.6.0\r\n", 0), 0u);
}

// Under a bare X server (no window manager gives the box the keyboard) the
// fatal error's box is up when one SIGTERM comes: the program still ends,
// through its shut-down, with the fatal error's code.
TEST_P(Startup, OneStopSignalEndsTheProgramWhileTheFatalErrorBoxIsUp) {
  if (!e2e::HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string program = GetParam();
  const std::string errorlog = std::string("DATA/LOGS/") + (program == "GLZorv3D" ? "GLZorv3D32" : "Zorv3D32") + "_stderr.txt";
  TempDir d;
  e2e::WriteBaseWadIfNone(d);
  e2e::PlaceProgram(d.path(), program);
  // The box is the child process that the program's main thread starts once
  // the error is in its log (the video start-up may run a helper process of
  // its own before); a program still there 120 s after the signal is
  // reported and ended. The code is the program's own, taken inside the X
  // session (xvfb-run may end with a failure of its own clean-up). The
  // servers of runs side by side start their search for a free display
  // number apart.
  const std::string script =
      "cd '" + d.path() + "'\n"
      "(env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "
      "'ZORV_TEST_FAULT=error:the data is gone' timeout -s KILL 600 xvfb-run -a -n $((100 + $$ % 500)) -s '-screen 0 1024x768x24' "
      "sh -c './" + program + " -windowed; echo $? >program.code' </dev/null >run.out 2>run.err; echo $? >run.code) &\n"
      "here=$(pwd -P)\n"
      "for i in $(seq 1 1200); do\n"
      "  if grep -q 'I_Error: the data is gone' '" + errorlog + "' 2>/dev/null; then\n"
      "    for p in $(pgrep -x " + program + "); do\n"
      "      if [ \"$(readlink /proc/$p/cwd)\" = \"$here\" ] && [ -n \"$(cat /proc/$p/task/$p/children 2>/dev/null)\" ]; then\n"
      "        echo shown >box; break 2\n"
      "      fi\n"
      "    done\n"
      "  fi\n"
      "  [ -f run.code ] && break; sleep 0.1\n"
      "done\n"
      "[ -f box ] && kill -TERM $p\n"
      "for i in $(seq 1 1200); do [ -f run.code ] && break; sleep 0.1; done\n"
      "if [ ! -f run.code ]; then echo stuck >box; kill -KILL $p; fi\n"
      "wait\n";
  {
    std::ofstream f(d.file("stop.sh"), std::ios::binary);
    f << script;
  }
  ASSERT_EQ(std::system(("bash '" + d.file("stop.sh") + "'").c_str()), 0);
  const std::string out = ReadFileBytes(d.file("run.out"));
  ASSERT_EQ(ReadFileBytes(d.file("box")), "shown\n") << "the box never came up (are the X core fonts installed?)\n" << out;
  EXPECT_EQ(ReadFileBytes(d.file("program.code")), "1\n") << out << ReadFileBytes(d.file("run.err"));
  EXPECT_TRUE(Contains(out, "I_Error: the data is gone")) << out;
  EXPECT_TRUE(Contains(out, "Halt(1)")) << out;
}

INSTANTIATE_TEST_SUITE_P(Programs, Startup, ::testing::Values("Zorv3D", "GLZorv3D"));

TEST(StartupZorv3D, EscapingExceptionIsAFatalError) {
  TempDir d;
  runresult_t r = RunProgram(d, "Zorv3D", "", "'ZORV_TEST_FAULT=exception:bad state'");
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_EQ(ReadFileBytes(d.file("DATA/LOGS/Zorv3D32_stderr.txt")), "I_Error: Unhandled exception: bad state\r\n");
  EXPECT_TRUE(InOrder(r.lines, {"I_Destroy: Game finished.", "Halt(1)"}));
}

TEST(StartupZorv3D, ChangedValueSurvivesTheNextStart) {
  TempDir d;
  ASSERT_EQ(RunProgram(d, "Zorv3D", "-windowed").code, 0);
  EXPECT_TRUE(Contains(ReadFileBytes(d.file("Zorv3D.ini")), "\r\nsoft_fullscreen=2\r\n"));
  std::string ini = ReadFileBytes(d.file("Zorv3D.ini"));
  size_t p = ini.find("\r\nscreenblocks=10\r\n");
  ASSERT_NE(p, std::string::npos);
  ini.replace(p, 19, "\r\nscreenblocks=7\r\n");
  d.write("Zorv3D.ini", ini);
  ASSERT_EQ(RunProgram(d, "Zorv3D").code, 0);
  std::string again = ReadFileBytes(d.file("Zorv3D.ini"));
  EXPECT_TRUE(Contains(again, "\r\nsoft_fullscreen=2\r\n"));
  EXPECT_TRUE(Contains(again, "\r\nscreenblocks=7\r\n"));
  // Not the first run any more: the saved key bindings stay.
  EXPECT_TRUE(Contains(again, "\r\nkey_up=119\r\n"));
}

TEST(StartupZorv3D, DontSaveDefaultsLeavesTheFileAlone) {
  TempDir d;
  const std::string ini = "[Zorv3D ver 2.06]\r\nscreenblocks=6\r\n";
  d.write("Zorv3D.ini", ini);
  runresult_t r = RunProgram(d, "Zorv3D", "-dontsavedefaults");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(ReadFileBytes(d.file("Zorv3D.ini")), ini);
  EXPECT_FALSE(Contains(r.out, "M_SaveDefaults: Saving defaults."));
  EXPECT_TRUE(InOrder(r.lines, {"I_Destroy: Game finished.", "D_ShutDown: Shut down hekt engine.", "Halt(0)"}));
}

TEST(StartupZorv3D, DamagedAndForeignConfigurationFiles) {
  TempDir d;
  // Damaged lines are skipped, unreadable numbers read as 0.
  d.write("Zorv3D.ini", std::string("[Zorv3D ver 2.06]\r\nscreenblocks=abc\r\n\x01\x02garbage\r\nkey_fire\r\n"
                                    "=7\r\ndrawfps=yes\r\nDETAILLEVEL=2\r\nusegamma=2") +
                            std::string("\0\r\nscreenblocks=3\r\n", 18));
  ASSERT_EQ(RunProgram(d, "Zorv3D").code, 0);
  std::string ini = ReadFileBytes(d.file("Zorv3D.ini"));
  EXPECT_TRUE(Contains(ini, "\r\nscreenblocks=0\r\n"));
  EXPECT_TRUE(Contains(ini, "\r\ndetaillevel=2\r\n"));
  EXPECT_TRUE(Contains(ini, "\r\ndrawfps=0\r\n"));
  // The text ends at a zero byte: the value before it counts, the lines
  // after it do not.
  EXPECT_TRUE(Contains(ini, "\r\nusegamma=2\r\n"));
  EXPECT_TRUE(Contains(ini, "\r\nkey_fire=157\r\n"));
  EXPECT_FALSE(Contains(ini, "garbage"));
  // A foreign header: the whole file is ignored and replaced.
  d.write("Zorv3D.ini", "[Other ver 9.99]\r\nscreenblocks=5\r\n");
  ASSERT_EQ(RunProgram(d, "Zorv3D").code, 0);
  ini = ReadFileBytes(d.file("Zorv3D.ini"));
  EXPECT_EQ(ini.rfind("[Zorv3D ver 2.06]\r\n", 0), 0u);
  EXPECT_TRUE(Contains(ini, "\r\nscreenblocks=10\r\n"));
}

TEST(StartupZorv3D, CmdFileSwitchesTakeEffect) {
  TempDir d;
  // -nosingledemo is read only with -playdemo; -bogus by nobody.
  d.write("Zorv3D.cmd", "// my switches\r\n-windowed -debugfile\r\n-devparm // development\r\n-nosingledemo\r\n");
  runresult_t r = RunProgram(d, "Zorv3D", "-nomonsters -bogus");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(InOrder(r.lines, {"ZORV3D -NOMONSTERS -BOGUS -DEFAULTCMDMARKER -WINDOWED -DEBUGFILE -DEVPARM -NOSINGLEDEMO",
                                " debug output to: DATA/LOGS/Zorv3D32_debug0.txt", "Development mode ON."}));
  // The unknown switch is named once, as typed, on the terminal; no other is.
  const std::string warning = "M_WarnUnknownParams(): Unknown switch -bogus is ignored";
  const size_t at = r.out.find(warning);
  EXPECT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(warning, at + 1), std::string::npos);
  EXPECT_EQ(r.out.find("Unknown switch -"), r.out.find("Unknown switch -bogus"));
  EXPECT_TRUE(FileExists(d.file("DATA/LOGS/Zorv3D32_debug0.txt")));
  EXPECT_TRUE(Contains(ReadFileBytes(d.file("Zorv3D.ini")), "\r\nsoft_fullscreen=2\r\n"));
}

TEST(StartupZorv3D, ExistingFilesOnTheCommandLineBecomeFullPaths) {
  TempDir d;
  testsupport::AddRendererLumps(testsupport::WadBuilder().lump("PLAYPAL", std::string(768, '\0'))).lump("E1M1", "").save(d, "a.wad");
  runresult_t r = RunProgram(d, "Zorv3D", "-file a.wad b.wad");
  ASSERT_EQ(r.code, 0) << r.err;
  std::string real = std::filesystem::canonical(d.path()).string();
  EXPECT_TRUE(InOrder(r.lines, {"ZORV3D -FILE " + real + "/a.wad b.wad"}));
}

TEST(StartupZorv3D, ConfigSwitchAndResponseFile) {
  TempDir d;
  d.write("other.ini", "[Zorv3D ver 2.05]\r\nscreenblocks=9\r\n");
  d.write("args.rsp", "-config other.ini\r\n-windowed");
  runresult_t r = RunProgram(d, "Zorv3D", "@nothere.rsp @args.rsp");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(InOrder(r.lines, {"No such response file: nothere.rsp!", "Found response file args.rsp!",
                                " default file: other.ini"}));
  std::string ini = ReadFileBytes(d.file("other.ini"));
  EXPECT_TRUE(Contains(ini, "\r\nscreenblocks=9\r\n"));
  EXPECT_TRUE(Contains(ini, "\r\nsoft_fullscreen=2\r\n"));
  EXPECT_FALSE(FileExists(d.file("Zorv3D.ini")));
}

TEST(StartupZorv3D, CdromModeWritesBelowTheDataHome) {
  TempDir d;
  runresult_t r = RunProgram(d, "Zorv3D", "-cdrom", "XDG_DATA_HOME=" + d.path() + "/xdg");
  ASSERT_EQ(r.code, 0) << r.err;
  std::string home = d.path() + "/xdg/zorv3d/";
  EXPECT_TRUE(InOrder(r.lines, {"CD-ROM Version: Zorv3D.ini from " + home, " error output to: " + home}));
  EXPECT_TRUE(FileExists(home + "Zorv3D.ini"));
  EXPECT_TRUE(FileExists(home + "DATA/LOGS/Zorv3D32_stderr.txt"));
  EXPECT_FALSE(FileExists(d.file("Zorv3D.ini")));
  EXPECT_FALSE(FileExists(d.file("DATA")));
}

TEST(StartupZorv3D, GeometrySwitchMakesTheScreensAndTheOutput) {
  TempDir d;
  runresult_t r = RunProgram(d, "Zorv3D", "-geom 1280x720 -windowed");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(InOrder(r.lines, {"V_Init: allocate screens.", "I_InitGraphics: Initializing directdraw.",
                                "I_Init: Setting up machine state.", "I_ShutDownGraphics: Shut down graphics.",
                                "V_ShutDown: Shut down screens."}));
  // 1280 is one of the widths the stall fix avoids.
  std::string ini = ReadFileBytes(d.file("Zorv3D.ini"));
  EXPECT_TRUE(Contains(ini, "\r\nsoft_screenwidth=1278\r\nsoft_screenheight=720\r\n"));
  EXPECT_TRUE(Contains(ini, "\r\nsoft_fullscreen=2\r\n"));
}

}  // namespace
