// The scene's frame on the GL function table: start (viewport, scissor,
// projection, camera), the passes over the draw lists, the stencil sky and
// the end that hands the screen back to the 2D layer.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/m_defaults.h"
#include "Base/m_framesplit.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_eyeclip.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_units.h"
#include "OPENGL/gl_view.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "renderer/r_geometry.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"

glcamera_t glcamera;
glscenehooks_t glscenehooks;
float glscenepitch = 0;
bool glscissored = false;

namespace {

// The view window of the frame's scene and its scissor box.
glsceneview_t sceneview{};

player_t& DisplayPlayer() { return players[displayplayer >= 0 && displayplayer < MAXPLAYERS ? displayplayer : 0]; }

// Upper half of the dome only when looking well up (pitch -35 and less),
// lower only when well down (35 and more).
void DrawSkyDome() {
  if (!glscenehooks.DrawSkyDome) return;
  glscenehooks.DrawSkyDome(glscenepitch < 35, glscenepitch > -35);
}

}  // namespace

glviewbox_t::glviewbox_t(const glviewrect_t& viewport, double nearclip, double aspect, double fovy,
                         const glpoint_t& camera, float roll, float pitch, float yaw)
    : viewport(viewport), camera(camera) {
  // The perspective's scale of x and y (its centre is the view's centre).
  const double t = std::tan(fovy * M_PI / 360.0);
  xscale = 1 / (t * aspect);
  yscale = 1 / t;
  nearw = nearclip / 2;
  const double d = M_PI / 180;
  cr = std::cos(roll * d), sr = std::sin(roll * d);
  cp = std::cos(pitch * d), sp = std::sin(pitch * d);
  cy = std::cos(yaw * d), sy = std::sin(yaw * d);
  left = bottom = HUGE_VAL;
  right = top = -HUGE_VAL;
}

glviewbox_t::eye_t glviewbox_t::ToEye(const glpoint_t& p) const {
  const double dx = double(p.x) - camera.x, dy = double(p.y) - camera.y, dz = double(p.z) - camera.z;
  // Yaw about y, pitch about x, roll about z, as the modelview applies them.
  const double x1 = cy * dx + sy * dz, z1 = -sy * dx + cy * dz;
  const double y2 = cp * dy - sp * z1, z2 = sp * dy + cp * z1;
  const double x3 = cr * x1 - sr * y2, y3 = sr * x1 + cr * y2;
  // The perspective's w is the distance in front of the camera; x and y
  // are scaled so that the view's edges are where |x| = w and |y| = w.
  return {x3 * xscale, y3 * yscale, -z2};
}

void glviewbox_t::AddEye(const eye_t& e) {
  const double x = viewport.x + (e.x / e.w + 1) * 0.5 * viewport.width;
  const double y = viewport.y + (e.y / e.w + 1) * 0.5 * viewport.height;
  left = std::min(left, x), right = std::max(right, x);
  bottom = std::min(bottom, y), top = std::max(top, y);
}

void glviewbox_t::AddQuad(const glpoint_t (&corners)[4]) {
  // The quad cut to the view's pyramid (its sides and a plane at half the
  // near distance), one plane after the other; what is left is projected.
  // Four corners and five cuts leave at most nine.
  eye_t a[9], b[9];
  int32_t n = 4;
  for (int32_t i = 0; i < 4; i++) a[i] = ToEye(corners[i]);
  const auto inside = [this](const eye_t& e, int32_t plane) {
    switch (plane) {
      case 0: return e.w - nearw;
      case 1: return e.w - e.x;
      case 2: return e.w + e.x;
      case 3: return e.w - e.y;
      default: return e.w + e.y;
    }
  };
  for (int32_t plane = 0; plane < 5 && n > 0; plane++) {
    int32_t m = 0;
    for (int32_t i = 0; i < n; i++) {
      const eye_t& p = a[i];
      const eye_t& q = a[(i + 1) % n];
      const double dp = inside(p, plane), dq = inside(q, plane);
      if (dp >= 0) b[m++] = p;
      if ((dp >= 0) != (dq >= 0)) {
        const double f = dp / (dp - dq);
        b[m++] = {p.x + f * (q.x - p.x), p.y + f * (q.y - p.y), p.w + f * (q.w - p.w)};
      }
    }
    n = m;
    for (int32_t i = 0; i < n; i++) a[i] = b[i];
  }
  for (int32_t i = 0; i < n; i++) AddEye(a[i]);
}

