/*
 * Keeps a list of timed drawings and shows them over the level in two stages. Console commands and
 * other callers add items with an expiry level time. On a new tic Refresh wipes the old painting,
 * paints the live items in list order and drops the expired ones; LayOver then copies the marked
 * range to the screen through a map from screen pixels to overlay pixels. Both stages share the
 * picture and its dirty range, so code that writes to the picture has to mark what it touches.
 * PS_InitOverlay must run before the commands are used.
 */
#include "game/psi_overlay.h"
#include "game/g_screenvariant.h"

#include <algorithm>
#include <cstring>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "Base/z_zone.h"
#include "Base/sc_engine.h"
#include "game/d_loop.h"
#include "game/g_game.h"
#include "game/hu_lib.h"
#include "play/p_tick.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/w_wad.h"

TOverlayDrawer* overlaydrawer = nullptr;

namespace {

constexpr int32_t NOSCREEN = 0x7FFFFFFF;

// Stores the low byte first whatever the byte order of the machine, so 258 becomes the bytes 2, 1,
// 0, 0.
void PutI32(uint8_t* p, int32_t v) {
  const uint32_t u = uint32_t(v);
  p[0] = uint8_t(u);
  p[1] = uint8_t(u >> 8);
  p[2] = uint8_t(u >> 16);
  p[3] = uint8_t(u >> 24);
}

int32_t GetI32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

std::string_view ItemText(const overlayitem_t& item) {
  return std::string_view(reinterpret_cast<const char*>(item.text + 1), item.text[0]);
}

void SetItemText(overlayitem_t& item, const std::string& text) {
  const size_t n = std::min<size_t>(text.size(), 255);
  item.text[0] = uint8_t(n);
  std::memcpy(item.text + 1, text.data(), n);
}

int32_t Clamp(int64_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : int32_t(v); }

// A bounds-checked view of a picture lump.
struct patchview_t {
  // The header is four little-endian 16-bit numbers, followed by a 32-bit offset for each column.
  // A lump under 8 bytes reads as 0 wide and 0 high.
  const uint8_t* data;
  int32_t size;
  int32_t width() const { return size >= 8 ? int16_t(data[0] | data[1] << 8) : 0; }
  int32_t height() const { return size >= 8 ? int16_t(data[2] | data[3] << 8) : 0; }
  int32_t left() const { return size >= 8 ? int16_t(data[4] | data[5] << 8) : 0; }
  int32_t top() const { return size >= 8 ? int16_t(data[6] | data[7] << 8) : 0; }
  // The byte offset of column c's posts, -1 when outside the lump.
  int32_t column(int32_t c) const {
    const int64_t at = 8 + int64_t(c) * 4;
    if (at + 4 > size) return -1;
    const int32_t ofs = GetI32(data + at);
    return ofs >= 0 && ofs < size ? ofs : -1;
  }
};

}  // namespace

// The layout is 8 bytes of kind and expiry, 256 of text and 7 numbers of 4 bytes, together 292 as
// in OVERLAY_ITEMSIZE. OverlayItemFromBytes reads the same offsets, so the two have to change
// together.
void OverlayItemToBytes(const overlayitem_t& item, uint8_t* out) {
  PutI32(out, item.kind);
  PutI32(out + 4, item.expiry);
  std::memcpy(out + 8, item.text, 256);
  const int32_t tail[7] = {item.x, item.y, item.param, item.green, item.blue, item.x2, item.y2};
  for (int32_t i = 0; i < 7; i++) PutI32(out + 264 + 4 * i, tail[i]);
}

overlayitem_t OverlayItemFromBytes(const uint8_t* in) {
  overlayitem_t item;
  item.kind = GetI32(in);
  item.expiry = GetI32(in + 4);
  std::memcpy(item.text, in + 8, 256);
  item.x = GetI32(in + 264);
  item.y = GetI32(in + 268);
  item.param = GetI32(in + 272);
  item.green = GetI32(in + 276);
  item.blue = GetI32(in + 280);
  item.x2 = GetI32(in + 284);
  item.y2 = GetI32(in + 288);
  return item;
}

// The picture has three bytes more than its pixels, because ScreenPass reads four bytes at a time
// even at the last one.
TOverlayDrawer::TOverlayDrawer()
    : picture(size_t(OVERLAY_SIZE) + 3, 0), scratch(size_t(OVERLAY_SIZE), 0), firstscreen(OVERLAY_SIZE),
      lastscreen(OVERLAY_SIZE) {
  items.reserve(size_t(capacity));
  ResizeBuffer();
}

void TOverlayDrawer::Grow() {
  if (int32_t(items.size()) < capacity) return;
  capacity += 8;
  items.reserve(size_t(capacity));
}

overlayitem_t& TOverlayDrawer::Add(int32_t ticks, int32_t kind) {
  Grow();
  items.emplace_back();
  overlayitem_t& item = items.back();
  item.kind = kind;
  // The sum is made in 64 bits and capped, so a huge life time cannot wrap to a negative expiry.
  // At level time 100 with 35 ticks the expiry is 135, and Refresh still draws the item at 135.
  item.expiry = int32_t(std::min<int64_t>(int64_t(leveltime) + ticks, INT32_MAX));
  return item;
}

