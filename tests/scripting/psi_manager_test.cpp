/*
 * Exercises the script manager reached through M(): adding sources and compiled files under ids,
 * compiling them, running them with or without an actor, and linking a map's event handlers.
 * Results are judged from entry fields, return values and the console text gathered in capture.
 * Because capture.take() hands over the text and empties it, a bare call drops what earlier steps
 * printed. Scripts are added first, then compiled, then run by table index. The last tests cover
 * the type check for saved globals and the console command that writes a compiled script to disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "actordef/sc_params.h"
#include "ps_testing.h"
#include "Base/c_con.h"
#include "scripting/psi_actions.h"
#include "actordef/psi_scriptsources.h"
#include "scriptvm/ps_wrapper.h"

namespace {

using pstest::ScriptingTest;
using ManagerTest = ScriptingTest;

// Ids are compared without regard to case, and source and compiled entries share one table. A
// second add under a taken id warns, returns the index of the existing entry and leaves its source
// alone, so "MAP01" and "Map01" both give the index of "map01". An unknown script type gives -1
// instead.
TEST_F(ManagerTest, DuplicateIdsKeepTheFirst) {
  const int32_t a = M().AddNormalSourceFile("map01", "begin Write('first'); end.");
  capture.take();
  EXPECT_EQ(M().AddNormalSourceFile("MAP01", "begin Write('second'); end."), a);
  EXPECT_EQ(capture.take(), "I_Warning: TPSExecManager.AddNormalSourceFile(): Script id=\"MAP01\" already exists.\r\n");
  EXPECT_EQ(M().AddCompiledFile("Map01", "PHPS"), a);
  EXPECT_EQ(capture.take(), "I_Warning: TPSExecManager.AddCompiledFile(): Script id=\"MAP01\" already exists.\r\n");
  EXPECT_EQ(M().Entry(a).source, "begin Write('first'); end.");
  EXPECT_EQ(M().AddSourceFile("X", "", 2), -1);
  EXPECT_EQ(capture.take(), "I_Warning: TPSExecManager.AddSourceFile(): Internal error! Unidentified script type.\r\n");
  EXPECT_EQ(M().IndexOf("global"), 0);
}

// A type 1 source is cut at its section keywords, whatever their case and the spaces around them.
// Text before the first keyword is the interface, the closing END. is dropped, and a banner naming
// the source heads each part. Compiling joins the parts into the script with the id GLOBAL.
TEST_F(ManagerTest, GlobalPartsAssembleIntoOneScriptRunOnlyByItsId) {
  M().AddSourceFile("a.txt",
                    "var g: integer;\r\n  IMPLEMENTATION \r\nprocedure P; begin g := g + 1; end;\r\ninitialization\r\n"
                    "P; WritelnFmt('g=%d', [g]);\r\nEND.\r\n",
                    1);
  EXPECT_EQ(M().InterfaceText(), "// --- \"a.txt\" Interface --- \r\nvar g: integer;\r\n");
  EXPECT_EQ(M().ImplementationText(),
            "// --- \"a.txt\" Implementation --- \r\nprocedure P; begin g := g + 1; end;\r\n");
  EXPECT_EQ(M().InitializationText(), "// --- \"a.txt\" Initialization --- \r\nP; WritelnFmt('g=%d', [g]);\r\n");
  M().CompileAllScripts();
  // No "g=1" appears here: the initialization statements are compiled now but wait until GLOBAL
  // itself is run.
  EXPECT_EQ(capture.take(), " \"GLOBAL\"...success\r\n");
  EXPECT_TRUE(PS_RunScript(nullptr, PS_ScriptIndex("GLOBAL")));
  EXPECT_EQ(capture.take(), "g=1\r\n");
}

TEST_F(ManagerTest, AnEmptyGlobalScriptCompilesAndAMissingCompiledFileFails) {
  PS_AddCompiledScript("DOOR", "nowhere.phout");
  // Adding a compiled file that does not exist is silent; the failure is reported by
  // CompileAllScripts.
  EXPECT_EQ(capture.take(), "");
  M().CompileAllScripts();
  // With no parts added the global source is still a complete program, so entry 0 compiles.
  EXPECT_EQ(M().Entry(0).source, "uses all;\r\nbegin\r\nend.\r\n");
  const std::string out = capture.take();
  EXPECT_NE(out.find(" \"GLOBAL\"...success\r\n"), std::string::npos);
  EXPECT_NE(out.find("I_Warning: TPSExecManager.Add(): Internal error! Can not load script assembly.\r\n"),
            std::string::npos);
  EXPECT_NE(out.find("I_Warning:  \"DOOR\"...failed\r\n"), std::string::npos) << out;
  EXPECT_FALSE(PS_RunScript(nullptr, PS_ScriptIndex("DOOR")));
  // An index that names no entry gives false, just like an entry that failed to load.
  EXPECT_FALSE(PS_RunScript(nullptr, 99));
}

TEST_F(ManagerTest, ACompileFailureListsTheSourceAndTheMessages) {
  Script("BAD", "begin\r\n  Writeln(nosuch);\r\nend.");
  const std::string out = capture.take();
  // The position counts characters from 1, line breaks included: "begin\r\n" takes 7 and "
  // Writeln(" takes 10, so nosuch starts at 18. The excerpt between << and >> starts at the same
  // place.
  EXPECT_NE(out.find("I_Warning: TPSExecManager.Add(): Can not compile script:\r\n"
                     "I_Warning: 000001: begin\r\nI_Warning: 000002:   Writeln(nosuch);\r\nI_Warning: 000003: end.\r\n"
                     "I_Warning: //---------------------------------------------------------\r\n"
                     "I_Warning:  Pos: 000018 Compiler: "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" <<nosuch);\r\nend.>>\r\n"), std::string::npos) << out;
}

TEST_F(ManagerTest, ARunTimeErrorWarnsAndTheRunGivesFalse) {
  const int32_t i = Script("DIV", "var a: integer; begin a := 0; a := 5 div a; end.");
  capture.take();
  EXPECT_FALSE(PS_RunScript(nullptr, i));
  // Searching backwards from position 0 can match at the front only, which makes this a prefix
  // test; the text after "in" is left open.
  EXPECT_EQ(capture.take().rfind("I_Warning: [Runtime Error] : Division by zero in ", 0), 0u);
  // The current actor must be cleared on the failure path too, or later code would see a stale
  // one.
  EXPECT_EQ(ps_currentactor, nullptr);
}

// A script run from within another leaves the outer run its actor.
TEST_F(ManagerTest, NestedRunsKeepTheOuterActor) {
  pstest::AddProbeRoutines();
  mobj_t outer, inner;
  outer.key = 11;
  inner.key = 22;
  // RunOther runs its script with this actor. The pointer refers to a local, so it is reset before
  // the test ends.
  pstest::otheractor = &inner;
  const int32_t in = Script("INNER", "begin WritelnFmt('inner %u', [CurrentKey]); end.");
  const int32_t out = Script("OUTER", "begin RunOther(" + std::to_string(in) + "); WritelnFmt('outer %u', [CurrentKey]); end.");
  capture.take();
  EXPECT_TRUE(PS_RunScript(&outer, out));
  // The outer line is printed after the nested run has returned, so 11 shows that the actor was
  // put back and not merely cleared.
  EXPECT_EQ(capture.take(), "inner 22\r\nouter 11\r\n");
  EXPECT_EQ(ps_currentactor, nullptr);
  pstest::otheractor = nullptr;
}

TEST_F(ManagerTest, RunScriptParametersAreLookedUpOnce) {
  const int32_t one = Script("ONE", "begin Write('one;'); end.");
  TCustomParamList list("NOPE, ONE");
  mobj_t actor;
  // The flag stops the call before any lookup, so both parameters remain text and can still be
  // resolved once the flag is gone.
  actor.flags2_ex = MF2_EX_DONTRUNSCRIPTS;
  capture.take();
  PS_RunScriptsOfParams(&actor, &list);
  EXPECT_EQ(capture.take(), "");
  EXPECT_FALSE(list.IsNumber(0));
  EXPECT_FALSE(list.IsNumber(1));
  actor.flags2_ex = 0;
  // The first run that gets through replaces each id by its table index, or by -1 when no script
  // has that id.
  PS_RunScriptsOfParams(&actor, &list);
  EXPECT_EQ(capture.take(), "one;");
  EXPECT_TRUE(list.IsNumber(0));
  EXPECT_EQ(list.GetInteger(0), -1);
  EXPECT_EQ(list.GetInteger(1), one);
  // an id added later stays unknown to the parameter that looked for it
  Script("NOPE", "begin Write('nope;'); end.");
  PS_RunScriptsOfParams(&actor, &list);
  EXPECT_EQ(capture.take(), "one;");
}

// A numeric parameter is the id of a script, never an index of the table.
TEST_F(ManagerTest, ANumericScriptIdNamesTheScriptNotATableEntry) {
  // The fillers push script "5" past index 5. A parameter wrongly used as an index would then miss
  // it and not print "five;".
  for (int32_t n = 0; n < 6; n++) Script("FILL" + std::to_string(n), "begin Write('fill;'); end.");
  const int32_t five = Script("5", "begin Write('five;'); end.");
  ASSERT_NE(five, 5);
  TCustomParamList list("5, 77");
  mobj_t actor;
  capture.take();
  // The first pass looks the text up and stores the index in the parameter; the second must use
  // that stored number as an index and not look it up as an id again.
  for (int run = 0; run < 2; run++) {
    PS_RunScriptsOfParams(&actor, &list);
    EXPECT_EQ(capture.take(), "five;") << run;  // and "77" names no script
  }
  EXPECT_EQ(list.GetInteger(0), five);
  EXPECT_EQ(list.GetInteger(1), -1);
}

TEST_F(ManagerTest, MapScriptsComeFromTheTableOrThePacks) {
  std::string compiled;
  ASSERT_TRUE(M().Compiler().CompileScript("procedure OnMapStart; begin Writeln('compiled'); end;", compiled));
  std::string damaged = compiled;
  // XOR with a nonzero value is sure to change the byte, and the length stays the same.
  damaged[damaged.size() - 3] ^= 0x11;
  const std::string source = "procedure OnMapStart; begin Writeln('source'); end;";
  AddPack({{"e1m1.phout", compiled}, {"e1m2.phout", damaged}, {"e1m2.phscript", source}, {"e1m3.phscript", source}});
  struct case_t {
    const char* map;
    const char* out;
  };
  const case_t cases[] = {
      {"E1M1", "compiled\r\n"},  // compiled only: its own entry, then the map executor
      {"E1M2", "source\r\n"},    // a damaged compiled file gives way to the source
      {"E1M3", "source\r\n"},
      {"E1M4", ""},  // nothing: no events, an empty map executor
  };
  // Linking picks the program for the map and so must come before the event. Its own messages are
  // dropped, leaving the output of OnMapStart alone to compare.
  for (const case_t& c : cases) {
    PS_LinkScriptEvents(c.map);
    capture.take();
    PS_EventMapStart();
    EXPECT_EQ(capture.take(), c.out) << c.map;
  }
  // E1M4 was linked last, so an empty executor shows that the program of E1M3 was not left behind.
  EXPECT_FALSE(M().MapExecutor().HasProgram());
  EXPECT_TRUE(M().Entry(M().IndexOf("E1M1")).loaded);
  EXPECT_FALSE(M().Entry(M().IndexOf("E1M1")).hassource);
}

TEST(ManagerTypes, OnlySavableGlobalsAreAccepted) {
  TPSType integer, str, cls, ptr, rec, arr, wchar;
  integer.base = btS32;
  str.base = btString;
  cls.base = btClass;
  cls.name = "!TFoo";
  ptr.base = btPointer;
  ptr.name = "PFoo";
  wchar.base = btWideChar;
  wchar.name = "WideChar";
  rec.base = btRecord;
  rec.name = "TRec";
  rec.fields = {{"a", &integer}, {"p", &ptr}};
  arr.base = btArray;
  arr.name = "TArr";
  arr.elem = &rec;
  struct case_t {
    const TPSType* t;
    std::vector<std::string> problems;
  };
  const std::string prefix = "TPSExecManager.LinkScriptEvents(): Unsupported global variable type ";
  // The check descends into elements and fields: for TArr it goes through TRec, passes the integer
  // a and stops at p, so the message names PFoo and not the array.
  const case_t cases[] = {
      {&integer, {}},
      {&str, {}},
      {&cls, {prefix + "25 (!TFoo)\r\n"}},
      {&wchar, {prefix + "20 (WideChar)\r\n"}},
      {&arr, {prefix + "13 (PFoo)\r\n"}},
  };
  for (const case_t& c : cases) {
    std::vector<std::string> problems;
    EXPECT_EQ(PS_CheckSavableType(c.t, problems), c.problems.empty());
    EXPECT_EQ(problems, c.problems);
  }
  // This type and cls are both classes, so the name alone separates them.
  TPSType actors;
  actors.base = btClass;
  actors.name = "!TActors";
  EXPECT_TRUE(PS_IsEngineObjectType(&actors));
  EXPECT_FALSE(PS_IsEngineObjectType(&cls));
}

TEST_F(ManagerTest, TheCompileCommand) {
  dir.write("a.phscript", "begin Write('hi'); end.");
  dir.write("b.phscript", "begin Write(x); end.");
  const std::string a = dir.file("a.phscript");
  struct case_t {
    std::string src, dst;
    std::string out;
  };
  // The first row lacks both names and reports the source, so that test precedes the one for the
  // output. The A.PHSCRIPT row shows that the two names are compared without regard to case.
  const case_t cases[] = {
      {"", "", "Please specify the source file.\r\n"},
      {a, "", "Please specify the output file.\r\n"},
      {a, dir.file("A.PHSCRIPT"), "Source file and destination file can not be the same.\r\n"},
      {a, "/tmp/x.phout", "I_Warning: CmdCompileScript(): Output file /tmp/x.phout must be a relative name inside "
                          "the current folder.\r\n"},
      {a, "../x.phout", "I_Warning: CmdCompileScript(): Output file ../x.phout must be a relative name inside "
                        "the current folder.\r\n"},
      {dir.file("none.phscript"), "x.phout",
       "I_Warning: CmdCompileScript(): Source file " + dir.file("none.phscript") + " not found.\r\n"},
  };
  for (const case_t& c : cases) {
    capture.take();
    CmdCompileScript(c.src, c.dst);
    EXPECT_EQ(capture.take(), c.out) << c.src << " " << c.dst;
  }
  // from game data (a script's ConsoleCommand) it writes nothing
  C_ExecuteCmdFrom("compile " + a + " out1.phout", true);
  EXPECT_EQ(capture.take(), "I_Warning: compile: refused, the command line comes from game data\r\n");
  EXPECT_FALSE(testsupport::FileExists("out1.phout"));
}

TEST_F(ManagerTest, TheCompileCommandDoesNotWriteThroughALinkOutOfTheFolder) {
  namespace fs = std::filesystem;
  const std::string work = dir.mkdir("work");
  const std::string outside = dir.mkdir("outside");
  dir.mkdir("work/inner");
  const std::string a = dir.write("work/a.phscript", "begin Write('hi'); end.");
  fs::create_directory_symlink(outside, work + "/linkdir");
  fs::create_directory_symlink(work + "/inner", work + "/innerlink");
  // An existence test finds nothing behind this link, yet opening it for writing would create
  // outside/f.phout, so the link's target has to be examined.
  fs::create_symlink(outside + "/f.phout", work + "/f.phout");  // leads nowhere yet
  // Remembers the current folder when constructed and returns to it when destroyed, however the
  // test is left. It must therefore be declared before the change into work.
  struct back_t {
    fs::path to = fs::current_path();
    ~back_t() { fs::current_path(to); }
  } back;
  fs::current_path(work);
  struct case_t {
    const char* out;
    bool written;
    const char* where;
  };
  // What counts is where a link leads: innerlink stays inside work and is accepted. LINKDIR shows
  // that a different case does not get round the test.
  const case_t cases[] = {
      {"linkdir/x.phout", false, "outside/x.phout"},
      {"LINKDIR/y.phout", false, "outside/y.phout"},
      {"f.phout", false, "outside/f.phout"},
      {"innerlink/z.phout", true, "work/inner/z.phout"},
      {"plain.phout", true, "work/plain.phout"},
  };
  for (const case_t& c : cases) {
    capture.take();
    CmdCompileScript(a, c.out);
    const std::string said = capture.take();
    EXPECT_EQ(testsupport::FileExists(dir.file(c.where)), c.written) << c.out;
    if (c.written)
      EXPECT_EQ(said, " \"" + a + "\"...success\r\n") << c.out;
    else
      EXPECT_EQ(said, FormatText("I_Warning: CmdCompileScript(): Output file %s must be a relative name inside the "
                                 "current folder.\r\n",
                                 c.out))
          << c.out;
  }
}

}  // namespace
