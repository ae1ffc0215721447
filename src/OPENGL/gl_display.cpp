#include "OPENGL/gl_display.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/c_con.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_system.h"
#include "Base/m_allocwatch.h"
#include "Base/m_defaults.h"
#include "Base/m_framesplit.h"
#include "Base/m_misc.h"
#include "Base/z_zone.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_rmain.h"
#include "OPENGL/gl_screen.h"
#include "OPENGL/gl_textures.h"
#include "OPENGL/gl_view.h"
#include "OPENGL/gl_window.h"
#include "game/am_map.h"
#include "game/d_loop.h"
#include "game/d_main.h"
#include "game/d_net.h"
#include "game/e_enhekt.h"
#include "game/g_game.h"
#include "game/hu_stuff.h"
#include "game/m_menu.h"
#include "game/st_stuff.h"
#include "game/zorv_briefing.h"
#include "game/zorv_finale.h"
#include "game/zorv_hud.h"
#include "game/zorv_intermission.h"
#include "game/zorv_intro.h"
#include "platform/i_glvideo.h"
#include "play/d_player.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/v_pictures.h"
#include "resources/v_video.h"
#include "resources/w_wad.h"
#include "scripting/ps_main.h"

glframestate_t glframe;
gldisplayhooks_t gldisplayhooks;