int32_t TOverlayDrawer::LookUpPatch(const std::string& name) const {
  std::string cut = name;
  if (cut.size() > 8) {
    cut.resize(8);
    PrintText(FormatText(
        "TOverlayDrawer.AddPatch(): Patch name \"%s\" has more than 8 characters, truncated to \"%s\"\r\n", name,
        cut));
  }
  const int32_t lump = W_CheckNumForName(cut, 12);
  if (lump < 0) PrintText(FormatText("TOverlayDrawer.AddPatch(): Invalid patch \"%s\"\r\n", cut));
  return lump;
}

void TOverlayDrawer::DrawPatch(int32_t ticks, const std::string& name, int32_t x, int32_t y) {
  if (ticks < 0) return;
  const int32_t lump = LookUpPatch(name);
  if (lump < 0) return;
  overlayitem_t& item = Add(ticks, ok_patch);
  SetItemText(item, name);
  item.param = lump;
  item.x = x;
  item.y = y;
}

void TOverlayDrawer::DrawPatchStretched(int32_t ticks, const std::string& name, int32_t x1, int32_t y1, int32_t x2,
                                        int32_t y2) {
  if (ticks < 0) return;
  const int32_t lump = LookUpPatch(name);
  if (lump < 0) return;
  overlayitem_t& item = Add(ticks, ok_stretched);
  SetItemText(item, name);
  item.param = lump;
  item.x = x1;
  item.y = y1;
  item.x2 = x2;
  item.y2 = y2;
}

// The colour is stored as RGB, with red in param, and matched to a palette index at each refresh,
// so a shape follows a change of palette.
void TOverlayDrawer::AddShape(int32_t ticks, int32_t kind, uint8_t red, uint8_t green, uint8_t blue, int32_t x1,
                              int32_t y1, int32_t x2, int32_t y2) {
  if (ticks < 0) return;
  overlayitem_t& item = Add(ticks, kind);
  item.param = red;
  item.green = green;
  item.blue = blue;
  item.x = x1;
  item.y = y1;
  item.x2 = x2;
  item.y2 = y2;
}

void TOverlayDrawer::DrawPixel(int32_t ticks, uint8_t red, uint8_t green, uint8_t blue, int32_t x, int32_t y) {
  AddShape(ticks, ok_pixel, red, green, blue, x, y, 0, 0);
}

void TOverlayDrawer::DrawRect(int32_t ticks, uint8_t red, uint8_t green, uint8_t blue, int32_t x1, int32_t y1,
                              int32_t x2, int32_t y2) {
  AddShape(ticks, ok_rect, red, green, blue, x1, y1, x2, y2);
}

void TOverlayDrawer::DrawLine(int32_t ticks, uint8_t red, uint8_t green, uint8_t blue, int32_t x1, int32_t y1,
                              int32_t x2, int32_t y2) {
  AddShape(ticks, ok_line, red, green, blue, x1, y1, x2, y2);
}

void TOverlayDrawer::DrawText(int32_t ticks, const std::string& text, int32_t alignment, int32_t x, int32_t y) {
  if (ticks < 0) return;
  overlayitem_t& item = Add(ticks, ok_text);
  // Upper case is fixed when the item is made, since DrawTextData draws the stored characters as
  // they are.
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  SetItemText(item, upper);
  item.param = alignment;
  item.x = x;
  item.y = y;
}

void TOverlayDrawer::DrawLeftText(int32_t ticks, const std::string& text, int32_t x, int32_t y) {
  DrawText(ticks, text, 0, x, y);
}
void TOverlayDrawer::DrawRightText(int32_t ticks, const std::string& text, int32_t x, int32_t y) {
  DrawText(ticks, text, 1, x, y);
}
void TOverlayDrawer::DrawCenterText(int32_t ticks, const std::string& text, int32_t x, int32_t y) {
  DrawText(ticks, text, 2, x, y);
}

void TOverlayDrawer::Clear() {
  items.clear();
  capacity = 8;
  std::fill(picture.begin(), picture.end(), uint8_t(0));
  // Low above high is the empty range: the first Mark then sets both ends.
  dirtylow = OVERLAY_SIZE;
  dirtyhigh = -1;
}

// Maps each screen pixel to the overlay pixel it shows by scaling and rounding down, and notes the
// first and last screen index of each overlay pixel. On a 640 x 400 screen overlay pixel 1 covers
// columns 2 and 3 of rows 0 and 1, so its first index is 2 and its last 643.
void TOverlayDrawer::ResizeBuffer() {
  screenwidth = V_GetScreenWidth(0);
  screenheight = V_GetScreenHeight(0);
  if (screenwidth <= 0 || screenheight <= 0) screenwidth = screenheight = 0;
  screenmap.assign(size_t(screenwidth) * size_t(screenheight), 0);
  std::fill(firstscreen.begin(), firstscreen.end(), NOSCREEN);
  std::fill(lastscreen.begin(), lastscreen.end(), 0);
  for (int32_t y = 0; y < screenheight; y++) {
    const int32_t oy = std::min(int32_t(double(y) / screenheight * OVERLAY_HEIGHT), OVERLAY_HEIGHT - 1);
    for (int32_t x = 0; x < screenwidth; x++) {
      const int32_t ox = std::min(int32_t(double(x) / screenwidth * OVERLAY_WIDTH), OVERLAY_WIDTH - 1);
      const int32_t o = ox + OVERLAY_WIDTH * oy;
      const int32_t s = x + screenwidth * y;
      screenmap[size_t(s)] = o;
      firstscreen[size_t(o)] = std::min(firstscreen[size_t(o)], s);
      lastscreen[size_t(o)] = std::max(lastscreen[size_t(o)], s);
    }
  }
}

