// The software renderer's start-up and shut-down sequences.
#include "renderer/r_main.h"

#include <iterator>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "renderer/r_voxels.h"
#include "resources/vx_voxelsprites.h"
#include "resources/w_sprite.h"

namespace {

// One step: the progress line printed before it and the routine. Steps
// whose modules are not part of the program yet have no routine and are
// passed over, line included.
struct renderstep_t {
  const char* line;
  void (*proc)();
};

const renderstep_t initsteps[] = {
    {"R_Init32Cache\r\n", nullptr},
    {"R_InitFake3D\r\n", nullptr},
    {"R_InitAspect\r\n", nullptr},
    {"R_InitData\r\n", R_InitData},
    {"R_InitCustomColormaps\r\n", nullptr},
    {"R_InitRippleEffects\r\n", nullptr},
    {"R_InitInterpolations\r\n", nullptr},
    {"R_InitPointToAngle\r\n", nullptr},
    {"R_InitTables\r\n", nullptr},
    {"R_SetViewSize\r\n", nullptr},
    {"R_InitPlanes\r\n", nullptr},
    {"R_InitLightTables\r\n", nullptr},
    {"R_InitSkyMap\r\n", nullptr},
    {"R_InitTranslationsTables\r\n", nullptr},
    {"R_InitUnderwater\r\n", nullptr},
    {"R_InitTransparency8Tables\r\n", nullptr},
    {"R_InitPrecalc\r\n", nullptr},
    {"R_InitVoxels\r\n", R_InitVoxels},
    {"R_InitWallsCache8\r\n", nullptr},
    {"R_InitWallsCache32\r\n", nullptr},
    {"R_InitFlatsCache8\r\n", nullptr},
    {"R_InitFlatsCache32\r\n", nullptr},
    {"R_InitDepthBuffer\r\n", nullptr},
    {"R_InitZBuffer\r\n", nullptr},
    {"R_InitDynamicLights\r\n", nullptr},
};

const renderstep_t shutdownsteps[] = {
    {"\r\nR_ShutDownLightBoost", nullptr},
    {"\r\nR_ShutDownLightTexture", nullptr},
    {"\r\nR_ShutDownFake3D", nullptr},
    {"\r\nR_ShutDownUnderwater", nullptr},
    {"\r\nR_ShutDown32Cache", nullptr},
    {"\r\nR_ShutDownInterpolation", nullptr},
    {"\r\nR_FreeTransparency8Tables", nullptr},
    {"\r\nR_ShutDownPrecalc", nullptr},
    {"\r\nR_ShutDownWallsCache8", nullptr},
    {"\r\nR_ShutDownWallsCache32", nullptr},
    {"\r\nR_ShutDownFlatsCache8", nullptr},
    {"\r\nR_ShutDownFlatsCache32", nullptr},
    {"\r\nR_ShutDownCustomColormaps", nullptr},
    {"\r\nR_ShutDownSprites", nullptr},
    {"\r\nR_FreeMemory", R_FreeMemory},
    {"\r\nR_VoxelsDone", R_VoxelsDone},
    {"\r\nR_ShutDownDepthBuffer", nullptr},
    {"\r\nR_ShutDownZBuffer", nullptr},
    {"\r\nR_DynamicLightsDone", nullptr},
};

void RunSteps(const renderstep_t* steps, size_t count) {
  for (size_t i = 0; i < count; i++) {
    if (!steps[i].proc) continue;
    PrintText(steps[i].line);
    steps[i].proc();
  }
}

}  // namespace

void R_Init() {
  RunSteps(initsteps, std::size(initsteps));
  // The renderer's console commands join here.
}

void R_ShutDown() {
  RunSteps(shutdownsteps, std::size(shutdownsteps));
  PrintText("\r\n");
}

void R_InitData() {
  // The texture, flat and colour-map set-up join here, around the sprites.
  R_InitSpriteLumps();
}

void R_InitSpriteLumps() {
  // Generated sprite lumps first, so that they are among the sprite lumps.
  VX_VoxelsToSprites();
  // The sprite tables (widths and offsets between the sprite markers) come
  // with the sprite drawing.
  W_InitSpriteLumpCache();
}

void R_FreeMemory() {
  if (!errorinprogress) W_ShutDownSpriteLumpCache();
}