namespace {

GLuint endscreentexture = 0, wipetexture = 0;
// The frame last shown, copied from the back buffer just before its swap.
// What the back buffer holds after a swap is up to the driver (the frame
// just shown, an older one, or nothing), so a wipe starts from this copy.
// The copy takes a good part of a frame on a software driver, so it is made
// only while the game says that the screen may change before the next
// frame. Its width is 0 while the frame last shown was not kept.
GLuint shownframetexture = 0;
struct {
  int32_t width = 0, height = 0;            // the frame kept
  int32_t texwidth = 0, texheight = 0;      // the texture allocated
  int32_t shownwidth = 0, shownheight = 0;  // the frame last shown, kept or not
} shownframe;
bool menuwasactive = false;
int32_t bordercount = 0;

int32_t Width2D() { return V_GetScreenWidth(0); }
int32_t Height2D() { return V_GetScreenHeight(0); }

// The 2D screen cleared: every pixel transparent black.
void Clear2DScreen() {
  if (screen32 && Width2D() > 0 && Height2D() > 0)
    std::memset(screen32, 0, size_t(Width2D()) * size_t(Height2D()) * 4);
}

void SetHudFilter(bool always) {
  if (!always && gl_linear_hud == gl_lastlinearhud) return;
  gl_lastlinearhud = gl_linear_hud;
  const GLint filter = gl_linear_hud ? GL_LINEAR : GL_NEAREST;
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

// Rows first..last-1 of the 2D screen into the screen texture.
void UploadRows(int32_t first, int32_t last) {
  first = std::max(first, 0);
  last = std::min(last, Height2D());
  if (last <= first) return;
  gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, first, Width2D(), last - first, GL_BGRA, GL_UNSIGNED_BYTE,
                   screen32 + size_t(first) * size_t(Width2D()));
}

// One quad over the window with the texture's used part upright.
void WindowQuad(float u, float v) {
  const float w = float(gl_screenwidth), h = float(gl_screenheight);
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(0, v);
  gl.Vertex2f(0, 0);
  gl.TexCoord2f(u, v);
  gl.Vertex2f(w, 0);
  gl.TexCoord2f(u, 0);
  gl.Vertex2f(w, h);
  gl.TexCoord2f(0, 0);
  gl.Vertex2f(0, h);
  gl.End();
}

int32_t PowerOf2AtLeast(int32_t n) {
  int32_t p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

// Copies the frame in the back buffer, about to be shown, into the shown
// frame's texture.
void KeepShownFrame() {
  const int32_t w = gl_screenwidth, h = gl_screenheight;
  if (w <= 0 || h <= 0 || !gl.CopyTexSubImage2D) return;
  if (!shownframetexture) gl.GenTextures(1, &shownframetexture);
  gl.BindTexture(GL_TEXTURE_2D, shownframetexture);
  const int32_t tw = PowerOf2AtLeast(w), th = PowerOf2AtLeast(h);
  if (tw != shownframe.texwidth || th != shownframe.texheight) {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    shownframe.texwidth = tw;
    shownframe.texheight = th;
  }
  gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
  shownframe.width = w;
  shownframe.height = h;
  glh_ResetBoundTexture();
}

// ZORV_TEST_SWAP_STALL=<tic>: the swap after that game tic never returns,
// as with a driver waiting on a frame it does not finish (signals do not
// end the wait either).
void StallSwapForTest() {
  static const int32_t tic = [] {
    const char* v = std::getenv("ZORV_TEST_SWAP_STALL");
    return v && *v ? std::atoi(v) : -1;
  }();
  if (tic < 0 || gametic < tic) return;
  PrintText("GL_FinishUpdate: the buffer swap stalls (ZORV_TEST_SWAP_STALL)\r\n");
  std::fflush(stdout);
  for (;;) pause();
}

// The frame drawn so far goes on show, kept while a wipe may start from it.
void Present() {
  StallSwapForTest();
  if (D_ScreenChangeMayFollow())
    KeepShownFrame();
  else
    shownframe.width = shownframe.height = 0;
  shownframe.shownwidth = gl_screenwidth;
  shownframe.shownheight = gl_screenheight;
  glh_FinishFrame();
}

// Puts the frame last shown back into the back buffer, whatever the swap
// left there; black when none of this window size was shown yet (the
// program's first frame). A frame shown but not kept (the screen changed
// where the game did not foresee it) leaves the back buffer as the swap left
// it, which most drivers fill with that frame or one shown just before.
void RestoreShownFrame() {
  const bool kept = shownframe.width == gl_screenwidth && shownframe.height == gl_screenheight;
  if (!kept && shownframe.shownwidth == gl_screenwidth && shownframe.shownheight == gl_screenheight &&
      gl_screenwidth > 0)
    return;
  gl.PushAttrib(GL_ALL_ATTRIB_BITS);
  glh_Begin2D();
  gl.ClearColor(0, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (shownframetexture && shownframe.width == gl_screenwidth && shownframe.height == gl_screenheight &&
      shownframe.texwidth > 0 && shownframe.texheight > 0) {
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_ALPHA_TEST);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_FOG);
    gl.Disable(GL_LIGHTING);
    gl.Color4f(1, 1, 1, 1);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.BindTexture(GL_TEXTURE_2D, shownframetexture);
    // The copy holds the buffer's rows bottom row first.
    const float w = float(gl_screenwidth), h = float(gl_screenheight);
    const float u = w / float(shownframe.texwidth), v = h / float(shownframe.texheight);
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0);
    gl.Vertex2f(0, 0);
    gl.TexCoord2f(u, 0);
    gl.Vertex2f(w, 0);
    gl.TexCoord2f(u, v);
    gl.Vertex2f(w, h);
    gl.TexCoord2f(0, v);
    gl.Vertex2f(0, h);
    gl.End();
  }
  glh_ResetBoundTexture();
  glh_End2D();
  gl.PopAttrib();
}