// Has to match what SaveToBuffer writes: two items take 4 + 2 * 292 = 588 bytes.
int32_t TOverlayDrawer::SaveSize() const { return Count() * OVERLAY_ITEMSIZE + 4; }

void TOverlayDrawer::SaveToBuffer(uint8_t*& p) const {
  PutI32(p, Count());
  p += 4;
  for (const overlayitem_t& item : items) {
    OverlayItemToBytes(item, p);
    p += OVERLAY_ITEMSIZE;
  }
}

// The old items and their painting go first, so a failed load does not leave them on the screen.
// With fewer than 4 bytes p is not moved.
bool TOverlayDrawer::LoadFromBuffer(const uint8_t*& p, size_t size, const std::string& source) {
  items.clear();
  capacity = 8;
  std::fill(picture.begin(), picture.end(), uint8_t(0));
  dirtylow = OVERLAY_SIZE;
  dirtyhigh = -1;
  if (size < 4) {
    I_Warning(FormatText("TOverlayDrawer.LoadFromBuffer(): %s: the overlay block is cut short\r\n", source));
    return false;
  }
  int32_t count = GetI32(p);
  p += 4;
  // The stored count is checked against the block: 600 bytes have room for (600 - 4) / 292 = 2
  // items, so a count of 5 is lowered to 2 and a negative one becomes 0.
  const int64_t room = int64_t(size - 4) / OVERLAY_ITEMSIZE;
  if (count < 0 || count > room) {
    I_Warning(FormatText("TOverlayDrawer.LoadFromBuffer(): %s: %d overlay items do not fit in the block, %d read\r\n",
                         source, count, int32_t(count < 0 ? 0 : room)));
    count = count < 0 ? 0 : int32_t(room);
  }
  capacity = std::max(count, 1);
  items.reserve(size_t(capacity));
  // Moving p in the loop header keeps it in step when a dropped item is skipped by continue.
  for (int32_t i = 0; i < count; i++, p += OVERLAY_ITEMSIZE) {
    overlayitem_t item = OverlayItemFromBytes(p);
    if ((item.kind == ok_patch || item.kind == ok_stretched) && (item.param < 0 || item.param >= W_NumLumps())) {
      I_Warning(FormatText("TOverlayDrawer.LoadFromBuffer(): %s: overlay item %d names lump %d, dropped\r\n", source,
                           i, item.param));
      continue;
    }
    items.push_back(item);
  }
  return true;
}

void TOverlayDrawer::Mark(int32_t index) {
  if (index < dirtylow) dirtylow = std::max(index, 0);
  if (index > dirtyhigh) dirtyhigh = std::min(index, OVERLAY_SIZE - 1);
}

void TOverlayDrawer::ClearBuffer() {
  // Wiping the marked range is enough because the primitives mark what they write; an unmarked
  // pixel would stay on the picture.
  if (dirtyhigh >= dirtylow) MT_MemZero(picture.data() + dirtylow, dirtyhigh - dirtylow + 1);
  dirtylow = OVERLAY_SIZE;
  dirtyhigh = -1;
}

void TOverlayDrawer::PutPixel(int32_t x, int32_t y, uint8_t color) {
  const int64_t i = int64_t(x) + int64_t(OVERLAY_WIDTH) * y;
  if (i < 0 || i >= OVERLAY_SIZE) return;
  picture[size_t(i)] = color;
  Mark(int32_t(i));
}

// Both corners belong to the rectangle: x 2 to 5 fills 4 columns. Outside corners are pulled to
// the edge, and corners still in the wrong order after that draw nothing.
void TOverlayDrawer::FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t color) {
  x1 = Clamp(x1, 0, OVERLAY_WIDTH - 1);
  x2 = Clamp(x2, 0, OVERLAY_WIDTH - 1);
  y1 = Clamp(y1, 0, OVERLAY_HEIGHT - 1);
  y2 = Clamp(y2, 0, OVERLAY_HEIGHT - 1);
  if (x2 < x1 || y2 < y1) return;
  for (int32_t y = y1; y <= y2; y++) std::memset(picture.data() + x1 + OVERLAY_WIDTH * y, color, size_t(x2 - x1 + 1));
  Mark(x1 + OVERLAY_WIDTH * y1);
  Mark(x2 + OVERLAY_WIDTH * y2);
}

