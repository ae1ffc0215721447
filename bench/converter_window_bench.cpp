// The converter window: the grid texts of a 100,000-event track (every row,
// against one page of rows in view), the length of a 10-track song, and the
// playback thread's timing against the real clock (the mean and largest
// lateness of the messages, in microseconds, as counters).
#include <benchmark/benchmark.h>

#include "bench_iterations.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "platform/i_midi.h"
#include "sound/converter/xmi_core.h"
#include "sound/converter/xmi_play.h"

namespace {

Command Ev(uint64_t ticks, uint8_t status, uint8_t d1, uint8_t d2) { return XMI_Command(ticks, status, d1, d2); }

// A track of notes, controllers and programs.
void FillSong(size_t events) {
  Tracks.assign(1, Chunk{});
  for (size_t i = 0; i < events; i++) {
    const uint8_t kind = i % 4 == 0 ? 0xB0 : i % 4 == 1 ? 0xC0 : 0x90;
    Tracks[0].Commands.push_back(Ev(i % 7, uint8_t(kind | (i % 16)), uint8_t(i % 128), uint8_t(i % 100)));
  }
  XMI_SetPropInt("InitTempo", 500000);
  XMI_SetPropInt("Division", 96);
  XMI_SetPropInt("MIDIType", 0);
  ViewKind = SongKind = "mid";
}

void GridRows(benchmark::State& state, int visible) {
  TXMICore core;
  FillSong(100000);
  core.TrkCh.ItemIndex = 0;
  core.Events.VisibleRowCount = visible;
  for (auto _ : state) {
    core.Events.TopRow = 1;
    core.ShowTrack(0);
    benchmark::DoNotOptimize(core.Events.Cell(4, 2));
  }
  state.SetItemsProcessed(state.iterations() * std::min(visible + 1, 100000));
  Tracks.clear();
}

void BM_GridAllRows(benchmark::State& state) { GridRows(state, 100000); }
void BM_GridOnePage(benchmark::State& state) { GridRows(state, 30); }
BENCHMARK(BM_GridAllRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridOnePage)->Unit(benchmark::kMicrosecond);

void BM_SongLength(benchmark::State& state) {
  TXMICore core;
  FillSong(0);
  Tracks.assign(10, Chunk{});
  for (size_t t = 0; t < 10; t++)
    for (size_t i = 0; i < 10000; i++) Tracks[t].Commands.push_back(Ev(i % 13 + t, 0x90, 60, 1));
  XMI_SetPropInt("MIDIType", 1);
  for (auto _ : state) benchmark::DoNotOptimize(XMI_SongLengthTicks());
  state.SetItemsProcessed(state.iterations() * 100000);
  Tracks.clear();
}
BENCHMARK(BM_SongLength);

// Plays 100 ticks of 1 ms with one note each into the recorder and measures
// how late each message was against its tick's time.
void BM_PlaybackJitter(benchmark::State& state) {
  TMidiRecorder recorder;
  const int id = recorder.Install(true);
  double meanSum = 0, worst = 0;
  int runs = 0;
  for (auto _ : state) {
    TXMICore core;
    FillSong(0);
    Tracks.assign(1, Chunk{});
    for (int i = 0; i < 100; i++) Tracks[0].Commands.push_back(Ev(i ? 1 : 0, 0x90, 60, 1));
    XMI_SetPropInt("InitTempo", 96000);  // 1 ms a tick at 96 ticks a quarter
    SongLoaded = true;
    LoopPlayback = false;
    recorder.Clear();
    core.bPlayClick();
    while (PlayThreadId.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    core.PumpMessages();
    const std::vector<midirecord_t> got = recorder.Events();
    if (got.empty()) continue;
    const uint64_t start = got.front().time;
    double sum = 0;
    for (size_t i = 0; i < got.size(); i++) {
      const double late = double(got[i].time) - double(start + i * 1000);
      sum += late;
      worst = std::max(worst, late);
    }
    meanSum += sum / double(got.size());
    runs++;
  }
  state.counters["mean_late_us"] = runs ? meanSum / runs : 0;
  state.counters["max_late_us"] = worst;
  I_MidiRemoveDevice(id);
  Tracks.clear();
}
BENCHMARK(BM_PlaybackJitter)->Iterations(BenchIterations(3))->Unit(benchmark::kMillisecond);

}  // namespace
