// Texture objects and the registry of texture managers (one image reader per
// file extension).
//
// A texture is a rectangle of pixels of 1 byte (palette index), 2 bytes
// (5-5-5 colour) or 4 bytes (0xAARRGGBB) with a 256-colour palette, a tinted
// copy of it, three transparent key colours and optional sprite offsets.
// Nothing here raises an error: requests outside the image wrap or are
// ignored, writes are clipped to the image.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TKStream;
class TKStringList;

// Largest width and height any reader accepts.
constexpr int32_t TEXTURE_MAXSIZE = 8192;

// Turns a 0x00RRGGBB colour into a pixel of a texture's format.
using textureconverter_t = uint32_t (*)(uint32_t color);

class TTexture {
 public:
  TTexture();
  virtual ~TTexture();
  TTexture(const TTexture&) = delete;
  TTexture& operator=(const TTexture&) = delete;

  static TTexture* Create() { return new TTexture(); }
  void Destroy() { delete this; }
  // Frees image, palette and tinted palette; the pixel format stays.
  void Clear();

  // The image block: a 4-byte header (width, height as 16-bit) then the rows.
  uint8_t* GetImageBlock() const { return FImage; }
  uint8_t* GetImage() const { return FImage ? FImage + 4 : nullptr; }
  int32_t GetImageSize() const { return FImageSize; }
  uint16_t GetWidth() const { return FWidth; }
  uint16_t GetHeight() const { return FHeight; }
  uint16_t GetBytesPerPixel() const { return FBytesPerPixel; }
  uint16_t GetBitsPerPixel() const { return FBitsPerPixel; }
  void SetWidth(uint16_t w);
  void SetHeight(uint16_t h);
  void SetBytesPerPixel(int32_t n);
  // The pixel of this format for a 0x00RRGGBB colour.
  uint32_t Convert(uint32_t color) const { return FConverter ? FConverter(color & 0xFFFFFF) : 0; }

  bool HasPalette() const { return FPalette != nullptr; }
  const uint32_t* GetPalette() const { return FPalette; }
  // format <= 0: count 32-bit colours as they stand; else the low byte is
  // the bits per channel and the next three bytes the bit positions of red,
  // green and blue in each 32-bit little-endian source entry.
  void SetPalette(const void* source, uint16_t count, uint16_t stride, int32_t format);
  void SetTint(uint32_t tint);
  uint32_t GetTint() const { return FTint; }
  // The tinted palette, or the built-in palette when there is none.
  const uint32_t* GetDrawPalette() const;

  virtual void SetLeftOffset(int32_t offset);
  virtual void SetTopOffset(int32_t offset);
  // The stored value when set, else width / 2.
  virtual int32_t GetLeftOffset() const;
  // The stored value when set, else the height.
  virtual int32_t GetTopOffset() const;
  virtual bool HasOffsets() const;

  uint32_t GetKeyColor1() const { return FKeyColor[0]; }
  uint32_t GetKeyColor2() const { return FKeyColor[1]; }
  uint32_t GetKeyColor3() const { return FKeyColor[2]; }
  void SetKeyColor1(uint32_t c) { FKeyColor[0] = c; }
  void SetKeyColor2(uint32_t c) { FKeyColor[1] = c; }
  void SetKeyColor3(uint32_t c) { FKeyColor[2] = c; }
  uint8_t GetFlag() const { return FAlphaFlag; }
  void SetFlag(uint8_t flag) { FAlphaFlag = flag; }

  // Writes count pixels from (x, y) rightwards. Source bits: the texture's
  // own (copied), 1, 4, 8 (palette indexes), 15 (5-5-5), 24 (blue, green,
  // red), 32 (colours); others write nothing. Clipped to the row.
  void WritePixels(int32_t x, int32_t y, int32_t bits, const void* source, int32_t count);
  // Column x (modulo the width) from row 0 down, wrapping; returns count.
  int32_t GetColumn32(int32_t x, int32_t count, uint32_t* dest) const;
  int32_t GetRow32(int32_t y, int32_t count, uint32_t* dest) const;
  // 1-byte textures only: sets the tint and reads through the tinted palette.
  bool GetColumn32Tinted(int32_t x, int32_t count, uint32_t tint, uint32_t* dest);
  bool GetRow32Tinted(int32_t y, int32_t count, uint32_t tint, uint32_t* dest);

