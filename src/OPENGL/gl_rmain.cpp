#include "OPENGL/gl_rmain.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_allocwatch.h"
#include "Base/m_defaults.h"
#include "Base/m_framesplit.h"
#include "OPENGL/gl_bsp.h"
#include "OPENGL/gl_clipper.h"
#include "OPENGL/gl_data.h"
#include "OPENGL/gl_external.h"
#include "OPENGL/gl_flats.h"
#include "OPENGL/gl_models.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_screen.h"
#include "OPENGL/gl_textures.h"
#include "OPENGL/gl_view.h"
#include "OPENGL/gl_walls.h"
#include "OPENGL/gl_window.h"
#include "game/d_loop.h"
#include "game/d_main.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "renderer/r_aspect.h"
#include "renderer/r_interpolate.h"
#include "renderer/r_lighttables.h"
#include "renderer/r_precalc.h"
#include "renderer/r_viewpoint.h"
#include "resources/r_2dservices.h"

glrendererparts_t glrendererparts;
glscenestats_t glscenestats;

namespace {

bool scenestats = false;

// ZORV_TEST_FRAME_ALLOCATIONS: the level frames left uncounted (-1: the
// seam is off), the level frames drawn and those counted.
struct frameallocations_t {
  int32_t warmup = -1;
  int32_t levelframes = 0, counted = 0;
};
frameallocations_t frameallocations;

// A step of the set-up or shut-down: its line, then the call; a step that
// no module of the program provides is passed over.
void Step(const char* line, void (*work)()) {
  if (!work) return;
  PrintText(line);
  work();
}

void Nothing() {}

// The level's sky at level load: the flat "F_SKY1" marks sky ceilings and
// floors, the texture "SKY" with the episode digit (else "SKY1") is the
// sky of the sky walls and the dome; without either texture there is none.
void SetupLevelSky(int32_t episode) {
  skyflatnum = glbuild::R_FlatNumForNameOrLump("F_SKY1");
  int32_t sky = episode >= 1 && episode <= 9 ? glbuild::R_CheckTextureNumForName("SKY" + std::to_string(episode)) : -1;
  if (sky <= 0) sky = glbuild::R_CheckTextureNumForName("SKY1");
  glbuild::skytexture = sky > 0 ? sky : -1;
}

void RenderPlayerView(player_t* player) {
  glbuild::R_RenderPlayerView(player);
  if (!scenestats) return;
  glscenestats_t& s = glscenestats;
  s.frames++;
  // A frame between tics is one drawn only for interpolation: the first
  // frame after tics (with interpolation off, the one frame that
  // `interpolateoncapped` draws a pass) shows the new tics.
  if (interpolationfraction > 0 && !newtic) s.between++;
  // The texture names that exist once the first frame of a level is drawn;
  // what the level's precache missed is made in later frames. Freeing the
  // textures (a new level, clearcache, another filter) starts the count
  // again from the next frame; the counts of the periods add up.
  const int32_t names = glh_CountTextureNames(), freed = glh_TextureFreeCount();
  if (s.frames == 1 || freed != s.texturefrees) {
    s.earliertextures = s.latetextures;
    s.firstframetextures = names;
    s.texturefrees = freed;
  }
  s.latetextures = s.earliertextures + std::max(names - s.firstframetextures, 0);
  glscenestats.subsectors = glwalkstats.subsectors;
  glscenestats.segs = glwalkstats.segs;
  glscenestats.walls = glwalls.count;
  glscenestats.flats = glflats.count;
  glscenestats.sprites = glsprites.count;
  if (glwalkstats.subsectors > glscenestats.maxsubsectors) glscenestats.maxsubsectors = glwalkstats.subsectors;
}

}  // namespace

