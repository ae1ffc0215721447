// The parser and checker of the script language: declarations, types and
// statements. Expressions are in ps_expr.cpp.
#include <cmath>
#include <unordered_set>

#include "scriptvm/ps_compiler.h"
#include "scriptvm/ps_compiler_impl.h"

using Impl = TPSPascalCompiler::Impl;
using E = TPSErrorCode;

namespace {

// Accepts the word as a keyword or as a plain identifier, so the directive works whether or not
// the compiler's keyword table lists it.
bool IsWord(const TPSTokenInfo& t, int tok, const char* upper) {
  return t.token == tok || (t.token == tkIdentifier && t.upper == upper);
}

}  // namespace

// ---------------------------------------------------------------- program

void Impl::ParseProgram() {
  // The heading is optional, and the program name is read but not kept.
  if (T() == tkProgram) {
    Next();
    ExpectIdent();
    Expect(tkSemiColon, E::SemicolonExpected);
  } else if (T() == tkUnit) {
    Error(E::NotSupported, "units");
  }
  TPSProgram& P = c.program_;
  // The main routine must exist before any declarations, because ParseLabelSection gives top-level
  // labels to it. It is owned by procs_ but not listed in P.procs, so routine indexes do not count
  // it.
  c.procs_.push_back(std::make_unique<TPSProc>());
  TPSProc* main = c.procs_.back().get();
  main->name = "!MAIN";
  main->upperName = "!MAIN";
  main->isMain = true;
  P.main = main;
  if (T() == tkUses) ParseUses();
  ParseDeclarations(true);
  if (T() == tkBegin) {
    ParseBody(main);
    Expect(tkPeriod, E::PeriodExpected);
    P.hasMainBlock = true;
  } else if (c.allowNoBegin && T() == tkEOF) {
    // With allowNoBegin a text may stop after its declarations. The empty compound gives main a
    // body in this case too, and hasMainBlock tells the difference.
    main->body = std::make_unique<TPSStmt>();
    main->body->kind = TPSStmtKind::Compound;
    // The same holds for a text that closes with "end." without a begin.
    P.hasMainBlock = false;
  } else if (c.allowNoBegin && T() == tkEnd && T(1) == tkPeriod) {
    Next();
    Next();
    main->body = std::make_unique<TPSStmt>();
    main->body->kind = TPSStmtKind::Compound;
    P.hasMainBlock = false;
  } else {
    Error(E::BeginExpected);
  }
  // A forward routine may get its body anywhere later in the text, so this check has to wait until
  // everything is parsed.
  for (TPSProc* p : P.procs)
    if (p->isForward) ErrorAt(E::UnsatisfiedForward, p->name, p->declPos);
  // The lists are filled last because declarations inside routine bodies add types too. They hold
  // plain pointers; the compiler keeps ownership.
  for (auto& t : c.types_) P.types.push_back(t.get());
  for (auto& k : c.classes_) P.classes.push_back(k.get());
}

// Asks the OnUses handler about each unit in turn. Without a handler every unit is refused as
// unknown.
void Impl::ParseUses() {
  Next();
  for (;;) {
    if (T() != tkIdentifier) Error(E::IdentifierExpected);
    std::string name = Tok().upper;
    // The message count before the call separates the handler's own messages from earlier ones.
    size_t before = c.messages_.size();
    bool ok = c.OnUses ? c.OnUses(c, name) : false;
    bool newError = false;
    for (size_t i = before; i < c.messages_.size(); i++) {
      TPSCompilerMessage& m = c.messages_[i];
      if (m.kind != TPSMessageKind::Error) continue;
      newError = true;
      // A handler that refuses a unit names nothing: the message names it.
      if (m.code == E::UnknownIdentifier && m.param.empty()) m.param = Tok().text;
    }
    // A refusal without an error message gets a general one; if the handler has reported an error,
    // compilation stops without a second message.
    if (!ok) {
      if (!newError) Error(E::UnknownIdentifier, name);
      throw TPSCompileAbort();
    }
    // An error reported by the handler stops compilation even when it returned true.
    if (newError) throw TPSCompileAbort();
    // The unit name stays the current token until here, since the loop above copies its text into
    // the message.
    Next();
    if (Accept(tkComma)) continue;
    Expect(tkSemiColon, E::SemicolonExpected);
    break;
  }
}

// Reads sections in any order and number, and returns at the first token that starts none. The
// caller then decides whether that token is acceptable.
void Impl::ParseDeclarations(bool topLevel) {
  for (;;) {
    switch (T()) {
      case tkConst: ParseConstSection(); break;
      case tkType: ParseTypeSection(); break;
      // The current scope decides between globals and routine variables, not the topLevel flag.
      case tkVar: ParseVarSection(cur == global); break;
      case tkLabel: ParseLabelSection(); break;
      case tkProcedure: Next(); ParseRoutine(false); break;
      case tkFunction: Next(); ParseRoutine(true); break;
      // Both calls rely on Error not returning; otherwise control would run on into the next case.
      case tkUses:
        if (topLevel) Error(E::SyntaxError, "uses must come first");
        Error(E::SyntaxError);
      case tkConstructor: case tkDestructor: case tkClass:
        Error(E::CustomError, "Classes can not be declared in scripts");
      default:
        return;
    }
  }
}

// One section holds one or more constants and ends at the first token that is not an identifier.
void Impl::ParseConstSection() {
  Next();
  if (T() != tkIdentifier) Error(E::IdentifierExpected);
  while (T() == tkIdentifier) {
    TPSPos at = Pos();
    std::string name = ExpectIdent();
    TPSType* want = nullptr;
    if (Accept(tkColon)) want = ParseType("");
    Expect(tkEqual, E::IsExpected);
    TPSPos vp = Pos();
    TPSExprP e = ParseExpr();
    if (want) e = Convert(std::move(e), want, vp);
    // Tested after the conversion, so a typed constant must still be a Const node once converted
    // to its declared type.
    if (e->kind != TPSExprKind::Const) ErrorAt(E::ConstantExpected, "", vp);
    c.constants_.push_back(std::make_unique<TPSConstant>());
    TPSConstant* k = c.constants_.back().get();
    k->name = name;
    k->type = e->type;
    k->value = e->cval;
    TPSSymbol* s = NewSymbol(TPSSymbol::Const, name);
    s->cnst = k;
    s->type = e->type;
    // The name is declared after its expression has been parsed, so a constant can not refer to
    // itself.
    Declare(cur, s, at);
    Expect(tkSemiColon, E::SemicolonExpected);
  }
}

