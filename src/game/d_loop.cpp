#include "game/d_loop.h"

#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/c_con.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_input.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/m_framesplit.h"
#include "Base/m_misc.h"
#include "Base/m_rnd.h"
#include "Base/z_zone.h"
#include "game/am_map.h"
#include "game/d_main.h"
#include "game/d_net.h"
#include "game/g_demo.h"
#include "game/g_game.h"
#include "game/g_input.h"
#include "game/i_net.h"
#include "game/hu_stuff.h"
#include "game/m_menu.h"
#include "game/st_stuff.h"
#include "game/psi_overlay.h"
#include "game/zorv_hud.h"
#include "game/e_enhekt.h"
#include "game/zorv_briefing.h"
#include "game/zorv_finale.h"
#include "game/zorv_intermission.h"
#include "game/zorv_intro.h"
#include "game/zorv_wipe.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "play/p_saveg.h"
#include "platform/i_video_sdl.h"
#include "play/p_tick.h"
#include "resources/i_resolution.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_pictures.h"
#include "resources/v_video.h"
#include "resources/w_wad.h"
#include "sound/s_sound.h"

bool nodrawers = false, noblit = false, norender = false, blancbeforerender = false, autoscreenshot = false;
bool hommode = false;
int32_t wipegamestate = -1, oldgamestate = -1;
int32_t borderdrawcount = 0;
int32_t diskbusyuntil = -1;
bool wipeinprogress = false;
bool newtic = false;
bool advancedemo = false;

namespace {
int32_t passtics = 1;
}  // namespace
int32_t demosequence = -1;
int32_t pagetic = 0;
std::string pagename = "TITLEPIC";

namespace {

viewrenderer_t viewrenderer;

// The entry time of the previous pass, in tic groups.
int32_t oldentertics = 0;
// Whether the previous pass has run (the first has no elapsed tics).
bool enteredbefore = false;

bool menuwasactive = false;
bool viewwasactive = false;
// The multithreading setting of the last frame drawn.
bool framemultithread = false;

// Test seams (see the header); -1 when unset.
int32_t testexittic = -1;
int32_t testexitleveltic = -1;
bool testticcrc = false;
// ZORV_TEST_TIC_RATE: the game's pace from its first tic to the exit tic
// (the clock when tic 1 had run; negative until then).
bool testticrate = false;
long double testratestart = -1;
// ZORV_TEST_KEYS: the keys still to press, one entry a tic: a key code, a
// key code with the code of a key held meanwhile shifted left by 8, or a key
// code with one of these flags (only pressed, and held from then on; only
// released).
constexpr int32_t TESTKEYPRESS = 1 << 16, TESTKEYRELEASE = 1 << 17;
std::vector<int32_t> testkeys;
size_t testkeynext = 0;
// ZORV_TEST_FRAME_DELAY: milliseconds each pass of the main loop lingers
// (slow frames, several tics and test keys between two polls). The keys of
// ZORV_TEST_KEYS go through the platform's event queue as typed keys.
int32_t testframedelay = -1;
// ZORV_TEST_WIPE_FRAMES=1: a program whose frame display runs the wipe by
// itself saves the wipe's frames under -autoscreenshot too.
bool testwipeframes = false;
// ZORV_TEST_WINDOW_SIZE=<tic>:<width>x<height>[;...]: the window sized from
// outside after those game tics.
struct testwindowsize_t {
  int32_t tic, width, height;
};
std::vector<testwindowsize_t> testwindowsizes;

int32_t EnvTic(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return -1;
  const int32_t n = D_TextToNumber(v, -1);
  return n < 0 ? -1 : n;
}

// The smallest count of tics received from the nodes in the game.
int32_t LowTic() {
  int32_t low = INT32_MAX;
  for (int i = 0; i < numnetnodes; i++)
    if (nodeingame[i] && nettics[i] < low) low = nettics[i];
  return low;
}

// Sleeps until the tic clock has moved on from `now` (or a signal ends the
// wait early). The tic clock is seconds x 35, so the next tic begins at
// (now + 1) / 35 seconds.
// The time left to the next tic, or false when it has come.
bool TimeToNextTic(int32_t now, timespec& ts) {
  const long double next = (long double)(now + 1) / TICRATE;
  const long double left = next - I_GetSysTime();
  if (left <= 0) return false;
  ts.tv_sec = time_t(left);
  ts.tv_nsec = long((left - (long double)ts.tv_sec) * 1e9L) + 1;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec++;
    ts.tv_nsec -= 1000000000L;
  }
  return true;
}