void TOverlayDrawer::PutLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t color) {
  if (y1 == y2) {
    // The row is tested here because FillRect would move an outside row onto the edge. It also
    // wants its corners in order.
    if (y1 < 0 || y1 >= OVERLAY_HEIGHT) return;
    FillRect(std::min(x1, x2), y1, std::max(x1, x2), y1, color);
    return;
  }
  if (x1 == x2) {
    if (x1 < 0 || x1 >= OVERLAY_WIDTH) return;
    FillRect(x1, std::min(y1, y2), x1, std::max(y1, y2), color);
    return;
  }
  // Bresenham's line in closed form: step t of the major axis has the minor
  // offset round(t * dminor / dmajor), so only the steps whose major
  // coordinate lies on the picture are visited.
  const int64_t dx = std::abs(int64_t(x2) - x1), dy = std::abs(int64_t(y2) - y1);
  const int64_t sx = x2 > x1 ? 1 : -1, sy = y2 > y1 ? 1 : -1;
  // The axis with the longer distance leads, which gives one pixel per step without gaps. Straight
  // lines have returned above, so major is above 0 and can be divided by.
  const bool xmajor = dx >= dy;
  const int64_t major = xmajor ? dx : dy, minor = xmajor ? dy : dx;
  const int64_t start = xmajor ? x1 : y1, step = xmajor ? sx : sy;
  const int64_t limit = xmajor ? OVERLAY_WIDTH - 1 : OVERLAY_HEIGHT - 1;
  // The steps t in 0..major with start + step * t in 0..limit.
  int64_t tlo = step > 0 ? -start : start - limit, thi = step > 0 ? limit - start : start;
  // A line from x -100 to 500 starts at t = 100 and ends at 419 instead of running through 601
  // steps.
  tlo = std::max<int64_t>(tlo, 0);
  thi = std::min(thi, major);
  for (int64_t t = tlo; t <= thi; t++) {
    // Adding major before dividing by twice major rounds to the nearest. From (0,0) to (4,2), t =
    // 1 gives (4 + 4) / 8 = 1 and t = 3 gives (12 + 4) / 8 = 2. Extreme coordinates take the
    // product past 64 bits, hence __int128.
    const int64_t m = int64_t((__int128(2) * t * minor + major) / (__int128(2) * major));
    const int64_t px = xmajor ? x1 + sx * t : x1 + sx * m;
    const int64_t py = xmajor ? y1 + sy * m : y1 + sy * t;
    // The clipping above covers the major axis; the minor one can still be off the picture.
    if (px >= 0 && px < OVERLAY_WIDTH && py >= 0 && py < OVERLAY_HEIGHT) PutPixel(int32_t(px), int32_t(py), color);
  }
}

// Walks the columns of a picture lump post by post and copies the pixels that fall inside 320 x
// 200. Painting onto scratch goes without marks, because the dirty range describes the picture
// alone.
void TOverlayDrawer::Blit(uint8_t* dest, bool mark, int32_t x, int32_t y, const uint8_t* data, int32_t size,
                          bool offsets) {
  const patchview_t p{data, size};
  if (!data || size < 8) return;
  const int32_t w = p.width();
  // With offsets, x and y name the picture's origin, not its corner: a left offset of 5 moves it 5
  // pixels to the left.
  if (offsets) {
    x -= p.left();
    y -= p.top();
  }
  for (int32_t c = 0; c < w; c++) {
    const int64_t col = int64_t(x) + c;
    if (col < 0 || col >= OVERLAY_WIDTH) continue;
    int32_t at = p.column(c);
    if (at < 0) continue;
    int32_t prevdelta = -1, row = 0;
    bool relative = false;
    while (at < size && data[at] != 255) {
      // A post is a start row, a length, one unused byte, the pixels and another unused byte; 255
      // ends the column. The checks against size stop at a post that would run past the lump.
      if (at + 2 >= size) break;
      const int32_t delta = data[at], len = data[at + 1];
      // A start row is one byte, so tall pictures count rows from the previous post once a value
      // does not rise. Starts of 0, 200 and 100 give the rows 0, 200 and 300, and the rest of the
      // column stays relative.
      if (!relative && delta <= prevdelta) relative = true;
      row = relative ? row + delta : delta;
      prevdelta = delta;
      const int32_t pix = at + 3;
      if (pix + len > size) break;
      const int64_t top = int64_t(y) + row, bottom = top + len - 1;
      const bool firstin = top >= 0 && top < OVERLAY_HEIGHT, lastin = bottom >= 0 && bottom < OVERLAY_HEIGHT;
      if (len > 0 && (firstin || lastin)) {
        for (int32_t i = 0; i < len; i++) {
          const int64_t r = top + i;
          if (r < 0 || r >= OVERLAY_HEIGHT) continue;
          const int32_t idx = int32_t(col + OVERLAY_WIDTH * r);
          dest[idx] = data[pix + i];
          if (mark) Mark(idx);
        }
      }
      at = pix + len + 1;
    }
  }
}

void TOverlayDrawer::DrawPatchData(int32_t x, int32_t y, const uint8_t* patch, int32_t size) {
  Blit(picture.data(), true, x, y, patch, size, true);
}

