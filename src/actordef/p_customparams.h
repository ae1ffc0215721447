// Named integer parameters of map objects: a singly linked list per map
// object, newest first, names unique within a list, upper-cased and at most
// 64 characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "actordef/info_h.h"

struct mobj_t;

constexpr int32_t MOBJCUSTOMPARAMNAMESIZE = 64;

struct mobjcustomparam_t {
  shortstring_t<MOBJCUSTOMPARAMNAMESIZE> name;
  int32_t value;
  mobjcustomparam_t* next;
};

// The name given to the three routines below loses one leading and one
// trailing double quote and is upper-cased and cut to 64 characters, so a
// name is found again under the form it is stored in.
mobjcustomparam_t* P_SetMobjCustomParam(mobj_t* mo, std::string_view name, int32_t value);
mobjcustomparam_t* P_FindMobjCustomParam(const mobj_t* mo, std::string_view name);
int32_t P_GetMobjCustomParam(const mobj_t* mo, std::string_view name, int32_t def);
// Frees the record and every record after it.
void P_FreeMobjCustomParams(mobjcustomparam_t* first);
// The stored form of a name.
std::string P_CustomParamKey(std::string_view name);
