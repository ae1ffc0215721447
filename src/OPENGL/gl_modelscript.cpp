/*
 * Compiles a model script into an in-memory image and runs that image once, with a compiler and an
 * executor made for this one run. The host routines sit in one global list, which is built first,
 * declared to the compiler when the SYSTEM unit is asked for, and then registered with the
 * executor under the names the compiler gave back. The GL entries of the list do not draw: they
 * lead to the recording functions of gl_phmodel, so a loader has to be current while a script
 * runs. The order create, declare, register, run, free matters, because registration takes just
 * the items that the declaration step marked as used.
 */
#include "OPENGL/gl_modelscript.h"

#include <cmath>
#include <limits>
#include <memory>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "OPENGL/gl_phmodel.h"
#include "scripting/psi_proclists.h"
#include "scripting/psi_system.h"
#include "scriptvm/ps_image.h"
#include "scriptvm/ps_thunk.h"

// Copied into each executor just before it runs, so a change takes effect with the next script and
// not with a running one.
uint64_t mdl_maxscriptsteps = 20000000;
// Owned here through plain new and delete. It is null between scripts, which is why the declare
// and register wrappers test it first.
TMDLProcedureList* mdlprocedurelist = nullptr;

namespace {

// Rows are in alphabetical order and a new word has to go in its sorted place. PROGRAM has no row,
// so only MODEL yields tkProgram.
const TPSKeyword mdlkeywords[] = {
    {"AND", tkAnd},       {"ARRAY", tkArray},         {"AS", tkAs},         {"BEGIN", tkBegin},
    {"CASE", tkCase},     {"CHR", tkChr},             {"CONST", tkConst},   {"DIV", tkDiv},
    {"DO", tkDo},         {"DOWNTO", tkDownTo},       {"ELSE", tkElse},     {"END", tkEnd},
    {"EXCEPT", tkExcept}, {"EXIT", tkExit},           {"FINALLY", tkFinally}, {"FOR", tkFor},
    {"FORWARD", tkForward}, {"FUNCTION", tkFunction}, {"GOTO", tkGoto},     {"IF", tkIf},
    {"IN", tkIn},         {"IS", tkIs},               {"LABEL", tkLabel},   {"MOD", tkMod},
    {"MODEL", tkProgram}, {"NIL", tkNil},             {"NOT", tkNot},       {"OF", tkOf},
    {"OR", tkOr},         {"ORD", tkOrd},             {"OUT", tkOut},       {"PROCEDURE", tkProcedure},
    {"RECORD", tkRecord}, {"REPEAT", tkRepeat},       {"SET", tkSet},       {"SHL", tkShl},
    {"SHR", tkShr},       {"THEN", tkThen},           {"TO", tkTo},         {"TRY", tkTry},
    {"TYPE", tkType},     {"UNIT", tkUnit},           {"UNTIL", tkUntil},   {"USES", tkUses},
    {"VAR", tkVar},       {"WHILE", tkWhile},         {"WITH", tkWith},     {"XOR", tkXor},
};

// One routine serves all seven array types, because it copies whole TPSValue elements without
// looking at what they hold. Merging [1, 2] with [3] gives [1, 2, 3]; an argument whose array
// pointer is null adds nothing.
void Merge(TPSExec&, TPSCallArgs& a) {
  TPSValue& r = a.Result();
  auto out = std::make_shared<std::vector<TPSValue>>();
  for (size_t k = 0; k < 2; k++)
    if (a[k].arr) out->insert(out->end(), a[k].arr->begin(), a[k].arr->end());
  r.tag = TPSValue::Arr;
  // An empty result is stored as a null pointer, the same form the loop above accepts for an empty
  // argument.
  r.arr = out->empty() ? nullptr : out;
}

// Both bounds count as inside and may come in either order: for test 5 with f1 10 and f2 1 the
// second branch checks 5 >= 1 and 5 <= 10 and gives true. A NaN in any of the three gives false.
template <typename T>
bool InRange(T test, T f1, T f2) {
  return f1 <= f2 ? (test >= f1 && test <= f2) : (test >= f2 && test <= f1);
}

// When formatting fails the script gets the format text back unchanged. A null array counts as an
// empty argument list.
std::string FormatQuiet(const std::string& f, const TPSValue& v) {
  std::string out;
  std::vector<TPSValue> args;
  if (v.arr) args = *v.arr;
  return PS_TryFormat(f, args, out) ? out : f;
}

// Pairs each Pascal declaration with the C++ function behind it. Both signatures have to agree in
// the number and kinds of parameters, as the kinds are derived from the C++ side alone; a change
// to one needs the same change to the other.
void Fill(TMDLProcedureList& l) {
  // The unary plus turns a captureless lambda into a plain function pointer. AddTyped deduces the
  // result and parameter types from that pointer and could not deduce them from the closure
  // itself.
  l.AddTyped("procedure Write(const parm: string);", +[](const std::string& s) { PrintText(s); });
  l.AddTyped("procedure WriteFmt(const Fmt: string; const args: array of const);",
             +[](const std::string& f, const TPSValue& v) { PrintText(PS_Format(f, v)); });
  l.AddTyped("procedure Writeln(const parm: string);", +[](const std::string& s) { PrintText(s + "\r\n"); });
  l.AddTyped("procedure WritelnFmt(const Fmt: string; const args: array of const);",
             +[](const std::string& f, const TPSValue& v) { PrintText(PS_Format(f, v) + "\r\n"); });
  // Has no effect when called; the entry lets scripts that contain the call compile.
  l.AddTyped("procedure BreakPoint(const msg: string);", +[](const std::string&) {});
  l.AddTyped("function Tan(const parm: Extended): Extended;", +[](long double x) { return std::tan(x); });
  l.AddTyped("function Sin360(const parm: Extended): Extended;", &PS_Sin360);
  l.AddTyped("function Cos360(const parm: Extended): Extended;", &PS_Cos360);
  l.AddTyped("function Tan360(const parm: Extended): Extended;", &PS_Tan360);
  l.AddTyped("function Format(const Fmt: string; const args: array of const): string;", &FormatQuiet);
  // As this is an ordinary function, both values are worked out before the choice is made, unlike
  // the branches of an if statement. The same holds for IFF and IFS.
  l.AddTyped("function IFI(const condition: boolean; const iftrue, iffalse: Int64): Int64;",
             +[](bool c, int64_t t, int64_t f) { return c ? t : f; });
  l.AddTyped("function IFF(const condition: boolean; const iftrue, iffalse: Extended): Extended;",
             +[](bool c, long double t, long double f) { return c ? t : f; });
  l.AddTyped("function IFS(const condition: boolean; const iftrue, iffalse: string): string;",
             +[](bool c, const std::string& t, const std::string& f) { return c ? t : f; });
  // The lowest bit decides, which also works for negative numbers: -3 & 1 is 1, whereas -3 % 2
  // would be -1 in C++.
  l.AddTyped("function Odd(const x: integer): boolean;", +[](int32_t x) { return (x & 1) != 0; });
  l.AddTyped("function Even(const x: integer): boolean;", +[](int32_t x) { return (x & 1) == 0; });
  // These go through Add rather than AddTyped, because Merge works on the raw call arguments.
  // Their kinds string stays empty, and RegisterInExec registers them by name alone.
  for (const char* d : {"function MergeIntegerArrays(const A1, A2: TIntegerArray): TIntegerArray;",
                        "function MergeInt64Arrays(const A1, A2: TInt64Array): TInt64Array;",
                        "function MergeLongWordArrays(const A1, A2: TLongWordArray): TLongWordArray;",
                        "function MergeSingleArrays(const A1, A2: TSingleArray): TSingleArray;",
                        "function MergeFloatArrays(const A1, A2: TFloatArray): TFloatArray;",
                        "function MergeDoubleArrays(const A1, A2: TDoubleArray): TDoubleArray;",
                        "function MergeExtendedArrays(const A1, A2: TExtendedArray): TExtendedArray;"})
    l.Add(d, Merge);
  l.AddTyped("function IsPrime(const N: Int64): Boolean;", &PS_IsPrime);
  l.AddTyped("function IsIntegerInRange(const test, f1, f2: integer): boolean;", &InRange<int32_t>);
  l.AddTyped("function IsLongWordInRange(const test, f1, f2: LongWord): boolean;", &InRange<uint32_t>);
  l.AddTyped("function IsFloatInRange(const test, f1, f2: single): boolean;", &InRange<float>);
  l.AddTyped("function IsSingleInRange(const test, f1, f2: single): boolean;", &InRange<float>);
  l.AddTyped("function IsDoubleInRange(const test, f1, f2: double): boolean;", &InRange<double>);
  l.AddTyped("function IsExtendedInRange(const test, f1, f2: Extended): boolean;", &InRange<long double>);
  l.AddTyped("function Sqr(const x: Extended): Extended;", +[](long double x) { return x * x; });
  l.AddTyped("function Sqrt(const x: Extended): Extended;", +[](long double x) { return std::sqrt(x); });
  l.AddTyped("function Cube(const x: Extended): Extended;", +[](long double x) { return x * x * x; });
  l.AddTyped("function ArcCos(const X : Extended) : Extended;", +[](long double x) { return std::acos(x); });
  l.AddTyped("function ArcSin(const X : Extended) : Extended;", +[](long double x) { return std::asin(x); });
  l.AddTyped("function ArcTan2(const Y, X: Extended): Extended;",
             +[](long double y, long double x) { return std::atan2(y, x); });
  // A var parameter in the declaration is matched by a reference in the lambda, and through it the
  // result goes back to the script. The three variants differ in the width of S and C; the sine
  // and cosine are computed in long double each time and narrowed last.
  l.AddTyped("procedure SinCosE(const Theta: Extended; var S, C: Extended);",
             +[](long double t, long double& s, long double& c) { s = std::sin(t), c = std::cos(t); });
  l.AddTyped("procedure SinCosD(const Theta: Extended; var S, C: Double);",
             +[](long double t, double& s, double& c) { s = double(std::sin(t)), c = double(std::cos(t)); });
  l.AddTyped("procedure SinCosF(const Theta: Extended; var S, C: Single);",
             +[](long double t, float& s, float& c) { s = float(std::sin(t)), c = float(std::cos(t)); });
  l.AddTyped("function Cosh(const X: Extended): Extended;", +[](long double x) { return std::cosh(x); });
  l.AddTyped("function Sinh(const X: Extended): Extended;", +[](long double x) { return std::sinh(x); });
  l.AddTyped("function Tanh(const X: Extended): Extended;", +[](long double x) { return std::tanh(x); });
  l.AddTyped("function ArcCosh(const X: Extended): Extended;", +[](long double x) { return std::acosh(x); });
  l.AddTyped("function ArcSinh(const X: Extended): Extended;", +[](long double x) { return std::asinh(x); });
  l.AddTyped("function ArcTanh(const X: Extended): Extended;", +[](long double x) { return std::atanh(x); });
  l.AddTyped("function Log10(const X: Extended): Extended;", +[](long double x) { return std::log10(x); });
  l.AddTyped("function Log2(const X: Extended): Extended;", +[](long double x) { return std::log2(x); });
  l.AddTyped("function Ln(const X: Extended): Extended;", +[](long double x) { return std::log(x); });
  // Change of base: LogN(2, 8) is ln 8 / ln 2, which is 3. The base comes first, in the
  // declaration and in the lambda alike.
  l.AddTyped("function LogN(const Base, X: Extended): Extended;",
             +[](long double b, long double x) { return std::log(x) / std::log(b); });
  // The exponent is widened to long double, so negative ones work too: IntPower(2, -1) gives 0.5.
  l.AddTyped("function IntPower(const Base: Extended; const Exponent: Integer): Extended;",
             +[](long double b, int32_t e) { return std::pow(b, (long double)e); });
  l.AddTyped("function Power(const Base, Exponent: Extended): Extended;",
             +[](long double b, long double e) { return std::pow(b, e); });
  // The value is already whole after ceil, so GL_RoundFrame is used here just to bring it to a
  // 32-bit integer: 2.1 becomes 3.0 and then 3. Floor does likewise.
  l.AddTyped("function Ceil(const X: Extended): Integer;", +[](long double x) { return GL_RoundFrame(double(std::ceil(x))); });
  l.AddTyped("function Floor(const X: Extended): Integer;", +[](long double x) { return GL_RoundFrame(double(std::floor(x))); });
  l.AddTyped("procedure glBegin(const mode: GLenum);", &MDLS_glBegin);
  l.AddTyped("procedure glEnd;", &MDLS_glEnd);
  l.AddTyped("procedure glTexCoord2f(const s, t: GLfloat);", &MDLS_glTexCoord2f);
  l.AddTyped("procedure glVertex3f(const x, y, z: GLfloat);", &MDLS_glVertex3f);
  l.AddTyped("procedure glColor3f(const r, g, b: GLfloat);", &MDLS_glColor3f);
  l.AddTyped("procedure glColor4f(const r, g, b, a: GLfloat);", &MDLS_glColor4f);
  l.AddTyped("procedure glNormal3f(const nx, ny, nz: GLfloat);", &MDLS_glNormal3f);
  l.AddTyped("procedure glMatrixMode(const mode: LongWord);", &MDLS_glMatrixMode);
  l.AddTyped("procedure glPushMatrix;", &MDLS_glPushMatrix);
  l.AddTyped("procedure glPopMatrix;", &MDLS_glPopMatrix);
  l.AddTyped("procedure glTranslatef(const x, y, z: GLfloat);", &MDLS_glTranslatef);
  l.AddTyped("procedure glRotatef(const a, x, y, z: GLfloat);", &MDLS_glRotatef);
  l.AddTyped("procedure glLoadIdentity;", &MDLS_glLoadIdentity);
  l.AddTyped("procedure glScalef(const x, y, z: GLfloat);", &MDLS_glScalef);
  l.AddTyped("procedure SetFrame(const frm: integer);", &MDLS_SetFrame);
  l.AddTyped("procedure CallFrame(const frm: integer);", &MDLS_CallFrame);
}

// Pads the digits to six and puts the sign in front of the padding: 42 becomes 000042 and -7
// becomes -000007. Longer numbers are kept whole.
std::string SixDigits(int pos) {
  std::string n = std::to_string(pos < 0 ? -pos : pos);
  if (n.size() < 6) n.insert(0, 6 - n.size(), '0');
  return pos < 0 ? "-" + n : n;
}

}  // namespace