void Impl::ParseTypeSection() {
  Next();
  if (T() != tkIdentifier) Error(E::IdentifierExpected);
  while (T() == tkIdentifier) {
    TPSPos at = Pos();
    std::string name = ExpectIdent();
    Expect(tkEqual, E::IsExpected);
    if (T() == tkClass) Error(E::CustomError, "Classes can not be declared in scripts");
    std::string up = PS_UpperCase(name);
    // Tested before the type is parsed, so a clash is reported at the name and not after a long
    // definition.
    if (cur->syms.count(up)) ErrorAt(E::DuplicateIdentifier, name, at);
    // The new name is passed down for types built here. For a plain type name ParseType returns
    // the existing object, so an alias is the very same type.
    TPSType* t = ParseType(name);
    TPSSymbol* s = NewSymbol(TPSSymbol::Type, name);
    s->type = t;
    // The name becomes visible after its definition, so a record can not contain itself.
    Declare(cur, s, at);
    Expect(tkSemiColon, E::SemicolonExpected);
  }
}

void Impl::ParseVarSection(bool isGlobal) {
  Next();
  if (T() != tkIdentifier) Error(E::IdentifierExpected);
  while (T() == tkIdentifier) {
    // The names are collected first because their shared type follows the colon. Each keeps its
    // own position for later messages.
    std::vector<std::pair<std::string, TPSPos>> names;
    for (;;) {
      TPSPos at = Pos();
      names.emplace_back(ExpectIdent(), at);
      if (!Accept(tkComma)) break;
    }
    Expect(tkColon, E::ColonExpected);
    TPSType* t = ParseType("");
    if (T() == tkEqual) Error(E::NotSupported, "initialised variables");
    for (auto& [n, at] : names) {
      if (isGlobal) {
        TPSGlobal g;
        g.name = n;
        g.type = t;
        g.declPos = at;
        c.program_.globals.push_back(g);
        TPSSymbol* s = NewSymbol(TPSSymbol::Global, n);
        s->type = t;
        // The index is the place in program_.globals: the third global gets 2. The list must only
        // grow at its end, or stored indexes would point to other variables.
        s->index = int(c.program_.globals.size()) - 1;
        Declare(cur, s, at);
      } else {
        TPSVar v;
        v.name = n;
        v.type = t;
        v.declPos = at;
        curProc->vars.push_back(v);
        TPSSymbol* s = NewSymbol(TPSSymbol::Local, n);
        s->type = t;
        // Routine variables share one list with parameters, Result and temporaries, so the first
        // local of a function with two parameters has index 3.
        s->index = int(curProc->vars.size()) - 1;
        s->owner = curProc;
        Declare(cur, s, at);
      }
    }
    Expect(tkSemiColon, E::SemicolonExpected);
  }
}

void Impl::ParseLabelSection() {
  Next();
  // Outside a routine the labels belong to the main block.
  TPSProc* owner = curProc ? curProc : c.program_.main;
  for (;;) {
    TPSPos at = Pos();
    std::string name;
    // A numeric label is known by its digits as written, so 10 and 010 are two labels. Labels and
    // gotos look it up by the same text.
    if (T() == tkIdentifier) name = Tok().text;
    else if (T() == tkInteger) name = Tok().text;
    else Error(E::IdentifierExpected);
    Next();
    TPSSymbol* s = NewSymbol(TPSSymbol::Label, name);
    s->owner = owner;
    // The label number is also its place in labelMap[owner]. The second label gets number 1, the
    // count becomes 2, and the resized list ends with entry 1.
    s->index = owner->labelCount++;
    Declare(cur, s, at);
    auto& li = labelMap[owner];
    li.resize(size_t(owner->labelCount));
    li.back().name = name;
    if (!Accept(tkComma)) break;
  }
  Expect(tkSemiColon, E::SemicolonExpected);
}

// Reads groups such as "const a, b: T; var c: U". An empty pair of brackets is allowed, but after
// a semicolon another group must follow.
void Impl::ParseParams(std::vector<TPSParam>& params) {
  Expect(tkOpenRound, E::OpenRoundExpected);
  if (Accept(tkCloseRound)) return;
  for (;;) {
    // The mode applies to every name of the group, and without a mode word the group is passed by
    // value.
    TPSParamMode mode = TPSParamMode::Value;
    if (Accept(tkConst)) mode = TPSParamMode::Const;
    else if (Accept(tkVar)) mode = TPSParamMode::Var;
    else if (Accept(tkOut)) mode = TPSParamMode::Out;
    else if (IsWord(Tok(), tkOut, "OUT") && T(1) == tkIdentifier) { Next(); mode = TPSParamMode::Out; }
    std::vector<std::string> names;
    for (;;) {
      names.push_back(ExpectIdent());
      if (!Accept(tkComma)) break;
    }
    Expect(tkColon, E::ColonExpected);
    TPSType* t = ParseParamType();
    if (T() == tkEqual) Error(E::NotSupported, "default parameter values");
    // Each name is added before the next is tested, so repeats within one group and across groups
    // are both found.
    for (auto& n : names) {
      for (auto& p : params)
        if (PS_SameText(p.name, n)) Error(E::DuplicateIdentifier, n);
      params.push_back({n, t, mode});
    }
    if (Accept(tkSemiColon)) continue;
    Expect(tkCloseRound, E::CloseRoundExpected);
    break;
  }
}

// The parameter list may be left out. A function result must be a type name; an array or record
// can not be written out there.
void Impl::ParseRoutineHeading(TPSSignature& sig, bool isFunction, bool) {
  if (T() == tkOpenRound) ParseParams(sig.params);
  if (isFunction) {
    Expect(tkColon, E::ColonExpected);
    sig.result = ParseTypeName();
  } else if (T() == tkColon) {
    Error(E::SemicolonExpected);
  }
}

