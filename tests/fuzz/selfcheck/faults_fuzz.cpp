// Targets with one fault each, for the tests of the driver itself: each
// must end the run with its kind of report and the input written.
#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "fuzz.h"

namespace {

std::vector<zfuzz::bytes_t> OneSeed() { return {{40, 2}}; }

}  // namespace

ZORV_FUZZ_TARGET(spin) {
  target.seeds = OneSeed;
  target.run = [](const uint8_t*, size_t) {
    std::atomic<uint64_t> x{0};
    for (;;) x.fetch_add(1, std::memory_order_relaxed);
  };
}

ZORV_FUZZ_TARGET(big) {
  target.seeds = OneSeed;
  target.run = [](const uint8_t*, size_t) {
    void* volatile p = malloc(size_t(200) << 20);
    free(p);
  };
}

ZORV_FUZZ_TARGET(outside) {
  target.seeds = OneSeed;
  target.run = [](const uint8_t* d, size_t n) {
    volatile uint8_t x = d[n];
    (void)x;
  };
}

ZORV_FUZZ_TARGET(undefined) {
  target.seeds = OneSeed;
  target.run = [](const uint8_t* d, size_t) {
    volatile int s = d[0];
    volatile int x = 1 << s;
    (void)x;
  };
}

ZORV_FUZZ_TARGET(escape) {
  target.seeds = OneSeed;
  target.run = [](const uint8_t*, size_t) { throw std::length_error("vector"); };
}