void SleepUntilNextTic(int32_t now) {
  timespec ts;
  if (TimeToNextTic(now, ts)) nanosleep(&ts, nullptr);
}

// The tic runner's wait for the commands of other nodes: a datagram that
// comes meanwhile ends it, so that its commands run at once and not at the
// next tic of the clock.
void SleepUntilNextTicOrPacket(int32_t now) {
  timespec ts;
  if (!TimeToNextTic(now, ts)) return;
  if (netgame && !demoplayback && I_NetWaitForPacket(int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec)) return;
  nanosleep(&ts, nullptr);
}

// The one-time parts of a command that a duplicated tic must not repeat.
void ClearOneTimeParts(ticcmd_t& cmd) {
  cmd.chatchar = 0;
  cmd.buttons2 = 0;
  if (cmd.buttons & BT_SPECIAL) cmd.buttons = 0;
}

void RunOneTic() {
  if (viewrenderer.interpolateticker) viewrenderer.interpolateticker();
  E_Ticker();
  M_RunTic();
  C_Ticker();
}

const char* const gamestatenames[] = {"gs_none",        "gs_level",     "gs_briefing", "gs_intermission",
                                      "gs_finale",      "gs_demoscreen", "gs_intro",   "gs_endscreen"};

}  // namespace

void D_SetViewRenderer(const viewrenderer_t& renderer) { viewrenderer = renderer; }
const viewrenderer_t& D_GetViewRenderer() { return viewrenderer; }

void D_SetupLevelSky(int32_t episode) {
  if (viewrenderer.setuplevelsky) viewrenderer.setuplevelsky(episode);
}

void Cmd_hom(const std::string&, const std::string&) {
  hommode = !hommode;
  PrintText(hommode ? "HOM detection enabled\r\n" : "HOM detection disabled\r\n");
}

// --- test seams ---------------------------------------------------------------

void D_ReadTestSeams() {
  testexittic = EnvTic("ZORV_TEST_EXIT_TIC");
  testexitleveltic = EnvTic("ZORV_TEST_EXITLEVEL_TIC");
  testticcrc = EnvTic("ZORV_TEST_TIC_CRC") == 1;
  testticrate = EnvTic("ZORV_TEST_TIC_RATE") == 1;
  testratestart = -1;
  testframedelay = EnvTic("ZORV_TEST_FRAME_DELAY");
  testwipeframes = EnvTic("ZORV_TEST_WIPE_FRAMES") == 1;
  testkeys.clear();
  testkeynext = 0;
  testwindowsizes.clear();
  if (const char* sizes = std::getenv("ZORV_TEST_WINDOW_SIZE")) {
    std::string text = sizes;
    for (size_t at = 0; at <= text.size();) {
      size_t end = text.find(';', at);
      if (end == std::string::npos) end = text.size();
      testwindowsize_t w{};
      if (std::sscanf(text.substr(at, end - at).c_str(), "%d:%dx%d", &w.tic, &w.width, &w.height) == 3)
        testwindowsizes.push_back(w);
      at = end + 1;
    }
  }
  if (const char* keys = std::getenv("ZORV_TEST_KEYS")) {
    std::string word;
    for (const char* c = keys;; c++) {
      if (*c == ',' || *c == '\0') {
        // "+<key>" presses the key and keeps it held, "-<key>" releases it.
        if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
          const int32_t code = D_TextToNumber(word.substr(1), -1);
          if (code > 0 && code < 256) testkeys.push_back((word[0] == '+' ? TESTKEYPRESS : TESTKEYRELEASE) | code);
          word.clear();
          if (*c == '\0') break;
          continue;
        }
        // "<held>+<key>": the key pressed while another is held.
        const size_t plus = word.find('+');
        const int32_t held = plus == std::string::npos ? 0 : D_TextToNumber(word.substr(0, plus), -1);
        const int32_t code = D_TextToNumber(plus == std::string::npos ? word : word.substr(plus + 1), -1);
        if (code >= 0 && code < 256 && held >= 0 && held < 256) testkeys.push_back(held << 8 | code);
        word.clear();
        if (*c == '\0') break;
      } else {
        word += *c;
      }
    }
  }
}

