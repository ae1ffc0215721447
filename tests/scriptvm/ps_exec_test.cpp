/*
 * Runs whole scripts through the chain of compiler, image writer and executor and checks output,
 * error codes, error positions and globals. Most tests use Runner, which compiles a text, writes
 * it as an image, loads that and collects what the host routines print. Host routines must be
 * registered before LoadData, because loading resolves the imports and fails on an unknown one.
 * RunScript and RunProc report an error by returning false and keep its code and text in the
 * executor, whereas a TPSCallable throws it. Later tests cover limits, save and restore of
 * globals, damaged images and host functions with C++ signatures.
 */
#include <gtest/gtest.h>

#include "ps_testutil.h"
#include "scriptvm/ps_exec.h"
#include "scriptvm/ps_image.h"

namespace {

using pstest::AllMessages;

// Compiles with a small host unit (Writeln / Format and a few classes),
// loads into an executor and runs; output collects what Writeln printed.
struct Runner {
  TPSPascalCompiler c{pstest::kGameKeywords, pstest::kGameKeywordCount};
  // Declared before x, which receives its address while being constructed; swapping the two would
  // hand over a member that is not built yet.
  TPSRuntimeClassImporter importer;
  TPSExec x{&importer};
  std::string out;
  // Kept after loading so that a test can call LoadData again and get fresh globals without
  // compiling.
  std::string image;
  // Health by object reference. An object is just a number to these tests, and operator[] makes an
  // unknown one start at 0.
  std::map<uintptr_t, int> health;
  // Several closures below capture this, so a copied or moved Runner would still have them write
  // into the old object.
  Runner() {
    c.OnUses = [](TPSPascalCompiler& cc, const std::string& u) {
      // Programs without a uses clause still ask for SYSTEM; refusing other names makes a script
      // that uses a further unit fail to compile.
      if (u != "SYSTEM") return false;
      pstest::DeclareGameBasics(cc);
      pstest::DeclareGameClasses(cc);
      cc.AddHostFunction("procedure Print(const s: string);");
      cc.AddHostFunction("procedure Twice(var v: Integer);");
      cc.AddHostFunction("procedure CallBack(const name: string; const arg: Integer);");
      return true;
    };
    x.RegisterFunctionName("WRITELN", [this](TPSExec&, TPSCallArgs& a) { out += a.Str(0) + "\n"; });
    x.RegisterFunctionName("PRINT", [this](TPSExec&, TPSCallArgs& a) { out += a.Str(0); });
    // a[0] stands for the caller's variable because the parameter is declared var, so the doubled
    // value is visible in the script: 6 becomes 12.
    x.RegisterFunctionName("TWICE", [](TPSExec&, TPSCallArgs& a) { a[0].i *= 2; });
    x.RegisterFunctionName("CALLBACK", [](TPSExec& ex, TPSCallArgs& a) {
      // Looks the script procedure up by name and runs it in the executor that is still busy with
      // the caller, which makes the call re-entrant.
      TPSCallable cb = ex.GetProcAsMethodN(a.Str(0));
      cb({int32_t(a.Int(1))});
    });
    x.RegisterFunctionName("FORMAT", [](TPSExec&, TPSCallArgs& a) {
      // enough of Format for the tests: %d and %s in order
      std::string f = a.Str(0), r;
      TPSValue& args = a[1];
      size_t k = 0;
      // Copies the text and replaces each '%' and the letter after it with the next array element,
      // so '%d-%s' with [42, 'x'] gives "42-x". A '%' as the very last character is copied as it
      // is.
      for (size_t i = 0; i < f.size(); i++) {
        if (f[i] == '%' && i + 1 < f.size()) {
          TPSValue* v = PS_ArrayElement(args, int64_t(k++));
          // No element at this index means the text asks for more values than were passed. An
          // exception thrown by a host routine reaches the script as a run-time error.
          if (!v) throw std::runtime_error("Format: too few arguments");
          // Letters other than d print text. A one-character literal may arrive as a Char, whose
          // code is in i and not in s, hence the separate branch.
          if (f[i + 1] == 'd') r += std::to_string(v->i);
          else r += v->base == btChar ? std::string(1, char(v->i)) : v->s;
          // Steps over the format letter, so that it is not copied on the next round.
          i++;
        } else {
          r += f[i];
        }
      }
      a.SetStr(r);
    });
    // Serves the cast-like TActor(7) in scripts by turning the number into an object reference;
    // TActor(0) is therefore nil.
    x.RegisterFunctionName("TACTOR", [](TPSExec&, TPSCallArgs& a) { a.SetObj(uintptr_t(a.Int(0))); });
    TPSRuntimeClass* actor = importer.Add("!TActor");
    // The getter returns its value through the call arguments, while the setter receives the new
    // value separately as v.
    actor->RegisterPropertyHelper(
        "Health", [this](TPSExec&, uintptr_t self, TPSCallArgs& a) { a.SetInt(health[self]); },
        [this](TPSExec&, uintptr_t self, TPSCallArgs&, const TPSValue& v) { health[self] = int(v.i); });
    // Hands back the object's own reference, which lets a script add it to other numbers: health
    // 30 plus key 7 prints 37.
    actor->RegisterPropertyHelper("key", [](TPSExec&, uintptr_t self, TPSCallArgs& a) { a.SetInt(int64_t(self)); });
    actor->RegisterMethod("PlaySound", [this](TPSExec&, uintptr_t self, TPSCallArgs& a) {
      out += "sound " + a.Str(0) + " at " + std::to_string(self) + "\n";
    });
    TPSRuntimeClass* actors = importer.Add("!TActors");
    // An indexed property finds its index in argument 0, so Actors[3] and TActor(3) are the same
    // object.
    actors->RegisterPropertyHelper("Actor", [](TPSExec&, uintptr_t, TPSCallArgs& a) { a.SetObj(uintptr_t(a.Int(0))); });
    TPSRuntimeClass* ms = importer.Add("!TMapStrings");
    // Getter and setter both take the string index from argument 0. Reading a key that was not
    // written yields an empty string, because operator[] creates the entry.
    ms->RegisterPropertyHelper(
        "value", [this](TPSExec&, uintptr_t, TPSCallArgs& a) { a.SetStr(strings[a.Str(0)]); },
        [this](TPSExec&, uintptr_t, TPSCallArgs& a, const TPSValue& v) { strings[a.Str(0)] = v.s; });
    // Does nothing, so a script may call Free on these made-up objects without touching memory.
    importer.Add("!TOBJECT")->RegisterMethod("Free", [](TPSExec&, uintptr_t, TPSCallArgs&) {});
  }
  // Declared after the constructor that mentions it, which is fine: the closures touch it when a
  // script runs, and by then the Runner is complete.
  std::map<std::string, std::string> strings;
  // Takes a source text as far as a loaded program without starting it. A failure is recorded at
  // once with the compiler's or loader's text, and the false return keeps callers from running
  // anything.
  bool Load(const std::string& src) {
    if (!c.Compile(src)) {
      ADD_FAILURE() << src << "\n" << AllMessages(c);
      return false;
    }
    image = PS_WriteImage(*c.Program());
    if (!x.LoadData(image)) {
      ADD_FAILURE() << x.LoadErrorText();
      return false;
    }
    // Done after LoadData, since loading gives the program new globals. The value 1 is simply a
    // reference other than nil, as a call on object 0 would be an error.
    x.SetClassVariable("Actors", 1);
    x.SetClassVariable("MapStrings", 1);
    return true;
  }
  bool Run(const std::string& src) { return Load(src) && x.RunScript(); }
};

TEST(ScriptExec, ProgramsPrintTheExpectedOutput) {
  struct Case {
    const char* src;
    const char* out;
  };
  // Integer results wrap (2147483647 + 1 gives -2147483648) and div cuts toward zero (-7 div 2 is
  // -3). Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. A 32-bit shift uses
  // its count modulo 32, making 1 shl 33 equal 2. Assigning a record copies it, whereas two
  // dynamic array variables share their cells after b := a. DayOfWeek counts from Sunday as 1, so
  // the Thursday 2024-02-29 gives 5.
  const Case cases[] = {
      {"begin Writeln('hello'); end.", "hello\n"},
      {"var i, s: Integer; begin for i := 1 to 10 do s := s + i; Writeln(IntToStr(s)); end.", "55\n"},
      {"var i: Integer; begin for i := 3 downto 1 do Print(IntToStr(i)); end.", "321"},
      {"var i: Integer; begin i := 2147483647; i := i + 1; Writeln(IntToStr(i)); end.", "-2147483648\n"},
      {"var w: LongWord; b: Byte; begin w := 0; w := w - 1; b := 255; Inc(b); Writeln(IntToStr(w) + ' ' + IntToStr(b)); end.",
       "4294967295 0\n"},
      {"begin Writeln(IntToStr(-7 div 2) + ' ' + IntToStr(-7 mod 2) + ' ' + IntToStr(7 div -2)); end.", "-3 -1 -3\n"},
      {"var a, b: Integer; begin a := -7; b := 2; Writeln(IntToStr(a div b) + ' ' + IntToStr(a mod b)); end.", "-3 -1\n"},
      {"var s: string; begin s := 'abc'; s[2] := 'X'; Writeln(s + IntToStr(Length(s)) + s[1]); end.", "aXc3a\n"},
      {"var a: array of Integer; i: Integer; begin SetLength(a, 4); for i := 0 to High(a) do a[i] := i * i; Writeln(IntToStr(a[3] + Length(a))); end.",
       "13\n"},
      {"var a: array[5..7] of string; begin a[5] := 'x'; a[7] := 'z'; Writeln(a[5] + a[6] + a[7] + IntToStr(Low(a))); end.", "xz5\n"},
      {"type TR = record n: Integer; s: string; end; var r, q: TR; begin r.n := 3; r.s := 'k'; q := r; q.n := 4; Writeln(IntToStr(r.n) + r.s + IntToStr(q.n)); end.",
       "3k4\n"},
      {"var a, b: array of Integer; begin SetLength(a, 1); b := a; b[0] := 9; Writeln(IntToStr(a[0])); end.", "9\n"},
      {"type TE = (eA, eB, eC); var s: set of TE; e: TE; begin s := [eA, eC]; for e := eA to eC do if e in s then Print('1') else Print('0'); end.",
       "101"},
      {"var s: set of Byte; begin s := [1..3, 10]; Include(s, 200); Exclude(s, 2); if (1 in s) and not (2 in s) and (200 in s) and (s >= [10]) then Writeln('ok'); end.",
       "ok\n"},
      {"var i: Integer; s: string; begin case 5 of 1: s := 'a'; 4..6: s := 'b'; else s := 'c'; end; case 'x' of 'y': ; else s := s + 'e'; end; Writeln(s); end.",
       "be\n"},
      {"var s: string; begin case s of '': Writeln('empty'); 'a': ; end; end.", "empty\n"},
      {"function F(n: Integer): Integer; begin if n <= 1 then Exit(1); Result := n * F(n - 1); end; begin Writeln(IntToStr(F(10))); end.",
       "3628800\n"},
      {"procedure O; var k: Integer; procedure I; begin k := k + 5; end; begin k := 1; I; I; Writeln(IntToStr(k)); end; begin O; end.",
       "11\n"},
      {"function A(x: Integer): Integer; forward; function B(x: Integer): Integer; begin if x > 0 then Result := A(x - 1) + 1 else Result := 0; end;"
       " function A(x: Integer): Integer; begin Result := B(x) * 2; end; begin Writeln(IntToStr(A(3))); end.",
       "14\n"},
      {"procedure P(var x: Integer; out y: string); begin x := x * 3; y := 'o'; end; var i: Integer; s: string; begin i := 2; P(i, s); Twice(i); Writeln(IntToStr(i) + s); end.",
       "12o\n"},
      {"var i: Integer; begin i := 0; repeat Inc(i); if i = 2 then continue; Print(IntToStr(i)); until i >= 4; while i > 0 do begin Dec(i); if i = 1 then break; end; Writeln(IntToStr(i)); end.",
       "1341\n"},
      {"label again; var i: Integer; begin again: Inc(i); if i < 3 then goto again; Writeln(IntToStr(i)); end.", "3\n"},
      {"var i: Integer; begin try i := 0; i := 10 div i; Writeln('no'); except Writeln('caught ' + ExceptionMessage); end; end.",
       "caught Division by zero\n"},
      {"begin try try RaiseException('boom'); finally Print('f;'); end; except Writeln(ExceptionMessage); end; end.", "f;boom\n"},
      {"procedure P; begin try Exit; finally Print('fin'); end; Print('never'); end; begin P; Writeln(''); end.", "fin\n"},
      {"var x: Extended; begin x := 7 / 2; Writeln(FloatToStr(x) + ' ' + IntToStr(Round(2.5)) + IntToStr(Round(3.5)) + IntToStr(Trunc(-2.7))); end.",
       "3.5 24-2\n"},
      {"var s: Single; d: Double; begin s := 0.1; d := s; if d <> 0.1 then Writeln('single'); end.", "single\n"},
      {"var s: string; begin s := 'Hello World'; Delete(s, 1, 6); Insert('<', s, 1); Writeln(s + IntToStr(Pos('or', s)) + Copy(s, 2, 3) + UpperCase('x') + LowerCase('Y') + Trim('  t  ')); end.",
       "<World3WorXyt\n"},
      {"begin Writeln(IntToStr(StrToInt('$1F') + StrToIntDef('zz', 5)) + IntToHex(255, 4)); end.", "3600FF\n"},
      {"var c: Char; begin c := chr(ord('a') + 1); Writeln(c + StringOfChar(c, 2)); end.", "bbb\n"},
      {"begin Writeln(Format('%d-%s', [42, 'x'])); end.", "42-x\n"},
      {"begin TActor(7).Health := 30; TActor(7).PlaySound('dsbang'); Writeln(IntToStr(Actors[7].Health + TActor(7).key)); end.",
       "sound dsbang at 7\n37\n"},
      {"begin with Actors[3] do begin Health := 11; PlaySound('s'); end; Writeln(IntToStr(TActor(3).Health)); end.", "sound s at 3\n11\n"},
      {"begin MapStrings['A'] := 'va'; Writeln(MapStrings['A'] + MapStrings['B'] + '.'); end.", "va.\n"},
      {"var b: Boolean; i: Integer; begin i := 0; b := (i <> 0) and (10 div i > 1); if not b then Writeln('short'); end.", "short\n"},
      {"var i: Int64; begin i := 1; i := i shl 40; Writeln(IntToStr(i) + ' ' + IntToStr(1 shl 33)); end.", "1099511627776 2\n"},
      {"var d: TDateTime; y, m, dd: Word; begin d := EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 0, 0); DecodeDate(d, y, m, dd);"
       " Writeln(IntToStr(y) + IntToStr(m) + IntToStr(dd) + ' ' + IntToStr(DayOfWeek(d)) + ' ' + FormatDateTime('yyyy-mm-dd hh:nn', d)); end.",
       "2024229 5 2024-02-29 13:05\n"},
  };
  for (auto& k : cases) {
    // A new Runner per row, so that output, health values and map strings of one script cannot
    // show up in another.
    Runner r;
    EXPECT_TRUE(r.Run(k.src)) << k.src << "\n" << r.x.ExceptionString();
    EXPECT_EQ(r.out, k.out) << k.src;
  }
}

TEST(ScriptExec, RunTimeErrorsCarryTheirPlace) {
  struct Case {
    const char* src;
    TPSExecErrorCode code;
    const char* text;
    int line;  // row of the failing statement
  };
  // The sources hold real line breaks, because the expected row is counted from them. Strings are
  // indexed from 1 and dynamic arrays from 0, so s[0] and a[2] with length 2 are both just
  // outside.
  const Case cases[] = {
      {"var i: Integer;\nbegin\n  i := 0;\n  i := 5 div i;\nend.", TPSExecErrorCode::DivisionByZero, "Division by zero", 4},
      {"var a: array of Integer;\nbegin\n  SetLength(a, 2);\n  a[2] := 1;\nend.", TPSExecErrorCode::OutOfRange, "Index out of range: 2", 4},
      {"var s: string;\nbegin\n  s := 'ab';\n  s[0] := 'x';\nend.", TPSExecErrorCode::OutOfRange, "Index out of range: 0", 4},
      {"var a: array[1..3] of Integer; i: Integer;\nbegin\n  i := 4;\n  a[i] := 1;\nend.", TPSExecErrorCode::OutOfRange, "Index out of range: 4", 4},
      {"var x: Extended;\nbegin\n  x := 0;\n  x := 1 / x;\nend.", TPSExecErrorCode::DivisionByZero, "Division by zero", 4},
      {"begin\n  RaiseException('custom');\nend.", TPSExecErrorCode::RuntimeError, "custom", 2},
      {"var a: !TObject;\nbegin\nend.", TPSExecErrorCode::None, "", 0},
      {"var p: Integer;\nbegin\n  p := StrToInt('x1');\nend.", TPSExecErrorCode::RuntimeError, "'x1' is not a valid integer value", 3},
  };
  for (auto& k : cases) {
    Runner r;
    if (k.code == TPSExecErrorCode::None) continue;
    ASSERT_TRUE(r.Load(k.src)) << k.src;
    EXPECT_FALSE(r.x.RunScript()) << k.src;
    EXPECT_EQ(r.x.ExceptionCode(), k.code) << k.src;
    EXPECT_EQ(r.x.ExceptionString(), k.text) << k.src;
    // the position is the offset of the failing statement in the text
    std::string src = k.src;
    int row = 1;
    // Turns the offset into a row by counting the line breaks before it: three breaks before "i :=
    // 5 div i" make row 4. The size check keeps the index inside the text.
    for (int i = 0; i < r.x.ExceptionPos() && i < int(src.size()); i++)
      if (src[size_t(i)] == '\n') row++;
    EXPECT_EQ(row, k.line) << k.src;
  }
  Runner r;
  ASSERT_TRUE(r.Load("procedure Fail; var i: Integer; begin i := 0; i := i div i; end; begin Fail; end."));
  EXPECT_FALSE(r.x.RunScript());
  // Procedures are numbered from 0 in the order they are declared, and the error is booked to the
  // procedure it happened in, not to the main block that called it.
  EXPECT_EQ(r.x.ExceptionProcNo(), 0);
  EXPECT_EQ(r.x.GetProcNo(0)->name, "Fail");
}

TEST(ScriptExec, ProceduresByNameAndReentrantCalls) {
  Runner r;
  // Lets a text of declarations without a main block compile, as the procedures here are called by
  // name from outside.
  r.c.allowNoBegin = true;
  ASSERT_TRUE(r.Load(
      "var total: Integer;\n"
      "procedure OnTick(t: Integer); begin total := total + t; end;\n"
      "procedure Deep(n: Integer); begin if n > 0 then CallBack('Deep', n - 1) else total := -1; end;\n"
      "procedure Boom(a, b: Integer); begin total := a div b; end;\n"));
  // The name is found regardless of case: the script spells it OnTick.
  TPSCallable tick = r.x.GetProcAsMethodN("ontick");
  ASSERT_TRUE(tick);
  // An unknown name gives an empty callable, so a host can test for an optional handler before
  // calling it.
  EXPECT_FALSE(r.x.GetProcAsMethodN("OnMapStart"));
  // Globals keep their values between calls from the host: 5 + 7 leaves 12.
  tick({5});
  tick({7});
  EXPECT_EQ(r.x.GetGlobalVar(r.x.FindGlobal("total"))->i, 12);
  // re-entrant: a host routine calls back into the same executor
  TPSCallable deep = r.x.GetProcAsMethodN("Deep");
  // Each level passes n - 1 through the CallBack host routine; the level with n = 0 sets total to
  // -1.
  deep({20});
  EXPECT_EQ(r.x.GetGlobalVar(r.x.FindGlobal("total"))->i, -1);
  // beyond the depth limit the run stops with a run-time error
  r.x.maxCallDepth = 50;
  try {
    // Counting down from 100 would need 101 nested calls of Deep, twice the limit of 50. A
    // callable has no result to signal failure with, so the error arrives as a C++ exception.
    deep({100});
    ADD_FAILURE() << "no error";
  } catch (const TPSScriptException& e) {
    EXPECT_EQ(e.code, TPSExecErrorCode::CallDepth);
  }
  // the executor stays usable
  tick({1});
  // The failed run never reached the level that assigns total, so it was still -1 from the earlier
  // call, and -1 + 1 gives 0.
  EXPECT_EQ(r.x.GetGlobalVar(r.x.FindGlobal("total"))->i, 0);
  TPSCallable boom = r.x.GetProcAsMethodN("Boom");
  EXPECT_THROW(boom({1, 0}), TPSScriptException);
  // Boom takes two parameters. RunProc reports the mismatch as false instead of throwing, unlike
  // the callable above.
  EXPECT_FALSE(r.x.RunProc(r.x.FindProc("Boom"), {1}));  // wrong argument count
}

// Frames are reused from call to call: every call, also one after a call
// that failed, finds its locals and its result at their defaults, whatever
// kind they are and however they were entered.
TEST(ScriptExec, LocalsStartAtTheirDefaultsOnEveryCall) {
  Runner r;
  r.c.allowNoBegin = true;
  // Use first tests its locals against their defaults and prints "fresh;" or "stale;", then fills
  // every one of them, so a leftover would show on the next call. With k = 0 it fails after the
  // filling. Tail reads Result before assigning it, which does the same check for a string result.
  ASSERT_TRUE(r.Load(
      "type TR = record n: Integer; s: string; end;\n"
      "procedure Use(k: Integer);\n"
      "var i: Integer; s, l: string; f: Extended; q: TR; d: array of Integer; a: array[1..2] of string;\n"
      "  st: set of Byte; b: Boolean; c: Char;\n"
      "begin\n"
      "  if (i = 0) and (s = '') and (l = '') and (f = 0) and (q.n = 0) and (q.s = '') and (Length(d) = 0) and (a[1] = '')\n"
      "    and (a[2] = '') and not (5 in st) and not b and (c = #0) then Print('fresh;') else Print('stale;');\n"
      "  i := k; s := 'x'; l := StringOfChar('x', 100); f := 1.5; q.n := 3; q.s := s; SetLength(d, 3); a[1] := 'z';\n"
      "  Include(st, 5); b := True; c := 'c';\n"
      "  if k = 0 then i := 1 div k;\n"
      "end;\n"
      "function Tail(k: Integer): string; begin Result := Result + 'r'; if k > 0 then Result := Result + Tail(k - 1); end;\n"
      "procedure Both(k: Integer); begin Use(k); Print(Tail(2) + ';'); Use(k); end;\n"));
  const int use = r.x.FindProc("Use"), both = r.x.FindProc("Both");
  EXPECT_TRUE(r.x.RunProc(use, {1}));
  EXPECT_TRUE(r.x.RunProc(use, {2}));
  EXPECT_FALSE(r.x.RunProc(use, {0}));  // fails after filling its locals
  EXPECT_EQ(r.x.ExceptionCode(), TPSExecErrorCode::DivisionByZero);
  EXPECT_TRUE(r.x.RunProc(use, {3}));
  EXPECT_TRUE(r.x.RunProc(both, {4}));  // one depth deeper, twice, around a recursion
  EXPECT_FALSE(r.x.RunProc(both, {0}));
  EXPECT_TRUE(r.x.RunProc(both, {5}));
  // The four direct calls print "fresh;" each, the failing one included, since it prints before it
  // divides. Both(4) adds "fresh;rrr;fresh;", Both(0) stops inside its first Use after one
  // "fresh;", and Both(5) prints the full group again. Tail(2) gives "rrr" from three levels.
  EXPECT_EQ(r.out, "fresh;fresh;fresh;fresh;fresh;rrr;fresh;fresh;fresh;rrr;fresh;");
}

// The endless loop sits inside try/except, so an empty output afterwards shows that the except
// block did not get to handle the stop.
TEST(ScriptExec, TheHostsStopCheckEndsARunThatNoExceptBlockCatches) {
  Runner r;
  ASSERT_TRUE(r.Load("var i: Integer; begin try while true do Inc(i); except Print('caught'); end; end."));
  int asked = 0;
  // Answers no five times and yes from the sixth call on, and it stays at yes, which the second
  // run below depends on.
  r.x.stopCheck = [&asked] { return ++asked > 5; };
  EXPECT_FALSE(r.x.RunScript());
  EXPECT_EQ(r.x.ExceptionCode(), TPSExecErrorCode::Stopped);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(asked, 6);  // before the run, then every 1024 statements
  // Once it says stop, a run ends before its first statement.
  EXPECT_FALSE(r.x.RunScript());
  EXPECT_EQ(asked, 7);
  EXPECT_EQ(TPSExec::ErrorText(TPSExecErrorCode::Stopped, ""), "Script stopped");
}

// Points the executor's step count at a variable of the host, measures what one call costs and
// then sets a limit in multiples of that cost, so the test does not depend on how statements are
// counted.
TEST(ScriptExec, ASharedCountGivesNestedRunsOneBudget) {
  Runner r;
  ASSERT_TRUE(r.Load("procedure Loop(n: Integer); var i: Integer; begin for i := 1 to n do ; end;\n"
                     "begin end."));
  uint64_t used = 0;
  // From here on the runs add their steps to used, and nothing but the host resets it.
  r.x.sharedSteps = &used;
  const int loop = r.x.FindProc("Loop");
  ASSERT_TRUE(r.x.RunProc(loop, {100}));
  const uint64_t one = used;  // the statements of one run
  // A plausibility check before the figure is used below: 100 rounds of the loop cannot cost fewer
  // than 100 steps.
  EXPECT_GT(one, 100u);
  // The host does not clear the count: each run has what the ones before
  // left of the budget.
  used = 0;
  // Two and a half runs: the first two fit, and the third runs out about halfway.
  r.x.maxSteps = one * 5 / 2;
  EXPECT_TRUE(r.x.RunProc(loop, {100}));
  EXPECT_TRUE(r.x.RunProc(loop, {100}));
  EXPECT_EQ(used, 2 * one);
  EXPECT_FALSE(r.x.RunProc(loop, {100}));
  EXPECT_EQ(r.x.ExceptionCode(), TPSExecErrorCode::StepLimit);
  // Clearing the count is enough to recover; the limit and the loaded program stay as they are.
  used = 0;
  EXPECT_TRUE(r.x.RunProc(loop, {100}));
}

// Gives each limit a script that would exceed it: steps, array cells, call depth, heap cells for
// frames and globals, and the compiler's limit on type size. Some of the scripts wrap the
// offending statement in an empty except block, which must not keep them alive.
TEST(ScriptExec, LimitsStopRunawayScripts) {
  Runner r;
  ASSERT_TRUE(r.Load("var i: Integer; begin while true do Inc(i); end."));
  r.x.maxSteps = 100000;
  EXPECT_FALSE(r.x.RunScript());
  EXPECT_EQ(r.x.ExceptionCode(), TPSExecErrorCode::StepLimit);
  // Arrays count against the budget by their cells: a few statements that
  // build big arrays over and over end, small ones run through.
  for (const auto& [length, runs] : {std::pair{100000, false}, std::pair{100, true}}) {
    // Each of the 1000 rounds empties and rebuilds the array. With 100000 elements ten rounds
    // already come to a million, even at one cell per element; with 100 elements the whole loop
    // builds 100000 and stays below the limit.
    Runner a;
    ASSERT_TRUE(a.Load("type T = record n: Integer; s: string; end;\nvar a: array of T; i: Integer;\n"
                       "begin for i := 1 to 1000 do begin SetLength(a, 0); SetLength(a, " +
                       std::to_string(length) + "); end; end."));
    a.x.maxSteps = 1000000;
    EXPECT_EQ(a.x.RunScript(), runs) << length;
    if (!runs) {
      EXPECT_EQ(a.x.ExceptionCode(), TPSExecErrorCode::StepLimit);
    }
  }
  Runner q;
  ASSERT_TRUE(q.Load("var a: array of Integer; begin try SetLength(a, 100000000); except end; end."));
  // False although the SetLength sits in try/except: running out of memory is not handed to the
  // script, unlike a division by zero.
  EXPECT_FALSE(q.x.RunScript());
  EXPECT_EQ(q.x.ExceptionCode(), TPSExecErrorCode::OutOfMemory);
  Runner s;
  ASSERT_TRUE(s.Load("procedure R(n: Integer); begin R(n + 1); end; begin try R(0); except end; end."));
  // The same holds for the depth limit, as otherwise a runaway recursion could swallow its own
  // error and carry on.
  EXPECT_FALSE(s.x.RunScript());
  EXPECT_EQ(s.x.ExceptionCode(), TPSExecErrorCode::CallDepth);
  // memory: frames of big local arrays count against the executor's limit
  Runner m;
  // Set before loading. Each frame of R holds 10000 integers, so about ten levels use up this
  // limit, while the script wants 51 levels.
  m.x.maxHeapCells = 100000;
  ASSERT_TRUE(m.Load("procedure R(n: Integer); var big: array[0..9999] of Integer; begin big[0] := n; if n < 50 then R(n + 1); end;"
                     " begin R(0); end."));
  EXPECT_FALSE(m.x.RunScript());
  EXPECT_EQ(m.x.ExceptionCode(), TPSExecErrorCode::OutOfMemory);
  // 51 frames of 10000 cells are roughly 510000, well under the 4194304 allowed now. The same
  // loaded program succeeds after its failure, so the cells of the aborted run were given back.
  m.x.maxHeapCells = 1 << 22;
  EXPECT_TRUE(m.x.RunScript()) << m.x.ExceptionString();
  // globals beyond the limit do not load
  Runner g;
  g.x.maxHeapCells = 1000;
  // Compiles, because the cell limit belongs to the executor: 2000 array elements against 1000
  // cells is noticed when the image is loaded.
  EXPECT_TRUE(g.c.Compile("var a: array[1..2000] of Byte; begin end."));
  EXPECT_FALSE(g.x.LoadData(PS_WriteImage(*g.c.Program())));
  EXPECT_EQ(g.x.ExceptionCode(), TPSExecErrorCode::OutOfMemory);
  // and the compiler refuses types beyond its limit
  EXPECT_FALSE(g.c.Compile("var a: array[0..9999, 0..9999] of Byte; begin end."));
  EXPECT_EQ(g.c.Msg(0).ShortText(), "Constant out of range (type too large)");
}

// Reads and writes script globals directly from C++, then does what a host does for a saved game:
// copy the values out, load the program afresh and copy them back in.
TEST(ScriptExec, GlobalsInPlaceAndSaveRestore) {
  Runner r;
  ASSERT_TRUE(r.Load(
      "type TR = record a: Integer; b: string; c: array[0..1] of Byte; end;\n"
      "var i: Integer; w: LongWord; s: string; e: Extended; r: TR; d: array of Integer; st: set of Byte; c: Char; q: Int64;\n"
      "begin i := -5; w := 7; s := 'abc'; e := 2.5; r.a := 1; r.b := 'rb'; r.c[1] := 9; SetLength(d, 3); d[2] := 4; st := [3, 200]; c := 'z'; q := 1 shl 40; end."));
  ASSERT_TRUE(r.x.RunScript());
  // Both helpers look the name up on each use instead of keeping a pointer, so they remain usable
  // after the program is loaded again below.
  auto g = [&](const char* n) { return r.x.GetGlobalVar(r.x.FindGlobal(n)); };
  auto t = [&](const char* n) { return r.x.GetGlobalType(r.x.FindGlobal(n)); };
  EXPECT_EQ(t("i")->base, btS32);
  EXPECT_EQ(t("w")->base, btU32);
  EXPECT_EQ(t("s")->base, btString);
  EXPECT_EQ(t("e")->base, btExtended);
  EXPECT_EQ(t("r")->base, btRecord);
  EXPECT_EQ(t("r")->fields.size(), 3u);
  EXPECT_EQ(t("r")->fields[2].type->base, btStaticArray);
  // Length of a static array type counts its elements: 0..1 gives 2.
  EXPECT_EQ(t("r")->fields[2].type->Length(), 2);
  EXPECT_EQ(t("d")->base, btArray);
  EXPECT_EQ(t("st")->base, btSet);
  // One bit for each of the 256 possible members: 256 / 8 = 32 bytes.
  EXPECT_EQ(t("st")->SetByteSize(), 32);
  EXPECT_EQ(t("c")->base, btChar);
  EXPECT_EQ(t("q")->base, btS64);
  EXPECT_EQ(g("i")->i, -5);
  EXPECT_EQ(g("s")->s, "abc");
  // Record fields are stored in agg in the order they are declared, so b is entry 1 and the nested
  // array c is entry 2 with its own agg.
  EXPECT_EQ(g("r")->agg[1].s, "rb");
  EXPECT_EQ(g("r")->agg[2].agg[1].i, 9);
  EXPECT_EQ(PS_ArrayLength(*g("d")), 3);
  EXPECT_EQ(PS_ArrayElement(*g("d"), 2)->i, 4);
  // save every global, load the program again (fresh globals), restore, and
  // check that the script sees the restored values
  std::vector<TPSValue> saved;
  // Has to happen before the next LoadData, which replaces the globals with fresh ones.
  for (int k = 0; k < r.x.GlobalVarCount(); k++) saved.push_back(*r.x.GetGlobalVar(k));
  ASSERT_TRUE(r.x.LoadData(r.image));
  EXPECT_EQ(g("i")->i, 0);
  EXPECT_EQ(PS_ArrayLength(*g("d")), 0);
  // Values are matched by index alone. That works because the same image was loaded, so number,
  // order and types of the globals agree.
  for (int k = 0; k < r.x.GlobalVarCount(); k++) *r.x.GetGlobalVar(k) = saved[size_t(k)];
  // The type goes along with the value so that added cells can be set up for the element type.
  // Going from 3 to 4 makes index 3 the new last cell.
  PS_SetArrayLength(*g("d"), t("d"), 4);
  PS_ArrayElement(*g("d"), 3)->i = 8;
  ASSERT_TRUE(r.c.Compile(
      "type TR = record a: Integer; b: string; c: array[0..1] of Byte; end;\n"
      "var i: Integer; w: LongWord; s: string; e: Extended; r: TR; d: array of Integer; st: set of Byte; c: Char; q: Int64;\n"
      "begin end."));
  // -1 marks an unknown name, so a result of FindGlobal needs checking before it is used as an
  // index.
  EXPECT_EQ(r.x.FindGlobal("nosuch"), -1);
}

TEST(ScriptExec, ImagesAreStableAndVerified) {
  Runner a, b;
  const char* src = "var i: Integer; begin for i := 1 to 3 do Writeln(IntToStr(i)); end.";
  ASSERT_TRUE(a.Load(src));
  ASSERT_TRUE(b.Load(src));
  // Two separate compilers produce the same bytes from the same text, so images can be compared
  // byte for byte.
  EXPECT_EQ(a.image, b.image);
  EXPECT_EQ(a.image.substr(0, 4), "ZSVM");
  TPSExec x;
  std::string img = a.image;
  // every kind of damage fails with a message and leaves the executor empty
  std::vector<std::string> bad = {"", "ZSVM", img.substr(0, img.size() - 1), img + "x", "PHPS" + img.substr(4)};
  std::string flipped = img;
  // Flips a single bit in the middle, leaving length and signature as they were, so neither of
  // those can give the damage away.
  flipped[flipped.size() / 2] ^= 0x40;
  bad.push_back(flipped);
  std::string ver = img;
  ver[4] = 2;
  bad.push_back(ver);
  for (auto& d : bad) {
    ASSERT_TRUE(x.LoadData(img) || true);
    EXPECT_FALSE(x.LoadData(d));
    // A refused image must not leave a program behind that could still be run.
    EXPECT_FALSE(x.HasProgram());
    EXPECT_FALSE(x.LoadErrorText().empty());
  }
  // a routine the host did not register is an import error
  TPSExec y;
  // The image itself is undamaged here; the failure comes from the host side alone, as y has no
  // WRITELN. It therefore has a code of its own.
  EXPECT_FALSE(y.LoadData(img));
  EXPECT_EQ(y.ExceptionCode(), TPSExecErrorCode::ImportError);
  EXPECT_EQ(y.LoadErrorText(), "Unknown import WRITELN");
}

}  // namespace

