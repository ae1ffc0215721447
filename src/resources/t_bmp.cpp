// Windows bitmap and Targa readers. Every field is read little-endian from
// the stream; short reads leave the rest of the image as it is, and nothing
// is written outside the image.
#include "resources/t_bmp.h"

#include <algorithm>
#include <cstring>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"

namespace {

int32_t LE16(const uint8_t* p) { return int32_t(p[0] | p[1] << 8); }
int32_t LE32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

// Reads and drops count bytes.
void Skip(TKStream* stream, int64_t count) {
  uint8_t scratch[1024];
  while (count > 0) {
    int32_t n = stream->Read(scratch, int32_t(std::min<int64_t>(count, sizeof scratch)));
    if (n <= 0) return;
    count -= n;
  }
}

bool SizeOk(int32_t w, int32_t h) { return w > 0 && h > 0 && w <= TEXTURE_MAXSIZE && h <= TEXTURE_MAXSIZE; }

// A header that cannot be read or gives no usable size: a warning naming the
// file, and the texture is left without an image (a failed load).
bool BadHeader(const char* reader, const std::string& name, TTexture* texture) {
  I_Warning(FormatText("%s(): %s has a damaged header or a size outside 1..%d\r\n", reader,
                       name.empty() ? std::string("image") : name, TEXTURE_MAXSIZE));
  texture->Clear();
  return false;
}

// Pixel data too short to fill the picture: a warning naming the file, and
// the texture is left without an image.
bool ShortData(const char* reader, const std::string& name, int32_t w, int32_t h, TTexture* texture) {
  I_Warning(FormatText("%s(): %s holds too little data for a picture of %dx%d\r\n", reader,
                       name.empty() ? std::string("image") : name, w, h));
  texture->Clear();
  return false;
}

}  // namespace

// ---- BMP --------------------------------------------------------------------

bool TBMPTextureManager::LoadHeader(TKStream* stream) {
  FHeaderOk = false;
  stream->Seek(0, sFromBeginning);
  if (stream->Read(FFileHeader, 14) != 14 || stream->Read(FInfoHeader, 40) != 40)
    return BadHeader("TBMPTextureManager", GetSourceName(), FTexture);
  FWidth = LE32(FInfoHeader + 4);
  FHeight = LE32(FInfoHeader + 8);
  FBits = LE16(FInfoHeader + 14);
  FCompression = LE32(FInfoHeader + 16);
  if (!SizeOk(FWidth, FHeight)) return BadHeader("TBMPTextureManager", GetSourceName(), FTexture);
  // The palette follows the information header, whatever its size; the
  // pixels start where the file header says.
  int32_t infosize = LE32(FInfoHeader);
  int32_t palstart = 14 + std::clamp(infosize, 40, 1 << 16);
  int32_t dataoffset = LE32(FFileHeader + 10);
  int32_t filesize = stream->Size();
  FDataOffset = (dataoffset >= 54 && dataoffset <= filesize) ? dataoffset : 54;
  {
    // Before the picture is made: an unsupported kind fails at once (the
    // caller tries its next extension); rows cut short still load what there
    // is, but the data must hold at least a 128th of them, and run-length
    // data at least its end marker.
    const bool rle8 = FBits == 8 && FCompression == 1;
    const bool rows =
        FBits == 24 || (FBits == 8 && FCompression == 0) || (FBits == 4 && FCompression == 0) || FBits == 1;
    if (!rle8 && !rows) {
      FTexture->Clear();
      return false;
    }
    const int64_t need = rows ? ((int64_t(FWidth) * FBits + 31) / 32 * 4 * FHeight + 127) / 128 : 2;
    if (int64_t(filesize) - FDataOffset < need)
      return ShortData("TBMPTextureManager", GetSourceName(), FWidth, FHeight, FTexture);
  }
  if (FTexture->GetBytesPerPixel() == 0) FTexture->SetBytesPerPixel(FBits == 1 || FBits == 4 || FBits == 8 ? 1 : 4);
  FTexture->SetWidth(uint16_t(FWidth));
  FTexture->SetHeight(uint16_t(FHeight));
  if (FBits == 1 || FBits == 4 || FBits == 8) {
    std::memset(FPalette, 0, sizeof FPalette);
    int32_t pallen = std::max<int32_t>(0, FDataOffset - std::min(palstart, FDataOffset));
    if (palstart > 54) Skip(stream, std::min(palstart, FDataOffset) - 54);
    int32_t keep = std::min<int32_t>(pallen, 1024);
    int32_t got = keep > 0 ? stream->Read(FPalette, keep) : 0;
    (void)got;
    FTexture->SetPalette(FPalette, uint16_t(FBits == 8 ? 256 : 1 << FBits), 4, 0x00081008);
  }
  FHeaderOk = true;
  return true;
}

