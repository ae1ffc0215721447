#include "renderer/r_nearestgrid.h"

#include <algorithm>
#include <climits>

// Along a row of the grid (red and green fixed) the squared distance from a
// point to a colour is a parabola in the point's blue: the colour's red and
// green part plus (blue - colour's blue) squared. The nearest colours of the
// row are the lower envelope of the colours' parabolas, built in one pass
// over the colours by blue and read at the row's 32 points. All values are
// integers: the envelope's breaks are compared as fractions, exactly.
//
// Ties: a colour that is nearest at a point, with others, is kept on the
// envelope (only a colour strictly above it at the point where it would
// start is dropped), so that the colours sharing a point are neighbours on
// the envelope whose pieces meet there, and the least index of them wins.
// Of colours of one blue only the lowest parabola (of equal ones, the lower
// index) can win.
void R_NearestColorGrid(const uint32_t* colors, int32_t offset, uint8_t* out) {
  // The first index of each colour (a later copy is never nearest), by blue:
  // green << 16 | blue << 8 | index, and red.
  uint32_t site[256];
  int32_t red[256];
  int32_t count = 0;
  {
    uint64_t byblue[256];
    for (uint32_t i = 0; i < 256; i++) {
      const uint64_t c = colors[i];
      byblue[i] = ((c & 255) << 16 | (c & 0xFF00) | (c >> 16 & 255)) << 8 | i;
    }
    std::sort(byblue, byblue + 256);
    for (int32_t k = 0; k < 256; k++) {
      if (k > 0 && byblue[k] >> 8 == byblue[k - 1] >> 8) continue;
      const uint32_t i = uint32_t(byblue[k] & 255);
      site[count] = (colors[i] & 0xFFFFu) << 8 | i;
      red[count++] = int32_t(colors[i] >> 16 & 255);
    }
  }
  // The envelope of a row: piece e is colour (blue << 8 | index) ev[e] with
  // the key (red and green part + blue squared) ek[e], from blue
  // zn[e] / zd[e] (the first piece from the row's start).
  int32_t reds[256];
  int32_t ev[256], ek[256], zn[256], zd[256];
  for (int32_t r = 0; r < 32; r++) {
    const int32_t pr = r * 8 + offset;
    for (int32_t k = 0; k < count; k++) reds[k] = (red[k] - pr) * (red[k] - pr);
    for (int32_t g = 0; g < 32; g++) {
      const int32_t pg = g * 8 + offset;
      // The last piece stays in tv, tk, tn, td; the arrays hold those below it.
      int32_t top = -1;
      int32_t tv = 0, tk = 0, tn = 0, td = 0;
      // The distances of the row's points to an earlier row's answers bound
      // the row's least distances: a colour whose red and green part alone
      // exceeds the greatest of them is farther than the nearest everywhere.
      int32_t bound = INT32_MAX;
      if (g > 0 || r > 0) {
        const uint8_t* earlier = g > 0 ? out + r * 1024 + (g - 1) * 32 : out + (r - 1) * 1024;
        bound = 0;
        for (int32_t m = 0; m < 32; m++) {
          const uint32_t c = colors[earlier[m]];
          const int32_t dr = int32_t(c >> 16 & 255) - pr, dg = int32_t(c >> 8 & 255) - pg,
                        db = int32_t(c & 255) - (m * 8 + offset);
          bound = std::max(bound, dr * dr + dg * dg + db * db);
        }
      }
      for (int32_t k = 0; k < count; k++) {
        const uint32_t s = site[k];
        const int32_t v = int32_t(s >> 8 & 255), dg = int32_t(s >> 16) - pg;
        const int32_t redgreen = reds[k] + dg * dg;
        if (redgreen > bound) continue;
        // The parabola is key - 2 * v * blue + blue * blue.
        const int32_t key = redgreen + v * v;
        if (top >= 0 && tv >> 8 == v) {
          if (key > tk || (key == tk && int32_t(s & 255) > (tv & 255))) continue;
          if (--top >= 0) tv = ev[top], tk = ek[top], tn = zn[top], td = zd[top];
        }
        // Where this parabola falls below the last piece's: num / den.
        int32_t num = 0, den = 0;
        while (top >= 0) {
          num = key - tk;
          den = 2 * (v - (tv >> 8));
          // The last piece ends before it starts: it is nowhere the lowest.
          if (top > 0 && int64_t(num) * td < int64_t(tn) * den) {
            --top;
            tv = ev[top], tk = ek[top], tn = zn[top], td = zd[top];
            continue;
          }
          break;
        }
        if (top >= 0) ev[top] = tv, ek[top] = tk, zn[top] = tn, zd[top] = td;
        top++;
        tv = v << 8 | int32_t(s & 255), tk = key, tn = num, td = den;
      }
      if (top >= 0) ev[top] = tv, ek[top] = tk, zn[top] = tn, zd[top] = td;
      uint8_t* row = out + r * 1024 + g * 32;
      int32_t e = 0;
      for (int32_t m = 0; m < 32; m++) {
        const int32_t b = m * 8 + offset;
        while (e < top && zn[e + 1] < b * zd[e + 1]) e++;
        // The pieces that start at b meet the one that covers it there.
        int32_t best = ev[e] & 255;
        for (int32_t j = e + 1; j <= top && zn[j] == b * zd[j]; j++) best = std::min(best, ev[j] & 255);
        row[m] = uint8_t(best);
      }
    }
  }
}
