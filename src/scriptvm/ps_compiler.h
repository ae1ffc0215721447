// The compiler front end of the script language: reads a (preprocessed)
// script, resolves and type-checks it against the host's declarations, and
// gives the checked tree (ps_ast.h) to the code generator.
//
// The host declares its types, constants, classes, class variables and
// routines from declaration texts, normally inside the OnUses handler, which
// runs for "SYSTEM" at the start of every compilation and for each name of
// the script's uses clause. Every compilation starts from a clean slate:
// only the built-in types and run-time library routines exist before
// OnUses("SYSTEM").
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "scriptvm/ps_ast.h"
#include "scriptvm/ps_lexer.h"
#include "scriptvm/ps_messages.h"
#include "scriptvm/ps_types.h"

class TPSPascalCompiler {
 public:
  // keywords: a sorted table (see TPSKeywordTable); throws
  // std::invalid_argument for a bad table.
  TPSPascalCompiler(const TPSKeyword* keywords, int count);
  ~TPSPascalCompiler();
  TPSPascalCompiler(const TPSPascalCompiler&) = delete;
  TPSPascalCompiler& operator=(const TPSPascalCompiler&) = delete;

  // ---- hooks
  // (compiler, unit name in upper case) -> accepted. Called for "SYSTEM"
  // first, then for each unit of the uses clause. False fails the
  // compilation; a handler that refuses a unit should raise
  // MakeError(UnknownIdentifier, "") as the game's unit handler does.
  std::function<bool(TPSPascalCompiler&, const std::string&)> OnUses;
  // (compiler, declared routine) -> accepted. Called for every top-level
  // script routine when its heading is read (name in upper case in
  // proc.upperName, signature, declaration position). False fails the
  // compilation; the handler may raise its own error first (MakeErrorAt).
  std::function<bool(TPSPascalCompiler&, const TPSProc&)> OnExportCheck;
  // (compiler, routine, text of the external clause) -> accepted. Fills
  // proc.ext. Installed by EnableDllSupport().
  std::function<bool(TPSPascalCompiler&, TPSProc&, const std::string&)> OnExternalProc;
  // (compiler, position in compiled text, in/out file, in/out pos, row,
  // col) -> changed. Used to give messages the place in the original text.
  std::function<bool(TPSPascalCompiler&, int, std::string&, int&, int&, int&)> OnWriteLine;

  // A script of declarations only (no main block) compiles.
  bool allowNoBegin = false;
  // Nesting limit of expressions, statements and types (bounds recursion on
  // hostile input).
  int maxNesting = 200;

  // Declares the run-time library's "UnloadDll" and "DllGetLastError" in
  // every compilation and installs the library import handler, which
  // accepts external 'routine@library [callconv] [delayload]
  // [loadwithalteredsearchpath]'.
  void EnableDllSupport();

  // ---- compiling
  bool Compile(const std::string& text);
  // The checked program of the last successful compilation; nullptr after a
  // failure. Owned by the compiler, valid until the next compilation.
  const TPSProgram* Program() const { return ok_ ? &program_ : nullptr; }
  const std::vector<TPSCompilerMessage>& Messages() const { return messages_; }
  std::vector<TPSCompilerMessage>& MutableMessages() { return messages_; }
  int MsgCount() const { return int(messages_.size()); }
  const TPSCompilerMessage& Msg(int i) const { return messages_.at(size_t(i)); }
  bool HasErrors() const;

  // ---- declarations by the host. Each gives nullptr / false and leaves an
  // error message when the text does not declare.
  TPSType* AddTypeS(const std::string& name, const std::string& decl);
  TPSConstant* AddConstant(const std::string& name, TPSType* type);
  TPSConstant* AddConstantN(const std::string& name, const std::string& typeName);
  TPSClass* AddClass(TPSClass* parent, const std::string& name);
  TPSClass* AddClassN(TPSClass* parent, const std::string& name) { return AddClass(parent, name); }
  // A global variable of the program that exists whether or not the script
  // names it (host class objects bound after loading).
  bool AddUsedVariable(const std::string& name, TPSType* type);
  bool AddUsedVariableN(const std::string& name, const std::string& typeName);
  // A host routine from a declaration text ("function F(const a: Integer):
  // Integer;"). Reading stops after the heading; a missing final ';' is
  // fine and anything after the heading's ';' is ignored.
  TPSRegProc* AddHostFunction(const std::string& decl);
  // A procedure text plus the name of its result type: declared as the
  // function with that result. A function text is refused.
  TPSRegProc* AddFunctionWithResult(const std::string& procDecl, const std::string& resultType);
  // The date and time routines of the run-time library and TDateTime.
  void DeclareDateTimeUtils();

  TPSType* FindType(const std::string& name) const;
  TPSClass* FindClass(const std::string& name) const;
  TPSRegProc* FindRegProc(const std::string& name) const;
  TPSConstant* FindConstant(const std::string& name) const;

  // ---- messages
  // An error at the current reading position (or nowhere outside a
  // compilation). The returned message may be adjusted.
  TPSCompilerMessage& MakeError(TPSErrorCode code, const std::string& param);
  TPSCompilerMessage& MakeWarning(TPSErrorCode code, const std::string& param);
  TPSCompilerMessage& MakeHint(TPSErrorCode code, const std::string& param);
  // A message of a kind at a position of the compiled text.
  TPSCompilerMessage& MakeMessageAt(TPSMessageKind kind, TPSErrorCode code, const std::string& param,
                                    const TPSPos& at);
  void AddMessage(const TPSCompilerMessage& m) { messages_.push_back(m); }

  // Does the routine have exactly this result base type (0: none) and these
  // parameter base types and modes?
  static bool CheckProcedure(const TPSProc& proc, uint8_t resultBase, const std::vector<uint8_t>& paramBases,
                             const std::vector<TPSParamMode>& modes);

  // Built-in types by base code (Integer, String, ...).
  TPSType* BaseType(TPSBaseType bt) const;
  TPSType* BooleanType() const { return boolType_; }

  // The whole state after a compilation (for tests and the code generator).
  const std::vector<std::unique_ptr<TPSType>>& Types() const { return types_; }
  const std::vector<std::unique_ptr<TPSClass>>& Classes() const { return classes_; }

  // Implementation detail of the parser; declared here so that the parser
  // can be split over files.
  struct Impl;

 private:
  friend struct TPSClass;
  void Reset();
  TPSCompilerMessage& Message(TPSMessageKind kind, TPSErrorCode code, const std::string& param, const TPSPos* at);

  TPSKeywordTable keywords_;
  bool dllSupport_ = false;
  bool ok_ = false;
  bool compiling_ = false;
  std::vector<TPSCompilerMessage> messages_;
  std::vector<std::unique_ptr<TPSType>> types_;
  std::vector<std::unique_ptr<TPSClass>> classes_;
  std::vector<std::unique_ptr<TPSConstant>> constants_;
  std::vector<std::unique_ptr<TPSRegProc>> regProcs_;
  std::vector<std::unique_ptr<TPSProc>> procs_;
  TPSProgram program_;
  TPSType* boolType_ = nullptr;
  std::unique_ptr<Impl> impl_;
};

// The run-time library routines every compilation declares (declaration
// texts, all marked builtin). The executor carries out each by its upper-case
// name.
const std::vector<std::string>& PS_BuiltinDeclarations();
const std::vector<std::string>& PS_DateTimeDeclarations();
const std::vector<std::string>& PS_DllDeclarations();

// The import handler that EnableDllSupport installs.
bool PS_DllExternalHandler(TPSPascalCompiler& c, TPSProc& proc, const std::string& text);
