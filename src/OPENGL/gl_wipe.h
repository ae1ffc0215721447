// The OpenGL program's screen wipe: when the game state changes, the old
// frame fades through a dark grey to the new one. The frames are read back
// from OpenGL at the window's size; the fade goes into a picture of
// power-of-two size that the frame display uploads and shows over the
// window while the wipe runs.
#pragma once

#include <cstdint>

namespace glbuild {

// The grey both pictures pass through, and the fall of the level per tic.
constexpr uint32_t WIPE_FADEGREY = 0x161616;
constexpr int32_t WIPE_FADESTEP = 2048;

struct glwipe_t {
  uint32_t* startpicture = nullptr;  // window size, rows top-down
  uint32_t* endpicture = nullptr;
  int32_t picturewidth = 0, pictureheight = 0;  // the window size they were read at
  uint32_t* fade = nullptr;          // texwidth x texheight
  int32_t texwidth = 0, texheight = 0;
  int32_t level = 0x10000;           // 16.16, 1.0 at the start
  bool started = false;
};
extern glwipe_t glwipe;

// Reads the frame now in the OpenGL buffer into width x height pixels, rows
// top-down; the frame display sets it (unset: a read through the function
// table, turned top-down).
extern void (*glwipe_readframe)(uint32_t* pixels, int32_t width, int32_t height);

void Wipe_StartScreen();
void Wipe_EndScreen();
// One step of `tics` tics; true when the wipe has finished.
bool Wipe_ScreenWipe(int32_t tics);
void Wipe_ExitFade();
int32_t Wipe_NextPowerOf2(int32_t n);
void Wipe_InitFade();
// True when the fade has reached its end.
bool Wipe_DoFade(int32_t tics);
uint32_t Wipe_FadeColor(uint32_t endcolor, uint32_t startcolor, int32_t level);
void Wipe_FreeScreens();
// a + (b - a) x weight / 65536 per channel (weight 0 the first, 65536 the
// second); the top byte of the result is 0.
uint32_t Wipe_Interpolate(uint32_t a, uint32_t b, int32_t weight);

}  // namespace glbuild
