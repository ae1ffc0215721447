// The software renderer's start-up and shut-down sequences and the console
// commands of the renderer's own settings.
#include "renderer/r_main.h"

#include "renderer/drawers/r_flatqueue8.h"
#include "renderer/drawers/r_wallbatch8.h"

#include <iterator>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/tables.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "play/p_hooks.h"
#include "play/p_rendererhooks.h"
#include "renderer/drawers/r_flatqueue8.h"
#include "renderer/drawers/r_wallbatch8.h"
#include "renderer/drawers32/r_cache32.h"
#include "renderer/drawers32/r_flatcache32.h"
#include "renderer/drawers32/r_flatqueue32.h"
#include "renderer/drawers32/r_span32.h"
#include "renderer/r_colormap.h"
#include "renderer/r_colortables.h"
#include "renderer/r_data.h"
#include "renderer/r_border.h"
#include "renderer/r_detail.h"
#include "renderer/r_dynamiclights.h"
#include "renderer/r_frame.h"
#include "renderer/r_geometry.h"
#include "renderer/r_lights.h"
#include "renderer/r_precache.h"
#include "renderer/r_subsectorgrid.h"
#include "renderer/r_precalc.h"
#include "renderer/r_sky.h"
#include "renderer/r_sprites.h"
#include "renderer/r_stages.h"
#include "renderer/r_view.h"
#include "renderer/r_voxels.h"
#include "renderer/segloops/r_segloops.h"
#include "renderer/walls32/r_wall32.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/vx_voxelsprites.h"
#include "resources/w_sprite.h"

// These start with the values R_InitTables gives them again later, so the views can be read before
// that step has run.
const fixed_t* finesine = FineSineTable;
const fixed_t* finecosine = FineSineTable + FINEANGLES / 4;
const fixed_t* finetangent = FineTangentTable;
const fixed_t* precisesine = PreciseSineTable;
const fixed_t* precisecosine = PreciseSineTable + PRECISEANGLES / 4;

