#include "renderer/r_nearestgrid.h"

#include <algorithm>
#include <climits>
#include <cstring>

void R_NearestColorGrid(const uint32_t* colors, int32_t offset, uint8_t* out) {
  // The first index of each colour, in index order: a later copy never wins.
  int32_t firsts[256][4];  // index, red, green, blue
  int32_t count = 0;
  {
    uint32_t sorted[256];
    for (uint32_t i = 0; i < 256; i++) sorted[i] = (colors[i] & 0xFFFFFFu) << 8 | i;
    std::sort(sorted, sorted + 256);
    bool first[256] = {};
    for (int32_t k = 0; k < 256; k++)
      if (k == 0 || sorted[k] >> 8 != sorted[k - 1] >> 8) first[sorted[k] & 255] = true;
    for (int32_t i = 0; i < 256; i++) {
      if (!first[i]) continue;
      int32_t* f = firsts[count++];
      f[0] = i;
      f[1] = int32_t(colors[i] >> 16 & 255);
      f[2] = int32_t(colors[i] >> 8 & 255);
      f[3] = int32_t(colors[i] & 255);
    }
  }
  constexpr int32_t BLOCK = 4;
  int32_t candidates[256][4];
  for (int32_t br = 0; br < 32; br += BLOCK)
    for (int32_t bg = 0; bg < 32; bg += BLOCK)
      for (int32_t bb = 0; bb < 32; bb += BLOCK) {
        const int32_t lo[3] = {br * 8 + offset, bg * 8 + offset, bb * 8 + offset};
        // A colour whose least distance to the block exceeds the greatest
        // distance of some colour to the block is farther at every point.
        int32_t least[256];
        int32_t bound = INT_MAX;
        for (int32_t k = 0; k < count; k++) {
          int32_t dmin = 0, dmax = 0;
          for (int c = 0; c < 3; c++) {
            const int32_t v = firsts[k][c + 1], a = lo[c], b = lo[c] + (BLOCK - 1) * 8;
            const int32_t near = v < a ? a - v : (v > b ? v - b : 0);
            const int32_t far = std::max(v - a, b - v);
            dmin += near * near;
            dmax += far * far;
          }
          least[k] = dmin;
          bound = std::min(bound, dmax);
        }
        int32_t n = 0;
        for (int32_t k = 0; k < count; k++)
          if (least[k] <= bound) std::memcpy(candidates[n++], firsts[k], sizeof(firsts[k]));
        for (int32_t r = br; r < br + BLOCK; r++)
          for (int32_t g = bg; g < bg + BLOCK; g++)
            for (int32_t b = bb; b < bb + BLOCK; b++) {
              const int32_t pr = r * 8 + offset, pg = g * 8 + offset, pb = b * 8 + offset;
              int32_t bestd = INT_MAX, besti = 0;
              for (int32_t k = 0; k < n; k++) {
                const int32_t dr = candidates[k][1] - pr, dg = candidates[k][2] - pg, db = candidates[k][3] - pb;
                const int32_t d = dr * dr + dg * dg + db * db;
                if (d < bestd) {
                  bestd = d;
                  besti = candidates[k][0];
                }
              }
              out[r * 1024 + g * 32 + b] = uint8_t(besti);
            }
      }
}
