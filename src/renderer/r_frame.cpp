#include "renderer/r_frame.h"

#include "Base/mt_utils.h"

player_t* viewplayer = nullptr;
fixed_t viewx = 0, viewy = 0, viewz = 0;
angle_t viewangle = 0;
fixed_t viewsin = 0, viewcos = 0;
double viewsinf = 0, viewcosf = 0;
double viewpixelaspect = 1.0;
int32_t extralight = 0;
subsector_t* viewsubsector = nullptr;
bool viewhas3dfloors = false;
int32_t fixedcolormapnum = 0;
const uint8_t* fixedcolormap = nullptr;
const uint8_t* const* walllights = nullptr;
const uint8_t* fixedwalllights[48];
int32_t renderframecount = 0;
bool zbufferactive = false;

angle_t viewangleoffset = 0;
int32_t lastlookpitch = 0x7FFFFFFF;
int32_t lastcustomcolormap = -2;
bool zshiftrefresh = false;
int32_t planetask = -1, trans8task = -1, masktask = -1;

void R_JoinFrameTasks() {
  MT_WaitTask(planetask);
  planetask = -1;
}