// Blits the picture unscaled onto scratch and samples it from there. The end coordinates are not
// painted: x 10 to 20 fills columns 10 to 19, and x 20 to 10 fills 20 down to 11, which mirrors
// the picture.
void TOverlayDrawer::DrawPatchStretchedData(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const uint8_t* patch,
                                            int32_t size) {
  if (x1 == x2 || y1 == y2 || !patch || size < 8) return;
  const patchview_t p{patch, size};
  const int32_t w = p.width(), h = p.height();
  Blit(scratch.data(), false, 0, 0, patch, size, false);
  const int64_t spanx = int64_t(x2) - x1, spany = int64_t(y2) - y1;
  // Source pixels per target pixel in 16.16 fixed point. For a width of 64 over 128 columns sx is
  // 32768, so column offset 5 reads source column 163840 >> 16 = 2.
  const int64_t sx = std::abs(int64_t(w) * 65536 / spanx), sy = std::abs(int64_t(h) * 65536 / spany);
  const int64_t stepx = spanx > 0 ? 1 : -1, stepy = spany > 0 ? 1 : -1;
  // Row offsets k in 0..|spany|-1 land on y1 + stepy * k; only those on the
  // picture are visited (likewise the columns).
  auto range = [](int64_t start, int64_t step, int64_t count, int64_t limit, int64_t& lo, int64_t& hi) {
    lo = step > 0 ? -start : start - limit;
    hi = step > 0 ? limit - start : start;
    lo = std::max<int64_t>(lo, 0);
    hi = std::min(hi, count - 1);
  };
  int64_t rlo, rhi, clo, chi;
  range(y1, stepy, std::abs(spany), OVERLAY_HEIGHT - 1, rlo, rhi);
  range(x1, stepx, std::abs(spanx), OVERLAY_WIDTH - 1, clo, chi);
  for (int64_t k = rlo; k <= rhi; k++) {
    const int64_t ty = (k * sy) >> 16;
    if (ty >= OVERLAY_HEIGHT) continue;
    const int64_t row = y1 + stepy * k;
    for (int64_t j = clo; j <= chi; j++) {
      const int64_t tx = (j * sx) >> 16;
      if (tx >= OVERLAY_WIDTH) continue;
      const uint8_t texel = scratch[size_t(tx + OVERLAY_WIDTH * ty)];
      if (texel) picture[size_t(x1 + stepx * j + OVERLAY_WIDTH * row)] = texel;
    }
  }
  // These two marks bracket the target area. They may take in pixels that were not painted, but
  // must not miss one that was, or ClearBuffer would leave it behind.
  Mark(Clamp(int64_t(std::min(x1, x2)) + OVERLAY_WIDTH * int64_t(Clamp(std::min(y1, y2), 0, OVERLAY_HEIGHT - 1)), 0,
             OVERLAY_SIZE - 1));
  Mark(Clamp(int64_t(Clamp(std::max(x1, x2), 0, OVERLAY_WIDTH - 1)) +
                 OVERLAY_WIDTH * int64_t(Clamp(std::max(y1, y2), 0, OVERLAY_HEIGHT - 1)),
             0, OVERLAY_SIZE - 1));
  // Scratch has to be blank again for the next stretched picture, whose gaps would otherwise show
  // this one.
  const int32_t cw = std::min(std::max(w, 0), OVERLAY_WIDTH), ch = std::min(std::max(h, 0), OVERLAY_HEIGHT);
  for (int32_t r = 0; r < ch; r++) std::memset(scratch.data() + OVERLAY_WIDTH * r, 0, size_t(cw));
}

void TOverlayDrawer::DrawTextData(std::string_view text, int32_t alignment, int32_t x, int32_t y) {
  hufont_t font = hu_fonts[fnt_SFNTE];
  const int32_t* sizes = hu_fontsizes[fnt_SFNTE];
  auto glyph = [&](uint8_t c) -> int32_t { return c >= HU_FONTSTART && c <= 127 && font[c - HU_FONTSTART] ? c - HU_FONTSTART : -1; };
  int32_t width = 0;
  for (char ch : text) {
    const int32_t g = glyph(uint8_t(ch));
    // Has to use the same advances as the drawing loop, or aligned text would shift. Two glyphs 7
    // wide make 16, so centred on x 160 they start at 152.
    width += g < 0 ? 4 : font[g]->width + 1;
  }
  if (alignment == 1)
    x -= width;
  else if (alignment == 2)
    x -= width / 2;
  for (char ch : text) {
    const int32_t g = glyph(uint8_t(ch));
    if (g < 0) {
      x += 4;
      continue;
    }
    DrawPatchData(x, y, reinterpret_cast<const uint8_t*>(font[g]), sizes[g]);
    x += font[g]->width + 1;
  }
}

