// Script libraries: routines that scripts declare as living in a shared
// library. A library may come from the packs, copied to a private temporary
// folder and loaded from there; one copy serves every script that imports
// it. Loading native code from add-on packs gives a pack the rights of the
// program, so it is off unless the setting allowscriptlibraries (Base/m_defaults.h) is on.
#pragma once

#include <cstdint>
#include <string>

class TPSExec;
class THektExec;

void PS_InitDllList();
void PS_ShutDownDllList();

// Installs the library import, "UnloadDll" and "DllGetLastError" on an
// executor.
void PS_InstallDllSupport(THektExec& exec);
// Releases the libraries an executor holds (before it loads another program
// or goes away).
void PS_ReleaseExecDlls(TPSExec& exec);

// The module of a pack library (counted), or null; key gets the pack entry
// that keys it (pack and path).
void* PS_PAKLoadDll(const std::string& name, std::string* key = nullptr);
// Gives back one hold of the library of a key; false when none is loaded.
bool PS_PAKUnLoadDll(const std::string& key);
// Holders of a pack library (0 when not loaded) and its temporary file.
int32_t PS_PAKDllLoadCount(const std::string& name);
std::string PS_PAKDllFileName(const std::string& name);