const TPSKeyword* MDL_Keywords() { return mdlkeywords; }
// Derived from the array's size, so a row added to the table is counted without a change here.
int MDL_KeywordCount() { return int(sizeof(mdlkeywords) / sizeof(mdlkeywords[0])); }

void TMDLProcedureList::Add(const std::string& declaration, TPSHostProc routine, const std::string& kinds) {
  // Characters with codes below 33, meaning blanks and control characters, are cut from both ends.
  // The cast to uint8_t keeps bytes above 127 from looking negative, and so like blanks, where
  // char is signed.
  size_t a = 0, b = declaration.size();
  while (a < b && uint8_t(declaration[a]) < 33) a++;
  while (b > a && uint8_t(declaration[b - 1]) < 33) b--;
  // A blank declaration is dropped without a message. This also guarantees that back() below has a
  // character to look at.
  if (a == b) return;
  item_t it;
  it.declaration = declaration.substr(a, b - a);
  if (it.declaration.back() != ';') it.declaration += ';';
  it.routine = std::move(routine);
  it.kinds = kinds;
  // Provisional: DeclareInCompiler decides this again for each item. The name is still empty at
  // this point, so RegisterInExec must not run before the declaration step.
  it.used = true;
  items.push_back(std::move(it));
}

// Wraps a typed function in the untyped form the executor calls; the index sequence pairs each
// parameter with its argument's position. The template's body is in this source file, so it can be
// used for new signatures only from here.
template <typename R, typename... A>
void TMDLProcedureList::AddTyped(const std::string& declaration, R (*fn)(A...)) {
  std::function<R(A...)> f(fn);
  Add(declaration, [f](TPSExec&, TPSCallArgs& a) { psthunk::Call(f, a, std::index_sequence_for<A...>{}); },
      psthunk::Kinds<R, A...>());
}

