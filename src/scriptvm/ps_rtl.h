// The run-time library of the script language: the routines every
// compilation declares (see PS_BuiltinDeclarations), carried out by the
// executor itself.
#pragma once

#include <string>

#include "scriptvm/ps_exec.h"

// The routine of an upper-case name, or an empty function.
TPSHostProc PS_RuntimeLibraryRoutine(const std::string& upperName);

// Date and time helpers (days since 1899-12-30, fraction of a day).
bool PS_TryEncodeDate(int y, int m, int d, long double& out);
void PS_DecodeDate(long double dt, int& y, int& m, int& d);
std::string PS_FormatDateTime(const std::string& fmt, long double dt);