namespace glbuild {

void R_Init() {
  const char* seam = std::getenv("ZORV_TEST_SCENE_STATS");
  scenestats = seam && *seam && *seam != '0';
  glscenestats = {};
  const char* allocations = std::getenv("ZORV_TEST_FRAME_ALLOCATIONS");
  frameallocations = {};
  if (allocations && *allocations) frameallocations.warmup = std::max(std::atoi(allocations), 0);
  MA_ResetCounts();

  const glrendererparts_t& p = glrendererparts;
  Step("R_InitAspect\r\n", R_InitAspect);
  Step("R_InitData\r\n", p.InitData);
  Step("R_InitCustomColormaps\r\n", p.InitCustomColormaps);
  Step("R_InitRippleEffects\r\n", p.InitRippleEffects);
  Step("R_InitInterpolations\r\n", p.InitInterpolations);
  // The angle and trigonometric tables of this program are built in.
  Step("R_InitPointToAngle\r\n", Nothing);
  Step("R_InitTables\r\n", Nothing);
  Step("R_SetViewSize\r\n", glbuild::R_SetViewSize);
  Step("R_InitPlanes\r\n", R_InitPlanes);
  Step("R_InitLightTables\r\n", p.InitLightTables);
  Step("R_InitSkyMap\r\n", p.InitSkyMap);
  Step("R_InitTranslationsTables\r\n", p.InitTranslationsTables);
  Step("R_InitPrecalc\r\n", p.InitPrecalc);

  GL_RegisterRendererCommands();
  if (p.RegisterCommands) p.RegisterCommands();
}

void R_ShutDown() {
  const glrendererparts_t& p = glrendererparts;
  Step("\r\nR_ShutDownLightBoost", p.ShutDownLightBoost);
  Step("\r\nR_ShutDownInterpolation", p.ShutDownInterpolation);
  Step("\r\nR_ShutDownPrecalc", p.ShutDownPrecalc);
  Step("\r\nR_ShutDownCustomColormaps", p.ShutDownCustomColormaps);
  Step("\r\nR_ShutDownSprites", p.ShutDownSprites);
  Step("\r\nR_FreeMemory", p.FreeMemory);
  Step("\r\nR_ShutDownOpenGL", R_ShutDownOpenGL);
  PrintText("\r\n");
  if (scenestats) glh_PrintSceneStats();
  if (frameallocations.warmup >= 0) glh_PrintFrameAllocations();
}

}  // namespace glbuild

void R_ShutDownOpenGL() {
  // The graphics shut down before the renderer: the context and its GL
  // names are gone by now and the entry points cleared. Each companion
  // frees its memory and deletes GL names only through the entry points
  // that are still there.
  const glrendererparts_t& p = glrendererparts;
  auto call = [](void (*work)()) {
    if (work) work();
  };
  call(p.FreeSkyDome);
  call(p.DynamicLightsDone);
  call(p.ShutDownShadowLights);
  call(p.ShutDownModels);
  call(p.ShutDownVoxels);
  call(p.ShutDownLightmaps);
  glh_ClipperShutDown();
  call(p.FreeAutomapLines);
  call(p.ShutDownUnderwater);
}

void glh_PrintSceneStats() {
  const glscenestats_t& s = glscenestats;
  PrintText(FormatText(
      "glh_SceneStats: %d frames, last frame %d subsectors, %d segs, %d walls, %d flats, %d sprites, at most %d "
      "subsectors, %d textures made after the first frame, %d frames between tics\r\n",
      s.frames, s.subsectors, s.segs, s.walls, s.flats, s.sprites, s.maxsubsectors, s.latetextures, s.between));
}

bool glh_CountFrameAllocations() {
  frameallocations_t& f = frameallocations;
  if (f.warmup < 0 || gamestate != gs_level) return false;
  if (++f.levelframes <= f.warmup) return false;
  f.counted++;
  return true;
}

