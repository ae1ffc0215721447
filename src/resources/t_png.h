// PNG readers (".PNG", ".PNGSPRITE"). libpng decodes; the reader keeps the
// decoder's complaints as texts, maps black pixels to a near-black colour
// (0 stands for transparent) and takes sprite offsets from a "grAb" chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resources/t_main.h"

// What the readers need of a decoded PNG image.
struct pngimage_t {
  int32_t width = 0;
  int32_t height = 0;
  int32_t colortype = 0;
  int32_t bitdepth = 0;
  bool haspalette = false;
  bool paletted8 = false;        // 8-bit palette image: indexes below
  std::vector<uint8_t> indexes;  // paletted8: one a pixel
  std::vector<uint32_t> colors;  // otherwise: 0x00RRGGBB a pixel
  std::vector<uint8_t> alpha;    // colour types 4 and 6: one a pixel
  uint32_t palette[256] = {};
  uint8_t alphatable[256] = {};
  bool alpha256 = false;         // a tRNS chunk of exactly 256 bytes
  bool hastransparent = false;
  uint32_t transparent = 0;      // 0x00RRGGBB
  int32_t grabx = 0;
  int32_t graby = 0;
  bool filled = false;  // every row was decoded
};

// Decodes a whole PNG file. Returns false when not even the header could be
// read; error is the first complaint ("" when none). The image holds what was
// decoded before a later error, and `filled` tells whether that was every
// row.
bool PNG_Decode(const uint8_t* data, size_t size, pngimage_t& image, std::string& error);

// A picture whose data ends (or breaks) before its last row does not load:
// after the decoder's warning the caller goes on to the next file kind or
// the lump itself.
class TPNGTextureManager : public TTextureManager {
 public:
  bool LoadHeader(TKStream* stream) override;
  bool LoadImage(TKStream* stream) override;

 protected:
  pngimage_t FImage;
  bool FHeaderOk = false;
  uint32_t FTransparentColor = 0;
};

class TPNGSpriteTextureManager : public TPNGTextureManager {};