// Compares a forward heading with its later full heading. Modes, order, names without regard to
// case, and types must agree.
static bool SameSig(const TPSSignature& a, const TPSSignature& b) {
  if (a.result != b.result || a.params.size() != b.params.size()) return false;
  for (size_t i = 0; i < a.params.size(); i++) {
    const auto& x = a.params[i];
    const auto& y = b.params[i];
    if (x.mode != y.mode || !PS_SameText(x.name, y.name)) return false;
    // Types are the same when they are the same object. ParseParamType makes a new object for each
    // open array, so two of those are compared by element type.
    if (x.type != y.type) {
      bool openSame = x.type && y.type && x.type->kind == TPSTypeKind::OpenArray &&
                      y.type->kind == TPSTypeKind::OpenArray && x.type->elem == y.type->elem;
      if (!openSame) return false;
    }
  }
  return true;
}

// A heading ends in one of three ways: forward, external or a body. All share the name lookup and
// registration done first.
void Impl::ParseRoutine(bool isFunction) {
  TPSPos at = Pos();
  std::string name = ExpectIdent();
  TPSSignature sig;
  ParseRoutineHeading(sig, isFunction, false);
  Expect(tkSemiColon, E::SemicolonExpected);
  std::string up = PS_UpperCase(name);
  TPSProc* p = nullptr;
  // Only the current scope is searched, so a nested routine may reuse a name from outside.
  auto it = cur->syms.find(up);
  if (it != cur->syms.end()) {
    TPSSymbol* s = it->second;
    if (s->kind == TPSSymbol::Proc && s->proc->isForward) {
      p = s->proc;
      if (!SameSig(p->sig, sig)) ErrorAt(E::ForwardParameterMismatch, name, at);
    } else {
      ErrorAt(E::DuplicateIdentifier, name, at);
    }
  }
  // False only when this heading completes a forward declaration. The first object is then used
  // again, so its index and earlier calls to it stay valid.
  bool fresh = !p;
  if (fresh) {
    c.procs_.push_back(std::make_unique<TPSProc>());
    p = c.procs_.back().get();
    p->name = name;
    p->upperName = up;
    p->sig = sig;
    p->declPos = at;
    p->parent = curProc;
    // A routine in the global scope has level 0, and one declared inside it has level 1.
    p->level = curProc ? curProc->level + 1 : 0;
    p->index = int(c.program_.procs.size());
    p->exported = cur == global;
    c.program_.procs.push_back(p);
    TPSSymbol* s = NewSymbol(TPSSymbol::Proc, name);
    s->proc = p;
    // Declared before the body is parsed, so that the routine can call itself.
    Declare(cur, s, at);
    // The host is asked once, at the first declaration, and for global routines only. Completing a
    // forward does not ask again.
    if (p->exported && c.OnExportCheck) {
      size_t before = c.messages_.size();
      if (!c.OnExportCheck(c, *p)) {
        bool newError = false;
        for (size_t i = before; i < c.messages_.size(); i++)
          if (c.messages_[i].kind == TPSMessageKind::Error) newError = true;
        if (!newError) ErrorAt(E::CustomError, "Declaration of '" + name + "' refused", at);
        throw TPSCompileAbort();
      }
    }
  }
  if (IsWord(Tok(), tkForward, "FORWARD")) {
    // A forward can be completed by a body only, not by another forward or an external.
    if (!fresh) Error(E::DuplicateIdentifier, name);
    Next();
    Expect(tkSemiColon, E::SemicolonExpected);
    // Stays set until the body is found; a flag still set at the end of the program is reported
    // there.
    p->isForward = true;
    return;
  }
  if (IsWord(Tok(), tkExternal, "EXTERNAL")) {
    if (!fresh) Error(E::DuplicateIdentifier, name);
    Next();
    if (T() != tkString) Error(E::StringExpected);
    std::string text = Tok().str;
    if (!c.OnExternalProc) Error(E::NotSupported, "external routines");
    size_t before = c.messages_.size();
    // The handler receives the registered routine and the string's text. Its refusal follows the
    // same rule as OnUses: a general message only when it gave no error itself.
    if (!c.OnExternalProc(c, *p, text)) {
      bool newError = false;
      for (size_t i = before; i < c.messages_.size(); i++)
        if (c.messages_[i].kind == TPSMessageKind::Error) newError = true;
      if (!newError) Error(E::CustomError, "Invalid external declaration '" + text + "'");
      throw TPSCompileAbort();
    }
    Next();
    Expect(tkSemiColon, E::SemicolonExpected);
    p->isExternal = true;
    return;
  }
  // From here on another heading with this name in the same scope is a duplicate.
  p->isForward = false;
  ParseBody(p);
  Expect(tkSemiColon, E::SemicolonExpected);
}

