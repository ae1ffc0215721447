/*
 * Feeds short Pascal sources to the script compiler and checks what comes out: acceptance or
 * refusal, the first error with its text and position, the typed tree, the imports and the
 * messages. A Game joins a compiler using the game keyword table to a unit handler, which declares
 * the host's types, functions and classes when the compiler asks for a unit. SYSTEM is asked for
 * first, so the script's own units can build on what it declares. Loops over sources make a new
 * Game each time, while tests that reuse a compiler show that one compilation does not disturb the
 * next.
 */
#include <gtest/gtest.h>

#include "ps_fuzz.h"
#include "ps_testutil.h"

namespace {

using pstest::AllMessages;

// The handler keeps a pointer to this object, so a Game has to stay where it was built. In a copy,
// the handler would still record into the first object's list.
struct Game {
  TPSPascalCompiler c{pstest::kGameKeywords, pstest::kGameKeywordCount};
  std::vector<std::string> uses;
  Game() {
    c.OnUses = [this](TPSPascalCompiler& cc, const std::string& u) {
      uses.push_back(u);
      // Unit names arrive in upper case however the script wrote them, so the comparisons are with
      // upper-case text.
      if (u == "SYSTEM") {
        pstest::DeclareGameBasics(cc);
        pstest::DeclareGameClasses(cc);
        return true;
      }
      if (u == "PS_FIXED") {
        // The type fixed_t is already known at this point because it was declared when SYSTEM was
        // asked for.
        cc.AddHostFunction("function FixedMul(const a, b: fixed_t): fixed_t;");
        return true;
      }
      // The handler raises the error for an unknown unit itself, and its false result then makes
      // the compilation fail.
      cc.MakeError(TPSErrorCode::UnknownIdentifier, "");
      return false;
    };
  }
  bool Compile(const std::string& s) { return c.Compile(s); }
  // Passes over warnings and hints, which can come before the error. The pointer leads into the
  // compiler's own message list, which the next compilation empties, so it must be used before
  // then.
  const TPSCompilerMessage* FirstError() const {
    for (auto& m : c.Messages())
      if (m.kind == TPSMessageKind::Error) return &m;
    return nullptr;
  }
};

TEST(ScriptCompiler, ProgramShapes) {
  struct Case {
    const char* src;
    bool noBegin;
    bool ok;
    bool hasMain;
  };
  // A source without a main block passes only when allowNoBegin is set, and then hasMainBlock is
  // false. The "uses all" row is well formed but fails here because this handler knows no unit
  // ALL. The unit form is refused.
  const Case cases[] = {
      {"program X; uses ps_fixed; var i: Integer; begin i := FixedMul(1, 2); end.", false, true, true},
      {"begin end.", false, true, true},
      {"procedure OnTick(t: Integer); begin end;", true, true, false},
      {"procedure OnTick(t: Integer); begin end;", false, false, false},
      {"uses all;\r\nvar a: Integer;\r\nbegin\r\na := 1;\r\nend.\r\n", false, false, false},
      {"var x: Integer;\nprocedure P; begin x := 2; end;\nbegin\nP;\nend.\n", false, true, true},
      {"unit U; interface end.", false, false, false},
  };
  for (auto& c : cases) {
    Game g;
    g.c.allowNoBegin = c.noBegin;
    EXPECT_EQ(g.Compile(c.src), c.ok) << c.src << "\n" << AllMessages(g.c);
    if (c.ok) {
      ASSERT_NE(g.c.Program(), nullptr);
      EXPECT_EQ(g.c.Program()->hasMainBlock, c.hasMain) << c.src;
    } else {
      // A failed compilation leaves no program, so a caller has to check the result before reading
      // the tree.
      EXPECT_EQ(g.c.Program(), nullptr);
    }
  }
}

TEST(ScriptCompiler, UsesCallsTheUnitHandlerInOrder) {
  Game g;
  EXPECT_TRUE(g.Compile("uses PS_Fixed; begin end."));
  // The source names one unit, yet SYSTEM is asked for ahead of it.
  EXPECT_EQ(g.uses, (std::vector<std::string>{"SYSTEM", "PS_FIXED"}));
  Game h;
  EXPECT_FALSE(h.Compile("program p;\nuses ps_fixed, nosuch;\nbegin end."));
  ASSERT_NE(h.FirstError(), nullptr);
  EXPECT_EQ(h.FirstError()->code, TPSErrorCode::UnknownIdentifier);
  // The error stands at the name that the handler refused. Rows and columns count from 1: "uses "
  // fills columns 1 to 5, ps_fixed 6 to 13, then come a comma and a blank, so nosuch starts at 16.
  EXPECT_EQ(h.FirstError()->row, 2);
  EXPECT_EQ(h.FirstError()->col, 16);
}

TEST(ScriptCompiler, ModelScriptsUseTheirOwnTable) {
  TPSPascalCompiler model(pstest::kModelKeywords, pstest::kModelKeywordCount);
  model.OnUses = [](TPSPascalCompiler& cc, const std::string& u) {
    // Returning false is enough to refuse a unit, even when the handler raises no error of its
    // own, as the PS_GAME source below shows.
    if (u != "SYSTEM") return false;
    cc.AddTypeS("GLenum", "longword");
    cc.AddConstant("GL_TRIANGLES", cc.BaseType(btU32))->SetUInt(4);
    cc.AddHostFunction("procedure glBegin(const mode: GLenum);");
    cc.AddHostFunction("procedure SinCosF(const Theta: Extended; var S, C: Single);");
    cc.AddHostFunction("function Sqr(const x: Extended): Extended;");
    return true;
  };
  TPSPascalCompiler game(pstest::kGameKeywords, pstest::kGameKeywordCount);
  // one process, two compilers, two tables
  const std::string src =
      "model cube;\nvar class, program, property: Integer; s, c: Single;\n"
      "begin glBegin(GL_TRIANGLES); SinCosF(Sqr(2), s, c); class := 1; end.";
  // The model table leaves class, program and property as plain names, so they can be variables
  // here, and a source opens with model. The game table refuses this source, and the two lines
  // with "program p" show the reverse.
  EXPECT_TRUE(model.Compile(src)) << AllMessages(model);
  EXPECT_FALSE(game.Compile(src));
  EXPECT_TRUE(game.Compile("program p; begin end."));
  EXPECT_FALSE(model.Compile("program p; begin end."));
  EXPECT_FALSE(model.Compile("model m; uses PS_GAME; begin end."));
  // the host's Sqr shadows the built-in one without a duplicate
  ASSERT_TRUE(model.Compile(src));
  // Starts as false and turns true only for an imported SQR that is not built in, so the check
  // fails if the call went to the built-in routine or if nothing was imported.
  bool hostSqr = false;
  for (auto* r : model.Program()->imports)
    if (r->name == "SQR") hostSqr = !r->builtin;
  EXPECT_TRUE(hostSqr);
}

TEST(ScriptCompiler, TypesAndDeclarations) {
  const char* ok[] = {
      "type TE = (eA, eB, eC); TS = set of TE; var s: TS; e: TE; begin s := [eA, eC]; if eB in s then e := eC; end.",
      "type TR = record a: Integer; b: string; c: array[1..3] of Byte; end; var r: TR; begin r.c[2] := 5; r.b := 'x'; end.",
      "type TA = array of array of Double; var a: TA; begin SetLength(a, 2); SetLength(a[0], 3); a[0][1] := 1; a[1, 0] := 2; end.",
      "type TM = array[0..3, 'a'..'c'] of Char; var m: TM; begin m[3, 'b'] := 'q'; end.",
      "type TB = array[Boolean] of Integer; var b: TB; begin b[True] := High(b) + Low(b); end.",
      "const A = 10; B = A * 2 + $F; C: Extended = 1.5e2; D = 'abc' + 'd'; E = [1, 3..5]; var x: Integer; begin x := B; end.",
      "var i: Int64; w: Word; sm: SmallInt; sh: ShortInt; b: Byte; c: Cardinal; l: LongInt; begin i := w + sm + sh + b + c + l; end.",
      "var s1: Single; d: Double; e: Extended; cu: Currency; begin e := s1 * d + cu; d := s1; end.",
      "var c: Char; wc: WideChar; s: String; ws: WideString; us: UnicodeString; begin s := c + wc; ws := s; us := ws; c := s[1]; end.",
      "var d: TDateTime; y, m, dd: Word; begin d := Now; DecodeDate(d, y, m, dd); end.",
      "var a: TActorArray; b: TLongWordArray; begin a := b; end.",
      "var f: float; r: real; x: fixed_t; an: angle_t; begin f := r; x := an; end.",
      "var n: Extended; begin n := NaN; end.",
  };
  for (const char* s : ok) {
    Game g;
    // Replaces the handler that Game installed, so these sources compile without the host classes
    // and the list of units stays empty.
    g.c.OnUses = [&](TPSPascalCompiler& cc, const std::string& u) {
      pstest::DeclareGameBasics(cc);
      // The language has no literal for a value that is not a number, so the host has to supply it
      // as a constant.
      auto* k = cc.AddConstant("NaN", cc.BaseType(btExtended));
      k->SetExtended(__builtin_nanl(""));
      return u == "SYSTEM";
    };
    EXPECT_TRUE(g.Compile(s)) << s << "\n" << AllMessages(g.c);
  }
}

TEST(ScriptCompiler, TypedTreeForTheCodeGenerator) {
  Game g;
  // ASSERT rather than EXPECT, because Program() is null after a failure and the lines below read
  // through it.
  ASSERT_TRUE(g.Compile(
      "var w: LongWord; i: Integer; s: string;\n"
      "function Twice(const v: Integer): Integer; begin Result := v * 2; end;\n"
      "begin w := w + 1; i := Twice(3) div 2; s := 'n=' + IntToStr(i) end."))
      << AllMessages(g.c);
  const TPSProgram* p = g.c.Program();
  ASSERT_EQ(p->procs.size(), 1u);
  EXPECT_EQ(p->procs[0]->upperName, "TWICE");
  EXPECT_TRUE(p->procs[0]->exported);
  ASSERT_EQ(p->procs[0]->vars.size(), 2u);  // v, Result
  // Parameters take the first slots and Result follows them, so with one parameter it is slot 1.
  EXPECT_EQ(p->procs[0]->resultSlot, 1);
  // host globals first, then the script's
  ASSERT_GE(p->globals.size(), 7u);
  EXPECT_TRUE(p->globals[0].hostDeclared);
  // The script's three globals w, i and s end the list, so the third from the end is w. Counting
  // from the end keeps the check independent of how many globals the host declares.
  EXPECT_EQ(p->globals[p->globals.size() - 3].name, "w");
  const auto& body = p->main->body->body;
  ASSERT_EQ(body.size(), 3u);
  // w + 1 stays unsigned 32-bit
  EXPECT_EQ(body[0]->value->kind, TPSExprKind::Binary);
  EXPECT_EQ(body[0]->value->type->base, btU32);
  // the call's result divides as Integer
  EXPECT_EQ(body[1]->value->op, TPSOp::IntDiv);
  EXPECT_EQ(body[1]->value->sub[0]->kind, TPSExprKind::Call);
  // IntToStr takes Int64: the Integer argument is converted
  const TPSExpr* cat = body[2]->value.get();
  // The left side is the literal 'n=' and the right side is the call, hence sub[1] below.
  EXPECT_EQ(cat->op, TPSOp::Add);
  const TPSExpr* call = cat->sub[1].get();
  ASSERT_EQ(call->kind, TPSExprKind::HostCall);
  EXPECT_TRUE(call->reg->builtin);
  EXPECT_EQ(call->sub[0]->kind, TPSExprKind::Convert);
  EXPECT_EQ(call->sub[0]->type->base, btS64);
  // The list holds the host routine that the script calls. Its own function Twice is in procs and
  // needs no import.
  ASSERT_EQ(p->imports.size(), 1u);
  EXPECT_EQ(p->imports[0]->name, "INTTOSTR");
}

TEST(ScriptCompiler, HostClassesPropertiesAndChains) {
  const char* ok[] = {
      "begin Actors[5].Health := Actors[3].Target.Health + 1; end.",
      "var f: Integer; begin f := Lines[5].FrontSector.FloorHeight; Lines[1].FrontSector.FloorHeight := f; end.",
      "begin Actors[0].CustomParams['SPEED'] := 3; Actors[0].Flag[MF_SOLID] := True; end.",
      "var a: TActorArray; begin a := Actors.AllAtSector(Actors[1].Sector.Grid[1, 2]); end.",
      "begin MapStrings['X'] := MapStrings['Y'] + 'z'; end.",
      "begin TActor(7).PlaySound('dsfoo'); TActor(0).Remove; TActor(1).SetPosition(1, 2, 3); end.",
      "begin with Actors[1] do begin Health := 5; Target := Actors[2]; PlaySound('x'); end; end.",
      "var a: !TActor; begin end.",
  };
  for (size_t i = 0; i < sizeof(ok) / sizeof(ok[0]); i++) {
    Game g;
    bool r = g.Compile(ok[i]);
    // The last source is the opposite case. Host classes carry a '!' in front of their names,
    // which scripts may not write, so a variable can not be declared with such a type even though
    // TActor(7) works in an expression.
    if (i + 1 == sizeof(ok) / sizeof(ok[0])) {
      EXPECT_FALSE(r) << "scripts can not name host classes";
    } else {
      EXPECT_TRUE(r) << ok[i] << "\n" << AllMessages(g.c);
    }
  }
  Game g;
  ASSERT_TRUE(g.Compile("var h: Integer; begin h := Lines[5].FrontSector.FloorHeight; end."));
  const TPSExpr* e = g.c.Program()->main->body->body[0]->value.get();
  ASSERT_EQ(e->kind, TPSExprKind::Property);
  EXPECT_EQ(e->cls->properties[size_t(e->propIndex)].name, "FloorHeight");
  ASSERT_EQ(e->sub[0]->kind, TPSExprKind::Property);
  EXPECT_EQ(e->sub[0]->cls->name, "!TLine");
  ASSERT_EQ(e->sub[0]->sub[0]->kind, TPSExprKind::Property);
  // Lines[5] names no property, so the compiler puts in the indexed property Line. For such a node
  // sub[0] is the object and sub[1] the index.
  EXPECT_EQ(e->sub[0]->sub[0]->cls->properties[size_t(e->sub[0]->sub[0]->propIndex)].name, "Line");
  EXPECT_EQ(e->sub[0]->sub[0]->sub[1]->cval.i, 5);
}

TEST(ScriptCompiler, HostClassRefusals) {
  TPSPascalCompiler c(pstest::kGameKeywords, pstest::kGameKeywordCount);
  pstest::DeclareGameBasics(c);
  TPSClass* obj = c.FindClass("!TOBJECT");
  ASSERT_NE(obj, nullptr);
  TPSClass* k = c.AddClass(obj, "!TThing");
  ASSERT_NE(k, nullptr);
  // Class names are compared without regard to case, so this is a duplicate and gives null.
  EXPECT_EQ(c.AddClass(obj, "!tthing"), nullptr);
  EXPECT_FALSE(k->RegisterProperty("P", "NoSuchType", true));
  // The first call adds Q, which the next check relies on, and the second is refused because q is
  // the same name.
  EXPECT_FALSE(k->RegisterProperty("Q", "Integer", false) && k->RegisterProperty("q", "Integer", false));
  EXPECT_FALSE(k->SetDefaultProperty("Q"));  // not indexed
  // The second type in the string makes the property indexed, and only an indexed property can be
  // the default one.
  EXPECT_TRUE(k->RegisterProperty("Items", "Integer Integer", true));
  EXPECT_TRUE(k->SetDefaultProperty("items"));
  EXPECT_EQ(k->RegisterMethod("procedure ("), nullptr);
  // The refusals above show in their return values, and at least one of them also leaves an error
  // in the compiler's messages.
  EXPECT_TRUE(c.HasErrors());
}

TEST(ScriptCompiler, SemanticErrorsWithPositions) {
  struct Case {
    const char* src;
    const char* text;
    int row, col;
  };
  // The position is that of the token at fault, which need not be the start of the statement. In
  // "begin i := 1 div 0" it is the operator at column 14, and in "P(1, 2)" it is the first
  // argument too many, at column 12. A missing token is reported where the next one starts, so the
  // lost ';' after Integer shows at row 2, column 1. Unterminated text points back to where it
  // opened. A goto may not enter a loop or leave a try block, and the error stands at the goto's
  // label.
  const Case cases[] = {
      {"begin\n  Actors[1].key := 5;\nend.", "Read-only property 'key'", 2, 13},
      {"begin\n  Lines[1].FrontSector := Lines[2].FrontSector;\nend.", "Read-only property 'FrontSector'", 2, 12},
      {"var i: Integer;\nbegin\n  i := 'text';\nend.", "Type mismatch", 3, 8},
      {"begin\n  Foo := 1;\nend.", "Unknown identifier 'Foo'", 2, 3},
      {"var i: Integer;\nbegin i := 1 div 0; end.", "Division by zero", 2, 14},
      {"var b: Byte;\nbegin b := 300; end.", "Constant out of range", 2, 12},
      {"var i, i: Integer; begin end.", "Duplicate identifier 'i'", 1, 8},
      {"procedure P; forward;\nbegin end.", "Unsatisfied forward 'P'", 1, 11},
      {"begin\n  Break;\nend.", "Not in a loop", 2, 3},
      {"label L;\nbegin\n  goto L;\nend.", "Label 'L' not set", 3, 8},
      {"label L;\nbegin\n  goto L;\n  while true do begin L: end;\nend.", "Invalid jump (L)", 3, 8},
      {"label L;\nbegin\n  try goto L; finally end;\n  L:\nend.", "Invalid jump (L)", 3, 12},
      {"procedure P(var x: Integer); begin end;\nbegin P(3); end.", "Variable expected", 2, 9},
      {"procedure P(a: Integer); begin end;\nbegin P(1, 2); end.", "Invalid number of parameters", 2, 12},
      {"begin Writeln(5); end.", "Type mismatch", 1, 15},
      {"var s: string;\nbegin s := Format('%d', 5); end.", "Type mismatch", 2, 25},
      {"var a: array[1..3] of Integer;\nbegin a[4] := 1; end.", "Constant out of range", 2, 9},
      {"type T = class end;\nbegin end.", "Classes can not be declared in scripts", 1, 10},
      {"begin\n  if 1 then ;\nend.", "Type mismatch", 2, 6},
      {"var x: Integer;\nbegin x := 1 end", "'.' expected", 2, 17},
      {"var x: Integer\nbegin end.", "';' expected", 2, 1},
      {"begin Writeln('a' + 'b'; end.", "')' expected", 1, 24},
      {"begin { open\nend.", "Unterminated comment", 1, 7},
      {"begin Writeln('abc); end.", "Unterminated string", 1, 15},
      {"function F: Integer; begin F := 1; end;\nbegin F := 2; end.", "Variable expected", 2, 7},
  };
  for (auto& c : cases) {
    Game g;
    EXPECT_FALSE(g.Compile(c.src)) << c.src;
    // One mistake can lead to more errors further on, so only the first is compared.
    const TPSCompilerMessage* m = g.FirstError();
    ASSERT_NE(m, nullptr) << c.src;
    EXPECT_EQ(m->ShortText(), c.text) << c.src;
    EXPECT_EQ(m->row, c.row) << c.src;
    EXPECT_EQ(m->col, c.col) << c.src;
  }
}

TEST(ScriptCompiler, StatementsAndExpressions) {
  // These sources are compiled and not run, so "1 div i" with i at zero does no harm here. Among
  // the forms covered are an empty case branch, several statements after a case's else without
  // begin, numeric labels, Exit with a value, a nested procedure that changes its parent's local
  // variable, and two functions that call each other through a forward declaration.
  const char* ok[] = {
      "var i, j: Integer; begin for i := 10 downto 1 do if i mod 2 = 0 then continue else j := j + i; end.",
      "var i: Integer; begin i := 0; repeat Inc(i); if i > 5 then break; until i >= 10; while i > 0 do Dec(i, 2); end.",
      "var i: Integer; s: string; begin case i of 1: s := 'a'; 2, 3: s := 'b'; 4..9: ; else s := 'c'; s := s + 'd'; end; end.",
      "var s: string; begin case s of 'x': s := 'y'; 'abc': ; end; end.",
      "var i: Integer; begin try i := 1 div i; except i := 0; end; try i := 2; finally i := 3; end; end.",
      "function F(n: Integer): Integer; begin if n <= 1 then Exit(1); Result := n * F(n - 1); end; begin F(5); end.",
      "procedure O; var k: Integer; procedure I; begin k := k + 1; end; begin I; I; end; begin O; end.",
      "function A(x: Integer): Integer; forward; function B(x: Integer): Integer; begin Result := A(x); end;"
      " function A(x: Integer): Integer; begin Result := x; end; begin B(1); end.",
      "label 10, done; var i: Integer; begin 10: i := i + 1; if i < 3 then goto 10; goto done; done: end.",
      "var b: Boolean; i: Integer; begin b := not (i > 3) and (i <> 2) or (i = 1) xor b; i := not i shl 2 shr 1; end.",
      "var c: Char; i: Integer; begin c := chr(65); i := ord(c) + ord('a'); c := Succ(c); end.",
      "var s: set of Byte; begin s := [1, 2] + [5..9] - [7] * s; Include(s, 3); Exclude(s, 1); if s <= [1..10] then ; end.",
      "var x: Extended; i: Integer; begin x := i / 2; x := Abs(x) + Sqr(i) + Round(x) + Trunc(-x); i := Abs(i); end.",
      "procedure P(const a: array of const); begin end; begin P([1, 'two', 3.0, True, nil]); end.",
      "begin Writeln(Format('%d %s', [1, 'x'])); end.",
      "const T = 'x'; var s: string; begin s := T + T; s := UpperCase(Trim(Copy(s, 1, 2))); Delete(s, 1, 1); end.",
  };
  for (const char* s : ok) {
    Game g;
    EXPECT_TRUE(g.Compile(s)) << s << "\n" << AllMessages(g.c);
  }
}

TEST(ScriptCompiler, ExportCheckRaisesAtTheProcedure) {
  Game g;
  g.c.allowNoBegin = true;
  std::vector<std::string> checked;
  // CheckProcedure only answers whether the heading matches, so the hook raises the message
  // itself, at the procedure's name, and returns false to make the compilation fail. The 0 stands
  // for no result type.
  g.c.OnExportCheck = [&](TPSPascalCompiler& cc, const TPSProc& p) {
    checked.push_back(p.upperName);
    if (p.upperName == "ONTICK" && !TPSPascalCompiler::CheckProcedure(p, 0, {btS32}, {TPSParamMode::Value})) {
      cc.MakeMessageAt(TPSMessageKind::Error, TPSErrorCode::CustomError, "Event parameters do not match template",
                       p.declPos);
      return false;
    }
    return true;
  };
  // A const parameter counts as passed by value, so this heading fits the template. Other has a
  // different parameter but is let through, because the hook judges only ONTICK.
  EXPECT_TRUE(g.Compile("procedure OnTick(const t: Integer); begin end;\nprocedure Other(x: Single); begin end;"))
      << AllMessages(g.c);
  EXPECT_EQ(checked, (std::vector<std::string>{"ONTICK", "OTHER"}));
  EXPECT_FALSE(g.Compile("procedure Helper; begin end;\n\nprocedure ONTICK(t: Single);\nbegin end;"));
  const TPSCompilerMessage* m = g.FirstError();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->ShortText(), "Event parameters do not match template");
  // The error stands at the procedure's name and not at the parameter that differs: the blank line
  // makes this row 3, and "procedure " fills the first ten columns.
  EXPECT_EQ(m->row, 3);
  EXPECT_EQ(m->col, 11);
  // nested routines are not checked
  checked.clear();
  // The nested OnTick has a heading that the hook would refuse, so the compilation passes only
  // because the hook is not called for it.
  EXPECT_TRUE(g.Compile("procedure A; procedure OnTick(s: Single); begin end; begin end;"));
  EXPECT_EQ(checked, (std::vector<std::string>{"A"}));
}

