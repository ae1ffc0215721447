// The map and world variables of the scripts: named strings, integers and
// floats, one store for the current map and one that lives for the whole
// game. Names are compared upper-cased.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string GetMapString(std::string_view name);
std::string GetWorldString(std::string_view name);
// The integer variable; else the float variable of that name rounded; else 0.
int32_t GetMapInteger(std::string_view name);
int32_t GetWorldInteger(std::string_view name);
// The float variable; else the integer variable converted; else 0.
float GetMapFloat(std::string_view name);
float GetWorldFloat(std::string_view name);

void SetMapString(std::string_view name, std::string_view value);
void SetWorldString(std::string_view name, std::string_view value);
void SetMapInteger(std::string_view name, int32_t value);
void SetWorldInteger(std::string_view name, int32_t value);
void SetMapFloat(std::string_view name, float value);
void SetWorldFloat(std::string_view name, float value);

// Forgets the map's variables (a new map) or every variable (a new game).
void PS_ClearMapVariables();
void PS_ClearWorldVariables();
