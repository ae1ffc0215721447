// The script manager: the table of every script the engine knows, the one
// compiler, the run-time class importer, one executor per script, the map
// executor and the map's events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scripting/psi_compiler.h"
#include "scripting/psi_events.h"

struct mobj_t;

struct scriptentry_t {
  std::unique_ptr<THektExec> executor;
  std::string id;        // upper case
  std::string source;    // empty for compiled entries
  std::string compiled;  // the compiled script once there is one
  bool hassource = false;
  bool loaded = false;
};

class TPSExecManager {
 public:
  TPSExecManager();
  virtual ~TPSExecManager();
  TPSExecManager(const TPSExecManager&) = delete;
  TPSExecManager& operator=(const TPSExecManager&) = delete;

  virtual int32_t AddNormalSourceFile(const std::string& id, const std::string& source);
  virtual int32_t AddUnitSourceFile(const std::string& name, const std::string& text);
  virtual int32_t AddSourceFile(const std::string& id, const std::string& text, uint8_t kind);
  virtual int32_t AddCompiledFile(const std::string& id, const std::string& compiled);
  int32_t IndexOf(const std::string& id) const;
  void Add(int32_t index);
  void CompileAllScripts();
  bool RunScript(mobj_t* actor, int32_t index);
  void LinkScriptEvents(const std::string& mapname);

  int32_t Count() const { return int32_t(entries_.size()); }
  const scriptentry_t& Entry(int32_t i) const { return *entries_.at(size_t(i)); }
  THektCompiler& Compiler() { return *compiler_; }
  TPSRuntimeClassImporter& Importer() { return *importer_; }
  THektExec& MapExecutor() { return *mapexec_; }
  TScriptEvents& Events() { return *events_; }
  THektExec* GlobalExecutor() const { return globalexec_; }
  const std::string& InterfaceText() const { return interface_; }
  const std::string& ImplementationText() const { return implementation_; }
  const std::string& InitializationText() const { return initialization_; }

 private:
  int32_t Append(const std::string& key, const std::string& source, bool hassource, const std::string& compiled);
  bool LoadEntry(scriptentry_t& e);

  std::vector<std::unique_ptr<scriptentry_t>> entries_;
  std::unique_ptr<THektCompiler> compiler_;
  std::unique_ptr<TPSHektRuntimeClassImporter> importer_;
  THektExec* globalexec_ = nullptr;
  std::unique_ptr<THektExec> mapexec_;
  std::unique_ptr<TScriptEvents> events_;
  int32_t globalindex_ = -1;
  std::string interface_, implementation_, initialization_;
};

// The numbered listing of a source ("000001: line\r\n" per line).
std::vector<std::string> PS_NumberedListing(const std::string& source);
// Warns the messages of a failed compilation: listing and one block per
// message.
void PS_WarnCompileFailure(const std::string& header, const std::string& source, const THektCompiler& compiler);

// Whether a type (and its fields and elements) can be kept in saved games.
// Each type that can not adds a line to problems.
bool PS_CheckSavableType(const TPSTypeRec* t, std::vector<std::string>& problems);
// The engine's script objects among the globals of a map script.
bool PS_IsEngineObjectType(const TPSTypeRec* t);

// Console command "compile, compilescript, pscomp".
void CmdCompileScript(const std::string& source, const std::string& output);
