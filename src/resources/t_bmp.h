// Windows bitmap (".BMP") and Targa (".TGA") readers.
#pragma once

#include <cstdint>
#include <vector>

#include "resources/t_main.h"

// Declares two readers with the same two calls, LoadHeader and then LoadImage, and members that
// hold header data; the bitmap reader is also the base of the JPEG reader, which hands it a bitmap
// decoded in memory.
class TBMPTextureManager : public TTextureManager {
 public:
  bool LoadHeader(TKStream* stream) override;
  bool LoadImage(TKStream* stream) override;

 protected:
  uint8_t FFileHeader[14] = {};
  uint8_t FInfoHeader[40] = {};
  uint8_t FPalette[1024] = {};

 private:
  bool FHeaderOk = false;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FBits = 0;
  int32_t FCompression = 0;
  int32_t FDataOffset = 54;
};

class TTGATextureManager : public TTextureManager {
 public:
  bool LoadHeader(TKStream* stream) override;
  bool LoadImage(TKStream* stream) override;

 private:
  uint8_t FHeader[18] = {};
  std::vector<uint8_t> FIdentifier;
  bool FHeaderOk = false;
};