bool D_TestTicCrc() { return testticcrc; }

bool D_TestWipeFrames() { return testwipeframes; }

uint32_t D_PlayStateChecksum() { return P_PlayStateChecksum(); }

void D_CheckTestSeams() {
  if (testticcrc && gamestate == gs_level) PrintText(FormatText("tic %d crc %.8x\r\n", gametic, D_PlayStateChecksum()));
  if (testkeynext < testkeys.size()) {
    const int32_t code = testkeys[testkeynext++];
    if (code & (TESTKEYPRESS | TESTKEYRELEASE))
      I_InjectKeyHold(code & 255, (code & TESTKEYPRESS) != 0);
    else if (code > 255)
      I_InjectKeyChord(code >> 8, code & 255);
    else if (code != 0)
      I_InjectKey(code);
  }
  for (const testwindowsize_t& w : testwindowsizes)
    if (w.tic == gametic) I_VideoResizeWindow(mainwindow, w.width, w.height);
  if (testexitleveltic >= 0 && gametic == testexitleveltic) G_ExitLevel();
  if (testticrate && gametic == 1) testratestart = I_GetSysTime();
  if (testexittic >= 0 && gametic >= testexittic) {
    if (testticrate && testratestart >= 0 && gametic > 1) {
      const long double seconds = I_GetSysTime() - testratestart;
      PrintText(FormatText("tic rate: %d tics in %.3f seconds, %.2f a second\r\n", gametic - 1, double(seconds),
                           double((gametic - 1) / seconds)));
    }
    PrintText(FormatText("gametic %d gamestate %s map %s checksum %.8x\r\n", gametic,
                         gamestate < 8 ? gamestatenames[gamestate] : "?",
                         FormatText("E%dM%d", gameepisode, gamemap), D_PlayStateChecksum()));
    I_Destroy(0);
  }
}

// --- tic runners ----------------------------------------------------------------

namespace {

// The frame after the tics: the program's frame routine.
void DisplayFrame() {
  // A frame display that never returns (a driver waiting on a frame it does
  // not finish) cannot keep a stop signal from ending the program.
  I_BeginFrameDisplay();
  if (videooutput.display)
    videooutput.display();
  else
    D_DrawFrame();
  I_EndFrameDisplay();
}

}  // namespace

int32_t D_TicGroupCount(int32_t realtics, int32_t availabletics) {
  int32_t counts;
  if (realtics < availabletics - 1)
    counts = realtics + 1;
  else if (realtics < availabletics)
    counts = realtics;
  else
    counts = availabletics;
  return counts < 1 ? 1 : counts;
}

void D_SetPassTics(int32_t tics) { passtics = tics < 1 ? 1 : tics; }

bool D_ScreenChangeMayFollow() {
  if (gamestate != gs_level || wipegamestate != gamestate) return true;
  if (gameaction != ga_nothing || advancedemo || menuactive || consolestate != CST_CLOSED) return true;
  if (netgame || players[consoleplayer].playerstate != PST_LIVE) return true;
  return passtics > 1 || G_DemoEndsWithin(passtics + 1);
}

void D_RunSingleTick() {
  D_SetPassTics(1);
  {
    const FS_Stage stage(fs_tic);
    I_PollInput();
    D_DispatchEvents();
    G_BuildTicCommand(netcmds[consoleplayer][maketic % BACKUPTICS]);
    if (advancedemo) D_DoAdvanceTitleLoop();
    RunOneTic();
    D_CheckLeavingPlayers();
    G_Ticker();
    FS_CountTic();
  }
  gametic++;
  maketic++;
  newtic = true;
  D_CheckTestSeams();
  DisplayFrame();
}