// Parses a routine's variables, nested declarations and statements, or just the statements of the
// main block. Routines nest, so the state of the surrounding one is set aside and put back at the
// end.
void Impl::ParseBody(TPSProc* p) {
  TPSProc* savedProc = curProc;
  TPSScope* savedScope = cur;
  auto savedWiths = std::move(withs);
  auto savedPath = std::move(path);
  int savedLoop = loopDepth;
  // With targets, block path and loop depth start afresh, so a nested routine can not use a break
  // or a with member of its surroundings.
  withs.clear();
  path.clear();
  loopDepth = 0;
  scopes.emplace_back();
  // The pointer stays in use while nested bodies add further scopes, so the scopes container must
  // keep the addresses of its elements.
  TPSScope* sc = &scopes.back();
  sc->parent = p->isMain ? global : cur;
  sc->proc = p;
  cur = sc;
  curProc = p;
  if (!p->isMain) {
    // main's labels are declared in the global scope; a routine's in its own
    for (auto& prm : p->sig.params) {
      TPSVar v;
      v.name = prm.name;
      v.type = prm.type;
      v.mode = prm.mode;
      v.byRef = prm.ByRef();
      v.isParam = true;
      v.used = true;
      v.declPos = p->declPos;
      p->vars.push_back(v);
      TPSSymbol* s = NewSymbol(TPSSymbol::Local, prm.name);
      s->type = prm.type;
      s->index = int(p->vars.size()) - 1;
      s->owner = p;
      Declare(sc, s, p->declPos);
    }
    if (p->sig.result) {
      TPSVar v;
      v.name = "Result";
      v.type = p->sig.result;
      v.isResult = true;
      v.used = true;
      p->vars.push_back(v);
      // NoteAssigned compares against this slot to learn whether the function sets its result.
      p->resultSlot = int(p->vars.size()) - 1;
      TPSSymbol* s = NewSymbol(TPSSymbol::Local, "Result");
      s->type = p->sig.result;
      s->index = p->resultSlot;
      s->owner = p;
      Declare(sc, s, p->declPos);
    }
    // The main block skips this, as ParseProgram has read its declarations already.
    ParseDeclarations(false);
  }
  if (T() != tkBegin) Error(E::BeginExpected);
  // Every block gets a fresh number, and path lists the blocks open at the moment. FinishLabels
  // compares these lists to judge jumps.
  path.push_back(++pathCounter);
  p->body = ParseCompound();
  path.pop_back();
  // Gotos can come before their label, so they are checked once the whole body is known.
  FinishLabels();
  // One assignment anywhere is enough to stop the warning; it does not follow the paths through
  // the code.
  if (p->sig.result && !resultAssigned.count(p))
    c.MakeMessageAt(TPSMessageKind::Warning, E::FunctionResultNotSet, p->name, p->declPos);
  // Temporaries have no name and are therefore left out, as are parameters and Result.
  for (auto& v : p->vars)
    if (!v.used && !v.isParam && !v.isResult && !v.name.empty())
      c.MakeMessageAt(TPSMessageKind::Hint, E::VariableNotUsed, v.name, v.declPos);
  cur = savedScope;
  curProc = savedProc;
  withs = std::move(savedWiths);
  path = std::move(savedPath);
  loopDepth = savedLoop;
}

// A goto is valid when the label's path is the beginning of the goto's path and no try block is
// left. For a label at [1,2], a goto at [1,2,5] is fine and one at [1,2,-6] is refused; a label at
// [1,2,5] can not be reached from [1,2].
void Impl::FinishLabels() {
  auto it = labelMap.find(curProc);
  if (it == labelMap.end()) return;
  for (auto& li : it->second) {
    for (auto& g : li.gotos) {
      // A declared label that is not placed is an error only if some goto names it.
      if (!li.placed) ErrorAt(E::UnSetLabel, li.name, g.second);
      const auto& lp = li.path;
      const auto& gp = g.first;
      // A label with a longer path sits in a block the goto is not inside.
      bool ok = lp.size() <= gp.size();
      for (size_t i = 0; ok && i < lp.size(); i++)
        if (lp[i] != gp[i]) ok = false;
      for (size_t i = lp.size(); ok && i < gp.size(); i++)
        if (gp[i] < 0) ok = false;  // leaving a try block
      if (!ok) ErrorAt(E::InvalidJump, li.name, g.second);
    }
  }
}

// ---------------------------------------------------------------- types

TPSType* Impl::ParseTypeName() {
  if (T() != tkIdentifier) Error(E::IdentifierExpected);
  TPSSymbol* s = Lookup(Tok().upper);
  if (!s || s->kind != TPSSymbol::Type) Error(E::UnknownType, Tok().text);
  Next();
  return s->type;
}

TPSType* Impl::ParseParamType() {
  if (T() == tkArray && T(1) == tkOf) {
    Next();
    Next();
    // All "array of const" parameters share one type object, so signatures can compare it by
    // identity.
    if (Accept(tkConst)) return tConstArray;
    TPSType* el = ParseTypeName();
    TPSType* t = NewType(TPSTypeKind::OpenArray, btArray, "");
    t->elem = el;
    return t;
  }
  return ParseTypeName();
}

// Gives one set type for each ordinal type, kept in setTypes, so that repeated requests return the
// same object. Integers share the byte set.
TPSType* Impl::SetOfType(TPSType* ord) {
  if (ord->kind == TPSTypeKind::Integer) return tByteSet;
  auto it = setTypes.find(ord);
  if (it != setTypes.end()) return it->second;
  TPSType* t = NewType(TPSTypeKind::Set, btSet, "");
  t->setOf = ord;
  int64_t h = ord->OrdHigh();
  // A set holds elements up to 255, so an ordinal type with a high bound of 299 is cut to 255.
  t->high = h > 255 ? 255 : h;
  setTypes[ord] = t;
  return t;
}

TPSType* Impl::ParseType(const std::string& name) {
  // The guard lives for the whole call and so covers the recursion into element and field types.
  NestGuard g(*this);
  switch (T()) {
    case tkArray: return ParseArrayType(name);
    case tkRecord: return ParseRecordType(name);
    case tkSet: return ParseSetType(name);
    case tkOpenRound: return ParseEnumType(name);
    case tkClass: Error(E::CustomError, "Classes can not be declared in scripts");
    case tkProcedure: case tkFunction: Error(E::NotSupported, "procedural types");
    case tkCaret: Error(E::NotSupported, "pointer types");
    case tkIdentifier: {
      TPSSymbol* s = Lookup(Tok().upper);
      // A type name followed by '..' is left to the subrange code below, as is the name of a
      // constant, which may be a lower bound.
      if (s && s->kind == TPSSymbol::Type && T(1) != tkTwoDots) {
        Next();
        return s->type;
      }
      if (!s) Error(E::UnknownType, Tok().text);
      break;
    }
    default: break;
  }
  // a subrange lo..hi: the ordinal type of its bounds
  TPSType* lt = nullptr;
  int64_t lo = ConstOrdinal(&lt);
  Expect(tkTwoDots, E::SyntaxError);
  TPSType* ht = nullptr;
  int64_t hi = ConstOrdinal(&ht);
  if (lo > hi) Error(E::OutOfRange);
  // The bounds are checked for order and then dropped: 1..10 becomes the plain 32-bit integer
  // type, and a part of an enumeration becomes the whole enumeration. Array and set types read
  // their own bounds and do not depend on this.
  if (lt->kind == TPSTypeKind::Integer) return tS32;
  return lt;
}

