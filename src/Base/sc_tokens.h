// A string list whose entries may carry several comma-separated names for
// one value: the entry's index.
#pragma once

#include <cstdint>
#include <string_view>

#include "Base/d_pelkor_strings.h"

class TTokenList : public TKStringList {
 public:
  virtual int32_t IndexOfToken(std::string_view text) const;
  // Every name of every entry with a boxed integer (TInteger) holding the
  // entry's index; the caller frees the list and the boxes.
  TKStringList* CreateAliasList() const;
};