void AlphaTested() {
  // The layer covers the window whatever depth the scene left.
  gl.Disable(GL_DEPTH_TEST);
  gl.Color4f(1, 1, 1, 1);
  gl.Enable(GL_ALPHA_TEST);
  gl.AlphaFunc(GL_NOTEQUAL, 0);
  // Where nothing was drawn the 2D screen is transparent black, so its
  // colours are already weighted by their alpha: a filtered texel at the
  // edge of a letter is added to what it leaves of the scene, not weighted
  // a second time (which turns thin lettering dark), and a shaded pixel
  // (half its colour, alpha 128) still lets half the scene through.
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// What the screen texture holds of the 2D screen, row for row as last
// uploaded; empty until the texture has its first image. Beside it, for
// each row, what it shows: nothing (every pixel transparent black), some
// pixels, or opaque pixels only.
std::vector<uint32_t> uploaded;
std::vector<uint8_t> rowshown;
enum : uint8_t { kRowEmpty = 0, kRowShows = 1, kRowOpaque = 2 };

uint8_t RowShows(const uint32_t* row, int32_t width) {
  uint32_t any = 0, all = 0xFF000000u;
  for (int32_t x = 0; x < width; x++) {
    any |= row[x];
    all &= row[x];
  }
  if (!any) return kRowEmpty;
  return (all & 0xFF000000u) == 0xFF000000u ? kRowOpaque : kRowShows;
}

// Whether every pixel of the row is transparent black.
bool RowEmpty(const uint32_t* row, int32_t width) {
  uint32_t a = 0, b = 0, c = 0, d = 0;
  int32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    a |= row[x];
    b |= row[x + 1];
    c |= row[x + 2];
    d |= row[x + 3];
  }
  for (; x < width; x++) a |= row[x];
  return (a | b | c | d) == 0;
}

// The screen texture now holds the whole 2D screen.
void HoldAll() {
  const int32_t width = Width2D(), height = Height2D();
  if (!screen32 || width <= 0 || height <= 0) return;
  uploaded.assign(screen32, screen32 + size_t(width) * size_t(height));
  rowshown.resize(size_t(height));
  for (int32_t y = 0; y < height; y++) rowshown[size_t(y)] = RowShows(screen32 + size_t(y) * size_t(width), width);
}

// The texture's rows first..last-1 over the window, as a part of the
// window's quad (row 0 at the window's top).
void RowsQuad(int32_t first, int32_t last, float u, float v) {
  const float w = float(gl_screenwidth), h = float(gl_screenheight), rows = float(Height2D());
  const float yfirst = h - h * float(first) / rows, ylast = h - h * float(last) / rows;
  const float tfirst = v * float(first) / rows, tlast = v * float(last) / rows;
  gl.TexCoord2f(0, tlast);
  gl.Vertex2f(0, ylast);
  gl.TexCoord2f(u, tlast);
  gl.Vertex2f(w, ylast);
  gl.TexCoord2f(u, tfirst);
  gl.Vertex2f(w, yfirst);
  gl.TexCoord2f(0, tfirst);
  gl.Vertex2f(0, yfirst);
}

// Whether every texel a filtered fragment of row y can reach is opaque: the
// row and those beside it. Such a row covers the scene whatever the
// blending, and is drawn without it.
bool RowCovers(int32_t y, int32_t height) {
  return y > 0 && y + 1 < height && rowshown[size_t(y - 1)] == kRowOpaque && rowshown[size_t(y)] == kRowOpaque &&
         rowshown[size_t(y + 1)] == kRowOpaque;
}

// The quads of rows first..last-1 whose covering is `covers`.
void RowsQuads(int32_t first, int32_t last, bool covers, float u, float v, bool& begun) {
  const int32_t height = Height2D();
  for (int32_t y = first; y < last;) {
    int32_t end = y;
    while (end < last && RowCovers(end, height) == RowCovers(y, height)) end++;
    if (RowCovers(y, height) == covers) {
      if (!begun && covers) {
        gl.Disable(GL_ALPHA_TEST);
        gl.Disable(GL_BLEND);
      }
      if (!begun) gl.Begin(GL_QUADS);
      begun = true;
      RowsQuad(y, end, u, v);
    }
    y = end;
  }
}

