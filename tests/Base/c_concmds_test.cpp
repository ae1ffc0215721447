// Command files, the automatic commands and the built-in and utility
// commands of the console.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Base/c_cmds.h"
#include "Base/c_con.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "resources/v_screenlinks.h"
#include "game/d_main.h"
#include "platform/i_path.h"
#include "support/capture.h"
#include "support/tempdir.h"

using testsupport::FileExists;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search goes on one character after each hit, so overlapping hits count too: "aa" is found
  // twice in "aaa".
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) n++;
  return n;
}

// Prints its arguments, so a test can read from the captured output how the line was split.
void Cmd_usetest(const std::string& p1, const std::string& p2) { PrintText("usetest:" + p1 + "," + p2 + "\r\n"); }

// Runs in a fresh folder that is the current folder; the console is up and
// its output is captured.
class CommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The folder must be noted before Args makes the test's folder current; TearDown returns to
    // it.
    ASSERT_NE(::getcwd(oldcwd, sizeof oldcwd), nullptr);
    Args({"zorv3d"});
    saved = OutputHook;
    V_InstallScreenLinks();
    C_ClearCommandsForTesting();
    C_Init();
    consoleautoexecpending = false;
    // Capturing starts after C_Init, so the start messages of the console are not in it. TearDown
    // ends it first, before the console stops and the old hook comes back.
    cap = std::make_unique<PrintCapture>();
  }
  void TearDown() override {
    cap.reset();
    C_ShutDown();
    OutputHook = saved;
    C_ClearCommandsForTesting();
    M_ResetArgvForTesting();
    // The name is a global that outlives the test, so the next one must find the usual value.
    autoexecfile = "Zorv3D.con";
    (void)::chdir(oldcwd);
  }
  // M_InitArgv makes the program's folder current; the test's folder is
  // made current again.
  void Args(const std::vector<std::string>& args) {
    // The earlier arguments are cleared first, because a test may call this a second time after
    // SetUp, as the one with the -con switch does.
    M_ResetArgvForTesting();
    M_SetProcessArgs(args);
    M_InitArgv();
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  }
  // Output from before the line is thrown away, so the result holds only what this line printed.
  // fromdata marks it as coming from game data instead of the keyboard.
  std::string Run(const std::string& line, bool fromdata = false) {
    cap->take();
    C_ExecuteCmdFrom(line, fromdata);
    return cap->take();
  }
  char oldcwd[4096];
  TempDir dir;
  outputhook_t saved;
  std::unique_ptr<PrintCapture> cap;
};

TEST_F(CommandsTest, ExecFindsTheConFileAndReportsAMissingOne) {
  dir.write("AUTOEXEC.CON", "printf found it\r\n");
  // The name is given without its extension and in another case; exec has to supply ".con" and
  // match "AUTOEXEC.CON".
  std::string out = Run("exec autoexec");
  EXPECT_TRUE(Has(out, " Running command file: ")) << out;
  EXPECT_TRUE(Has(out, "/AUTOEXEC.CON\r\n")) << out;
  EXPECT_TRUE(Has(out, "found it\r\n")) << out;
  // Found in any case, the file is named as it is on disk.
  dir.write("lower.con", "printf lower\r\n");
  out = Run("exec LOWER");
  EXPECT_TRUE(Has(out, "/lower.con\r\nlower\r\n")) << out;
  EXPECT_EQ(Run("exec nothere"), " Command file not found: nothere\r\n");
  EXPECT_EQ(Run("exec"), "Usage:\r\n exec [command file(*.con)]\r\n");
}

TEST_F(CommandsTest, AFileThatRunsItselfIsWarnedOnceAndFinishes) {
  dir.write("self.con",
            "printf first\r\n"
            "//printf skipped\r\n"
            "// printf skipped too\r\n"
            "\r\n"
            "   exec self   \r\n"
            "printf last\r\n");
  std::string out = Run("exec self.con");
  // The inner exec is refused while the outer run goes on, so "last" is still printed. The warning
  // comes although one name has the extension and the other does not.
  EXPECT_EQ(Count(out, "Recursive calls of con files are not allowed(self)"), 1u) << out;
  EXPECT_TRUE(Has(out, "first\r\n"));
  EXPECT_TRUE(Has(out, "last\r\n"));
  EXPECT_FALSE(Has(out, "skipped"));
  // The finished file has left the list of running files; if it stayed there, a later exec of it
  // would count as recursive.
  EXPECT_EQ(C_RunningFileCount(), 0);
  // Files may run other files.
  dir.write("a.con", "exec b\r\n");
  dir.write("b.con", "printf from b\r\n");
  EXPECT_TRUE(Has(Run("exec a"), "from b\r\n"));
}

