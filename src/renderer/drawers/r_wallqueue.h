// The wall batch queue of the batched seg loops and its worker threads, for
// any batch record: adjacent wall columns of one texture height gather in
// the open batch of their slot (six slots: middle, lower and upper texture,
// and the same three for the second row range of a column split by a 3D
// floor) and are drawn eight or fewer at a time. Without multithreading a
// closed batch is drawn at once; with it, closed batches stay queued for
// the frame and long-lived worker threads draw them: from the moment they
// are started, so that batches are drawn as soon as they close, or else
// from the end of the walk, while the main thread goes on with the planes
// (the frames do this: the records are then arranged by screen column and
// each worker draws a part of the screen of its own, taking from the
// others' parts once its own is done).
//
// T describes the record:
//   using batch_t = ...;       // int32_t count, texheight; entries columns[8]
//   static int32_t Height();   // the texture height of the current column
//   static int32_t X();        // the screen column of the current column
//   static void Fill(batch_t::column entry&);  // copies the column state
//   static void Draw(batch_t&);       // draws count columns (the dispatcher)
//   static void DrawEight(batch_t&);  // the eight-column member of the height
// Only the main thread stores, flushes, resets and starts the workers.
// Records live in blocks that never move and are handed to the workers in
// the order they close: the main thread publishes closed records by
// raising the end of one packed (next, last) word with a compare-and-swap,
// a worker takes the next chunk of them by raising its start the same way,
// so every closed record is drawn exactly once; the main thread never
// touches a record again once it is closed. Workers read the records and
// the texels they name and write the frame. A frame started before the
// walk starts one worker; a worker that leaves records piling up behind it
// wakes or starts another.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/d_pelkor_memory.h"
#include "Base/i_system.h"
#include "Base/i_threads.h"
#include "Base/i_waitcount.h"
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
// Records per block, and the most blocks of one frame (a million records);
// a batch closing with every block full is drawn at once.
constexpr int32_t WALLBLOCKSHIFT = 8;
constexpr int32_t WALLBLOCKSIZE = 1 << WALLBLOCKSHIFT;
constexpr int32_t MAXWALLBLOCKS = 4096;
// Closed records a worker takes at once: consecutive records lie side by
// side on screen, so a worker that draws a run of them keeps the frame
// buffer lines of those columns to itself instead of sharing every row's
// line with the workers drawing the neighbouring records.
constexpr int32_t WALLCLAIMCHUNK = 16;
// The least cost (about the pixels) that an arranged frame gives each
// worker it starts.
constexpr int64_t ARRANGEDWORKERCOST = 32768;
// A record type may take chunks of its own size (a static constexpr
// claimchunk in its traits): records of wider pixels fill frame lines
// sooner.
template <class T>
constexpr int32_t R_WallClaimChunk() {
  if constexpr (requires { T::claimchunk; })
    return T::claimchunk;
  else
    return WALLCLAIMCHUNK;
}

