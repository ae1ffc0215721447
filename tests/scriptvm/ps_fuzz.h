// A self-contained mutation loop over the lexer, preprocessor and parser:
// sources are cut, spliced and bit-flipped from a seed corpus and compiled;
// each run must end without a crash, hang or runaway memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ps_testutil.h"
#include "scriptvm/ps_exec.h"
#include "scriptvm/ps_image.h"
#include "scriptvm/ps_preproc.h"

namespace pstest {

// A program that compiles and loads but stops on a run-time error or a limit is counted in
// compiled alone, so compiled can be larger than ran plus refused.
struct FuzzStats {
  uint64_t runs = 0;
  uint64_t compiled = 0;
  uint64_t ran = 0;  // compiled programs that then ran to their end
  uint64_t refused = 0;  // compiled programs whose image the loader refused (a fault)
  // The loader's message, a newline and the preprocessed source of the first refused program,
  // enough to repeat the case by hand.
  std::string firstRefusal;
  double seconds = 0;
  size_t maxInput = 0;
};

// The list is built once and handed out by reference, so the loop can index it on every mutation
// and keep a reference to one seed while it splices.
inline const std::vector<std::string>& FuzzSeeds() {
  static const std::vector<std::string> s = {
      "program p; uses ps_fixed; {$IFDEF X}var a: Integer;{$ENDIF} begin a := FixedMul(1, 2) end.",
      "type TE = (a, b, c); TS = set of TE; TR = record x: array[0..3] of TE; s: TS; end; var r: TR;\n"
      "begin r.s := [a..b]; with r do x[1] := c; case r.x[1] of a: ; b, c: ; else end; end.",
      "function F(n: Integer): Integer; begin if n < 2 then Exit(1); Result := n * F(n - 1) end;\n"
      "var s: string; begin s := 'x''y'#13#10 + IntToStr(F(5)); Writeln(Format('%d', [1, 'a'])); end.",
      "label 1; var i: Integer; begin try for i := 10 downto 0 do begin if i = 3 then break; end; except end;\n"
      "1: repeat Inc(i) until i > $10; while i > 0 do Dec(i); goto 1; end.",
      "begin Actors[1].Target.Health := Lines[2].FrontSector.FloorHeight shl 2 xor -5; MapStrings['A'] := 'b';\n"
      "with Actors[3] do PlaySound('x'); (* c *) { c } // c\n end.",
      "{$I inc.inc} procedure P(var a: array of Integer; const c: array of const; out d: Double); forward;\n"
      "procedure P(var a: array of Integer; const c: array of const; out d: Double); begin d := a[0] / 3.5e2 end; begin end.",
  };
  return s;
}

// Runs a compiled program with every host routine and class member answered
// by a stand-in, under tight limits.
inline bool RunCompiled(const TPSProgram& prog, std::string* refusal = nullptr) {
  // The executor is given the address of imp, so imp is declared first and destroyed last.
  TPSRuntimeClassImporter imp;
  for (const TPSClass* k : prog.classes) {
    TPSRuntimeClass* rc = imp.Add(k->name);
    for (auto& p : k->properties)
      rc->RegisterPropertyHelper(p.name, [](TPSExec&, uintptr_t, TPSCallArgs&) {},
                                 [](TPSExec&, uintptr_t, TPSCallArgs&, const TPSValue&) {});
    for (auto& m : k->methods) {
      // The constructor stub returns 1 as a handle that is not null. No object stands behind it,
      // which works because the other stubs never look at the handle.
      if (m.isConstructor) rc->RegisterConstructor(m.name, [](TPSExec&, TPSCallArgs&) { return uintptr_t(1); });
      else rc->RegisterMethod(m.name, [](TPSExec&, uintptr_t, TPSCallArgs&) {});
    }
  }
  TPSExec ex(&imp);
  // Mutants can loop or grow without end, so these limits bound a run: 20000 steps, 4096 array
  // elements, string length 65536 and 64 nested calls.
  ex.maxSteps = 20000;
  ex.maxArrayLength = 1 << 12;
  ex.maxStringLength = 1 << 16;
  ex.maxCallDepth = 64;
  ex.allowNilObjectCalls = true;
  for (const TPSRegProc* r : prog.imports)
    if (!r->builtin) ex.RegisterFunctionName(r->name, [](TPSExec&, TPSCallArgs&) {});
  // Returning true with an empty routine lets each external import bind. Returning false would
  // make the load fail, and the mutant would be counted as refused.
  ex.OnResolveExternal = [](TPSExec&, const TPSProc&, TPSHostProc& fn) {
    fn = [](TPSExec&, TPSCallArgs&) {};
    return true;
  };
  // False comes back both for a refused load and for a run that fails. Only the refused load
  // writes to refusal, and the caller tells the two apart by that.
  if (!ex.LoadData(PS_WriteImage(prog))) {
    if (refusal) *refusal = ex.LoadErrorText();
    return false;
  }
  return ex.RunScript();
}

inline FuzzStats RunScriptFuzz(uint64_t iterations, uint64_t seed) {
  FuzzStats st;
  // The shifts below turn zero into zero for good, so the + 1 keeps seed 0 from giving a stream of
  // zeros. With one build, a seed repeats the same inputs.
  uint64_t x = seed * 2654435761u + 1;
  auto rnd = [&]() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  static const char* const pieces[] = {"begin", "end", ";", ".", "(", ")", "[", "]", "'", "#", "{", "}", "(*", "*)",
                                       "{$IFDEF X}", "{$ENDIF}", "{$ELSE}", "{$I inc.inc}", "{$DEFINE X}", ":=",
                                       "..", "array of", "record", "case", "of", "with", "do", "goto", "label",
                                       "function", "procedure", "var", "const", "type", "$", "1e", "9999999999999999999999",
                                       "Actors[", "].", "set of", "not", "-", "in", "@", "^", "class", "uses", "nil"};
  auto t0 = std::chrono::steady_clock::now();
  // One compiler serves all iterations, so every Compile has to work whatever the input before it
  // left behind.
  TPSPascalCompiler c(kGameKeywords, kGameKeywordCount);
  // Unit names arrive in upper case. No seed names SYSTEM in a uses clause, yet they call its
  // routines: the compiler asks for it by itself. Any other unit is turned down with false.
  c.OnUses = [](TPSPascalCompiler& cc, const std::string& u) {
    if (u == "SYSTEM") {
      DeclareGameBasics(cc);
      DeclareGameClasses(cc);
      return true;
    }
    if (u == "PS_FIXED") {
      cc.AddHostFunction("function FixedMul(const a, b: fixed_t): fixed_t;");
      return true;
    }
    return false;
  };
  c.EnableDllSupport();
  for (uint64_t it = 0; it < iterations; it++) {
    std::string s = FuzzSeeds()[rnd() % FuzzSeeds().size()];
    int muts = 1 + int(rnd() % 8);
    for (int m = 0; m < muts; m++) {
      // p runs from 0 to the size inclusive, so inserts can also append; the overwrite and erase
      // cases therefore test p < s.size() first.
      size_t p = s.empty() ? 0 : rnd() % (s.size() + 1);
      switch (rnd() % 6) {
        case 0: if (!s.empty() && p < s.size()) s[p] = char(rnd() & 0xFF); break;
        case 1: if (p < s.size()) s.erase(p, 1 + rnd() % 16); break;
        case 2: s.insert(p, pieces[rnd() % (sizeof(pieces) / sizeof(pieces[0]))]); break;
        case 3: {
          const std::string& o = FuzzSeeds()[rnd() % FuzzSeeds().size()];
          size_t q = rnd() % o.size();
          s.insert(p, o.substr(q, rnd() % 64));
          break;
        }
        // The copied piece goes in twice before itself, so "ab" becomes "ababab", which builds
        // repeated and nested constructs.
        case 4: if (s.size() < 4096) { std::string d = s.substr(p, rnd() % 32); s.insert(p, d + d); } break;
        default: s.insert(p, std::string(1 + rnd() % 4, "([{'"[rnd() % 4])); break;
      }
    }
    if (s.size() > st.maxInput) st.maxInput = s.size();
    // A new preprocessor for each input keeps symbols defined by one mutant from reaching the
    // next.
    TPSPreProcessor pp;
    pp.Define("ZORV3D");
    pp.OnNeedFile = [](TPSPreProcessor&, const std::string&, const std::string& n, std::string& t) {
      if (!PS_SameText(n, "inc.inc")) return false;
      // The served text includes its own file again, so ending the recursion is left to the
      // preprocessor.
      t = "const INC = 1; {$I inc.inc}";
      return true;
    };
    pp.OnProcessUnknownDirective = [](TPSPreProcessor&, bool, const std::string&, const std::string&, bool&) {};
    pp.SetMainFile("", s);
    std::string out;
    // Even iterations compile with the switch off and odd ones with it on, so both settings get
    // about half of the inputs.
    c.allowNoBegin = (it & 1) != 0;
    if (pp.PreProcess(out)) {
      if (c.Compile(out)) {
        st.compiled++;
        std::string why;
        if (RunCompiled(*c.Program(), &why)) st.ran++;
        if (!why.empty()) {
          if (!st.refused) st.firstRefusal = why + "\n" + out;
          st.refused++;
        }
      }
      // This runs after failed compiles too, so message positions are also mapped back for broken
      // sources.
      pp.AdjustMessages(c.MutableMessages());
    }
    st.runs++;
  }
  st.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return st;
}

}  // namespace pstest
