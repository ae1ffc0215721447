/*
 * Runs the screens between two levels as a counter of stages that moves only forward. Key presses,
 * a held key or the end of a self-ending animation advance it, and each new stage clears the
 * animation state before its own file is loaded. The ticker counts animation tics; the drawer
 * turns them into a frame, and it is also the drawer that rewinds the counter and notes that the
 * end was reached. Drawing goes to a working buffer that keeps its pixels between calls and is
 * then copied to the screen. Passing the last stage tells the game that the intermission is
 * finished.
 */
#include "game/zorv_intermission.h"
#include "game/g_screenvariant.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_text.h"
#include "Base/z_zone.h"
#include "game/anm_info.h"
#include "game/anm_lib.h"
#include "game/g_game.h"
#include "game/hu_lib.h"
#include "game/m_writetext.h"
#include "game/zorv_screenlist.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/v_pictures.h"
#include "resources/v_video.h"
#include "resources/w_wad.h"
#include "resources/zorv_files.h"
#include "sound/s_music.h"

namespace {

constexpr int32_t WI_SCREEN = 5;
constexpr int32_t MUSIC_INTER = 37;

levelstats_t stats;
TKNumberList* pictures = nullptr;
int32_t stage = WI_STAGEPICTURES;
std::string animname;
int32_t animtic = -1;
// WI_NOENDTIC means that no animation is loaded, and the ticker then leaves animtic alone.
int32_t endtic = WI_NOENDTIC;
// Set by the drawer when playback reaches its last frame; the current stage's statistics row waits
// for it.
bool reachedend = false;
bool endsbyitself = false;
int32_t keytics = 0;
bool keyheld = false;
bool musicstarted = false;
int32_t rowsshown = 0;

// The animation file kept open while its stage lasts: each drawing then
// decodes only the frames since the last one, with the same pixels as
// decoding from the first record.
std::unique_ptr<TFile> animfile;
std::unique_ptr<TANMFile> anim;
std::string animopen;

// The decoder goes first because it was built on the open file's pointer.
void CloseAnimation() {
  anim.reset();
  animfile.reset();
  animopen.clear();
}

uint8_t* Screen() { return screens[WI_SCREEN].data; }

void FillBlack() {
  if (Screen()) std::memset(Screen(), nearestblack, 64000);
}

void StartStage() {
  stage++;
  animtic = -1;
  endtic = WI_NOENDTIC;
  animname.clear();
  reachedend = false;
  endsbyitself = false;
  CloseAnimation();
  if (stage == WI_STAGEDONE) G_FinishIntermission();
}

// A missing file moves straight on to the next stage, so with none of the animations present the
// calls nest until the intermission finishes.
void LoadAnimation(const std::string& name) {
  const std::string path = ZORV_FindFile(name);
  if (!FileExists(path)) {
    animname.clear();
    ZORV_NextIntermissionStage();
    return;
  }
  animname = path;
  anminfo_t info;
  ANM_GetInfo(name, info);
  const int64_t tics = info.tics > 0 ? info.tics : 1;
  const int64_t end = tics * (int64_t(ANM_GetFrameCount(path)) - 1);
  // The tic at which the last frame is due: 20 frames of 3 tics give 3 * 19 = 57. The upper clamp
  // stays one below WI_NOENDTIC so that a real end is not taken for "no animation".
  endtic = int32_t(std::clamp<int64_t>(end, 0, WI_NOENDTIC - 1));
}

void DrawAnimationFrame() {
  if (animname.empty() || !Screen()) return;
  if (animopen != animname) {
    CloseAnimation();
    if (!FileExists(animname)) return;
    animfile = std::make_unique<TFile>(animname, fOpenRead);
    if (!animfile->IsOpen()) {
      animfile.reset();
      return;
    }
    anim = std::make_unique<TANMFile>(animfile.get(), animname);
    animopen = animname;
  }
  anminfo_t info;
  ANM_GetInfo(animname, info);
  const int32_t count = anim->FrameCount();
  int32_t maxframe = info.maxframe, tics = info.tics, repeat = info.repeatframe;
  // A last frame outside the file becomes the file's last one, and a repeat frame not before it
  // becomes 0.
  if (maxframe < 0 || maxframe >= count) maxframe = count - 1;
  if (tics <= 0) tics = 1;
  if (repeat < 0 || repeat >= maxframe) repeat = 0;
  int32_t frame = animtic / tics;
  if (frame < 0) {
    animtic = -1;
    frame = 0;
  } else if (frame >= maxframe) {
    // Playback loops by moving the counter back. With 2 tics a frame, last frame 20 and repeat
    // frame 5, tic 40 shows frame 5 and sets animtic to 10.
    frame = repeat;
    animtic = int32_t(std::min<int64_t>(int64_t(tics) * repeat, WI_NOENDTIC - 1));
    reachedend = true;
  }
  anim->GetFrame(frame, Screen());
}

uint8_t Nearest(uint32_t color) {
  return uint8_t(V_FindNearestColor(palettergb ? palettergb : basepalette32, color, 0, 255));
}

void DrawStatistics() {
  DrawAnimationFrame();
  rowsshown = 0;
  static const int32_t rowy[4] = {22, 59, 96, 135};
  const hufont_t font = hu_fonts[fnt_MFNTA];
  const uint8_t colors[4] = {Nearest(0x322500), Nearest(0xCEA732), Nearest(0xAB6E1D), Nearest(0x5F2000)};
  for (int32_t k = 1; k <= 4; k++) {
    // Rows of earlier stages show at once, the current one only after its animation has reached
    // the end: stage 3 starts with rows 1 and 2.
    if (!(k < stage || (k == stage && reachedend))) break;
    rowsshown = k;
    if (!Screen()) continue;
    const std::string text = ZORV_IntermissionRowText(stats, k);
    const int32_t width = M_TextWidth(text, WT_ALIGNRIGHT | WT_UPPERCASE, font);
    const int32_t y = rowy[k - 1];
    // The line runs from column 7 towards the right-aligned text. A text 60 wide gives 93 pixels,
    // columns 7 to 99; the clamp keeps a very wide text from making the length negative.
    const int32_t length = std::clamp(153 - width, 0, 320 - 7);
    for (int32_t r = 0; r < 4; r++) std::memset(Screen() + (y + 9 + r) * 320 + 7, colors[r], size_t(length));
    textpos_t out;
    M_WriteText(165, y + 1, text, out, WI_SCREEN, nullptr, font, WT_ALIGNRIGHT | WT_UPPERCASE);
  }
}

}  // namespace

