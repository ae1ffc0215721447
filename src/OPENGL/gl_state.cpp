#include "OPENGL/gl_state.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "Base/sc_engine.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "platform/i_glvideo.h"
#include "resources/w_wad.h"

bool glh_lightmapsupported = true;
int32_t glh_maxtexturesize = 0;
int32_t glh_max3dtexturesize = 0;
GLenum glh_texformat = GL_RGBA;
std::string glh_texformatname;
bool glh_lastscreensync = false;
bool glh_vsyncapplied = false;
bool glh_vsyncrefused = false;
bool glh_texenvcombine = false;
bool glh_reversesubtract = false;
float glh_lightvaluetable[5][256];
glcompanions_t glcompanions;
glswapinterval_t glh_swapinterval = {I_GLSetSwapInterval, I_GLGetSwapInterval};

const tex_format_lookup_t tex_format_lookup[5] = {
    {0x8058, "GL_RGBA8"}, {0x8057, "GL_RGB5_A1"}, {0x8056, "GL_RGBA4"}, {0x8055, "GL_RGBA2"}, {0x1908, "GL_RGBA"},
};

namespace {

bool gammadone = false;
bool vsyncwarned = false;

// Light level 0 and 128 of each gamma row; 255 is 1.0 in every row.
constexpr double lightzero[5] = {0.0019608, 0.0039216, 0.0078431, 0.0156863, 0.0313725};
constexpr double lighthalf[5] = {0.31422, 0.40375, 0.502225, 0.59205, 0.673227};

bool Has(const TKStringList& list, const char* name) { return list.IndexOf(name) >= 0; }

std::string GLText(GLenum name) {
  const GLubyte* s = gl.GetString ? gl.GetString(name) : nullptr;
  return s ? reinterpret_cast<const char*>(s) : "";
}

void BuiltInTable() {
  for (int32_t row = 0; row < 5; row++)
    for (int32_t level = 0; level < 256; level++) glh_lightvaluetable[row][level] = glh_BuiltInLightValue(row, level);
}

// The lump's numbers in place of the table; false (table untouched) with a
// warning that names the lump when they are not sound.
bool ReadGammaLump(int32_t lump) {
  float values[5][256];
  std::string problem;
  if (!glh_ParseGammaText(W_TextLumpNum(lump), values, problem)) {
    I_Warning("glh_InitGammaTable(): Lump GLGAMMA %s, the built-in table is used\r\n", problem);
    return false;
  }
  std::copy(&values[0][0], &values[0][0] + 1280, &glh_lightvaluetable[0][0]);
  return true;
}

bool FixedColormap() {
  if (displayplayer < 0 || displayplayer >= MAXPLAYERS) return false;
  return players[displayplayer].fixedcolormap != 0;
}

}  // namespace

namespace {

// The brightness (after the square root) that the scene gives a light level
// with gamma row 0. The software view lights a surface of light band
// b = level / 16 at a distance of d map units with (b - 7) / 8 + k / d of
// its full colour, held to 0..1 (k is 80 for walls and 40 for floors and
// ceilings); this view gives a level one brightness, which the fog then
// dims by exp(-density x d / 128). A band's brightness is the one whose
// fogged light comes nearest (least squares) to the software light of both
// kinds of surface over the distances of a room, 64 to 512 units, with the
// default fog. Within a band, as between the software view's light bands,
// the value steps up only by a hair (the table rises strictly), and the
// fixed values at 0, 128 and 255 hold.
double glh_SoftwareMatchedLight(int32_t level) {
  constexpr double STEP = 1.0e-4;
  const double lo = std::sqrt(lightzero[0]), half = std::sqrt(lighthalf[0]);
  if (level <= 0) return lo;
  if (level >= 255) return 1.0;
  if (level == 128) return half;
  const double band = level / 16;
  const double density = 100 / 1000.0;
  double num = 0, den = 0;
  for (int32_t d = 64; d <= 512; d += 32) {
    const double fog = std::exp(-density * d / 128.0);
    for (double k : {80.0, 40.0}) {
      num += std::clamp((band - 7) / 8 + k / d, 0.0, 1.0) * fog;
      den += fog * fog;
    }
  }
  const double v = num / den + (level & 15) * STEP;
  if (level < 128) return std::clamp(v, lo + level * STEP, half - (128 - level) * STEP);
  return std::clamp(v, half + (level - 128) * STEP, 1.0 - (255 - level) * STEP);
}

}  // namespace