namespace {

// One step: the progress line printed before it and the routine. Steps
// whose modules are not part of the program yet have no routine and are
// passed over, line included.
struct renderstep_t {
  const char* line;
  void (*proc)();
};

void RegisterCommands();

// R_InitLightTables stores addresses of rows in the colormaps, so it has to stay behind
// R_InitData, which calls R_InitColormaps; with the colormaps still null it would fill its tables
// with null rows.
const renderstep_t initsteps[] = {
    {"R_Init32Cache\r\n", R_Init32Cache},
    {"R_InitFake3D\r\n", R_InitFake3D},
    {"R_InitAspect\r\n", R_InitAspect},
    {"R_InitData\r\n", R_InitData},
    {"R_InitCustomColormaps\r\n", R_InitCustomColormaps},
    {"R_InitRippleEffects\r\n", R_InitRippleEffects},
    {"R_InitInterpolations\r\n", R_InitInterpolations},
    {"R_InitPointToAngle\r\n", R_InitPointToAngle},
    {"R_InitTables\r\n", R_InitTables},
    {"R_SetViewSize\r\n", R_SetViewSize},
    {"R_InitPlanes\r\n", R_InitPlanes},
    {"R_InitLightTables\r\n", R_InitLightTables},
    {"R_InitSkyMap\r\n", R_InitSkyMap},
    {"R_InitTranslationsTables\r\n", R_InitTranslationsTables},
    {"R_InitUnderwater\r\n", R_InitUnderwater},
    {"R_InitTransparency8Tables\r\n", R_InitTrans8Tables},
    {"R_InitPrecalc\r\n", R_InitPrecalc},
    {"R_InitVoxels\r\n", R_InitVoxels},
    {"R_InitWallsCache8\r\n", R_InitWallsCache8},
    {"R_InitWallsCache32\r\n", R_InitWallsCache32},
    {"R_InitFlatsCache8\r\n", R_InitFlatsCache8},
    {"R_InitFlatsCache32\r\n", R_InitFlatsCache32},
    {"R_InitDepthBuffer\r\n", R_InitDepthBuffer},
    {"R_InitZBuffer\r\n", R_InitZBuffer},
    {"R_InitDynamicLights\r\n", R_InitDynamicLights},
};

// This is not the start-up list reversed. The wall, flat and 32-bit caches go before R_FreeMemory
// gives up the textures and flats. Each line opens with its line break instead of closing with it,
// so R_ShutDown prints the last break itself.
const renderstep_t shutdownsteps[] = {
    {"\r\nR_ShutDownLightBoost", R_ShutDownLightBoost},
    {"\r\nR_ShutDownLightTexture", R_ShutDownLightTexture},
    {"\r\nR_ShutDownFake3D", R_ShutDownFake3D},
    {"\r\nR_ShutDownUnderwater", R_ShutDownUnderwater},
    {"\r\nR_ShutDown32Cache", R_ShutDown32Cache},
    {"\r\nR_ShutDownInterpolation", R_ShutDownInterpolation},
    {"\r\nR_FreeTransparency8Tables", R_FreeTrans8Tables},
    {"\r\nR_ShutDownPrecalc", R_ShutDownPrecalc},
    {"\r\nR_ShutDownWallsCache8", R_ShutDownWallsCache8},
    {"\r\nR_ShutDownWallsCache32", R_ShutDownWallsCache32},
    {"\r\nR_ShutDownFlatsCache8", R_ShutDownFlatsCache8},
    {"\r\nR_ShutDownFlatsCache32", R_ShutDownFlatsCache32},
    {"\r\nR_ShutDownCustomColormaps", R_ShutDownCustomColormaps},
    {"\r\nR_ShutDownSprites", R_ShutDownSprites},
    {"\r\nR_FreeMemory", R_FreeMemory},
    {"\r\nR_VoxelsDone", R_VoxelsDone},
    {"\r\nR_ShutDownDepthBuffer", R_ShutDownDepthBuffer},
    {"\r\nR_ShutDownZBuffer", R_ShutDownZBuffer},
    {"\r\nR_DynamicLightsDone", R_DynamicLightsDone},
};

// The line is printed before the routine runs, so when a step fails the last name printed is that
// of the failing step. A step with a null routine prints nothing.
void RunSteps(const renderstep_t* steps, size_t count) {
  for (size_t i = 0; i < count; i++) {
    if (!steps[i].proc) continue;
    PrintText(steps[i].line);
    steps[i].proc();
  }
}

// Texture mapping is rebuilt at once, while the view size is only flagged through setsizeneeded
// and redone later.
void Cmd_usefake3d(const std::string& parm, const std::string&) {
  R_BoolSettingCommand(parm, usefake3d, "Current setting: usefake3d = %s.\r\n", [] {
    R_InitTextureMapping();
    setsizeneeded = true;
  });
}

// R_SetDetailDrawers is handed over as the follow-up to the setting, as for the transparency
// command below, so that the drawers are chosen anew for its value.
void Cmd_use32bitfuzzeffect(const std::string& parm, const std::string&) {
  R_BoolSettingCommand(parm, use32bitfuzzeffect, "Current setting: use32bitfuzzeffect = %s.\r\n", R_SetDetailDrawers);
}

void Cmd_diher8bittransparency(const std::string& parm, const std::string&) {
  R_BoolSettingCommand(parm, diher8bittransparency, "Current setting: diher8bittransparency = %s.\r\n",
                       R_SetDetailDrawers);
}

// Emptying the 32-bit cache alone would leave the zone blocks tagged ZT_CACHE in place, so these
// are freed too; both bounds name that one tag, so blocks with other tags stay.
void Cmd_clearcache(const std::string&, const std::string&) {
  R_Clear32Cache();
  Z_FreeTags(ZT_CACHE, ZT_CACHE);
  PrintText("Texture cache clear\r\n");
}

void Cmd_resetcache(const std::string&, const std::string&) {
  R_Reset32Cache();
  Z_FreeTags(ZT_CACHE, ZT_CACHE);
  PrintText("Texture cache reset\r\n");
}

void RegisterCommands() {
  C_AddCmd("zaxisshift", Cmd_zaxisshift);
  C_AddCmd("fake3d, usefake3d", Cmd_usefake3d);
  R_AddDetailLevelCommands();
  C_AddCmd("fullscreen", Cmd_fullscreen);
  C_AddCmd("extremeflatfiltering", Cmd_extremeflatfiltering);
  C_AddCmd("32bittexturepaletteeffects, use32bittexturepaletteeffects", Cmd_32bittexturepaletteeffects);
  C_AddCmd("useexternaltextures", Cmd_useexternaltextures);
  C_AddCmd("use32bitfuzzeffect", Cmd_use32bitfuzzeffect);
  C_AddCmd("diher8bittransparency", Cmd_diher8bittransparency);
  C_AddCmd("lightboostfactor", Cmd_lightboostfactor);
  C_AddCmd("screenwidth", Cmd_screenwidth);
  C_AddCmd("screenheight", Cmd_screenheight);
  C_AddCmd("clearcache, cleartexturecache", Cmd_clearcache);
  C_AddCmd("resetcache, resettexturecache", Cmd_resetcache);
}

}  // namespace

// The install calls run before the steps, and the hooks and console commands follow them, so that
// a command such as clearcache cannot reach a cache the steps have yet to set up.
void R_Init() {
  R_InstallUnderwater();
  R_InstallDepthBuffer();
  R_Install3DFloors();
  R_InstallSlopes();
  R_InstallFake3D();
  RunSteps(initsteps, std::size(initsteps));
  rendercmdhooks.setviewsize = R_SetViewSize;
  // Texels already in the 32-bit cache may come from the former choice of external textures, so
  // the cache is emptied when that changes.
  rendercmdhooks.externaltextureschanged = R_Clear32Cache;
  RegisterCommands();
  R_RegisterPlayHooks();
}

