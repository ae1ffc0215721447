/*
 * Draws a waving, blue-tinted copy of the view while the displayed player's underwater counter
 * runs, and owns the texture and pixel buffer this needs. R_InitUnderwater has to run with a live
 * GL context before the first draw, since it makes the texture that glh_DrawUnderwater fills from
 * the frame. The texture coordinates come from glh_UnderwaterGrid, which is plain arithmetic
 * without GL calls. GL_RegisterUnderwater puts start-up, shutdown and drawing into the renderer's
 * tables.
 */
#include "OPENGL/gl_underwater.h"

#include <cmath>
#include <vector>

#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_colormaps.h"
#include "OPENGL/gl_rmain.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_state.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "resources/r_2dservices.h"

int32_t underwatercolormap = -1;
uint32_t underwatertexture = 0;
int32_t underwaterbufferwidth = 0, underwaterbufferheight = 0;

namespace {

std::vector<uint8_t> underwaterbuffer;

// Doubles p until it reaches n: 1080 gives 2048, 1024 stays 1024, and anything below 2 gives 1.
// Stopping at 2^30 keeps the shift from overflowing.
int32_t PowerOfTwoAtLeast(int32_t n) {
  int32_t p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

bool glh_UnderwaterGrid(int32_t c, int32_t strengthpct, int32_t V, int32_t Vh, int32_t Vx, int32_t Vy, int32_t S,
                        int32_t Sh, glunderwatergrid_t& grid) {
  if (c == 0 || V <= 0 || Vh <= 0 || S <= 0 || Sh <= 0) return false;
  // The wave moves on with the counter and repeats after 840 counts: with V = 640 and c = 420, 420
  // * 640 / 840 = 320, so phase is 0.5. The 64-bit product keeps a large counter from overflowing.
  const double phase = double(((int64_t(c) * V) / 840) % V) / double(V);
  const double A = double(strengthpct) / 100.0;
  float a[17], b[17];
  for (int32_t k = 0; k <= 16; k++) {
    const double h = (double(k) / 16.0 + phase) * 2.0 * M_PI;
    a[k] = strengthpct == 0 ? 0.0f : float(A * std::sin(h));
    b[k] = strengthpct == 0 ? 0.0f : float(A * std::cos(h));
  }
  for (int32_t i = 0; i <= 16; i++)
    for (int32_t j = 0; j <= 16; j++) {
      // Rows shift sideways by b[j] and columns shift up or down by a[i], while the outer border
      // stays pinned at 0 and 1. With a strength of 2 and phase 0, column 8 of row 0 reads at 0.5
      // + 0.02 = 0.52 of the width. Clamping keeps the samples inside the view window.
      const float s = i == 0 ? 0.0f : (i == 16 ? 1.0f : Clamp01(float(i) / 16.0f + b[j]));
      const float t = j == 0 ? 0.0f : (j == 16 ? 1.0f : Clamp01(float(j) / 16.0f + a[i]));
      grid.s[i][j] = (float(V) * s + float(Vx)) / float(S);
      // Screen y runs down while the copied image starts at its bottom row, hence the minus sign.
      // It relies on GL_REPEAT: -0.25 wraps to 0.75, a quarter of the way down from the top.
      grid.t[i][j] = -(float(Vh) * t + float(Vy)) / float(Sh);
    }
  return true;
}

namespace glbuild {

void R_InitUnderwater() {
  // The colormaps load with the renderer; when the graphics start first,
  // they are read here already.
  if (R_NumCustomColormaps() == 0) R_InitCustomColormaps();
  underwatercolormap = R_CustomColormapForName("WATERMAP");
  if (underwatercolormap == -1) I_Error("R_InitUnderwater(): Underwater palette not found");
  underwaterbufferwidth = PowerOfTwoAtLeast(gl_screenwidth);
  underwaterbufferheight = PowerOfTwoAtLeast(gl_screenheight);
  underwaterbuffer.assign(size_t(underwaterbufferwidth) * size_t(underwaterbufferheight) * 4, 0);
  GLuint name = 0;
  gl.GenTextures(1, &name);
  underwatertexture = name;
  gl.BindTexture(GL_TEXTURE_2D, name);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(glh_texformat), gl_screenwidth, gl_screenheight, 0, GL_RGBA,
                GL_UNSIGNED_BYTE, underwaterbuffer.data());
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
}

}  // namespace glbuild

void glh_ShutDownUnderwater() {
  std::vector<uint8_t>().swap(underwaterbuffer);
  if (underwatertexture != 0 && gl.DeleteTextures) {
    const GLuint name = underwatertexture;
    gl.DeleteTextures(1, &name);
  }
  underwatertexture = 0;
  underwaterbufferwidth = underwaterbufferheight = 0;
}

void glh_DrawUnderwater(const player_t* player) {
  if (!player) return;
  const int32_t S = gl_screenwidth, Sh = gl_screenheight;
  const int32_t V = viewwidth, Vh = viewheight, Vx = viewwindowx, Vy = viewwindowy;
  glunderwatergrid_t grid;
  if (!glh_UnderwaterGrid(player->underwatertics, u_disp_strength_pct, V, Vh, Vx, Vy, S, Sh, grid)) return;
  // The texture manager's last bound texture is no longer bound after this.
  if (glscenehooks.ForgetBoundTexture) glscenehooks.ForgetBoundTexture();
  const bool copied = gl_underwater_pp == 0 || gl_underwater_pp == 1;
  if (gl_underwater_pp == 0) {
    gl.BindTexture(GL_TEXTURE_2D, underwatertexture);
    gl.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, S, Sh, 0);
  } else if (gl_underwater_pp == 1) {
    gl.BindTexture(GL_TEXTURE_2D, underwatertexture);
    // The buffer holds the screen's pixels row after row.
    const size_t need = size_t(S) * size_t(Sh) * 4;
    if (underwaterbuffer.size() < need) underwaterbuffer.assign(need, 0);
    gl.ReadPixels(0, 0, S, Sh, GL_RGBA, GL_UNSIGNED_BYTE, underwaterbuffer.data());
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, S, Sh, 0, GL_RGBA, GL_UNSIGNED_BYTE, underwaterbuffer.data());
  } else {
    gl.BindTexture(GL_TEXTURE_2D, 0);
  }
  if (copied) {
    gl.Color4f(0.5f, 0.5f, 1.0f, 1.0f);
    // The copied alpha is whatever the frame buffer held, so an alpha test could drop parts of the
    // picture.
    gl.Disable(GL_ALPHA_TEST);
  } else {
    gl.Color4f(0.5f, 0.5f, 1.0f, 0.3f);
    gl.Enable(GL_ALPHA_TEST);
  }
  gl.Begin(GL_QUADS);
  for (int32_t i = 0; i < 16; i++)
    for (int32_t j = 0; j < 16; j++) {
      const int32_t corners[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
      for (const auto& c : corners) {
        gl.TexCoord2f(grid.s[c[0]][c[1]], grid.t[c[0]][c[1]]);
        gl.Vertex2f(float(Vx) + float(c[0]) / 16.0f * float(V), float(Vy) + float(c[1]) / 16.0f * float(Vh));
      }
    }
  gl.End();
  // Both branches end with the alpha test on and the colour white, so the tint does not reach
  // later drawing.
  gl.Enable(GL_ALPHA_TEST);
  gl.Color4f(1, 1, 1, 1);
}

void GL_RegisterUnderwater() {
  glcompanions.initunderwater = glbuild::R_InitUnderwater;
  glcompanions.shutdownunderwater = glh_ShutDownUnderwater;
  glrendererparts.ShutDownUnderwater = glh_ShutDownUnderwater;
  // A displayplayer outside the player table falls back to player 0.
  glscenehooks.DrawUnderwater = [] {
    glh_DrawUnderwater(&players[displayplayer >= 0 && displayplayer < MAXPLAYERS ? displayplayer : 0]);
  };
}
