// Private to the compiler: symbol tables and the parser state.
#pragma once

#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scriptvm/ps_compiler.h"

// Keeps the state of one parse behind the compiler's impl_ pointer and declares the
// recursive-descent routines that work on it. Tokens come in through src, names are resolved
// through scopes linked by parent, and the parse routines hand back types, statements and
// expressions. An error does not return to its caller: the message is added first, then
// TPSCompileAbort unwinds the parse. NestGuard and ChainGuard count on the same nesting counter,
// which bounds how deep the recursion and the resulting tree can go.
struct TPSCompileAbort {};  // thrown after an error message is added

// A tagged record: kind decides which of the other fields hold anything, so test kind before
// following a pointer. The pointers do not own their targets; types, constants and routines belong
// to the compiler's own lists.
struct TPSSymbol {
  enum Kind { Type, Const, Global, Local, Proc, RegProc, Intrinsic, Label, LoopWord } kind = Type;
  std::string name;
  TPSType* type = nullptr;
  TPSConstant* cnst = nullptr;
  // Starts at -1 because 0 is a valid index, so an unset value cannot pass for the first slot.
  int index = -1;             // Global: global index; Local: slot; Label: label id
  TPSProc* owner = nullptr;   // Local / Label: the routine whose frame holds it
  TPSProc* proc = nullptr;    // Proc
  TPSRegProc* reg = nullptr;  // RegProc
  TPSIntrinsic intr = TPSIntrinsic::Length;
  int loopWord = 0;           // LoopWord: 1 Break, 2 Continue
};

// Keys must be upper-cased before storing or looking up, since the map compares exactly; this is
// what makes script names case-insensitive.
struct TPSScope {
  std::unordered_map<std::string, TPSSymbol*> syms;  // upper-case names
  TPSScope* parent = nullptr;
  TPSProc* proc = nullptr;  // routine of this scope (nullptr: system/global)
};

// One text being read together with its reading position. i indexes toks, so tokens already read
// stay available and looking ahead does not move the position.
struct TPSSource {
  const std::string* text = nullptr;
  std::unique_ptr<TPSLexer> lexer;
  std::vector<TPSTokenInfo> toks;
  std::vector<TPSLexError> errs;
  size_t i = 0;
  bool ended = false;
};

// A goto may come before its label is placed, so each one is kept with its own structure path and
// position until both ends of the jump are known.
struct TPSLabelInfo {
  std::string name;
  bool placed = false;
  std::vector<int> path;  // structure path where placed
  // Holds a real position only when hasGoto is true.
  TPSPos firstGoto;
  bool hasGoto = false;
  std::vector<std::pair<std::vector<int>, TPSPos>> gotos;
};

// The members have no defaults, so a new entry must be given all four.
struct TPSWithEntry {
  TPSType* type;  // record or class type
  int slot;       // frame slot holding the target
  TPSProc* owner;
  bool byRef;
};

struct TPSPascalCompiler::Impl {
  TPSPascalCompiler& c;
  explicit Impl(TPSPascalCompiler& cc) : c(cc) {}

  // A deque, because scopes keep raw pointers to its elements and adding at the end of a deque
  // does not move those already there. A vector would leave these pointers dangling when it grows.
  std::deque<TPSSymbol> symbols;
  std::deque<TPSScope> scopes;
  TPSScope* system = nullptr;
  TPSScope* global = nullptr;
  TPSScope* cur = nullptr;
  // The token helpers read through this pointer, not through mainSrc, so the same parse routines
  // can work on another text while mainSrc keeps its place.
  TPSSource* src = nullptr;
  TPSSource mainSrc;
  TPSProc* curProc = nullptr;    // routine whose body is being read
  std::vector<TPSWithEntry> withs;
  std::vector<int> path;             // structure path inside the body
  int pathCounter = 0;
  int loopDepth = 0;
  std::unordered_map<TPSProc*, std::vector<TPSLabelInfo>> labelMap;
  std::unordered_set<TPSProc*> resultAssigned;
  std::unordered_map<TPSType*, TPSType*> setTypes;
  // Shared by both guards, so nested constructs and chain links add up: with a limit of 200, 150
  // open levels leave room for 50 links.
  int nesting = 0;
  bool resultSet = false;

