/*
 * Tests scripts that import routines from shared libraries, from the setting that allows it to the
 * loading, sharing and release of the library. The fixture builds a small C library with the
 * system compiler and puts it in a pack, and the scripts import from it by name. Most checks
 * compare PS_PAKDllLoadCount, the number of holds on the library, with what the scripts alive at
 * that point should account for. Since allowscriptlibraries is global, a test that needs libraries
 * turns it on before compiling and TearDown turns it off.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "Base/m_defaults.h"
#include "ps_testing.h"
#include "scripting/psi_dll.h"

namespace {

using pstest::ScriptingTest;

class DllTest : public ScriptingTest {
 protected:
  // The setting goes back to off before the base class tears down, so a test that ended early
  // cannot leave libraries allowed for the next one.
  void TearDown() override {
    allowscriptlibraries = false;
    ScriptingTest::TearDown();
  }
  // A shared object built from C here, in a pack as "twice.so".
  bool BuildLibrary() {
    // Twice leaves 7 in errno so that a script can check DllGetLastError; Half writes through a
    // pointer to check a var parameter.
    dir.write("twice.c",
              "#include <errno.h>\n"
              "int Twice(int x) { errno = 7; return 2 * x; }\n"
              "double Half(double x, int* count) { *count += 1; return x / 2; }\n");
    const std::string cmd = "cc -shared -fPIC -o '" + dir.file("twice.so") + "' '" + dir.file("twice.c") + "'";
    // A failed compile returns false, and the callers ASSERT on it, so a machine without a working
    // cc fails these tests.
    if (std::system(cmd.c_str()) != 0) return false;
    // The pack entry is "twice.so" while the scripts ask for "twice.dll": the import has to map
    // one name to the other.
    AddPack({{"twice.so", testsupport::ReadFileBytes(dir.file("twice.so"))}});
    return true;
  }
};

// Prints "42 7 2.50 1": Twice(21) is 42, the error number it left is 7, Half(5, n) is 2.50, and n
// has gone from 0 to 1 because it is read after the call.
const char* const kUser =
    "function Twice(x: integer): integer; external 'Twice@twice.dll cdecl';\r\n"
    "function Half(x: double; var count: integer): double; external 'Half@twice.dll cdecl';\r\n"
    "var n: integer;\r\n"
    "begin WritelnFmt('%d %d %.2f %d', [Twice(21), DllGetLastError, Half(5, n), n]); end.";

TEST_F(DllTest, OffByDefaultAnImportWarnsNamingScriptAndLibrary) {
  ASSERT_TRUE(BuildLibrary());
  const int32_t i = Script("USER", kUser);
  EXPECT_FALSE(M().Entry(i).loaded);
  EXPECT_NE(capture.take().find("I_Warning: Script \"USER\" imports Twice from library \"twice.dll\": script "
                                "libraries are off (setting allowscriptlibraries).\r\n"),
            std::string::npos);
  // The refusal comes before the library is opened, so no hold is left behind.
  EXPECT_EQ(PS_PAKDllLoadCount("twice.so"), 0);
}

TEST_F(DllTest, TwoScriptsShareOneCopyOfAPackLibrary) {
  ASSERT_TRUE(BuildLibrary());
  allowscriptlibraries = true;
  const int32_t a = Script("A", kUser);
  const int32_t b = Script("B", kUser);
  ASSERT_TRUE(M().Entry(a).loaded) << capture.take();
  ASSERT_TRUE(M().Entry(b).loaded);
  // One hold for each script, not for each routine: both scripts import Twice and Half, yet the
  // count is 2 and not 4.
  EXPECT_EQ(PS_PAKDllLoadCount("twice.so"), 2);
  const std::string copy = PS_PAKDllFileName("twice.so");
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(copy[0], '/');
  struct stat st;
  // Checks the directory that holds the copy, the path up to its last slash: only its owner may
  // enter, read or write it.
  ASSERT_EQ(::stat(copy.substr(0, copy.rfind('/')).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  capture.take();
  EXPECT_TRUE(PS_RunScript(nullptr, a));
  EXPECT_EQ(capture.take(), "42 7 2.50 1\r\n");
  // a new map script gives its holds back
  M().Add(M().AddNormalSourceFile("E1M1",
                                  "function Twice(x: integer): integer; external 'Twice@twice.dll cdecl';\r\n"
                                  "procedure OnTick(t: integer); begin WritelnFmt('%d', [Twice(t)]); end;"));
  PS_LinkScriptEvents("E1M1");
  // Two more than before: the new table entry holds the library, and so does the executor that
  // runs the map's events.
  EXPECT_EQ(PS_PAKDllLoadCount("twice.so"), 4);
  PS_EventTick(4);
  EXPECT_EQ(capture.take(), "8\r\n");
  // No script was added for E1M9, so linking it only empties the map executor. Its hold goes and
  // the three table entries keep theirs.
  PS_LinkScriptEvents("E1M9");
  EXPECT_EQ(PS_PAKDllLoadCount("twice.so"), 3);
  EXPECT_FALSE(PS_PAKUnLoadDll("never-loaded"));
}

TEST_F(DllTest, LibraryNamesMustBePlainFileNames) {
  // Libraries are allowed here so that the refusal can only come from the name. The files need not
  // exist.
  allowscriptlibraries = true;
  for (const char* lib : {"../evil.so", "/lib/x.so", "sub/x.so", "x$.so"}) {
    const int32_t i = Script(std::string("L") + lib,
                             std::string("function F: integer; external 'F@") + lib + "';\r\nbegin F; end.");
    EXPECT_FALSE(M().Entry(i).loaded) << lib;
    EXPECT_NE(capture.take().find("a plain file name is expected"), std::string::npos) << lib;
  }
}

// UnloadDll lets the library go; the next call of one of its routines loads
// it again.
TEST_F(DllTest, ACallAfterUnloadDllLoadsTheLibraryAgain) {
  ASSERT_TRUE(BuildLibrary());
  allowscriptlibraries = true;
  const int32_t i = Script("AGAIN",
                           "function Twice(x: integer): integer; external 'Twice@twice.dll cdecl';\r\n"
                           "begin WritelnFmt('%d', [Twice(21)]); UnloadDll('twice.dll'); WritelnFmt('%d', [Twice(5)]); "
                           "end.");
  ASSERT_TRUE(M().Entry(i).loaded) << capture.take();
  EXPECT_EQ(PS_PAKDllLoadCount("twice.so"), 1);
  // Kept before the run, since the script's unload and second call replace the copy.
  const std::string first = PS_PAKDllFileName("twice.so");
  capture.take();
  EXPECT_TRUE(PS_RunScript(nullptr, i));
  EXPECT_EQ(capture.take(), "42\r\n10\r\n");
  // The hold given up by UnloadDll is taken again by the second call, so the count ends where it
  // began.
  EXPECT_EQ(PS_PAKDllLoadCount("twice.so"), 1);
  EXPECT_NE(PS_PAKDllFileName("twice.so"), first);  // a fresh copy
}

// A delayed import loads its library at the first call, not with the
// script; with the setting off that call fails with the warning and the
// game goes on.
TEST_F(DllTest, ADelayedImportLoadsAtItsFirstCall) {
  ASSERT_TRUE(BuildLibrary());
  const char* const source =
      "function Twice(x: integer): integer; external 'Twice@twice.dll cdecl delayload';\r\n"
      "begin Writeln('before'); WritelnFmt('%d', [Twice(4)]); end.";
  // The order matters: after the allowed round the script still holds the library, so the checks
  // for a count of 0 would fail if that round came first.
  for (const bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "libraries allowed" : "libraries off");
    allowscriptlibraries = allowed;
    const int32_t i = Script(allowed ? "DELAYED" : "DELAYEDOFF", source);
    // The script loads even with libraries off, because a delayed import is not looked at until it
    // is called.
    ASSERT_TRUE(M().Entry(i).loaded) << capture.take();
    EXPECT_EQ(PS_PAKDllLoadCount("twice.so"), 0);
    capture.take();
    EXPECT_EQ(PS_RunScript(nullptr, i), allowed);
    const std::string out = capture.take();
    if (allowed) {
      EXPECT_EQ(out, "before\r\n8\r\n");
      EXPECT_EQ(PS_PAKDllLoadCount("twice.so"), 1);
    } else {
      // Finding the text at position 0 makes this a test of the beginning: "before" was printed,
      // so the script ran up to the call and stopped there.
      EXPECT_EQ(out.rfind("before\r\nI_Warning: Script \"DELAYEDOFF\" imports Twice from library \"twice.dll\"", 0), 0u)
          << out;
      EXPECT_EQ(PS_PAKDllLoadCount("twice.so"), 0);
    }
  }
}

}  // namespace
