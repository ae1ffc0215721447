/*
 * Feeds script declarations to the compiler and checks what it registers, without running a
 * script. The large tests read declaration lines from data files, set up the types and classes
 * those lines mention, register each line and then look at a few resulting signatures. Small
 * tables cover accepted spellings, exact refusal messages and a bulk load of host constants. Two
 * tests register their declarations inside the OnUses callback, since that is where Compile asks
 * the host for a unit. Types and classes have to be in place before a declaration that names them.
 */
#include <gtest/gtest.h>

#include <set>

#include "ps_testutil.h"

namespace {

using pstest::AllMessages;

// Every engine routine declaration that game scripts call declares; the
// procedure texts with a separate result type become functions.
TEST(ScriptDeclarations, EngineRoutinesDeclare) {
  auto lines = pstest::ReadDataLines("engine_routines.txt");
  // Guards the loop below: with an empty or shortened list it would pass while checking next to
  // nothing.
  ASSERT_GT(lines.size(), 400u);
  TPSPascalCompiler c(pstest::kGameKeywords, pstest::kGameKeywordCount);
  pstest::DeclareGameBasics(c);
  TPSClass* obj = c.FindClass("!TOBJECT");
  // Added before the loop because routine texts may use these classes as parameter or result
  // types, and an unknown type name makes a declaration fail.
  for (const char* n : {"!TActor", "!TVertex", "!TSide", "!TLine", "!TSector"}) ASSERT_NE(c.AddClass(obj, n), nullptr);
  ASSERT_FALSE(c.HasErrors()) << AllMessages(c);
  std::set<std::string> names;
  for (auto& l : lines) {
    // A line is either a plain declaration or "declaration|type". The part after the bar is the
    // result type and selects AddFunctionWithResult, which takes a procedure text; without a bar
    // the whole line goes to AddHostFunction.
    size_t bar = l.find('|');
    std::string decl = bar == std::string::npos ? l : l.substr(0, bar);
    std::string res = bar == std::string::npos ? "" : l.substr(bar + 1);
    TPSRegProc* r = res.empty() ? c.AddHostFunction(decl) : c.AddFunctionWithResult(decl, res);
    // ASSERT rather than EXPECT, since r is dereferenced on the next lines.
    ASSERT_NE(r, nullptr) << decl << "\n" << AllMessages(c);
    // The insert reports false for a name already in the set, so two lines that declare the same
    // routine fail here.
    EXPECT_TRUE(names.insert(r->name).second) << r->name;
    if (!res.empty()) {
      ASSERT_NE(r->sig.result, nullptr);
      EXPECT_TRUE(PS_SameText(r->sig.result->name, res));
    }
  }
  EXPECT_FALSE(c.HasErrors()) << AllMessages(c);
  // a few shapes looked at closely
  TPSRegProc* w = c.FindRegProc("getactorweaveindexxy");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->sig.result->base, btS32);
  TPSRegProc* f = c.FindRegProc("WritelnFmt");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->sig.params.size(), 2u);
  // An open "array of const" parameter has a kind of its own and is not treated as an array with
  // an element type.
  EXPECT_EQ(f->sig.params[1].type->kind, TPSTypeKind::ArrayOfConst);
  EXPECT_EQ(f->sig.params[1].mode, TPSParamMode::Const);
  TPSRegProc* m = c.FindRegProc("MergeExtendedArrays");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->sig.result->elem->base, btExtended);
  TPSRegProc* cc = c.FindRegProc("ConsoleCommand");
  ASSERT_NE(cc, nullptr);
  // A parameter written without const, var or out is passed by value.
  EXPECT_EQ(cc->sig.params[0].mode, TPSParamMode::Value);
}

TEST(ScriptDeclarations, ModelRoutinesDeclare) {
  auto lines = pstest::ReadDataLines("model_routines.txt");
  ASSERT_GT(lines.size(), 60u);
  TPSPascalCompiler c(pstest::kModelKeywords, pstest::kModelKeywordCount);
  // Pairs of new name and definition. They stand in for types the model routines mention but the
  // compiler is not given otherwise; float maps to single while real maps to double.
  const char* aliases[][2] = {
      {"TIntegerArray", "array of integer"}, {"TInt64Array", "array of int64"},
      {"TLongWordArray", "array of LongWord"}, {"TSingleArray", "array of single"},
      {"TFloatArray", "array of single"}, {"TDoubleArray", "array of double"},
      {"TExtendedArray", "array of extended"}, {"float", "single"}, {"real", "double"},
      {"GLenum", "longword"}, {"GLboolean", "boolean"}, {"GLbitfield", "longword"}, {"GLbyte", "Shortint"},
      {"GLshort", "SmallInt"}, {"GLint", "Integer"}, {"GLsizei", "Integer"}, {"GLubyte", "Byte"},
      {"GLushort", "Word"}, {"GLuint", "longword"}, {"GLfloat", "Single"}, {"GLclampf", "Single"},
      {"GLdouble", "Double"}, {"GLclampd", "Double"}, {"GLint64", "int64"},
  };
  for (auto& a : aliases) ASSERT_NE(c.AddTypeS(a[0], a[1]), nullptr) << a[0];
  // EXPECT keeps the loop going, so one run lists every declaration that fails, each with the
  // compiler's messages.
  for (auto& l : lines) EXPECT_NE(c.AddHostFunction(l), nullptr) << l << "\n" << AllMessages(c);
  TPSRegProc* s = c.FindRegProc("SinCosD");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sig.params[1].mode, TPSParamMode::Var);
  EXPECT_EQ(s->sig.params[2].type->base, btDouble);
}

