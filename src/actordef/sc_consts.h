// The named integer constants that expressions in actor definitions may use:
// actor-pointer selectors, pointer operation flags, spawn and missile flags
// and a few others, in sixteen lists chosen by a name's first and last
// characters.
#pragma once

#include <cstdint>
#include <string_view>

void SC_InitConsts();
void SC_ShutDownConsts();
bool SC_AddConst(std::string_view name, int32_t value);
bool SC_GetConst(std::string_view name, int32_t& value);
// The number of constants held (114 after SC_InitConsts).
int32_t SC_NumConsts();
// The list a name goes to (0..15).
int32_t SC_ConstHash(std::string_view name);