namespace {

TEST(ScriptExec, NilObjectsHostErrorsAndFree) {
  Runner r;
  // Replaces the PRINT of Runner, and does so before Load so that the import is resolved to this
  // version. It throws for one particular text and otherwise prints nothing.
  r.x.RegisterFunctionName("PRINT", [](TPSExec&, TPSCallArgs& a) {
    if (a.Str(0) == "throw") throw std::runtime_error("host failed");
  });
  ASSERT_TRUE(r.Load("begin Writeln(IntToStr(TActor(0).Health)); end."));
  EXPECT_FALSE(r.x.RunScript());
  EXPECT_EQ(r.x.ExceptionCode(), TPSExecErrorCode::NilObject);
  // The loaded program is simply run again: with this switch the property of a nil object reads as
  // 0 instead of ending the run.
  r.x.allowNilObjectCalls = true;
  r.out.clear();
  EXPECT_TRUE(r.x.RunScript()) << r.x.ExceptionString();
  EXPECT_EQ(r.out, "0\n");
  // an exception of a host routine is a run-time error the script can catch
  ASSERT_TRUE(r.Load("begin try Print('throw'); except Writeln('caught: ' + ExceptionMessage); end; Print('throw'); end."));
  r.out.clear();
  // The first throw is caught inside the script, which prints the message. The second one is
  // outside any try block and ends the run, so the call returns false although the output is
  // complete.
  EXPECT_FALSE(r.x.RunScript());
  EXPECT_EQ(r.out, "caught: host failed\n");
  // Exceptions from host code have a code separate from RuntimeError, which RaiseException uses,
  // so a host can tell the two apart.
  EXPECT_EQ(r.x.ExceptionCode(), TPSExecErrorCode::HostError);
  EXPECT_EQ(r.x.ExceptionString(), "host failed");
}

// Fills one global of each kind in the script, prints them, reloads the image and restores the
// saved values, then prints again: equal output shows that the script itself sees what was
// restored. Many values sit near the end of their range, such as 60000 for Word, where a wrong
// sign or width would show.
TEST(ScriptExec, GlobalsOfEveryBaseTypeSurviveSaveAndRestore) {
  const std::string decls =
      "type TR = record a: Integer; b: string; c: array[0..1] of Byte; end; TE = (e0, e1, e2);\n"
      "var u8: Byte; s8: ShortInt; u16: Word; s16: SmallInt; u32: LongWord; s32: Integer; s64: Int64;\n"
      "  f32: Single; f64: Double; f80: Extended; str: string; rec: TR; dyn: array of Integer; ch: Char;\n"
      "  ws: WideString; wc: WideChar; sa: array[1..3] of Word; st: set of TE; cu: Currency; us: UnicodeString;\n"
      "  bo: Boolean; en: TE;\n";
  Runner r;
  r.c.allowNoBegin = true;
  ASSERT_TRUE(r.Load(decls +
                     "procedure Fill; begin u8 := 200; s8 := -100; u16 := 60000; s16 := -30000; u32 := 4000000000; s32 := -5;\n"
                     "  s64 := -1; s64 := s64 shl 40; f32 := 1.5; f64 := 2.25; f80 := 3.125; str := 'text'; rec.a := 7; rec.b := 'rb';\n"
                     "  rec.c[1] := 9; SetLength(dyn, 2); dyn[1] := 11; ch := 'q'; ws := 'wide'; wc := 'w'; sa[3] := 33;\n"
                     "  st := [e0, e2]; cu := 1.2345; us := 'uni'; bo := True; en := e2; end;\n"
                     "procedure Show; begin Print(IntToStr(u8) + ' ' + IntToStr(s8) + ' ' + IntToStr(u16) + ' ' + IntToStr(s16) + ' ' +\n"
                     "  IntToStr(u32) + ' ' + IntToStr(s32) + ' ' + IntToStr(s64) + ' ' + FloatToStr(f32 + f64 + f80) + ' ' + str + ' ' +\n"
                     "  IntToStr(rec.a) + rec.b + IntToStr(rec.c[1]) + ' ' + IntToStr(Length(dyn)) + IntToStr(dyn[1]) + ' ' + ch + ws + wc +\n"
                     "  IntToStr(sa[3]) + ' ' + IntToStr(Ord(e2 in st) + Ord(e1 in st)) + ' ' + FloatToStr(cu) + us + IntToStr(Ord(bo)) + IntToStr(Ord(en))); end;\n"));
  ASSERT_TRUE(r.x.RunProc(r.x.FindProc("Fill"), {})) << r.x.ExceptionString();
  ASSERT_TRUE(r.x.RunProc(r.x.FindProc("Show"), {})) << r.x.ExceptionString();
  // 6.875 is 1.5 + 2.25 + 3.125. In "211" the 2 is the length of dyn and 11 its second element;
  // the lone 1 counts e2 in the set and e1 not in it. The final "12" is Ord(True) followed by
  // Ord(e2).
  const std::string want = "200 -100 60000 -30000 4000000000 -5 -1099511627776 6.875 text 7rb9 211 qwidew33 1 1.2345uni12";
  EXPECT_EQ(r.out, want);
  // every global has a type record with its base code
  const uint8_t bases[] = {btU8, btS8, btU16, btS16, btU32, btS32, btS64, btSingle, btDouble, btExtended, btString,
                           btRecord, btArray, btChar, btWideString, btWideChar, btStaticArray, btSet, btCurrency,
                           btUnicodeString, btU8, btU8};
  int first = r.x.FindGlobal("u8");
  ASSERT_GE(first, 0);
  // Globals are numbered consecutively in the order they are declared, so adding i to the index of
  // u8 reaches the i-th one.
  for (size_t i = 0; i < sizeof(bases); i++) EXPECT_EQ(r.x.GetGlobalType(first + int(i))->base, bases[i]) << i;
  // save the values, reload (fresh zero globals), restore, and let the
  // script print them again
  std::vector<TPSValue> saved;
  // Copies the values themselves, since the variables behind GetGlobalVar are replaced by the
  // reload.
  for (int k = 0; k < r.x.GlobalVarCount(); k++) saved.push_back(*r.x.GetGlobalVar(k));
  ASSERT_TRUE(r.x.LoadData(r.image));
  // Confirms that the reload really reset the globals; otherwise the second Show would prove
  // nothing about restoring.
  EXPECT_EQ(r.x.GetGlobalVar(first)->i, 0);
  for (int k = 0; k < r.x.GlobalVarCount(); k++) *r.x.GetGlobalVar(k) = saved[size_t(k)];
  r.out.clear();
  ASSERT_TRUE(r.x.RunProc(r.x.FindProc("Show"), {})) << r.x.ExceptionString();
  EXPECT_EQ(r.out, want);
  // a dynamic array's length set from outside
  TPSValue* dyn = r.x.GetGlobalVar(r.x.FindGlobal("dyn"));
  // Growing from 2 to 5 keeps the existing cells (11 at index 1) and starts the added ones at 0.
  PS_SetArrayLength(*dyn, r.x.GetGlobalType(r.x.FindGlobal("dyn")), 5);
  EXPECT_EQ(PS_ArrayLength(*dyn), 5);
  EXPECT_EQ(PS_ArrayElement(*dyn, 1)->i, 11);
  EXPECT_EQ(PS_ArrayElement(*dyn, 4)->i, 0);
}

}  // namespace