TEST_F(CommandsTest, ThePrintAndColormapCommands) {
  EXPECT_EQ(Run("printf"), "\r\n");
  EXPECT_EQ(Run("printf one"), "one\r\n");
  EXPECT_EQ(Run("writeln one two  three"), "one two  three\r\n");
  // Set directly, so the value in the messages is known. 32 is the first number beyond the range
  // and must not change it.
  console_colormap = 5;
  EXPECT_EQ(Run("consolecolormap 32"),
            "Please specify a parameter in range [0..31]\r\nCurrent console colormap: 5\r\n");
  EXPECT_EQ(Run("consolecolormap"), "Please specify a parameter in range [0..31]\r\nCurrent console colormap: 5\r\n");
  EXPECT_EQ(Run("consolecolormap 0"), "");
  EXPECT_EQ(console_colormap, 0);
  // A value other than 0, so that the change made by a word that is no number can be seen.
  console_colormap = 7;
  Run("consolecolormap dark");  // not a number: 0
  EXPECT_EQ(console_colormap, 0);
}

TEST_F(CommandsTest, UseRunsTheMnemonicCommand) {
  C_AddCmd("usetest", Cmd_usetest);
  // "use" joined to its first word gives the command name, "usetest", and the remaining words
  // become that command's arguments.
  EXPECT_EQ(Run("use test a b"), "usetest:a,b\r\n");
  EXPECT_EQ(Run("use nothing"), "nothing mnemonic not found!\r\n");
  std::string list = Run("use");
  EXPECT_TRUE(Has(list, "USE\r\n"));
  EXPECT_TRUE(Has(list, "USETEST\r\n"));
  // Without a word, use lists the names that begin with "use", which are itself and the command
  // added above.
  EXPECT_TRUE(Has(list, "2 total commands.\r\n")) << list;
}

TEST_F(CommandsTest, AutoExecWritesTheTemplateThenRunsFilesAndTheConSwitch) {
  dir.write("extra.con", "printf from the switch\r\n");
  Args({"zorv3d", "-con", "extra.con"});
  // Drops what the start printed, so the checks below see only the automatic run.
  cap->take();
  C_RunAutoExec();
  std::string out = cap->take();
  // The file did not exist, so it is created with two comment lines. Running it prints no text of
  // its own, and the file from the -con switch follows.
  EXPECT_EQ(ReadFileBytes(dir.file("Zorv3D.con")),
            "// Add autoexec console commands in this file.\r\n"
            "// These console commands will be executed everytime you start Zorv3D\r\n");
  EXPECT_TRUE(Has(out, "C_RunAutoExec()\r\n"));
  EXPECT_TRUE(Has(out, "/Zorv3D.con\r\n")) << out;  // named as on disk
  EXPECT_TRUE(Has(out, "from the switch\r\n")) << out;
  // An existing file is left as it is and run.
  dir.write("Zorv3D.con", "printf mine\r\n");
  C_RunAutoExec();
  EXPECT_TRUE(Has(cap->take(), "mine\r\n"));
  EXPECT_EQ(ReadFileBytes(dir.file("Zorv3D.con")), "printf mine\r\n");
}

TEST_F(CommandsTest, AutoExecRunsAtTheTickerAfterTheFirstEventOnly) {
  dir.write("Zorv3D.con", "printf once\r\n");
  I_InvalidatePathCache();  // written behind the resolver's back
  // SetUp switched the automatic run off; this test needs it pending.
  consoleautoexecpending = true;
  C_Ticker();
  EXPECT_EQ(Count(cap->take(), "once\r\n"), 0u) << "no event yet";
  event_t ev;
  ev.type = ev_mouse;
  C_Responder(ev);
  EXPECT_EQ(Count(cap->take(), "once\r\n"), 0u) << "not inside the dispatch";
  C_Ticker();
  C_Responder(ev);
  C_Ticker();
  // The run needs an event first and then a ticker. The second event and ticker add nothing,
  // because the first run ended the pending state.
  EXPECT_EQ(Count(cap->take(), "once\r\n"), 1u);
}