float glh_BuiltInLightValue(int32_t row, int32_t level) {
  row = std::clamp(row, 0, 4);
  level = std::clamp(level, 0, 255);
  const double v = glh_SoftwareMatchedLight(level);
  const double stored = v * v;
  if (row == 0 || level == 255) return level == 255 ? 1.0f : float(stored);
  // The brighter gamma rows bend row 0 by a power that keeps their own
  // values at 0, 128 and 255.
  const double lo0 = lightzero[0], lo = lightzero[row];
  const double t = (stored - lo0) / (1.0 - lo0);
  const double exponent =
      std::log((lighthalf[row] - lo) / (1.0 - lo)) / std::log((lighthalf[0] - lo0) / (1.0 - lo0));
  return float(lo + (1.0 - lo) * std::pow(std::max(t, 0.0), exponent));
}

void glh_InitExtensions(const TKStringList& list) {
  gl_texture_filter_anisotropic = Has(list, "GL_EXT_TEXTURE_FILTER_ANISOTROPIC");
  if (gl_texture_filter_anisotropic) PrintText("enabled anisotropic texture filtering\r\n");
  if (!Has(list, "GL_ARB_MULTITEXTURE")) {
    glh_lightmapsupported = false;
    I_Warning("glh_InitExtensions(): GL_ARB_MULTITEXTURE extension not supported, lightmap will be disabled\r\n");
    gl_uselightmaps = false;
  } else if (!Has(list, "GL_EXT_TEXTURE3D")) {
    glh_lightmapsupported = false;
    I_Warning("glh_InitExtensions(): GL_EXT_TEXTURE3D extension not supported, lightmap will be disabled\r\n");
    gl_uselightmaps = false;
  } else {
    glh_lightmapsupported = true;
  }
  // Checked here for the later passes, which have a fall-back each.
  glh_texenvcombine = Has(list, "GL_ARB_TEXTURE_ENV_COMBINE") || Has(list, "GL_EXT_TEXTURE_ENV_COMBINE");
  glh_reversesubtract =
      gl.BlendEquation != nullptr && (Has(list, "GL_EXT_BLEND_SUBTRACT") || Has(list, "GL_ARB_IMAGING"));
  if (glcompanions.initautomaplines) glcompanions.initautomaplines();
}

namespace {
int32_t lastviewport[4] = {0, 0, 0, 0};
bool viewportset = false;
}  // namespace

void glh_Viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  gl.Viewport(x, y, width, height);
  lastviewport[0] = x, lastviewport[1] = y, lastviewport[2] = width, lastviewport[3] = height;
  viewportset = true;
}

void glh_CurrentViewport(int32_t (&viewport)[4]) {
  if (viewportset) {
    for (int32_t i = 0; i < 4; i++) viewport[i] = lastviewport[i];
  } else {
    viewport[0] = viewport[1] = 0;
    viewport[2] = gl_screenwidth;
    viewport[3] = gl_screenheight;
  }
}

namespace {
bool opaquepass = false, alphatestoff = false;
}  // namespace

void glh_BeginOpaquePass() { opaquepass = true; }

void glh_OpaqueSurface(bool opaque) {
  if (!opaquepass || opaque == alphatestoff) return;
  alphatestoff = opaque;
  if (opaque)
    gl.Disable(GL_ALPHA_TEST);
  else
    gl.Enable(GL_ALPHA_TEST);
}

void glh_EndOpaquePass() {
  glh_OpaqueSurface(false);
  opaquepass = false;
}