std::string ZORV_IntermissionTimeText(int32_t tics) {
  if (tics < 0) tics = 0;
  const int32_t seconds = tics / 35 % 60;
  const int32_t minutes = tics / 2100 % 60;
  // 126000 tics are an hour at 35 a second: 130000 tics give 1:01:54.
  if (tics >= 126000) return FormatText("%d:%.2d:%.2d", tics / 126000, minutes, seconds);
  return FormatText("%d:%.2d", minutes, seconds);
}

std::string ZORV_IntermissionRowText(const levelstats_t& s, int32_t row) {
  const int32_t p = s.pnum >= 0 && s.pnum < MAXPLAYERS ? s.pnum : 0;
  const playerstats_t& ps = s.plyr[p];
  switch (row) {
    case 1: return ZORV_IntermissionTimeText(ps.stime);
    case 2: return ZORV_IntermissionTimeText(s.partime);
    // A level without monsters shows "None", which also avoids dividing by zero; the product is
    // 64-bit against overflow.
    case 3: return s.maxkills == 0 ? "None" : FormatText("%d%%", int32_t(int64_t(ps.skills) * 100 / s.maxkills));
    case 4: return FormatText("%d/%d", ps.ssecret, s.maxsecret);
    default: return "";
  }
}

std::string ZORV_ChapterAnimation(int32_t map, bool& byitself) {
  static const char* const chapters[6] = {"CHAP2.ANM", "CHAP3.ANM", "CHAP4.ANM", "TIME.ANM", "CHAP6.ANM", "CHAP7.ANM"};
  byitself = map == 4;
  if (map < 1 || map > 6) return "";
  return chapters[map - 1];
}

void ZORV_InitIntermission() {
  if (!pictures) pictures = new TKNumberList;
}

void ZORV_ShutDownIntermission() {
  CloseAnimation();
  delete pictures;
  pictures = nullptr;
}

void ZORV_StartIntermission(const levelstats_t& s) {
  ZORV_InitIntermission();
  stats = s;
  // The episode and map in the statistics count from 0, the picture names from 1.
  ZORV_FindScreenPictures(*pictures, 'B', stats.epsd + 1, stats.last + 1);
  stage = WI_STAGEPICTURES;
  animtic = -1;
  endtic = WI_NOENDTIC;
  animname.clear();
  reachedend = endsbyitself = false;
  keytics = 0;
  keyheld = false;
  musicstarted = false;
  rowsshown = 0;
  CloseAnimation();
  FillBlack();
  if (pictures->Count() == 0) ZORV_NextIntermissionStage();
}