void TMDLProcedureList::DeclareInCompiler(TPSPascalCompiler& compiler) {
  for (item_t& it : items) {
    // Cleared first, so that an item which fails either test below is left out by RegisterInExec,
    // and its routine is not registered in place of the library's.
    it.used = false;
    if (compiler.FindRegProc(PS_DeclarationName(it.declaration))) continue;
    if (TPSRegProc* r = compiler.AddHostFunction(it.declaration)) {
      // Taken from the compiler's own record and not from the declaration text, so that the
      // executor is given the spelling the compiler uses.
      it.name = r->name;
      it.used = true;
    }
  }
}

void TMDLProcedureList::RegisterInExec(TPSExec& exec) const {
  for (const item_t& it : items)
    if (it.used) {
      // Empty kinds mark the routines added without a typed signature, which leaves nothing to
      // compare with the declaration.
      if (it.kinds.empty())
        exec.RegisterFunctionName(it.name, it.routine);
      else
        exec.RegisterFunctionKinds(it.name, it.routine, it.kinds);
    }
}

void MDL_CreateProcedureList() {
  // A list left from before is released first; deleting null is allowed, so the first call needs
  // no test.
  delete mdlprocedurelist;
  mdlprocedurelist = new TMDLProcedureList;
  Fill(*mdlprocedurelist);
}

