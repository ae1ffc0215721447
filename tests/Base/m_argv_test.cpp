#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Base/m_argv.h"
#include "support/capture.h"
#include "support/tempdir.h"

using testsupport::TempDir;

namespace {

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    M_ResetArgvForTesting();
    myargv[0] = "ZORV3D";
    myargc = 1;
  }
  void TearDown() override { M_ResetArgvForTesting(); }
  static std::vector<std::string> Args() { return std::vector<std::string>(myargv + 1, myargv + myargc); }
};

TEST_F(CommandLine, CmdFileWordsCommentsAndBlanks) {
  TempDir d;
  std::string f = d.write("Zorv3D.cmd",
                          "-skill 3 // skill for every run\r\n"
                          "// -nomonsters is off\r\n"
                          "  -file   a.wad b.wad  \r\n"
                          "//x -fast\n"
                          "-a\tb\r\n"
                          "\r\n");
  M_ReadCmdFile(f, true);
  // Switches in upper case; other words, which may name host files, as
  // written.
  EXPECT_EQ(Args(), (std::vector<std::string>{"-DEFAULTCMDMARKER", "-SKILL", "3", "-FILE", "a.wad", "b.wad",
                                              "//x", "-FAST", "-A\tB"}));
}

TEST_F(CommandLine, MissingCmdFileBecomesATemplateOnlyWhenAsked) {
  TempDir d;
  M_ReadCmdFile(d.file("none.cmd"), false);
  EXPECT_FALSE(testsupport::FileExists(d.file("none.cmd")));
  M_ReadCmdFile(d.file("Zorv3D.cmd"), true);
  EXPECT_EQ(myargc, 1);
  std::string body = testsupport::ReadFileBytes(d.file("Zorv3D.cmd"));
  EXPECT_EQ(body.substr(0, 131),
            "// Add default command line parameters to this file.\r\n"
            "// These command line parameters will be appended everytime you run Zorv3D.\r\n");
  // The third line is the program's file name in lower case and a blank; read
  // back, it is one more argument after the marker.
  M_ReadCmdFile(d.file("Zorv3D.cmd"), true);
  ASSERT_EQ(myargc, 3);
  EXPECT_EQ(myargv[1], "-DEFAULTCMDMARKER");
  EXPECT_FALSE(myargv[2].empty());
  EXPECT_EQ(body.substr(body.size() - 3), " \r\n");
}

TEST_F(CommandLine, TableHoldsAtMost1025Entries) {
  TempDir d;
  std::string f = d.write("full.cmd", "-one -two -three");
  myargc = MAXARGVS - 2;
  M_ReadCmdFile(f, false);
  EXPECT_EQ(myargc, MAXARGVS);
  EXPECT_EQ(myargv[MAXARGVS - 2], "-DEFAULTCMDMARKER");
  EXPECT_EQ(myargv[MAXARGVS - 1], "-ONE");
  M_ReadCmdFile(f, false);  // no room even for the marker
  EXPECT_EQ(myargc, MAXARGVS);
}

TEST_F(CommandLine, FindParamIgnoresCaseAndRecordsNamesOnce) {
  myargv[1] = "-SKILL";
  myargv[2] = "3";
  myargv[3] = "-WARP";
  myargc = 4;
  EXPECT_EQ(M_FindParam("-skill"), 1);
  EXPECT_EQ(M_FindParam("-SKILL"), 1);
  EXPECT_EQ(M_FindParam("-Warp"), 3);
  EXPECT_EQ(M_FindParam("-nomonsters"), 0);
  // The last entry has no value: callers test index < myargc - 1.
  EXPECT_FALSE(M_FindParam("-warp") < myargc - 1);
  EXPECT_EQ(M_AskedParams(), (std::vector<std::string>{"-skill", "-Warp", "-nomonsters"}));
}

TEST_F(CommandLine, CdromModeWritesBelowTheLocalDataFolder) {
  TempDir d;
  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", d.path().c_str(), 1);
  myargv[1] = "-CDROM";
  myargc = 2;
  EXPECT_TRUE(M_CheckCDRom());
  EXPECT_EQ(M_WritableFileName("Zorv3D.ini"), d.path() + "/zorv3d/Zorv3D.ini");
  EXPECT_TRUE(std::filesystem::is_directory(d.path() + "/zorv3d"));
  // Decided once: the switch going away changes nothing.
  myargc = 1;
  EXPECT_TRUE(M_CheckCDRom());
  if (old)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

}  // namespace

TEST_F(CommandLine, SwitchValueIsNeverTheMarkerNorAnotherSwitch) {
  struct valuecase_t {
    std::vector<std::string> args;
    bool hasvalue;
    std::string value, warning;
  } cases[] = {
      {{"-CONFIG", "A.INI"}, true, "A.INI", ""},
      {{"-LIGHTBOOSTFACTOR", "-5"}, true, "-5", ""},  // a negative number is a value
      {{"-IZVD", ""}, true, "", ""},
      {{"-CONFIG"}, false, "", "I_Warning: M_ParamValue(): Switch -CONFIG has no value and is ignored\r\n"},
      {{"-CONFIG", "-DEFAULTCMDMARKER", "ZORV3D"},
       false,
       "",
       "I_Warning: M_ParamValue(): Switch -CONFIG has no value and is ignored\r\n"},
      {{"-CONFIG", "-DEVPARM"},
       false,
       "",
       "I_Warning: M_ParamValue(): Switch -CONFIG is followed by the switch -DEVPARM instead of a value and is "
       "ignored\r\n"},
  };
  for (const valuecase_t& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "(last)"));
    SetUp();
    for (const std::string& a : c.args) myargv[myargc++] = a;
    PrintCapture out;
    std::string value = "unchanged";
    EXPECT_EQ(M_ParamValue(c.args[0], value), c.hasvalue);
    EXPECT_EQ(value, c.hasvalue ? c.value : "unchanged");
    EXPECT_EQ(out.take(), c.warning);
    // Asked again (by another module), the switch is not reported again.
    M_ParamValue(c.args[0], value);
    EXPECT_EQ(out.take(), "");
  }
  std::string none;
  EXPECT_FALSE(M_ParamValue("-NOTGIVEN", none));
}

// A switch neither known nor asked for is named once, in the order of the
// table; values, negative numbers and the marker of the default-parameter
// file are not switches.
TEST_F(CommandLine, UnknownSwitchesAreNamedOnceEach) {
  for (const char* a : {"-WARP", "1", "-5", "-BOGUS", "-DEFAULTCMDMARKER", "-ASKED", "-.5", "-BOGUS", "-OTHER",
                        "-KNOWN", "file.wad"})
    myargv[myargc++] = a;
  M_FindParam("-asked");  // asked in lower case: the same switch
  const std::vector<std::string_view> known = {"-WARP", "-KNOWN"};
  EXPECT_EQ(M_UnknownParams(known), (std::vector<std::string>{"-BOGUS", "-OTHER"}));
  PrintCapture out;
  M_WarnUnknownParams(known);
  EXPECT_EQ(out.take(),
            "I_Warning: M_WarnUnknownParams(): Unknown switch -BOGUS is ignored\r\n"
            "I_Warning: M_WarnUnknownParams(): Unknown switch -OTHER is ignored\r\n");
}
