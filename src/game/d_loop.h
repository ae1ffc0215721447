// The main loop and its tic runners, the frame display and the title loop
// that alternates the title page with the built-in demos while nobody
// plays.
#pragma once

#include <cstdint>
#include <string>

struct player_t;

// The developer switches of the frame.
extern bool nodrawers;          // -nodraw: nothing drawn or shown
extern bool noblit;             // -noblit: drawn, never shown
extern bool norender;           // -norender: the view is filled, not rendered
extern bool blancbeforerender;  // -blancbeforerender
extern bool autoscreenshot;     // -autoscreenshot: every shown frame is saved
extern bool hommode;            // "tnthom, hom": the view is filled with a flashing colour first

// The game state the previous frame was drawn for (-1 at start; a
// difference starts a wipe), and the one the view and palette code saw.
extern int32_t wipegamestate, oldgamestate;
extern int32_t borderdrawcount;
extern int32_t diskbusyuntil;
extern bool wipeinprogress;
// Set when a game tic has run since the last frame.
extern bool newtic;

// The title loop.
extern bool advancedemo;
extern int32_t demosequence;
extern int32_t pagetic;
extern std::string pagename;

// The renderer's part of the frame: the player view, and the frame
// interpolation between tics. A program without a renderer leaves them
// unset and the view stays empty.
struct viewrenderer_t {
  void (*renderplayerview)(player_t* player) = nullptr;
  void (*fillviewwindow)(int32_t color) = nullptr;
  void (*interpolateticker)() = nullptr;
  void (*storeinterpolationdata)(int32_t time, int32_t tics) = nullptr;
  bool (*interpolate)() = nullptr;
  void (*restoreinterpolationdata)() = nullptr;
  // A new game starts: the interpolation forgets what it recorded.
  void (*newgame)() = nullptr;
  void (*executesetviewsize)() = nullptr;
  // The drawer set chosen again for the multithreading setting.
  void (*setdetaildrawers)() = nullptr;
  // A new view size or detail level (also the refresh after an aspect
  // change), applied before the next frame; the forced aspect ratio.
  void (*setviewsize)() = nullptr;
  double (*forcedaspectratio)() = nullptr;
  // The border around a view window narrower than the screen: built after
  // a palette or view change, copied over the frame; and the disk icon.
  bool (*viewwindownarrow)() = nullptr;
  void (*buildviewborder)() = nullptr;
  // Writing or reading a saved game builds the border again; off where the
  // border is drawn with every frame.
  bool borderaftersavedgame = true;
  void (*drawviewborder)() = nullptr;
  void (*drawdiskbusy)() = nullptr;
  // Repaints `count` pixels of the frame from `offset` on (row by row across
  // the screen width) from the border background.
  void (*videoerase)(int32_t offset, int32_t count) = nullptr;
  // The level's sky flat and texture, at level load.
  void (*setuplevelsky)(int32_t episode) = nullptr;
  // The palette index nearest to red (the hall-of-mirrors flash).
  int32_t (*nearestred)() = nullptr;
  // The side view of a network node (-left, -right, -back): an angle added
  // to the view's own.
  void (*setviewangleoffset)(uint32_t angle) = nullptr;
};
void D_SetViewRenderer(const viewrenderer_t& renderer);
// Once a frame: when the multithreading setting differs from the last
// frame's, the renderer chooses its drawers again (queued or drawn at once).
void D_FollowMultithreadSetting();
const viewrenderer_t& D_GetViewRenderer();
// The level's sky, through the renderer (nothing without one).
void D_SetupLevelSky(int32_t episode);

[[noreturn]] void D_MainLoop();
// One pass of each tic runner: tics, then the frame.
void D_RunSingleTick();
void D_RunMultipleTicks();
// The tic-group count of a pass: from the elapsed tics and the tic groups
// whose commands every node has sent; at least 1.
int32_t D_TicGroupCount(int32_t realtics, int32_t availabletics);
// Whether the screen may change before the next frame (another game state,
// or the level set up again), so that a wipe may start from the frame about
// to be shown: outside a level, while a wipe is due, a game action or a
// title-loop step is pending, the menu or the console is open, in a network
// game, while the console player is not alive, when the demo played ends
// within the next pass, or when the last pass ran more than one tic (a tic
// may then set a game action that a later tic of the same pass carries
// out). A frame display that cannot rely on the back buffer after a swap
// keeps a copy of the frames shown while this holds.
bool D_ScreenChangeMayFollow();
// Sets the tics the current pass of the tic runner runs (at least 1).
void D_SetPassTics(int32_t tics);

// Sets the first palette of PLAYPAL again, without a tint: a screen other
// than the level shows plain colours.
void D_SetGamePalette();
void D_DrawFrame();
// The layout row (320 x 200) of the pause picture: 4 over the full-screen
// automap, else 4 below the top of the view window.
int32_t D_PausePictureY();
// The colour the view window is filled with before rendering while
// `hommode` is on, at system time s seconds: black in the first half of each
// second, red in the second.
int32_t D_HomFillColor(long double s, int32_t red);
void D_RenderView(player_t* player);
void D_FinishFrame();
// -autoscreenshot: saves the frame just shown (D_FinishFrame does so).
void D_SaveFrameScreenshot();

void D_TitlePageTicker();
void D_TitlePageDrawer();
void D_AdvanceTitleLoop();
void D_DoAdvanceTitleLoop();
void D_RestartTitleLoop();

// The console command "tnthom, hom".
void Cmd_hom(const std::string&, const std::string&);

// Test seams of the end-to-end tests, read when the main loop starts:
// ZORV_TEST_EXIT_TIC=<n> ends the run in order after game tic n, printing
// the game tic, the game state, the map and a checksum of the play state;
// ZORV_TEST_EXITLEVEL_TIC=<n> exits the level at game tic n;
// ZORV_TEST_TIC_CRC=1 prints the play-state checksum after every game tic
// of a level; ZORV_TEST_KEYS=<code>,<code>,... presses and releases one key
// a tic, in order, after each game tic (0 presses nothing that tic; +<code>
// only presses the key, which stays held until -<code> lets it go;
// <held>+<code> presses the key while <held> is down), queued when the next
// tic takes its events; ZORV_TEST_WINDOW_SIZE=<tic>:<w>x<h>[;...] sizes the
// window after those game tics, as a window manager does. Unset, they
// change nothing.
void D_ReadTestSeams();
// Whether ZORV_TEST_TIC_CRC is set: saving and loading then print the
// checksum too.
bool D_TestTicCrc();
// Whether ZORV_TEST_WIPE_FRAMES is set: a frame display that runs its own
// wipe loop then saves the wipe's frames under -autoscreenshot as well.
bool D_TestWipeFrames();
void D_CheckTestSeams();
// The CRC-32 of the play state that the test seams print:
// P_PlayStateChecksum (play/p_saveg.h).
uint32_t D_PlayStateChecksum();