// The 2D screen over the window where it shows anything: rows of nothing
// but transparent black would all fail the alpha test. A row more on each
// side of what shows, for the filtered texels at its edge. Rows that cover
// the scene (the status bar's) go first, without the alpha test and the
// blending, whose result there is the texel itself; the rest is blended.
void ScreenQuad() {
  if (gl_screentexturewidth <= 0 || gl_screentextureheight <= 0) return;
  const float u = float(Width2D()) / float(gl_screentexturewidth), v = float(Height2D()) / float(gl_screentextureheight);
  const int32_t height = Height2D();
  if (int32_t(rowshown.size()) != height) {
    WindowQuad(u, v);
    return;
  }
  // The layer's state (alpha test, blending) is set on entry; the covering
  // rows turn it off for their quads and on again after them.
  bool covered = false;
  for (bool covers : {true, false}) {
    if (!covers && covered) AlphaTested();
    bool begun = false;
    for (int32_t y = 0; y < height;) {
      if (!rowshown[size_t(y)]) {
        y++;
        continue;
      }
      int32_t last = y;
      while (last < height && rowshown[size_t(last)]) last++;
      // Runs one row or two apart are one quad: their margins would meet,
      // and a row drawn twice would be blended twice.
      while (last + 1 < height && (rowshown[size_t(last + 1)] || (last + 2 < height && rowshown[size_t(last + 2)]))) {
        last++;
        while (last < height && rowshown[size_t(last)]) last++;
      }
      RowsQuads(std::max(y - 1, 0), std::min(last + 1, height), covers, u, v, begun);
      y = last + 1;
    }
    if (begun) gl.End();
    covered = covered || (covers && begun);
  }
}

// Unchanged rows between two changed runs up to which the runs go up as one.
constexpr int32_t kRunGap = 8;

// Every writer of the 2D screen (status bar, HUD, crosshair, messages,
// menus, console, overlay, automap) draws into the buffer: the rows that
// differ from what the texture holds go up, in runs, and nothing else.
void Upload() {
  const int32_t width = Width2D(), height = Height2D();
  if (width <= 0 || height <= 0) return;
  const size_t pixels = size_t(width) * size_t(height);
  if (!glframe.allocated) {
    glframe.allocated = true;
    gl.TexImage2D(GL_TEXTURE_2D, 0, 4, gl_screentexturewidth, gl_screentextureheight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                  screen32);
    HoldAll();
    return;
  }
  if (uploaded.size() != pixels || rowshown.size() != size_t(height)) {
    UploadRows(0, height);
    HoldAll();
    return;
  }
  const size_t rowbytes = size_t(width) * 4;
  int32_t first = -1, last = -1;  // the open run: rows first..last
  for (int32_t y = 0; y < height; y++) {
    const uint32_t* row = screen32 + size_t(y) * size_t(width);
    uint32_t* held = uploaded.data() + size_t(y) * size_t(width);
    // Most rows hold nothing, before and after: such a row is only read.
    if (rowshown[size_t(y)] == kRowEmpty ? RowEmpty(row, width) : std::memcmp(row, held, rowbytes) == 0) continue;
    std::memcpy(held, row, rowbytes);
    rowshown[size_t(y)] = RowShows(row, width);
    if (first >= 0 && y - last > kRunGap) {
      UploadRows(first, last + 1);
      first = -1;
    }
    if (first < 0) first = y;
    last = y;
  }
  if (first >= 0) UploadRows(first, last + 1);
}

void EndLayer() {
  // The layers bind textures of their own: the texture manager's next bind
  // must not take its texture for still bound.
  glh_ResetBoundTexture();
  gl.Disable(GL_BLEND);
  glh_End2D();
  gl.PopAttrib();
}

// The narrow view's border, the view and the HUD over it.
bool LevelView() { return gamestate == gs_level && automapstate != 1 && gametic != 0; }

// The renderer's view-size set-up, once the renderer has registered it.
void ApplyPendingViewSize() {
  if (!setsizeneeded) return;
  const viewrenderer_t& view = D_GetViewRenderer();
  if (view.executesetviewsize)
    view.executesetviewsize();
  else
    setsizeneeded = false;
  oldgamestate = -1;
  bordercount = 3;
}

void DrawAutomap() {
  if (gldisplayhooks.automapdrawer)
    gldisplayhooks.automapdrawer();
  else
    AM_Drawer();
}

}  // namespace

void GL_ResetFrameState() {
  const bool latch = glframe.endscreenlatch;
  glframe = glframestate_t{};
  glframe.endscreenlatch = latch;
  uploaded.clear();
  // A new context or screen texture: the shown frame's texture is made again.
  shownframe = {};
  rowshown.clear();
}

