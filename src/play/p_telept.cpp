#include "play/p_telept.h"

#include "play/p_level.h"
#include "play/p_spec.h"

// Stand-ins until the teleports are built: nothing moves; the calls are only
// reported to the seam recorder.
bool P_Teleport(line_t* line, int32_t side, mobj_t*) {
  if (specialseamrecorder) specialseamrecorder("P_Teleport", P_LineNumber(line), side);
  return false;
}
bool P_SilentTeleport(line_t* line, int32_t side, mobj_t*) {
  if (specialseamrecorder) specialseamrecorder("P_SilentTeleport", P_LineNumber(line), side);
  return false;
}
bool P_LineToLineTeleport(line_t* line, int32_t, mobj_t*, bool reversed) {
  if (specialseamrecorder) specialseamrecorder("P_LineToLineTeleport", P_LineNumber(line), reversed ? 1 : 0);
  return false;
}