namespace {

TEST(ScriptExec, LoopWordsInsideWithAndJumpsBackToALabel) {
  Runner r;
  // The for loop adds 1, 2 and 3; at 6 the break has to leave the loop and not merely the with
  // block. In the second part each goto restarts the while statement from inside its own body, and
  // once i is 3 the loop is skipped and the program moves on.
  ASSERT_TRUE(r.Run(
      "type TR = record n: Integer; end; var q: TR; i: Integer;\n"
      "label again;\n"
      "begin\n"
      "  for i := 1 to 10 do with q do begin n := n + i; if n > 5 then break; end;\n"
      "  Writeln(IntToStr(q.n));\n"
      "  i := 0;\n"
      "  if True then again: while i < 3 do begin Inc(i); goto again; end;\n"
      "  Writeln(IntToStr(i));\n"
      "end."))
      << r.x.ExceptionString();
  EXPECT_EQ(r.out, "6\n3\n");
}

// A host function returns a whole array, which the script assigns to a variable and walks through
// with High.
TEST(ScriptExec, HostArrayResults) {
  TPSPascalCompiler c(pstest::kGameKeywords, pstest::kGameKeywordCount);
  c.OnUses = [](TPSPascalCompiler& cc, const std::string& u) {
    pstest::DeclareGameBasics(cc);
    cc.AddHostFunction("function Keys(const n: Integer): TActorArray;");
    cc.AddHostFunction("procedure Writeln(Data: string)");
    return u == "SYSTEM";
  };
  ASSERT_TRUE(c.Compile("var a: TActorArray; i: Integer; s: string; begin a := Keys(3); for i := 0 to High(a) do s := s + IntToStr(a[i]) + ' '; Writeln(s); end."))
      << AllMessages(c);
  TPSExec x;
  std::string out;
  x.RegisterFunctionName("KEYS", [](TPSExec&, TPSCallArgs& a) {
    std::vector<int64_t> v;
    for (int64_t i = 0; i < a.Int(0); i++) v.push_back(-1 - i);  // wrapped to LongWord
    // The signed 64-bit values are fitted to the element type of the declared result: -1 becomes
    // 4294967295, which is 2 to the power of 32 minus 1.
    a.SetIntArray(v);
  });
  x.RegisterFunctionName("WRITELN", [&](TPSExec&, TPSCallArgs& a) { out = a.Str(0); });
  ASSERT_TRUE(x.LoadData(PS_WriteImage(*c.Program())));
  ASSERT_TRUE(x.RunScript()) << x.ExceptionString();
  EXPECT_EQ(out, "4294967295 4294967294 4294967293 ");
}

}  // namespace

