// The sprite lump cache.
#include "resources/w_sprite.h"

#include <cstring>

#include "Base/d_pelkor_streams.h"
#include "Base/i_io.h"
#include "Base/z_zone.h"
#include "resources/t_main.h"
#include "resources/v_palette.h"
#include "resources/w_wad.h"

namespace {

// The value 1 is not an address a zone block can have, so it sets an examined entry apart from
// null and from a real picture. Test for it before using or freeing an entry.
void* const NOTIMAGE = reinterpret_cast<void*>(uintptr_t(1));

TSpriteLumpCache* spritecache = nullptr;

// What a sprite that cannot be decoded shows: one empty column.
std::vector<uint8_t> PlaceholderPatch() {
  return {1, 0, 1, 0, 0, 0, 0, 0, 12, 0, 0, 0, 255, 0};
}

}  // namespace

// Builds the picture in one growing buffer: four 16-bit header values, a table with one 32-bit
// offset per column, then the posts. Opaque pixels gather in run and flush turns them into a post.
// With no palette loaded or found, opaque pixels get index 0.
std::vector<uint8_t> W_TextureToPatch(TTexture* texture) {
  texture->SetKeyColor1(0);
  texture->SetKeyColor2(0);
  texture->SetKeyColor3(0);
  texture->ApplyTransparentColors();
  if (!palettergb && W_CheckNumForName("PLAYPAL", 0) >= 0) V_InitPaletteRGB();
  const int32_t w = texture->GetWidth(), h = texture->GetHeight();
  std::vector<uint8_t> out;
  auto put16 = [&](int32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  put16(w);
  put16(h);
  put16(texture->GetLeftOffset());
  put16(texture->GetTopOffset());
  out.resize(8 + size_t(w) * 4);
  std::vector<uint32_t> column(static_cast<size_t>(h));
  std::vector<uint8_t> run;
  run.reserve(128);
  for (int32_t x = 0; x < w; x++) {
    const uint32_t offset = uint32_t(out.size());
    std::memcpy(out.data() + 8 + size_t(x) * 4, &offset, 4);
    texture->GetColumn32(x, h, column.data());
    int32_t prevrow = -1;  // row of the column's previous post
    int32_t runtop = 0;
    auto emptypost = [&]() { out.insert(out.end(), {254, 0, 0, 0}); };
    auto flush = [&]() {
      if (run.empty()) return;
      const int32_t t = runtop;
      int32_t delta;
      if (t < 254) {
        delta = t;
      } else {
        int32_t d;
        // The top of a post is one byte and 255 ends the column, so rows from 254 on are reached
        // through empty posts. A first run at row 600 writes an empty post at 254 (346 rows left),
        // another of 254 (92 left), then its own post with delta 92.
        if (prevrow < 254) {
          emptypost();
          d = t - 254;
        } else {
          d = t - prevrow;
        }
        while (d >= 255) {
          emptypost();
          d -= 254;
        }
        delta = d;
      }
      out.push_back(uint8_t(delta));
      out.push_back(uint8_t(run.size()));
      out.push_back(0);
      out.insert(out.end(), run.begin(), run.end());
      out.push_back(0);
      prevrow = t;
      run.clear();
    };
    for (int32_t y = 0; y < h; y++) {
      const uint32_t c = column[size_t(y)] & 0xFFFFFF;
      if (c == 0) {
        flush();
        continue;
      }
      // A full run is written before the next pixel joins it: 300 opaque rows make posts that
      // start at rows 0, 128 and 256.
      if (run.size() == 128) flush();
      if (run.empty()) runtop = y;
      run.push_back(uint8_t(palettergb ? V_FindNearestColor(palettergb, c, 0, 255) : 0));
    }
    flush();
    out.push_back(255);
    out.push_back(0);
  }
  return out;
}

TSpriteLumpCache::~TSpriteLumpCache() {
  // The pictures' owner variables live here: free the pictures with them
  // (unless the zone has already gone with every block).
  if (!memmanager) return;
  for (void*& e : FEntries)
    if (e != nullptr && e != NOTIMAGE) Z_Free(e);
}

// A negative size counts as 0. Assigning a second time would wipe entries whose addresses the zone
// holds as owners.
void TSpriteLumpCache::NotifySize(int32_t size) {
  if (FSized) I_Error("TSpriteLumpCache.NotifySize(): Internal Error - Can not notify sprite cache size twice!");
  FSized = true;
  FSize = size < 0 ? 0 : size;
  FEntries.assign(size_t(FSize), nullptr);
  FFailed.assign(size_t(FSize), 0);
}

patch_t* TSpriteLumpCache::CacheSpriteNum(int32_t lump, int32_t tag) {
  if (lump < 0 || lump >= W_NumLumps()) return static_cast<patch_t*>(W_CacheLumpNum(lump, tag));
  // Lumps added after the cache was sized get entries now.
  while (int32_t(FEntries.size()) <= lump) {
    FEntries.push_back(nullptr);
    FFailed.push_back(0);
  }
  FSize = int32_t(FEntries.size());
  void*& entry = FEntries[size_t(lump)];
  // A picture already converted is returned as it stands; the tag of this call is not applied to
  // it.
  if (entry != nullptr && entry != NOTIMAGE) return static_cast<patch_t*>(entry);
  void* data = W_CacheLumpNum(lump, tag);
  if (entry == NOTIMAGE) return static_cast<patch_t*>(data);
  // Marked before the tests, so the early returns below leave the entry saying "use the lump".
  // When an image is found, Z_Malloc replaces the mark with the new block through the owner
  // address.
  entry = NOTIMAGE;
  const int32_t size = W_LumpLength(lump);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // The signature test reads bytes 1 to 3, so a shorter lump is handed back without it.
  if (size < 4) return static_cast<patch_t*>(data);
  const bool png = std::memcmp(bytes + 1, "PNG", 3) == 0;
  const bool bmp = !png && bytes[0] == 'B' && bytes[1] == 'M';
  if (!png && !bmp) return static_cast<patch_t*>(data);
  TTextureManager* manager = T_FindTextureManager(png ? ".PNGSPRITE" : ".BMP");
  if (!manager) I_Error("W_CacheSpriteNum(): Internal Error - texture manager is null");
  TTexture* texture = new TTexture();
  TAttachableMemoryStream stream;
  stream.Attach(const_cast<uint8_t*>(bytes), size);
  // The manager is not owned here, so its texture and source name are put back after the load,
  // whether or not it worked.
  TTexture* savedtarget = manager->GetTexture();
  std::string savedname = manager->GetSourceName();
  const std::string name = char8tostring(W_GetNameForNum(lump));
  manager->SetTexture(texture);
  manager->SetSourceName(name);
  const bool loaded = manager->LoadFromStream(&stream);
  manager->SetTexture(savedtarget);
  manager->SetSourceName(savedname);
  std::vector<uint8_t> picture;
  if (loaded) {
    picture = W_TextureToPatch(texture);
  } else {
    if (!FFailed[size_t(lump)]) I_Warning("W_CacheSpriteNum(): Can not decode sprite lump %s\r\n", name);
    FFailed[size_t(lump)] = 1;
    picture = PlaceholderPatch();
  }
  delete texture;
  void* block = Z_Malloc(int32_t(picture.size()), tag, &entry);
  std::memcpy(block, picture.data(), picture.size());
  return static_cast<patch_t*>(block);
}

// Calling this again without W_ShutDownSpriteLumpCache in between ends in the fatal error of
// NotifySize.
void W_InitSpriteLumpCache() {
  if (!spritecache) spritecache = new TSpriteLumpCache();
  spritecache->NotifySize(W_NumLumps());
}

void W_ShutDownSpriteLumpCache() {
  delete spritecache;
  spritecache = nullptr;
}

patch_t* W_CacheSpriteNum(int32_t lump, int32_t tag) {
  if (!spritecache) return static_cast<patch_t*>(W_CacheLumpNum(lump, tag));
  return spritecache->CacheSpriteNum(lump, tag);
}
