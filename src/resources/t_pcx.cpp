// PC Paintbrush reader.
#include "resources/t_pcx.h"

#include <algorithm>
#include <cstring>

#include "Base/d_pelkor_streams.h"
#include "Base/i_io.h"

namespace {

int32_t S16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
// Unsigned partner of S16: bytes FF FF give 65535 here and -1 there.
int32_t U16(const uint8_t* p) { return int32_t(p[0] | p[1] << 8); }

// Run-length decoding of one row: a byte with both top bits set is a run
// (count = byte and 63, the next byte repeated), others are literals. Bytes
// of a run beyond the row are dropped.
void DecodeRow(const uint8_t* data, size_t end, size_t& pos, uint8_t* out, int32_t count) {
  // pos is shared by successive calls, so a row starts where the last one stopped. The bytes C3 07
  // write 7 three times; when the data ends early the rest of the row becomes 0.
  int32_t n = 0;
  while (n < count && pos < end) {
    uint8_t b = data[pos++];
    if ((b & 0xC0) == 0xC0) {
      int32_t run = b & 63;
      if (pos >= end) break;
      uint8_t v = data[pos++];
      for (int32_t k = 0; k < run && n < count; k++) out[n++] = v;
    } else {
      out[n++] = b;
    }
  }
  if (n < count) std::memset(out + n, 0, size_t(count - n));
}

// Whether run-length data of this many bytes can reach this many pixels: a
// run of two bytes gives at most 63 bytes, a byte at most 8 pixels. A
// header that claims more would only size a picture its data leaves black.
bool DataCanFill(size_t databytes, uint64_t pixels) { return pixels <= (uint64_t(databytes) * 63 / 2 + 63) * 8; }

const uint8_t builtin16[16][3] = {{0, 0, 0},    {0, 0, 32},   {0, 32, 0},   {0, 32, 32},  {32, 0, 0},  {32, 0, 32},
                                  {32, 32, 0},  {42, 42, 42}, {21, 21, 21}, {0, 0, 63},   {0, 63, 0},  {0, 63, 63},
                                  {63, 0, 0},   {63, 0, 63},  {63, 63, 0},  {63, 63, 63}};

// Widens 6-bit channels with 4 * v + 3: 63 gives 255 and 0 gives 3. Black from here is 0x030303,
// so it is not taken for a key colour of 0.
uint32_t Color6(uint32_t r, uint32_t g, uint32_t b) { return (4 * r + 3) << 16 | (4 * g + 3) << 8 | (4 * b + 3); }

}  // namespace

bool PCX_DecodeImage(const uint8_t* data, size_t size, pcxbitmap_t& bitmap, std::string& error) {
  // A zero-padded copy, so the header fields of a file shorter than 128 bytes can be tested
  // without reading past its end.
  uint8_t h[128] = {};
  std::memcpy(h, data, std::min<size_t>(size, 128));
  // The corners are inclusive: 0 to 319 is 320 pixels. A width or height of 0 passes the tests
  // below and is refused by LoadHeader.
  const int32_t width = S16(h + 8) - S16(h + 4) + 1;
  const int32_t height = S16(h + 10) - S16(h + 6) + 1;
  const int32_t bits = h[3] * h[65];
  // The comma operator stores the message and returns false in one statement.
  if (h[0] != 10) return error = "Illegal identification byte in PCX file header", false;
  if (h[1] != 5) return error = "Only PC Paintbrush (plus) V3.0 and higher are supported", false;
  if (width < 0) return error = "Illegal width entry in PCX file header", false;
  if (height < 0 || height > TEXTURE_MAXSIZE) return error = "Illegal height entry in PCX file header", false;
  if (width > 4095) return error = "Width of PCX image is too large to handle", false;
  if (bits != 1 && bits != 8 && bits != 24) return error = "Unsupported PCX format", false;
  size_t end = size;
  const uint8_t* palette = nullptr;
  if (bits != 24) {
    // The palette is the last 768 bytes, after a signature byte of 12. end stops before that byte,
    // so the row decoder cannot take palette bytes for pixels. The size test must come first, as
    // size - 769 would wrap on a short file.
    if (size < 128 + 769 || data[size - 769] != 12) return error = "Invalid palette signature found", false;
    end = size - 769;
    palette = data + size - 768;
  }
  size_t pos = 128;
  // Tested before the pixels are allocated. With 100 data bytes the limit is (3150 + 63) * 8 =
  // 25704 pixels.
  if (!DataCanFill(end > pos ? end - pos : 0, uint64_t(width) * uint64_t(height)))
    return error = "PCX image data is too short for the picture size in its header", false;
  // 1-bit rows are widened to whole bytes: a width of 13 reads 2 bytes and gives 16 pixels.
  const int32_t outwidth = bits == 1 ? (width + 7) / 8 * 8 : width;
  bitmap.width = outwidth;
  bitmap.height = height;
  bitmap.pixels.assign(size_t(outwidth) * height, 0);
  std::vector<uint8_t> row(size_t(std::max(width, 1)) * 3 + 8);
  for (int32_t y = 0; y < height; y++) {
    uint32_t* out = bitmap.pixels.data() + size_t(y) * outwidth;
    if (bits == 1) {
      int32_t n = (width + 7) / 8;
      DecodeRow(data, end, pos, row.data(), n);
      for (int32_t x = 0; x < outwidth; x++) {
        int k = (row[x >> 3] >> (7 - (x & 7))) & 1;
        out[x] = uint32_t(palette[3 * k]) << 16 | uint32_t(palette[3 * k + 1]) << 8 | palette[3 * k + 2];
      }
    } else if (bits == 8) {
      DecodeRow(data, end, pos, row.data(), width);
      for (int32_t x = 0; x < width; x++) {
        int k = row[x];
        out[x] = uint32_t(palette[3 * k]) << 16 | uint32_t(palette[3 * k + 1]) << 8 | palette[3 * k + 2];
      }
    } else {
      // The red, green and blue rows are laid one after another, width bytes apart, which is why
      // the buffer has three times the width.
      for (int plane = 0; plane < 3; plane++) DecodeRow(data, end, pos, row.data() + size_t(plane) * width, width);
      for (int32_t x = 0; x < width; x++)
        out[x] = uint32_t(row[x]) << 16 | uint32_t(row[width + x]) << 8 | row[2 * width + x];
    }
  }
  return true;
}

