#include "play/p_scroll.h"

#include "play/p_spec.h"

// Stand-ins until scrollers, friction and pushers are built: nothing is
// started; the calls are only reported to the seam recorder.
void P_SpawnScrollers() {
  if (specialseamrecorder) specialseamrecorder("P_SpawnScrollers", 0, 0);
}
void P_SpawnFriction() {
  if (specialseamrecorder) specialseamrecorder("P_SpawnFriction", 0, 0);
}
void P_SpawnPushers() {
  if (specialseamrecorder) specialseamrecorder("P_SpawnPushers", 0, 0);
}
