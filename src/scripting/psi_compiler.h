// The engine's layer around the script compiler and executor: the compiler
// with the engine's symbols, units and compiled-file wrapper, the executor
// that loads that wrapper and registers the units it names, the run-time
// class importer, and the routine that registers one unit with an executor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scriptvm/ps_compiler.h"
#include "scriptvm/ps_exec.h"
#include "scriptvm/ps_preproc.h"

// The product name every compiled file carries.
inline constexpr const char* kScriptProduct = "Zorv3D";

// The reserved words of the game scripts, sorted.
const TPSKeyword* PS_ReservedWords();
int PS_ReservedWordCount();

class THektCompiler : public TPSPascalCompiler {
 public:
  // At most one lives at a time: a second is a fatal error.
  THektCompiler();
  ~THektCompiler();

  // Preprocesses and compiles; compiled gets "PHPS", 103, the header text
  // and the image (also on failure, when it holds no image). The messages
  // refer to the source text.
  bool CompileScript(const std::string& source, std::string& compiled);
  const std::vector<std::string>& UsedUnits() const { return usedunits_; }
  TPSPreProcessor& PreProcessor() { return preproc_; }

 private:
  bool Uses(const std::string& unit);
  void DeclareSystemUnit();
  TPSPreProcessor preproc_;
  std::vector<std::string> usedunits_;
};

class THektExec : public TPSExec {
 public:
  explicit THektExec(TPSRuntimeClassImporter* importer);
  ~THektExec();
  // Loads a compiled script: wrapped data registers the units its header
  // names and binds the engine's script objects; plain data gets the
  // SYSTEM unit only.
  bool LoadData(const std::string& data);
  // Drops the program and gives back its libraries.
  void Clear();
  // Why the latest load failed ("" after a success).
  const std::string& LoadFailure() const { return failure_; }
  // The script's id, for messages.
  std::string scriptname;

 private:
  std::string failure_;
};

// One call of the game into a script (an event, an actor's script, the
// GLOBAL script): while it lives the executor runs under the statement
// budget `maxscriptstatements`, shared with the scripts the call runs in
// turn, and a stop signal ends the run. The outermost call starts the count.
// Nothing the script does meanwhile frees a player's body (see
// p_keepplayerbodies): the player code goes on using it.
class TScriptCall {
 public:
  explicit TScriptCall(TPSExec& exec);
  ~TScriptCall();
  TScriptCall(const TScriptCall&) = delete;
  TScriptCall& operator=(const TScriptCall&) = delete;

 private:
  bool keepbodies_;
};

// The warning of a call that the budget or a stop signal ended ("" for any
// other failure): names the caller, the script, the procedure it was in
// (the entry's when unknown) and the budget. Nothing for a stop signal,
// which the main loop reports as it ends the program.
std::string PS_RunLimitWarning(const char* caller, const THektExec& exec, TPSExecErrorCode code, int procno,
                               const std::string& entry);

class TPSHektRuntimeClassImporter : public TPSRuntimeClassImporter {
 public:
  TPSHektRuntimeClassImporter();
};

// Registers the engine routines of one unit (any case), or of every unit
// for "ALL"; an unknown name warns and gives false.
bool RegisterRTLUnit(TPSExec& exec, const std::string& unit);

// The script classes and objects of the map and world variables, the game
// and the overlay: declared for the compiler, registered with the importer
// and bound in a loaded executor.
void PS_RegisterVariablesCompiler(TPSPascalCompiler& c);
void PS_RegisterGameClassesCompiler(TPSPascalCompiler& c);
void PS_RegisterOverlayCompiler(TPSPascalCompiler& c);
void PS_RegisterVariablesRuntime(TPSRuntimeClassImporter& importer);
void PS_RegisterGameClassesRuntime(TPSRuntimeClassImporter& importer);
void PS_RegisterOverlayRuntime(TPSRuntimeClassImporter& importer);
void PS_LinkVariableGlobals(TPSExec& exec);
void PS_LinkGameGlobals(TPSExec& exec);
void PS_LinkOverlayGlobal(TPSExec& exec);
