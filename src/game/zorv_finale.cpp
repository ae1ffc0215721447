/*
 * Plays the ending as pictures, then an animation, then the return to the title loop, with step
 * holding the current stage. ZORV_StartFinale sets the first stage and ZORV_FinaleNextStep makes
 * the moves, driven by key presses in the responder. During the animation the ticker decodes
 * frames into two textures and the drawer picks one by newtic, so decoding follows the game tics
 * and not the drawing.
 */
#include "game/zorv_finale.h"
#include "game/g_screenvariant.h"

#include <cstring>
#include <vector>

#include "Base/d_pelkor_lists.h"
#include "Base/m_defaults.h"
#include "game/am_map.h"
#include "game/d_loop.h"
#include "game/d_net.h"
#include "game/flc_lib.h"
#include "game/g_game.h"
#include "game/zorv_screenlist.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/t_main.h"
#include "resources/v_pictures.h"
#include "resources/v_video.h"
#include "resources/zorv_files.h"
#include "sound/s_music.h"

namespace {

constexpr int32_t MUSIC_VICTOR = 40;

TKNumberList* pictures = nullptr;
int32_t step = FINALE_PICTURES;
int32_t lasttic = 0;
bool finished = false;
bool saved32 = false;
TFLIFile* player = nullptr;
TTexture* textures[2] = {nullptr, nullptr};

TTexture* NewTexture() {
  auto* t = new TTexture();
  t->SetBytesPerPixel(4);
  t->SetWidth(FLI_WIDTH);
  t->SetHeight(FLI_HEIGHT);
  return t;
}

// The player's current frame into a texture.
void FrameInto(TTexture* t) {
  static std::vector<uint32_t> pixels(FLI_PIXELS);
  // When no frame can be read, the texture keeps its former picture.
  if (!player->GetFrame(player->framecounter, pixels.data())) return;
  for (int32_t y = 0; y < FLI_HEIGHT; y++) t->WritePixels(0, y, 32, pixels.data() + y * FLI_WIDTH, FLI_WIDTH);
}

}  // namespace

// Gives the frame the ticker stops at. Two lengths stop short of their end; any other runs to its
// last frame, so 100 frames hold at 99.
int32_t ZORV_FinaleLastFrame(int32_t framecount) {
  if (framecount == 4116) return 4094;
  if (framecount == 959) return 957;
  return framecount - 1;
}

void ZORV_InitFinale() {
  if (!pictures) pictures = new TKNumberList;
  if (!player) player = new TFLIFile;
  for (TTexture*& t : textures)
    if (!t) t = NewTexture();
}

void ZORV_ShutDownFinale() {
  delete pictures;
  pictures = nullptr;
  delete player;
  player = nullptr;
  for (TTexture*& t : textures) {
    delete t;
    t = nullptr;
  }
}

void ZORV_FinaleClearScreen() {
  if (screenvariant.finaleclearscreen) {
    screenvariant.finaleclearscreen();
    return;
  }
  const size_t pixels = size_t(V_GetScreenWidth(0)) * size_t(V_GetScreenHeight(0));
  if (videomode32) {
    if (screen32) std::memset(screen32, 0, pixels * 4);
  } else if (screens[0].data) {
    std::memset(screens[0].data, 0, pixels);
  }
}

void ZORV_StartFinale() {
  ZORV_InitFinale();
  gameaction = ga_nothing;
  gamestate = gs_finale;
  viewactive = false;
  automapstate = 0;
  pictures->Clear();
  S_ChangeMusic(MUSIC_VICTOR, true);
  ZORV_FindScreenPictures(*pictures, 'B', gameepisode, gamemap);
  step = FINALE_PICTURES;
  // The list is already empty here, so this call goes straight on to the animation.
  if (pictures->Count() == 0) ZORV_FinaleNextStep();
}

void ZORV_FinaleNextStep() {
  ZORV_InitFinale();
  lasttic = gametic;
  if (step == FINALE_PICTURES) {
    if (pictures->Count() > 0) pictures->Delete(0);
    if (pictures->Count() > 0) return;
    finished = false;
    player->SetFliFile(ZORV_FindFile("ENDOVER.FLC"));
    step = FINALE_ANIMATION;
    if (!screenvariant.finalekeepscolourmode) {
      // The drawer stretches the frames into screen32, so 32-bit colour is forced for the
      // animation and the former mode is kept in saved32.
      saved32 = videomode32;
      videomode32 = true;
    }
  } else if (step == FINALE_ANIMATION) {
    // The mode goes back before the clearing, because ZORV_FinaleClearScreen picks its buffer by
    // videomode32.
    if (!screenvariant.finalekeepscolourmode) videomode32 = saved32;
    ZORV_FinaleClearScreen();
    finished = true;
    step = FINALE_DONE;
    D_RestartTitleLoop();
  }
}

bool ZORV_FinaleResponder(const event_t& ev) {
  switch (step) {
    case FINALE_PICTURES:
      if (ev.type != ev_keydown) return false;
      ZORV_FinaleNextStep();
      return true;
    case FINALE_ANIMATION:
      // Keys in the first ten tics are swallowed without effect, so a quick second press after the
      // last picture does not skip the animation.
      if (ev.type == ev_keydown && gametic - lasttic > 10) ZORV_FinaleNextStep();
      return true;
    default: return false;
  }
}

void ZORV_FinaleTicker() {
  if (step == FINALE_DONE) {
    D_RestartTitleLoop();
    return;
  }
  if (step != FINALE_ANIMATION || !player) return;
  const int32_t count = player->framecount;
  if (player->framecounter >= ZORV_FinaleLastFrame(count)) return;  // held until a key press
  // This length plays two frames a tic, one per texture, and the drawer shows the first when
  // newtic is set and the second otherwise.
  if (count == 4116) {
    player->NextFrame();
    FrameInto(textures[0]);
    player->NextFrame();
    FrameInto(textures[1]);
    return;
  }
  // A 959-frame animation advances on odd tics only, half the pace of the other lengths handled
  // here. Both textures get the same frame, so the drawer's choice makes no difference.
  if (count != 959 || (gametic & 1)) player->NextFrame();
  FrameInto(textures[0]);
  FrameInto(textures[1]);
}

void ZORV_FinaleDrawer() {
  switch (step) {
    case FINALE_PICTURES:
      if (pictures && pictures->Count() > 0) {
        V_DrawBackgroundPatchNum(pictures->Get(0));
        V_CopyRect(0, 0, SCREEN_BACKGROUND, 320, 200, 0, 0, 0, true);
        V_PillarboxScreen();
      }
      break;
    case FINALE_ANIMATION:
      if (finished) break;
      V_DrawTextureStretched32(textures[newtic ? 0 : 1], screen32);
      V_PillarboxScreen();
      break;
    default: ZORV_FinaleClearScreen(); break;
  }
}

int32_t ZORV_FinaleStep() { return step; }
int32_t ZORV_FinalePictureCount() { return pictures ? pictures->Count() : 0; }
const TFLIFile* ZORV_FinalePlayer() { return player; }