void D_Display() {
  const MA_CountedScope counted(glh_CountFrameAllocations());
  // The frame is drawn at the size the window has now.
  GL_ApplyWindowSize();
  GL_CheckWipeStart();
  HU_RecordFrameTime();
  if (nodrawers || !GL_GraphicsActive()) return;
  // The scene of a frame starts from black; where no view is drawn it stays
  // so.
  gl.ClearColor(0, 0, 0, 0);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // After tics the 2D layer is drawn again from nothing; a frame drawn only
  // for interpolation draws over what is there.
  if (newtic) Clear2DScreen();
  // A view size asked for since the last frame (the level's first frame
  // among them) applies before the view is drawn, not after it.
  ApplyPendingViewSize();
  if (LevelView()) {
    if (viewwidth != gl_screenwidth) {
      const FS_Stage stage(fs_2d);
      GL_BuildViewBorder();
    }
    glbuild::D_RenderView(&players[displayplayer]);
    const FS_Stage stage(fs_2d);
    ZORV_HudDrawer();
  }
  if (gamestate == gs_level && automapstate == 2) DrawAutomap();
  glbuild::D_DrawFrame();
  D_FinishFrame();
}

void glbuild::D_RenderView(player_t* player) {
  const viewrenderer_t& view = D_GetViewRenderer();
  if (norender) {
    if (view.fillviewwindow) view.fillviewwindow(nearestblack);
    return;
  }
  if (player && view.renderplayerview) view.renderplayerview(player);
}

void glbuild::D_DrawFrame() {
  if (gamestate == gs_endscreen) {
    if (gldisplayhooks.drawendscreen)
      gldisplayhooks.drawendscreen();
    else
      E_DrawEndScreen();
    return;
  }
  if (gamestate == gs_intro) {
    ZORV_IntroDrawer();
    return;
  }
  const FS_Stage stage(fs_2d);
  FS_CountFrame();

  ApplyPendingViewSize();

  if (gamestate == gs_level && gametic != 0) HU_Erase();

  bool redrawhud = false;
  switch (gamestate) {
    case gs_level:
      if (gametic == 0) break;
      if (automapstate == 1) {
        DrawAutomap();
        ZORV_HudDrawer();
      }
      ST_UpdatePalette();
      break;
    case gs_briefing: ZORV_BriefingDrawer(); break;
    case gs_intermission: ZORV_IntermissionDrawer(); break;
    case gs_finale: ZORV_FinaleDrawer(); break;
    case gs_demoscreen:
      if (screens[0].data && W_CheckNumForName(pagename, 0) >= 0) V_DrawFullScreenPatchName(pagename);
      break;
    default: break;
  }

  if (gamestate != gs_level && gamestate != oldgamestate) {
    const int32_t lump = W_CheckNumForName("PLAYPAL");
    if (lump >= 0 && W_LumpLength(lump) >= 768) {
      uint8_t* palette = V_ReadPalette(ZT_STATIC);
      I_SetBlitPalette(palette);
      V_SetPalette(palette);
      Z_ChangeTag(palette, ZT_CACHE);
    }
  }
  if (gamestate == gs_level && gametic != 0) redrawhud = true;
  if (gamestate == gs_level) {
    // A view narrower than the window: the status bar again for a few
    // frames after the menu, the console or the view changed.
    if (automapstate != 1 && viewwidth != gl_screenwidth) {
      if (menuactive || menuwasactive || !viewactive || consolestate != CST_CLOSED) bordercount = 3;
      if (bordercount > 0) {
        ZORV_HudDrawer();
        bordercount--;
      }
    }
    ST_UpdatePalette();
  }
  menuwasactive = menuactive;
  oldgamestate = gamestate;

  if (paused && W_CheckNumForName("M_PAUSE", 0) >= 0) V_DrawPatchByName(115, D_PausePictureY(), 0, true, "M_PAUSE");
  if (redrawhud) HU_Drawer();

  const int32_t t = I_GetTime();
  if (diskbusy) {
    diskbusy = false;
    diskbusyuntil = t + 4;
  }
  const bool diskshown = diskbusyuntil != -1 && t < diskbusyuntil;
  if (diskbusyuntil != -1 && !diskshown) diskbusyuntil = -1;
  if (diskbusyuntil == -1) gl_diskiconrows = 0;
  OverlayDraw();
  M_DrawMenuLayer();
  C_Drawer();
  if (diskshown) GL_DrawDiskBusy();

  NetUpdate();
}