TEST(ScriptCompiler, CheckProcedureMatchesBaseTypesAndModes) {
  Game g;
  g.c.allowNoBegin = true;
  ASSERT_TRUE(g.Compile("procedure P(a: LongWord; const b: Integer; var c: Integer); begin end;"));
  // The reference points into the compiled program, so this Game must not compile again while it
  // is in use.
  const TPSProc& p = *g.c.Program()->procs[0];
  using M = TPSParamMode;
  EXPECT_TRUE(TPSPascalCompiler::CheckProcedure(p, 0, {btU32, btS32, btS32}, {M::Value, M::Value, M::Var}));
  // Each call from here on changes one thing from the match above: the mode of the last parameter,
  // the sign of the first type, the result type and the number of parameters. LongWord and Integer
  // have the same size but do not match.
  EXPECT_FALSE(TPSPascalCompiler::CheckProcedure(p, 0, {btU32, btS32, btS32}, {M::Value, M::Value, M::Value}));
  EXPECT_FALSE(TPSPascalCompiler::CheckProcedure(p, 0, {btS32, btS32, btS32}, {M::Value, M::Value, M::Var}));
  EXPECT_FALSE(TPSPascalCompiler::CheckProcedure(p, btS32, {btU32, btS32, btS32}, {M::Value, M::Value, M::Var}));
  EXPECT_FALSE(TPSPascalCompiler::CheckProcedure(p, 0, {btU32, btS32}, {M::Value, M::Value}));
}

