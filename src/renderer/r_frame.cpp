#include "renderer/r_frame.h"

#include <cmath>
#include <numbers>

#include "Base/i_threads.h"
#include "Base/m_defaults.h"
#include "Base/m_framesplit.h"
#include "Base/m_rnd.h"
#include "Base/mt_utils.h"
#include "game/d_loop.h"
#include "game/d_net.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "renderer/drawers/r_wallbatch8.h"
#include "renderer/r_border.h"
#include "renderer/r_bsp.h"
#include "renderer/r_colormap.h"
#include "renderer/r_colortables.h"
#include "renderer/r_detail.h"
#include "renderer/r_geometry.h"
#include "renderer/r_interpolate.h"
#include "renderer/r_lights.h"
#include "renderer/r_main.h"
#include "renderer/r_plane.h"
#include "renderer/r_sky.h"
#include "renderer/r_spriteclips.h"
#include "renderer/r_stages.h"
#include "renderer/r_view.h"
#include "renderer/r_zbuffer.h"
#include "renderer/segloops/r_segloops.h"
#include "renderer/walls32/r_wall32.h"
#include "resources/i_resolution.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"

// viewplayer and viewangle belong to the shared geometry helpers too.
// viewx, viewy and viewz belong to the shared geometry helpers (r_geometry.cpp).
fixed_t viewsin = 0, viewcos = 0;
double viewsinf = 0, viewcosf = 0;
double viewpixelaspect = 1.0;
subsector_t* viewsubsector = nullptr;
bool viewhas3dfloors = false;
int32_t fixedcolormapnum = 0;
const uint8_t* fixedcolormap = nullptr;
const uint8_t* const* walllights = nullptr;
const uint8_t* fixedwalllights[48];
int32_t renderframecount = 0;
bool zbufferactive = false;

int32_t lastlookpitch = 0x7FFFFFFF;
int32_t lastcustomcolormap = -2;
bool zshiftrefresh = false;
int32_t planetask = -1, trans8task = -1, masktask = -1;

namespace {

// The last index of a node-less or empty level is -1, which the walk
// takes as subsector 0.
int32_t RootNode() { return numnodes - 1; }

void StartTask(int32_t& slot, mt_taskproc_t proc) {
  slot = MT_AddTask(proc);
  MT_StartTask(slot);
}

void WaitTask(int32_t& slot) {
  MT_WaitTask(slot);
  slot = -1;
}

void SetColormapZone(player_t* player) {
  int32_t cm = -1;
  const sector_t* sec = player->mo && player->mo->subsector ? player->mo->subsector->sector : nullptr;
  if (sec) {
    if (sec->heightsec >= 0 && sec->heightsec < numsectors) {
      const sector_t* h = &sectors[sec->heightsec];
      cm = h->floorheight > viewz ? h->bottommap : (h->ceilingheight < viewz ? h->topmap : h->midmap);
    }
    if (sec->flags & SF_UNDERWATER) cm = R_UnderwaterColormap();
  }
  // A zone naming no loaded custom colormap draws with the normal one.
  if (cm >= R_NumCustomColormaps()) cm = -1;
  if (cm >= 0) {
    R_SetActiveCustomColormap(cm);
    R_UpdateCustomColormapLightTables();
    if (cm != lastcustomcolormap) {
      zlight = R_CustomColormapZLight(cm);
      scalelight = R_CustomColormapScaleLight(cm);
      colormaps = R_CustomColormapData(cm);
      colormapslength = R_CustomColormapLength(cm);
      V_UpdateColorTable32();
      lastcustomcolormap = cm;
      palettetablesdirty = true;
    }
  } else if (lastcustomcolormap != -1) {
    R_SetActiveCustomColormap(-1);
    zlight = defaultzlight;
    scalelight = defaultscalelight;
    colormaps = basecolormaps;
    colormapslength = basecolormapslength;
    V_UpdateColorTable32();
    lastcustomcolormap = -1;
    palettetablesdirty = true;
  }
}

void SetFixedColormap(const player_t* player) {
  fixedcolormapnum = player->fixedcolormap;
  fixedcolormap = nullptr;
  if (fixedcolormapnum == 0) return;
  // A map number past the rows of the colormap in use draws unfixed.
  if (!colormaps || fixedcolormapnum < 0 || int64_t(fixedcolormapnum + 1) * 256 > colormapslength) return;
  fixedcolormap = colormaps + 256 * fixedcolormapnum;
  for (const uint8_t*& row : fixedwalllights) row = fixedcolormap;
  walllights = fixedwalllights;
}

}  // namespace

