#include "scriptvm/ps_compiler.h"

#include <cmath>
#include <cstring>

#include "scriptvm/ps_compiler_impl.h"

using Impl = TPSPascalCompiler::Impl;

// ---------------------------------------------------------------- run-time library

const std::vector<std::string>& PS_BuiltinDeclarations() {
  static const std::vector<std::string> v = {
      "function IntToStr(const i: Int64): string;",
      "function StrToInt(const s: string): Integer;",
      "function StrToIntDef(const s: string; const def: Integer): Integer;",
      "function StrToInt64(const s: string): Int64;",
      "function IntToHex(const v: Int64; const digits: Integer): string;",
      "function FloatToStr(const e: Extended): string;",
      "function StrToFloat(const s: string): Extended;",
      "function Copy(const s: string; const index, count: Integer): string;",
      "function Pos(const substr, s: string): Integer;",
      "procedure Delete(var s: string; const index, count: Integer);",
      "procedure Insert(const source: string; var s: string; const index: Integer);",
      "function UpperCase(const s: string): string;",
      "function LowerCase(const s: string): string;",
      "function Trim(const s: string): string;",
      "function StringOfChar(const c: Char; const count: Integer): string;",
      "function Round(const e: Extended): Int64;",
      "function Trunc(const e: Extended): Int64;",
      "function Sqrt(const e: Extended): Extended;",
      "function Sin(const e: Extended): Extended;",
      "function Cos(const e: Extended): Extended;",
      "function ArcTan(const e: Extended): Extended;",
      "function Exp(const e: Extended): Extended;",
      "function Ln(const e: Extended): Extended;",
      "function Pi: Extended;",
      "procedure RaiseException(const msg: string);",
      "function ExceptionMessage: string;",
  };
  return v;
}

const std::vector<std::string>& PS_DateTimeDeclarations() {
  static const std::vector<std::string> v = {
      "function Now: TDateTime;",
      "function Date: TDateTime;",
      "function Time: TDateTime;",
      "function EncodeDate(const Year, Month, Day: Word): TDateTime;",
      "procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word);",
      "function EncodeTime(const Hour, Min, Sec, MSec: Word): TDateTime;",
      "procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word);",
      "function DayOfWeek(const DateTime: TDateTime): Word;",
      "function FormatDateTime(const fmt: string; const DateTime: TDateTime): string;",
      "function DateToStr(const DateTime: TDateTime): string;",
      "function TimeToStr(const DateTime: TDateTime): string;",
  };
  return v;
}

const std::vector<std::string>& PS_DllDeclarations() {
  static const std::vector<std::string> v = {
      "procedure UnloadDll(const s: string);",
      "function DllGetLastError: LongInt;",
  };
  return v;
}

bool PS_DllExternalHandler(TPSPascalCompiler& c, TPSProc& proc, const std::string& text) {
  // 'routine@library [callconv] [delayload] [loadwithalteredsearchpath]'
  std::vector<std::string> words;
  std::string w;
  for (char ch : text) {
    if (uint8_t(ch) <= 32) {
      if (!w.empty()) words.push_back(w), w.clear();
    } else {
      w += ch;
    }
  }
  if (!w.empty()) words.push_back(w);
  if (words.empty()) {
    c.MakeError(TPSErrorCode::CustomError, "Invalid external declaration '" + text + "'");
    return false;
  }
  size_t at = words[0].find('@');
  if (at == std::string::npos || at == 0 || at + 1 >= words[0].size()) {
    c.MakeError(TPSErrorCode::CustomError, "Invalid external declaration '" + text + "'");
    return false;
  }
  TPSExternalDecl d;
  d.routine = words[0].substr(0, at);
  d.library = words[0].substr(at + 1);
  d.callConv = "register";
  for (size_t i = 1; i < words.size(); i++) {
    std::string u = PS_UpperCase(words[i]);
    if (u == "STDCALL" || u == "CDECL" || u == "REGISTER" || u == "PASCAL") {
      d.callConv = u;
      for (auto& ch : d.callConv) ch = char(std::tolower(uint8_t(ch)));
    } else if (u == "DELAYLOAD") {
      d.delayLoad = true;
    } else if (u == "LOADWITHALTEREDSEARCHPATH") {
      d.alteredSearchPath = true;
    } else {
      c.MakeError(TPSErrorCode::CustomError, "Invalid external declaration '" + text + "'");
      return false;
    }
  }
  proc.ext = d;
  return true;
}