bool GL_FinishUpdate() {
  const glacquired_t& acquired = GL_Acquired();
  if (!acquired.window || !acquired.current || !screens[0].data || !screen32) return false;
  const int32_t full = gl_fullscreen ? 1 : 0;
  if (full != glframe.lastfullscreen) {
    GL_RequestDisplayReset();
    glframe.lastfullscreen = full;
  }
  if (!gl_fullscreen) I_GLWindowPosition(acquired.window, gl_windowxpos, gl_windowypos);
  GL_AdoptWindowSize();
  if (gamestate == gs_endscreen || glframe.endscreenlatch) {
    glframe.endscreenlatch = true;
    GL_DrawEndScreenLayer();
    return true;
  }
  GL_DrawScreenLayer(!glframe.wiperunning);
  if (!glframe.wiperunning) return true;

  if (gldisplayhooks.wipeendscreen) gldisplayhooks.wipeendscreen();
  if (gldisplayhooks.setmenuwipe) gldisplayhooks.setmenuwipe(true);
  int32_t last = I_GetTime() - 1;
  newtic = true;
  bool done = false;
  do {
    int32_t now = I_GetTime(), tics = now - last;
    while (tics == 0 && !singletics) {
      I_WaitMS(1);
      now = I_GetTime();
      tics = now - last;
    }
    if (singletics) tics = 1;
    last = now;
    done = !gldisplayhooks.wipescreenwipe || gldisplayhooks.wipescreenwipe(tics);
    Clear2DScreen();
    M_DrawMenuLayer();
    C_Drawer();
    GL_DrawWipeLayer();
    HU_RecordFrameTime();
    // The frame that ends the wipe is saved by the frame finish.
    if (!done && !I_GameFinished() && D_TestWipeFrames()) D_SaveFrameScreenshot();
    // A stop signal ends the wipe: the main loop takes it next.
  } while (!done && !I_GameFinished() && !I_StopSignal());
  if (gldisplayhooks.wipeexitfade) gldisplayhooks.wipeexitfade();
  if (gldisplayhooks.setmenuwipe) gldisplayhooks.setmenuwipe(false);
  glframe.wiperunning = false;
  return true;
}

void GL_CheckWipeStart() {
  if (glframe.wiperunning || gamestate == wipegamestate || gamestate == gs_endscreen) return;
  // Without the cross-fade the new screen simply shows.
  if (gldisplayhooks.wipestartscreen && gldisplayhooks.wipescreenwipe) {
    glframe.wiperunning = true;
    // The wipe starts from the frame on show; the frame about to be drawn
    // clears the buffer again.
    if (GL_GraphicsActive()) RestoreShownFrame();
    gldisplayhooks.wipestartscreen();
  }
  wipegamestate = gamestate;
}

// Binds the screen texture with the filter that gl_linear_hud asks for. It
// runs before the layer pushes its attributes: popping them puts back the
// parameters of the texture that was bound at the push, which is this one
// when nothing else was drawn since the last layer (a menu or title screen),
// and a filter changed inside would be undone while taken as applied.
void BindScreenTexture() {
  gl.BindTexture(GL_TEXTURE_2D, gl_screentexture);
  SetHudFilter(false);
}

void GL_DrawScreenLayer(bool swap) {
  const FS_Stage stage(fs_upload);
  BindScreenTexture();
  gl.PushAttrib(GL_ALL_ATTRIB_BITS);
  glh_Begin2D();
  gl.BindTexture(GL_TEXTURE_2D, gl_screentexture);
  if (newtic) Upload();
  AlphaTested();
  ScreenQuad();
  EndLayer();
  if (swap) Present();
}