bool TBMPTextureManager::LoadImage(TKStream* stream) {
  if (!FHeaderOk) return false;
  const int32_t w = FWidth, h = FHeight;
  const bool rle8 = FBits == 8 && FCompression == 1;
  const bool rows = FBits == 24 || (FBits == 8 && FCompression == 0) || (FBits == 4 && FCompression == 0) || FBits == 1;
  if (!rle8 && !rows) return false;
  stream->Seek(FDataOffset, sFromBeginning);
  if (rows) {
    const int32_t rowlen = int32_t((int64_t(w) * FBits + 31) / 32 * 4);
    std::vector<uint8_t> row(rowlen);
    std::vector<uint8_t> indexes(FBits < 8 ? w : 0);
    for (int32_t y = h - 1; y >= 0; y--) {
      int32_t got = stream->Read(row.data(), rowlen);
      if (got <= 0) break;
      if (got < rowlen) std::fill(row.begin() + got, row.end(), 0);
      if (FBits < 8) {
        // 1- and 4-bit rows become palette indexes of one byte.
        for (int32_t x = 0; x < w; x++)
          indexes[x] = FBits == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
        FTexture->WritePixels(0, y, 8, indexes.data(), w);
      } else {
        FTexture->WritePixels(0, y, FBits, row.data(), w);
      }
      if (got < rowlen) break;
    }
    return true;
  }
  // RLE8.
  int32_t x = 0, y = h - 1;
  uint8_t pair[2];
  uint8_t run[256];
  while (y >= 0 && stream->Read(pair, 2) == 2) {
    if (pair[0] != 0) {
      std::memset(run, pair[1], pair[0]);
      FTexture->WritePixels(x, y, 8, run, pair[0]);
      x += pair[0];
    } else if (pair[1] == 0) {
      y--;
      x = 0;
    } else if (pair[1] == 1) {
      break;
    } else if (pair[1] == 2) {
      uint8_t d[2];
      if (stream->Read(d, 2) != 2) break;
      x += d[0];
      y -= d[1];
    } else {
      int32_t n = pair[1];
      int32_t got = stream->Read(run, n + (n & 1));
      FTexture->WritePixels(x, y, 8, run, std::min(n, std::max(got, 0)));
      if (got < n + (n & 1)) break;
      x += n;
    }
  }
  return true;
}

// ---- TGA --------------------------------------------------------------------

