// The script manager's paths, each beside plain C++ doing the same in the
// same run (compare the ratios): one empty event call through the event
// table, an ONTICK that visits 1,000 items with an engine routine each, and
// the compilation of all scripts with a 5,000-line GLOBAL script.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_math.h"
#include "Base/d_pelkor_text.h"
#include "scripting/ps_main.h"
#include "scripting/psi_manager.h"

namespace {

void Quiet(std::string_view) {}

struct Started {
  Started() {
    OutputHook = Quiet;
    C_ClearCommandsForTesting();
    PS_Init();
  }
  ~Started() {
    PS_ShutDown();
    C_ClearCommandsForTesting();
  }
  void Map(const std::string& source) {
    ps_manager->Add(ps_manager->AddNormalSourceFile("BENCHMAP", source));
    PS_LinkScriptEvents("BENCHMAP");
    if (!ps_manager->Events().Linked(se_tick)) throw std::runtime_error("bench map script does not load");
  }
};

void BM_EmptyEvent_Script(benchmark::State& st) {
  Started s;
  s.Map("procedure OnTick(t: integer); begin end;");
  int32_t t = 0;
  for (auto _ : st) PS_EventTick(t++);
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_EmptyEvent_Script);

// The plain C++ handler of the same event: an empty function called through
// a pointer, as the game calls its hooks. The pointer passes through
// DoNotOptimize, so the compiler can neither inline the call nor drop it.
[[gnu::noinline]] void CppOnTick(int32_t t) { benchmark::DoNotOptimize(t); }

void BM_EmptyEvent_Cpp(benchmark::State& st) {
  void (*cb)(int32_t) = CppOnTick;
  benchmark::DoNotOptimize(cb);
  int32_t t = 0;
  for (auto _ : st) cb(t++);
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_EmptyEvent_Cpp);

void BM_TickOver1000_Script(benchmark::State& st) {
  Started s;
  s.Map(
      "var n: integer;\r\n"
      "procedure OnTick(t: integer); var i: integer;\r\n"
      "begin for i := 0 to 999 do if IsIntegerInRange(i, t, t + 500) then n := n + 1; end;\r\n");
  int32_t t = 0;
  for (auto _ : st) PS_EventTick(t++ & 511);
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_TickOver1000_Script);

void BM_TickOver1000_Cpp(benchmark::State& st) {
  int32_t n = 0, t = 0;
  std::function<void(int32_t)> cb = [&n](int32_t time) {
    for (int32_t i = 0; i <= 999; i++)
      if (IsIntegerInRange(i, time, time + 500)) n++;
  };
  for (auto _ : st) {
    cb(t++ & 511);
    benchmark::DoNotOptimize(n);
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_TickOver1000_Cpp);

void BM_CompileAllScripts_Global5000Lines(benchmark::State& st) {
  std::string part = "var total: integer;\r\nimplementation\r\n";
  for (int i = 0; i < 1240; i++)
    part += "procedure P" + std::to_string(i) + "(a: integer);\r\nbegin\r\n  total := total + a * " +
            std::to_string(i) + ";\r\nend;\r\n";
  part += "initialization\r\ntotal := 0;\r\nend.\r\n";
  for (auto _ : st) {
    Started s;
    ps_manager->AddSourceFile("bench.txt", part, 1);
    PS_CompileAllScripts();
    if (!ps_manager->Entry(0).loaded) throw std::runtime_error("the GLOBAL script does not compile");
  }
}
BENCHMARK(BM_CompileAllScripts_Global5000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
