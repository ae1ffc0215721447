// Reading the programs' PNG screenshots back for the end-to-end tests.
#pragma once

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// Pixels in rows from the top, red, green and blue.
using rgbimage_t = std::vector<std::array<uint8_t, 3>>;

// An RGB screenshot of the size given (320 x 200 unless said); empty when the
// file is missing or of another size or kind.
inline rgbimage_t ReadScreenshot(const std::string& path, int width = 320, int height = 200) {
  rgbimage_t img;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return img;
  png_structp rd = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(rd);
  png_init_io(rd, f);
  png_read_info(rd, info);
  if (png_get_image_width(rd, info) == png_uint_32(width) && png_get_image_height(rd, info) == png_uint_32(height) &&
      png_get_color_type(rd, info) == PNG_COLOR_TYPE_RGB) {
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height; y++) {
      png_read_row(rd, row.data(), nullptr);
      for (int x = 0; x < width; x++) img.push_back({row[x * 3], row[x * 3 + 1], row[x * 3 + 2]});
    }
  }
  png_destroy_read_struct(&rd, &info, nullptr);
  std::fclose(f);
  return img;
}

// Pixels of two 320 x 200 pictures in rows first..end - 1 whose colours
// differ by more than the tolerance in a channel.
inline int DifferingPixels(const rgbimage_t& a, const rgbimage_t& b, int first, int tolerance, int end = 200) {
  int n = 0;
  for (size_t i = size_t(first) * 320; i < size_t(end) * 320 && i < a.size() && i < b.size(); i++)
    for (int c = 0; c < 3; c++)
      if (std::abs(int(a[i][c]) - int(b[i][c])) > tolerance) {
        n++;
        break;
      }
  return n;
}

// Text of the menus and message boxes is bright: a channel of 150 or more
// (the view under a menu is shaded, the title picture is dark).
inline bool BrightTextPixel(const std::array<uint8_t, 3>& p) { return std::max({p[0], p[1], p[2]}) >= 150; }

// The runs of consecutive pixel rows y1..y2 - 1 of a picture `width` wide
// that hold bright text in columns x1..x2 - 1, as (first row, end row).
inline std::vector<std::pair<int, int>> TextBands(const rgbimage_t& img, int width, int x1, int x2, int y1, int y2) {
  std::vector<std::pair<int, int>> bands;
  for (int y = y1; y < y2; y++) {
    bool text = false;
    for (int x = x1; x < x2 && !text; x++) text = BrightTextPixel(img.at(size_t(y) * size_t(width) + size_t(x)));
    if (!text) continue;
    if (!bands.empty() && bands.back().second == y)
      bands.back().second = y + 1;
    else
      bands.push_back({y, y + 1});
  }
  return bands;
}

// The bands as " first..last" each, for a failure message.
inline std::string BandsText(const std::vector<std::pair<int, int>>& bands) {
  std::string t;
  for (const auto& [first, end] : bands) t += " " + std::to_string(first) + ".." + std::to_string(end - 1);
  return t;
}

}  // namespace e2e
