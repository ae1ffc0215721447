/*
 * Loads and saves uncompressed true-colour TGA images. Loading checks the header, skips the
 * identification field and compares the remaining stream length with the pixel size before SetSize
 * replaces the old image. Rows are then read straight into FPixels, flipped where the file stores
 * the bottom row first. Saving writes that bottom-up layout, so a saved image loads back the same
 * way up.
 */
#include "Base/m_tga.h"

#include "Base/d_pelkor_streams.h"

const char* const TGA_ERROR_TYPE = "Couldn't load TGA Image. Only 24 and 32bit TGA Images supported.";
const char* const TGA_ERROR_COLORMAPPED = "Couldn't load TGA Image. Colormapped TGA images not supported.";
const char* const TGA_ERROR_RLE = "Couldn't load TGA Image. Only standard 24, 32 bit TGA Images supported.";
const char* const TGA_ERROR_SHORT = "Couldn't load TGA Image. The image data is cut short.";

void TTGABitmap::SetSize(int32_t width, int32_t height, int32_t bitsperpixel) {
  FWidth = width > 0 ? width : 0;
  FHeight = height > 0 ? height : 0;
  FBitsPerPixel = bitsperpixel == 32 ? 32 : 24;
  // Widened before multiplying, so the product isn't formed in 32 bits.
  FPixels.assign(size_t(FWidth) * size_t(FHeight) * size_t(BytesPerPixel()), 0);
}

bool TTGABitmap::LoadFromStream(TKStream& stream) {
  FLastError.clear();
  uint8_t h[18];
  if (stream.Read(h, 18) != 18) {
    FLastError = TGA_ERROR_SHORT;
    return false;
  }
  uint8_t idlength = h[0], colormaptype = h[1], imagetype = h[2];
  // The sizes are stored low byte first: bytes 64 and 1 give 64 + 256 = 320.
  int32_t width = h[12] | h[13] << 8, height = h[14] | h[15] << 8, bpp = h[16], descriptor = h[17];
  // Type 10 passes here so that it can get its own message below, after the colour map and depth
  // checks.
  if (imagetype != 2 && imagetype != 10) {
    FLastError = TGA_ERROR_TYPE;
    return false;
  }
  if (colormaptype != 0) {
    FLastError = TGA_ERROR_COLORMAPPED;
    return false;
  }
  if (bpp != 24 && bpp != 32) {
    FLastError = TGA_ERROR_TYPE;
    return false;
  }
  if (imagetype == 10) {
    FLastError = TGA_ERROR_RLE;
    return false;
  }
  // The image identification field lies between header and pixels.
  if (idlength > 0) {
    // Large enough for any idlength, which is a single byte.
    uint8_t skip[255];
    if (stream.Read(skip, idlength) != idlength) {
      FLastError = TGA_ERROR_SHORT;
      return false;
    }
  }
  // The pixels must all be there before room is made for them.
  int64_t needed = int64_t(width) * height * (bpp / 8);
  // A failure up to this point leaves the previous size and pixels untouched.
  if (int64_t(stream.Size()) - stream.Position() < needed) {
    FLastError = TGA_ERROR_SHORT;
    return false;
  }
  SetSize(width, height, bpp);
  int32_t rowbytes = width * BytesPerPixel();
  bool topdown = descriptor == 32;
  for (int32_t i = 0; i < height; i++) {
    // In a bottom-up file of 3 rows, the first row read goes to row 2 and the last to row 0.
    int32_t row = topdown ? i : height - 1 - i;
    if (stream.Read(ScanLine(row), rowbytes) != rowbytes) {
      FLastError = TGA_ERROR_SHORT;
      // Drops the half-read image, so a failure here leaves an empty bitmap rather than the old
      // one.
      SetSize(0, 0, 24);
      return false;
    }
  }
  return true;
}

bool TTGABitmap::LoadFromFile(std::string_view filename) {
  TFile f(filename, fOpenRead);
  if (!f.IsOpen()) {
    FLastError = "Couldn't open " + std::string(filename);
    return false;
  }
  return LoadFromStream(f);
}

bool TTGABitmap::SaveToStream(TKStream& stream) const {
  uint8_t h[18] = {};
  h[2] = 2;
  h[12] = uint8_t(FWidth);
  h[13] = uint8_t(FWidth >> 8);
  h[14] = uint8_t(FHeight);
  h[15] = uint8_t(FHeight >> 8);
  h[16] = uint8_t(FBitsPerPixel);
  if (stream.Write(h, 18) != 18) return false;
  int32_t rowbytes = FWidth * BytesPerPixel();
  for (int32_t row = FHeight - 1; row >= 0; row--)
    if (stream.Write(ScanLine(row), rowbytes) != rowbytes) return false;
  return true;
}

bool TTGABitmap::SaveToFile(std::string_view filename) const {
  TFile f(filename, fCreate);
  return f.IsOpen() && SaveToStream(f) && f.IOResult() == 0;
}