// Runs a table of declarations through one compiler, so earlier rows affect later ones: the first
// row registers LevelTime, and the fifth is refused as a duplicate although its text differs by a
// semicolon.
TEST(ScriptDeclarations, NormalisedTextsAndRefusals) {
  TPSPascalCompiler c(pstest::kGameKeywords, pstest::kGameKeywordCount);
  pstest::DeclareGameBasics(c);
  c.AddClass(c.FindClass("!TOBJECT"), "!TActor");
  // A null result sends decl to AddHostFunction, any other value goes with it to
  // AddFunctionWithResult.
  struct Case {
    const char* decl;
    const char* result;
    const char* error;  // nullptr: declares
  };
  // The accepted rows show that a missing final semicolon and a doubled ");" are tolerated. Syntax
  // errors and unknown types share one message that quotes the declaration as it was passed in,
  // while a separate result type on a text that is already a function has its own message.
  const Case cases[] = {
      {"function LevelTime: integer", nullptr, nullptr},
      {"procedure SetActorFriction(const key: LongWord; const value: Integer););", nullptr, nullptr},
      {"function GetX(out a: Integer; var b: string; c: TIntegerArray; const d: array of Integer): Int64;", nullptr, nullptr},
      {"procedure TActor(const key: LongWord);", "!TActor", nullptr},
      {"function LevelTime: integer;", nullptr, "Duplicate identifier 'LEVELTIME'"},
      {"function Bad(: integer;", nullptr, "Unable to register function function Bad(: integer;"},
      {"function NoType(a: Nothing): Integer;", nullptr, "Unable to register function function NoType(a: Nothing): Integer;"},
      {"function Twice(a: Integer): Integer;", "!TActor",
       "Setting RTL result requires procedure declaration [function Twice(a: Integer): Integer;]"},
      {"procedure", nullptr, "Unable to register function procedure"},
  };
  for (auto& k : cases) {
    // The count before the call is also the index of the next message, which is how the refusal
    // branch finds its text.
    int before = c.MsgCount();
    TPSRegProc* r = k.result ? c.AddFunctionWithResult(k.decl, k.result) : c.AddHostFunction(k.decl);
    if (!k.error) {
      EXPECT_NE(r, nullptr) << k.decl << "\n" << AllMessages(c);
      // An accepted declaration must not leave a message behind, not even a harmless one.
      EXPECT_EQ(c.MsgCount(), before);
    } else {
      EXPECT_EQ(r, nullptr) << k.decl;
      // Exactly one message per refusal. This has to hold before the next line, because
      // Msg(before) exists only if a message was added.
      ASSERT_EQ(c.MsgCount(), before + 1) << k.decl;
      EXPECT_EQ(c.Msg(before).ShortText(), k.error);
    }
  }
}

// Registers 5003 constants and compiles a program that uses the last of the numbered ones, an
// unsigned maximum and an extended value, then reads the values back from the compiled tree.
TEST(ScriptDeclarations, ManyHostConstantsAreHashed) {
  TPSPascalCompiler c(pstest::kGameKeywords, pstest::kGameKeywordCount);
  int n = 0;
  c.OnUses = [&](TPSPascalCompiler& cc, const std::string&) {
    for (int i = 0; i < 5000; i++) cc.AddConstant("S_STATE" + std::to_string(i), cc.BaseType(btS32))->SetInt(i);
    cc.AddConstant("MF_SHOOTABLE", cc.BaseType(btU32))->SetUInt(2);
    cc.AddConstant("ANGLE_MAX", cc.BaseType(btU32))->SetUInt(0xFFFFFFFFu);
    cc.AddConstant("D_PI", cc.BaseType(btExtended))->SetExtended(3.141592657L);
    n++;
    return true;
  };
  ASSERT_TRUE(c.Compile("var i: Integer; w: LongWord; e: Extended; begin i := S_STATE4999; w := ANGLE_MAX; e := D_PI; end."))
      << AllMessages(c);
  // The statement list of the main block: b[0] to b[2] are the three assignments in source order,
  // and value is the right-hand side.
  const auto& b = c.Program()->main->body->body;
  EXPECT_EQ(b[0]->value->cval.i, 4999);
  // The integer field is wider than 32 bits, so the LongWord maximum stays 4294967295 and does not
  // turn into -1.
  EXPECT_EQ(b[1]->value->cval.i, 0xFFFFFFFFll);
  // An exact comparison is fine here, as both sides come from the same long double literal; a
  // detour through double could change the value where long double is wider.
  EXPECT_EQ(b[2]->value->cval.f, 3.141592657L);
  // The program has no uses clause, yet the callback is asked, and asked just once.
  EXPECT_EQ(n, 1);
}

}  // namespace

