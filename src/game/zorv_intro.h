// The intro at start-up: three FLIC animations in turn (the maker's logo,
// ZORV.FLC, TIME.FLC) at half the tic rate in 32-bit colour, a key press
// more than 10 tics into one skipping to the next; then the title loop.
#pragma once

#include <cstdint>

#include "Base/d_event.h"

constexpr int32_t NUMINTROFILES = 3;
extern const char* const introfiles[NUMINTROFILES];

void ZORV_StartIntro();
bool ZORV_IntroResponder(const event_t& ev);
void ZORV_IntroTicker();
void ZORV_IntroDrawer();
void ZORV_NextIntroFile();

// The file playing (0..2; 3 once done) and whether the intro is done.
int32_t ZORV_IntroFileIndex();
bool ZORV_IntroDone();
// The frame counter and frame count of the file playing (0 once done).
int32_t ZORV_IntroFrame();
int32_t ZORV_IntroFrameCount();