  // base types
  TPSType *tU8 = nullptr, *tS8 = nullptr, *tU16 = nullptr, *tS16 = nullptr, *tU32 = nullptr,
          *tS32 = nullptr, *tS64 = nullptr, *tSingle = nullptr, *tDouble = nullptr,
          *tExtended = nullptr, *tCurrency = nullptr, *tString = nullptr, *tWideString = nullptr,
          *tUnicodeString = nullptr, *tChar = nullptr, *tWideChar = nullptr, *tBool = nullptr,
          *tNil = nullptr, *tVoid = nullptr, *tByteSet = nullptr, *tConstArray = nullptr, *tDateTime = nullptr;

  // setup
  void Reset();
  TPSType* NewType(TPSTypeKind k, TPSBaseType b, const std::string& name);
  TPSSymbol* NewSymbol(TPSSymbol::Kind k, const std::string& name);
  void Declare(TPSScope* s, TPSSymbol* sym, const TPSPos& at);
  TPSSymbol* Lookup(const std::string& upper) const;
  TPSSymbol* LookupGlobal(const std::string& upper) const;
  TPSSymbol* LookupIn(TPSScope* s, const std::string& upper) const;

  // tokens
  const TPSTokenInfo& Tok(size_t ahead = 0);
  int T(size_t ahead = 0) { return Tok(ahead).token; }
  // Copies the three numbers out, so the position stays usable after the parser has moved on.
  TPSPos Pos() { const auto& t = Tok(); return {t.pos, t.row, t.col}; }
  // Tok() is called for its effect of having the current token read before the index moves; the
  // size test keeps i from running past the tokens held.
  void Next() { Tok(); if (src->i < src->toks.size()) src->i++; }
  [[noreturn]] void Error(TPSErrorCode code, const std::string& param = "");
  [[noreturn]] void ErrorAt(TPSErrorCode code, const std::string& param, const TPSPos& at);
  void Expect(int token, TPSErrorCode code);
  std::string ExpectIdent();
  // Consumes the token only on a match; otherwise the position is unchanged and the caller can try
  // another token.
  bool Accept(int token) { if (T() == token) { Next(); return true; } return false; }

  // program
  void ParseProgram();
  void ParseDeclarations(bool topLevel);
  void ParseUses();
  void ParseConstSection();
  void ParseTypeSection();
  void ParseVarSection(bool global);
  void ParseLabelSection();
  void ParseRoutine(bool isFunction);
  void ParseRoutineHeading(TPSSignature& sig, bool isFunction, bool allowBang);
  void ParseParams(std::vector<TPSParam>& params);
  void ParseBody(TPSProc* p);
  void FinishLabels();

  // types
  TPSType* ParseType(const std::string& name);
  TPSType* ParseTypeName();
  TPSType* ParseArrayType(const std::string& name);
  TPSType* ParseRecordType(const std::string& name);
  TPSType* ParseEnumType(const std::string& name);
  TPSType* ParseSetType(const std::string& name);
  TPSType* ParseParamType();

  // statements
  TPSStmtP ParseStatement();
  TPSStmtP ParseCompound();
  // The default -1 stands for no second end token. A list that can end in two ways, such as the
  // one after try (except or finally), needs both.
  void ParseStatementList(std::vector<TPSStmtP>& out, int endTok1, int endTok2 = -1);
  TPSStmtP ParseIf();
  TPSStmtP ParseCase();
  TPSStmtP ParseFor();
  TPSStmtP ParseWhile();
  TPSStmtP ParseRepeat();
  TPSStmtP ParseWith();
  TPSStmtP ParseTry();
  TPSStmtP ParseExit();
  TPSStmtP ParseGoto();
  TPSStmtP ParseSimpleStatement();
  int NewTemp(TPSType* t, bool byRef);
  void NoteAssigned(TPSExpr* target);
  bool WithHasMember(const std::string& name) const;
  TPSExprP ParseCondition();

