// MATERIAL and PATCH readers.
#include "resources/t_material.h"

#include <algorithm>
#include <cstring>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/mt_utils.h"
#include "resources/v_palette.h"
#include "resources/w_wad.h"

namespace {

// Materials being loaded right now (a material may name another one).
int32_t materialdepth = 0;

// Larger material texts are no material.
constexpr int32_t MATERIAL_MAXTEXT = 1 << 20;

// Trailing line ends are cut, so a value from a CR LF text can serve as a file name. A value made
// of line ends alone becomes empty, which LoadHeader treats as absent.
std::string LineValue(const TKStringList& lines, const char* name) {
  std::string v = lines.GetValue(name);
  while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.pop_back();
  return v;
}

// Little-endian and signed: bytes FF FF give -1, which the size tests refuse and which is valid
// for an offset.
int32_t S16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

}  // namespace

// ---- MATERIAL -------------------------------------------------------------------

TMaterialTextureManager::~TMaterialTextureManager() { delete FColorTexture; }

// The finished colour picture is built here and kept in FColorTexture; LoadImage then just moves
// its pixels over. A picture left from an earlier header is freed first.
bool TMaterialTextureManager::LoadHeader(TKStream* stream) {
  delete FColorTexture;
  FColorTexture = nullptr;
  TTexture* target = FTexture;
  // materialdepth is 0 for the outermost material, so with MATERIAL_MAXDEPTH at 4 four nested
  // levels load and a fifth fails. This is what ends a material that names itself.
  if (materialdepth >= MATERIAL_MAXDEPTH || stream->Size() > MATERIAL_MAXTEXT) {
    target->Clear();
    return false;
  }
  TKStringList lines;
  stream->Seek(0, sFromBeginning);
  lines.LoadFromStream(stream);
  const std::string texturename = LineValue(lines, "texture");
  const std::string alphaname = LineValue(lines, "alpha");
  if (texturename.empty()) {
    target->Clear();
    return false;
  }
  // Loading by name can come back into this reader for another material, hence the depth count
  // around both loads and the target kept in a local: FTexture is set again afterwards.
  materialdepth++;
  TTexture* color = T_LoadExternalTexture(texturename);
  TTexture* alpha = nullptr;
  if (color && !alphaname.empty()) {
    alpha = T_LoadExternalTexture(alphaname);
    // A named alpha texture that does not load fails the whole material, so the colour picture is
    // released here.
    if (!alpha) {
      delete color;
      color = nullptr;
    }
  }
  materialdepth--;
  FTexture = target;
  if (!color) {
    target->Clear();
    return false;
  }
  color->ConvertTo32bit();
  if (alpha) {
    color->ApplyAlphaMask(alpha);
    delete alpha;
  }
  target->SetBytesPerPixel(4);
  target->SetWidth(color->GetWidth());
  target->SetHeight(color->GetHeight());
  FColorTexture = color;
  return true;
}

// Ownership leaves FColorTexture before the copy, so a second call returns false and nothing is
// freed twice. The copied length is the image size less the 4-byte block header, because GetImage
// points past that header.
bool TMaterialTextureManager::LoadImage(TKStream*) {
  if (!FColorTexture) return false;
  TTexture* color = FColorTexture;
  FColorTexture = nullptr;
  if (FTexture->GetImage() && color->GetImage() && FTexture->GetImageSize() == color->GetImageSize())
    std::memcpy(FTexture->GetImage(), color->GetImage(), size_t(color->GetImageSize()) - 4);
  FTexture->SetFlag(color->GetFlag());
  delete color;
  return true;
}

// ---- PATCH ----------------------------------------------------------------------

bool TPatchTextureManager::LoadHeader(TKStream* stream) {
  FData.clear();
  stream->Seek(0, sFromBeginning);
  int32_t size = std::max<int32_t>(stream->Size(), 0);
  FData.resize(size_t(size));
  int32_t got = size ? stream->Read(FData.data(), size) : 0;
  // Cut to the bytes really read, so that the bounds tests measure real data and not the size the
  // stream claimed.
  FData.resize(size_t(std::max(got, 0)));
  const int32_t w = FData.size() >= 8 ? S16(FData.data()) : -1, h = FData.size() >= 8 ? S16(FData.data() + 2) : -1;
  if (w < 0 || w > TEXTURE_MAXSIZE || h < 0 || h > TEXTURE_MAXSIZE) {
    const std::string& name = GetSourceName();
    I_Warning(FormatText("TPatchTextureManager(): %s has a damaged header or a size outside 0..%d\r\n",
                         name.empty() ? std::string("image") : name, TEXTURE_MAXSIZE));
    FData.clear();
    FTexture->Clear();
    return false;
  }
  // The column table must lie in the lump and every column start inside it,
  // before the picture is made.
  bool columnsok = FData.size() >= 8 + size_t(w) * 4;
  for (int32_t c = 0; columnsok && c < w; c++) {
    const uint8_t* p = FData.data() + 8 + size_t(c) * 4;
    columnsok = (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24) < FData.size();
  }
  if (!columnsok) {
    const std::string& name = GetSourceName();
    I_Warning(FormatText("TPatchTextureManager(): %s has a column table that does not fit the data\r\n",
                         name.empty() ? std::string("image") : name));
    FData.clear();
    FTexture->Clear();
    return false;
  }
  FTexture->SetBytesPerPixel(4);
  FTexture->SetWidth(uint16_t(w));
  FTexture->SetHeight(uint16_t(h));
  // Posts need not cover a whole column; pixels without one stay 0.
  if (FTexture->GetImage()) MT_MemZero(FTexture->GetImage(), FTexture->GetImageSize() - 4);
  return true;
}