glviewrect_t glviewbox_t::Rect() const {
  if (!(left <= right)) return {viewport.x, viewport.y, 0, 0};
  const auto clamp = [](double v, int32_t lo, int32_t hi) {
    return int32_t(std::clamp(v, double(lo), double(hi)));
  };
  const int32_t x0 = clamp(std::floor(left) - 1, viewport.x, viewport.x + viewport.width);
  const int32_t x1 = clamp(std::ceil(right) + 1, viewport.x, viewport.x + viewport.width);
  const int32_t y0 = clamp(std::floor(bottom) - 1, viewport.y, viewport.y + viewport.height);
  const int32_t y1 = clamp(std::ceil(top) + 1, viewport.y, viewport.y + viewport.height);
  if (x1 <= x0 || y1 <= y0) return {viewport.x, viewport.y, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

void glh_SetPerspective(double nearclip, double aspect, double fovy) {
  const double t = std::tan(fovy * M_PI / 360.0);
  const double ymax = nearclip * t, ymin = -ymax;
  const double xmin = ymin * aspect, xmax = ymax * aspect;
  GLdouble m[16] = {};
  m[0] = 2 * nearclip / (xmax - xmin);
  m[5] = 2 * nearclip / (ymax - ymin);
  m[8] = (xmax + xmin) / (xmax - xmin);
  m[9] = (ymax + ymin) / (ymax - ymin);
  m[10] = -1;
  m[11] = -1;
  m[14] = -2 * nearclip;
  gl.MultMatrixd(m);
}

void glh_SetFog() {
  const player_t& p = DisplayPlayer();
  const bool under = p.underwatertics > 0;
  if ((use_fog || (under && use_underwater_fog)) && p.fixedcolormap == 0) {
    float colour[4] = {0, 0, 0, 0};
    float density = float(fog_density) / 1000.0f;
    if (glscenehooks.ViewFog) {
      float cm[4];
      if (glscenehooks.ViewFog(cm)) {
        colour[0] = cm[0], colour[1] = cm[1], colour[2] = cm[2];
        density = under ? float(underwater_fog_density) / 1000.0f : float(fog_density) * cm[3] / 1000.0f;
      }
    }
    gl.Fogf(GL_FOG_DENSITY, density);
    gl.Fogfv(GL_FOG_COLOR, colour);
    gl.Enable(GL_FOG);
  } else {
    gl.Disable(GL_FOG);
  }
}

void glh_SetWhiteFog() {
  if (use_white_fog && DisplayPlayer().fixedcolormap == 0) {
    float colour[4] = {1, 1, 1, 0};
    float cm[4];
    if (glscenehooks.ViewFog && glscenehooks.ViewFog(cm))
      colour[0] = (cm[0] + 1) / 2, colour[1] = (cm[1] + 1) / 2, colour[2] = (cm[2] + 1) / 2;
    gl.Fogf(GL_FOG_DENSITY, float(white_fog_density) / 1000.0f);
    gl.Fogfv(GL_FOG_COLOR, colour);
    gl.Enable(GL_FOG);
  } else {
    gl.Disable(GL_FOG);
  }
}

void glh_StartDrawScene() {
  glh_SetPalette(-1);
  // The swap interval, again when the last try failed (the other mode
  // first, then the wanted one). A driver that refuses the retry too is
  // asked again only when the setting changes, not every frame.
  if (gl_screensync != glh_lastscreensync || (!glh_vsyncapplied && !glh_vsyncrefused)) {
    const bool failedbefore = !glh_vsyncapplied;
    const int32_t mode = gl_screensync ? 0 : 1;
    glh_vsyncapplied = glh_VSync(mode);
    if (failedbefore) {
      glh_VSync(1 - mode);
      glh_vsyncapplied = glh_VSync(mode);
    }
    glh_vsyncrefused = failedbefore && !glh_vsyncapplied;
    glh_lastscreensync = gl_screensync;
  }

  const glsceneview_t v = glh_SceneView(screenblocks, gl_screenheight, viewwindowx, viewwindowy, viewwidth, viewheight);
  sceneview = v;
  glh_Viewport(v.viewport.x, v.viewport.y, v.viewport.width, v.viewport.height);
  // A view as wide as the screen has nothing drawn beside it yet in the
  // frame: its buffers are cleared over the whole screen, the driver's
  // fast clear, where a clear within the scissor box may be drawn as a
  // quad over the view. A narrower view keeps the border around it.
  const bool wholeclear = !v.scissor || viewwidth >= gl_screenwidth;
  if (wholeclear) {
    gl.Disable(GL_SCISSOR_TEST);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  glscissored = v.scissor;
  if (v.scissor) {
    gl.Scissor(v.scissorbox.x, v.scissorbox.y, v.scissorbox.width, v.scissorbox.height);
    gl.Enable(GL_SCISSOR_TEST);
  } else {
    gl.Disable(GL_SCISSOR_TEST);
  }

  const glpoint_t cam = GL_MapToGL(viewx, viewy, viewz);
  const float a = float(viewangle >> 19) * 360.0f / 8192.0f;
  glcamera.x = cam.x, glcamera.y = cam.y, glcamera.z = cam.z;
  glcamera.yaw = 270.0f - a;
  glcamera.inverseyaw = a - 90.0f;

  if (!wholeclear) gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  gl.ShadeModel(GL_SMOOTH);
  gl.Enable(GL_DEPTH_TEST);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  glh_SetPerspective(gl_nearclip / 100.0, 1.6 * glh_widescreenfactor, 64.0);

  glscenepitch = glh_ScenePitch();
  glcamera.pitch = glscenepitch;
  glcamera.roll = 0;
  glh_SetEyePlane(glcamera, gl_nearclip / 100.0);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  gl.Rotatef(glcamera.roll, 0, 0, 1);
  gl.Rotatef(glscenepitch, 1, 0, 0);
  gl.Rotatef(glcamera.yaw, 0, 1, 0);
  gl.Translatef(-cam.x, -cam.y, -cam.z);

  glh_StartDrawLists();
  if (glscenehooks.ClearVisibleLights) {
    const FS_Stage stage(fs_lights);
    glscenehooks.ClearVisibleLights();
  }

  if (gl_renderwireframe) {
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.ClearDepth(1.0);
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  } else {
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
}

void glh_DrawScene() {
  // The stages of the frame split follow the passes; the stage the scene
  // found is current again at its end.
  const FS_Stage scene(fs_sky);
  int32_t wallkinds = 9;
  if (zaxisshift) {
    wallkinds = 7;
    if (!gl_stencilsky && glskyseen) DrawSkyDome();
  }
  FS_Enter(fs_lights);
  if (glscenehooks.SortLights) glscenehooks.SortLights();
  gl_uselightmaps = gl_uselightmaps && glh_lightmapsupported;
  if (gl_uselightmaps && glscenehooks.BeginLightmap) glscenehooks.BeginLightmap();

  FS_Enter(fs_planes);
  gl.EnableClientState(GL_VERTEX_ARRAY);
  gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  glh_SetFog();
  if (glscenehooks.PointFlatArrays) glscenehooks.PointFlatArrays();

  FS_Enter(fs_walls);
  gl.Enable(GL_BLEND);
  glh_DrawSolidWalls();
  FS_Enter(fs_planes);
  gl.Disable(GL_BLEND);
  glh_DrawFlatGroups();
  gl.Enable(GL_BLEND);
  FS_Enter(fs_walls);
  glh_DrawWalls(wallkinds, false, GL_LASTSOLIDWALLKIND + 1);
  FS_Enter(fs_masked);
  glh_DrawSprites();
  FS_Enter(fs_walls);
  glh_DrawWalls(7, true);
  FS_Enter(fs_lights);
  if (gl_uselightmaps && glscenehooks.EndLightmap) glscenehooks.EndLightmap();
  gl.Disable(GL_FOG);
  if (glscenehooks.DrawCoronas) glscenehooks.DrawCoronas();
  gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  gl.DisableClientState(GL_VERTEX_ARRAY);
  FS_Enter(fs_sky);

  // The sky where sky walls are: their shapes into the stencil (cleared
  // with the frame, and nothing before writes it), then the dome through
  // it, within the box the sky walls cover so that the rest of the view
  // is not even tested against the stencil.
  if (zaxisshift && gl_drawsky && gl_stencilsky && glskyseen) {
    glviewbox_t box(sceneview.viewport, gl_nearclip / 100.0, 1.6 * glh_widescreenfactor, 64.0,
                    {glcamera.x, glcamera.y, glcamera.z}, glcamera.roll, glcamera.pitch, glcamera.yaw);
    gl.Enable(GL_STENCIL_TEST);
    gl.Disable(GL_TEXTURE_2D);
    gl.Color4f(1, 1, 1, 1);
    gl.StencilFunc(GL_ALWAYS, 1, 1);
    gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    for (int32_t i = 0; i < glwalls.count; i++) {
      const glwall_t& w = glwalls.items[i];
      if (w.kind < 8 || !w.glseg) continue;
      box.AddQuad({{w.glseg->x1, w.ytop, w.glseg->z1},
                   {w.glseg->x1, w.ybottom, w.glseg->z1},
                   {w.glseg->x2, w.ybottom, w.glseg->z2},
                   {w.glseg->x2, w.ytop, w.glseg->z2}});
      gl.Begin(GL_TRIANGLE_STRIP);
      gl.Vertex3f(w.glseg->x1, w.ytop, w.glseg->z1);
      gl.Vertex3f(w.glseg->x1, w.ybottom, w.glseg->z1);
      gl.Vertex3f(w.glseg->x2, w.ytop, w.glseg->z2);
      gl.Vertex3f(w.glseg->x2, w.ybottom, w.glseg->z2);
      gl.End();
    }
    gl.StencilFunc(GL_EQUAL, 1, 1);
    gl.StencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    gl.Enable(GL_TEXTURE_2D);
    gl.Disable(GL_DEPTH_TEST);
    glviewrect_t r = box.Rect();
    if (sceneview.scissor) {
      const glviewrect_t& s = sceneview.scissorbox;
      const int32_t x0 = std::max(r.x, s.x), y0 = std::max(r.y, s.y);
      const int32_t x1 = std::min(r.x + r.width, s.x + s.width), y1 = std::min(r.y + r.height, s.y + s.height);
      r = x1 > x0 && y1 > y0 ? glviewrect_t{x0, y0, x1 - x0, y1 - y0} : glviewrect_t{s.x, s.y, 0, 0};
    }
    gl.Scissor(r.x, r.y, r.width, r.height);
    gl.Enable(GL_SCISSOR_TEST);
    DrawSkyDome();
    if (sceneview.scissor) {
      const glviewrect_t& s = sceneview.scissorbox;
      gl.Scissor(s.x, s.y, s.width, s.height);
    } else {
      gl.Disable(GL_SCISSOR_TEST);
    }
    gl.Enable(GL_DEPTH_TEST);
    gl.Disable(GL_STENCIL_TEST);
  }
}

void glh_SkyWallsBegin() {
  if (!gl_drawsky) return;
  if (glscenehooks.SuspendLightmap) glscenehooks.SuspendLightmap();
  gl.Enable(GL_TEXTURE_GEN_S);
  gl.Enable(GL_TEXTURE_GEN_T);
  gl.Enable(GL_TEXTURE_GEN_Q);
  gl.Disable(GL_FOG);
  gl.Color4f(1, 1, 1, 1);
}

void glh_SkyWallsEnd() {
  if (!gl_drawsky) return;
  if (glscenehooks.ResumeLightmap) glscenehooks.ResumeLightmap();
  glh_SetFog();
  gl.Disable(GL_TEXTURE_GEN_Q);
  gl.Disable(GL_TEXTURE_GEN_T);
  gl.Disable(GL_TEXTURE_GEN_S);
}

namespace {

void FullScreenQuad() {
  gl.Begin(GL_QUADS);
  gl.Vertex2i(0, 0);
  gl.Vertex2i(gl_screenwidth, 0);
  gl.Vertex2i(gl_screenwidth, gl_screenheight);
  gl.Vertex2i(0, gl_screenheight);
  gl.End();
}

}  // namespace

void glh_EndDrawScene() {
  glh_ClearEyePlane();
  gl.Disable(GL_POLYGON_SMOOTH);
  glh_Viewport(0, 0, gl_screenwidth, gl_screenheight);
  if (glscenehooks.Reset2D) glscenehooks.Reset2D();
  const player_t& p = DisplayPlayer();
  if (glscenehooks.DrawUnderwater) glscenehooks.DrawUnderwater();
  if (glscenehooks.DrawPlayerWeapons) glscenehooks.DrawPlayerWeapons();

  if (glscissored) gl.Disable(GL_SCISSOR_TEST);
  const int32_t wx = viewwindowx, wy = viewwindowy, ww = viewwidth, wh = viewheight;
  if (!(wx < 1 && wy < 1)) {
    gl.Disable(GL_TEXTURE_2D);
    gl.Color4f(21 / 255.0f, 49 / 255.0f, 13 / 255.0f, 1);
    for (int32_t i = 0; i < 4; i++) {
      const int32_t left = wx - 1 - i, right = wx + ww + 1 + i, top = wy - 1 - i, bottom = wy + wh + 1 + i;
      gl.Begin(GL_LINE_STRIP);
      gl.Vertex2i(left, top);
      gl.Vertex2i(right, top);
      gl.Vertex2i(right, bottom);
      gl.Vertex2i(left, bottom);
      gl.Vertex2i(left, top);
      gl.End();
    }
    gl.Enable(GL_TEXTURE_2D);
  }
  if (glscissored) gl.Enable(GL_SCISSOR_TEST);

  if (p.fixedcolormap == 32) {
    gl.BlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
    gl.Color4f(1, 1, 1, 1);
    if (glscenehooks.ForgetBoundTexture) glscenehooks.ForgetBoundTexture();
    gl.BindTexture(GL_TEXTURE_2D, 0);
    FullScreenQuad();
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Disable(GL_ALPHA_TEST);
    gl.Color4f(0.3f, 0.3f, 0.3f, 0.3f);
    FullScreenQuad();
    gl.Enable(GL_ALPHA_TEST);
  }
  if (gl_renderwireframe) gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);

  float tint[4] = {glscreentint[0], glscreentint[1], glscreentint[2], glscreentint[3]};
  float cm[4];
  if (glscenehooks.ViewFog && glscenehooks.ViewFog(cm)) {
    for (int32_t i = 0; i < 3; i++) tint[i] = std::min(tint[i] + cm[i], 1.0f);
    tint[3] = std::min(tint[3] + 0.8f, 1.0f);
  }
  if (tint[3] > 0) {
    gl.DepthMask(GL_FALSE);
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_ALPHA_TEST);
    gl.BlendFunc(GL_ONE, GL_ONE);
    gl.Color4f(0.25f * tint[0], 0.25f * tint[1], 0.25f * tint[2], tint[3]);
    if (glscenehooks.ForgetBoundTexture) glscenehooks.ForgetBoundTexture();
    gl.BindTexture(GL_TEXTURE_2D, 0);
    FullScreenQuad();
    gl.DepthMask(GL_TRUE);
    gl.Enable(GL_TEXTURE_2D);
    gl.Enable(GL_ALPHA_TEST);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glh_ApplyViewGamma(wx, wy, ww, wh);
  gl.Color3f(1, 1, 1);
  gl.Disable(GL_SCISSOR_TEST);
  glscissored = false;
}

void glh_ApplyViewGamma(int32_t wx, int32_t wy, int32_t ww, int32_t wh) {
  // Level 0 is the picture as drawn (its table lifts the darkest colours by
  // one step only).
  if (usegamma <= 0 || !gl.ReadPixels || !gl.DrawPixels) return;
  const int32_t x = std::clamp(wx, 0, gl_screenwidth), y = std::clamp(wy + wh, 0, gl_screenheight);
  const int32_t w = std::min(ww, gl_screenwidth - x), h = std::min(wh, y);
  if (w <= 0 || h <= 0) return;
  // Every colour of the view through the gamma table of the level, as the
  // software program's output and this program's 2D layer show theirs. The
  // view is read, mapped and written back; the buffer is kept from frame
  // to frame.
  static std::vector<uint32_t> pixels;
  static uint32_t red[256], green[256], blue[256];
  static int32_t tablelevel = -1;
  if (tablelevel != usegamma) {
    const uint8_t* row = V_GammaRow();
    for (int32_t i = 0; i < 256; i++) {
      red[i] = uint32_t(row[i]) << 16;
      green[i] = uint32_t(row[i]) << 8;
      blue[i] = row[i];
    }
    tablelevel = usegamma;
  }
  const size_t count = size_t(w) * size_t(h);
  if (pixels.size() < count) pixels.resize(count);
  // The 2D projection has its origin at the top left: the view's bottom
  // left corner is (x, y), window row gl_screenheight - y.
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.ReadPixels(x, gl_screenheight - y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  for (size_t i = 0; i < count; i++) {
    const uint32_t p = pixels[i];
    pixels[i] = 0xFF000000u | red[p >> 16 & 255] | green[p >> 8 & 255] | blue[p & 255];
  }
  gl.PushAttrib(GL_ALL_ATTRIB_BITS);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_BLEND);
  gl.Disable(GL_ALPHA_TEST);
  gl.Disable(GL_TEXTURE_2D);
  gl.Disable(GL_FOG);
  gl.Disable(GL_STENCIL_TEST);
  gl.Disable(GL_SCISSOR_TEST);
  gl.RasterPos2i(x, y);
  gl.DrawPixels(w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  gl.PopAttrib();
}