// ---------------------------------------------------------------- compiler object

TPSPascalCompiler::TPSPascalCompiler(const TPSKeyword* keywords, int count)
    : keywords_(keywords, count), impl_(std::make_unique<Impl>(*this)) {
  Reset();
}

TPSPascalCompiler::~TPSPascalCompiler() = default;

void TPSPascalCompiler::EnableDllSupport() {
  dllSupport_ = true;
  OnExternalProc = PS_DllExternalHandler;
  Reset();
}

bool TPSPascalCompiler::HasErrors() const {
  for (auto& m : messages_)
    if (m.kind == TPSMessageKind::Error) return true;
  return false;
}

void TPSPascalCompiler::Reset() {
  ok_ = false;
  messages_.clear();
  program_ = TPSProgram();
  types_.clear();
  classes_.clear();
  constants_.clear();
  regProcs_.clear();
  procs_.clear();
  impl_ = std::make_unique<Impl>(*this);
  impl_->Reset();
  boolType_ = impl_->tBool;
}

TPSType* TPSPascalCompiler::BaseType(TPSBaseType bt) const {
  Impl& I = *impl_;
  switch (bt) {
    case btU8: return I.tU8;
    case btS8: return I.tS8;
    case btU16: return I.tU16;
    case btS16: return I.tS16;
    case btU32: return I.tU32;
    case btS32: return I.tS32;
    case btS64: return I.tS64;
    case btSingle: return I.tSingle;
    case btDouble: return I.tDouble;
    case btExtended: return I.tExtended;
    case btCurrency: return I.tCurrency;
    case btString: return I.tString;
    case btWideString: return I.tWideString;
    case btUnicodeString: return I.tUnicodeString;
    case btChar: return I.tChar;
    case btWideChar: return I.tWideChar;
    default: return nullptr;
  }
}

TPSCompilerMessage& TPSPascalCompiler::Message(TPSMessageKind kind, TPSErrorCode code, const std::string& param,
                                               const TPSPos* at) {
  TPSCompilerMessage m;
  m.kind = kind;
  m.code = code;
  m.param = param;
  TPSPos p;
  if (at) {
    p = *at;
  } else if (compiling_ && impl_->src) {
    p = impl_->Pos();
  }
  m.pos = p.pos;
  m.row = p.row;
  m.col = p.col;
  if (OnWriteLine) {
    std::string f = m.fileName;
    int pos = m.pos, row = m.row, col = m.col;
    if (OnWriteLine(*this, p.pos, f, pos, row, col)) {
      m.fileName = f;
      m.pos = pos;
      m.row = row;
      m.col = col;
    }
  }
  messages_.push_back(m);
  return messages_.back();
}

TPSCompilerMessage& TPSPascalCompiler::MakeError(TPSErrorCode code, const std::string& param) {
  return Message(TPSMessageKind::Error, code, param, nullptr);
}
TPSCompilerMessage& TPSPascalCompiler::MakeWarning(TPSErrorCode code, const std::string& param) {
  return Message(TPSMessageKind::Warning, code, param, nullptr);
}
TPSCompilerMessage& TPSPascalCompiler::MakeHint(TPSErrorCode code, const std::string& param) {
  return Message(TPSMessageKind::Hint, code, param, nullptr);
}
TPSCompilerMessage& TPSPascalCompiler::MakeMessageAt(TPSMessageKind kind, TPSErrorCode code,
                                                     const std::string& param, const TPSPos& at) {
  return Message(kind, code, param, &at);
}

