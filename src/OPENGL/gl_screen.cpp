/*
 * Connects the shared 2D drawing code, which writes into a 32-bit screen in memory, with OpenGL
 * drawing in window pixels. GL_Register2DScreen supplies the screen size and view placement,
 * GL_RegisterScreenHooks adds functions to the view renderer's table, and GL_AttachScreen points
 * screen 0 at the allocated block. The memory routines limit their writes to the 2D screen's size,
 * while the glh_ routines send textured strips under whichever matrices are current. Flats and
 * patches appear only once gl2dtextures has been filled in; until then those calls return without
 * drawing.
 */
#include "OPENGL/gl_screen.h"

#include <algorithm>
#include <cmath>

#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/m_framesplit.h"
#include "Base/z_zone.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_view.h"
#include "OPENGL/gl_window.h"
#include "game/d_loop.h"
#include "platform/i_glvideo.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/v_screenrules.h"
#include "resources/v_video.h"
#include "resources/w_wad.h"

int32_t gl_diskiconrows = 0;
gl2dtextures_t gl2dtextures;

namespace {

// -2 means not looked up yet, -1 looked up and not found; from 0 on it is a lump number.
int32_t disklump = -2;

int32_t Round(double x) { return int32_t(std::nearbyint(x)); }

void ScreenSize(int32_t& width, int32_t& height) {
  const gl2dsize_t size = V_2DScreenSize(gl_screenwidth, gl_screenheight);
  width = size.width;
  height = size.height;
}

}  // namespace

gl2dsize_t V_2DScreenSize(int32_t windowwidth, int32_t windowheight) {
  gl2dsize_t size;
  size.width = windowwidth >= 1024 ? 1024 : 512;
  // A 1920x1080 window gives 1024 x 576 and an 800x600 one 512 x 384. The lower bound of 1 keeps
  // an extremely flat window from getting a screen without rows.
  if (windowwidth > windowheight && windowwidth > 0)
    size.height = std::max(1, Round(double(windowheight) * size.width / windowwidth));
  else
    size.height = size.width;
  return size;
}

int32_t V_WindowToScreenX(int32_t x) {
  // Without a window width the division below would be by zero, so the coordinate passes through
  // unchanged.
  if (gl_screenwidth <= 0) return x;
  return Round(double(x) * V_GetScreenWidth(0) / gl_screenwidth);
}

int32_t V_WindowToScreenY(int32_t y) {
  if (gl_screenheight <= 0) return y;
  return Round(double(y) * V_GetScreenHeight(0) / gl_screenheight);
}

void GL_Register2DScreen() {
  v_screensizehook = ScreenSize;
  v_alphascreen = true;
  // Screen 0 is always the 32-bit 2D screen.
  videomode32 = true;
  glviewhooks.InitViewWindow = GL_InitViewWindow;
}

void GL_RegisterScreenHooks() {
  // Added to what the renderer registered at its start-up.
  viewrenderer_t view = D_GetViewRenderer();
  view.videoerase = GL_VideoErase;
  view.drawdiskbusy = GL_DrawDiskBusy;
  view.buildviewborder = GL_BuildViewBorder;
  // The border is drawn with every frame: a saved game builds none.
  view.borderaftersavedgame = false;
  view.fillviewwindow = GL_FillViewWindow;
  D_SetViewRenderer(view);
}

void GL_AttachScreen() {
  screen32 = gl_screenblock;
  videomode32 = true;
}

int32_t glviewcolumnofs[4096];

void GL_InitViewWindow(int32_t width, int32_t height) {
  viewwindowx = (gl_screenwidth - width) / 2;
  // Columns past the table's 4096 entries are not recorded.
  for (int32_t i = 0; i < width && i < 4096; i++) glviewcolumnofs[i] = viewwindowx + i;
  // With a 1920x1080 window and a 1600x800 view, x is 160 and y is (912 - 800) / 2 = 56. A view as
  // wide as the window starts at row 0.
  viewwindowy = width == gl_screenwidth ? 0 : (gl_screenheight * 169 / 200 - height) / 2;
}

