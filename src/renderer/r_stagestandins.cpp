// Stand-ins for the renderer routines of modules that are not part of the
// program yet (see r_stages.h).
#include "renderer/r_stages.h"

#include "renderer/drawers32/r_cache32.h"

#include "renderer/r_data.h"
#include "renderer/r_draw.h"
#include "renderer/r_sky.h"
#include "resources/v_palette.h"
#include "renderer/r_segs.h"

double R_Fake3DZoomFactor(const player_t*) { return 1.0; }
void R_Fake3DSetupPitch(const player_t*) {}
void R_Fake3DSetupClip(const player_t*) {}
void R_Fake3DApply() {}
void R_WaitFake3DThread() {}







void* curfloorslope = nullptr;
void* curceilingslope = nullptr;
void R_PrepareSlopePlanes(subsector_t*) {}
void R_StoreSlopedWallRange(int32_t, int32_t) {}







int32_t maxslopeplaneallocated = -1;
