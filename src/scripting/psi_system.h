// The system library of the scripts: output, console access, trigonometry,
// the play random stream, text formatting, range and choice helpers, array
// merging and a primality test (the SYSTEM unit), and fixed-point
// arithmetic (the PS_FIXED unit).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scriptvm/ps_exec.h"

// Formats with the directive syntax
//   '%' [index ':'] ['-'] [width] ['.' precision] type
// type one of d u x e f g n m p s (either case); width and precision may be
// '*' (the next argument, clamped to 0..4096); "%%" is '%'. False when a
// directive lacks its argument, the argument has the wrong kind or the
// directive is malformed.
bool PS_TryFormat(const std::string& fmt, const std::vector<TPSValue>& args, std::string& out);
// The script form: a failure warns "Script Runtime Error: Invalid Format
// Parameters (...)" and gives the format text unchanged.
std::string PS_Format(const std::string& fmt, const TPSValue& args);

// Console variables by name (the settings table): text, integer, boolean.
std::string PS_GetConsoleStr(const std::string& name);
int32_t PS_GetConsoleInt(const std::string& name);
bool PS_GetConsoleBool(const std::string& name);

int32_t PS_FineSine(uint32_t parm);
int32_t PS_FineCosine(uint32_t parm);
// Indexes beyond the table (4097..8191) repeat the table: tangents have a
// period of half a turn.
int32_t PS_FineTangent(uint32_t parm);
long double PS_Sin360(long double parm);
long double PS_Cos360(long double parm);
long double PS_Tan360(long double parm);
bool PS_IsPrime(int64_t n);
// Draws the play random stream once: a blend of the two bounds.
int32_t PS_RandomRange(int32_t x1, int32_t x2);

// The routine of the array merges (any element type).
TPSHostProc PS_MergeArraysRoutine();