TPSType* Impl::ParseArrayType(const std::string& name) {
  Next();  // array
  // Without index brackets the array is dynamic and has no bounds.
  if (Accept(tkOf)) {
    if (T() == tkConst) Error(E::NotSupported, "array of const outside parameters");
    TPSType* el = ParseType("");
    TPSType* t = NewType(TPSTypeKind::DynArray, btArray, name);
    t->elem = el;
    return t;
  }
  Expect(tkOpenBlock, E::OpenBlockExpected);
  std::vector<std::pair<int64_t, int64_t>> dims;
  for (;;) {
    int64_t lo, hi;
    TPSSymbol* s = T() == tkIdentifier ? Lookup(Tok().upper) : nullptr;
    // A type name used as an index stands for its full range of values.
    if (s && s->kind == TPSSymbol::Type && T(1) != tkTwoDots) {
      if (!s->type->IsOrdinal()) Error(E::OrdinalExpected);
      lo = s->type->OrdLow();
      hi = s->type->OrdHigh();
      Next();
    } else {
      TPSType* t1 = nullptr;
      lo = ConstOrdinal(&t1);
      Expect(tkTwoDots, E::SyntaxError);
      TPSType* t2 = nullptr;
      hi = ConstOrdinal(&t2);
    }
    // The difference is one less than the number of cells, so a dimension may have exactly 2^24 of
    // them: 0..16777215 passes, 0..16777216 does not.
    if (hi < lo || hi - lo >= (int64_t(1) << 24)) Error(E::OutOfRange);
    dims.emplace_back(lo, hi);
    if (!Accept(tkComma)) break;
  }
  Expect(tkCloseBlock, E::CloseBlockExpected);
  Expect(tkOf, E::OfExpected);
  TPSType* el = ParseType("");
  // Builds from the last dimension outwards. "array[1..2, 0..4] of T" first makes array[0..4] of
  // T, then array[1..2] of that; the outermost one carries the declared name.
  for (size_t i = dims.size(); i-- > 0;) {
    TPSType* t = NewType(TPSTypeKind::StaticArray, btStaticArray, i == 0 ? name : "");
    t->elem = el;
    t->low = dims[i].first;
    t->high = dims[i].second;
    // Tested at every level, so an oversized type is refused before another dimension is wrapped
    // around it.
    if (t->Cells() > kPSMaxTypeCells) Error(E::OutOfRange, "type too large");
    el = t;
  }
  return el;
}

// Reads field groups up to end. The semicolon after the last group is optional, and a record
// without fields is accepted.
TPSType* Impl::ParseRecordType(const std::string& name) {
  Next();  // record
  TPSType* t = NewType(TPSTypeKind::Record, btRecord, name);
  while (T() == tkIdentifier) {
    std::vector<std::string> names;
    for (;;) {
      std::string n = ExpectIdent();
      for (auto& f : t->fields)
        if (PS_SameText(f.name, n)) Error(E::DuplicateIdentifier, n);
      // The names of this group are not in t->fields yet, as their type is still to come, so they
      // need a test of their own.
      for (auto& f : names)
        if (PS_SameText(f, n)) Error(E::DuplicateIdentifier, n);
      names.push_back(n);
      if (!Accept(tkComma)) break;
    }
    Expect(tkColon, E::ColonExpected);
    TPSType* ft = ParseType("");
    for (auto& n : names) t->fields.push_back({n, ft});
    if (!Accept(tkSemiColon)) break;
  }
  if (T() == tkCase) Error(E::NotSupported, "variant records");
  Expect(tkEnd, E::EndExpected);
  if (t->Cells() > kPSMaxTypeCells) Error(E::OutOfRange, "type too large");
  return t;
}

// The names become constants of the surrounding scope, so two enumerations in one scope can not
// share a name.
TPSType* Impl::ParseEnumType(const std::string& name) {
  Next();  // (
  TPSType* t = NewType(TPSTypeKind::Enum, btU8, name);
  for (;;) {
    TPSPos at = Pos();
    std::string n = ExpectIdent();
    c.constants_.push_back(std::make_unique<TPSConstant>());
    TPSConstant* k = c.constants_.back().get();
    k->name = n;
    k->type = t;
    // The value is the number of names so far and must be taken before the name is added: the
    // first gets 0, the second 1.
    k->SetInt(int64_t(t->enumNames.size()));
    t->enumNames.push_back(n);
    TPSSymbol* s = NewSymbol(TPSSymbol::Const, n);
    s->cnst = k;
    s->type = t;
    Declare(cur, s, at);
    if (!Accept(tkComma)) break;
  }
  Expect(tkCloseRound, E::CloseRoundExpected);
  // The base type must hold the highest ordinal. 256 names end at 255 and keep the byte; 257 need
  // 16 bits, and more than 65536 need 32.
  if (t->enumNames.size() > 65536) t->base = btU32;
  else if (t->enumNames.size() > 256) t->base = btU16;
  return t;
}

TPSType* Impl::ParseSetType(const std::string& name) {
  Next();  // set
  Expect(tkOf, E::OfExpected);
  TPSPos at = Pos();
  TPSType* el = nullptr;
  int64_t lo = 0, hi = 0;
  // An enumeration written in place gets no type name, but its constants are declared as usual.
  if (T() == tkOpenRound) {
    el = ParseEnumType("");
    lo = 0;
    hi = el->OrdHigh();
  } else {
    TPSSymbol* s = T() == tkIdentifier ? Lookup(Tok().upper) : nullptr;
    if (s && s->kind == TPSSymbol::Type && T(1) != tkTwoDots) {
      el = s->type;
      Next();
      if (!el->IsOrdinal()) ErrorAt(E::OrdinalExpected, "", at);
      lo = el->OrdLow();
      hi = el->OrdHigh();
    } else {
      TPSType* t1 = nullptr;
      lo = ConstOrdinal(&t1);
      Expect(tkTwoDots, E::SyntaxError);
      TPSType* t2 = nullptr;
      hi = ConstOrdinal(&t2);
      // Integer bounds give a set of bytes; other bounds keep their own ordinal type.
      el = t1->kind == TPSTypeKind::Integer ? tU8 : t1;
    }
  }
  // Elements must lie within 0..255, so "set of 1..300" is refused, as is an integer type with a
  // wider range.
  if (lo < 0 || hi > 255 || hi < lo) ErrorAt(E::OutOfRange, "", at);
  TPSType* t = NewType(TPSTypeKind::Set, btSet, name);
  t->setOf = el->kind == TPSTypeKind::Integer ? tU8 : el;
  // The upper bound alone is recorded: "set of 10..20" has high 20.
  t->high = hi;
  return t;
}

