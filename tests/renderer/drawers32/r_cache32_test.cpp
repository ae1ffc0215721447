/*
 * Checks the hit statistics and the memory handling of the 32-bit drawing caches. The statistics
 * tests write the global lookup and miss counters directly, run the console commands and compare
 * the captured text exactly, so spacing and line ends count. The last test starts the caches,
 * fills one flat slot by hand, then resets, clears and shuts down in that order, since a clear
 * leaves nothing for a reset to be checked on.
 */
#include "renderer/drawers32/r_cache32.h"

#include <gtest/gtest.h>

#include "Base/d_pelkor_memory.h"
#include "renderer/drawers32/r_flatcache32.h"
#include "renderer/r_data.h"
#include "renderer/r_stages.h"
#include "resources/r_2dservices.h"
#include "support/capture.h"

namespace {

class CacheHitTest : public testing::Test {
 protected:
  // The counters are globals shared with the renderer, so values left here would leak into later
  // tests.
  void TearDown() override { columncachelookups = columncachemisses = flatcachelookups = flatcachemisses = 0; }
  static std::string Print() {
    PrintCapture cap;
    Cmd_cachehit("ignored", "");
    return cap.take();
  }
};

TEST_F(CacheHitTest, PrintsTheBlocksThatHaveLookups) {
  struct hitcase_t {
    const char* what;
    int64_t columns, columnmisses, flats, flatmisses;
    const char* text;
  };
  // Hits are lookups minus misses, and the factor is hits * 100 / lookups: 3 lookups with 2 misses
  // give 1 hit and 33.33. A block with no lookups is left out. In the last case 1 miss in
  // 5000000001 lookups rounds to 100.00.
  const hitcase_t cases[] = {
      {"nothing looked up", 0, 0, 0, 0, "32 bit cache not yet initialized\r\n"},
      {"columns only", 1000, 50, 0, 0,
       "Columns:\r\n"
       "        950 hits\r\n"
       "         50 misses\r\n"
       "       1000 total\r\n"
       " 32 bit cache hit factor for columns = 95.00\r\n"
       "Total:\r\n"
       "       950 hits\r\n"
       "        50 misses\r\n"
       "      1000 total\r\n"
       " 32 bit cache hit factor = 95.00\r\n"},
      {"flats only", 0, 0, 3, 2,
       "Flats:\r\n"
       "         1 hits\r\n"
       "         2 misses\r\n"
       "         3 total\r\n"
       " 32 bit cache hit factor for flats = 33.33\r\n"
       "Total:\r\n"
       "         1 hits\r\n"
       "         2 misses\r\n"
       "         3 total\r\n"
       " 32 bit cache hit factor = 33.33\r\n"},
      // Counts beyond 32 bits.
      {"both", 5000000000, 0, 1, 1,
       "Columns:\r\n"
       " 5000000000 hits\r\n"
       "          0 misses\r\n"
       " 5000000000 total\r\n"
       " 32 bit cache hit factor for columns = 100.00\r\n"
       "Flats:\r\n"
       "         0 hits\r\n"
       "         1 misses\r\n"
       "         1 total\r\n"
       " 32 bit cache hit factor for flats = 0.00\r\n"
       "Total:\r\n"
       "5000000000 hits\r\n"
       "         1 misses\r\n"
       "5000000001 total\r\n"
       " 32 bit cache hit factor = 100.00\r\n"},
  };
  for (const hitcase_t& c : cases) {
    columncachelookups = c.columns, columncachemisses = c.columnmisses;
    flatcachelookups = c.flats, flatcachemisses = c.flatmisses;
    EXPECT_EQ(Print(), c.text) << c.what;
  }
}

TEST_F(CacheHitTest, ResetSetsEveryCounterBackToZero) {
  columncachelookups = 7, columncachemisses = 2, flatcachelookups = 9, flatcachemisses = 4;
  PrintCapture cap;
  Cmd_resetcachehit("", "");
  // The second reset finds the counters at zero already and must still print its message.
  Cmd_resetcachehit("", "");
  EXPECT_EQ(cap.take(),
            "32 bit cache hit factor reset. Re-initializing stats.\r\n"
            "32 bit cache hit factor reset. Re-initializing stats.\r\n");
  EXPECT_EQ(Print(), "32 bit cache not yet initialized\r\n");
}

// The screen code's clear reaches the caches once the renderer has started
// them; a reset keeps their memory.
TEST(Cache32, TheScreenClearFreesTheFlatCache) {
  R_Init32Cache();
  // A reference to the slot itself, so the assignment below puts the entry into the cache.
  flatcacheentry_t*& e = flatcache32[17];
  e = static_cast<flatcacheentry_t*>(MemAllocZero(int32_t(sizeof(flatcacheentry_t))));
  // Any lump other than -1 will do; it shows that the reset changed the field.
  e->lump = 5;
  R_FlatCacheTexels32(e);
  R_Reset32Cache();
  EXPECT_EQ(flatcache32[17]->lump, -1);
  EXPECT_NE(flatcache32[17]->texels[0], nullptr);
  R_Clear32Cache();
  EXPECT_EQ(flatcache32[17], nullptr);
  EXPECT_EQ(flatcachebytes32, 0);
  R_ShutDown32Cache();
}

}  // namespace
