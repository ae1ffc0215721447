// The OpenGL program's renderer module: R_Init and R_ShutDown of this
// program (only what it keeps of the software renderer's set-up), the
// renderer's shut-down of its OpenGL companions, and the frame's place in
// the game's display. Main thread only.
#pragma once

#include <cstdint>

// The steps that other modules of the program own; each registers its own
// before the start-up (GL_RegisterProgram and the modules' own
// registration). A step left empty is passed over, its progress line too.
struct glrendererparts_t {
  // R_Init, in this order around the steps of this module.
  void (*InitData)() = nullptr;
  void (*InitCustomColormaps)() = nullptr;
  void (*InitRippleEffects)() = nullptr;
  void (*InitInterpolations)() = nullptr;
  void (*InitLightTables)() = nullptr;
  void (*InitSkyMap)() = nullptr;
  void (*InitTranslationsTables)() = nullptr;
  void (*InitPrecalc)() = nullptr;
  // Console commands of other modules that R_Init registers last
  // ("lightboostfactor" and the shared renderer commands).
  void (*RegisterCommands)() = nullptr;
  // R_ShutDown, in this order.
  void (*ShutDownLightBoost)() = nullptr;
  void (*ShutDownInterpolation)() = nullptr;
  void (*ShutDownPrecalc)() = nullptr;
  void (*ShutDownCustomColormaps)() = nullptr;
  void (*ShutDownSprites)() = nullptr;
  void (*FreeMemory)() = nullptr;
  // R_ShutDownOpenGL, in this order (the angle clipper's own between the
  // lightmaps and the automap lines).
  void (*FreeSkyDome)() = nullptr;
  void (*DynamicLightsDone)() = nullptr;
  void (*ShutDownShadowLights)() = nullptr;
  void (*ShutDownModels)() = nullptr;
  void (*ShutDownVoxels)() = nullptr;
  void (*ShutDownLightmaps)() = nullptr;
  void (*FreeAutomapLines)() = nullptr;
  void (*ShutDownUnderwater)() = nullptr;
};
extern glrendererparts_t glrendererparts;

namespace glbuild {

void R_Init();
void R_ShutDown();

}  // namespace glbuild

// Stops the renderer's OpenGL companions (the sky dome, lights, shadow
// light table, models, voxels, lightmap, angle clipper, automap lines and
// underwater effect), in that order. It runs after the graphics shut down:
// each companion frees its memory and deletes its GL names only while the
// entry points are loaded.
void R_ShutDownOpenGL();

// Hands the game R_Init and R_ShutDown of this program and the frame's
// view: the player view, the pending view size and the side-view offset.
void GL_RegisterRenderer();

// Counts of the walk kept for the test seam ZORV_TEST_SCENE_STATS: frames
// drawn, and the last frame's subsectors, segs handed to the walls and
// list entries.
struct glscenestats_t {
  int32_t frames = 0;
  int32_t subsectors = 0, segs = 0;
  int32_t walls = 0, flats = 0, sprites = 0;
  int32_t maxsubsectors = 0;
  // Texture names made after the first frame of each level (its precache
  // missed them), from the count after that frame; the frees of textures
  // seen and the names made late before the last of them.
  int32_t firstframetextures = 0, latetextures = 0;
  int32_t texturefrees = 0, earliertextures = 0;
  // Frames drawn only for interpolation, between two tics.
  int32_t between = 0;
};
extern glscenestats_t glscenestats;
// The seam's line: "glh_SceneStats: <frames> frames, last frame <n>
// subsectors, <n> segs, <n> walls, <n> flats, <n> sprites, at most <n>
// subsectors, <n> textures made after the first frame, <n> frames between
// tics".
void glh_PrintSceneStats();

// The test seam ZORV_TEST_FRAME_ALLOCATIONS=<n>: the heap allocations made
// on the main thread while the frames of a level after its first n are
// drawn, the program's own apart from the libraries' (Base/m_allocwatch.h).
// Called as a frame starts: true when this frame is counted.
bool glh_CountFrameAllocations();
// The seam's line at the renderer's shut-down: "glh_FrameAllocations: <f>
// frames after the first <n>, <a> allocations by the program, <b> by the
// libraries", or that this build counts none.
void glh_PrintFrameAllocations();