TEST_F(CommandsTest, LinesFromGameDataCannotReachFilesOrPrograms) {
  dir.write("secret.txt", "hidden\r\n");
  // These commands read or write files, list folders or open pages. Each line must be refused
  // before it does so, and the file's text must not show up in the output.
  for (const char* line : {"type secret.txt", "cat secret.txt", "exec secret.txt", "dir *.*", "gotowebpage x",
                           "homepage", "getlatestversion", "savelumptodisk PLAYPAL out"}) {
    std::string out = Run(line, true);
    EXPECT_TRUE(Has(out, "refused, the command line comes from game data")) << line << ": " << out;
    EXPECT_FALSE(Has(out, "hidden")) << line;
  }
  C_AddCmd("zonefiledump", Cmd_zonefiledump);
  EXPECT_TRUE(Has(Run("zonefiledump heap.txt", true), "zonefiledump: refused"));
  // A typed line passes the game-data check, but the path is still tested and the absolute one is
  // turned down.
  EXPECT_TRUE(Has(Run("zonefiledump /tmp/heap.txt"), "outside the program's folders"));
  EXPECT_FALSE(FileExists(dir.file("heap.txt")));
  // AUTOEXEC texts run as game data; printing is harmless.
  cap->take();
  // The text runs line by line: the printf works, the comment is skipped and type is refused, each
  // on its own.
  C_ExecuteText("printf fine\r\n// skipped\r\ntype secret.txt\r\n", true);
  std::string out = cap->take();
  EXPECT_TRUE(Has(out, "fine\r\n"));
  EXPECT_TRUE(Has(out, "type: refused"));
  EXPECT_FALSE(Has(out, "hidden"));
  // The game-data mark ends with the text; if it stayed set, commands typed later would be refused
  // as well.
  EXPECT_FALSE(C_LineFromData());
}

TEST_F(CommandsTest, TypedPathsStayInsideTheProgramsFolders) {
  EXPECT_TRUE(C_IsSafeUserPath("a.con"));
  EXPECT_TRUE(C_IsSafeUserPath("DATA\\LOGS\\x.txt"));
  // Two dots inside a name are ordinary characters; only a path part that is exactly ".." leads
  // upwards.
  EXPECT_TRUE(C_IsSafeUserPath("a..b.con"));
  for (const char* bad : {"", "/etc/passwd", "\\x", "c:\\x", "../x", "DATA/../../x", "a\\..\\..\\b", "..", "~/x"})
    EXPECT_FALSE(C_IsSafeUserPath(bad)) << bad;
  // The check must hold in each command that takes a path, so type, exec and dir are tried in
  // turn.
  EXPECT_TRUE(Has(Run("type /etc/hostname"), "outside the program's folders"));
  EXPECT_TRUE(Has(Run("exec ../x.con"), "outside the program's folders"));
  EXPECT_TRUE(Has(Run("dir ../*"), "outside the program's folders"));
}

TEST_F(CommandsTest, DirAndTypeShowFilesOfTheCurrentFolder) {
  dir.write("one.txt", "line 1\r\nline 2\r\n");
  dir.write("two.txt", "other\n");
  dir.write("sub/three.txt", "deep\r\n");
  std::string out = Run("dir *.txt");
  EXPECT_TRUE(Has(out, "one.txt\r\n"));
  EXPECT_TRUE(Has(out, "two.txt\r\n"));
  // dir lists one folder and does not go down into "sub", while type can reach a file there when
  // its path is given.
  EXPECT_FALSE(Has(out, "three"));
  // Several files are printed one after another in the order named, with nothing between them.
  EXPECT_EQ(Run("type one.txt sub/three.txt"), "line 1\r\nline 2\r\ndeep\r\n");
  EXPECT_EQ(Run("type"), "Please specify the files to display.\r\n");
  std::string cwd = Run("pwd");
  EXPECT_TRUE(Has(cwd, "\r\n"));
  // A size of 2 would be just the line end, so the folder's name must be there too.
  EXPECT_NE(cwd.size(), 2u);
}

TEST_F(CommandsTest, GotoWebPageOpensTheAddressWithTheDesktopHandler) {
  // A stand-in xdg-open that records its argument.
  std::string bin = dir.mkdir("bin");
  // The address is written to a temporary name and then renamed, so the waiting loop cannot find
  // "opened" while it is still empty or half written.
  dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened.tmp\"\n"
                            "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened\"\n");
  ASSERT_EQ(::chmod(dir.file("bin/xdg-open").c_str(), 0755), 0);
  std::string oldpath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The test's folder is put in front of the old search path, so its script is found before an
  // installed one and no browser opens. The old path stays because the script needs mv and
  // dirname.
  setenv("PATH", (bin + ":" + oldpath).c_str(), 1);
  // A local path is turned down with a message and not handed to the desktop.
  EXPECT_TRUE(Has(Run("gotowebpage /etc/passwd"), "gotowebpage: can not open /etc/passwd"));
  Run("homepage");
  // The script may finish after the command returns, so the test looks for its file every 10
  // milliseconds, for about 60 seconds at the longest.
  for (int i = 0; i < 6000 && !FileExists(dir.file("bin/opened")); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  setenv("PATH", oldpath.c_str(), 1);
  EXPECT_EQ(ReadFileBytes(dir.file("bin/opened")), CONSOLE_HOMEPAGE);
}

}  // namespace
