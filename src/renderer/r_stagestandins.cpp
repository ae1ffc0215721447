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







clip3dfloor_t* cur3dfloor = nullptr;
void R_Project3DFloor(subsector_t*, int16_t*) { cur3dfloor = nullptr; }
void R_Store3DFloorSide(drawseg_t*, sector_t*, sector_t*) {}
const sector_t* R_3DFloorRecordSector(const clip3dfloor_t*) { return nullptr; }
void R_Draw3DFloorPlanes() {}
void R_Draw3DFloorPlanesMultiThread() {}

void* curfloorslope = nullptr;
void* curceilingslope = nullptr;
void R_PrepareSlopePlanes(subsector_t*) {}
void R_StoreSlopedWallRange(int32_t, int32_t) {}

void R_AddNearbyVoxelThings() {}



void R_AddWallColumnToZBuffer() {}
void R_ZBufferEndFrame() {}



int32_t maxclip3dfloorallocated = -1;
int32_t maxslopeplaneallocated = -1;