TEST(ScriptCompiler, ExternalLibraryRoutines) {
  Game g;
  // External routines are refused until the host switches library support on.
  EXPECT_FALSE(g.Compile("function F(a: Integer): Integer; external 'F@x.dll'; begin end."));
  g.c.EnableDllSupport();
  // The text names the routine, then '@' and the library, then options separated by blanks. The
  // script's name for the routine, MsgBox, need not be the library's name for it, Beep.
  ASSERT_TRUE(g.Compile("function MsgBox(a: Integer): Integer; external 'Beep@sound.dll stdcall delayload';\n"
                        "begin MsgBox(1); UnloadDll('sound.dll'); end."))
      << AllMessages(g.c);
  const TPSProc* p = g.c.Program()->procs[0];
  EXPECT_TRUE(p->isExternal);
  EXPECT_EQ(p->ext.routine, "Beep");
  EXPECT_EQ(p->ext.library, "sound.dll");
  EXPECT_EQ(p->ext.callConv, "stdcall");
  EXPECT_TRUE(p->ext.delayLoad);
  // An option that is not in the text stays off.
  EXPECT_FALSE(p->ext.alteredSearchPath);
  // Library support is on by now, so this is refused for its text, which has no '@' to part a
  // routine from a library.
  EXPECT_FALSE(g.Compile("function F: Integer; external 'nolibrary'; begin end."));
}

