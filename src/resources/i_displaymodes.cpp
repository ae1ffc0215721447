/*
 * Keeps a sorted list of display modes without duplicate sizes and picks the display size from it.
 * Enumeration fills the list through a replaceable source function, and the searches then scan it
 * by index, so an index holds only until the list is next rebuilt or cleared. Selection reads the
 * requested soft_ screen size and writes displaywidth and displayheight.
 */
#include "resources/i_displaymodes.h"

#include <algorithm>
#include <cmath>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "resources/i_video.h"

std::vector<videomode_t> displaymodes;
bool (*I_DisplayModeSource)(int32_t index, videomode_t& mode) = I_VideoGetDisplayMode;

namespace {

int32_t AddModes(int32_t minw, int32_t minh, bool exact32) {
  int32_t added = 0;
  videomode_t m;
  for (int32_t i = 0; I_DisplayModeSource(i, m); i++) {
    if (m.width < minw || m.width > 4096 || m.height < minh || m.height > 3072) continue;
    if (exact32 ? m.bpp != 32 : m.bpp < 16) continue;
    // Depth is not compared, so the first accepted mode of a size wins and repeats do not count as
    // added.
    if (I_DisplayModeExists(m.width, m.height)) continue;
    displaymodes.push_back(m);
    added++;
  }
  return added;
}

}  // namespace

void I_EnumDisplayModes() {
  I_ClearDisplayModes();
  // The second pass, with 16 bits or more from 640x400 up, runs only when the first found no
  // 32-bit mode; the fixed pair keeps the list from being empty.
  if (AddModes(320, 200, true) == 0 && AddModes(640, 400, false) == 0)
    displaymodes = {{320, 200, 32}, {640, 400, 32}};
  std::stable_sort(displaymodes.begin(), displaymodes.end(), [](const videomode_t& a, const videomode_t& b) {
    // Width decides and height breaks ties: with heights up to 3072 the fraction stays below
    // 0.0031, less than one step of width.
    return a.width + a.height / 1000000.0 < b.width + b.height / 1000000.0;
  });
}

void I_ClearDisplayModes() {
  displaymodes.clear();
  displaymodes.shrink_to_fit();
}

int32_t I_NumDisplayModes() { return int32_t(displaymodes.size()); }

int32_t I_FindDisplayMode(int32_t width, int32_t height) {
  for (size_t i = 0; i < displaymodes.size(); i++)
    if (displaymodes[i].width == width && displaymodes[i].height == height) return int32_t(i);
  return -1;
}

bool I_DisplayModeExists(int32_t width, int32_t height) { return I_FindDisplayMode(width, height) >= 0; }

int32_t I_NearestDisplayMode(int32_t width, int32_t height) {
  int32_t exact = I_FindDisplayMode(width, height);
  if (exact >= 0) return exact;
  return I_NearestDisplayModeExcept(width, height, -1);
}

int32_t I_NearestDisplayModeExcept(int32_t width, int32_t height, int32_t except) {
  int32_t best = -1;
  double bestdist = 0;
  for (size_t i = 0; i < displaymodes.size(); i++) {
    if (int32_t(i) == except) continue;
    double dx = double(displaymodes[i].width) - width, dy = double(displaymodes[i].height) - height;
    double dist = std::sqrt(dx * dx + dy * dy);
    // Each dimension larger than requested costs 50 extra. For 700x500, 640x480 scores about 63
    // and 720x512 about 23 + 100, so the smaller mode wins. On a tie the earlier entry stays.
    if (displaymodes[i].width > width) dist += 50;
    if (displaymodes[i].height > height) dist += 50;
    if (best < 0 || dist < bestdist) {
      best = int32_t(i);
      bestdist = dist;
    }
  }
  return best;
}

void I_SelectDisplayMode(int32_t mode) {
  if (mode == 0) {
    displaywidth = desktopwidth;
    displayheight = desktopheight;
    return;
  }
  // A framed window changes no display mode: its client area is the size
  // asked for (the caller keeps it inside the desktop).
  if (mode == 2 && soft_screenwidth > 0 && soft_screenheight > 0) {
    displaywidth = soft_screenwidth;
    displayheight = soft_screenheight;
    return;
  }
  int32_t i = I_NearestDisplayMode(soft_screenwidth, soft_screenheight);
  if (i >= 0) {
    displaywidth = displaymodes[size_t(i)].width;
    displayheight = displaymodes[size_t(i)].height;
    return;
  }
  // Reached only when the list is empty, as any entry would have given an index.
  I_VideoDesktopSize(displaywidth, displayheight);
}
