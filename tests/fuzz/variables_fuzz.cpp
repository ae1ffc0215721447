// The map and world variable blocks of a saved game: read into a store,
// read back through every kind, and saved again byte for byte.
#include <stdexcept>

#include "fuzz.h"
#include "actordef/psi_globals.h"

using zfuzz::bytes_t;

ZORV_FUZZ_TARGET(variable_block) {
  target.seeds = [] {
    TGlobalVariablesList s;
    s.SetString("name", "value");
    s.SetInteger("count", -7);
    s.SetFloat("count", 2.5f);
    s.SetFloat("ratio", 0.125f);
    const bytes_t block = s.SaveToBytes();
    return std::vector<bytes_t>{block, bytes_t(block.begin(), block.begin() + 20), bytes_t(12, 0)};
  };
  target.run = [](const uint8_t* data, size_t size) {
    TGlobalVariablesList s;
    const int32_t read = s.LoadFromBuffer(data, size);
    if (read < 0) {
      if (s.SaveSize() != 12) throw std::logic_error("a refused block changed the store");
      return;
    }
    zfuzz::Accepted();
    if (size_t(read) > size) throw std::logic_error("read past the block");
    s.GetInteger("COUNT");
    s.GetFloat("NAME");
    const bytes_t again = s.SaveToBytes();
    TGlobalVariablesList t;
    if (t.LoadFromBuffer(again.data(), again.size()) != int32_t(again.size()) || t.SaveToBytes() != again)
      throw std::logic_error("a saved block does not read back");
  };
}
