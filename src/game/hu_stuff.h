// Heads-up text over the view: the console player's messages (pick-ups,
// cheats, notices and chat), the chat input line, the level title and time
// on the full-screen automap and the frame rate. Owns the bitmap fonts (see
// hu_lib.h) and the chat queue that the tic builder drains.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Base/d_event.h"
#include "game/hu_lib.h"

constexpr int32_t HU_MSGTIMEOUT = 140;
constexpr int32_t HU_CHATQUEUESIZE = 128;
constexpr int32_t HU_FPSREFRESH = 17;
constexpr int32_t HU_CHATKEY = 't';
constexpr int32_t HU_BROADCAST = 5;

// The players' names in the heads-up messages.
extern std::string player_names[4];

extern humsgblock_t hudMessage;
extern hutextline_t hudTitle, hudLevelTime;
extern huinputline_t hudChat;
extern huinputline_t hudChatInput[4];
extern bool messageShown, messageForced, messageKeep, chatActive, hudActive;
extern int32_t messageTics;
extern int32_t chatTarget[4];
extern std::string lastChatText;
extern std::string fpsText;
extern const std::array<uint8_t, 128> hu_shifttable;

// Loads the fonts, clears the frame-time rings, registers "fps" and
// "playermessage".
void HU_Init();
void HU_ShutDown();
// Sets up the widgets for the console player's new body.
void HU_ResetForLevel();
void HU_RunTic();
bool HU_HandleEvent(const event_t& ev);
void HU_Erase();
void HU_Drawer();
// The demo bar: the picture "DEMOTIME" drawn translucent along the bottom
// edge of the view window from its left end, as far as the part of the
// demo already played. HU_DemoBarCopies gives how many copies of a picture
// `picturewidth` wide cover that part (16.16 fraction) of a view `viewwidth`
// wide, both in 320 x 200 layout units.
void HU_DrawDemoProgress();
int32_t HU_DemoBarCopies(int32_t progress, int32_t viewwidth, int32_t picturewidth);

// Once per displayed frame: the time into both frame-time rings.
void HU_RecordFrameTime();
// The same with a given 16.16 time (the frame time seam of the tests).
void HU_RecordFrameTimeAt(int32_t fractime);
void HU_ClearFrameTimes();
int32_t HU_FrameRate();

void HU_PushChatChar(uint8_t c);
// The next character of the chat queue, 0 when it is empty.
uint8_t HU_PopChatChar();
void HU_ClearChatQueue();

std::string HU_LevelTitle();
// "Time: hh:mm:ss" of a level tic count.
std::string HU_LevelTimeText(int32_t tics);
