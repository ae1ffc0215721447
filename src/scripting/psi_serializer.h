// The global variables of a map script in saved games: a byte stream of
// the values by their base types (size, count, then each variable). The
// engine's script objects (class values) are bound afresh and not saved.
#pragma once

#include <cstdint>
#include <string>

#include "scriptvm/ps_exec.h"

class TScriptSerializer {
 public:
  explicit TScriptSerializer(TPSExec* exec) : exec_(exec) {}

  bool SaveToStream(std::string& out) const;
  // Reads the stream at the front of data; every count and length is
  // checked against the bytes left, and the variables change only when the
  // whole stream loads.
  bool LoadFromStream(const uint8_t* data, size_t size);
  bool SaveToFile(const std::string& filename) const;
  bool LoadFromFile(const std::string& filename);
  int32_t GetSaveSize() const;

 private:
  TPSExec* exec_;
};

// The variables that go into the stream.
bool PS_IsSavedGlobal(const TPSTypeRec* t);