bool PCX_DecodeOld(const uint8_t* data, size_t size, pcxbitmap_t& bitmap) {
  if (size < 128) return false;
  const uint8_t* h = data;
  if (h[0] != 10) return false;
  const int32_t bpp = h[3], planes = h[65], version = h[1];
  const int32_t width = S16(h + 8) - S16(h + 4) + 1;
  const int32_t height = S16(h + 10) - S16(h + 6) + 1;
  const int32_t bytesperline = U16(h + 66);
  if (width <= 0 || height <= 0 || width > TEXTURE_MAXSIZE || height > TEXTURE_MAXSIZE || planes <= 0) return false;
  // The kinds this decoder can colour; the other depths it would only leave
  // black, so they fail here.
  const bool mono = bpp == 1 && planes == 1;
  const bool planar = bpp == 1 && planes > 1 && planes <= 4;
  const bool indexed = bpp == 8 && planes == 1;
  const bool rgb = bpp == 8 && planes == 3;
  if (!mono && !planar && !indexed && !rgb) return false;
  // Each plane of a row must hold the row's pixels.
  const int32_t needed = bpp == 1 ? (width + 7) / 8 : width;
  // Keeps the row indexes used below inside their plane; a width of 13 at one bit needs 2 bytes.
  if (bytesperline < needed) return false;
  uint32_t pal16[16];
  for (int i = 0; i < 16; i++) {
    uint32_t c[3];
    for (int k = 0; k < 3; k++) {
      uint32_t v = h[16 + 3 * i + k];
      // Version 2 headers may hold levels 0 to 3, stretched so that 3 * 85 = 255. Version 3 takes
      // the built-in table instead, whose channels are already 6-bit.
      if (version == 2 && v < 4) v *= 85;
      c[k] = version == 3 ? builtin16[i][k] : (v & 0xFF) >> 2;
    }
    pal16[i] = Color6(c[0], c[1], c[2]);
  }
  uint32_t pal256[256] = {};
  // No signature byte is looked for here; the last 768 bytes are taken as the palette.
  if (indexed) {
    if (size < 128 + 768) return false;
    const uint8_t* p = data + size - 768;
    for (int i = 0; i < 256; i++) pal256[i] = Color6(p[3 * i] >> 2, p[3 * i + 1] >> 2, p[3 * i + 2] >> 2);
  }
  const size_t end = indexed ? size - 768 : size;
  const int32_t rowbytes = bytesperline * planes;
  if (!DataCanFill(end > 128 ? end - 128 : 0, uint64_t(width) * uint64_t(height))) return false;
  std::vector<uint8_t> row(static_cast<size_t>(rowbytes));
  bitmap.width = width;
  bitmap.height = height;
  bitmap.pixels.assign(size_t(width) * height, 0);
  size_t pos = 128;
  for (int32_t y = 0; y < height; y++) {
    // One call decodes all planes of a row, so a run may cross from one plane to the next.
    // bytesperline may exceed what the width needs; the extra bytes are read but not shown.
    DecodeRow(data, end, pos, row.data(), rowbytes);
    uint32_t* out = bitmap.pixels.data() + size_t(y) * width;
    for (int32_t x = 0; x < width; x++) {
      if (mono) {
        out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? Color6(63, 63, 63) : Color6(0, 0, 0);
      } else if (planar) {
        int index = 0;
        // Plane k supplies bit k of the index: planes holding 1, 0, 1, 0 at this pixel give 1 + 4
        // = 5.
        for (int k = 0; k < planes; k++) index |= ((row[size_t(k) * bytesperline + (x >> 3)] >> (7 - (x & 7))) & 1) << k;
        out[x] = pal16[index & 15];
      } else if (indexed) {
        out[x] = pal256[row[x]];
      } else {
        out[x] = uint32_t(row[x]) << 16 | uint32_t(row[bytesperline + x]) << 8 | row[2 * size_t(bytesperline) + x];
      }
    }
  }
  return true;
}