namespace {

// The members of every engine script class declare, the classes being
// added first so that properties may have any of them as type.
TEST(ScriptDeclarations, EngineClassMembersDeclare) {
  auto lines = pstest::ReadDataLines("class_members.txt");
  auto overlay = pstest::ReadDataLines("overlay_methods.txt");
  ASSERT_GT(lines.size(), 150u);
  ASSERT_EQ(overlay.size(), 11u);
  TPSPascalCompiler c(pstest::kGameKeywords, pstest::kGameKeywordCount);
  c.OnUses = [&](TPSPascalCompiler& cc, const std::string&) {
    pstest::DeclareGameBasics(cc);
    TPSClass* obj = cc.FindClass("!TOBJECT");
    for (const char* n : {"!TActor", "!TActors", "!TVertex", "!TVertexes", "!TSide", "!TSides", "!TLine", "!TLines",
                          "!TSector", "!TSectors", "!TMobjInfoItem", "!TMobjInfo", "!TOverlay"})
      cc.AddClass(obj, n);
    // Rows are split at '|'. Field 0 is the class and field 1 the kind: P is followed by name,
    // type and access ("ro" means read-only), D by the name of the default property, and other
    // kinds by a method declaration.
    for (auto& l : lines) {
      std::vector<std::string> f;
      size_t a = 0, b;
      while ((b = l.find('|', a)) != std::string::npos) {
        f.push_back(l.substr(a, b - a));
        a = b + 1;
      }
      // The loop stops at the last bar, so the remaining piece is added here; a row without a bar
      // would give one field.
      f.push_back(l.substr(a));
      TPSClass* k = cc.FindClass(f[0]);
      if (!k) {
        ADD_FAILURE() << l;
        // Skips the row, since the registrations below need the class, and lets the remaining rows
        // be checked.
        continue;
      }
      if (f[1] == "P") {
        EXPECT_TRUE(k->RegisterProperty(f[2], f[3], f[4] == "ro")) << l << AllMessages(cc);
      } else if (f[1] == "D") {
        // The default property is the one a bare index reaches, as in Lines[5] in the script
        // below.
        EXPECT_TRUE(k->SetDefaultProperty(f[2])) << l;
      } else {
        EXPECT_NE(k->RegisterMethod(f[2]), nullptr) << l;
      }
    }
    TPSClass* ov = cc.FindClass("!TOverlay");
    for (auto& m : overlay) EXPECT_NE(ov->RegisterMethod(m), nullptr) << m;
    for (const char* g : {"Actors:!TActors", "Vertexes:!TVertexes", "Sides:!TSides", "Lines:!TLines",
                          "Sectors:!TSectors", "MobjInfo:!TMobjInfo", "Overlay:!TOverlay"}) {
      std::string s = g;
      // Each entry is "variable:class", cut at the colon, which gives scripts a global such as
      // Lines of class !TLines.
      cc.AddUsedVariableN(s.substr(0, s.find(':')), s.substr(s.find(':') + 1));
    }
    return true;
  };
  // Compiling is enough to check the declarations: the text chains indexed and plain properties,
  // writes through them, uses a string index and calls methods, and no executor is involved.
  ASSERT_TRUE(c.Compile(
      "var f: Integer; n: string; b: Boolean;\n"
      "begin\n"
      "  f := Lines[5].FrontSector.FloorHeight + Sides[1].Sector.CeilingHeight + Vertexes[0].X + Sectors.Count;\n"
      "  Lines[1].FrontSector.FloorHeight := f; Sectors[2].MoveZ(8 * 65536);\n"
      "  Actors[0].Target.Flag[1] := True; Actors[1].CustomParams['SPEED'] := 3;\n"
      "  n := MobjInfo[3].Name + Actors[0].Sector.FloorPicture; b := MobjInfo[0].Flag[2];\n"
      "  Overlay.DrawText(35, 'hi', 0, 10, 10); Actors[2].SetPosition(1, 2, 3);\n"
      "end."))
      << AllMessages(c);
  // The program above reads Name without complaint, so it is the assignment alone that is refused
  // here.
  EXPECT_FALSE(c.Compile("begin MobjInfo[1].Name := 'x'; end."));
  EXPECT_EQ(c.Msg(0).ShortText(), "Read-only property 'Name'");
}

}  // namespace
