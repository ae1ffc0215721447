/*
 * Plays the animations of introfiles one after another through a single player object, then hands
 * over to the title loop. ZORV_StartIntro has to come first: it makes the player and clears done,
 * and while done is set the ticker, the drawer and a key press have no effect. The ticker and the
 * responder both move on through ZORV_NextIntroFile, the one place that ends the intro and puts
 * the saved colour mode back.
 */
#include "game/zorv_intro.h"

#include <vector>

#include "game/d_loop.h"
#include "game/d_net.h"
#include "game/flc_lib.h"
#include "game/g_game.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/t_main.h"
#include "resources/v_pictures.h"
#include "resources/zorv_files.h"
#include "sound/s_music.h"

const char* const introfiles[NUMINTROFILES] = {"LOGO.FLC", "ZORV.FLC", "TIME.FLC"};

namespace {

constexpr int32_t MUSIC_INTROA = 41;
constexpr int32_t MUSIC_E1M5 = 5;

int32_t fileindex = 0;
int32_t starttic = 0;
bool done = true;
bool saved32 = false;
TFLIFile* player = nullptr;

// Opens the file of the index; true when it opened.
bool OpenFile() {
  player->SetFliFile(ZORV_FindFile(introfiles[fileindex]));
  return !player->FileName().empty();
}

}  // namespace

void ZORV_StartIntro() {
  gameaction = ga_nothing;
  gamestate = gs_intro;
  saved32 = videomode32;
  videomode32 = true;
  fileindex = 0;
  starttic = gametic;
  delete player;
  player = new TFLIFile;
  if (OpenFile()) S_ChangeMusic(MUSIC_INTROA, false);
  done = false;
}

void ZORV_NextIntroFile() {
  if (done) return;
  fileindex++;
  starttic = gametic;
  // Past the last file the index stays at NUMINTROFILES, since done stops later calls before they
  // raise it.
  if (fileindex >= NUMINTROFILES) {
    videomode32 = saved32;
    delete player;
    player = nullptr;
    done = true;
    D_RestartTitleLoop();
    return;
  }
  if (OpenFile()) S_ChangeMusic(MUSIC_E1M5, false);
}

bool ZORV_IntroResponder(const event_t& ev) {
  // Tics count from the start of the current file: at 10 a key does nothing, at 11 it skips. The
  // result is true whatever the event.
  if (!done && ev.type == ev_keydown && gametic - starttic > 10) ZORV_NextIntroFile();
  return true;
}

void ZORV_IntroTicker() {
  // Frames advance on odd tics alone, so one frame lasts two tics.
  if (done || !(gametic & 1)) return;
  if (player->framecounter < player->framecount - 1)
    player->NextFrame();
  else
    ZORV_NextIntroFile();
}

void ZORV_IntroDrawer() {
  if (done || !screen32) return;
  TTexture texture;
  texture.SetBytesPerPixel(4);
  texture.SetWidth(FLI_WIDTH);
  texture.SetHeight(FLI_HEIGHT);
  std::vector<uint32_t> pixels(FLI_PIXELS);
  if (player->GetFrame(player->framecounter, pixels.data()))
    for (int32_t y = 0; y < FLI_HEIGHT; y++) texture.WritePixels(0, y, 32, pixels.data() + y * FLI_WIDTH, FLI_WIDTH);
  V_DrawTextureStretched32(&texture, screen32);
  V_PillarboxScreen();
}

int32_t ZORV_IntroFileIndex() { return fileindex; }
bool ZORV_IntroDone() { return done; }
int32_t ZORV_IntroFrame() { return player ? player->framecounter : 0; }
int32_t ZORV_IntroFrameCount() { return player ? player->framecount : 0; }