template <class T>
class wallbatchqueue_t {
 public:
  using batch_t = typename T::batch_t;
  static constexpr int32_t claimchunk = R_WallClaimChunk<T>();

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
    for (int32_t i = 0; i < numblocks; i++) MemFree(blocks[i], int32_t(sizeof(block_t)));
    numblocks = numbatches = numclosed = published = 0;
    for (int32_t i = 0; i < NUMWALLSLOTS; i++) slots[i] = nullptr;
  }

  // A new frame: the slots name records 0..5 again, emptied (every record
  // queued last frame was drawn before its wait returned).
  void Clear() {
    Wait();
    Reserve();
    for (int32_t i = 0; i < NUMWALLSLOTS; i++) {
      At(i).count = 0;
      slots[i] = &At(i);
    }
    numbatches = NUMWALLSLOTS;
    numclosed = published = 0;
    claim.span.store(R_PackWorkRange(0, -1), std::memory_order_relaxed);
    walkdone.store(false, std::memory_order_relaxed);
    drawn.store(0, std::memory_order_relaxed);
    const int32_t n = std::min(heldslots.load(std::memory_order_relaxed), MAXWALLTHREADS + 1);
    for (int32_t i = 0; i < n; i++) held[i].span.store(R_PackWorkRange(0, -1), std::memory_order_relaxed);
    heldslots.store(0, std::memory_order_relaxed);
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

  // Closes the slot's record, which stays queued with its columns, and
  // makes the slot name a new empty record. With every block full the
  // record is drawn at once and stays the slot's.
  void New(batch_t*& slot) {
    if (!slot) Reserve();
    if (numbatches == numblocks * WALLBLOCKSIZE && !AddBlock()) {
      DrawBatch(*slot);
      return;
    }
    Close(slot);
    slot = &At(numbatches);
    slot->count = 0;
    numbatches++;
    if (streaming) Publish(false);
  }

  // Draws one record and empties it; counts outside 1..8 draw nothing.
  static void DrawBatch(batch_t& b) {
    if (b.count < 1 || b.count > 8) return;
    T::Draw(b);
    b.count = 0;
  }

  // Starts the workers on the records as they close (every closed record
  // is drawn; the last ones once Render marks the end). forced: the
  // worker-count setting (above 256 it is written back as 256).
  void Start(int32_t& forced) {
    if (streaming) return;
    SetWorkerCount(forced);
    walkdone.store(false, std::memory_order_relaxed);
    exited.store(0, std::memory_order_relaxed);
    active.store(1, std::memory_order_relaxed);
    Publish(true);
    streaming = true;
    // Records that are already waiting get a worker for each chunk at once:
    // a worker wakes up tens of microseconds after it is started, so a
    // chain of workers starting each other would take most of the frame to
    // get them all going. Started before the walk, one worker begins and
    // the workers start the others as records pile up, so that the main
    // thread pays for one wake-up a frame.
    const int32_t waiting = published - R_WorkRangeStart(claim.span.load(std::memory_order_relaxed));
    const int32_t first = std::clamp(waiting / claimchunk, 1, numthreads);
    active.store(first, std::memory_order_seq_cst);
    for (int32_t k = 0; k < first; k++) threads[k]->ActivateJob(Worker, this);
  }

  // The end of the frame's records: the batches still open with columns
  // close where they are, and the workers draw what is left and stop. With
  // the workers not started yet, the records are arranged by screen column
  // first and every worker is started on its own run of them (see
  // ArrangeByScreen).
  void Render(int32_t& forced) {
    Reserve();
    for (int32_t i = 0; i < NUMWALLSLOTS; i++)
      if (slots[i] && slots[i]->count > 0) Close(slots[i]);
    if (!streaming) {
      SetWorkerCount(forced);
      if (const int32_t workers = ArrangeByScreen()) {
        walkdone.store(false, std::memory_order_relaxed);
        exited.store(0, std::memory_order_relaxed);
        published = numclosed;
        arranged = streaming = true;
        heldslots.store(workers + 1, std::memory_order_relaxed);
        active.store(workers, std::memory_order_seq_cst);
        for (int32_t k = 0; k < workers; k++) threads[k]->ActivateJob(ScreenWorker, &workerparms[k]);
      }
    }
    Start(forced);
    Finish();
  }

  // Returns once every record of the frame is drawn; the caller draws
  // records that are still waiting meanwhile. Workers started late may
  // still be on their way out (they find nothing left to take): the next
  // Clear, Start, Resize or Wait waits for them.
  void WaitDrawn() {
    Finish();
    if (!streaming) return;
    Help();
    I_WaitForCount(drawn, numclosed, mainwaiting);
  }

  // Returns once every worker has finished (the threads park meanwhile);
  // the caller draws records that are still waiting meanwhile.
  void Wait() {
    Finish();
    if (streaming) {
      Help();
      // A worker starts others only while it runs itself, so once as many
      // have left as were started, none is running and none will start.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
      for (uint32_t i = 1;; i++) {
        const int32_t left = exited.load(std::memory_order_seq_cst);
        if (left == active.load(std::memory_order_seq_cst)) break;
        if (!I_SpinAllowed() || ((i & 31) == 0 && std::chrono::steady_clock::now() >= deadline))
          exited.wait(left, std::memory_order_seq_cst);
        else
          I_CpuRelax();
      }
    }
    for (int32_t i = 0; i < numthreads; i++) threads[i]->Wait();
    streaming = arranged = false;
  }

  int32_t NumBatches() const { return numbatches; }
  int32_t Capacity() const { return numblocks * WALLBLOCKSIZE; }
  int32_t NumThreads() const { return numthreads; }
  // The workers started this frame (or the last one).
  int32_t WorkersStarted() const { return active.load(std::memory_order_relaxed); }
  // Workers started this frame that have not left yet.
  int32_t RunningWorkers() const {
    return active.load(std::memory_order_seq_cst) - exited.load(std::memory_order_seq_cst);
  }

  // Other work for the workers of this frame: from the moment it is posted
  // until it is withdrawn, a worker that finds every record taken and the
  // end marked runs job(parm) once before it leaves. The job must return
  // once it finds nothing left to do; a worker gone already does not come
  // back for it.
  void PostTailJob(threadfunc_t job, void* parm) {
    tailparm.store(parm, std::memory_order_relaxed);
    tailjob.store(job, std::memory_order_release);
  }
  void WithdrawTailJob() { tailjob.store(nullptr, std::memory_order_release); }
  int32_t InitThreads() const { return initthreads; }
  // Record i (0 <= i < NumBatches()).
  batch_t& At(int32_t i) const { return blocks[i >> WALLBLOCKSHIFT]->records[i & (WALLBLOCKSIZE - 1)]; }

  // The worker job of a queue (parm): takes closed records a chunk at a
  // time until the last one is taken and the end of the frame's records was
  // marked.
  static int32_t Worker(void* parm) {
    wallbatchqueue_t* q = static_cast<wallbatchqueue_t*>(parm);
    workrange_t* node = &q->claim;
    constexpr int32_t chunk = claimchunk;
    const int32_t slot = q->heldslots.fetch_add(1, std::memory_order_acq_rel);
    heldchunk_t* const held = slot < MAXWALLTHREADS ? &q->held[slot] : nullptr;
    uint64_t span = node->span.load(std::memory_order_acquire);
    for (;;) {
      const int32_t start = R_WorkRangeStart(span), end = R_WorkRangeEnd(span);
      const int32_t left = end - start + 1;
      const bool done = q->walkdone.load(std::memory_order_acquire);
      if (left >= chunk || (left > 0 && done)) {
        const int32_t take = done ? q->TailChunk(left) : chunk;
        if (node->span.compare_exchange_weak(span, R_PackWorkRange(start + take, end), std::memory_order_acq_rel,
                                             std::memory_order_acquire)) {
          if (take == chunk && left - take >= chunk) q->Recruit();
          if (held) {
            held->span.store(R_PackWorkRange(start, start + take - 1), std::memory_order_release);
            q->DrawHeld(*held);
          } else {
            for (int32_t k = start; k < start + take; k++) DrawBatch(q->At(q->OrderAt(k)));
            q->Drawn(take);
          }
          span = node->span.load(std::memory_order_acquire);
        }
        continue;
      }
      if (done) {
        // Everything was published before the mark.
        span = node->span.load(std::memory_order_acquire);
        if (R_WorkRangeStart(span) > R_WorkRangeEnd(span)) {
          if (const threadfunc_t job = q->tailjob.load(std::memory_order_acquire))
            job(q->tailparm.load(std::memory_order_relaxed));
          q->Leave();
          return 0;
        }
        continue;
      }
      span = q->Idle(node, span);
    }
  }

 private:
  struct block_t {
    batch_t records[WALLBLOCKSIZE];
    int32_t order[WALLBLOCKSIZE];  // record indexes in the order they closed
    // Working room of ArrangeByScreen, by closing order: the records sorted
    // by screen column, and their costs.
    int32_t sorted[WALLBLOCKSIZE];
    int64_t cost[WALLBLOCKSIZE];
  };

  // The records a thread takes once every record is published: a full
  // chunk while there are plenty, shorter ones near the end (down to a
  // quarter chunk, which still keeps most frame lines to one thread), so
  // that the threads run out of work at about the same time instead of one
  // drawing a last long chunk alone.
  int32_t TailChunk(int32_t left) const {
    return std::min(left, std::clamp(left / (numthreads + 1), std::max(claimchunk / 4, 1), claimchunk));
  }

  // A worker's claimed chunk, drawn from the front a record at a time, so
  // that the main thread can take the back of it when the worker falls
  // behind (a thread the machine does not run holds at most the record it
  // is drawing).
  struct alignas(64) heldchunk_t {
    std::atomic<uint64_t> span{R_PackWorkRange(0, -1)};
  };

  void Drawn(int32_t n) {
    drawn.fetch_add(n, std::memory_order_seq_cst);
    if (mainwaiting.load(std::memory_order_seq_cst)) drawn.notify_all();
  }

  void DrawHeld(heldchunk_t& h) {
    uint64_t span = h.span.load(std::memory_order_acquire);
    int32_t n = 0;
    for (;;) {
      const int32_t start = R_WorkRangeStart(span), end = R_WorkRangeEnd(span);
      if (start > end) break;
      if (h.span.compare_exchange_weak(span, R_PackWorkRange(start + 1, end), std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
        DrawBatch(At(OrderAt(start)));
        n++;
        span = h.span.load(std::memory_order_acquire);
      }
    }
    if (n > 0) Drawn(n);
  }

  // A worker of an arranged frame out of records of its own: takes the back
  // half of the run with most records left into its own slot, where others
  // may take from it in turn, until no run has records left.
  void StealInto(int32_t k) {
    const int32_t n = std::min(heldslots.load(std::memory_order_acquire), MAXWALLTHREADS + 1);
    for (;;) {
      int32_t victim = -1, most = 0;
      for (int32_t i = 0; i < n; i++) {
        const uint64_t span = held[i].span.load(std::memory_order_acquire);
        const int32_t left = R_WorkRangeEnd(span) - R_WorkRangeStart(span) + 1;
        if (i != k && left > most) {
          most = left;
          victim = i;
        }
      }
      if (victim < 0) return;
      int32_t first, end;
      if (!TakeBackHalf(held[victim], first, end)) continue;
      held[k].span.store(R_PackWorkRange(first, end), std::memory_order_release);
      DrawHeld(held[k]);
    }
  }

  // Takes the back half of a run (its last record too) with one
  // compare-and-swap: records first..end. False when the run was empty or
  // changed meanwhile.
  static bool TakeBackHalf(heldchunk_t& h, int32_t& first, int32_t& end) {
    uint64_t span = h.span.load(std::memory_order_acquire);
    const int32_t start = R_WorkRangeStart(span);
    end = R_WorkRangeEnd(span);
    const int32_t left = end - start + 1;
    if (left < 1) return false;
    first = end - (left + 1) / 2 + 1;
    return h.span.compare_exchange_strong(span, R_PackWorkRange(start, first - 1), std::memory_order_acq_rel,
                                          std::memory_order_acquire);
  }

  // The back half of every worker's chunk with records left (the last
  // record too), until a pass takes nothing.
  void StealHeld() {
    const int32_t n = std::min(heldslots.load(std::memory_order_acquire), MAXWALLTHREADS + 1);
    for (bool took = true; took;) {
      took = false;
      for (int32_t i = 0; i < n; i++) {
        int32_t first, end;
        if (!TakeBackHalf(held[i], first, end)) continue;
        for (int32_t k = first; k <= end; k++) DrawBatch(At(OrderAt(k)));
        drawn.fetch_add(end - first + 1, std::memory_order_seq_cst);
        took = true;
      }
    }
  }

  // The caller's share once the end is marked: records not yet taken, a
  // chunk at a time, until none are left; then the backs of the workers'
  // chunks.
  void Help() {
    uint64_t span = claim.span.load(std::memory_order_acquire);
    for (;;) {
      const int32_t start = R_WorkRangeStart(span), end = R_WorkRangeEnd(span);
      const int32_t left = end - start + 1;
      if (left <= 0) break;
      const int32_t take = TailChunk(left);
      if (claim.span.compare_exchange_weak(span, R_PackWorkRange(start + take, end), std::memory_order_acq_rel,
                                           std::memory_order_acquire)) {
        for (int32_t k = start; k < start + take; k++) DrawBatch(At(OrderAt(k)));
        drawn.fetch_add(take, std::memory_order_seq_cst);
        span = claim.span.load(std::memory_order_acquire);
      }
    }
    if (arranged)
      StealInto(heldslots.load(std::memory_order_relaxed) - 1);
    else
      StealHeld();
  }

  // The worker count of a frame: forced if above 0 (above 256 it is written
  // back as 256), else the start-up count.
  void SetWorkerCount(int32_t& forced) {
    int32_t n = forced;
    if (n > MAXWALLTHREADS) n = forced = MAXWALLTHREADS;
    if (n <= 0) n = initthreads;
    if (n <= 0) n = std::max(I_GetNumCPUs() - 1, 1);
    if (n != numthreads) Resize(n);
  }

  struct workerparm_t {
    wallbatchqueue_t* q;
    int32_t k;
  };

  // What drawing a record costs, about: its rows, and a little for the
  // record itself (a record type without rows counts its columns).
  static int64_t RecordCost(const batch_t& b) {
    int64_t c = 16;
    for (int32_t i = 0; i < std::clamp(b.count, 0, 8); i++) {
      if constexpr (requires { b.columns[i].yh; })
        c += std::max(0, b.columns[i].yh - std::max(b.columns[i].yl, 0) + 1);
      else
        c++;
    }
    return c;
  }

  // Sorts the closed records by their first screen column and splits them
  // into runs of about the same cost, one for each worker, so that a worker
  // draws the same part of the screen frame after frame, keeping the frame
  // lines and texels of that part in its own caches, and shares frame lines
  // with another worker only at the ends of its run. Few pixels go to fewer
  // workers (a worker wakes up tens of microseconds after it is started).
  // Returns the workers to start, 0 for no records.
  int32_t ArrangeByScreen() {
    if (numclosed <= 0) return 0;
    int32_t maxx = 0;
    for (int32_t k = 0; k < numclosed; k++) maxx = std::max(maxx, At(OrderAt(k)).columns[0].x);
    // Room for the columns of any usual screen at once, so that frames do
    // not allocate as wider walls come into view.
    const size_t buckets = size_t(maxx) + 2;
    if (bucket.size() < buckets) bucket.resize(std::max<size_t>(buckets, 4096));
    std::fill(bucket.begin(), bucket.begin() + ptrdiff_t(buckets), 0);
    const auto column = [&](int32_t r) { return size_t(std::max(At(r).columns[0].x, 0)); };
    for (int32_t k = 0; k < numclosed; k++) bucket[column(OrderAt(k)) + 1]++;
    for (size_t x = 1; x < buckets; x++) bucket[x] += bucket[x - 1];
    for (int32_t k = 0; k < numclosed; k++) {
      const int32_t r = OrderAt(k);
      SortedAt(bucket[column(r)]++) = r;
    }
    int64_t total = 0;
    for (int32_t k = 0; k < numclosed; k++) {
      OrderAt(k) = SortedAt(k);
      CostAt(k) = RecordCost(At(OrderAt(k)));
      total += CostAt(k);
    }
    const int32_t workers = int32_t(std::clamp<int64_t>(total / ARRANGEDWORKERCOST, 1, numthreads));
    int32_t start = 0;
    int64_t sum = 0;
    for (int32_t w = 0; w < workers; w++) {
      int32_t end = numclosed;
      if (w + 1 < workers) {
        const int64_t goal = total * (w + 1) / workers;
        for (end = start; end < numclosed && sum + CostAt(end) / 2 <= goal; end++) sum += CostAt(end);
      }
      held[w].span.store(R_PackWorkRange(start, end - 1), std::memory_order_relaxed);
      workerparms[w] = {this, w};
      start = end;
    }
    // The main thread's slot, for what it takes from the workers.
    held[workers].span.store(R_PackWorkRange(0, -1), std::memory_order_relaxed);
    return workers;
  }

  // A worker of an arranged frame: draws its own run, then the backs of
  // the others' runs.
  static int32_t ScreenWorker(void* parm) {
    const workerparm_t* p = static_cast<const workerparm_t*>(parm);
    wallbatchqueue_t* q = p->q;
    q->DrawHeld(q->held[p->k]);
    q->StealInto(p->k);
    if (const threadfunc_t job = q->tailjob.load(std::memory_order_acquire))
      job(q->tailparm.load(std::memory_order_relaxed));
    q->Leave();
    return 0;
  }

  int32_t& OrderAt(int32_t k) const { return blocks[k >> WALLBLOCKSHIFT]->order[k & (WALLBLOCKSIZE - 1)]; }
  int32_t& SortedAt(int32_t k) const { return blocks[k >> WALLBLOCKSHIFT]->sorted[k & (WALLBLOCKSIZE - 1)]; }
  int64_t& CostAt(int32_t k) const { return blocks[k >> WALLBLOCKSHIFT]->cost[k & (WALLBLOCKSIZE - 1)]; }
  int32_t IndexOf(const batch_t* b) const {
    for (int32_t i = 0; i < numblocks; i++)
      if (b >= blocks[i]->records && b < blocks[i]->records + WALLBLOCKSIZE)
        return (i << WALLBLOCKSHIFT) + int32_t(b - blocks[i]->records);
    return -1;
  }

  // Appends the record to the closing order (there is an order entry for
  // every record, so there is room).
  void Close(batch_t* b) {
    const int32_t index = IndexOf(b);
    if (index < 0) return;
    OrderAt(numclosed++) = index;
  }

  // Hands the closed records to the workers: a chunk at a time while they
  // run, all of them when forced. The hand-off is a compare-and-swap on the
  // word they take from. A sleeping worker is woken only when no worker is
  // awake to take the records or they pile up.
  void Publish(bool force) {
    if (published == numclosed || (!force && numclosed - published < claimchunk)) return;
    uint64_t span = claim.span.load(std::memory_order_relaxed);
    while (!claim.span.compare_exchange_weak(span, R_PackWorkRange(R_WorkRangeStart(span), numclosed - 1),
                                             std::memory_order_seq_cst, std::memory_order_relaxed)) {}
    published = numclosed;
    const int32_t asleep = sleepers.load(std::memory_order_seq_cst);
    if (asleep > 0 && asleep >= active.load(std::memory_order_seq_cst)) {
      wake.fetch_add(1, std::memory_order_seq_cst);
      wake.notify_one();
    }
  }

  // A worker that leaves more records behind than it took gets help: a
  // sleeping worker is woken, else one not yet started this frame starts.
  void Recruit() {
    if (sleepers.load(std::memory_order_seq_cst) > 0) {
      wake.fetch_add(1, std::memory_order_seq_cst);
      wake.notify_one();
      return;
    }
    for (int32_t k = active.load(std::memory_order_seq_cst); k < numthreads;)
      if (active.compare_exchange_weak(k, k + 1, std::memory_order_seq_cst)) {
        threads[k]->ActivateJob(Worker, this);
        return;
      }
  }

  // A worker's last step: the one that leaves last wakes the main thread.
  void Leave() {
    if (exited.fetch_add(1, std::memory_order_seq_cst) + 1 == active.load(std::memory_order_seq_cst))
      exited.notify_all();
  }

  // Publishes the rest and marks the end, so that the workers stop once the
  // records are taken; every sleeping worker is woken for the rest.
  void Finish() {
    if (!streaming || walkdone.load(std::memory_order_relaxed)) return;
    Publish(true);
    walkdone.store(true, std::memory_order_seq_cst);
    if (sleepers.load(std::memory_order_seq_cst) == 0) return;
    wake.fetch_add(1, std::memory_order_seq_cst);
    wake.notify_all();
  }

  // A worker with nothing to take: watches the word for a while, then
  // sleeps until the main thread publishes or marks the end.
  uint64_t Idle(workrange_t* node, uint64_t old) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
    for (uint32_t i = 1; I_SpinAllowed(); i++) {
      I_CpuRelax();
      const uint64_t span = node->span.load(std::memory_order_acquire);
      if (span != old || walkdone.load(std::memory_order_acquire)) return span;
      if ((i & 31) == 0 && std::chrono::steady_clock::now() >= deadline) break;
    }
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    const uint32_t w = wake.load(std::memory_order_seq_cst);
    if (node->span.load(std::memory_order_seq_cst) == old && !walkdone.load(std::memory_order_seq_cst))
      wake.wait(w, std::memory_order_seq_cst);
    sleepers.fetch_sub(1, std::memory_order_seq_cst);
    return node->span.load(std::memory_order_acquire);
  }

  void Reserve() {
    if (numblocks > 0) return;
    AddBlock();
    for (int32_t i = 0; i < NUMWALLSLOTS; i++) {
      At(i).count = 0;
      slots[i] = &At(i);
    }
    numbatches = NUMWALLSLOTS;
  }

  // One more block of records, kept until the shut-down.
  bool AddBlock() {
    if (numblocks == MAXWALLBLOCKS) return false;
    block_t* b = static_cast<block_t*>(MemAlloc(int32_t(sizeof(block_t))));
    for (batch_t& r : b->records) r.count = 0;
    blocks[numblocks++] = b;
    return true;
  }

  // Makes or frees worker threads (the highest indexes go first).
  void Resize(int32_t n) {
    n = std::clamp(n, 0, MAXWALLTHREADS);
    Wait();
    const int32_t have = std::clamp(numthreads, 0, MAXWALLTHREADS);
    for (int32_t i = have; i < n; i++) {
      threads[i] = std::make_unique<TKThread>(Worker);
      // One job a frame: nothing to watch for once it is done.
      threads[i]->SetIdleSpin(false);
    }
    for (int32_t i = n; i < have; i++) threads[i].reset();
    numthreads = n;
  }

  batch_t** slots;
  block_t* blocks[MAXWALLBLOCKS] = {};
  int32_t numblocks = 0, numbatches = 0;
  // Closed records, and how many of them the workers were given.
  int32_t numclosed = 0, published = 0;
  bool streaming = false;
  // The records of this frame were sorted by screen column and split among
  // the workers (see ArrangeByScreen); only while streaming, so cleared
  // with it by Wait.
  bool arranged = false;
  std::vector<int32_t> bucket;
  workerparm_t workerparms[MAXWALLTHREADS];
  workrange_t claim;
  std::atomic<bool> walkdone{false};
  // Records drawn this frame, and whether the main thread sleeps until
  // they are all drawn (a worker that draws some then wakes it).
  std::atomic<int32_t> drawn{0};
  std::atomic<bool> mainwaiting{false};
  // The chunks the workers of this frame are drawing, one each.
  heldchunk_t held[MAXWALLTHREADS + 1];
  std::atomic<int32_t> heldslots{0};
  std::atomic<int32_t> sleepers{0};
  // Workers started this frame, and those of them that left.
  std::atomic<int32_t> active{0}, exited{0};
  std::atomic<uint32_t> wake{0};
  std::atomic<threadfunc_t> tailjob{nullptr};
  std::atomic<void*> tailparm{nullptr};
  std::unique_ptr<TKThread> threads[MAXWALLTHREADS];
  int32_t numthreads = 0, initthreads = 0;
};