void ZORV_NextIntermissionStage() {
  switch (stage) {
    case WI_STAGEPICTURES:
      // Drops the picture just shown and stays in this stage while others remain.
      if (pictures && pictures->Count() > 0) pictures->Delete(0);
      if (pictures && pictures->Count() > 0) return;
      StartStage();
      LoadAnimation("PASS1.ANM");
      break;
    case 1:
    case 2:
    case 3:
      StartStage();
      // StartStage has already raised the stage, so leaving stage 1 loads PASS2.ANM.
      LoadAnimation(FormatText("PASS%d.ANM", stage));
      break;
    case 4: {
      StartStage();
      const int32_t map = stats.last + 1;
      // Other episodes pass through the chapter stage at once. In episode 1 a map above 6 stays in
      // it without an animation, so the working buffer keeps its last picture until a key moves
      // on.
      if (stats.epsd + 1 != 1) {
        ZORV_NextIntermissionStage();
      } else if (map <= 6) {
        bool byitself = false;
        const std::string name = ZORV_ChapterAnimation(map, byitself);
        // Set after StartStage, which clears it, and before LoadAnimation, which may already go on
        // to the next stage.
        endsbyitself = byitself;
        if (!name.empty()) LoadAnimation(name);
      }
      break;
    }
    case WI_STAGECHAPTER: StartStage(); break;
    default: G_FinishIntermission(); break;
  }
}

bool ZORV_IntermissionResponder(const event_t& ev) {
  if (ev.type == ev_keydown) {
    keyheld = true;
    ZORV_NextIntermissionStage();
    return true;
  }
  if (ev.type == ev_keyup) keyheld = false;
  return false;
}

void ZORV_IntermissionTicker() {
  keytics++;
  if (!musicstarted) {
    musicstarted = true;
    S_ChangeMusic(MUSIC_INTER, true);
  }
  if (!keyheld) keytics = 0;
  if ((stage == WI_STAGEPICTURES || stage == WI_STAGECHAPTER) && keytics > 34) {
    ZORV_NextIntermissionStage();
    // Going back to 31 lets the count pass 34 again after four more tics. The statistics stages do
    // not repeat and need a new key press each.
    keytics = 31;
  }
  if (stage >= 1 && stage <= WI_STAGECHAPTER && endtic != WI_NOENDTIC) animtic++;
  // Tested right after the count goes up, because the drawer may rewind animtic once the end is
  // reached.
  if (stage == WI_STAGECHAPTER && endsbyitself && animtic >= endtic) ZORV_NextIntermissionStage();
}

void ZORV_IntermissionDrawer() {
  if (stage == WI_STAGEPICTURES) {
    if (pictures && pictures->Count() > 0 && Screen()) {
      const int32_t lump = pictures->Get(0);
      auto* patch = static_cast<patch_t*>(W_CacheLumpNum(lump, ZT_STATIC));
      V_SetPatchName(char8tostring(W_GetNameForNum(lump)));
      V_DrawPatch(0, 0, WI_SCREEN, false, patch, W_LumpLength(lump));
      V_SetPatchName("");
      // Hands the picture back to the zone as purgeable; it is cached anew at each drawing.
      Z_ChangeTag(patch, ZT_CACHE);
    } else {
      FillBlack();
    }
  } else if (stage >= 1 && stage <= 4) {
    DrawStatistics();
  } else if (stage == WI_STAGECHAPTER) {
    DrawAnimationFrame();
  } else {
    FillBlack();
  }
  if (screenvariant.intermissionreplacezero && Screen()) V_ReplaceZeroColor(WI_SCREEN, 0, 320 * 200);
  V_CopyRect(0, 0, WI_SCREEN, 320, 200, 0, 0, 0, true);
  V_PillarboxScreen();
}

int32_t ZORV_IntermissionStage() { return stage; }
const std::string& ZORV_IntermissionAnimation() { return animname; }
int32_t ZORV_IntermissionAnimationTic() { return animtic; }
int32_t ZORV_IntermissionEndTic() { return endtic; }
int32_t ZORV_IntermissionRowsShown() { return rowsshown; }
