// The overlay block of a saved game: read, refreshed (every kind painted,
// damaged ones reported) and saved again.
#include <memory>

#include "fuzz.h"
#include "game/psi_overlay.h"
#include "play/p_tick.h"

using zfuzz::bytes_t;

// Saves a few drawn items as the seed block, then loads each input, refreshes it and saves it
// again into a buffer sized by SaveSize. The drawer is static, so a load meets whatever the input
// before it left.
ZORV_FUZZ_TARGET(overlay_block) {
  target.seeds = [] {
    TOverlayDrawer d;
    d.DrawText(30, "Hello there", 2, 160, 100);
    d.DrawRect(10, 1, 2, 3, -5, 6, 700, 8);
    d.DrawLine(10, 1, 2, 3, 300, 10, -2000000000, 2000000000);
    d.DrawPixel(0, 9, 9, 9, 330, 0);
    std::vector<bytes_t> seeds;
    bytes_t block(size_t(d.SaveSize()));
    uint8_t* p = block.data();
    d.SaveToBuffer(p);
    seeds.push_back(block);
    // The same block cut off after 296 bytes (4 + 292).
    seeds.push_back(bytes_t(block.begin(), block.begin() + 4 + 292));
    return seeds;
  };
  target.run = [](const uint8_t* data, size_t size) {
    static std::unique_ptr<TOverlayDrawer> d(new TOverlayDrawer());
    const uint8_t* p = data;
    if (!d->LoadFromBuffer(p, size, "fuzz")) return;
    zfuzz::Accepted();
    // Fixes the level time, so that Refresh does not depend on a value left by earlier code.
    leveltime = 0;
    d->Refresh();
    bytes_t again(size_t(d->SaveSize()));
    uint8_t* w = again.data();
    d->SaveToBuffer(w);
  };
}