void D_RunMultipleTicks() {
  const int32_t entertime = I_GetTime();
  const int32_t entertic = entertime / ticdup;
  const int32_t realtics = enteredbefore ? entertic - oldentertics : 0;
  oldentertics = entertic;
  enteredbefore = true;

  NetUpdate();
  if (I_GameFinished()) return;

  int32_t lowtic = LowTic();
  const int32_t availabletics = lowtic - gametic / ticdup;
  const int32_t counts = D_TicGroupCount(realtics, availabletics);
  D_SetPassTics(counts * ticdup);

  D_NetPacing();

  newtic = true;
  bool interpolated = false;
  for (;;) {
    // A wait that does not go back to the main loop (a demo recording)
    // still ends at a stop signal.
    I_CheckStopSignal();
    NetUpdate();
    if (I_GameFinished()) return;
    lowtic = LowTic();
    if (lowtic < gametic / ticdup) I_Error("D_RunMultipleTicks(): lowtic < gametic");
    if (lowtic >= gametic / ticdup + counts) break;
    const int32_t now = I_GetTime();
    if (!demoplayback && !demorecording && now / ticdup - entertic >= 10) {
      E_Ticker();
      M_RunTic();
      return;
    }
    bool drew = false;
    if (gamestate == gs_level && oldgamestate == gs_level && viewrenderer.interpolate &&
        (interpolate || (interpolateoncapped && newtic))) {
      if (!interpolated && viewrenderer.storeinterpolationdata)
        viewrenderer.storeinterpolationdata(entertime, counts * ticdup);
      // The status display shows the tic's own state: painted before the
      // first frame between tics writes interpolated values into it.
      if (newtic) ZORV_PaintHudForTic();
      if (viewrenderer.interpolate()) {
        interpolated = true;
        drew = true;
        DisplayFrame();
        newtic = false;
      }
    }
    // Nothing to draw: sleep until the next tic rather than spin.
    if (!drew) SleepUntilNextTicOrPacket(now);
  }
  if (interpolated && viewrenderer.restoreinterpolationdata) viewrenderer.restoreinterpolationdata();

  for (int32_t c = 0; c < counts; c++) {
    for (int32_t d = 0; d < ticdup; d++) {
      if (gametic / ticdup > lowtic) I_Error("D_RunMultipleTicks(): gametic > lowtic");
      const FS_Stage stage(fs_tic);
      if (advancedemo) D_DoAdvanceTitleLoop();
      RunOneTic();
      D_CheckLeavingPlayers();
      G_Ticker();
      FS_CountTic();
      gametic++;
      D_CheckTestSeams();
      if (d != ticdup - 1) {
        const int buf = (gametic / ticdup) % BACKUPTICS;
        for (int p = 0; p < MAXPLAYERS; p++) ClearOneTimeParts(netcmds[p][buf]);
      }
    }
    NetUpdate();
  }

  if (interpolated && gamestate == wipegamestate) return;
  newtic = true;
  DisplayFrame();
}

[[noreturn]] void D_MainLoop() {
  D_ReadTestSeams();
  if (demorecording) G_BeginRecording();
  for (;;) {
    I_PollEvents();
    I_CheckStopSignal();
    const bool raise = !usemultithread && !devparm && criticalcpupriority;
    if (raise) I_RaiseThreadPriority();
    if (singletics)
      D_RunSingleTick();
    else
      D_RunMultipleTicks();
    if (raise) I_RestoreThreadPriority();
    S_UpdateSounds(players[consoleplayer].mo);
    if (videooutput.applypendingresolution) videooutput.applypendingresolution();
    if (testframedelay > 0) {
      const timespec ts{testframedelay / 1000, long(testframedelay % 1000) * 1000000L};
      nanosleep(&ts, nullptr);
    }
  }
}

// --- the frame --------------------------------------------------------------------

void D_FinishFrame() {
  if (!noblit && videooutput.active && videooutput.active() && videooutput.finishupdate) videooutput.finishupdate();
  D_SaveFrameScreenshot();
}

void D_SaveFrameScreenshot() {
  if (!autoscreenshot) return;
  // Named by the tic of the clock; further frames of the same tic get a
  // number after it, so that none overwrites another and the names still
  // sort in the order the frames were shown.
  static int32_t lasttime = -1, repeat = 0;
  const int32_t now = I_GetTime();
  repeat = now == lasttime ? repeat + 1 : 0;
  lasttime = now;
  M_ScreenShot(repeat ? FormatText("%.8d_%.4d", now, repeat) : FormatText("%.8d", now), true);
}