void MDL_FreeProcedureList() {
  delete mdlprocedurelist;
  // Setting null makes a second call harmless and turns the two wrappers below into calls without
  // effect.
  mdlprocedurelist = nullptr;
}

void MDL_DeclareProcedures(TPSPascalCompiler& compiler) {
  if (mdlprocedurelist) mdlprocedurelist->DeclareInCompiler(compiler);
}

void MDL_RegisterProcedures(TPSExec& exec) {
  if (mdlprocedurelist) mdlprocedurelist->RegisterInExec(exec);
}

// The compiler's callback for units. It fills SYSTEM in a fixed order: type aliases, then
// constants, then routines, whose declarations use those aliases.
bool MDL_CompilerUses(TPSPascalCompiler& c, const std::string& unit) {
  // Any other unit is refused; the compiler reports it by its name.
  if (unit != "SYSTEM") return false;
  // In scripts float is the 32-bit type and real the 64-bit one, so TFloatArray has the same
  // elements as TSingleArray.
  const char* aliases[][2] = {
      {"TIntegerArray", "array of integer"}, {"TInt64Array", "array of int64"},
      {"TLongWordArray", "array of LongWord"}, {"TSingleArray", "array of single"},
      {"TFloatArray", "array of single"},   {"TDoubleArray", "array of double"},
      {"TExtendedArray", "array of extended"}, {"float", "single"},
      {"real", "double"},                   {"GLenum", "longword"},
      {"GLboolean", "boolean"},             {"GLbitfield", "longword"},
      {"GLbyte", "Shortint"},               {"GLshort", "SmallInt"},
      {"GLint", "Integer"},                 {"GLsizei", "Integer"},
      {"GLubyte", "Byte"},                  {"GLushort", "Word"},
      {"GLuint", "longword"},               {"GLfloat", "Single"},
      {"GLclampf", "Single"},               {"GLdouble", "Double"},
      {"GLclampd", "Double"},               {"GLint64", "int64"},
  };
  for (auto& a : aliases) c.AddTypeS(a[0], a[1]);
  TPSType* ext = c.BaseType(btExtended);
  // AddConstant may give null; the constant is then left out and the rest still gets declared.
  auto addext = [&](const char* name, long double v) {
    if (TPSConstant* k = c.AddConstant(name, ext)) k->SetExtended(v);
  };
  // copysign fixes the sign bit as set, whatever sign quiet_NaN delivers.
  addext("NaN", std::copysign(std::numeric_limits<long double>::quiet_NaN(), -1.0L));
  addext("Infinity", std::numeric_limits<long double>::infinity());
  addext("NegInfinity", -std::numeric_limits<long double>::infinity());
  if (TPSConstant* k = c.AddConstant("MAXINT", c.BaseType(btS32))) k->SetInt(INT32_MAX);
  // These are OpenGL's own values, so a recorded mode can go to GL at replay without a translation
  // table. GL_COLOR compiles as a matrix mode, but replay takes only GL_MODELVIEW, GL_PROJECTION
  // and GL_TEXTURE and skips it.
  const std::pair<const char*, int64_t> glconsts[] = {
      {"GL_LINES", 1},       {"GL_LINE_LOOP", 2},     {"GL_LINE_STRIP", 3}, {"GL_TRIANGLES", 4},
      {"GL_TRIANGLE_STRIP", 5}, {"GL_TRIANGLE_FAN", 6}, {"GL_QUADS", 7},     {"GL_QUAD_STRIP", 8},
      {"GL_POLYGON", 9},     {"GL_MODELVIEW", 5888},  {"GL_PROJECTION", 5889}, {"GL_TEXTURE", 5890},
      {"GL_COLOR", 6144},
  };
  for (const auto& k : glconsts)
    if (TPSConstant* kc = c.AddConstant(k.first, c.BaseType(btU32))) kc->SetInt(k.second);
  // Has to follow the aliases: a declaration such as MergeIntegerArrays names TIntegerArray, and
  // the GL ones name GLfloat and GLenum.
  MDL_DeclareProcedures(c);
  return true;
}

