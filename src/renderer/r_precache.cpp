/*
 * Loads the flats, textures and sprites a level uses before they are drawn, and resets the
 * renderer's per-level buffers. Each pass marks the numbers found in the map's sectors, sides or
 * things, then visits each marked number once, however often the map uses it. A tally adds up the
 * lump sizes and the memory growth of the pass. R_PrecacheLevel reads the map and the thinker
 * list, so both must be filled before it runs.
 */
#include "renderer/r_precache.h"

#include <vector>

#include "Base/d_pelkor_memory.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/z_zone.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "renderer/r_data.h"
#include "renderer/r_draw.h"
#include "renderer/r_plane.h"
#include "renderer/r_segs.h"
#include "renderer/r_sky.h"
#include "renderer/r_stages.h"
#include "renderer/r_subsectorgrid.h"
#include "resources/w_wad.h"

namespace {

// One precache pass: the lump bytes summed and the growth of the allocated
// bytes since the pass began, in KB.
class PrecacheTally {
 public:
  explicit PrecacheTally(const char* heading) : start_(MemAllocatedBytes.load()) { PrintText(heading); }
  // Caches a lump with the cache tag and counts its size.
  void Lump(int32_t lump) {
    // Numbers outside the lump directory are skipped, so callers need not check them first.
    if (lump < 0 || lump >= numlumps) return;
    sum_ += W_LumpLength(lump);
    W_CacheLumpNum(lump, ZT_CACHE);
  }
  void Report(const char* what) const {
    // Adds both figures: 3072 lump bytes and 2048 bytes of growth print as 5 KB. The growth is
    // signed, because a pass may also free memory.
    const int64_t kb = (sum_ + (int64_t(MemAllocatedBytes.load()) - start_)) / 1024;
    PrintText(FormatText("%6d KB memory usage for %s\r\n", int32_t(kb), what));
  }

 private:
  int64_t start_;
  int64_t sum_ = 0;
};

void Mark(std::vector<uint8_t>& marks, int32_t n) {
  // Numbers outside the table are dropped here, so a marked entry can index the tables directly.
  if (n >= 0 && size_t(n) < marks.size()) marks[size_t(n)] = 1;
}

void PrecacheFlats() {
  std::vector<uint8_t> marks(size_t(numflats > 0 ? numflats : 0), 0);
  for (int32_t i = 0; i < numsectors; i++) {
    Mark(marks, sectors[i].floorpic);
    Mark(marks, sectors[i].ceilingpic);
  }
  PrecacheTally tally(" Precaching flats\r\n");
  for (int32_t f = 0; f < numflats; f++) {
    if (!marks[size_t(f)]) continue;
    const int32_t lump = R_GetFlatLump(f);
    if (lump < 0 || lump >= numlumps) continue;
    // ZT_STATIC holds the lump in memory while the 32-bit flat is built; once it is ZT_CACHE the
    // zone may purge it.
    void* data = W_CacheLumpNum(lump, ZT_STATIC);
    R_PrecacheFlat32(f);
    Z_ChangeTag(data, ZT_CACHE);
    tally.Lump(lump);
  }
  tally.Report("flats");
}

void PrecacheTextures() {
  std::vector<uint8_t> marks(size_t(numtextures > 0 ? numtextures : 0), 0);
  for (int32_t i = numsides - 1; i >= 0; i--) {
    Mark(marks, sides[i].toptexture);
    Mark(marks, sides[i].bottomtexture);
    Mark(marks, sides[i].midtexture);
  }
  Mark(marks, skytexture);
  PrecacheTally tally(" Precaching textures\r\n");
  dc_subcolumn = dc_subcolumnraw = 0;
  for (int32_t t = 0; t < numtextures; t++) {
    if (!marks[size_t(t)] || !textures[size_t(t)]) continue;
    for (const texpatch_t& p : textures[size_t(t)]->patches) tally.Lump(p.lump);
    R_PrecacheWallTexture32(t);
  }
  tally.Report("textures");
}

void PrecacheSprites() {
  const int32_t count = R_NumSpriteDefs();
  std::vector<uint8_t> marks(size_t(count > 0 ? count : 0), 0);
  // The list is a ring through thinkercap. Only an entry that runs P_MobjThinker is a mobj_t, so
  // the function test must come before the cast.
  for (thinker_t* th = thinkercap.next; th && th != &thinkercap; th = th->next)
    if (th->function == reinterpret_cast<thinkfunc_t>(P_MobjThinker))
      Mark(marks, reinterpret_cast<mobj_t*>(th)->sprite);
  PrecacheTally tally(" Precaching sprites\r\n");
  for (int32_t s = 0; s < count; s++) {
    if (!marks[size_t(s)]) continue;
    const int32_t frames = R_SpriteFrameCount(s);
    for (int32_t f = 0; f < frames; f++)
      for (int32_t r = 0; r < 8; r++) {
        // A slot without a picture names no lump (not the one before the
        // sprite markers).
        const int32_t index = R_SpriteFrameLump(s, f, r);
        if (index >= 0) tally.Lump(firstspritelump + index);
      }
  }
  tally.Report("sprites");
}

}  // namespace

void R_PrecacheLevel() {
  PrintText("R_PrecacheLevel()\r\n");
  PrecacheFlats();
  PrecacheTextures();
  PrecacheSprites();
}

void R_ResetLevelCaches() {
  // With -1 as the highest allocated index the next request allocates a fresh block: R_NewDrawSeg
  // finds index 0 above -1.
  maxvisplaneallocated = -1;
  maxclip3dfloorallocated = -1;
  maxdrawsegallocated = -1;
  maxslopeplaneallocated = -1;
  maxvisspriteallocated = -1;
  R_ClearExpandedColumnCache();
  R_ClearPointInSubsectorGrid();
}
