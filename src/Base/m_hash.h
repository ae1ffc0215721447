// One table of name hints, indexed by a 16-bit SDBM hash of the name, that
// speeds up looking up texture and flat numbers by name. A value is only a
// hint: callers check that the entry it points at has the name, and store
// the right index after a search. Names that share a slot overwrite each
// other's hints.
#pragma once

#include <cstdint>
#include <string_view>

class TSDBMHash {
 public:
  TSDBMHash();
  TSDBMHash(const TSDBMHash&) = delete;
  TSDBMHash& operator=(const TSDBMHash&) = delete;

  // h = c + (h << 6) + (h << 16) - h over the bytes as given, in 32-bit
  // arithmetic; the slot is its low 16 bits.
  static uint32_t Slot(std::string_view name);

  int32_t Get(std::string_view name) const { return FTable[Slot(name)]; }
  void Set(std::string_view name, int32_t value) { FTable[Slot(name)] = value; }

 private:
  int32_t FTable[65536];
};

// The value stored for the name's slot in the one table (0 when none was).
// Callers pass upper-cased names.
int32_t M_HashGet(std::string_view name);
void M_HashSet(std::string_view name, int32_t value);
