// The largest single heap allocation made while a LargestAllocation lives,
// for tests of loaders that must not make room for what a damaged file only
// claims. Measured through the AddressSanitizer runtime; in other builds
// Available() is false and bytes() stays 0.
#pragma once

#include <cstddef>

namespace testsupport {

class LargestAllocation {
 public:
  LargestAllocation();
  ~LargestAllocation();
  LargestAllocation(const LargestAllocation&) = delete;
  LargestAllocation& operator=(const LargestAllocation&) = delete;
  size_t bytes() const;
  static bool Available();
};

}  // namespace testsupport
