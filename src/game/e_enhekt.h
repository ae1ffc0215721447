// The end text screen shown when the player quits: the ENDTEXT lump, a
// text-mode screen of 80 x 25 cells drawn with the DOSFONT bitmap font and
// the 16 text-mode colours, with blinking cells. A key released after the
// first 17 tics, or 350 tics without one, ends the program.
#pragma once

#include <cstdint>

#include "Base/d_event.h"

constexpr int32_t ENDTEXT_COLUMNS = 80;
constexpr int32_t ENDTEXT_ROWS = 25;
constexpr int32_t ENDTEXT_SIZE = ENDTEXT_COLUMNS * ENDTEXT_ROWS * 2;  // 4000 bytes
constexpr int32_t DOSFONT_SIZE = 128 * 128;                           // 16384 bytes
constexpr int32_t ENDSCREEN_WIDTH = ENDTEXT_COLUMNS * 8;              // 640
constexpr int32_t ENDSCREEN_HEIGHT = ENDTEXT_ROWS * 8;                // 200
constexpr int32_t ENDSCREEN_TICS = 350;

// The tic counter: 0 while the end screen is not shown, 1 when it starts.
extern int32_t endscreentics;
// The 16 text-mode colours as palette indexes.
extern uint8_t endscreencolors[16];
// What ends the program: the orderly quit (tests put their own here).
extern void (*E_QuitRoutine)();

void E_Init();
void E_DrawEndScreen();
void E_Ticker();
bool E_Responder(const event_t& ev);
void E_ShutDown();

// The 640 x 200 picture of palette indexes as last built (null before
// E_Init).
const uint8_t* E_Picture();
// Builds the picture from the 4000 bytes of ENDTEXT (null: every cell
// empty) and the 16384 bytes of the font, the blinking cells shown or not.
void E_BuildPicture(uint8_t* picture, const uint8_t* text, const uint8_t* font, const uint8_t* colors, bool blinkon);
// Whether blinking cells show in the current tic.
bool E_BlinkOn();
