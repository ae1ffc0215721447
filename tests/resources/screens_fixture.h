// Fixtures of the screen tests: a palette and pictures built in memory, the
// screens at a chosen size with an optional 32-bit frame, and a plain
// decoder of pictures that the drawing is checked against.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/m_defaults.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/v_video.h"
#include "support/bytes.h"

namespace screentest {

// Palette entry i: red i, green 255 - i, blue (i * 7) & 255.
inline std::vector<uint8_t> TestPalette() {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 256; i++) {
    p[3 * i] = uint8_t(i);
    p[3 * i + 1] = uint8_t(255 - i);
    p[3 * i + 2] = uint8_t((i * 7) & 255);
  }
  return p;
}

struct post {
  int delta;
  std::vector<uint8_t> pixels;
};

// A picture lump from its columns' posts (top deltas as stored).
inline std::vector<uint8_t> Picture(int w, int h, int left, int top, const std::vector<std::vector<post>>& columns) {
  testsupport::Bytes b;
  b.i16(int16_t(w)).i16(int16_t(h)).i16(int16_t(left)).i16(int16_t(top));
  size_t table = b.size();
  for (int c = 0; c < w; c++) b.u32(0);
  for (int c = 0; c < w; c++) {
    b.patch32(table + 4 * size_t(c), uint32_t(b.size()));
    for (const post& p : columns[size_t(c)]) {
      b.u8(uint8_t(p.delta)).u8(uint8_t(p.pixels.size())).u8(0);
      for (uint8_t v : p.pixels) b.u8(v);
      b.u8(0);
    }
    b.u8(255);
  }
  return b.data;
}

// A solid w x h picture, one post per column, pixel (c, r) = f(c, r).
template <class F>
std::vector<uint8_t> SolidPicture(int w, int h, int left, int top, F f) {
  auto cols = std::vector<std::vector<post>>(size_t(w));
  // Posts of 128 rows: deltas 0, 128, then 128 again, which the tall-picture
  // rule reads as relative.
  for (int c = 0; c < w; c++)
    for (int top = 0; top < h; top += 128) {
      post p{top == 0 ? 0 : 128, {}};
      for (int r = top; r < h && r < top + 128; r++) p.pixels.push_back(f(c, r));
      cols[size_t(c)].push_back(p);
    }
  return Picture(w, h, left, top, cols);
}

inline const patch_t* AsPatch(const std::vector<uint8_t>& v) { return reinterpret_cast<const patch_t*>(v.data()); }

// The screens at w x h with the test palette; with frame32 a 32-bit frame
// and 32-bit drawing to screen 0.
struct Screens {
  std::vector<uint32_t> frame;
  int32_t savedw, savedh;
  bool savedmt;
  Screens(int w, int h, bool frame32 = false) : savedw(soft_screenwidth), savedh(soft_screenheight), savedmt(usemultithread) {
    soft_screenwidth = w;
    soft_screenheight = h;
    usemultithread = false;
    V_AllocScreens();
    auto pal = TestPalette();
    I_SetPalette(pal.data());
    videomode32 = frame32;
    if (frame32) {
      frame.assign(size_t(w) * size_t(h), 0);
      screen32 = frame.data();
    }
  }
  ~Screens() {
    if (!frame.empty()) screen32 = nullptr;
    videomode32 = false;
    V_ShutDown();
    soft_screenwidth = savedw;
    soft_screenheight = savedh;
    usemultithread = savedmt;
  }
  uint8_t* s(int n) { return screens[n].data; }
};

}  // namespace screentest
