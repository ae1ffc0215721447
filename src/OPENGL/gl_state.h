// The OpenGL renderer's working state: the driver's report, the optional
// features it supports, the fixed GL state every pass assumes, the texture
// storage format, the swap interval and the light-value (gamma) table with
// the colour helpers through which scene passes turn a light level into a GL
// colour. glh_Init runs once, from GL_InitGraphics, with the context current.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>

class TKStringList;

extern bool glh_lightmapsupported;
extern int32_t glh_maxtexturesize;
extern int32_t glh_max3dtexturesize;
extern GLenum glh_texformat;
extern std::string glh_texformatname;
// Swap interval: the gl_screensync value last applied and whether that
// application succeeded (the scene re-examines both every frame).
extern bool glh_lastscreensync;
extern bool glh_vsyncapplied;
// Set when the retry after a failure failed too: the frames ask the driver
// again only after the setting changes.
extern bool glh_vsyncrefused;
// Optional features the later passes use, checked here with their
// fall-backs: texture_env_combine with an RGB scale of 2 (else the light
// boost of those passes is not doubled) and glBlendEquation with
// GL_FUNC_REVERSE_SUBTRACT (else subtractive styles draw additively).
extern bool glh_texenvcombine;
extern bool glh_reversesubtract;

// The swap interval's setter and getter: the platform's (SDL's swap
// interval stands in for the swap-control extension); tests replace them.
struct glswapinterval_t {
  bool (*set)(int32_t interval, std::string& error) = nullptr;
  int32_t (*get)() = nullptr;
};
extern glswapinterval_t glh_swapinterval;

struct tex_format_lookup_t {
  GLenum value;
  const char* name;
};
extern const tex_format_lookup_t tex_format_lookup[5];

// [usegamma 0..4][light level 0..255]: brightness 0..1 (square roots of the
// stored values once glh_InitGammaTable has run).
extern float glh_lightvaluetable[5][256];

void glh_Init();
// A pass of surfaces that cover what is behind them (the solid walls, the
// flats): within it the alpha test is off while the surfaces drawn are
// opaque (glh_OpaqueSurface(true): a picture with full alpha in every
// texel, drawn with an alpha of 1, whose fragments would all pass it), so
// that the driver may test depth before it textures a fragment; on for
// any other surface. The alpha test is on again at the pass's end, and
// glh_OpaqueSurface does nothing outside a pass.
void glh_BeginOpaquePass();
void glh_OpaqueSurface(bool opaque);
void glh_EndOpaquePass();
// Sets the viewport and keeps it: the 2D layers take their projection from
// the viewport last set rather than ask GL for it in every frame.
void glh_Viewport(int32_t x, int32_t y, int32_t width, int32_t height);
// The viewport last set through glh_Viewport (x, y, width, height); the
// whole screen before the first.
void glh_CurrentViewport(int32_t (&viewport)[4]);
// One upper-case extension name per line.
void glh_InitExtensions(const TKStringList& list);
// Mode 0: interval 1 (synchronised), mode 1: interval 0. False when the
// driver has no swap control (one warning per run).
bool glh_VSync(int32_t mode);
// Loads the table once: the GLGAMMA lump when present and sound, else the
// built-in values; then every entry becomes its square root.
void glh_InitGammaTable();
// The text of a GLGAMMA lump: 1280 numbers, row by row, each clamped to at
// most 1. False with the problem (fewer numbers, a non-number, a negative
// value) and `table` in an unknown state.
bool glh_ParseGammaText(const std::string& text, float (&table)[5][256], std::string& problem);
float glh_LightValue(int32_t level);
void glh_SetLightAlpha(float light, float alpha);
void glh_SetLight(float light);

// The built-in light-value table before the square roots (tests).
float glh_BuiltInLightValue(int32_t row, int32_t level);
// Forgets the loaded table and the one-time warnings (tests).
void glh_ResetState();
// The renderer's companions that glh_Init starts last (sky dome, dynamic
// lights, shadow light table, models, voxels, lightmap, underwater effect),
// registered by their modules as they arrive; each may be null.
struct glcompanions_t {
  void (*buildskydome)(double radius) = nullptr;
  void (*initdynamiclights)() = nullptr;
  void (*initshadowlights)() = nullptr;
  void (*initmodels)() = nullptr;
  void (*initvoxels)() = nullptr;
  void (*initlightmaps)() = nullptr;
  void (*initunderwater)() = nullptr;
  // Part of the texture manager: the filter from the setting.
  void (*settexturefilter)() = nullptr;
  // The automap draw list starts empty.
  void (*initautomaplines)() = nullptr;
  // Used by the window layer: the underwater effect around a screen-size
  // change, and the texture manager's textures at the shut-down of graphics.
  void (*shutdownunderwater)() = nullptr;
  void (*shutdowntextures)() = nullptr;
};
extern glcompanions_t glcompanions;