// Relies on Refresh having put the colour of a shape into colors[0] just before the call.
void TOverlayDrawer::DrawDrawer(int32_t i) {
  const overlayitem_t& item = items[size_t(i)];
  const uint8_t color = colors[0];
  switch (item.kind) {
    case ok_text: DrawTextData(ItemText(item), item.param, item.x, item.y); break;
    case ok_patch:
    case ok_stretched: {
      if (item.param < 0 || item.param >= W_NumLumps()) break;
      const uint8_t* data = static_cast<const uint8_t*>(W_CacheLumpNum(item.param, ZT_STATIC));
      const int32_t size = W_LumpLength(item.param);
      if (item.kind == ok_patch)
        DrawPatchData(item.x, item.y, data, size);
      else
        DrawPatchStretchedData(item.x, item.y, item.x2, item.y2, data, size);
      break;
    }
    case ok_pixel: PutPixel(item.x, item.y, color); break;
    case ok_rect: FillRect(item.x, item.y, item.x2, item.y2, color); break;
    case ok_line: PutLine(item.x, item.y, item.x2, item.y2, color); break;
    default: PrintText(FormatText("TOverlayDrawer.DrawDrawer(): Unknown drawer type \"%d\"\r\n", item.kind));
  }
}

void TOverlayDrawer::Refresh() {
  ClearBuffer();
  const uint32_t* pal = palettergb ? palettergb : basepalette32;
  int32_t drawn = 0;
  for (size_t i = 0; i < items.size(); i++) {
    overlayitem_t& item = items[i];
    if (item.expiry < leveltime) {
      // Expired items are flagged here and removed after the loop, so the indexes passed to
      // DrawDrawer stay valid.
      item.kind = ok_expired;
      continue;
    }
    if (item.kind == ok_pixel || item.kind == ok_rect || item.kind == ok_line) {
      const uint32_t rgb = uint32_t(item.param & 255) << 16 | uint32_t(item.green & 255) << 8 | uint32_t(item.blue & 255);
      colors[0] = uint8_t(V_FindNearestColor(pal, rgb, 0, 255));
    }
    DrawDrawer(int32_t(i));
    drawn++;
  }
  items.erase(std::remove_if(items.begin(), items.end(), [](const overlayitem_t& it) { return it.kind == ok_expired; }),
              items.end());
  drawnchanged = drawn != lastdrawn;
  if (drawnchanged) borderrebuildneeded = true;
  lastdrawn = drawn;
}

// Screen indexes grow with overlay indexes, so the first screen pixel of low and the last one of
// high enclose the rest. On a 640 x 400 screen overlay pixels 0 to 1 give the span 0 to 643.
bool TOverlayDrawer::ScreenSpan(int32_t low, int32_t high, int32_t& first, int32_t& last) const {
  if (screenwidth <= 0 || low > high) return false;
  // Overlay pixels that no screen pixel shows are passed over.
  while (low <= high && firstscreen[size_t(low)] == NOSCREEN) low++;
  while (high >= low && firstscreen[size_t(high)] == NOSCREEN) high--;
  if (low > high) return false;
  first = firstscreen[size_t(low)];
  last = lastscreen[size_t(high)];
  return first <= last;
}

void TOverlayDrawer::ScreenPass(int32_t first, int32_t last, uint8_t* dest8, uint32_t* dest32, int32_t pitch) const {
  // Four transparent bytes skip four screen pixels, within one screen row
  // and only while screen pixels do not step over overlay pixels.
  const bool skip = screenwidth >= OVERLAY_WIDTH;
  int32_t i = first;
  while (i <= last) {
    const int32_t m = screenmap[size_t(i)];
    const uint8_t* o = picture.data() + m;
    if (skip && (o[0] | o[1] | o[2] | o[3]) == 0) {
      // The jump stops at the row's end, as the next row starts at another overlay pixel: with a
      // width of 640, i = 638 goes on to 640, not 642.
      const int32_t rowend = (i / screenwidth + 1) * screenwidth;
      i = std::min(i + 4, rowend);
      continue;
    }
    if (o[0]) {
      // The 8-bit screen is written by plain index, while 32-bit rows may be longer than the
      // screen is wide: at width 640 and pitch 656, i = 1283 lands on 2 * 656 + 3 = 1315.
      if (dest8)
        dest8[i] = o[0];
      else
        dest32[size_t(i / screenwidth) * size_t(pitch) + size_t(i % screenwidth)] = basepalette32[o[0]];
    }
    i++;
  }
}

namespace {

// The arguments of one pool job. The records live on the stack of ScreenPassParts, so the jobs
// must be done before it returns.
struct overlaypart_t {
  const TOverlayDrawer* drawer;
  int32_t low, high;
  uint8_t* dest8;
  uint32_t* dest32;
  int32_t pitch;
};

int32_t OverlayPartJob(void* parm) {
  const overlaypart_t* part = static_cast<const overlaypart_t*>(parm);
  part->drawer->ScreenPass(part->low, part->high, part->dest8, part->dest32, part->pitch);
  return 0;
}

}  // namespace

