// The screen wipe between two game states: the old picture fades to a dark
// grey and the new one rises from it, over 32 tics. It works on 32-bit
// copies of the frame whatever the colour mode and writes the 32-bit frame.
#pragma once

#include <cstdint>

// The grey both pictures pass through.
constexpr uint32_t WIPE_MIDCOLOR = 0x161616;
// The position falls by this much per tic, from 0x10000 to 0.
constexpr int32_t WIPE_STEP = 2048;

// Capture the frame as the picture to fade from, and the one to fade to.
void Wipe_StartScreen();
void Wipe_EndScreen();
// One step of `tics` tics; true when the wipe has finished (the copies are
// then freed).
bool Wipe_ScreenWipe(int32_t tics);
// The colour of a pixel at a position (0x10000 at the start, 0 at the end).
uint32_t Wipe_FadeColor(uint32_t newcolor, uint32_t oldcolor, int32_t position);
// Pixels first..last-1 of dest faded between the two pictures; `pooled`
// splits them into four quarters run on the worker pool.
void Wipe_FadeScreen(uint32_t* dest, const uint32_t* newpicture, const uint32_t* oldpicture, int32_t pixels,
                     int32_t position, bool pooled);
// The position of the wipe in progress (0x10000 before its first step).
int32_t Wipe_Position();
