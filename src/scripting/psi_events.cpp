/*
 * Connects the event procedures of a map script to the game. The table fixes the name and
 * parameter types of an event, the declaration check holds a compiled procedure against it, and
 * LinkEvents looks the names up in the executor and stores the callables by event number. The Run
 * helper of the class then passes a stored callable to RunProc, which turns a script or C++
 * exception into a warning instead of letting it reach the game.
 */
#include "scripting/psi_events.h"

#include <exception>
#include <vector>

#include "Base/i_io.h"

// Rows follow scriptevent_t, because LinkEvents uses one number for both the row and the handler.
// Names are upper case to match upperName. In ONACTORDIED, paramcount 2 makes types[1] and
// types[2] count and leaves the rest unused.
const scripteventdecl_t scripteventdecls[NUMSCRIPTEVENTS] = {
    {"ONACTORDIED", 2, {0, btU32, btU32, 0, 0}, {0, 0, 0, 0, 0}},
    {"ONPLAYERENTER", 1, {0, btS32, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {"ONPLAYERDIED", 2, {0, btS32, btU32, 0, 0}, {0, 0, 0, 0, 0}},
    {"ONCROSSLINE", 3, {0, btU32, btS32, btS32, 0}, {0, 0, 0, 0, 0}},
    {"ONSHOOTLINE", 3, {0, btU32, btS32, btS32, 0}, {0, 0, 0, 0, 0}},
    {"ONUSELINE", 3, {0, btU32, btS32, btS32, 0}, {0, 0, 0, 0, 0}},
    {"ONTICK", 1, {0, btS32, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {"ONTIMEREVERYSECOND", 1, {0, btS32, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {"ONTIMEREVERYMINUTE", 1, {0, btS32, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {"ONMAPSTART", 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
};

bool PS_CheckEventDeclaration(TPSPascalCompiler& compiler, const TPSProc& proc) {
  for (const scripteventdecl_t& d : scripteventdecls) {
    if (proc.upperName != d.name) continue;
    // Skips entry 0, the result type, which CheckProcedure gets apart from the parameters.
    std::vector<uint8_t> bases(d.types + 1, d.types + 1 + d.paramcount);
    std::vector<TPSParamMode> modes;
    for (int i = 0; i < d.paramcount; i++) modes.push_back(TPSParamMode(d.modes[i + 1]));
    if (!TPSPascalCompiler::CheckProcedure(proc, d.types[0], bases, modes)) {
      compiler.MakeMessageAt(TPSMessageKind::Error, TPSErrorCode::CustomError, "Event parameters do not match template",
                             proc.declPos);
      return false;
    }
  }
  return true;
}

TScriptEvents::TScriptEvents(THektExec* exec) : exec_(exec) {}

void TScriptEvents::Clear() {
  for (TPSCallable& h : handlers_) h = TPSCallable();
}

void TScriptEvents::LinkEvents() {
  for (int i = 0; i < NUMSCRIPTEVENTS; i++) handlers_[i] = exec_->GetProcAsMethodN(scripteventdecls[i].name);
}

void TScriptEvents::RunProc(const TPSCallable& handler, std::initializer_list<int32_t> params) {
  if (!handler.Code()) return;
  if (params.size() > 4) {
    I_Warning(FormatText("TScriptEvents.RunProc(): Invalid number of parameters %d\r\n", int32_t(params.size())));
    return;
  }
  std::string message;
  int procno = -1;
  try {
    TScriptCall call(*handler.exec);
    handler(params);
    return;
  } catch (const TPSScriptException& e) {
    if (e.code == TPSExecErrorCode::Stopped) return;
    const TPSProc* entry = handler.exec->GetProcNo(handler.proc);
    // An empty text means the error was no run limit, and the general message below is built
    // instead.
    const std::string limit =
        PS_RunLimitWarning("TScriptEvents.RunProc()", *exec_, e.code, e.procNo, entry ? entry->name : "");
    if (!limit.empty()) {
      I_Warning(limit);
      return;
    }
    message = TPSExec::ErrorText(e.code, e.what());
    procno = e.procNo;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unknown error";
  }
  std::string text = "TScriptEvents.RunProc():Exception in script: '" + message + "'";
  const TPSProc* p = handler.exec ? handler.exec->GetProcNo(procno) : nullptr;
  if (p && !p->isExternal) text += " in procedure '" + p->name + "'";
  I_Warning(text + "\r\n");
}