int32_t D_HomFillColor(long double s, int32_t red) {
  return std::trunc(s) == std::round(s) ? int32_t(nearestblack) : red;
}

void D_RenderView(player_t* player) {
  if (norender) {
    if (viewrenderer.fillviewwindow) viewrenderer.fillviewwindow(nearestblack);
    return;
  }
  if (viewrenderer.fillviewwindow) {
    if (hommode)
      viewrenderer.fillviewwindow(
          D_HomFillColor(I_GetSysTime(), viewrenderer.nearestred ? viewrenderer.nearestred() : nearestblack));
    else if (blancbeforerender)
      viewrenderer.fillviewwindow(nearestblack);
  }
  if (player && viewrenderer.renderplayerview) viewrenderer.renderplayerview(player);
}

int32_t D_PausePictureY() {
  if (automapstate == 1 || soft_screenheight <= 0) return 4;
  return int32_t(int64_t(viewwindowy) * 200 / soft_screenheight) + 4;
}

void D_FollowMultithreadSetting() {
  if (usemultithread == framemultithread) return;
  framemultithread = usemultithread;
  if (viewrenderer.setdetaildrawers) viewrenderer.setdetaildrawers();
}

void D_SetGamePalette() {
  const int32_t lump = W_CheckNumForName("PLAYPAL");
  if (lump < 0 || W_LumpLength(lump) < 768) return;
  R_SetPaletteEffect32(0);
  I_SetPalette(static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_CACHE)));
}

void D_DrawFrame() {
  if (gamestate == gs_endscreen) {
    E_DrawEndScreen();
    D_FinishFrame();
    return;
  }
  if (gamestate == gs_intro) {
    ZORV_IntroDrawer();
    D_FinishFrame();
    return;
  }
  HU_RecordFrameTime();
  if (nodrawers) return;
  const FS_Stage stage(fs_2d);
  FS_CountFrame();

  if (setsizeneeded) {
    if (viewrenderer.executesetviewsize) viewrenderer.executesetviewsize();
    oldgamestate = -1;
    borderdrawcount = 3;
  }
  D_FollowMultithreadSetting();

  const bool wipe = gamestate != wipegamestate;
  if (wipe) Wipe_StartScreen();

  if (gamestate == gs_level && gametic != 0) HU_Erase();

  bool redrawhud = false;
  switch (gamestate) {
    case gs_level:
      if (gametic == 0) break;
      if (automapstate == 1) {
        AM_Drawer();
        ZORV_HudDrawer();
      }
      ST_UpdatePalette();
      break;
    case gs_briefing: ZORV_BriefingDrawer(); break;
    case gs_intermission: ZORV_IntermissionDrawer(); break;
    case gs_finale: ZORV_FinaleDrawer(); break;
    case gs_demoscreen: D_TitlePageDrawer(); break;
    default: break;
  }

  if (gamestate == gs_level && automapstate != 1 && gametic != 0) {
    D_RenderView(&players[displayplayer]);
    ZORV_HudDrawer();
    if (automapstate == 2) AM_Drawer();
  }
  if (gamestate != gs_level && gamestate != oldgamestate) D_SetGamePalette();
  if (gamestate == gs_level && gametic != 0) redrawhud = true;
  bool borderdrawn = false;
  if (gamestate == gs_level) {
    if (borderrebuildneeded || oldgamestate != gs_level) {
      viewwasactive = false;
      if (viewrenderer.buildviewborder) viewrenderer.buildviewborder();
    }
    if (automapstate != 1 && viewrenderer.viewwindownarrow && viewrenderer.viewwindownarrow()) {
      if (menuactive || menuwasactive || !viewwasactive || consolestate != CST_CLOSED) borderdrawcount = 3;
      if (borderdrawcount > 0) {
        if (viewrenderer.drawviewborder) viewrenderer.drawviewborder();
        ZORV_HudDrawer();
        borderdrawn = true;
        borderdrawcount--;
      }
    }
    ST_UpdatePalette();
  }

  menuwasactive = menuactive;
  viewwasactive = viewactive;
  oldgamestate = wipegamestate = gamestate;

  if (paused && W_CheckNumForName("M_PAUSE", 0) >= 0) V_DrawPatchByName(115, D_PausePictureY(), 0, true, "M_PAUSE");
  if (redrawhud) HU_Drawer();

  const int32_t t = I_GetTime();
  if (diskbusy) {
    diskbusy = false;
    diskbusyuntil = t + 4;
  }
  const bool diskshown = diskbusyuntil != -1 && t < diskbusyuntil;
  if (diskbusyuntil != -1 && !diskshown) {
    // The icon's last frame: the border and the heads-up text cover it.
    if (!borderdrawn && viewrenderer.drawviewborder) viewrenderer.drawviewborder();
    if (!borderdrawn && redrawhud) HU_Drawer();
    diskbusyuntil = -1;
  }
  // The script overlay, after the heads-up texts and before the menu.
  PS_OverlayDraw();
  M_DrawMenuLayer();
  C_Drawer();
  if (diskshown && viewrenderer.drawdiskbusy) viewrenderer.drawdiskbusy();

  NetUpdate();

  if (!wipe) {
    D_FinishFrame();
    return;
  }

  Wipe_EndScreen();
  wipeinprogress = true;
  // The wipe writes the 32-bit frame whatever the colour mode: while it
  // runs the frame is shown as it stands, and what is drawn over it goes
  // into it too.
  const bool saved32 = videomode32;
  videomode32 = true;
  int32_t w = I_GetTime() - 1;
  bool done = false;
  do {
    // Sleep until the tic clock moves on; the wipe steps once per tic, by
    // the tics gone. With -singletics it steps by exactly one a frame,
    // whatever the clock says, as the tics do.
    int32_t now = I_GetTime();
    if (!singletics)
      while ((now = I_GetTime()) == w) SleepUntilNextTic(now);
    const int32_t step = singletics ? 1 : now - w;
    w = now;
    done = Wipe_ScreenWipe(step);
    M_DrawMenuLayer();
    C_Drawer();
    D_FinishFrame();
    HU_RecordFrameTime();
  } while (!done && !I_GameFinished());
  videomode32 = saved32;
  wipeinprogress = false;
}