void glh_Init() {
  opaquepass = alphatestoff = false;
  PrintText(FormatText("GL_VENDOR: %s\r\n", GLText(GL_VENDOR)));
  PrintText(FormatText("GL_RENDERER: %s\r\n", GLText(GL_RENDERER)));
  PrintText(FormatText("GL_VERSION: %s\r\n", GLText(GL_VERSION)));
  if (devparm) PrintText("GL_EXTENSIONS:\r\n");
  std::string names;
  for (char c : GLText(GL_EXTENSIONS)) names += c == ' ' ? std::string("\r\n") : std::string(1, char(c >= 'a' && c <= 'z' ? c - 32 : c));
  TKStringList list;
  list.SetTextStr(names);
  if (devparm)
    for (int32_t i = 0; i < list.Count(); i++) PrintText(FormatText("  %s\r\n", list.Strings(i)));
  glh_InitExtensions(list);

  glh_Viewport(0, 0, gl_screenwidth, gl_screenheight);
  gl.ClearColor(0, 0, 0, 0);
  gl.ClearDepth(1.0);
  gl.ClearStencil(0);

  GLint size = 0;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  glh_maxtexturesize = size;
  PrintText(FormatText("GL_MAX_TEXTURE_SIZE=%d\r\n", glh_maxtexturesize));
  size = 0;
  gl.GetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &size);
  glh_max3dtexturesize = size;
  PrintText(FormatText("GL_MAX_3D_TEXTURE_SIZE=%d\r\n", glh_max3dtexturesize));
  if (glh_lightmapsupported) glh_lightmapsupported = glh_max3dtexturesize >= 256;

  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  gl.ShadeModel(GL_FLAT);
  gl.Enable(GL_TEXTURE_2D);
  gl.DepthFunc(GL_LEQUAL);
  gl.Enable(GL_ALPHA_TEST);
  gl.AlphaFunc(GL_GEQUAL, 0.5f);
  gl.Disable(GL_CULL_FACE);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  // Eye-linear generation for the sky pieces of walls: q follows eye z.
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  gl.LoadIdentity();
  const GLfloat qplane[4] = {0, 0, 1, 0};
  gl.TexGenfv(GL_Q, GL_EYE_PLANE, qplane);
  gl.PopMatrix();
  gl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  gl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  gl.TexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);

  gl.Fogi(GL_FOG_MODE, GL_EXP);
  const GLfloat fogcolor[4] = {0, 0, 0, 0};
  gl.Fogfv(GL_FOG_COLOR, fogcolor);
  gl.Fogf(GL_FOG_DENSITY, float(fog_density) / 1000.0f);
  gl.Hint(GL_FOG_HINT, GL_NICEST);
  gl.Fogf(GL_FOG_START, 0.0f);
  gl.Fogf(GL_FOG_END, 1.0f);

  gl.Hint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  gl.Hint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  gl.Hint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);

  if (glcompanions.settexturefilter) glcompanions.settexturefilter();

  glh_texformat = GL_RGBA;
  glh_texformatname = UpperCaseText(glh_texformatname);
  bool named = false;
  for (const tex_format_lookup_t& f : tex_format_lookup) {
    if (glh_texformatname == f.name) {
      glh_texformat = f.value;
      PrintText(FormatText("Using texture format %s.\r\n", std::string(f.name)));
      named = true;
      break;
    }
  }
  if (!named) PrintText("Using default texture format.\r\n");

  glh_VSync(gl_screensync ? 0 : 1);
  glh_lastscreensync = gl_screensync;
  glh_vsyncrefused = false;

  glh_InitGammaTable();

  if (glcompanions.buildskydome) glcompanions.buildskydome(100000.0);
  if (glcompanions.initdynamiclights) glcompanions.initdynamiclights();
  if (glcompanions.initshadowlights) glcompanions.initshadowlights();
  if (glcompanions.initmodels) glcompanions.initmodels();
  if (glcompanions.initvoxels) glcompanions.initvoxels();
  if (glcompanions.initlightmaps) glcompanions.initlightmaps();
  if (glcompanions.initunderwater) glcompanions.initunderwater();
}

bool glh_VSync(int32_t mode) {
  if (!glh_swapinterval.set) {
    if (!vsyncwarned) I_Warning("glh_VSync(): wglSwapIntervalEXT() not assigned\r\n");
    vsyncwarned = true;
    return false;
  }
  const int32_t want = mode == 0 ? 1 : 0;
  if (glh_swapinterval.get && glh_swapinterval.get() == want) return true;
  std::string error;
  if (!glh_swapinterval.set(want, error)) {
    // The driver offers no swap control (Xvfb, some EGL set-ups): the
    // interval stays the driver's. One warning per run.
    if (!vsyncwarned) I_Warning("glh_VSync(): Can not set the swap interval to %d: %s\r\n", want, error);
    vsyncwarned = true;
    return false;
  }
  return true;
}

void glh_InitGammaTable() {
  if (gammadone) return;
  BuiltInTable();
  const int32_t lump = W_CheckNumForName("GLGAMMA");
  if (lump >= 0 && !ReadGammaLump(lump)) BuiltInTable();
  for (auto& row : glh_lightvaluetable)
    for (float& v : row) v = std::sqrt(v);
  gammadone = true;
}

float glh_LightValue(int32_t level) {
  const int32_t row = std::clamp(usegamma, 0, 4);
  return glh_lightvaluetable[row][std::clamp(level, 0, 255)];
}

void glh_SetLightAlpha(float light, float alpha) {
  if (FixedColormap()) {
    gl.Color4f(1, 1, 1, alpha);
  } else {
    gl.Color4f(light, light, light, alpha);
  }
}

void glh_SetLight(float light) { glh_SetLightAlpha(light, 1.0f); }

void glh_ResetState() {
  gammadone = false;
  vsyncwarned = false;
  glh_lightmapsupported = true;
}
