// TTGABitmap: uncompressed 24- and 32-bit TGA images in memory, read from
// and written to streams. Pixels are kept top row first, 3 or 4 bytes each
// in the file's order (blue, green, red[, alpha]).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TKStream;

class TTGABitmap {
 public:
  TTGABitmap() = default;

  // Sets the size and the pixel format (24 or 32 bits; anything else
  // becomes 24) and clears the pixels.
  void SetSize(int32_t width, int32_t height, int32_t bitsperpixel);

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  int32_t BitsPerPixel() const { return FBitsPerPixel; }
  int32_t BytesPerPixel() const { return FBitsPerPixel / 8; }
  uint8_t* ScanLine(int32_t row) { return FPixels.data() + size_t(row) * size_t(FWidth) * size_t(BytesPerPixel()); }
  const uint8_t* ScanLine(int32_t row) const {
    return FPixels.data() + size_t(row) * size_t(FWidth) * size_t(BytesPerPixel());
  }

  // Reads an image; false with the reason in LastError when it is not an
  // uncompressed 24- or 32-bit true-colour TGA or its data is cut short.
  bool LoadFromStream(TKStream& stream);
  bool LoadFromFile(std::string_view filename);
  // Writes the image: an 18-byte header (type 2, size, bits per pixel,
  // descriptor 0) and the rows from the bottom up.
  bool SaveToStream(TKStream& stream) const;
  bool SaveToFile(std::string_view filename) const;

  const std::string& LastError() const { return FLastError; }

 private:
  int32_t FWidth = 0, FHeight = 0, FBitsPerPixel = 24;
  std::vector<uint8_t> FPixels;
  std::string FLastError;
};

extern const char* const TGA_ERROR_TYPE;
extern const char* const TGA_ERROR_COLORMAPPED;
extern const char* const TGA_ERROR_RLE;
extern const char* const TGA_ERROR_SHORT;