void GL_FillViewWindow(int32_t color) {
  if (!screen32) return;
  const int32_t w = V_GetScreenWidth(0), h = V_GetScreenHeight(0);
  // The edges are converted, not the sizes, and each far edge is clamped to no less than its near
  // edge, so std::fill never gets a reversed range.
  const int32_t left = std::clamp(V_WindowToScreenX(viewwindowx), 0, w);
  const int32_t right = std::clamp(V_WindowToScreenX(viewwindowx + viewwidth), left, w);
  const int32_t top = std::clamp(V_WindowToScreenY(viewwindowy), 0, h);
  const int32_t bottom = std::clamp(V_WindowToScreenY(viewwindowy + viewheight), top, h);
  // Opaque whatever the colour: the fill hides the scene (colour 0 alone
  // would be transparent on the 2D screen).
  const uint32_t c = basepalette32[uint8_t(color)] | 0xFF000000u;
  for (int32_t y = top; y < bottom; y++) std::fill(screen32 + size_t(y) * size_t(w) + size_t(left), screen32 + size_t(y) * size_t(w) + size_t(right), c);
}

void GL_VideoErase(int32_t offset, int32_t count) {
  if (!screen32 || !screens[1].data) return;
  const int32_t pixels = V_GetScreenWidth(0) * V_GetScreenHeight(0);
  // The part before the screen is cut off: offset -10 with count 30 becomes offset 0 with count
  // 20.
  if (offset < 0) {
    count += offset;
    offset = 0;
  }
  count = std::min(count, pixels - offset);
  const uint8_t* source = screens[1].data + offset;
  uint32_t* target = screen32 + offset;
  for (int32_t i = 0; i < count; i++) target[i] = basepalette32[source[i]];
}

void V_FillRun(int32_t screen, int32_t offset, int32_t count, int32_t color) {
  if (screen < 0 || screen >= NUMSCREENS || offset < 0 || count <= 0) return;
  const int32_t pixels = V_GetScreenWidth(screen) * V_GetScreenHeight(screen);
  // An offset at or past the end makes the count zero or negative, which the next test turns into
  // no fill.
  count = std::min(count, pixels - offset);
  if (count <= 0) return;
  if (screen == 0) {
    if (!screen32) return;
    std::fill_n(screen32 + offset, count, blitpalette32[uint8_t(color)] & 0x00FFFFFFu);
  } else if (screens[screen].data) {
    std::fill_n(screens[screen].data + offset, count, uint8_t(color));
  }
}

void GL_DrawDiskBusy() {
  // Cleared first, so that each early return below reports no covered rows.
  gl_diskiconrows = 0;
  if (!displaydiskbusyicon) return;
  // The lookup result is kept, including a failure, so the warning is not repeated on every call;
  // GL_ResetDiskBusy makes the next call search again. STDISK also serves when the CD lump is
  // missing.
  if (disklump == -2) {
    disklump = M_CheckCDRom() ? W_CheckNumForName("STCDROM", 0) : -1;
    if (disklump < 0) disklump = W_CheckNumForName("STDISK", 0);
    if (disklump < 0) I_Warning("Disk busy lump not found!\r\n");
    if (disklump < 0) disklump = -1;
  }
  if (disklump < 0) return;
  const int32_t size = W_LumpLength(disklump);
  if (size < 8) return;
  auto* patch = static_cast<const patch_t*>(W_CacheLumpNum(disklump, ZT_STATIC));
  // The patch's right edge is meant for column 318: a 16-pixel-wide patch is passed x = 302. If it
  // is 16 high, 19 rows are reported.
  V_DrawPatch(318 - patch->width, 2, 0, true, patch, size);
  gl_diskiconrows = patch->height + 3;
  // The patch is held static while it is drawn and its height read. Once tagged as cache the zone
  // may reclaim it, so nothing may use the pointer after this.
  Z_ChangeTag(const_cast<patch_t*>(patch), ZT_CACHE);
}

void GL_ResetDiskBusy() { disklump = -2; }

void GL_BuildViewBorder() {
  if (gl_screenwidth != viewwidth) glh_DrawBackFlat("FLORD-02");
}

