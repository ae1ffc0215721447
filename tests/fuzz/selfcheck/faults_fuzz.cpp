// Targets with one fault each, for the tests of the driver itself: each
// must end the run with its kind of report and the input written.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// Leaves a file in the temporary folder, then fails: the run's folder must
// be gone after it all the same.
ZORV_FUZZ_TARGET(leftover) {
  target.seeds = OneSeed;
  target.run = [](const uint8_t*, size_t) {
    std::ofstream((std::filesystem::temp_directory_path() / "leftover.wad").string()) << "left";
    std::abort();
  };
}

// Fails on the input "corpus" only, which only a corpus folder gives.
ZORV_FUZZ_TARGET(corpus) {
  target.seeds = OneSeed;
  target.run = [](const uint8_t* d, size_t n) {
    if (n == 6 && std::memcmp(d, "corpus", 6) == 0) std::abort();
  };
}
