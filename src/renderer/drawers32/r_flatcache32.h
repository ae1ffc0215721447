// The 32-bit flat cache: for the flat of the plane about to be drawn, the
// 32-bit texels of the picture it shows now (its external hi-res picture or
// its lump through the 32-bit colour table), tinted and gamma-corrected
// where that applies and, at the higher detail levels, a 64 x 64 flat
// upscaled with smoothing. 2048 slots by flat number (flats equal modulo
// 2048 share one); an entry is rebuilt only when its flat shows another lump
// or after a reset. Main thread only.
#pragma once

#include <cstdint>

// One slot's entry: a buffer per size index 0..6 ((64 << i)^2 texels, made
// on first need and kept until the cache is cleared), the lump whose picture
// it holds (-1: stale), and the scale and size codes of that picture.
struct flatcacheentry_t {
  uint32_t* texels[7];
  int32_t lump;
  uint8_t flatscale;
  int32_t flatsize;
};

constexpr int32_t FLATCACHESLOTS = 2048;
extern flatcacheentry_t* flatcache32[FLATCACHESLOTS];

// The bytes the flat buffers hold, and the most they may hold (512 MiB): a
// flat whose buffer would pass the cap is drawn from its lump at 64 x 64,
// with one warning naming it.
extern int64_t flatcachebytes32;
extern int64_t flatcachemaxbytes32;

// The neighbours of each texel of a 64 x 64 flat, wrapping at the edges:
// right, below, below right.
extern int32_t flatgrowright[4096];
extern int32_t flatgrowdown[4096];
extern int32_t flatgrowdownright[4096];
void R_InitFlatGrowTables();

// Sets ds_source32, ds_lumpsizecode (the scale code) and ds_size for the
// spans of flat number flatnum.
void R_CacheFlat32(int32_t flatnum);
// The buffer of the entry's current size index, made when missing.
uint32_t* R_FlatCacheTexels32(flatcacheentry_t* entry);
void R_ResetCachedFlats32();
void R_ClearCachedFlats32();
void R_InitCachedFlats32();
void R_ShutDownCachedFlats32();
// 64 x 64 to 128, 256 or 512 texels a side; nothing when the entry is
// scaled already.
void R_GrowFlatX2(flatcacheentry_t* entry);
void R_GrowFlatX4(flatcacheentry_t* entry);
void R_GrowFlatX8(flatcacheentry_t* entry);
