#include "play/p_lights.h"

#include "play/p_level.h"
#include "play/p_spec.h"

// Stand-ins until the light effects are built: nothing changes a light
// level; the calls are only reported to the seam recorder.
namespace {
void Record(const char* name, int32_t a, int32_t b) {
  if (specialseamrecorder) specialseamrecorder(name, a, b);
}
}  // namespace

void P_SpawnFireFlicker(sector_t* sector) { Record("P_SpawnFireFlicker", P_SectorNumber(sector), 0); }
void P_SpawnLightFlash(sector_t* sector) { Record("P_SpawnLightFlash", P_SectorNumber(sector), 0); }
void P_SpawnStrobeFlash(sector_t* sector, int32_t darktime, bool insync) {
  Record("P_SpawnStrobeFlash", P_SectorNumber(sector), darktime * 2 + (insync ? 1 : 0));
}
void P_SpawnGlowingLight(sector_t* sector) { Record("P_SpawnGlowingLight", P_SectorNumber(sector), 0); }
void P_StartLightStrobing(line_t* line) { Record("P_StartLightStrobing", P_LineNumber(line), 0); }
void P_TurnTagLightsOff(line_t* line) { Record("P_TurnTagLightsOff", P_LineNumber(line), 0); }
void P_LightTurnOn(line_t* line, int32_t level) { Record("P_LightTurnOn", P_LineNumber(line), level); }
