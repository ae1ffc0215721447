// The overlay drawer: timed texts, pictures, pixels, rectangles and lines
// that scripts and console commands lay over the view during a level. The
// live items are painted once per game tic into a 320 x 200 picture of
// palette indexes (0 transparent), which every frame lays, scaled, over the
// screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "resources/v_video.h"

constexpr int32_t OVERLAY_WIDTH = 320;
constexpr int32_t OVERLAY_HEIGHT = 200;
constexpr int32_t OVERLAY_SIZE = OVERLAY_WIDTH * OVERLAY_HEIGHT;
// The stored size of one item in saved games.
constexpr int32_t OVERLAY_ITEMSIZE = 292;
// Above this many overlay pixels the screen pass runs on the worker pool.
constexpr int32_t OVERLAY_POOLTHRESHOLD = 2560;

enum overlaykind_t : int32_t {
  ok_expired = 0, ok_text = 1, ok_patch = 2, ok_pixel = 3, ok_rect = 4, ok_line = 5, ok_stretched = 6
};

struct overlayitem_t {
  int32_t kind = ok_expired;
  int32_t expiry = 0;          // the level time up to which the item is drawn
  uint8_t text[256] = {};      // length byte, then the characters
  int32_t x = 0, y = 0;        // or x1, y1
  int32_t param = 0;           // alignment, lump number or red
  int32_t green = 0, blue = 0;
  int32_t x2 = 0, y2 = 0;
};

class TOverlayDrawer {
 public:
  TOverlayDrawer();
  virtual ~TOverlayDrawer() = default;
  TOverlayDrawer(const TOverlayDrawer&) = delete;
  TOverlayDrawer& operator=(const TOverlayDrawer&) = delete;

  // Adding items; a negative life time adds nothing.
  void DrawPatch(int32_t ticks, const std::string& name, int32_t x, int32_t y);
  void DrawPatchStretched(int32_t ticks, const std::string& name, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void DrawPixel(int32_t ticks, uint8_t red, uint8_t green, uint8_t blue, int32_t x, int32_t y);
  void DrawRect(int32_t ticks, uint8_t red, uint8_t green, uint8_t blue, int32_t x1, int32_t y1, int32_t x2,
                int32_t y2);
  void DrawLine(int32_t ticks, uint8_t red, uint8_t green, uint8_t blue, int32_t x1, int32_t y1, int32_t x2,
                int32_t y2);
  void DrawText(int32_t ticks, const std::string& text, int32_t alignment, int32_t x, int32_t y);
  void DrawLeftText(int32_t ticks, const std::string& text, int32_t x, int32_t y);
  void DrawRightText(int32_t ticks, const std::string& text, int32_t x, int32_t y);
  void DrawCenterText(int32_t ticks, const std::string& text, int32_t x, int32_t y);

  void Clear();
  // Rebuilds the screen map for the current screen size.
  void ResizeBuffer();

  // The saved-game block: the count, then the items byte for byte.
  int32_t SaveSize() const;
  void SaveToBuffer(uint8_t*& p) const;
  // Reads a block of at most `size` bytes from p, advancing it; items with a
  // lump number outside the WADs are dropped and unknown kinds kept (the
  // refresh reports them). False, with the list emptied, when even the
  // count is missing.
  bool LoadFromBuffer(const uint8_t*& p, size_t size, const std::string& source);

  // Refreshes when a tic has run and lays the picture over the screen.
  void DrawToScreen8();
  void DrawToScreen32();

  // The parts of a refresh and the primitives on the picture.
  void ClearBuffer();
  void Refresh();
  void DrawDrawer(int32_t item);
  void PutPixel(int32_t x, int32_t y, uint8_t color);
  void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t color);
  void PutLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t color);
  // `size` is the picture's byte size.
  void DrawPatchData(int32_t x, int32_t y, const uint8_t* patch, int32_t size);
  void DrawPatchStretchedData(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const uint8_t* patch, int32_t size);
  void DrawTextData(std::string_view text, int32_t alignment, int32_t x, int32_t y);

  // The screen indexes that show overlay indexes low..high; false when none.
  bool ScreenSpan(int32_t low, int32_t high, int32_t& first, int32_t& last) const;
  // The screen pass over screen indexes first..last, in 8-bit (dest8) or
  // 32-bit (dest32, row pitch in pixels) colour.
  void ScreenPass(int32_t first, int32_t last, uint8_t* dest8, uint32_t* dest32, int32_t pitch) const;
  // The pass over the dirty range, cut into parts for the worker pool
  // (parts >= 2), or serial.
  void ScreenPassParts(uint8_t* dest8, uint32_t* dest32, int32_t pitch, int32_t parts) const;

  const uint8_t* Picture() const { return picture.data(); }
  int32_t Count() const { return int32_t(items.size()); }
  int32_t Capacity() const { return capacity; }
  const overlayitem_t& Item(int32_t i) const { return items[size_t(i)]; }
  int32_t DirtyLow() const { return dirtylow; }
  int32_t DirtyHigh() const { return dirtyhigh; }

 private:
  void Grow();
  overlayitem_t& Add(int32_t ticks, int32_t kind);
  void AddShape(int32_t ticks, int32_t kind, uint8_t red, uint8_t green, uint8_t blue, int32_t x1, int32_t y1,
                int32_t x2, int32_t y2);
  int32_t LookUpPatch(const std::string& name) const;
  void Mark(int32_t index);
  void Blit(uint8_t* dest, bool mark, int32_t x, int32_t y, const uint8_t* patch, int32_t size, bool offsets);
  void LayOver(bool truecolor);

  std::vector<uint8_t> picture;  // OVERLAY_SIZE + 3
  std::vector<uint8_t> scratch;
  std::vector<int32_t> screenmap;
  std::vector<int32_t> firstscreen, lastscreen;
  int32_t screenwidth = 0, screenheight = 0;
  std::vector<overlayitem_t> items;
  int32_t capacity = 8;
  int32_t dirtylow = OVERLAY_SIZE, dirtyhigh = -1;
  int32_t lastdrawn = 0;
  bool drawnchanged = false;
  uint8_t colors[256];  // the nearest index per refresh, scratch
};

// The one drawer of the program (null before PS_InitOverlay).
extern TOverlayDrawer* overlaydrawer;

void PS_InitOverlay();
void PS_ShutDownOverlay();
// Per frame in a level, after the heads-up texts.
void PS_OverlayDraw();

// The item record in its stored form and back.
void OverlayItemToBytes(const overlayitem_t& item, uint8_t* out);
overlayitem_t OverlayItemFromBytes(const uint8_t* in);
