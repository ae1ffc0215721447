/*
 * Compiles Pascal scripts and checks the outcome at each stage: the bytes of the wrapped program,
 * the compile-time symbols, the messages with their source positions, and what an executor does
 * when it loads and runs the data. The tests reach one compiler and importer through M(), and
 * output collects in capture, so capture.take() is often called just to drop earlier text before
 * the step being measured. A wrapped program is a magic word, a version, a header length, a text
 * header and then the bare image; several tests take these apart and rejoin them to make altered
 * input.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Base/i_io.h"
#include "Base/sc_tokens.h"
#include "actordef/sc_states.h"
#include "game/psi_overlay.h"
#include "ps_testing.h"
#include "scripting/psi_compiler.h"
#include "scriptvm/ps_image.h"
#include "scriptvm/ps_wrapper.h"

namespace {

using pstest::ScriptingTest;
using CompilerTest = ScriptingTest;

// Cuts the text header out of a wrapped program. Bytes 8 to 11 hold its length, lowest byte first,
// and the text starts at 12. For "Zorv3D\r\nSYSTEM\r\n" the length is 16, so the four bytes are
// 16, 0, 0, 0. Data too short to hold a length gives an empty string.
std::string Header(const std::string& compiled) {
  if (compiled.size() < 12) return "";
  uint32_t n = 0;
  // The cast to uint8_t comes first because char may be signed: a byte of 0x80 or more would
  // otherwise set all the higher bits of n.
  for (int i = 0; i < 4; i++) n |= uint32_t(uint8_t(compiled[8 + size_t(i)])) << (8 * i);
  return compiled.substr(12, n);
}

TEST_F(CompilerTest, TheHeaderNamesTheProductAndTheUnitsUsed) {
  struct case_t {
    const char* source;
    const char* header;
  };
  // SYSTEM is listed even without a uses clause. A unit that brings in others comes after them, so
  // ALL stands last, behind PS_FIXED, PS_GAME and PS_OVERLAY.
  const case_t cases[] = {
      {"begin end.", "Zorv3D\r\nSYSTEM\r\n"},
      {"uses ps_fixed; begin end.", "Zorv3D\r\nSYSTEM\r\nPS_FIXED\r\n"},
      {"uses all; begin end.", "Zorv3D\r\nSYSTEM\r\nPS_FIXED\r\nPS_GAME\r\nPS_OVERLAY\r\nALL\r\n"},
  };
  for (const case_t& c : cases) {
    std::string compiled;
    ASSERT_TRUE(M().Compiler().CompileScript(c.source, compiled)) << c.source;
    // The length 8 is given because the literal holds zero bytes, where a plain C string would
    // end. 0x67 is version 103.
    EXPECT_EQ(compiled.substr(0, 8), std::string("PHPS\x67\0\0\0", 8));
    EXPECT_EQ(Header(compiled), c.header);
    THektExec x(&M().Importer());
    EXPECT_TRUE(x.LoadData(compiled)) << c.source << x.LoadFailure();
  }
}

TEST_F(CompilerTest, SymbolsAndUnknownUnits) {
  const std::string guarded =
      "begin {$IFDEF ZORV3D}Write('z');{$ENDIF} {$IFDEF DEVPARM}Write('d');{$ENDIF} "
      "{$IFDEF HEKT_OR_TARROW}Write('h');{$ENDIF} {$IFDEF OPENGL}Write('g');{$ENDIF} end.";
  std::string compiled;
  for (bool dev : {false, true}) {
    // The flag is on only while Script compiles and is off again before the run, so a 'd' in the
    // output proves that DEVPARM is decided at compile time. Resetting it before the ASSERT also
    // keeps a failure from leaving it on for later tests.
    devparm = dev;
    const int32_t i = Script(dev ? "DEV" : "NODEV", guarded);
    devparm = false;
    ASSERT_TRUE(M().Entry(i).loaded);
    capture.take();
    PS_RunScript(nullptr, i);
    EXPECT_EQ(capture.take(), dev ? "zdh" : "zh");
  }
  EXPECT_FALSE(M().Compiler().CompileScript("uses PS_NOWHERE; begin end.", compiled));
  EXPECT_TRUE(M().Compiler().HasErrors());
}

TEST_F(CompilerTest, CustomStateLabelsDoNotFailAScriptThatUsesAll) {
  // The entries the actor definitions add for custom labels, beside the
  // spelling of a routine that a state list may hold.
  if (!statenames) SC_InitStateNames();
  // The three entries go to the end of the list, so their state numbers are first, first + 1 and
  // first + 2.
  const int32_t first = statenames->Count();
  // Each entry is a comma list of names for one state number. Some cannot be Pascal identifiers
  // ("S_CYCLE-ME0", "CycleThing::..."), and the last entry also holds the name of a routine and a
  // reserved word. None of them may break "uses all" or hide WritelnFmt, which the script calls.
  statenames->Add("S_CYCLETHING0,S_CYCLETHING_AGAIN,CycleThing::S_CYCLETHING_AGAIN");
  statenames->Add("S_CYCLE-ME0,S_CYCLE-ME_FAR,Cycle-Me::S_CYCLE-ME_FAR,S_CYCLEME_FAR");
  statenames->Add("S_WEAPON7_3,S_WEAPON7_AGAIN,WEAPON7::S_WEAPON7_AGAIN,WritelnFmt,Repeat");
  // Takes the added names off again when the test is left, also through a failed ASSERT. The list
  // is global, and the names would otherwise reach the scripts of later tests.
  struct restore_t {
    int32_t count;
    ~restore_t() {
      while (statenames->Count() > count) statenames->Delete(statenames->Count() - 1);
    }
  } restore{first};
  const int32_t i = Script("CYCLE",
                           "uses all; begin WritelnFmt('%d %d %d %d', [S_CYCLETHING_AGAIN - S_CYCLETHING0, "
                           "S_CYCLEME_FAR, S_WEAPON7_AGAIN, S_NULL]); end.");
  ASSERT_TRUE(M().Entry(i).loaded) << capture.take();
  capture.take();
  PS_RunScript(nullptr, i);
  // Two names of one entry have the same number, so their difference is 0; the other two values
  // are the second and third added entries.
  EXPECT_EQ(capture.take(), FormatText("0 %d %d 0\r\n", first + 1, first + 2));
}

TEST_F(CompilerTest, MessagesPointIntoTheSourceAcrossDirectives) {
  struct case_t {
    std::string source;
    int row, col;
    const char* excerpt;  // the source from the message's place on
  };
  // Rows and columns count from 1 in the source as written, with directives and skipped text
  // included. In the second case the error is on row 6 although rows 3 and 4 are left out of the
  // compile; in the third, two blanks and "Write(" put nosuch at column 9.
  const case_t cases[] = {
      {"{$DEFINE FOO}\r\nbegin\r\nx := 1;\r\nend.\r\n", 3, 1, "x := 1;"},
      {"begin\r\n{$IFDEF NOTDEFINED}\r\nWrite('a');\r\nWrite('b');\r\n{$ENDIF}\r\n  y := 2;\r\nend.\r\n", 6, 3,
       "y := 2;"},
      {"{$IFDEF ZORV3D}{$DEFINE BAR}{$ENDIF}\r\n{$IFDEF BAR}\r\nbegin\r\n  Write(nosuch);\r\n{$ENDIF}\r\nend.\r\n", 4, 9,
       "nosuch);"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.source);
    std::string compiled;
    ASSERT_FALSE(M().Compiler().CompileScript(c.source, compiled));
    ASSERT_GE(M().Compiler().MsgCount(), 1);
    const TPSCompilerMessage& m = M().Compiler().Msg(0);
    EXPECT_EQ(m.row, c.row);
    EXPECT_EQ(m.col, c.col);
    // pos counts from 0, unlike row and col: in the first case 15 characters of directive line and
    // 7 of "begin" line give 22. A negative value would turn into a huge size_t and make substr
    // throw, hence the ASSERT.
    ASSERT_GE(m.pos, 0);
    EXPECT_EQ(c.source.substr(size_t(m.pos), std::strlen(c.excerpt)), c.excerpt);
    // The failure's listing quotes the same place.
    capture.take();
    // The listing quotes at most 80 characters from the message's place, between << and >>.
    PS_WarnCompileFailure("", c.source, M().Compiler());
    EXPECT_NE(capture.take().find(" <<" + c.source.substr(size_t(m.pos), 80) + ">>"), std::string::npos);
  }
  // An unknown unit is named.
  std::string compiled;
  ASSERT_FALSE(M().Compiler().CompileScript("uses PS_GAME, PS_NOWHERE;\r\nbegin end.", compiled));
  ASSERT_GE(M().Compiler().MsgCount(), 1);
  EXPECT_EQ(M().Compiler().Msg(0).ShortText(), "Unknown identifier 'PS_NOWHERE'");
}

TEST_F(CompilerTest, ASecondCompilerIsFatal) {
  // The fixture's own compiler is alive here, so constructing another must end in the fatal error.
  EXPECT_EQ(FatalMessageOf([] { THektCompiler again; }),
            "THektCompiler.CreateHektCompiler(): Compiler is already active!");
}

TEST_F(CompilerTest, LoadingRefusesBadDataInOrder) {
  std::string good;
  ASSERT_TRUE(M().Compiler().CompileScript("begin Write('ran'); end.", good));
  // The bare bytecode, without the 12 fixed bytes and the text header. It is wrapped anew below.
  std::string image = good.substr(12 + Header(good).size());
  // Overwrites bytes of the good program in place. The size stays the same, so only the field
  // under test is wrong.
  auto with = [&](size_t at, std::string bytes) {
    std::string d = good;
    d.replace(at, bytes.size(), bytes);
    return d;
  };
  struct case_t {
    const char* what;
    std::string data;
    const char* warning;  // "" for none
  };
  // The offsets are those of the wrapper: 4 is the version, 8 the header length (FF FF 00 00 is
  // 65535, far beyond the data) and 12 the first letter of the product. Only the wrong product
  // prints a warning; the others are refused silently.
  const case_t cases[] = {
      {"three bytes", "PHP", ""},
      {"wrapped but short", "PHPS\x67\0\0\0", ""},
      {"version 102", with(4, std::string("\x66\0\0\0", 4)), ""},
      {"header beyond the data", with(8, std::string("\xFF\xFF\0\0", 4)), ""},
      {"one header line", PS_WrapCompiledScript("Zorv3D", {}, image).substr(0, 12) + "Zorv3D\r\n" + image, ""},
      {"product in lower case", with(12, "zorv3d"),
       "I_Warning: THektExec.LoadData(): Can not load \"zorv3d\" compiled script while playing \"Zorv3D\"\r\n"},
  };
  for (const case_t& c : cases) {
    THektExec x(&M().Importer());
    // The good program is loaded first so that HasProgram below can tell a refusal that keeps it
    // from one that clears the executor.
    ASSERT_TRUE(x.LoadData(good));
    capture.take();
    EXPECT_FALSE(x.LoadData(c.data)) << c.what;
    EXPECT_EQ(capture.take(), c.warning) << c.what;
    // these failures leave the program that was loaded
    EXPECT_TRUE(x.HasProgram()) << c.what;
  }
  // an unknown unit warns and the load goes on
  THektExec x(&M().Importer());
  capture.take();
  EXPECT_TRUE(x.LoadData(PS_WrapCompiledScript("Zorv3D", {"SYSTEM", "PS_MOON"}, image)));
  EXPECT_EQ(capture.take(), "I_Warning: RegisterRTLUnit(): Unknown RTL unit PS_MOON\r\n");
  // plain bytecode gets the SYSTEM routines
  EXPECT_TRUE(x.LoadData(image));
  EXPECT_TRUE(x.RunScript());
  EXPECT_EQ(capture.take(), "ran");
  // a damaged image fails and leaves the executor empty
  std::string bad = image;
  // Flips one bit in the middle of the image. The wrapper is sound, so the load gets as far as
  // reading the image, and unlike the cases above it drops the program that was there.
  bad[bad.size() / 2] ^= 0x40;
  EXPECT_FALSE(x.LoadData(PS_WrapCompiledScript("Zorv3D", {"SYSTEM"}, bad)));
  EXPECT_FALSE(x.HasProgram());
  EXPECT_FALSE(x.LoadFailure().empty());
}

// The engine's objects are bound by name after each load: a compiled
// program that lacks one of them (here renamed in its image) still loads and
// runs, and the other twelve are bound. The script uses all thirteen, so it
// also calls members on the one left nil (legal, it gives the defaults), and
// Free changes nothing.
TEST_F(CompilerTest, AProgramWithoutOneEngineGlobalLoadsWithTheOthersBound) {
  const char* const globals[] = {"MapStrings", "WorldStrings", "MapIntegers", "WorldIntegers", "MapFloats",
                                 "WorldFloats", "Actors", "Vertexes", "Sides", "Lines", "Sectors", "MobjInfo",
                                 "Overlay"};
  PS_InitOverlay();
  std::string compiled;
  ASSERT_TRUE(M().Compiler().CompileScript(
      "uses all; var n: integer; begin\r\n"
      "  MapStrings['s'] := 'x'; WorldStrings['s'] := 'y'; MapIntegers['i'] := 1; WorldIntegers['i'] := 2;\r\n"
      "  MapFloats['f'] := 0.5; WorldFloats['f'] := 1.5; Sectors.Free; Actors.Free;\r\n"
      "  n := Length(Actors.AllActors) + Vertexes.Count + Sides.Count + Lines.Count + Sectors.Count + MobjInfo.Count;\r\n"
      "  Overlay.Clear; Write('ran');\r\n"
      "end.",
      compiled))
      << M().Compiler().Msg(0).ShortText();
  std::vector<std::string> units;
  std::string image, product;
  // Takes the program apart once; the units and the product go back unchanged around each altered
  // image.
  ASSERT_EQ(PS_UnwrapCompiledScript(compiled, kScriptProduct, units, image, product), TPSUnwrapResult::Wrapped);
  for (const char* missing : globals) {
    std::string why;
    // The image is read afresh for each name, because the loop below alters the program and a
    // reused one would collect the renames of earlier rounds.
    auto program = PS_ReadImage(image, why);
    ASSERT_TRUE(program) << why;
    int renamed = 0;
    for (TPSGlobal& g : program->program.globals)
      if (g.name == missing) {
        g.name = "Not" + g.name;
        renamed++;
      }
    // Makes sure the rename hit a global. With no match, the program would still have all its
    // objects and the round would prove nothing.
    ASSERT_EQ(renamed, 1) << missing;
    THektExec x(&M().Importer());
    capture.take();
    ASSERT_TRUE(x.LoadData(PS_WrapCompiledScript(kScriptProduct, units, PS_WriteImage(program->program))))
        << missing << ": " << x.LoadFailure();
    // A missing object is no error, so the load must not print a warning either.
    EXPECT_EQ(capture.take(), "") << missing;
    for (const char* name : globals) {
      const int i = x.FindGlobal(name);
      if (name == missing) {
        EXPECT_EQ(i, -1);
        // The renamed variable is still in the program but no engine object has that name, so it
        // stays nil.
        EXPECT_EQ(x.GetGlobalVar(x.FindGlobal(std::string("Not") + name))->obj, 0u) << name;
      } else {
        ASSERT_GE(i, 0) << name;
        EXPECT_NE(x.GetGlobalVar(i)->obj, 0u) << name << " without " << missing;
      }
    }
    EXPECT_TRUE(x.RunScript()) << missing;
    EXPECT_EQ(capture.take(), "ran") << missing;
  }
}

}  // namespace