TEST(ScriptCompiler, MessagesKindsAndLineInfoHook) {
  Game g;
  // The hook can change the file and the row before a message is stored, which lets the host map a
  // position in an assembled source back to the file it came from.
  g.c.OnWriteLine = [](TPSPascalCompiler&, int, std::string& file, int&, int& row, int&) {
    file = "mapped.phscript";
    row += 100;
    return true;
  };
  // Warnings and hints do not make a compilation fail, so this one succeeds with two messages.
  ASSERT_TRUE(g.Compile("function F: Integer; var unused: Integer; begin end; begin F; end."));
  ASSERT_EQ(g.c.MsgCount(), 2);
  EXPECT_EQ(g.c.Msg(0).kind, TPSMessageKind::Warning);
  EXPECT_EQ(g.c.Msg(1).kind, TPSMessageKind::Hint);
  // The declaration is on row 1, which the hook turns into 101. The column is left alone, and
  // unused starts at 26.
  EXPECT_EQ(g.c.Msg(1).Text(), "[Hint] mapped.phscript(101:26): Variable 'unused' never used");
  // the next compilation starts with no messages
  ASSERT_TRUE(g.Compile("begin end."));
  EXPECT_EQ(g.c.MsgCount(), 0);
}

}  // namespace

namespace {

TEST(ScriptCompiler, GlobalScriptForm) {
  // the assembled GLOBAL script: uses all, the collected sections, a main
  // block of the initialization parts
  TPSPascalCompiler c(pstest::kGameKeywords, pstest::kGameKeywordCount);
  std::vector<std::string> seen;
  c.OnUses = [&](TPSPascalCompiler& cc, const std::string& u) {
    seen.push_back(u);
    if (u == "SYSTEM") pstest::DeclareGameBasics(cc);
    // Unlike the handler in Game, this one accepts ALL. It declares nothing for it, because the
    // basics came with SYSTEM.
    return u == "SYSTEM" || u == "ALL";
  };
  const std::string src =
      "uses all;\r\n"
      "// --- \"A\" Interface --- \r\nvar Counter: Integer;\r\n"
      "// --- \"A\" Implementation --- \r\nprocedure Bump; begin Inc(Counter); end;\r\n"
      "begin\r\n// --- \"A\" Initialization --- \r\nBump;\r\nend.\r\n";
  // The order of the sections matters: Counter has to be declared before Bump uses it, and Bump
  // before the main block calls it.
  EXPECT_TRUE(c.Compile(src)) << pstest::AllMessages(c);
  EXPECT_EQ(seen, (std::vector<std::string>{"SYSTEM", "ALL"}));
  // With nothing collected, the assembled script is an empty main block, which has to compile too.
  EXPECT_TRUE(c.Compile("uses all;\r\nbegin\r\nend.\r\n"));
}

}  // namespace

