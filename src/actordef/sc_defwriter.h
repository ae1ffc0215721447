// The current map-object types and weapons written back as actor definition
// text that the language reads again: headers, properties with their units,
// flags, and the state sequences of every label rebuilt by following next
// states.
#pragma once

#include <cstdint>
#include <string>

// The definition of type row `type`; empty outside the table.
std::string SC_GetActordefText(int32_t type);
// The definition of weapon row `weapon` (0..12); empty outside the table.
std::string SC_GetWeapondefText(int32_t weapon);
