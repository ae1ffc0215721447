// The procedure lists: named script units that pair declaration texts in the
// script language with the engine routines that carry them out. Four lists
// exist from PS_InitProcedureLists to PS_ShutDownProcedureLists: "SYSTEM",
// "PS_GAME", "PS_FIXED" and "PS_OVERLAY". The compiler's unit handler
// declares a list's items; loading a compiled script registers the items of
// every unit its header names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scriptvm/ps_compiler.h"
#include "scriptvm/ps_exec.h"
#include "scriptvm/ps_thunk.h"

struct procitem_t {
  TPSHostProc routine;
  // Kinds of the result and parameters for a typed routine ("" untyped):
  // the executor refuses a load whose declaration differs.
  std::string kinds;
  std::string declaration;  // normalised: trimmed, ending in ';'
  std::string name;         // the routine's name in upper case
  std::string resulttype;   // "" or the result type of a procedure text
  bool used = true;
};

class TProcedureList {
 public:
  explicit TProcedureList(std::string unitname);
  virtual ~TProcedureList() = default;
  TProcedureList(const TProcedureList&) = delete;
  TProcedureList& operator=(const TProcedureList&) = delete;

  virtual void Add(const std::string& declaration, TPSHostProc routine, const std::string& kinds = "");
  virtual void AddWithResult(const std::string& declaration, const std::string& resulttype, TPSHostProc routine,
                             const std::string& kinds = "");
  // Declares every item in list order; a refused declaration stops the walk
  // (the compiler holds its error). True when all declared.
  virtual bool DeclareInCompiler(TPSPascalCompiler& compiler);
  // Registers the routine of every item under its name.
  virtual void RegisterInExec(TPSExec& exec) const;
  void ClearUsed();

  // A typed routine: its C++ signature is checked against the declaration
  // when a script that calls it loads.
  template <typename R, typename... A>
  void AddTyped(const std::string& declaration, R (*fn)(A...)) {
    std::function<R(A...)> f(fn);
    Add(declaration, [f](TPSExec&, TPSCallArgs& a) { psthunk::Call(f, a, std::index_sequence_for<A...>{}); },
        psthunk::Kinds<R, A...>());
  }

  const std::string& UnitName() const { return unitname_; }
  int32_t Count() const { return int32_t(items_.size()); }
  int32_t Capacity() const { return capacity_; }
  const procitem_t& Item(int32_t i) const { return items_.at(size_t(i)); }

 private:
  void Append(const std::string& declaration, const std::string& resulttype, TPSHostProc routine,
              const std::string& kinds);
  std::string unitname_;
  std::vector<procitem_t> items_;
  int32_t capacity_ = 0;
};

// The routine name of a declaration text in upper case ("" when the text
// holds none): the word after "function" or "procedure".
std::string PS_DeclarationName(const std::string& declaration);

// The registry, sorted by unit name once built.
void PS_InitProcedureLists();
void PS_ResetProcedureLists();
void PS_ShutDownProcedureLists();
// The list of a unit name (any case), or null.
TProcedureList* PS_FindProcedureList(const std::string& unit);
// Every list in registry order ("PS_FIXED", "PS_GAME", "PS_OVERLAY", "SYSTEM").
const std::vector<TProcedureList*>& PS_ProcedureLists();

// The items of each unit; the families of PS_GAME and PS_OVERLAY are added
// by the modules that carry them out.
void PS_AddSystemProcedures(TProcedureList& list);
void PS_AddFixedProcedures(TProcedureList& list);
void PS_AddGameProcedures(TProcedureList& list);
void PS_AddOverlayProcedures(TProcedureList& list);