void glh_PrintFrameAllocations() {
  if (!MA_CountingAvailable()) {
    PrintText("glh_FrameAllocations: allocations are not counted in this build\r\n");
    return;
  }
  const allocationcount_t n = MA_Counted();
  PrintText(FormatText("glh_FrameAllocations: %d frames after the first %d, %d allocations by the program, %d by the "
                       "libraries\r\n",
                       frameallocations.counted, frameallocations.warmup, int32_t(n.own), int32_t(n.library)));
}

void GL_RegisterRenderer() {
  D_SetRenderer(glbuild::R_Init, glbuild::R_ShutDown);
  // The frame split of a benchmark build by the stages of this program's
  // frame: the walk builds the draw lists, the passes draw them, the 2D
  // layer is uploaded and drawn over the scene, then the buffers swap.
  FS_NameStage(fs_bsp, "walk and lists");
  FS_NameStage(fs_planes, "flats");
  FS_NameStage(fs_masked, "sprites, models");
  FS_NameStage(fs_finish, "finish");
  FS_NameStage(fs_present, "swap");
  // Other parts of the program (the 2D screen, the interpolation) fill
  // their own fields of the view; this keeps them.
  viewrenderer_t view = D_GetViewRenderer();
  view.renderplayerview = RenderPlayerView;
  view.executesetviewsize = [] {
    if (setsizeneeded) glbuild::R_ExecuteSetViewSize();
  };
  view.setviewsize = glbuild::R_SetViewSize;
  view.forcedaspectratio = R_ForcedAspectRatio;
  view.viewwindownarrow = [] { return glscaledviewwidth < gl_screenwidth; };
  view.setviewangleoffset = [](uint32_t angle) { viewangleoffset = angle_t(angle); };
  view.setuplevelsky = SetupLevelSky;
  // The frames between tics: the same interpolation of the play state as
  // the software program's.
  R_SetInterpolationHooks(view);
  D_SetViewRenderer(view);
  // The level's preparation and the freeing of its textures reach the
  // walls and flats.
  glscenelevelhooks.PreprocessSectors = glh_PreprocessWallsAndFlats;
  glscenelevelhooks.DeleteRecordTextures = glh_DeleteSectorLists;
  // The sky transferred to a sector replaces the level's; the textures are
  // uploaded at the level's start when the game precaches, and freed
  // before the next level.
  glscenelevelhooks.SetSkyTexture = [](int32_t texture) { glbuild::skytexture = texture; };
  glscenelevelhooks.PrecacheWanted = [] { return levelsetuphooks.precachewanted && levelsetuphooks.precachewanted(); };
  glscenelevelhooks.PrecacheLevelTextures = glh_PrecacheLevelTextures;
  glscenelevelhooks.FreeWallTextures = glh_FreeWallTextures;
  // A new level looks again for the external images that were missing
  // (a pack added since may hold them).
  glscenelevelhooks.FreeLumpTextures = [] {
    glh_FreeLumpTextures();
    glh_ForgetExternalFailures();
  };
  glscenelevelhooks.FreeModelTextures = GL_FreeModelTextures;
  // After the scene the weapon, the border and the screen tint are drawn
  // in the full-screen 2D mode.
  glscenehooks.Reset2D = glh_Reset2D;
  // The textures, flats and sprite lumps of this program.
  glrendererparts.InitData = glbuild::R_InitData;
  glrendererparts.InitRippleEffects = glbuild::R_InitRippleEffects;
  glrendererparts.FreeMemory = glbuild::R_FreeMemory;
  glrendererparts.InitInterpolations = R_InitInterpolations;
  glrendererparts.ShutDownInterpolation = R_ShutDownInterpolation;
  glrendererparts.InitTranslationsTables = glbuild::R_InitTranslationsTables;
  glrendererparts.InitLightTables = R_InitLightTables;
  glrendererparts.InitSkyMap = R_InitSkyMap;
  glrendererparts.InitPrecalc = R_InitPrecalc;
  glrendererparts.ShutDownPrecalc = R_ShutDownPrecalc;
}