bool MDL_ExecuteScript(const std::string& text, const std::string& name) {
  // From here on each way out has to free the list by hand, as the two early returns do; a new
  // return needs the same call.
  MDL_CreateProcedureList();
  std::string image;
  {
    // The compiler lives just in this block. What outlasts it is the image string and, in the
    // global list, the names and used marks it set.
    TPSPascalCompiler compiler(mdlkeywords, MDL_KeywordCount());
    compiler.OnUses = MDL_CompilerUses;
    const bool ok = compiler.Compile(text) && compiler.Program();
    if (ok) image = PS_WriteImage(*compiler.Program());
    // An empty image counts as a failure even when compiling succeeded. Compiler messages are
    // shown only on this path; after a success they are dropped.
    if (!ok || image.empty()) {
      for (const TPSCompilerMessage& m : compiler.Messages())
        I_Warning(FormatText("MDL_ExecuteScript(): Pos: %s, \"%s\"\r\n", SixDigits(m.pos), m.ShortText()));
      MDL_FreeProcedureList();
      return false;
    }
  }
  PrintText("Compile successful\r\n");
  TPSExec exec;
  // Comes before LoadData, since the kinds given here are checked against the declarations while
  // the image loads.
  MDL_RegisterProcedures(exec);
  if (!exec.LoadData(image)) {
    I_Warning("MDL_ExecuteScript(): Can not run script, internal error!\r\n");
    MDL_FreeProcedureList();
    return false;
  }
  PrintText("Running...\r\n");
  exec.maxSteps = mdl_maxscriptsteps;
  // Only the step limit is reported here. Whatever way the run ended, the function goes on to
  // return true, and the commands recorded up to then stay with the loader.
  if (!exec.RunScript() && exec.ExceptionCode() == TPSExecErrorCode::StepLimit)
    I_Warning(FormatText("MDL_ExecuteScript(): Model script %s stopped after %d statements, its model is partial\r\n",
                         name, int64_t(mdl_maxscriptsteps)));
  MDL_FreeProcedureList();
  PrintText("Done\r\n");
  return true;
}
