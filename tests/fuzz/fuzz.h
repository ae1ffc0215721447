// The fuzz targets: one per loader of outside data. A target gives a seed
// corpus (built with the fixture builders of tests/support) and a routine
// that feeds one input to the loader. The driver (fuzz_main.cpp) mutates the
// seeds with a deterministic generator and runs every input under a time
// limit and a memory limit; a fatal error (I_Error) counts as handled, any
// other exception, a crash, a sanitizer report, a hang or an allocation over
// the limit is a fault.
//
//   ZORV_FUZZ_TARGET(png) {
//     target.seeds = [] { return std::vector<zfuzz::bytes_t>{...}; };
//     target.run = [](const uint8_t* data, size_t size) { ... };
//   }
//
// The name in ZORV_FUZZ_TARGET(...) must stand at the start of a line: the
// build reads it from there to give every target its own CI test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zfuzz {

using bytes_t = std::vector<uint8_t>;

struct Target {
  std::string name;
  // The seed corpus; called once per run of the target.
  std::function<std::vector<bytes_t>()> seeds;
  // One input. Throwing FatalError (what I_Error throws under the driver)
  // is a handled refusal.
  std::function<void(const uint8_t* data, size_t size)> run;
  // Optional: repairs a mutated input (checksums, length fields) so that the
  // mutation reaches past the first check.
  std::function<void(bytes_t& input)> fixup;
  // Words spliced into inputs by the mutator (keywords of text formats,
  // magic numbers of binary ones).
  std::vector<std::string> dictionary;
  // Largest input the mutator makes.
  size_t maxsize = 1 << 16;
  // Called once before the first input and once after the last (start and
  // stop a subsystem the loader needs).
  std::function<void()> setup;
  std::function<void()> teardown;
};

using setup_t = void (*)(Target& target);
// Called by a target when the loader accepted its input: the driver counts
// these, to show how much of the mutated input still gets past the checks.
void Accepted();
int Register(const char* name, setup_t setup);

// Helpers for targets.
inline bytes_t Bytes(std::string_view s) { return bytes_t(s.begin(), s.end()); }
inline bytes_t Bytes(const std::vector<unsigned char>& v) { return bytes_t(v.begin(), v.end()); }
inline std::string Text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Mutation (exposed for the driver and for tests of it): one to several
// edits of a random kind from the generator state.
struct Rng {
  uint64_t state;
  explicit Rng(uint64_t seed) : state(seed ? seed : 0x9E3779B97F4A7C15ull) {}
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  size_t below(size_t n) { return n ? size_t(next() % n) : 0; }
};
void Mutate(bytes_t& input, const std::vector<bytes_t>& corpus, const std::vector<std::string>& dictionary,
            size_t maxsize, Rng& rng);

}  // namespace zfuzz

#define ZORV_FUZZ_TARGET(name)                                                                            \
  static void zfuzz_setup_##name(zfuzz::Target& target);                                                  \
  [[maybe_unused]] static const int zfuzz_registered_##name = zfuzz::Register(#name, zfuzz_setup_##name); \
  static void zfuzz_setup_##name([[maybe_unused]] zfuzz::Target& target)
