#include "Base/m_hash.h"

#include <cstring>

TSDBMHash::TSDBMHash() { std::memset(FTable, 0, sizeof(FTable)); }

uint32_t TSDBMHash::Slot(std::string_view name) {
  uint32_t h = 0;
  for (char c : name) h = uint32_t(static_cast<unsigned char>(c)) + (h << 6) + (h << 16) - h;
  return h & 0xFFFF;
}

namespace {

// The one table, made on first use and freed when the program ends.
TSDBMHash& Table() {
  static TSDBMHash table;
  return table;
}

}  // namespace

int32_t M_HashGet(std::string_view name) { return Table().Get(name); }

void M_HashSet(std::string_view name, int32_t value) { Table().Set(name, value); }
