/*
 * Fades one captured frame into another through a middle grey. Both captures must be taken before
 * the first Wipe_ScreenWipe call, which is then repeated until it returns true. Each call lowers
 * the shared position and blends every pixel anew from the two untouched copies, so rounding does
 * not build up from step to step.
 */
#include "game/zorv_wipe.h"

#include <vector>

#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "resources/i_video.h"

namespace {

std::vector<uint32_t> startcopy, endcopy;
int32_t position = 0x10000;
bool started = false;

struct fadejob_t {
  uint32_t* dest;
  const uint32_t* newpicture;
  const uint32_t* oldpicture;
  int32_t first, last;
  int32_t position;
};

// (w x d + (0xFFFF - w) x c) >> 16 per channel; w may reach 0x10000.
uint32_t Blend(uint32_t c, uint32_t d, int32_t w) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int32_t cc = int32_t((c >> shift) & 0xFF), dd = int32_t((d >> shift) & 0xFF);
    // The weights add up to 0xFFFF, so ends can land one low: c = 255 with w = 0 gives 254, and w
    // = 0x10000 with d = 0x16 gives 0x15.
    out |= uint32_t(((w * dd + (0xFFFF - w) * cc) >> 16) & 0xFF) << shift;
  }
  return out;
}

void FadeRange(const fadejob_t& j) {
  for (int32_t i = j.first; i < j.last; i++) j.dest[i] = Wipe_FadeColor(j.newpicture[i], j.oldpicture[i], j.position);
}

int32_t FadeJob(void* p) {
  FadeRange(*static_cast<fadejob_t*>(p));
  return 0;
}

int32_t FramePixels() { return soft_screenwidth * soft_screenheight; }

void Capture(std::vector<uint32_t>& copy) {
  const int32_t pixels = FramePixels();
  // A frame without pixels leaves the copy empty, which Wipe_ScreenWipe takes as unusable.
  copy.assign(size_t(pixels > 0 ? pixels : 0), 0);
  if (pixels > 0) I_ReadScreen32(copy.data());
}

}  // namespace

uint32_t Wipe_FadeColor(uint32_t newcolor, uint32_t oldcolor, int32_t p) {
  // The weight of the grey peaks at the middle: p = 0xC000 gives 0x8000, half old and half grey; p
  // = 0x4000 gives the same for the new picture.
  if (p > 0x8000) return Blend(oldcolor, WIPE_MIDCOLOR, 2 * (0x10000 - p));
  return Blend(newcolor, WIPE_MIDCOLOR, 2 * p);
}

void Wipe_FadeScreen(uint32_t* dest, const uint32_t* newpicture, const uint32_t* oldpicture, int32_t pixels,
                     int32_t p, bool pooled) {
  if (!dest || !newpicture || !oldpicture || pixels <= 0) return;
  if (!pooled) {
    FadeRange({dest, newpicture, oldpicture, 0, pixels, p});
    return;
  }
  // The last job takes the remainder: 10 pixels split into 0-1, 2-3, 4-5 and 6-9.
  const int32_t quarter = pixels / 4;
  fadejob_t jobs[4];
  for (int32_t k = 0; k < 4; k++)
    jobs[k] = {dest, newpicture, oldpicture, k * quarter, k == 3 ? pixels : (k + 1) * quarter, p};
  // The jobs live in this stack frame, so all four must have finished when this returns.
  MT_Execute(FadeJob, &jobs[0], &jobs[1], &jobs[2], &jobs[3]);
}

void Wipe_StartScreen() { Capture(startcopy); }

void Wipe_EndScreen() { Capture(endcopy); }

int32_t Wipe_Position() { return position; }

bool Wipe_ScreenWipe(int32_t tics) {
  const int32_t pixels = FramePixels();
  // A copy whose size differs from the present frame would be read out of bounds; the wipe then
  // ends at once.
  const bool usable = screen32 && pixels > 0 && startcopy.size() == size_t(pixels) && endcopy.size() == size_t(pixels);
  if (!started) {
    started = true;
    position = 0x10000;
    if (usable) MT_MemMove(screen32, startcopy.data(), pixels * 4);
  }
  bool done = position == 0 || !usable;
  if (!done) {
    // 64 bits keep a large tic count from overflowing. Three tics from 0x10000 fall by 6144, to
    // 59392.
    const int64_t fall = int64_t(tics > 0 ? tics : 0) * WIPE_STEP;
    position = fall >= position ? 0 : position - int32_t(fall);
    Wipe_FadeScreen(screen32, endcopy.data(), startcopy.data(), pixels, position,
                    usemultithread && MT_PoolActive());
    done = position == 0;
  }
  if (done) {
    // Lets the next wipe start again from 0x10000.
    started = false;
    startcopy.clear();
    startcopy.shrink_to_fit();
    endcopy.clear();
    endcopy.shrink_to_fit();
  }
  return done;
}