// ---------------------------------------------------------------- statements

int Impl::NewTemp(TPSType* t, bool byRef) {
  TPSVar v;
  v.type = t;
  v.byRef = byRef;
  v.used = true;
  curProc->vars.push_back(v);
  return int(curProc->vars.size()) - 1;
}

static TPSStmtP NewStmt(TPSStmtKind k, const TPSPos& at) {
  auto s = std::make_unique<TPSStmt>();
  s->kind = k;
  s->pos = at;
  return s;
}

// Leaves the end token for the caller to consume. A semicolon before it yields one more, empty
// statement, and so does an empty list. A negative endTok2 means that there is one end token.
void Impl::ParseStatementList(std::vector<TPSStmtP>& out, int endTok1, int endTok2) {
  for (;;) {
    out.push_back(ParseStatement());
    if (Accept(tkSemiColon)) continue;
    if (T() == endTok1 || (endTok2 >= 0 && T() == endTok2)) return;
    if (T() == tkEOF) Error(E::UnexpectedEndOfFile);
    Error(E::SemicolonExpected);
  }
}

TPSStmtP Impl::ParseCompound() {
  TPSPos at = Pos();
  Expect(tkBegin, E::BeginExpected);
  auto s = NewStmt(TPSStmtKind::Compound, at);
  // The block's own number is what stops a goto from jumping into it.
  path.push_back(++pathCounter);
  ParseStatementList(s->body, tkEnd);
  path.pop_back();
  Expect(tkEnd, E::EndExpected);
  return s;
}

TPSStmtP Impl::ParseStatement() {
  NestGuard g(*this);
  TPSPos at = Pos();
  switch (T()) {
    case tkBegin: return ParseCompound();
    case tkIf: return ParseIf();
    case tkCase: return ParseCase();
    case tkFor: return ParseFor();
    case tkWhile: return ParseWhile();
    case tkRepeat: return ParseRepeat();
    case tkWith: return ParseWith();
    case tkTry: return ParseTry();
    case tkExit: return ParseExit();
    case tkGoto: return ParseGoto();
    // These tokens end or separate statements. They are not consumed, so that the surrounding
    // construct finds them.
    case tkSemiColon: case tkEnd: case tkElse: case tkUntil: case tkExcept: case tkFinally:
      return NewStmt(TPSStmtKind::Empty, at);
    case tkInteger:
    case tkIdentifier: {
      TPSSymbol* s = nullptr;
      // A name or number before a colon is a label and must be tested first, as an integer can not
      // start any other statement.
      if (T(1) == tkColon) {
        s = Lookup(T() == tkInteger ? Tok().text : Tok().upper);
        if (!s || s->kind != TPSSymbol::Label) Error(E::UnknownIdentifier, Tok().text);
        if (s->owner != curProc) Error(E::InvalidJump, Tok().text);
        auto& li = labelMap[curProc][size_t(s->index)];
        if (li.placed) Error(E::DuplicateIdentifier, li.name);
        li.placed = true;
        // The path at this place is kept for FinishLabels.
        li.path = path;
        Next();
        Next();
        auto st = NewStmt(TPSStmtKind::Label, at);
        st->labelId = s->index;
        // The labelled statement becomes a child of the label node, so several labels in a row
        // nest.
        st->body.push_back(ParseStatement());
        return st;
      }
      if (T() == tkInteger) Error(E::SyntaxError);
      s = Lookup(Tok().upper);
      // Break and continue are ordinary names, not keywords. A nearer declaration or a member of
      // an active with target goes first.
      if (s && s->kind == TPSSymbol::LoopWord && !WithHasMember(Tok().text)) {
        if (loopDepth == 0) Error(E::NotInLoop);
        Next();
        return NewStmt(s->loopWord == 1 ? TPSStmtKind::Break : TPSStmtKind::Continue, at);
      }
      return ParseSimpleStatement();
    }
    case tkOpenRound:
      return ParseSimpleStatement();
    case tkInherited:
      Error(E::NotSupported, "inherited");
    case tkEOF:
      Error(E::UnexpectedEndOfFile);
    default:
      Error(E::SyntaxError);
  }
}

// Searches all active with targets: the fields of records, the properties and methods of classes.
bool Impl::WithHasMember(const std::string& name) const {
  for (auto& w : withs) {
    if (w.type->kind == TPSTypeKind::Record) {
      for (auto& f : w.type->fields)
        if (PS_SameText(f.name, name)) return true;
    } else if (w.type->cls && (w.type->cls->FindProperty(name) || w.type->cls->FindMethod(name))) {
      return true;
    }
  }
  return false;
}

// Strips field and index steps to reach the variable below: r.a[3].b gives r.
static TPSExpr* RootOf(TPSExpr* e) {
  while (e && (e->kind == TPSExprKind::Field || e->kind == TPSExprKind::Index)) e = e->sub[0].get();
  return e;
}

// Marks a function whose Result is the target, also when just a field or element of it is set. The
// depth counts steps outwards, so a nested routine with depth 1 marks its parent.
void Impl::NoteAssigned(TPSExpr* target) {
  TPSExpr* r = RootOf(target);
  if (!r || r->kind != TPSExprKind::Var || r->scope != TPSVarScope::Local) return;
  TPSProc* p = curProc;
  for (int d = 0; d < r->depth && p; d++) p = p->parent;
  if (p && r->varIndex == p->resultSlot) resultAssigned.insert(p);
}

