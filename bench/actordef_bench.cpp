// Expression evaluation of action parameters: a 40-character expression
// over the acting map object, evaluated 1,000,000 times, with the kept parse
// tree and (for the ratio) with the tree rebuilt at every evaluation.
#include <benchmark/benchmark.h>

#include "bench_iterations.h"

#include <string>

#include "Base/d_pelkor_text.h"
#include "actordef/info.h"
#include "actordef/sc_consts.h"
#include "actordef/sc_evaluate_actor.h"
#include "play/p_mobj_h.h"

namespace {

// With the object below: 60 * 2 + 12 / 4 - 3 = 120, which is above 10.25, so the result is TRUE.
constexpr const char* kExpression = "(HEALTH * 2 + X / 4 - MIN(3, 7)) > 10.25";
// Ties the text to the length that the figures are quoted for; an edit that changes the length
// stops the build.
static_assert(std::char_traits<char>::length(kExpression) == 40);

struct Rebuilding : TActorEvaluator {
  void Forget() { ForgetTrees(); }
};

// Sets just the two fields that the expression reads.
mobj_t Actor() {
  mobj_t mo;
  mo.health = 60;
  mo.x = 12 * FRACUNIT;
  return mo;
}

void BM_EvaluateKeptTree(benchmark::State& state) {
  SC_InitConsts();
  TActorEvaluator e;
  mobj_t mo = Actor();
  for (auto _ : state) benchmark::DoNotOptimize(e.Evaluate(&mo, kExpression));
  // Checked once after the loop, so the comparison costs the timed evaluations nothing.
  if (e.Evaluate(&mo, kExpression) != "TRUE") state.SkipWithError("wrong result");
  // Millions of evaluations per second, inverted, are microseconds per evaluation: 1,000,000 in 2
  // s give 0.5, inverted 2.
  state.counters["us_per_eval"] =
      benchmark::Counter(double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  SC_ShutDownConsts();
}
BENCHMARK(BM_EvaluateKeptTree)->Iterations(BenchIterations(1000000))->Unit(benchmark::kMillisecond);

void BM_EvaluateParsingEachTime(benchmark::State& state) {
  SC_InitConsts();
  Rebuilding e;
  mobj_t mo = Actor();
  for (auto _ : state) {
    // Dropping the trees inside the timed loop makes every evaluation parse again.
    e.Forget();
    benchmark::DoNotOptimize(e.Evaluate(&mo, kExpression));
  }
  state.counters["us_per_eval"] =
      benchmark::Counter(double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  SC_ShutDownConsts();
}
BENCHMARK(BM_EvaluateParsingEachTime)->Iterations(BenchIterations(1000000))->Unit(benchmark::kMillisecond);

}  // namespace
