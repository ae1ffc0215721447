// The finale after the last level of an episode: the full-screen pictures
// of the finished map (B<map><nn>, episode 1 only), then the end animation
// ENDOVER.FLC in 32-bit colour, held on its last frame until a key press,
// then back to the title loop.
#pragma once

#include <cstdint>

#include "Base/d_event.h"

class TFLIFile;

// Steps: 0 pictures, 1 end animation, 2 done.
constexpr int32_t FINALE_PICTURES = 0;
constexpr int32_t FINALE_ANIMATION = 1;
constexpr int32_t FINALE_DONE = 2;

void ZORV_InitFinale();
void ZORV_ShutDownFinale();
void ZORV_StartFinale();
bool ZORV_FinaleResponder(const event_t& ev);
void ZORV_FinaleTicker();
void ZORV_FinaleDrawer();
void ZORV_FinaleNextStep();
// Zero-fills screen 0, or in 32-bit colour mode the 32-bit frame.
void ZORV_FinaleClearScreen();

int32_t ZORV_FinaleStep();
int32_t ZORV_FinalePictureCount();
// The end animation's player (null before ZORV_InitFinale).
const TFLIFile* ZORV_FinalePlayer();
// The last frame the end animation plays for its frame count.
int32_t ZORV_FinaleLastFrame(int32_t framecount);