TPSStmtP Impl::ParseSimpleStatement() {
  TPSPos at = Pos();
  // Tells ParseDesignator that the name stands directly before ':=' and is therefore written, not
  // read.
  bool assign = T() == tkIdentifier && T(1) == tkAssign;
  TPSExprP e = T() == tkIdentifier ? ParseDesignator(assign) : ParseFactor();
  if (T() == tkAssign) {
    TPSPos ap = Pos();
    Next();
    // Properties are handled apart from other targets: the test is whether they can be written,
    // not whether they are variables.
    if (e->kind == TPSExprKind::Property) {
      const TPSProperty& pr = e->cls->properties[size_t(e->propIndex)];
      if (pr.readOnly) ErrorAt(E::ReadOnlyProperty, pr.name, e->pos);
    } else if (!e->IsLValue()) {
      ErrorAt(E::VariableExpected, "", e->pos);
    } else if (e->kind == TPSExprKind::Var && e->scope == TPSVarScope::Local) {
      // a for-loop counter and a with target stay as they are
    }
    TPSPos vp = Pos();
    TPSExprP v = ParseExpr();
    if (v->type->kind == TPSTypeKind::Set && e->type->kind == TPSTypeKind::Set && v->kind == TPSExprKind::SetCtor)
      v = Convert(std::move(v), e->type, vp);
    else
      v = Convert(std::move(v), e->type, vp);
    (void)ap;
    // Must run before the target is moved into the statement.
    NoteAssigned(e.get());
    auto s = NewStmt(TPSStmtKind::Assign, at);
    s->target = std::move(e);
    s->value = std::move(v);
    return s;
  }
  // Only calls may stand alone as a statement; a bare variable or a sum is missing its assignment.
  switch (e->kind) {
    case TPSExprKind::Call: case TPSExprKind::HostCall: case TPSExprKind::MethodCall:
    case TPSExprKind::Intrinsic: {
      auto s = NewStmt(TPSStmtKind::ExprStmt, at);
      s->value = std::move(e);
      return s;
    }
    default:
      Error(E::AssignmentExpected);
  }
}

TPSExprP Impl::ParseCondition() {
  TPSPos at = Pos();
  TPSExprP cnd = ParseExpr();
  // Nothing is converted here, so an integer is not accepted as a condition.
  if (cnd->type->kind != TPSTypeKind::Boolean) ErrorAt(E::TypeMismatch, "", at);
  return cnd;
}

// The body has two entries in every case, the second being null without an else. An else goes to
// the nearest if, as the inner call sees it first.
TPSStmtP Impl::ParseIf() {
  TPSPos at = Pos();
  Next();
  auto s = NewStmt(TPSStmtKind::If, at);
  s->cond = ParseCondition();
  Expect(tkThen, E::ThenExpected);
  path.push_back(++pathCounter);
  s->body.push_back(ParseStatement());
  path.pop_back();
  if (Accept(tkElse)) {
    // The else branch has a number of its own, so a goto can not cross from one branch to the
    // other.
    path.push_back(++pathCounter);
    s->body.push_back(ParseStatement());
    path.pop_back();
  } else {
    s->body.push_back(nullptr);
  }
  return s;
}

TPSStmtP Impl::ParseCase() {
  TPSPos at = Pos();
  Next();
  auto s = NewStmt(TPSStmtKind::Case, at);
  TPSPos sp = Pos();
  s->cond = ParseExpr();
  TPSType* st = s->cond->type;
  // Strings are allowed besides ordinals, but with single labels only, as ranges are refused
  // below.
  if (!st->IsOrdinal() && st->kind != TPSTypeKind::String) ErrorAt(E::OrdinalExpected, "", sp);
  if (st->kind == TPSTypeKind::Char && false) st = tString;
  // Reserves a slot of the selector's type.
  s->withTemps.push_back(NewTemp(st, false));
  Expect(tkOf, E::OfExpected);
  // One number covers all branches and the else part.
  path.push_back(++pathCounter);
  while (T() != tkElse && T() != tkEnd) {
    TPSCaseBranch br;
    for (;;) {
      TPSPos lp = Pos();
      TPSExprP lo = Convert(ParseExpr(), st, lp);
      if (lo->kind != TPSExprKind::Const) ErrorAt(E::ConstantExpected, "", lp);
      TPSCaseLabel lab;
      lab.low = lo->cval;
      // A single label is stored as a range of one, so 5 becomes 5..5.
      lab.high = lo->cval;
      if (Accept(tkTwoDots)) {
        TPSPos hp = Pos();
        TPSExprP hi = Convert(ParseExpr(), st, hp);
        if (hi->kind != TPSExprKind::Const) ErrorAt(E::ConstantExpected, "", hp);
        if (st->kind == TPSTypeKind::String) ErrorAt(E::OrdinalExpected, "", hp);
        lab.high = hi->cval;
      }
      br.labels.push_back(lab);
      if (!Accept(tkComma)) break;
    }
    Expect(tkColon, E::ColonExpected);
    br.body = ParseStatement();
    s->branches.push_back(std::move(br));
    // Without a semicolon this was the last branch, and else or end must follow. With one, the
    // loop test lets else or end follow as well.
    if (!Accept(tkSemiColon)) break;
  }
  if (Accept(tkElse)) {
    TPSPos ep = Pos();
    auto eb = NewStmt(TPSStmtKind::Compound, ep);
    // The else part is a whole statement list up to end, so it needs no begin.
    ParseStatementList(eb->body, tkEnd);
    s->elseBody = std::move(eb);
  }
  path.pop_back();
  Expect(tkEnd, E::EndExpected);
  return s;
}

