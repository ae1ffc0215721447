// Changing the screen size while the program runs (requested, then applied
// by the main loop before the next frame), and the 160 x 100 thumbnail of
// the 3D view that the save menu keeps with a saved game.
#pragma once

#include <cstdint>

constexpr int32_t MENUSCREENSHOTWIDTH = 160;
constexpr int32_t MENUSCREENSHOTHEIGHT = 100;
constexpr int32_t MENUSCREENSHOTTAGSIZE = 14;
constexpr int32_t MENUSCREENSHOTSIZE = MENUSCREENSHOTTAGSIZE + MENUSCREENSHOTWIDTH * MENUSCREENSHOTHEIGHT;

// The thumbnail record: "MENUSCREENSHOT", then 100 rows of 160 indices.
extern uint8_t menuscreenshot[MENUSCREENSHOTSIZE];
// Set by the menus when a thumbnail is wanted.
extern bool menuscreenshotrequest;

// The automap's part of a screen-size change, set by the automap at
// start-up: it closes before the screen buffers are rebuilt and opens again
// at the new size afterwards.
extern void (*i_automapclose)();
extern void (*i_automapreopen)();

void I_RequestResolution(int32_t width, int32_t height);
bool I_ResolutionPending();
void I_ApplyPendingResolution();
bool I_ChangeResolution(int32_t width, int32_t height);
bool I_ResetScreenSize(int32_t width, int32_t height);
// The size that a request becomes within the limits.
void I_LimitResolution(int32_t& width, int32_t& height);

void MN_TakeMenuScreenshot();
bool MN_IsMenuScreenshot(const void* buffer);