bool TTGATextureManager::LoadHeader(TKStream* stream) {
  FHeaderOk = false;
  FIdentifier.clear();
  stream->Seek(0, sFromBeginning);
  if (stream->Read(FHeader, 18) != 18) return BadHeader("TTGATextureManager", GetSourceName(), FTexture);
  const int32_t depth = FHeader[16];
  const int32_t w = LE16(FHeader + 12), h = LE16(FHeader + 14);
  if (!SizeOk(w, h)) return BadHeader("TTGATextureManager", GetSourceName(), FTexture);
  {
    // Before the picture is made: the data must be able to fill it, byte for
    // byte when plain, at least one packet per 128 pixels when run-length
    // coded.
    const int32_t type = FHeader[2];
    const int64_t bpp = depth / 8;
    const int32_t bits = FHeader[7];
    const int64_t entrybytes = bits == 15 || bits == 16 ? 2 : bits == 24 ? 3 : bits == 32 ? 4 : 0;
    const int64_t datastart = 18 + int64_t(FHeader[0]) + int64_t(LE16(FHeader + 5)) * entrybytes;
    const int64_t avail = int64_t(stream->Size()) - datastart;
    const int64_t pixels = int64_t(w) * h;
    int64_t need = pixels * bpp;
    if (type >= 9) need = (pixels + 127) / 128 * (1 + bpp);
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) need = INT64_MAX;
    if (avail < need) return ShortData("TTGATextureManager", GetSourceName(), w, h, FTexture);
  }
  if (FTexture->GetBytesPerPixel() == 0) {
    if (depth == 8) FTexture->SetBytesPerPixel(1);
    else if (depth == 16) FTexture->SetBytesPerPixel(2);
    else if (depth == 24 || depth == 32) FTexture->SetBytesPerPixel(4);
  }
  FTexture->SetWidth(uint16_t(w));
  FTexture->SetHeight(uint16_t(h));
  if (FHeader[0]) {
    FIdentifier.resize(FHeader[0]);
    stream->Read(FIdentifier.data(), FHeader[0]);
  }
  const int32_t maplen = LE16(FHeader + 5);
  const int32_t entrybits = FHeader[7];
  if (maplen) {
    int32_t entrysize = 0, format = 0;
    if (entrybits == 15 || entrybits == 16) entrysize = 2, format = 0x00050A05;
    else if (entrybits == 24) entrysize = 3, format = 0x00081008;
    else if (entrybits == 32) entrysize = 4, format = 0x00081008;
    if (entrysize) {
      std::vector<uint8_t> map(size_t(256) * entrysize + 1, 0);
      int32_t keep = std::min(maplen, 256);
      stream->Read(map.data(), keep * entrysize);
      Skip(stream, int64_t(maplen - keep) * entrysize);
      FTexture->SetPalette(map.data(), uint16_t(keep), uint16_t(entrysize), format);
    }
  }
  const int32_t type = FHeader[2];
  if (depth == 8 && (type == 3 || type == 11)) {
    // Grey images read through a grey palette.
    uint32_t grey[256];
    for (uint32_t i = 0; i < 256; i++) grey[i] = i * 0x010101;
    FTexture->SetPalette(grey, 256, 4, 0);
  }
  FHeaderOk = true;
  return true;
}

bool TTGATextureManager::LoadImage(TKStream* stream) {
  if (!FHeaderOk) return false;
  const int32_t depth = FHeader[16];
  if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
  const int32_t type = FHeader[2];
  const int32_t entrybits = FHeader[7];
  const int32_t w = FTexture->GetWidth(), h = FTexture->GetHeight();
  const int32_t bpp = depth / 8;
  const bool topdown = (FHeader[17] & 0x20) != 0;
  bool plain, rle;
  if (depth == 8) {
    bool mapped = entrybits == 15 || entrybits == 16 || entrybits == 24 || entrybits == 32;
    plain = (type == 1 && mapped) || type == 3;
    rle = (type == 9 && mapped) || type == 11;
  } else {
    plain = type == 2;
    rle = type == 10;
  }
  if (!plain && !rle) return true;
  // 16-bit pixels into a texture of another depth go in as 5-5-5 colours.
  int32_t srcbits = depth == 16 && FTexture->GetBitsPerPixel() != 16 ? 15 : depth;
  auto rowof = [&](int32_t i) { return topdown ? i : h - 1 - i; };
  std::vector<uint8_t> row(size_t(w) * bpp);
  if (plain) {
    for (int32_t i = 0; i < h; i++) {
      int32_t got = stream->Read(row.data(), int32_t(row.size()));
      if (got <= 0) break;
      FTexture->WritePixels(0, rowof(i), srcbits, row.data(), got / bpp);
      if (got < int32_t(row.size())) break;
    }
    return true;
  }
  int32_t i = 0, x = 0;
  uint8_t pixel[4];
  auto put = [&](const uint8_t* p) {
    std::memcpy(row.data() + size_t(x) * bpp, p, bpp);
    if (++x == w) {
      FTexture->WritePixels(0, rowof(i), srcbits, row.data(), w);
      x = 0;
      i++;
    }
  };
  uint8_t head;
  while (i < h && stream->Read(&head, 1) == 1) {
    int32_t n = (head & 127) + 1;
    if (head & 128) {
      if (stream->Read(pixel, bpp) != bpp) break;
      for (int32_t k = 0; k < n && i < h; k++) put(pixel);
    } else {
      int32_t k = 0;
      for (; k < n && i < h; k++) {
        if (stream->Read(pixel, bpp) != bpp) break;
        put(pixel);
      }
      if (k < n && i < h) break;
    }
  }
  if (i < h && x > 0) FTexture->WritePixels(0, rowof(i), srcbits, row.data(), x);
  return true;
}