TPSStmtP Impl::ParseFor() {
  TPSPos at = Pos();
  Next();
  auto s = NewStmt(TPSStmtKind::For, at);
  TPSPos vp = Pos();
  if (T() != tkIdentifier) Error(E::IdentifierExpected);
  TPSExprP v = ParseDesignator(false);
  // The counter must be a plain variable; a field or an array element is refused.
  if (v->kind != TPSExprKind::Var || !v->type->IsOrdinal()) ErrorAt(E::VariableExpected, "", vp);
  Expect(tkAssign, E::AssignmentExpected);
  TPSPos fp = Pos();
  // Both bounds are converted to the counter's type, and the reserved slot has that type too.
  s->from = Convert(ParseExpr(), v->type, fp);
  if (Accept(tkDownTo)) s->downTo = true;
  else Expect(tkTo, E::ToExpected);
  TPSPos tp = Pos();
  s->to = Convert(ParseExpr(), v->type, tp);
  Expect(tkDo, E::DoExpected);
  s->withTemps.push_back(NewTemp(v->type, false));
  // Running a loop on Result counts as setting it.
  NoteAssigned(v.get());
  s->target = std::move(v);
  // Raised for the body alone, which is where break and continue are allowed.
  loopDepth++;
  path.push_back(++pathCounter);
  s->body.push_back(ParseStatement());
  path.pop_back();
  loopDepth--;
  return s;
}

TPSStmtP Impl::ParseWhile() {
  TPSPos at = Pos();
  Next();
  auto s = NewStmt(TPSStmtKind::While, at);
  s->cond = ParseCondition();
  Expect(tkDo, E::DoExpected);
  loopDepth++;
  path.push_back(++pathCounter);
  s->body.push_back(ParseStatement());
  path.pop_back();
  loopDepth--;
  return s;
}

TPSStmtP Impl::ParseRepeat() {
  TPSPos at = Pos();
  Next();
  auto s = NewStmt(TPSStmtKind::Repeat, at);
  auto b = NewStmt(TPSStmtKind::Compound, at);
  loopDepth++;
  path.push_back(++pathCounter);
  // The list needs no begin and stops at until, which is consumed below; the condition is read
  // outside the loop's block and depth.
  ParseStatementList(b->body, tkUntil);
  path.pop_back();
  loopDepth--;
  Expect(tkUntil, E::SyntaxError);
  s->body.push_back(std::move(b));
  s->cond = ParseCondition();
  return s;
}

TPSStmtP Impl::ParseWith() {
  TPSPos at = Pos();
  Next();
  auto s = NewStmt(TPSStmtKind::With, at);
  // Counts the targets so that exactly these are removed after the body.
  size_t pushed = 0;
  for (;;) {
    TPSPos ep = Pos();
    TPSExprP e = ParseExpr();
    bool isRec = e->type->kind == TPSTypeKind::Record;
    bool isCls = e->type->kind == TPSTypeKind::Class;
    if (!isRec && !isCls) ErrorAt(E::TypeMismatch, "record or class expected", ep);
    // A record is held by reference, so it must be something that has a place; a class value is
    // copied into its slot.
    if (isRec && !e->IsLValue()) ErrorAt(E::VariableExpected, "", ep);
    int slot = NewTemp(e->type, isRec);
    s->withTemps.push_back(slot);
    // Active at once, so in "with a, b do" the name b may already be a member of a.
    withs.push_back({e->type, slot, curProc, isRec});
    pushed++;
    s->withInit.push_back(std::move(e));
    if (!Accept(tkComma)) break;
  }
  Expect(tkDo, E::DoExpected);
  path.push_back(++pathCounter);
  s->body.push_back(ParseStatement());
  path.pop_back();
  withs.resize(withs.size() - pushed);
  return s;
}

TPSStmtP Impl::ParseTry() {
  TPSPos at = Pos();
  Next();
  auto body = NewStmt(TPSStmtKind::Compound, at);
  // Try blocks get negative numbers, by which FinishLabels knows that a goto would leave one. With
  // the counter at 7 the block is -8.
  path.push_back(-(++pathCounter));
  ParseStatementList(body->body, tkExcept, tkFinally);
  path.pop_back();
  TPSPos hp = Pos();
  // The list above returns at except or finally only, so anything but except means finally.
  bool isExcept = T() == tkExcept;
  Next();
  auto s = NewStmt(isExcept ? TPSStmtKind::TryExcept : TPSStmtKind::TryFinally, at);
  auto handler = NewStmt(TPSStmtKind::Compound, hp);
  if (isExcept && T() == tkIdentifier && Tok().upper == "ON") Error(E::NotSupported, "exception classes");
  // The handler is marked in the same way, so a goto can not leave it either.
  path.push_back(-(++pathCounter));
  ParseStatementList(handler->body, tkEnd);
  path.pop_back();
  Expect(tkEnd, E::EndExpected);
  // The order is fixed: entry 0 is the guarded part, entry 1 the handler.
  s->body.push_back(std::move(body));
  s->body.push_back(std::move(handler));
  return s;
}

TPSStmtP Impl::ParseExit() {
  TPSPos at = Pos();
  Next();
  auto s = NewStmt(TPSStmtKind::Exit, at);
  if (Accept(tkOpenRound)) {
    // A value is allowed in functions only; the main block has no result either.
    if (!curProc->sig.result) Error(E::TypeMismatch, "procedure has no result");
    TPSPos vp = Pos();
    s->value = Convert(ParseExpr(), curProc->sig.result, vp);
    // Exit with a value counts as setting the result, so it stops the warning in ParseBody.
    resultAssigned.insert(curProc);
    Expect(tkCloseRound, E::CloseRoundExpected);
  }
  return s;
}

TPSStmtP Impl::ParseGoto() {
  TPSPos at = Pos();
  Next();
  if (T() != tkIdentifier && T() != tkInteger) Error(E::IdentifierExpected);
  TPSSymbol* s = Lookup(T() == tkInteger ? Tok().text : Tok().upper);
  if (!s || s->kind != TPSSymbol::Label) Error(E::UnknownIdentifier, Tok().text);
  // A label of an enclosing routine may be visible here, but a jump can not leave the routine.
  if (s->owner != curProc) Error(E::InvalidJump, Tok().text);
  // The label may not be placed yet, so the path and position are noted and FinishLabels judges
  // the jump.
  labelMap[curProc][size_t(s->index)].gotos.emplace_back(path, Pos());
  Next();
  auto st = NewStmt(TPSStmtKind::Goto, at);
  st->labelId = s->index;
  return st;
}
