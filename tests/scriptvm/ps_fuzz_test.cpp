#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "ps_fuzz.h"

namespace {

// A short bounded run in every test pass. For the long run set
// ZORV_SCRIPT_FUZZ_RUNS (and optionally ZORV_SCRIPT_FUZZ_SEED) and run this
// test alone: test_scriptvm --gtest_filter='ScriptFuzz.*'.
TEST(ScriptFuzz, MutatedSourcesCompileOrFailCleanly) {
  uint64_t runs = 3000;
  uint64_t seed = 1;
  if (const char* e = std::getenv("ZORV_SCRIPT_FUZZ_RUNS")) runs = std::strtoull(e, nullptr, 10);
  if (const char* e = std::getenv("ZORV_SCRIPT_FUZZ_SEED")) seed = std::strtoull(e, nullptr, 10);
  pstest::FuzzStats st = pstest::RunScriptFuzz(runs, seed);
  EXPECT_EQ(st.runs, runs);
  // the seeds themselves are valid, so some mutants still compile
  EXPECT_GT(st.compiled, 0u);
  // whatever compiles also loads
  EXPECT_EQ(st.refused, 0u) << st.firstRefusal;
  std::printf("script fuzz: %llu runs, %llu compiled, %llu ran, %.1f s, largest input %zu bytes\n",
              (unsigned long long)st.runs, (unsigned long long)st.compiled, (unsigned long long)st.ran, st.seconds,
              st.maxInput);
}

}  // namespace