bool TPatchTextureManager::LoadImage(TKStream*) {
  if (FData.empty()) return false;
  FTexture->SetLeftOffset(S16(FData.data() + 4));
  FTexture->SetTopOffset(S16(FData.data() + 6));
  // The colours of the first palette; none without a PLAYPAL lump.
  if (!palettergb && W_CheckNumForName("PLAYPAL", 0) >= 0) V_InitPaletteRGB();
  const uint32_t* pal = palettergb;
  if (!pal) {
    FData.clear();
    return false;
  }
  const int32_t w = FTexture->GetWidth(), h = FTexture->GetHeight();
  uint8_t* image = FTexture->GetImage();
  if (image && pal) {
    T_WalkPatchPosts(FData.data(), FData.size(), [&](int32_t c, int32_t row, const uint8_t* px, int32_t n) {
      if (c >= w) return;
      for (int32_t i = 0; i < n; i++) {
        int32_t y = row + i;
        if (y < 0 || y >= h) continue;
        // The top byte marks a drawn pixel as opaque, so drawn black (0xFF000000) differs from an
        // untouched 0.
        uint32_t color = pal[px[i]] | 0xFF000000u;
        std::memcpy(image + (size_t(y) * w + c) * 4, &color, 4);
      }
    });
  }
  FData.clear();
  return true;
}

// ---- check ----------------------------------------------------------------------

bool T_CheckPatchData(TKStream* file, int32_t position, int32_t size) {
  // Stricter than the reader: a post that runs past the bottom of the picture is refused here,
  // where LoadImage clips it.
  if (!file || size < 8 || position < 0) return false;
  const int32_t saved = file->Position();
  std::vector<uint8_t> data(static_cast<size_t>(size));
  file->Seek(position, sFromBeginning);
  const int32_t got = file->Read(data.data(), size);
  file->Seek(saved, sFromBeginning);
  if (got != size) return false;
  const int32_t width = S16(data.data()), height = S16(data.data() + 2);
  if (width < 0 || width > TEXTURE_MAXSIZE || height < 0 || height > TEXTURE_MAXSIZE) return false;
  if (8 + int64_t(width) * 4 > size) return false;
  const int64_t area = int64_t(width) * height;
  for (int32_t c = 0; c < width; c++) {
    const uint8_t* o = data.data() + 8 + size_t(c) * 4;
    int64_t pos = int64_t(uint32_t(o[0] | o[1] << 8 | o[2] << 16 | uint32_t(o[3]) << 24));
    // A column must start where a 3-byte post header fits, or on the end mark 255: in 100 bytes, 0
    // to 97 will do, 98 and 99 only when they hold 255.
    if (pos > size - 3 && !(pos < size && data[size_t(pos)] == 255)) return false;
    int32_t row = -1, lastdelta = -1, posts = 0;
    bool relative = false;
    while (data[size_t(pos)] != 255) {
      int32_t delta = data[size_t(pos)], n = data[size_t(pos) + 1];
      // A byte cannot hold the rows of tall pictures. A delta not above the previous one switches
      // the column to relative rows for good: after row 254, a delta of 46 means row 300.
      if (!relative && lastdelta >= 0 && delta <= lastdelta) relative = true;
      row = relative ? row + delta : delta;
      lastdelta = delta;
      // In a 64 by 128 picture, row 120 with 8 pixels ends in row 127 and passes; with 9 pixels
      // the sum is 8192 + c, which reaches the area and fails.
      if (c + int64_t(width) * (row + n - 1) >= area) return false;
      if (++posts >= height) return false;
      // Two header bytes, a pad byte before the pixels and one after them: 8 pixels take 12 bytes.
      pos += n + 4;
      if (pos > size - 3) {
        if (c == width - 1 && pos < size && data[size_t(pos)] == 255) break;
        return false;
      }
    }
  }
  return true;
}