void TOverlayDrawer::ScreenPassParts(uint8_t* dest8, uint32_t* dest32, int32_t pitch, int32_t parts) const {
  int32_t first, last;
  if (!ScreenSpan(dirtylow, dirtyhigh, first, last)) return;
  if (parts < 2) {
    ScreenPass(first, last, dest8, dest32, pitch);
    return;
  }
  // The parts cut the screen span, so that no two write the same pixel
  // (the screen pixels of neighbouring overlay pixels interleave row by row).
  parts = std::min(parts, 17);
  overlaypart_t list[17];
  // From 0 to 100 in 3 parts, len is 33 and the parts are 0 to 33, 34 to 66 and 67 to 100. The
  // last part takes the remainder, and a part with lo above hi does nothing.
  const int32_t len = (last - first) / parts;
  for (int32_t k = 0; k < parts; k++) {
    const int32_t lo = first + k * len + (k > 0 ? 1 : 0);
    const int32_t hi = k == parts - 1 ? last : first + (k + 1) * len;
    list[k] = {this, lo, hi, dest8, dest32, pitch};
  }
  threadfunc_t f[17] = {};
  void* p[17] = {};
  for (int32_t k = 0; k < parts; k++) {
    f[k] = OverlayPartJob;
    p[k] = &list[k];
  }
  MT_Execute(f[0], p[0], f[1], p[1], f[2], p[2], f[3], p[3], f[4], p[4], f[5], p[5], f[6], p[6], f[7], p[7], f[8],
             p[8], f[9], p[9], f[10], p[10], f[11], p[11], f[12], p[12], f[13], p[13], f[14], p[14], f[15], p[15],
             f[16], p[16]);
}

void TOverlayDrawer::LayOver(bool truecolor) {
  // Nothing is left behind by returning before the refresh: the list gets empty in Refresh, Clear
  // or LoadFromBuffer, and these wipe the picture too.
  if (items.empty()) return;
  if (newtic) Refresh();
  if (dirtyhigh < dirtylow) return;
  // The map must fit the current screen before the pass uses it. The picture needs no repainting,
  // as its size is fixed.
  if (screenwidth != V_GetScreenWidth(0) || screenheight != V_GetScreenHeight(0)) ResizeBuffer();
  uint8_t* dest8 = truecolor ? nullptr : screens[0].data;
  uint32_t* dest32 = truecolor ? screen32 : nullptr;
  int32_t pitch = screenpitch32 > 0 ? screenpitch32 / 4 : screenwidth;
  // When set, this hook replaces the target, and the output is 32-bit whatever truecolor says.
  if (screenvariant.overlayscreen32) {
    dest8 = nullptr;
    dest32 = screenvariant.overlayscreen32(pitch);
  }
  if (!dest8 && !dest32) return;
  int32_t parts = 1;
  // The lower bound of 2 makes ScreenPassParts take the pool even when one processor is reported.
  if (usemultithread && MT_PoolActive() && dirtyhigh - dirtylow > OVERLAY_POOLTHRESHOLD)
    parts = std::clamp(I_GetNumCPUs(), 2, 17);
  ScreenPassParts(dest8, dest32, pitch, parts);
}

void TOverlayDrawer::DrawToScreen8() { LayOver(false); }
void TOverlayDrawer::DrawToScreen32() { LayOver(true); }