// Chains of operators and of suffixes nest their trees like parentheses:
// within the nesting limit they compile and their image loads; beyond it
// they are the nesting error, however long, and nothing recurses through
// the whole chain.
TEST(CompilerLimits, LongChainsCompileOnlyWhenTheirImageLoads) {
  // A source is the head, then n copies of the link, then the tail. Each link puts the tree built
  // so far one level deeper.
  struct Shape {
    const char* head;
    const char* link;
    const char* tail;
  } shapes[] = {{"j := j", " + j", ""}, {"j := j", " * j", ""}, {"b := b", " or b", ""},
                {"Actors[1]", ".Target", ".Health := 1"}};
  for (const Shape& s : shapes)
    for (int n : {150, 1998, 100000, 300000}) {
      // 150 links are within the limit and 1998 are already beyond it. The two long chains show
      // that the refusal comes in time, since a recursion over the whole chain could use up the
      // stack and end the test program instead of giving an error.
      std::string src = "var j: Integer; b: Boolean; begin ";
      src += s.head;
      for (int i = 0; i < n; i++) src += s.link;
      src += s.tail;
      src += " end.";
      Game g;
      const bool ok = g.Compile(src);
      if (n == 150) {
        // The program is read just below and is null after a failure, so the test has to stop here
        // if the source did not compile.
        ASSERT_TRUE(ok) << s.link << " " << n << ": " << AllMessages(g.c);
        std::string why;
        // Compiling alone would not show that the loader takes the same depth, so the image is
        // loaded as well; the reason stays empty when nothing was refused.
        pstest::RunCompiled(*g.c.Program(), &why);
        EXPECT_EQ(why, "") << s.link << " " << n;
      } else {
        EXPECT_FALSE(ok) << s.link << " " << n;
        EXPECT_NE(AllMessages(g.c).find("Nesting too deep"), std::string::npos) << s.link << " " << n;
      }
    }
}
