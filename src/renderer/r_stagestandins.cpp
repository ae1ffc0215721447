// Stand-ins for the renderer routines of modules that are not part of the
// program yet (see r_stages.h).
#include "renderer/r_stages.h"

#include "renderer/drawers32/r_cache32.h"

#include "renderer/r_data.h"
#include "renderer/r_draw.h"
#include "renderer/r_sky.h"
#include "resources/v_palette.h"
#include "renderer/r_segs.h"









void R_AddNearbyVoxelThings() {}






