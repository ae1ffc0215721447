// Action-routine tests on a loaded map: states that run one routine with a
// parameter text, and the state an object ended in.
#pragma once

#include "actordef/sc_params.h"
#include "mapplay_fixture.h"

class ActionFixture : public MapPlayTest {
 protected:
  // A state of 10 tics with the action and parameter text (nil: none),
  // followed by `after` plain states (offsets 1 .. after).
  int32_t ActionState(actionf_p2 action, const char* params, int32_t after = 0) {
    const int32_t s = Chain({10});
    states[s].action.acp1 = action;
    if (params) states[s].params = new TCustomParamList(params);
    for (int32_t i = 0; i < after; i++) Chain({10});
    return s;
  }
  // Runs the action of a fresh state with those parameters on the object.
  int32_t Run(mobj_t* mo, actionf_p2 action, const char* params, int32_t after = 0) {
    const int32_t s = ActionState(action, params, after);
    P_SetMobjStateWithActions(mo, s);
    return s;
  }
  int32_t StateOf(const mobj_t* mo) { return int32_t(mo->state - states); }
  int32_t Monster() {
    const int32_t t = NewType(MF_SOLID | MF_SHOOTABLE | MF_COUNTKILL);
    mobjinfo[t].hektednum = 3000 + t;
    return t;
  }
};