// Leaves the texture matrix selected, so code that wants to change the modelview matrix before
// glh_End2D must select it first. OpenGL guarantees only two levels for the projection and texture
// stacks, so don't nest the pair.
void glh_Begin2D() {
  int32_t viewport[4];
  glh_CurrentViewport(viewport);
  gl.MatrixMode(GL_PROJECTION);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.Ortho(0, viewport[2], 0, viewport[3], -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.MatrixMode(GL_TEXTURE);
  gl.PushMatrix();
  gl.LoadIdentity();
}

void glh_End2D() {
  gl.MatrixMode(GL_PROJECTION);
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PopMatrix();
  gl.MatrixMode(GL_TEXTURE);
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
}

// Overwrites the projection and modelview matrices instead of pushing them, so the previous ones
// are lost; the texture matrix is left alone.
void glh_Reset2D() {
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(0, gl_screenwidth, gl_screenheight, 0, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.Disable(GL_DEPTH_TEST);
}

void glh_FinishFrame() {
  const FS_Stage stage(fs_finish);
  glh_Reset2D();
  // glFinish waits until all earlier GL commands have completed; glFlush alone only submits them.
  if (!gl_no_glfinish_hack) gl.Finish();
  gl.Flush();
  FS_Enter(fs_present);
  if (GL_Acquired().window) I_GLSwapWindow(GL_Acquired().window);
}

void glh_DrawBackFlat(std::string_view name) {
  if (!gl2dtextures.bindflat) return;
  const int32_t lump = W_CheckNumForName(name);
  if (lump < 0) return;
  gl2dpicture_t flat;
  if (!gl2dtextures.bindflat(lump, flat) || flat.realwidth <= 0 || flat.realheight <= 0) return;
  // The cast applies to the product, not the quotient, so the fraction survives: for 1080 rows,
  // 33480 / 200.0 = 167.4 and h is 912.6.
  const float h = float(gl_screenheight - int32_t(gl_screenheight * 31) / 200.0);
  const float w = float(gl_screenwidth);
  // A 64x64 flat gives u = 5 and v of about 2.64. Coordinates above 1 tile the flat only if its
  // texture wraps by repeating.
  const float u = 320 / flat.realwidth, v = 169 / flat.realheight;
  gl.Begin(GL_TRIANGLE_STRIP);
  gl.TexCoord2f(0, 0);
  gl.Vertex2f(0, 0);
  gl.TexCoord2f(0, v);
  gl.Vertex2f(0, h);
  gl.TexCoord2f(u, 0);
  gl.Vertex2f(w, 0);
  gl.TexCoord2f(u, v);
  gl.Vertex2f(w, h);
  gl.End();
}

void glh_DrawPatchGL(float x, float y, int32_t lump, float yscale, float xscale, int32_t flags, int32_t variant) {
  if (!gl2dtextures.bindpatch) return;
  gl2dpicture_t pic;
  if (!gl2dtextures.bindpatch(lump, (flags & 8) == 0, (flags & 4) ? variant : 11, pic)) return;
  float u0 = 0, u1 = pic.usedu;
  // Only the texture coordinates are swapped; the quad's place and its left offset stay as for the
  // unmirrored picture.
  if (flags & 2) std::swap(u0, u1);
  const float v = pic.usedv;
  // The offsets come off before the scaling below, so under flag 1 they are scaled along with the
  // position.
  float left = x - pic.leftoffset, top = y - pic.topoffset, width = pic.realwidth, height = pic.realheight;
  if (flags & 1) {
    const float sx = float(gl_screenwidth) / 320, sy = float(gl_screenheight) / 200;
    left *= sx;
    width *= sx;
    top *= sy;
    height *= sy;
  }
  // Growth is split evenly between both sides: a height of 100 with yscale 1.5 grows by 50 and the
  // top moves up 25.
  if (yscale != 1.0f || xscale != 1.0f) {
    const float grow = yscale * height - height, widen = xscale * width - width;
    height += grow;
    top -= grow / 2;
    width += widen;
    left -= widen / 2;
  }
  gl.Begin(GL_TRIANGLE_STRIP);
  gl.TexCoord2f(u0, 0);
  gl.Vertex2f(left, top);
  gl.TexCoord2f(u0, v);
  gl.Vertex2f(left, top + height);
  gl.TexCoord2f(u1, 0);
  gl.Vertex2f(left + width, top);
  gl.TexCoord2f(u1, v);
  gl.Vertex2f(left + width, top + height);
  gl.End();
}