  // expressions
  TPSExprP ParseExpr();
  TPSExprP ParseSimpleExpr();
  TPSExprP ParseTerm();
  TPSExprP ParseFactor();
  TPSExprP ParseDesignator(bool assignTarget);
  TPSExprP ParseSuffixes(TPSExprP e);
  TPSExprP ParseSetCtor(TPSType* want);
  // assignTarget matters inside a function: in Pascal its own name left of := means the result,
  // while elsewhere it is a call.
  TPSExprP ResolveIdent(const TPSTokenInfo& id, bool assignTarget);
  void ParseArgs(const TPSSignature& sig, std::vector<TPSExprP>& args, const TPSPos& at);
  TPSExprP ParseIntrinsic(TPSIntrinsic in, const TPSPos& at);
  TPSExprP MakeVar(TPSSymbol* s, const TPSPos& at);
  TPSExprP MakeConst(TPSType* t, const TPSConstValue& v, const TPSPos& at);
  TPSExprP Binary(TPSOp op, TPSExprP a, TPSExprP b, const TPSPos& at);
  TPSExprP Unary(TPSOp op, TPSExprP a, const TPSPos& at);
  TPSExprP Convert(TPSExprP e, TPSType* to, const TPSPos& at, bool explicitCast = false);
  bool Assignable(TPSType* from, TPSExpr* e, TPSType* to);
  TPSExprP ArgFor(const TPSParam& p, TPSExprP arg, const TPSPos& at);
  TPSExprP PropertyRead(TPSExprP obj, const TPSClass* owner, const TPSProperty* prop, std::vector<TPSExprP> idx, const TPSPos& at);
  TPSConstValue ConstExpr(TPSType** type);
  int64_t ConstOrdinal(TPSType** type);
  TPSExprP Fold(TPSExprP e);
  void CheckIndexes(const TPSProperty& p, std::vector<TPSExprP>& idx, const TPSPos& at);

  // type helpers
  TPSType* CommonInt(TPSExpr* a, TPSExpr* b);
  TPSType* CommonFloat(TPSType* a, TPSType* b);
  bool SameType(TPSType* a, TPSType* b) const;
  TPSType* SetOfType(TPSType* ord);
  TPSType* voidType();
  TPSType* IntTypeForConst(int64_t v);
  std::string TypeName(TPSType* t) const;

  // host declarations
  TPSRegProc* DeclareRegProc(const std::string& decl, const std::string& resultType, bool builtin,
                             TPSScope* scope);
  TPSType* TypeFromText(const std::string& text);
  bool ParseDeclText(const std::string& text, bool isFunctionWanted, std::string& name, TPSSignature& sig,
                     bool& isFunction);
};

// One level of nesting for the time of a parse routine; nesting deeper than
// the compiler allows is the error TooDeep.
struct NestGuard {
  TPSPascalCompiler::Impl& I;
  explicit NestGuard(TPSPascalCompiler::Impl& i) : I(i) {
    // The level is counted before the test, and the limit itself is allowed: with maxNesting at
    // 200 the 200th level passes and the 201st is an error.
    if (++I.nesting > I.c.maxNesting) I.Error(TPSErrorCode::TooDeep);
  }
  ~NestGuard() { I.nesting--; }
  // A copy would give the same level back twice and leave the counter too low.
  NestGuard(const NestGuard&) = delete;
  NestGuard& operator=(const NestGuard&) = delete;
};

// The links of a chain of operators or suffixes (a + b + c, a.b.c) nest
// their tree as deep as parentheses would: each link counts as one level of
// nesting until the chain ends, so that whatever compiles also loads.
struct ChainGuard {
  TPSPascalCompiler::Impl& I;
  int links = 0;
  explicit ChainGuard(TPSPascalCompiler::Impl& i) : I(i) {}
  void Link() {
    // Counted before the test that may throw: the guard is already constructed then, so its
    // destructor also gives back the link that went over the limit.
    links++;
    if (++I.nesting > I.c.maxNesting) I.Error(TPSErrorCode::TooDeep);
  }
  // Gives back all links at once when the chain ends. For a + b + c begun at nesting 5, two links
  // raise it to 7 and this returns it to 5.
  ~ChainGuard() { I.nesting -= links; }
  ChainGuard(const ChainGuard&) = delete;
  ChainGuard& operator=(const ChainGuard&) = delete;
};