// --- the title loop ------------------------------------------------------------------

void D_TitlePageTicker() {
  if (--pagetic < 0) D_AdvanceTitleLoop();
}

void D_TitlePageDrawer() {
  if (W_CheckNumForName(pagename, 0) < 0 || !screens[0].data) return;
  V_DrawFullScreenPatchName(pagename);
  // The logo of a full-HD screen, in screen pixels, on the first page only.
  if (demosequence != 0 || !showfullhdlogo || V_GetScreenWidth(0) != 1920 || V_GetScreenHeight(0) != 1080) return;
  if (W_CheckNumForName("FULLHD") >= 0) V_DrawPatchByName(120, 1020, 0, false, "FULLHD");
}

void D_AdvanceTitleLoop() {
  if (gamestate != gs_endscreen) advancedemo = true;
}

void D_DoAdvanceTitleLoop() {
  advancedemo = false;
  // A quit answered on the title page or in a title demo stands: the end
  // screen stays until the program ends.
  if (gamestate == gs_endscreen) return;
  players[consoleplayer].playerstate = PST_LIVE;
  usergame = false;
  paused = false;
  gameaction = ga_nothing;
  demosequence = (demosequence + 1) % 6;
  switch (demosequence) {
    case 0:
      pagetic = 170;
      gamestate = gs_demoscreen;
      pagename = "TITLEPIC";
      S_StartMusic(38);
      break;
    case 1: G_DeferedPlayDemo("1"); break;
    case 2:
      pagetic = 200;
      gamestate = gs_demoscreen;
      pagename = "TITLEPIC";
      break;
    case 3: G_DeferedPlayDemo("2"); break;
    case 4:
      gamestate = gs_demoscreen;
      pagename = "TITLEPIC";
      break;
    case 5: G_DeferedPlayDemo("3"); break;
    default: break;
  }
}

void D_RestartTitleLoop() {
  gameaction = ga_nothing;
  demosequence = -1;
  D_AdvanceTitleLoop();
}