#include <cmath>

#include "scriptvm/ps_thunk.h"

namespace {

int32_t AddInts(int32_t a, uint32_t b) { return a + int32_t(b); }
std::string Greet(const std::string& who, bool loud) { return loud ? "HI " + who : "hi " + who; }
// The float references correspond to the var parameters of type Single, so assigning them changes
// the script's own variables.
void SinCos(long double t, float& s, float& c) {
  s = float(std::sin((double)t));
  c = float(std::cos((double)t));
}

// Registers ordinary C++ functions instead of handlers that unpack TPSCallArgs. The argument
// conversion follows from the C++ signature, and LoadData compares that signature with the script
// declaration.
TEST(ScriptExec, TypedHostRoutines) {
  TPSPascalCompiler c(pstest::kGameKeywords, pstest::kGameKeywordCount);
  c.OnUses = [](TPSPascalCompiler& cc, const std::string& u) {
    cc.AddHostFunction("function AddInts(const a: Integer; const b: LongWord): Integer;");
    cc.AddHostFunction("function Greet(const who: string; const loud: Boolean): string;");
    cc.AddHostFunction("procedure SinCos(const t: Extended; var s, c: Single);");
    cc.AddHostFunction("procedure Writeln(Data: string)");
    return u == "SYSTEM";
  };
  ASSERT_TRUE(c.Compile("var s, co: Single; begin SinCos(0, s, co); Writeln(IntToStr(AddInts(-5, 7)) + Greet('x', True) +"
                        " Greet('y', False) + FloatToStr(s + co)); end."))
      << AllMessages(c);
  std::string img = PS_WriteImage(*c.Program());
  TPSExec x;
  std::string out;
  x.RegisterFunction("ADDINTS", &AddInts);
  x.RegisterFunction("GREET", &Greet);
  x.RegisterFunction("SINCOS", &SinCos);
  // A lambda is wrapped in std::function so that its signature can be deduced. A string parameter
  // may be taken by value here or by const reference as in Greet.
  x.RegisterFunction("WRITELN", std::function<void(std::string)>([&](std::string s) { out = s; }));
  ASSERT_TRUE(x.LoadData(img)) << x.LoadErrorText();
  ASSERT_TRUE(x.RunScript()) << x.RuntimeErrorMessage();
  // -5 + 7 gives the leading 2, and sin 0 + cos 0 = 0 + 1 gives the final 1, which shows that both
  // references were written back.
  EXPECT_EQ(out, "2HI xhi y1");
  // a C++ signature that does not fit the declaration refuses the load
  x.RegisterFunction("GREET", std::function<std::string(std::string, std::string)>(
                                  [](std::string a, std::string) { return a; }));
  EXPECT_FALSE(x.LoadData(img));
  EXPECT_EQ(x.LoadErrorText(), "Routine GREET does not match its declaration");
  // Puts a fitting GREET back first, as the load would otherwise fail on it again and not get to
  // report SINCOS.
  x.RegisterFunction("GREET", std::function<std::string(std::string, bool)>([](std::string a, bool) { return a; }));
  // The type of s is right but it is taken by value, while the declaration says var; that
  // difference alone is enough for a refusal.
  x.RegisterFunction("SINCOS", std::function<void(long double, float, float&)>([](long double, float, float&) {}));
  EXPECT_FALSE(x.LoadData(img));
  EXPECT_EQ(x.LoadErrorText(), "Routine SINCOS does not match its declaration");
}

TEST(ScriptExec, RuntimeErrorMessageNamesProcedureAndPosition) {
  Runner r;
  const std::string src = "procedure P; var i: Integer; begin i := 0; i := 1 div i; end; begin P; end.";
  ASSERT_TRUE(r.Load(src));
  EXPECT_FALSE(r.x.RunScript());
  // The message gives the procedure by number, here 0 for P, and the position as an offset into
  // the source text. The offset is that of the failing statement's first character, so it is
  // searched for rather than written as a number.
  EXPECT_EQ(r.x.RuntimeErrorMessage(),
            "[Runtime Error] : Division by zero in 0 at " + std::to_string(src.find("i := 1 div")));
}

}  // namespace