// Play reaches the renderer through this table of functions. It is filled in a local copy and
// handed over whole by P_SetRendererHooks. The small wrappers mostly check numbers coming from
// play before indexing, or fit a renderer routine to the hook's parameters.
void R_RegisterPlayHooks() {
  rendererhooks_t hooks;
  hooks.R_FlatNumForName = R_FlatNumForName;
  hooks.R_CheckTextureNumForName = R_CheckTextureNumForName;
  hooks.R_TextureNumForName = R_TextureNumForName;
  hooks.R_SafeTextureNumForName = R_SafeTextureNumForName;
  hooks.R_CustomColormapForName = R_CustomColormapForName;
  hooks.R_SetInterpolateSkipTics = R_SetInterpolateSkipTics;
  hooks.R_CheckFlatNumForName = R_FlatNumForNameOrLump;
  hooks.R_FlatNameForNum = R_FlatNameForNum;
  hooks.R_TextureNameForNum = R_TextureNameForNum;
  hooks.R_PointInSubsector = R_PointInSubsector;
  // A negative number is turned away before the cast to size_t, which would make it huge; a number
  // outside the table gives height 0, and the width hook below does the same.
  hooks.R_TextureHeight = [](int32_t texture) -> fixed_t {
    return texture >= 0 && size_t(texture) < textureheight.size() ? textureheight[size_t(texture)] : 0;
  };
  hooks.R_TextureWidth = [](int32_t texture) -> int32_t {
    return texture >= 0 && size_t(texture) < texturewidth.size() ? texturewidth[size_t(texture)] : 0;
  };
  hooks.R_JoinFrameTasks = R_JoinFrameTasks;
  hooks.R_ResetLevelCaches = R_ResetLevelCaches;
  hooks.R_PrecalcPointInSubSector = R_PrecalcPointInSubSector;
  hooks.R_Clear32Cache = [] {
    if (M_FindParam("-devparm") > 0) PrintText("R_Clear32Cache()\r\n");
    R_Clear32Cache();
  };
  hooks.R_PrecacheLevel = R_PrecacheLevel;
  hooks.R_GetViewPoint = [](fixed_t& x, fixed_t& y) {
    x = viewx;
    y = viewy;
  };
  hooks.R_CalcLevelHeightRange = [] { R_CalcLevelHeightRange(); };
  hooks.R_CalcSegLengths = R_CalcSegLengths;
  hooks.R_InitSprites = [] { R_InitSprites(spritenames); };
  // Changes the texture drawn in place of another while the map keeps its own number;
  // R_RenderMaskedSegRange, for one, looks up texturetranslation before drawing. If either number
  // is out of range the call does nothing.
  hooks.R_SetTextureTranslation = [](int32_t texture, int32_t shown) {
    if (texture >= 0 && size_t(texture) < texturetranslation.size() && shown >= 0 && shown < numtextures)
      texturetranslation[size_t(texture)] = shown;
  };
  hooks.R_SetFlatTranslation = [](int32_t flat, int32_t shown) {
    if (flat >= 0 && flat < numflats && shown >= 0 && shown < numflats) flats[size_t(flat)]->translation = shown;
  };
  hooks.R_NewFlatNumForLump = R_NewFlatNumForLump;
  hooks.R_FlatLumpNum = [](int32_t flat) { return flat >= 0 && flat < numflats ? flats[size_t(flat)]->lump : -1; };
  P_SetRendererHooks(hooks);
  // This one belongs to playhooks, a separate table, and is set there directly; an unknown or
  // empty flat gives terrain 0.
  playhooks.flatterrain = [](int32_t flat) {
    return flat >= 0 && flat < numflats && flats[size_t(flat)] ? flats[size_t(flat)]->terrain : 0;
  };
}

void R_ShutDown() {
  // The visplane row reset of the last frame may still run.
  R_JoinFrameTasks();
  RunSteps(shutdownsteps, std::size(shutdownsteps));
  PrintText("\r\n");
}

// The cosine views begin a quarter turn into the sine tables, so those must run a quarter turn
// past the full circle: the last fine angle, 8191, reads sine entry 8191 + 2048 = 10239.
void R_InitTables() {
  finesine = FineSineTable;
  finecosine = FineSineTable + FINEANGLES / 4;
  finetangent = FineTangentTable;
  precisesine = PreciseSineTable;
  precisecosine = PreciseSineTable + PRECISEANGLES / 4;
}

void R_InitPointToAngle() {}

void R_InitData() {
  // The light-boost, software-light and flat-upscale tables, before the
  // textures.
  if (!r_initflatgrowtables) r_initflatgrowtables = R_InitFlatGrowTables;
  // Both are set anew on each call, whereas the flat-grow hook above keeps a routine that was put
  // there earlier.
  r_initlightboosttable = R_InitLightBoost;
  r_initsoftlighttables = R_PrepareSoftLights;
  R_InitHiResTables();
  R_InitTextures();
  R_InitFlats();
  R_InitSpriteLumps();
  R_InitColormaps();
  R_InitFuzzTable();
}

// The tables filled by R_InitLightTables still point into the colormaps after R_FreeColormaps, so
// they must not be read again until that step has run on newly loaded ones.
void R_FreeMemory() {
  R_FreeTextures();
  R_FreeFlats();
  R_FreeSpriteLumps();
  if (!errorinprogress) W_ShutDownSpriteLumpCache();
  R_FreeColormaps();
}
