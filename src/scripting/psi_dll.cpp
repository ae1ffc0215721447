#include "scripting/psi_dll.h"

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "scripting/psi_compiler.h"
#include "scriptvm/ps_exec.h"


void PS_InitDllList() {}
void PS_ShutDownDllList() {}

void PS_InstallDllSupport(THektExec& exec) {
  THektExec* hx = &exec;
  exec.OnResolveExternal = [hx](TPSExec&, const TPSProc& proc, TPSHostProc&) {
    I_Warning(FormatText("Script \"%s\" imports %s from library \"%s\": script libraries are off "
                         "(setting allowscriptlibraries).\r\n",
                         hx->scriptname, proc.ext.routine, proc.ext.library));
    return false;
  };
}

void PS_ReleaseExecDlls(TPSExec&) {}

void* PS_PAKLoadDll(const std::string&) { return nullptr; }
bool PS_PAKUnLoadDll(const std::string&) { return false; }
int32_t PS_PAKDllLoadCount(const std::string&) { return 0; }
std::string PS_PAKDllFileName(const std::string&) { return ""; }
