// Image fixtures written through libpng and libjpeg, and PNG chunk helpers
// for damaged files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct PngSpec {
  int width = 1;
  int height = 1;
  int colortype = 2;  // 0 grey, 2 colour, 3 palette, 4 grey+alpha, 6 colour+alpha
  int bitdepth = 8;
  bool interlaced = false;
  // Samples row by row, packed as libpng expects them (big-endian 16-bit).
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint8_t> trnsalpha;  // palette images
  bool hastrnscolor = false;
  uint16_t trnsred = 0, trnsgreen = 0, trnsblue = 0, trnsgray = 0;
  bool hasgrab = false;
  int32_t grabx = 0, graby = 0;
  bool grabafterdata = false;
};

std::vector<uint8_t> EncodePng(const PngSpec& spec);

// A chunk with its length and CRC.
std::vector<uint8_t> PngChunk(const char* type, const std::vector<uint8_t>& data);

// An uncompressed 24-bit TGA of 0x00RRGGBB pixels, top row first.
std::string TgaImage(int width, int height, const std::vector<uint32_t>& pixels);

// components 1 (grey), 3 (RGB in red, green, blue order) or 4 (CMYK).
std::vector<uint8_t> EncodeJpeg(int width, int height, int components, const std::vector<uint8_t>& pixels,
                                int quality = 95);

}  // namespace testsupport

namespace testsupport {
// Decodes a JPEG through libjpeg into 0x00RRGGBB colours (grey as equal
// channels); empty on failure.
std::vector<uint32_t> DecodeJpegColors(const std::vector<uint8_t>& jpeg, int& width, int& height);
}  // namespace testsupport

namespace testsupport {
// Reads a PNG file through libpng into 0x00RRGGBB colours; empty when the
// file is missing or not a PNG.
std::vector<uint32_t> ReadPngColors(const std::string& path, int& width, int& height);
}  // namespace testsupport