void R_SetViewAngleOffset(angle_t angle) { viewangleoffset = angle; }

void R_CheckViewPitchChange(player_t* player) {
  if (player->lookdir16 == lastlookpitch) return;
  lastlookpitch = player->lookdir16;
  viewplayer = player;
  R_ExecuteSetViewSize();
}

void R_SetupFrame(player_t* player) {
  if (R_SetViewPoint(player)) R_FillViewWindow(nearestblack);

  viewsubsector = numsubsectors > 0 ? R_PointInSubsector(viewx, viewy) : nullptr;
  viewhas3dfloors = viewsubsector && viewsubsector->sector && viewsubsector->sector->midsec >= 0;

  const int32_t pitch = player->lookdir16;
  if (zaxisshift && (pitch != 0 || zshiftrefresh) && viewangleoffset == 0) {
    const int32_t blocks = screenblocks < 11 ? screenblocks : 11;
    const double c = std::nearbyint((double(pitch) * blocks / 16 * soft_screenheight / 1000 + viewheight) / 2);
    const int32_t row = int32_t(c);
    if (row != centery) {
      centery = row;
      centeryfrac = row << FRACBITS;
      R_InitRowSlopes();
    }
    if (usefake3d) R_Fake3DSetupPitch(player);
  }
  // A spawn's refresh recomputes the centre row for one frame only.
  zshiftrefresh = false;

  viewsin = precisesine[viewangle >> 16];
  viewcos = precisecosine[viewangle >> 16];
  const double radians = viewangle / 4294967295.0 * 2 * std::numbers::pi;
  viewsinf = std::sin(radians);
  viewcosf = std::cos(radians);
  viewpixelaspect = soft_screenwidth > 0 ? soft_screenheight * 1.6 / soft_screenwidth * fovfactor : 1.0;

  SetColormapZone(player);
  SetFixedColormap(player);
  validcount++;
}

void R_PrepareMaskedTask() {
  R_SortVisSprites();
  R_BuildDrawSegBuckets();
  R_PrepareVisSpriteClips();
}

void R_RenderViewSingleThread(player_t* player) {
  R_CheckViewPitchChange(player);
  R_SetupFrame(player);
  R_UpdateTransparency8Tables();
  R_CalcColorTables32();
  R_ClearClipSegs();
  R_ClearDrawSegs();
  R_ClearPlanes();
  R_Fake3DSetupClip(player);
  R_ClearSprites();
  NetUpdate();
  FS_Enter(fs_bsp);
  R_RenderBSPNode(RootNode());
  R_AddNearbyVoxelThings();
  NetUpdate();
  R_BuildDrawSegBuckets();
  FS_Enter(fs_planes);
  R_DrawPlanes();
  NetUpdate();
  R_Draw3DFloorPlanes();
  FS_Enter(fs_masked);
  R_DrawMaskedWithLights();
  R_Fake3DApply();
  R_DrawUnderwaterEffect(player);
  R_DrawPlayerWeaponSprites();
  NetUpdate();
  // A large frame's row reset runs beside the frame finish; a small frame
  // resets its rows sooner itself, in the next R_ClearPlanes, than a pool
  // thread wakes for them (and waiting for one costs most under load).
  if (int64_t(soft_screenwidth) * soft_screenheight >= 262144) StartTask(planetask, R_ResetVisplaneRows);
}