bool TPSPascalCompiler::CheckProcedure(const TPSProc& proc, uint8_t resultBase, const std::vector<uint8_t>& paramBases,
                                       const std::vector<TPSParamMode>& modes) {
  uint8_t rb = proc.sig.result ? proc.sig.result->base : 0;
  if (rb != resultBase) return false;
  if (proc.sig.params.size() != paramBases.size()) return false;
  for (size_t i = 0; i < paramBases.size(); i++) {
    const TPSParam& p = proc.sig.params[i];
    if (!p.type || p.type->base != paramBases[i]) return false;
    TPSParamMode want = i < modes.size() ? modes[i] : TPSParamMode::Value;
    // by value and const are both passed by value
    bool wantRef = want == TPSParamMode::Var || want == TPSParamMode::Out;
    if (wantRef != p.ByRef()) return false;
  }
  return true;
}

// ---------------------------------------------------------------- host declarations

TPSType* TPSPascalCompiler::FindType(const std::string& name) const {
  TPSSymbol* s = impl_->LookupGlobal(PS_UpperCase(name));
  return s && s->kind == TPSSymbol::Type ? s->type : nullptr;
}

TPSClass* TPSPascalCompiler::FindClass(const std::string& name) const {
  TPSType* t = FindType(name);
  return t && t->kind == TPSTypeKind::Class ? t->cls : nullptr;
}

TPSRegProc* TPSPascalCompiler::FindRegProc(const std::string& name) const {
  TPSSymbol* s = impl_->LookupGlobal(PS_UpperCase(name));
  return s && s->kind == TPSSymbol::RegProc ? s->reg : nullptr;
}

TPSConstant* TPSPascalCompiler::FindConstant(const std::string& name) const {
  TPSSymbol* s = impl_->LookupGlobal(PS_UpperCase(name));
  return s && s->kind == TPSSymbol::Const ? s->cnst : nullptr;
}

