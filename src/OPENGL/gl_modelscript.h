// The model script language: small programs in the script language that run
// once while their model loads, their GL procedures recording commands
// (gl_phmodel.h). Model scripts have a compiler of their own, independent of
// the game's (which may be alive at the same time): a keyword table in which
// MODEL stands for PROGRAM, a SYSTEM unit of numeric and GL type aliases and
// GL constants, and a procedure list of output, arithmetic and GL recording
// routines; nothing of the game's script interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scriptvm/ps_compiler.h"
#include "scriptvm/ps_exec.h"
#include "scriptvm/ps_lexer.h"

// The 48 keywords of model scripts, sorted.
const TPSKeyword* MDL_Keywords();
int MDL_KeywordCount();

// Statements one model script may run; a script that runs past it stops
// with a warning and its model keeps what it recorded.
extern uint64_t mdl_maxscriptsteps;

class TMDLProcedureList {
 public:
  struct item_t {
    TPSHostProc routine;
    std::string kinds;        // typed routines: checked against the declaration at load
    std::string declaration;  // trimmed, ending in ';'
    std::string name;         // the name the compiler gave it
    bool used = false;
  };
  void Add(const std::string& declaration, TPSHostProc routine, const std::string& kinds = "");
  template <typename R, typename... A>
  void AddTyped(const std::string& declaration, R (*fn)(A...));
  // Declares every item; an item whose name the compiler already knows (a
  // routine of its run-time library) keeps the library's.
  void DeclareInCompiler(TPSPascalCompiler& compiler);
  void RegisterInExec(TPSExec& exec) const;
  const std::vector<item_t>& Items() const { return items; }

 private:
  std::vector<item_t> items;
};

// The list of one compilation (exists while MDL_ExecuteScript runs).
extern TMDLProcedureList* mdlprocedurelist;
void MDL_CreateProcedureList();
void MDL_FreeProcedureList();
bool MDL_CompilerUses(TPSPascalCompiler& compiler, const std::string& unit);
void MDL_DeclareProcedures(TPSPascalCompiler& compiler);
void MDL_RegisterProcedures(TPSExec& exec);

// Compiles and runs a model script; true when it compiled, loaded and ran
// (a run-time error still counts as run). name is for messages.
bool MDL_ExecuteScript(const std::string& text, const std::string& name = "");