// Tests header fields alone, not the pixel data. Corners are read unsigned here, and 16 or 32 bits
// pass although neither decoder reads them.
bool T_CheckPCXHeader(const uint8_t* h) {
  if (!h || h[0] != 10) return false;
  if (!(h[1] == 0 || (h[1] >= 2 && h[1] <= 5))) return false;
  if (h[2] > 1) return false;
  const int32_t width = U16(h + 8) - U16(h + 4) + 1;
  const int32_t height = U16(h + 10) - U16(h + 6) + 1;
  if (width < 2 || width > 4095 || height < 2 || height > 8192) return false;
  const int32_t bits = (h[65] * h[3]) & 0xFF;
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The whole decoding happens here; LoadImage just reports whether FError stayed empty.
bool TPCXTextureManager::LoadHeader(TKStream* stream) {
  FError.clear();
  stream->Seek(0, sFromBeginning);
  int32_t size = std::max<int32_t>(stream->Size(), 0);
  std::vector<uint8_t> data(static_cast<size_t>(size));
  int32_t got = size ? stream->Read(data.data(), size) : 0;
  if (got <= 0) {
    FError = "no data";  // nothing to read: a failed load without a message
    return false;
  }
  data.resize(size_t(got));
  pcxbitmap_t bitmap;
  if (!PCX_DecodeImage(data.data(), data.size(), bitmap, FError)) {
    // The second decoder fills its own bitmap, so nothing of the failed first try mixes in. When
    // it fails too, the first decoder's message stays.
    pcxbitmap_t second;
    if (PCX_DecodeOld(data.data(), data.size(), second) && second.width > 0 && second.height > 0) {
      FError.clear();
      bitmap = std::move(second);
    }
  }
  if (FError.empty() && (bitmap.width <= 0 || bitmap.height <= 0))
    FError = bitmap.width <= 0 ? "Illegal width entry in PCX file header" : "Illegal height entry in PCX file header";
  if (FError.empty()) {
    FTexture->SetKeyColor1(0);
    FTexture->SetBytesPerPixel(4);
    FTexture->ScaleTo(uint16_t(bitmap.width), uint16_t(bitmap.height));
    // Pixels equal to a key colour become 0, the value key colour 1 was just set to. Keys 2 and 3
    // must still hold their earlier values at this point, so they are reset after the writing.
    const uint32_t k1 = FTexture->GetKeyColor1(), k2 = FTexture->GetKeyColor2(), k3 = FTexture->GetKeyColor3();
    for (uint32_t& c : bitmap.pixels)
      if (c == k1 || c == k2 || c == k3) c = 0;
    for (int32_t y = 0; y < bitmap.height; y++)
      FTexture->WritePixels(0, y, 32, bitmap.pixels.data() + size_t(y) * bitmap.width, bitmap.width);
    FTexture->SetKeyColor2(0);
    FTexture->SetKeyColor3(0);
  }
  if (!FError.empty()) {
    I_Warning("TPCXTextureManager(): " + FError + "\r\n");
    return false;
  }
  return true;
}

bool TPCXTextureManager::LoadImage(TKStream*) { return FError.empty(); }