  void ScaleTo(uint16_t w, uint16_t h);
  void ConvertTo32bit();
  void ConvertToGray8();
  void Mirror();
  void SwapRedBlue();
  void ApplyTransparentColors();
  void ApplyAlphaMask(TTexture* mask);
  TTexture* Clone() const;

 private:
  void NewImage(uint16_t w, uint16_t h);  // zero-filled block, header written
  void FreeImage();
  uint32_t PixelColor(const uint8_t* p, const uint32_t* palette) const;

  uint8_t* FImage = nullptr;
  uint16_t FWidth = 0;
  uint16_t FHeight = 0;
  int32_t FImageSize = 0;
  uint16_t FBytesPerPixel = 0;
  uint16_t FBitsPerPixel = 0;
  textureconverter_t FConverter = nullptr;
  uint32_t* FPalette = nullptr;
  uint32_t* FTintedPalette = nullptr;
  uint32_t FTint = 0;
  uint32_t FKeyColor[3] = {0, 0, 0};
  uint8_t FSwapPending = 1;
  uint8_t FAlphaFlag = 0;
  int32_t FLeftOffset = 0;
  bool FLeftOffsetSet = false;
  int32_t FTopOffset = 0;
  bool FTopOffsetSet = false;
};

// The built-in palette that the 1-byte converter targets.
const uint32_t* T_DefaultPalette();

// Base of the image readers. Each manager registers one extension and is
// linked at the head of the manager list when it is made.
class TTextureManager {
 public:
  TTextureManager();
  virtual ~TTextureManager();
  TTextureManager(const TTextureManager&) = delete;
  TTextureManager& operator=(const TTextureManager&) = delete;

  // Reads the header, sets format and size of the target, allocates its image.
  virtual bool LoadHeader(TKStream* stream) = 0;
  // Reads the pixels.
  virtual bool LoadImage(TKStream* stream) = 0;

  void SetExt(std::string_view ext);
  std::string GetExt() const;
  void SetTexture(TTexture* texture) { FTexture = texture; }
  TTexture* GetTexture() const { return FTexture; }
  // The name of what is being read, for messages ("" when unknown).
  void SetSourceName(std::string_view name) { FSourceName = name; }
  const std::string& GetSourceName() const { return FSourceName; }
  bool LoadFromStream(TKStream* stream);
  TTextureManager* Next() const { return FNext; }

 protected:
  int32_t FExtIndex = -1;
  TTexture* FTexture = nullptr;
  int32_t FLoadWord = 0;
  int32_t FReserved = 0;
  TTextureManager* FNext = nullptr;
  std::string FSourceName;
};

// The newest manager whose extension contains the text (upper-cased).
TTextureManager* T_FindTextureManager(std::string_view ext);
// Tries every registered extension in registration order; nil when none.
TTexture* T_LoadExternalTexture(std::string_view name);
// Opens a read-only stream for a file name of T_LoadExternalTexture, nil
// when there is no such file. The default looks in the packs.
using texturestreamopener_t = TKStream* (*)(const std::string& filename);
extern texturestreamopener_t T_TextureStreamOpener;
// The default opener: with "preferetexturesnamesingamedirectory" on, by file
// name ranked against the game directories, else in the TEXTURES folder.
TKStream* T_OpenPakTexture(const std::string& filename);
// The game-directory search list the default opener passes to the packs;
// the start-up sets it once the list is built (not owned here).
void T_SetGameDirectories(const TKStringList* folders);
// Forgets the names that found nothing (the packs changed).
void T_ClearMissCache();
// The registered extensions in registration order (nil before T_Init).
const TKStringList* T_TextureExtensions();

void T_Init();
void T_ShutDown();
