/*
 * Steps through a list of picture lumps, the first entry being the one drawn, and hands over to
 * the level by setting gamestate to gs_level once the list runs empty. ZORV_StartBriefing fills
 * the list and clears the key and music state; key presses and the ticker's hold counter both page
 * through ZORV_NextBriefingPicture.
 */
#include "game/zorv_briefing.h"

#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_text.h"
#include "game/g_game.h"
#include "game/zorv_screenlist.h"
#include "resources/v_pictures.h"
#include "resources/v_video.h"
#include "sound/s_music.h"
#include "play/p_levelinfo.h"

namespace {

TKNumberList* pictures = nullptr;
int32_t keytics = 0;
bool keyheld = false;
bool musicstarted = false;

}  // namespace

void ZORV_InitBriefing() {
  if (!pictures) pictures = new TKNumberList;
}

void ZORV_ShutDownBriefing() {
  delete pictures;
  pictures = nullptr;
}

void ZORV_StartBriefing() {
  ZORV_InitBriefing();
  ZORV_FindScreenPictures(*pictures, 'A', gameepisode, gamemap);
  keytics = 0;
  keyheld = false;
  musicstarted = false;
  // A map without pictures goes to the level at once.
  if (pictures->Count() == 0) gamestate = gs_level;
}

void ZORV_NextBriefingPicture() {
  if (pictures && pictures->Count() > 0) pictures->Delete(0);
  if (!pictures || pictures->Count() == 0) gamestate = gs_level;
}

bool ZORV_BriefingResponder(const event_t& ev) {
  if (ev.type == ev_keydown) {
    keyheld = true;
    ZORV_NextBriefingPicture();
    return true;
  }
  if (ev.type == ev_keyup) keyheld = false;
  return false;
}

void ZORV_BriefingTicker() {
  if (!musicstarted) {
    musicstarted = true;
    // The music a music changer chose, else the map's own, as the level
    // starts it.
    if (!P_LevelInfoChangeMusic()) S_ChangeMusic(S_LevelMusicNum(gameepisode, gamemap), true);
  }
  if (keyheld)
    keytics++;
  else
    keytics = 0;
  if (keytics > 34) {
    ZORV_NextBriefingPicture();
    // Set to 31 and not 0, so that four more tics with the key held bring the counter to 35 and
    // the next picture.
    keytics = 31;
  }
}

void ZORV_BriefingDrawer() {
  if (!pictures || pictures->Count() == 0) return;
  V_DrawBackgroundPatchNum(pictures->Get(0));
  V_CopyRect(0, 0, SCREEN_BACKGROUND, 320, 200, 0, 0, 0, true);
  V_PillarboxScreen();
}

int32_t ZORV_BriefingPictureCount() { return pictures ? pictures->Count() : 0; }
