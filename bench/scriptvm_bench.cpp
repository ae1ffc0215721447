// Speed of the script compiler and executor, each beside the same work in
// plain C++ in the same run (compare the ratios, not the absolute times).
#include <benchmark/benchmark.h>

#include <string>

#include "scriptvm/ps_compiler.h"
#include "scriptvm/ps_exec.h"
#include "scriptvm/ps_image.h"

namespace {

// The names are in alphabetical order but the numbers are not (RECORD is 53, REPEAT 52), so a
// number cannot be derived from the position.
const TPSKeyword kWords[] = {
    {"AND", 31}, {"ARRAY", 32}, {"BEGIN", 33}, {"CASE", 34}, {"CONST", 35}, {"DIV", 36}, {"DO", 37},
    {"DOWNTO", 38}, {"ELSE", 39}, {"END", 40}, {"EXIT", 67}, {"FOR", 42}, {"FUNCTION", 43}, {"IF", 44},
    {"IN", 45}, {"MOD", 46}, {"NOT", 47}, {"OF", 48}, {"OR", 49}, {"PROCEDURE", 50}, {"PROGRAM", 51},
    {"RECORD", 53}, {"REPEAT", 52}, {"SET", 54}, {"THEN", 58}, {"TO", 59}, {"TRY", 82}, {"TYPE", 60},
    {"UNTIL", 61}, {"USES", 62}, {"VAR", 63}, {"WHILE", 64}, {"WITH", 65}, {"XOR", 66},
};

// Takes a source through compiler, image and executor, and throws at the first step that fails, so
// no benchmark times a script that did not load.
struct Loaded {
  TPSPascalCompiler c{kWords, int(sizeof(kWords) / sizeof(kWords[0]))};
  TPSExec x;
  explicit Loaded(const std::string& src) {
    // Must be set before Compile, as the bench scripts hold declarations without a closing main
    // block.
    c.allowNoBegin = true;
    if (!c.Compile(src)) throw std::runtime_error("bench script does not compile");
    if (!x.LoadData(PS_WriteImage(*c.Program()))) throw std::runtime_error(x.LoadErrorText());
  }
};

void BM_EventCall_Script(benchmark::State& st) {
  Loaded l("procedure OnTick(t: Integer); begin end;");
  // Looked up once outside the loop, which leaves only the call itself to be timed.
  TPSCallable cb = l.x.GetProcAsMethodN("OnTick");
  int32_t t = 0;
  for (auto _ : st) cb({t++});
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_EventCall_Script);

void BM_EventCall_Cpp(benchmark::State& st) {
  std::function<void(int32_t)> cb = [](int32_t t) { benchmark::DoNotOptimize(t); };
  int32_t t = 0;
  for (auto _ : st) cb(t++);
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_EventCall_Cpp);

void BM_IntegerAdds_Script(benchmark::State& st) {
  // The sum, 50000005000000, does not fit 32 bits.
  Loaded l("var s: Integer; procedure Run; var i: Integer; begin s := 0; for i := 1 to 10000000 do s := s + i; end;");
  TPSCallable run = l.x.GetProcAsMethodN("Run");
  for (auto _ : st) run();
  st.SetItemsProcessed(st.iterations() * 10000000);
}
BENCHMARK(BM_IntegerAdds_Script)->Unit(benchmark::kMillisecond);

void BM_IntegerAdds_Cpp(benchmark::State& st) {
  for (auto _ : st) {
    int32_t s = 0;
    for (int32_t i = 1; i <= 10000000; i++) {
      // Adding as unsigned makes the wrap-around well defined; the final value is -2004260032.
      s = int32_t(uint32_t(s) + uint32_t(i));
      // Forces each partial sum to exist, or the compiler could replace the loop with a formula.
      benchmark::DoNotOptimize(s);
    }
  }
  st.SetItemsProcessed(st.iterations() * 10000000);
}
BENCHMARK(BM_IntegerAdds_Cpp)->Unit(benchmark::kMillisecond);

void BM_StringBuilding_Script(benchmark::State& st) {
  Loaded l("var s: string; procedure Run; var i: Integer; begin s := ''; for i := 1 to 10000 do s := s + IntToStr(i) + ','; end;");
  TPSCallable run = l.x.GetProcAsMethodN("Run");
  for (auto _ : st) run();
}
BENCHMARK(BM_StringBuilding_Script)->Unit(benchmark::kMillisecond);

void BM_StringBuilding_Cpp(benchmark::State& st) {
  for (auto _ : st) {
    std::string s;
    // Written as s + ... and not +=, to build a new string each round as the script's expression
    // states it. The result has 48,894 characters: 38,894 digits and 10,000 commas.
    for (int i = 1; i <= 10000; i++) s = s + std::to_string(i) + ",";
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_StringBuilding_Cpp)->Unit(benchmark::kMillisecond);

// The number goes into both the name and the body, so no two functions clash: F7 computes a * 7 +
// b.
std::string BigScript() {
  std::string s;
  for (int i = 0; i < 1000; i++) {
    std::string n = std::to_string(i);
    s += "function F" + n + "(a, b: Integer): Integer;\nvar t: Integer;\nbegin\n  t := a * " + n + " + b;\n";
    s += "  if t > 10 then Result := t div 2 else Result := t - 1;\nend;\n";
  }
  return s;  // 5000 lines
}

// One compiler object serves all iterations. The time covers compiling and writing the image, but
// not loading it into an executor.
void BM_Compile5000Lines(benchmark::State& st) {
  std::string src = BigScript();
  TPSPascalCompiler c(kWords, int(sizeof(kWords) / sizeof(kWords[0])));
  c.allowNoBegin = true;
  for (auto _ : st) {
    if (!c.Compile(src)) st.SkipWithError("does not compile");
    benchmark::DoNotOptimize(PS_WriteImage(*c.Program()));
  }
}
BENCHMARK(BM_Compile5000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
