// The wall batch queue of the batched seg loops and its worker threads, for
// any batch record: adjacent wall columns of one texture height gather in
// the open batch of their slot (six slots: middle, lower and upper texture,
// and the same three for the second row range of a column split by a 3D
// floor) and are drawn eight or fewer at a time. Without multithreading a
// closed batch is drawn at once; with it, closed batches stay queued for
// the frame and long-lived worker threads draw them while the main thread
// goes on with the planes.
//
// T describes the record:
//   using batch_t = ...;       // int32_t count, texheight; entries columns[8]
//   static int32_t Height();   // the texture height of the current column
//   static int32_t X();        // the screen column of the current column
//   static void Fill(batch_t::column entry&);  // copies the column state
//   static void Draw(batch_t&);       // draws count columns (the dispatcher)
//   static void DrawEight(batch_t&);  // the eight-column member of the height
// Only the main thread stores, flushes, resets and starts the workers, and
// only while no worker runs; workers read the records and the texels they
// name and write the frame.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Base/d_pelkor_memory.h"
#include "Base/i_system.h"
#include "Base/i_threads.h"
#include "renderer/drawers/r_workrange.h"

// The height class of a batch record: 128, 256, 512, then every other
// height.
inline size_t R_WallHeightClass(int32_t height) {
  return height == 128 ? 0 : (height == 256 ? 1 : (height == 512 ? 2 : 3));
}

// The name of a member of a family table [height class][count - 1]:
// prefix, the class's height (or `other`), "_" and the count; "" for none.
template <class Drawer>
const char* R_WallBatchMemberName(const std::array<std::array<Drawer, 8>, 4>& members, Drawer drawer,
                                  const char* prefix, const char* other) {
  static std::string names[4][8];
  static const char* const heights[4] = {"128", "256", "512", nullptr};
  for (size_t h = 0; h < 4; h++)
    for (size_t n = 0; n < 8; n++)
      if (members[h][n] == drawer) {
        if (names[h][n].empty())
          names[h][n] = std::string(prefix) + (heights[h] ? heights[h] : other) + "_" + std::to_string(n + 1);
        return names[h][n].c_str();
      }
  return "";
}

constexpr int32_t MAXWALLTHREADS = 256;
constexpr int32_t NUMWALLSLOTS = 6;
constexpr int32_t WALLBATCHGROWTH = 64;

template <class T>
class wallbatchqueue_t {
 public:
  using batch_t = typename T::batch_t;

  // slots: the six open-batch pointers that the seg loops pass back.
  explicit wallbatchqueue_t(batch_t** slotvars) : slots(slotvars) {}
  ~wallbatchqueue_t() { ShutDown(); }

  // The queue with its six reserved records and the start-up worker count
  // (forced if above 0, else one less than the processor count; 1..256).
  void Init(int32_t forced) {
    Reserve();
    int32_t n = forced > 0 ? forced : I_GetNumCPUs() - 1;
    n = std::clamp(n, 1, MAXWALLTHREADS);
    initthreads = n;
    Resize(n);
  }

  void ShutDown() {
    Wait();
    Resize(0);
    if (batches) MemFree(batches, maxbatches * int32_t(sizeof(batch_t)));
    maxbatches = numbatches = 0;
    for (int32_t i = 0; i < NUMWALLSLOTS; i++) slots[i] = nullptr;
  }

  // A new frame: the slots name records 0..5 again, emptied (every record
  // queued last frame was drawn before its wait returned).
  void Clear() {
    Reserve();
    for (int32_t i = 0; i < NUMWALLSLOTS; i++) {
      batches[i].count = 0;
      slots[i] = batches + i;
    }
    numbatches = NUMWALLSLOTS;
  }

  void Store(batch_t*& slot, bool threaded) {
    if (!slot) Reserve();
    batch_t* b = slot;
    const int32_t h = T::Height(), x = T::X();
    if (b->count > 0 && (b->count > 8 || x != b->columns[b->count - 1].x + 1 || h != b->texheight)) {
      Flush(slot, threaded);
      b = slot;
      b->count = 0;
    }
    T::Fill(b->columns[b->count]);
    b->texheight = h;
    if (++b->count == 8) {
      if (threaded) {
        New(slot);
      } else {
        T::DrawEight(*b);
        b->count = 0;
      }
    }
  }