void GL_DrawEndScreenLayer() {
  const uint32_t* picture = gldisplayhooks.endscreenpicture ? gldisplayhooks.endscreenpicture() : nullptr;
  if (!picture) return GL_DrawScreenLayer(true);
  gl.PushAttrib(GL_ALL_ATTRIB_BITS);
  glh_Begin2D();
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (!endscreentexture) gl.GenTextures(1, &endscreentexture);
  gl.BindTexture(GL_TEXTURE_2D, endscreentexture);
  SetHudFilter(true);
  gl.TexImage2D(GL_TEXTURE_2D, 0, 4, 1024, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, picture);
  AlphaTested();
  WindowQuad(0.625f, 0.78125f);
  EndLayer();
  Present();
}

void GL_DeleteLayerTextures() {
  for (GLuint* name : {&endscreentexture, &wipetexture, &shownframetexture}) {
    if (*name && gl.DeleteTextures) gl.DeleteTextures(1, name);
    *name = 0;
  }
  shownframe = {};
}

void GL_DrawWipeLayer() {
  BindScreenTexture();
  gl.PushAttrib(GL_ALL_ATTRIB_BITS);
  glh_Begin2D();
  int32_t tw = 0, th = 0;
  const uint32_t* picture = gldisplayhooks.wipepicture ? gldisplayhooks.wipepicture(tw, th) : nullptr;
  AlphaTested();
  if (picture && tw > 0 && th > 0) {
    if (!wipetexture) gl.GenTextures(1, &wipetexture);
    gl.BindTexture(GL_TEXTURE_2D, wipetexture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, 4, tw, th, 0, GL_BGRA, GL_UNSIGNED_BYTE, picture);
    WindowQuad(float(gl_screenwidth) / float(tw), float(gl_screenheight) / float(th));
  }
  gl.BindTexture(GL_TEXTURE_2D, gl_screentexture);
  gl.TexImage2D(GL_TEXTURE_2D, 0, 4, gl_screentexturewidth, gl_screentextureheight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                screen32);
  HoldAll();
  ScreenQuad();
  EndLayer();
  Present();
}

void GL_ReadScreen32(uint32_t* buffer) {
  if (!buffer || gl_screenwidth <= 0 || gl_screenheight <= 0) return;
  // A window made smaller since the frame was drawn (a window manager, the
  // end of full screen) holds no pixels beyond its size: some drivers fail
  // on a read outside it. Those rows and columns stay as the caller had them.
  int32_t width = gl_screenwidth, height = gl_screenheight;
  if (GL_Acquired().window) {
    int32_t ww = 0, wh = 0;
    I_GLWindowSize(GL_Acquired().window, ww, wh);
    if (ww > 0 && wh > 0) {
      width = std::min(width, ww);
      height = std::min(height, wh);
    }
  }
  gl.PixelStorei(GL_PACK_ROW_LENGTH, gl_screenwidth);
  gl.ReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, buffer);
  gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
}

void GL_FlipScreenRows(uint32_t* buffer, int32_t width, int32_t height) {
  if (!buffer || width <= 0) return;
  for (int32_t i = 0; i < height / 2; i++)
    std::swap_ranges(buffer + size_t(i) * size_t(width), buffer + size_t(i + 1) * size_t(width),
                     buffer + size_t(height - 1 - i) * size_t(width));
}

bool GL_ReadScreenFrame(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
  pixels.clear();
  width = height = 0;
  if (!GL_GraphicsActive() || gl_screenwidth <= 0 || gl_screenheight <= 0) return false;
  width = gl_screenwidth;
  height = gl_screenheight;
  pixels.assign(size_t(width) * size_t(height), 0);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  // The buffer the frame was drawn in: the front buffer of an X server
  // without a compositor reads back empty.
  GL_ReadScreen32(pixels.data());
  return true;
}