namespace {

bool OverlayAllowed() {
  if (gamestate == gs_level) return true;
  PrintText("Overlay drawer is available only when playing the game\r\n");
  return false;
}

// The first word of the text and the rest after the blanks that follow it.
std::string NextWord(std::string& rest) {
  // Consumes what it returns: "10 20 two words" gives "10", then "20", and leaves "two words" for
  // the message.
  size_t i = 0;
  while (i < rest.size() && rest[i] == ' ') i++;
  size_t j = i;
  while (j < rest.size() && rest[j] != ' ') j++;
  std::string word = rest.substr(i, j - i);
  while (j < rest.size() && rest[j] == ' ') j++;
  rest.erase(0, j);
  return word;
}

// The ticks argument; false (with the message) when it is negative or not a
// number.
bool Ticks(const std::string& parm, int32_t& ticks) {
  // The default of -1 sends text that is not a number down the same path as a negative one; 0 is
  // accepted and lasts for the current level time.
  ticks = TextToIntDef(parm, -1);
  if (ticks >= 0) return true;
  PrintText("Ticks must be a positive number\r\n");
  return false;
}

void TextCommand(const std::string& parm1, const std::string& parm2, const char* usage, int32_t alignment) {
  if (!OverlayAllowed()) return;
  if (parm1.empty()) {
    PrintText(usage);
    return;
  }
  int32_t ticks;
  if (!Ticks(parm1, ticks)) return;
  std::string rest = parm2;
  const int32_t x = TextToIntDef(NextWord(rest), -1);
  const int32_t y = TextToIntDef(NextWord(rest), -1);
  overlaydrawer->DrawText(ticks, rest, alignment, x, y);
}

void Cmd_textleft(const std::string& a, const std::string& b) {
  TextCommand(a, b, "overlaydrawtextleft [ticks] [x] [y] [message]\r\n", 0);
}
void Cmd_textright(const std::string& a, const std::string& b) {
  TextCommand(a, b, "overlaydrawtextright [ticks] [x] [y] [message]\r\n", 1);
}
void Cmd_textcenter(const std::string& a, const std::string& b) {
  TextCommand(a, b, "overlaydrawtextcenter [ticks] [x] [y] [message]\r\n", 2);
}

void Cmd_putpixel(const std::string& parm1, const std::string& parm2) {
  if (!OverlayAllowed()) return;
  if (parm1.empty()) {
    PrintText("overlayputpixel [ticks] [x] [y] [red] [green] [blue]\r\n");
    return;
  }
  int32_t ticks;
  if (!Ticks(parm1, ticks)) return;
  std::string rest = parm2;
  const int32_t x = TextToIntDef(NextWord(rest), -1);
  const int32_t y = TextToIntDef(NextWord(rest), -1);
  // The declarators are evaluated from left to right, so the words are taken as red, green and
  // blue. The casts below keep the low 8 bits: 256 becomes 0.
  const int32_t r = TextToIntDef(NextWord(rest), 0), g = TextToIntDef(NextWord(rest), 0),
                b = TextToIntDef(NextWord(rest), 0);
  overlaydrawer->DrawPixel(ticks, uint8_t(r), uint8_t(g), uint8_t(b), x, y);
}

// The rectangle and line commands: four coordinates and a colour through
// the tokenizer.
void ShapeCommand(const std::string& parm1, const std::string& parm2, const char* usage, bool line) {
  if (!OverlayAllowed()) return;
  if (parm1.empty() || parm2.empty()) {
    PrintText(usage);
    return;
  }
  int32_t ticks;
  if (!Ticks(parm1, ticks)) return;
  TScriptEngine sc(parm2);
  // Numbers that cannot be read stay 0. The coordinates come first and the colour last, while
  // DrawLine and DrawRect take the colour first.
  int32_t v[7] = {0, 0, 0, 0, 0, 0, 0};
  for (int32_t& n : v)
    if (sc.GetInteger()) n = sc.Number;
  if (line)
    overlaydrawer->DrawLine(ticks, uint8_t(v[4]), uint8_t(v[5]), uint8_t(v[6]), v[0], v[1], v[2], v[3]);
  else
    overlaydrawer->DrawRect(ticks, uint8_t(v[4]), uint8_t(v[5]), uint8_t(v[6]), v[0], v[1], v[2], v[3]);
}

void Cmd_rect(const std::string& a, const std::string& b) {
  ShapeCommand(a, b, "overlaydrawrect [ticks] [x1] [y1] [x2] [y2] [red] [green] [blue]\r\n", false);
}
void Cmd_line(const std::string& a, const std::string& b) {
  ShapeCommand(a, b, "overlaydrawline [ticks] [x1] [y1] [x2] [y2] [red] [green] [blue]\r\n", true);
}

void PatchCommand(const std::string& parm1, const std::string& parm2, const char* usage, int32_t coords) {
  if (!OverlayAllowed()) return;
  if (parm1.empty() || parm2.empty()) {
    PrintText(usage);
    return;
  }
  int32_t ticks;
  if (!Ticks(parm1, ticks)) return;
  TScriptEngine sc(parm2);
  int32_t v[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i < coords; i++)
    if (sc.GetInteger()) v[i] = sc.Number;
  const std::string name = sc.GetString() ? sc.CurrentToken() : "";
  if (coords == 2)
    overlaydrawer->DrawPatch(ticks, name, v[0], v[1]);
  else
    overlaydrawer->DrawPatchStretched(ticks, name, v[0], v[1], v[2], v[3]);
}

void Cmd_patch(const std::string& a, const std::string& b) {
  PatchCommand(a, b, "overlaydrawpatch [ticks] [x] [y] [patch]\r\n", 2);
}
void Cmd_patchstretched(const std::string& a, const std::string& b) {
  PatchCommand(a, b, "overlaydrawpatchstretched [ticks] [x1] [y1] [x2] [y2] [patch]\r\n", 4);
}

}  // namespace

// The drawer is made before the commands are added because their handlers use the pointer without
// a test. A second call keeps the existing drawer and its items.
void PS_InitOverlay() {
  if (!overlaydrawer) overlaydrawer = new TOverlayDrawer();
  C_AddCmd("overlaydrawtextleft", Cmd_textleft);
  C_AddCmd("overlaydrawtextright", Cmd_textright);
  C_AddCmd("overlaydrawtextcenter", Cmd_textcenter);
  C_AddCmd("overlaydrawpixel, overlayputpixel", Cmd_putpixel);
  C_AddCmd("overlaydrawrect", Cmd_rect);
  C_AddCmd("overlaydrawline", Cmd_line);
  C_AddCmd("overlaydrawpatch", Cmd_patch);
  C_AddCmd("overlaydrawpatchstretched", Cmd_patchstretched);
}

void PS_ShutDownOverlay() {
  delete overlaydrawer;
  // The null pointer makes PS_OverlayDraw return early and lets PS_InitOverlay build a new drawer.
  overlaydrawer = nullptr;
}

void PS_OverlayDraw() {
  if (!overlaydrawer || gamestate != gs_level) return;
  if (videomode32 || screenvariant.overlayscreen32)
    overlaydrawer->DrawToScreen32();
  else
    overlaydrawer->DrawToScreen8();
}