namespace {
bool ValidName(const std::string& n) {
  if (n.empty()) return false;
  size_t i = n[0] == '!' ? 1 : 0;
  if (i >= n.size()) return false;
  char c = n[i];
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return false;
  for (; i < n.size(); i++) {
    c = n[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}
}  // namespace

TPSType* TPSPascalCompiler::AddTypeS(const std::string& name, const std::string& decl) {
  Impl& I = *impl_;
  if (!ValidName(name)) {
    MakeError(TPSErrorCode::CustomError, "Unable to register type " + name);
    return nullptr;
  }
  std::string up = PS_UpperCase(name);
  if (I.LookupIn(I.global, up)) {
    MakeError(TPSErrorCode::DuplicateIdentifier, name);
    return nullptr;
  }
  TPSType* t = I.TypeFromText(decl);
  if (!t) {
    MakeError(TPSErrorCode::CustomError, "Unable to register type " + name + " = " + decl);
    return nullptr;
  }
  if (t->name.empty()) t->name = name;
  TPSSymbol* s = I.NewSymbol(TPSSymbol::Type, name);
  s->type = t;
  I.global->syms[up] = s;
  return t;
}

TPSConstant* TPSPascalCompiler::AddConstant(const std::string& name, TPSType* type) {
  Impl& I = *impl_;
  if (!ValidName(name) || !type) {
    MakeError(TPSErrorCode::CustomError, "Unable to register constant " + name);
    return nullptr;
  }
  std::string up = PS_UpperCase(name);
  if (I.LookupIn(I.global, up)) {
    MakeError(TPSErrorCode::DuplicateIdentifier, name);
    return nullptr;
  }
  constants_.push_back(std::make_unique<TPSConstant>());
  TPSConstant* k = constants_.back().get();
  k->name = name;
  k->type = type;
  if (type->kind == TPSTypeKind::Float) k->value = TPSConstValue::MakeFloat(0);
  else if (type->kind == TPSTypeKind::String) k->value = TPSConstValue::MakeStr("");
  TPSSymbol* s = I.NewSymbol(TPSSymbol::Const, name);
  s->cnst = k;
  s->type = type;
  I.global->syms[up] = s;
  return k;
}

TPSConstant* TPSPascalCompiler::AddConstantN(const std::string& name, const std::string& typeName) {
  TPSType* t = impl_->TypeFromText(typeName);
  if (!t) {
    MakeError(TPSErrorCode::UnknownType, typeName);
    return nullptr;
  }
  return AddConstant(name, t);
}

TPSClass* TPSPascalCompiler::AddClass(TPSClass* parent, const std::string& name) {
  Impl& I = *impl_;
  if (!ValidName(name)) {
    MakeError(TPSErrorCode::CustomError, "Unable to register class " + name);
    return nullptr;
  }
  std::string up = PS_UpperCase(name);
  if (I.LookupIn(I.global, up)) {
    MakeError(TPSErrorCode::DuplicateIdentifier, name);
    return nullptr;
  }
  classes_.push_back(std::make_unique<TPSClass>());
  TPSClass* cl = classes_.back().get();
  cl->name = name;
  cl->parent = parent;
  cl->owner = this;
  cl->index = int(classes_.size()) - 1;
  TPSType* t = I.NewType(TPSTypeKind::Class, btClass, name);
  t->cls = cl;
  cl->type = t;
  TPSSymbol* s = I.NewSymbol(TPSSymbol::Type, name);
  s->type = t;
  I.global->syms[up] = s;
  return cl;
}

bool TPSPascalCompiler::AddUsedVariable(const std::string& name, TPSType* type) {
  Impl& I = *impl_;
  if (!ValidName(name) || !type || name[0] == '!') {
    MakeError(TPSErrorCode::CustomError, "Unable to register variable " + name);
    return false;
  }
  std::string up = PS_UpperCase(name);
  if (I.LookupIn(I.global, up)) {
    MakeError(TPSErrorCode::DuplicateIdentifier, name);
    return false;
  }
  TPSGlobal g;
  g.name = name;
  g.type = type;
  g.hostDeclared = true;
  program_.globals.push_back(g);
  TPSSymbol* s = I.NewSymbol(TPSSymbol::Global, name);
  s->type = type;
  s->index = int(program_.globals.size()) - 1;
  I.global->syms[up] = s;
  return true;
}

bool TPSPascalCompiler::AddUsedVariableN(const std::string& name, const std::string& typeName) {
  TPSType* t = impl_->TypeFromText(typeName);
  if (!t) {
    MakeError(TPSErrorCode::UnknownType, typeName);
    return false;
  }
  return AddUsedVariable(name, t);
}

TPSRegProc* TPSPascalCompiler::AddHostFunction(const std::string& decl) {
  return impl_->DeclareRegProc(decl, "", false, impl_->global);
}

TPSRegProc* TPSPascalCompiler::AddFunctionWithResult(const std::string& procDecl, const std::string& resultType) {
  return impl_->DeclareRegProc(procDecl, resultType, false, impl_->global);
}

void TPSPascalCompiler::DeclareDateTimeUtils() {
  Impl& I = *impl_;
  if (!I.LookupIn(I.global, "TDATETIME")) {
    TPSSymbol* s = I.NewSymbol(TPSSymbol::Type, "TDateTime");
    s->type = I.tDateTime;
    I.global->syms["TDATETIME"] = s;
  }
  for (auto& d : PS_DateTimeDeclarations()) I.DeclareRegProc(d, "", true, I.global);
}

bool TPSClass::RegisterProperty(const std::string& pname, const std::string& typeText, bool readOnly) {
  Impl& I = *owner->impl_;
  if (!ValidName(pname) || pname[0] == '!') {
    owner->MakeError(TPSErrorCode::CustomError, "Unable to register property " + pname);
    return false;
  }
  for (auto& p : properties)
    if (PS_SameText(p.name, pname)) {
      owner->MakeError(TPSErrorCode::DuplicateIdentifier, pname);
      return false;
    }
  // type words separated by blanks: value type, then index types
  std::vector<std::string> words;
  std::string w;
  for (char ch : typeText) {
    if (uint8_t(ch) <= 32) {
      if (!w.empty()) words.push_back(w), w.clear();
    } else {
      w += ch;
    }
  }
  if (!w.empty()) words.push_back(w);
  if (words.empty() || words.size() > 3) {
    owner->MakeError(TPSErrorCode::CustomError, "Unable to register property " + pname + " (" + typeText + ")");
    return false;
  }
  TPSProperty p;
  p.name = pname;
  p.readOnly = readOnly;
  for (size_t i = 0; i < words.size(); i++) {
    TPSSymbol* s = I.LookupGlobal(PS_UpperCase(words[i]));
    if (!s || s->kind != TPSSymbol::Type) {
      owner->MakeError(TPSErrorCode::UnknownType, words[i]);
      return false;
    }
    if (i == 0) p.type = s->type; else p.indexTypes.push_back(s->type);
  }
  properties.push_back(p);
  return true;
}

TPSMethod* TPSClass::RegisterMethod(const std::string& decl) {
  Impl& I = *owner->impl_;
  std::string name;
  TPSSignature sig;
  bool isFunction = false;
  std::string text = decl;
  // constructors: "constructor Create[(params)]" gives a value of the class
  bool ctor = false;
  {
    size_t a = 0;
    while (a < text.size() && uint8_t(text[a]) <= 32) a++;
    if (PS_UpperCase(text.substr(a, 11)) == "CONSTRUCTOR") {
      ctor = true;
      text = "procedure" + text.substr(a + 11);
    }
  }
  if (!I.ParseDeclText(text, false, name, sig, isFunction) || (ctor && sig.result)) {
    owner->MakeError(TPSErrorCode::CustomError, "Unable to register method " + decl);
    return nullptr;
  }
  for (auto& m : methods)
    if (PS_SameText(m.name, name)) {
      owner->MakeError(TPSErrorCode::DuplicateIdentifier, name);
      return nullptr;
    }
  TPSMethod m;
  m.name = name;
  m.decl = decl;
  m.sig = sig;
  m.isConstructor = ctor;
  if (ctor) m.sig.result = type;
  methods.push_back(m);
  return &methods.back();
}

bool TPSClass::SetDefaultProperty(const std::string& pname) {
  for (size_t i = 0; i < properties.size(); i++)
    if (PS_SameText(properties[i].name, pname)) {
      if (properties[i].indexTypes.empty()) {
        owner->MakeError(TPSErrorCode::CustomError, "Default property " + pname + " must be indexed");
        return false;
      }
      defaultProperty = int(i);
      return true;
    }
  owner->MakeError(TPSErrorCode::UnknownIdentifier, pname);
  return false;
}

// ---------------------------------------------------------------- impl: set-up

TPSType* Impl::NewType(TPSTypeKind k, TPSBaseType b, const std::string& name) {
  c.types_.push_back(std::make_unique<TPSType>());
  TPSType* t = c.types_.back().get();
  t->kind = k;
  t->base = b;
  t->name = name;
  t->index = int(c.types_.size()) - 1;
  return t;
}

TPSSymbol* Impl::NewSymbol(TPSSymbol::Kind k, const std::string& name) {
  symbols.emplace_back();
  TPSSymbol* s = &symbols.back();
  s->kind = k;
  s->name = name;
  return s;
}

TPSSymbol* Impl::LookupIn(TPSScope* s, const std::string& upper) const {
  if (!s) return nullptr;
  auto it = s->syms.find(upper);
  return it == s->syms.end() ? nullptr : it->second;
}

TPSSymbol* Impl::LookupGlobal(const std::string& upper) const {
  TPSSymbol* s = LookupIn(global, upper);
  return s ? s : LookupIn(system, upper);
}

TPSSymbol* Impl::Lookup(const std::string& upper) const {
  for (TPSScope* s = cur; s; s = s->parent) {
    auto it = s->syms.find(upper);
    if (it != s->syms.end()) return it->second;
  }
  return nullptr;
}

void Impl::Declare(TPSScope* s, TPSSymbol* sym, const TPSPos& at) {
  std::string up = PS_UpperCase(sym->name);
  if (s->syms.count(up)) ErrorAt(TPSErrorCode::DuplicateIdentifier, sym->name, at);
  // names of outer scopes may be hidden; only a repeat within one scope is
  // an error
  s->syms[up] = sym;
}

void Impl::Reset() {
  scopes.clear();
  symbols.clear();
  scopes.emplace_back();
  system = &scopes.back();
  scopes.emplace_back();
  global = &scopes.back();
  global->parent = system;
  cur = global;
  auto base = [&](TPSTypeKind k, TPSBaseType b, const char* n) { return NewType(k, b, n); };
  tU8 = base(TPSTypeKind::Integer, btU8, "Byte");
  tS8 = base(TPSTypeKind::Integer, btS8, "ShortInt");
  tU16 = base(TPSTypeKind::Integer, btU16, "Word");
  tS16 = base(TPSTypeKind::Integer, btS16, "SmallInt");
  tU32 = base(TPSTypeKind::Integer, btU32, "LongWord");
  tS32 = base(TPSTypeKind::Integer, btS32, "Integer");
  tS64 = base(TPSTypeKind::Integer, btS64, "Int64");
  tSingle = base(TPSTypeKind::Float, btSingle, "Single");
  tDouble = base(TPSTypeKind::Float, btDouble, "Double");
  tExtended = base(TPSTypeKind::Float, btExtended, "Extended");
  tCurrency = base(TPSTypeKind::Float, btCurrency, "Currency");
  tString = base(TPSTypeKind::String, btString, "String");
  tWideString = base(TPSTypeKind::String, btWideString, "WideString");
  tUnicodeString = base(TPSTypeKind::String, btUnicodeString, "UnicodeString");
  tChar = base(TPSTypeKind::Char, btChar, "Char");
  tWideChar = base(TPSTypeKind::Char, btWideChar, "WideChar");
  tBool = base(TPSTypeKind::Boolean, btU8, "Boolean");
  tBool->enumNames = {"False", "True"};
  tNil = base(TPSTypeKind::Nil, btClass, "nil");
  tByteSet = base(TPSTypeKind::Set, btSet, "");
  tByteSet->setOf = tU8;
  tByteSet->high = 255;
  tConstArray = base(TPSTypeKind::ArrayOfConst, btArray, "array of const");
  tDateTime = base(TPSTypeKind::Float, btDouble, "TDateTime");
  struct { const char* n; TPSType* t; } names[] = {
      {"BYTE", tU8}, {"SHORTINT", tS8}, {"WORD", tU16}, {"SMALLINT", tS16}, {"LONGWORD", tU32},
      {"CARDINAL", tU32}, {"DWORD", tU32}, {"INTEGER", tS32}, {"LONGINT", tS32}, {"INT64", tS64},
      {"SINGLE", tSingle}, {"DOUBLE", tDouble}, {"EXTENDED", tExtended}, {"CURRENCY", tCurrency},
      {"STRING", tString}, {"ANSISTRING", tString}, {"WIDESTRING", tWideString},
      {"UNICODESTRING", tUnicodeString}, {"CHAR", tChar}, {"ANSICHAR", tChar}, {"WIDECHAR", tWideChar},
      {"BOOLEAN", tBool},
  };
  for (auto& n : names) {
    TPSSymbol* s = NewSymbol(TPSSymbol::Type, n.t->name);
    s->type = n.t;
    system->syms[n.n] = s;
  }
  auto boolConst = [&](const char* up, const char* nm, int v) {
    c.constants_.push_back(std::make_unique<TPSConstant>());
    TPSConstant* k = c.constants_.back().get();
    k->name = nm;
    k->type = tBool;
    k->SetInt(v);
    TPSSymbol* s = NewSymbol(TPSSymbol::Const, nm);
    s->cnst = k;
    s->type = tBool;
    system->syms[up] = s;
  };
  boolConst("FALSE", "False", 0);
  boolConst("TRUE", "True", 1);
  struct { const char* n; TPSIntrinsic i; } intr[] = {
      {"LENGTH", TPSIntrinsic::Length}, {"SETLENGTH", TPSIntrinsic::SetLength},
      {"HIGH", TPSIntrinsic::High}, {"LOW", TPSIntrinsic::Low}, {"INC", TPSIntrinsic::Inc},
      {"DEC", TPSIntrinsic::Dec}, {"SUCC", TPSIntrinsic::Succ}, {"PRED", TPSIntrinsic::Pred},
      {"ASSIGNED", TPSIntrinsic::Assigned}, {"ABS", TPSIntrinsic::Abs}, {"SQR", TPSIntrinsic::Sqr},
      {"INCLUDE", TPSIntrinsic::Include}, {"EXCLUDE", TPSIntrinsic::Exclude},
      {"SIZEOF", TPSIntrinsic::SizeOf}, {"ORD", TPSIntrinsic::Ord}, {"CHR", TPSIntrinsic::Chr},
  };
  for (auto& n : intr) {
    TPSSymbol* s = NewSymbol(TPSSymbol::Intrinsic, n.n);
    s->intr = n.i;
    system->syms[n.n] = s;
  }
  for (int w = 1; w <= 2; w++) {
    TPSSymbol* s = NewSymbol(TPSSymbol::LoopWord, w == 1 ? "Break" : "Continue");
    s->loopWord = w;
    system->syms[w == 1 ? "BREAK" : "CONTINUE"] = s;
  }
  for (auto& d : PS_BuiltinDeclarations()) DeclareRegProc(d, "", true, system);
  if (c.dllSupport_)
    for (auto& d : PS_DllDeclarations()) DeclareRegProc(d, "", true, system);
}

// ---------------------------------------------------------------- impl: tokens and errors

const TPSTokenInfo& Impl::Tok(size_t ahead) {
  TPSSource& s = *src;
  while (s.i + ahead >= s.toks.size()) {
    if (s.ended) return s.toks.back();
    bool ok = s.lexer->Next();
    s.toks.push_back(s.lexer->Cur());
    s.errs.push_back(ok ? TPSLexError::None : s.lexer->Error());
    if (!ok || s.lexer->Cur().token == tkEOF) s.ended = true;
  }
  size_t k = s.i + ahead;
  if (k >= s.toks.size()) k = s.toks.size() - 1;
  if (s.errs[k] != TPSLexError::None) {
    const TPSTokenInfo& t = s.toks[k];
    TPSPos at{t.pos, t.row, t.col};
    TPSErrorCode code = TPSErrorCode::CharError;
    switch (s.errs[k]) {
      case TPSLexError::UnterminatedComment: code = TPSErrorCode::CommentError; break;
      case TPSLexError::UnterminatedString: code = TPSErrorCode::StringError; break;
      case TPSLexError::BadNumber: code = TPSErrorCode::NumberError; break;
      default: break;
    }
    ErrorAt(code, "", at);
  }
  return s.toks[k];
}

void Impl::Error(TPSErrorCode code, const std::string& param) { ErrorAt(code, param, Pos()); }

void Impl::ErrorAt(TPSErrorCode code, const std::string& param, const TPSPos& at) {
  c.MakeMessageAt(TPSMessageKind::Error, code, param, at);
  throw TPSCompileAbort();
}

void Impl::Expect(int token, TPSErrorCode code) {
  if (T() != token) Error(code);
  Next();
}

std::string Impl::ExpectIdent() {
  if (T() != tkIdentifier) Error(TPSErrorCode::IdentifierExpected);
  std::string n = Tok().text;
  Next();
  return n;
}

// ---------------------------------------------------------------- impl: declaration texts

bool Impl::ParseDeclText(const std::string& text, bool, std::string& name, TPSSignature& sig, bool& isFunction) {
  TPSSource ds;
  ds.text = &text;
  ds.lexer = std::make_unique<TPSLexer>(text, &c.keywords_, true);
  TPSSource* saved = src;
  TPSScope* savedCur = cur;
  src = &ds;
  cur = global;
  bool ok = false;
  size_t msgCount = c.messages_.size();
  try {
    // the heading's words are matched by spelling, not by the compiler's
    // keyword table (a model-script table lacks none of them, but a host
    // text is always read the same way)
    const TPSTokenInfo& t0 = Tok();
    std::string w = t0.upper;
    if (t0.token == tkProcedure || w == "PROCEDURE") isFunction = false;
    else if (t0.token == tkFunction || w == "FUNCTION") isFunction = true;
    else throw TPSCompileAbort();
    Next();
    if (T() != tkIdentifier) throw TPSCompileAbort();
    name = Tok().text;
    Next();
    ParseRoutineHeading(sig, isFunction, true);
    // anything after the heading's ';' is ignored
    ok = true;
  } catch (TPSCompileAbort&) {
    ok = false;
  }
  c.messages_.resize(msgCount);
  src = saved;
  cur = savedCur;
  return ok;
}

TPSRegProc* Impl::DeclareRegProc(const std::string& decl, const std::string& resultType, bool builtin,
                                 TPSScope* scope) {
  std::string name;
  TPSSignature sig;
  bool isFunction = false;
  if (!ParseDeclText(decl, false, name, sig, isFunction)) {
    c.MakeError(TPSErrorCode::CustomError, "Unable to register function " + decl);
    return nullptr;
  }
  if (!resultType.empty()) {
    if (isFunction) {
      c.MakeError(TPSErrorCode::CustomError, "Setting RTL result requires procedure declaration [" + decl + "]");
      return nullptr;
    }
    TPSType* rt = TypeFromText(resultType);
    if (!rt) {
      c.MakeError(TPSErrorCode::CustomError, "Unable to register function " + decl);
      return nullptr;
    }
    sig.result = rt;
  }
  std::string up = PS_UpperCase(name);
  if (LookupIn(scope, up)) {
    c.MakeError(TPSErrorCode::DuplicateIdentifier, up);
    return nullptr;
  }
  c.regProcs_.push_back(std::make_unique<TPSRegProc>());
  TPSRegProc* r = c.regProcs_.back().get();
  r->name = up;
  r->declName = name;
  r->decl = decl;
  r->sig = sig;
  r->builtin = builtin;
  TPSSymbol* s = NewSymbol(TPSSymbol::RegProc, name);
  s->reg = r;
  scope->syms[up] = s;
  return r;
}

TPSType* Impl::TypeFromText(const std::string& text) {
  TPSSource ds;
  ds.text = &text;
  ds.lexer = std::make_unique<TPSLexer>(text, &c.keywords_, true);
  TPSSource* saved = src;
  TPSScope* savedCur = cur;
  src = &ds;
  cur = global;
  TPSType* t = nullptr;
  size_t msgCount = c.messages_.size();
  try {
    t = ParseType("");
    Accept(tkSemiColon);
    if (T() != tkEOF) t = nullptr;
  } catch (TPSCompileAbort&) {
    t = nullptr;
  }
  c.messages_.resize(msgCount);
  src = saved;
  cur = savedCur;
  return t;
}

// ---------------------------------------------------------------- compile

bool TPSPascalCompiler::Compile(const std::string& text) {
  Reset();
  compiling_ = true;
  Impl& I = *impl_;
  I.mainSrc = TPSSource();
  I.mainSrc.text = &text;
  I.mainSrc.lexer = std::make_unique<TPSLexer>(text, &keywords_, false);
  I.src = &I.mainSrc;
  try {
    bool accepted = OnUses ? OnUses(*this, "SYSTEM") : true;
    if (!accepted || HasErrors()) {
      if (!HasErrors()) MakeError(TPSErrorCode::UnknownIdentifier, "SYSTEM");
      throw TPSCompileAbort();
    }
    I.ParseProgram();
    ok_ = !HasErrors();
  } catch (TPSCompileAbort&) {
    ok_ = false;
  }
  compiling_ = false;
  if (!ok_) program_ = TPSProgram();
  return ok_;
}
