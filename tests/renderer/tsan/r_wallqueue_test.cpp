// The wall batch queue under real threads, on records that count their
// draws: with the workers started before the first column, batches are
// drawn while later ones are still being stored, across many blocks of
// records and many frames, and every column is drawn exactly once, also
// when the walk is slow enough for the workers to fall asleep between
// chunks; the workers start each other as records pile up. Handed over at
// the end of the walk, the records are split among the workers by screen
// column, and a frame of few pixels starts fewer workers. A frame that
// waits only until its records are drawn (the main thread drawing some
// itself) leaves nothing undrawn, and the next frame's clear collects the
// workers still leaving.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Base/i_system.h"
#include "renderer/drawers/r_wallqueue.h"

namespace {

struct countbatch_t {
  int32_t count;
  int32_t texheight;
  struct column_t {
    int32_t x;
    int32_t id;
    int32_t yl, yh;
  } columns[8];
};

// The column state the queue copies from.
int32_t curx = 0, curheight = 128, curid = 0, currows = 100;
std::vector<std::atomic<int32_t>>* draws = nullptr;
std::atomic<int32_t> wrongcount{0};
// A column that a worker (not the main thread) stops at until all but the
// rest of its record are drawn; columns drawn so far.
std::atomic<int32_t> stallid{-1}, stallfloor{0}, drawncolumns{0};
std::atomic<bool> stalltimedout{false};
std::thread::id mainthread;

void StallIfAsked(int32_t id) {
  if (id != stallid.load() || std::this_thread::get_id() == mainthread) return;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (drawncolumns.load() < stallfloor.load()) {
    if (std::chrono::steady_clock::now() > limit) {
      stalltimedout = true;
      return;
    }
    std::this_thread::yield();
  }
}

struct counttraits_t {
  using batch_t = countbatch_t;
  static int32_t Height() { return curheight; }
  static int32_t X() { return curx; }
  static void Fill(countbatch_t::column_t& e) {
    e.x = curx;
    e.id = curid;
    e.yl = 0;
    e.yh = currows - 1;
  }
  static void Draw(countbatch_t& b) {
    for (int32_t i = 0; i < b.count; i++) {
      StallIfAsked(b.columns[i].id);
      (*draws)[size_t(b.columns[i].id)].fetch_add(1);
      drawncolumns.fetch_add(1);
    }
  }
  static void DrawEight(countbatch_t& b) {
    if (b.count != 8) wrongcount++;
    Draw(b);
  }
};

using countqueue_t = wallbatchqueue_t<counttraits_t>;
countbatch_t* countslots[NUMWALLSLOTS];

// Stores the walk's columns: runs of eleven adjacent columns on three
// slots, the height changing every 37 columns, so that batches close on
// gaps, height changes and the eighth column. Now and then the main thread
// is slower than the workers; with pauses, long enough for them to fall
// asleep. Slots 0 and 1 are flushed, slot 2 is left for the end of the walk.
void StoreColumns(countqueue_t* queue, int32_t first, int32_t columns, int32_t pause) {
  for (int32_t i = first; i < first + columns; i++) {
    const int32_t slot = (i / 11) % 3;
    curx = i + i / 11;
    curheight = (i / 37) % 2 ? 256 : 128;
    curid = i;
    queue->Store(countslots[slot], true);
    if (i % 4096 == 0) std::this_thread::yield();
    if (pause > 0 && i % pause == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  for (int32_t s = 0; s < 2; s++) queue->Flush(countslots[s], true);
}

TEST(WallQueueThreads, BatchesStartedBeforeTheWalkAreEachDrawnOnce) {
  const int32_t savedcpus = numcpus;
  numcpus = 8;
  auto* queue = new countqueue_t(countslots);
  queue->Init(0);
  const struct {
    int32_t workers, columns;
    bool early;     // started before the first column, or only at the end
    int32_t pause;  // columns between pauses of the walk (0: none)
    int32_t rows = 100;
  } cases[] = {{7, 20000, true, 0},   {3, 3000, true, 0},       {1, 500, true, 0},    {7, 20000, false, 0},
               {2, 1, true, 0},       {4, 0, true, 0},          {5, 2000, true, 150}, {3, 1203, true, 7},
               {7, 400, false, 0, 2}, {5, 3000, false, 0, 1000}};
  for (const auto& c : cases) {
    currows = c.rows;
    for (int32_t frame = 0; frame < 3; frame++) {
      SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.columns << " columns of " << c.rows
                                      << " rows, early " << c.early << ", pause " << c.pause << ", frame " << frame);
      std::vector<std::atomic<int32_t>> counts(size_t(c.columns) + 1);
      draws = &counts;
      int32_t forced = c.workers;
      queue->Clear();
      if (c.early) queue->Start(forced);
      StoreColumns(queue, 0, c.columns, c.pause);
      queue->Render(forced);
      if (frame == 1)
        queue->WaitDrawn();
      else
        queue->Wait();
      for (int32_t i = 0; i < c.columns; i++) ASSERT_EQ(counts[size_t(i)].load(), 1) << "column " << i;
      EXPECT_EQ(queue->NumThreads(), c.workers);
      // Records handed over all at once start every worker, unless they
      // have few pixels: 400 columns of 2 rows are not worth a second
      // worker's wake-up. One record starts only the first.
      if (!c.early) {
        EXPECT_EQ(queue->WorkersStarted(), c.rows > 2 ? c.workers : 1);
      }
      if (c.columns <= 1) {
        EXPECT_EQ(queue->WorkersStarted(), 1);
      }
      if (c.columns > 2000) {
        EXPECT_GT(queue->Capacity(), WALLBLOCKSIZE);
      }
      for (int32_t i = 0; i < queue->NumBatches(); i++) ASSERT_EQ(queue->At(i).count, 0) << "record " << i;
    }
  }
  currows = 100;
  EXPECT_EQ(wrongcount.load(), 0);
  // A wait with the walk not marked finished still ends the workers.
  int32_t forced = 3;
  std::vector<std::atomic<int32_t>> counts(2);
  draws = &counts;
  queue->Clear();
  queue->Start(forced);
  curid = 1;
  queue->Store(countslots[0], true);
  queue->Flush(countslots[0], true);
  queue->Wait();
  EXPECT_EQ(counts[1].load(), 1);
  delete queue;
  numcpus = savedcpus;
}

// A worker that stops in the middle of its chunk holds only the record it
// is drawing: the waiting main thread draws the rest of the chunk, so the
// stalled worker, which goes on once everything else is drawn, is not
// waited for in vain.
TEST(WallQueueThreads, AStalledWorkerLeavesTheRestOfItsChunkToTheWaitingThread) {
  const int32_t savedcpus = numcpus;
  numcpus = 8;
  auto* queue = new countqueue_t(countslots);
  queue->Init(0);
  mainthread = std::this_thread::get_id();
  constexpr int32_t columns = 4000;
  for (int32_t frame = 0; frame < 20; frame++) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    std::vector<std::atomic<int32_t>> counts(columns);
    draws = &counts;
    drawncolumns = 0;
    stallfloor = columns - 8;
    stallid = 500 + frame * 150;
    int32_t forced = 7;
    queue->Clear();
    StoreColumns(queue, 0, columns, 0);
    queue->Render(forced);
    queue->WaitDrawn();
    for (int32_t i = 0; i < columns; i++) ASSERT_EQ(counts[size_t(i)].load(), 1) << "column " << i;
    ASSERT_FALSE(stalltimedout.load());
  }
  queue->Wait();
  stallid = -1;
  delete queue;
  numcpus = savedcpus;
}

// Other work posted during the walk runs once on every worker started in
// the frame, after the records; withdrawn, it runs no more.
TEST(WallQueueThreads, ATailJobPostedBeforeTheEndRunsOnceOnEveryStartedWorker) {
  const int32_t savedcpus = numcpus;
  numcpus = 8;
  auto* queue = new countqueue_t(countslots);
  queue->Init(0);
  std::atomic<int32_t> runs{0};
  const auto tail = [](void* parm) {
    static_cast<std::atomic<int32_t>*>(parm)->fetch_add(1);
    return int32_t(0);
  };
  for (int32_t workers : {1, 4, 7}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    std::vector<std::atomic<int32_t>> counts(6001);
    draws = &counts;
    int32_t forced = workers;
    runs = 0;
    queue->Clear();
    queue->Start(forced);
    StoreColumns(queue, 0, 3000, 0);
    queue->PostTailJob(tail, &runs);
    StoreColumns(queue, 3000, 3000, 0);
    queue->Render(forced);
    queue->Wait();
    for (int32_t i = 0; i < 6000; i++) ASSERT_EQ(counts[size_t(i)].load(), 1) << "column " << i;
    EXPECT_EQ(runs.load(), queue->WorkersStarted());
    queue->WithdrawTailJob();
    runs = 0;
    queue->Clear();
    queue->Start(forced);
    StoreColumns(queue, 0, 3000, 0);
    queue->Render(forced);
    queue->Wait();
    EXPECT_EQ(runs.load(), 0);
  }
  delete queue;
  numcpus = savedcpus;
}

}  // namespace
