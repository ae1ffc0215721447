/*
 * Keeps named integers on a map object as a linked list of zone records. Setting and finding both
 * reduce the name to the same key, which keeps names unique within a list whatever their case or
 * outer quotes.
 */
#include "actordef/p_customparams.h"

#include <new>

#include "Base/d_pelkor_helpers.h"
#include "Base/z_zone.h"
#include "play/p_mobj_h.h"

namespace {

// Records live in the zone with the level tag and no owner: the zone frees
// them all when the next level is set up.
mobjcustomparam_t* NewParam() {
  void* block = Z_Malloc(int32_t(sizeof(mobjcustomparam_t)), ZT_LEVEL, nullptr);
  // The zone block is raw memory; constructing the record in it zeroes the name, value and next
  // link.
  return new (block) mobjcustomparam_t{};
}
void FreeParam(mobjcustomparam_t* p) { Z_Free(p); }

std::string_view StripQuotes(std::string_view s) {
  if (!s.empty() && s.front() == '"') s.remove_prefix(1);
  // The second emptiness test matters for a text that is just one quote, which the line above has
  // already used up.
  if (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

}  // namespace

// Quotes go before the cut, so they do not count towards the 64 characters: "Ammo" in quotes
// becomes AMMO.
std::string P_CustomParamKey(std::string_view name) {
  std::string key = UpperCaseText(StripQuotes(name));
  if (key.size() > size_t(MOBJCUSTOMPARAMNAMESIZE)) key.resize(MOBJCUSTOMPARAMNAMESIZE);
  return key;
}

mobjcustomparam_t* P_FindMobjCustomParam(const mobj_t* mo, std::string_view name) {
  if (!mo) return nullptr;
  const std::string key = P_CustomParamKey(name);
  for (mobjcustomparam_t* p = mo->customparams; p; p = p->next)
    if (std::string_view(p->name.text, p->name.length) == key) return p;
  return nullptr;
}

mobjcustomparam_t* P_SetMobjCustomParam(mobj_t* mo, std::string_view name, int32_t value) {
  mobjcustomparam_t* p = P_FindMobjCustomParam(mo, name);
  if (p) {
    p->value = value;
    return p;
  }
  p = NewParam();
  p->name.set(P_CustomParamKey(name));
  p->value = value;
  // Linking at the head needs no walk and leaves the existing records in place.
  p->next = mo->customparams;
  mo->customparams = p;
  return p;
}

int32_t P_GetMobjCustomParam(const mobj_t* mo, std::string_view name, int32_t def) {
  const mobjcustomparam_t* p = P_FindMobjCustomParam(mo, name);
  return p ? p->value : def;
}

// Only the records are freed; the caller's head pointer still holds the old address and must be
// reset if the map object lives on.
void P_FreeMobjCustomParams(mobjcustomparam_t* first) {
  while (first) {
    // Read before the record is freed, since its memory may not be used afterwards.
    mobjcustomparam_t* next = first->next;
    FreeParam(first);
    first = next;
  }
}