namespace {

// The stages of a threaded frame that depend on the colour depth: the
// colour tables before the walk (and their wait), the wall batch queue and
// its workers, and the two flushes of the flat span queue.
struct threadedstages_t {
  void (*colortables)();
  void (*clearwalls)();
  void (*startwalls)();
  void (*flats)();
  void (*waitwalls)();
  void (*flatsbyrows)();
  void (*colortableswait)();
};

// The planes' spans are queued and drawn by the pool while the wall workers
// draw; the 3D-floor planes after the walls, by bands of rows.
void RenderViewThreaded(player_t* player, const threadedstages_t& s) {
  R_CheckViewPitchChange(player);
  R_SetupFrame(player);
  s.colortables();
  R_ClearClipSegs();
  R_ClearDrawSegs();
  R_ClearPlanes();
  R_WaitFake3DThread();
  R_Fake3DSetupClip(player);
  R_ClearSprites();
  I_SuspendIdleThreads();
  NetUpdate();
  s.clearwalls();
  FS_Enter(fs_bsp);
  R_RenderBSPNode(RootNode());
  I_SuspendIdleThreads();
  R_AddNearbyVoxelThings();
  R_GrowVisSpriteSortBuffers();
  R_ResetVisSpriteClipPreparation();
  StartTask(masktask, R_PrepareMaskedTask);
  FS_Enter(fs_walls);
  s.startwalls();
  FS_Enter(fs_planes);
  R_DrawPlanes();
  I_SuspendIdleThreads();
  s.flats();
  FS_Enter(fs_walls);
  s.waitwalls();
  FS_Enter(fs_planes);
  R_Draw3DFloorPlanesMultiThread();
  I_SuspendIdleThreads();
  s.flatsbyrows();
  FS_Enter(fs_setup);
  s.colortableswait();
  FS_Enter(fs_masked);
  R_StopVisSpriteClipPreparation();
  WaitTask(masktask);
  R_DrawMaskedWithLightsThreaded();
  I_SuspendIdleThreads();
  NetUpdate();
  R_Fake3DApply();
  R_DrawUnderwaterEffect(player);
  R_DrawPlayerWeaponSprites();
  NetUpdate();
  StartTask(planetask, R_ResetVisplaneRows);
}

}  // namespace

void R_RenderViewMultiThread8(player_t* player) {
  // The wall workers start at the end of the walk, each on its own part of
  // the screen.
  RenderViewThreaded(player, {[] { StartTask(trans8task, R_UpdateTransparency8Tables); }, R_ClearWallsCache8,
                              R_RenderMultiThreadWalls8, R_RenderMultiThreadFlats8, R_WaitWallsDrawn8,
                              R_RenderMultiThreadFlatsByRows8, [] { WaitTask(trans8task); }});
}

void R_RenderViewMultiThread32(player_t* player) {
  // The wall workers start at the end of the walk too.
  RenderViewThreaded(player, {R_CalcColorTables32MultiThread, R_ClearWallsCache32, R_RenderMultiThreadWalls32,
                              R_RenderMultiThreadFlats32, R_WaitWallsDrawn32, R_RenderMultiThreadFlatsByRows32, [] {}});
}

void R_RenderPlayerView(player_t* player) {
  const FS_Stage stage(fs_setup);
  renderframecount++;
  WaitTask(planetask);
  zbufferactive = r_uselightmaps && R_ZBufferNeeded();
  R_SelectRenderSegLoops();
  if (!usemultithread)
    R_RenderViewSingleThread(player);
  else if (videomode32)
    R_RenderViewMultiThread32(player);
  else
    R_RenderViewMultiThread8(player);
  if (zbufferactive) R_ZBufferEndFrame();
  if (menuscreenshotrequest) MN_TakeMenuScreenshot();
}

void R_JoinFrameTasks() { WaitTask(planetask); }

void R_InstallViewRenderer() {
  viewrenderer_t view;
  view.renderplayerview = R_RenderPlayerView;
  R_SetInterpolationHooks(view);
  view.fillviewwindow = R_FillViewWindow;
  view.executesetviewsize = [] {
    if (setsizeneeded) R_ExecuteSetViewSize();
  };
  view.setviewsize = R_SetViewSize;
  view.setdetaildrawers = R_SetDetailDrawers;
  view.forcedaspectratio = R_ForcedAspectRatio;
  view.fillviewwindow = R_FillViewWindow;
  view.viewwindownarrow = [] { return scaledviewwidth < soft_screenwidth; };
  view.buildviewborder = R_BuildViewBorder;
  view.drawviewborder = R_DrawViewBorder;
  view.drawdiskbusy = R_DrawDiskBusy;
  view.videoerase = R_VideoErase;
  view.setuplevelsky = R_SetupLevelSky;
  view.nearestred = [] { return int32_t(nearestred); };
  view.setviewangleoffset = [](uint32_t angle) { R_SetViewAngleOffset(angle_t(angle)); };
  D_SetViewRenderer(view);
  R_InstallAutomapSource();
}