  void Flush(batch_t*& slot, bool threaded) {
    if (!slot || slot->count == 0) return;
    if (threaded)
      New(slot);
    else
      DrawBatch(*slot);
  }

  // Appends an empty record and makes the slot name it; the old record
  // stays queued with its columns.
  void New(batch_t*& slot) {
    if (numbatches == maxbatches) Grow();
    slot = batches + numbatches;
    slot->count = 0;
    numbatches++;
  }

  // Draws one record and empties it; counts outside 1..8 draw nothing.
  static void DrawBatch(batch_t& b) {
    if (b.count < 1 || b.count > 8) return;
    T::Draw(b);
    b.count = 0;
  }

  // Starts the workers on this frame's records. forced: the worker-count
  // setting (above 256 it is written back as 256).
  void Render(int32_t& forced) {
    int32_t n = forced;
    if (n > MAXWALLTHREADS) n = forced = MAXWALLTHREADS;
    if (n <= 0) n = initthreads;
    if (n <= 0) n = std::max(I_GetNumCPUs() - 1, 1);
    if (n != numthreads) Resize(n);
    R_SplitWorkRanges(ranges, n, numbatches);
    ringsize = n;
    for (int32_t i = 0; i < n; i++) {
      const uint64_t span = ranges[i].span.load(std::memory_order_relaxed);
      if (R_WorkRangeStart(span) <= R_WorkRangeEnd(span)) threads[i]->ActivateJob(Worker, &ranges[i]);
    }
  }

  // Returns once every worker has finished (the threads park meanwhile).
  void Wait() {
    for (int32_t i = 0; i < numthreads; i++) threads[i]->Wait();
  }

  int32_t NumBatches() const { return numbatches; }
  int32_t Capacity() const { return maxbatches; }
  int32_t NumThreads() const { return numthreads; }
  int32_t InitThreads() const { return initthreads; }
  batch_t* Batches() const { return batches; }
  // The worker job of a node of this queue.
  static int32_t Worker(void* parm) {
    workrange_t* node = static_cast<workrange_t*>(parm);
    wallbatchqueue_t* q = owner;
    const auto draw = [q](int32_t i) { DrawBatch(q->batches[i]); };
    R_WorkOwnRange(node, draw);
    R_WorkStealRanges(node, q->ringsize, draw);
    return 0;
  }
  // The queue whose ranges the workers take (one queue per record type).
  static inline wallbatchqueue_t* owner = nullptr;

 private:
  void Reserve() {
    owner = this;
    if (batches) return;
    Grow();
    for (int32_t i = 0; i < NUMWALLSLOTS; i++) {
      batches[i].count = 0;
      slots[i] = batches + i;
    }
    numbatches = NUMWALLSLOTS;
  }

  // 64 more records; the slots keep naming the same records.
  void Grow() {
    int32_t index[NUMWALLSLOTS];
    for (int32_t i = 0; i < NUMWALLSLOTS; i++) index[i] = slots[i] && batches ? int32_t(slots[i] - batches) : i;
    const int32_t size = int32_t(sizeof(batch_t));
    MemRealloc(batches, maxbatches * size, (maxbatches + WALLBATCHGROWTH) * size);
    for (int32_t i = maxbatches; i < maxbatches + WALLBATCHGROWTH; i++) batches[i].count = 0;
    maxbatches += WALLBATCHGROWTH;
    for (int32_t i = 0; i < NUMWALLSLOTS; i++) slots[i] = batches + index[i];
  }

  // Makes or frees worker threads (the highest indexes go first).
  void Resize(int32_t n) {
    n = std::clamp(n, 0, MAXWALLTHREADS);
    Wait();
    const int32_t have = std::clamp(numthreads, 0, MAXWALLTHREADS);
    for (int32_t i = have; i < n; i++) threads[i] = std::make_unique<TKThread>(Worker);
    for (int32_t i = n; i < have; i++) threads[i].reset();
    numthreads = n;
  }

  batch_t** slots;
  batch_t* batches = nullptr;
  int32_t numbatches = 0, maxbatches = 0;
  std::unique_ptr<TKThread> threads[MAXWALLTHREADS];
  workrange_t ranges[MAXWALLTHREADS];
  int32_t numthreads = 0, initthreads = 0, ringsize = 1;
};
