// JPEG reader (".JPG", ".JPEG"): libjpeg decodes into a bitmap held in
// memory, which the bitmap reader then reads. The finished texture always has
// 4 bytes a pixel. A file that libjpeg cannot decode is a warning naming the
// file and a failed load.
#pragma once

#include "resources/t_bmp.h"

class TKMemoryStream;

class TJPGTextureManager : public TBMPTextureManager {
 public:
  TJPGTextureManager();
  ~TJPGTextureManager() override;
  bool LoadHeader(TKStream* stream) override;
  bool LoadImage(TKStream* stream) override;

 private:
  TKMemoryStream* FBitmap;
  bool FDecoded = false;
};
