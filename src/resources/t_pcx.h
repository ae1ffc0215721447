// PC Paintbrush reader (".PCX"). Two decoders over the bytes in memory: the
// first reads version 5 images of 1, 8 and 24 bits; the second, tried when the
// first rejects a file, reads the older and planar forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resources/t_main.h"

// A decoded picture: colours 0x00RRGGBB, rows top first.
struct pcxbitmap_t {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

// The first decoder; false with the reason in error.
bool PCX_DecodeImage(const uint8_t* data, size_t size, pcxbitmap_t& bitmap, std::string& error);
// The second decoder; false when it cannot read the file.
bool PCX_DecodeOld(const uint8_t* data, size_t size, pcxbitmap_t& bitmap);

// True when the first 128 bytes look like a PCX header.
bool T_CheckPCXHeader(const uint8_t* header);

class TPCXTextureManager : public TTextureManager {
 public:
  bool LoadHeader(TKStream* stream) override;
  bool LoadImage(TKStream* stream) override;
  const std::string& LastError() const { return FError; }

 private:
  std::string FError;
};
