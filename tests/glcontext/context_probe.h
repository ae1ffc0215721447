// Whether this machine gives the tests an OpenGL context: probed once per
// test program with a small window of the platform's GL layer; `why` holds
// the reason when it does not.
#pragma once

#include <string>

#include "platform/i_glvideo.h"

namespace glcontexttest {

inline bool ContextAvailable(std::string& why) {
  static int known = -1;
  static std::string reason;
  if (known < 0) {
    std::string error;
    void* w = nullptr;
    void* c = nullptr;
    if (!I_GLLoadLibraries(error)) {
      reason = error;
    } else if (!(w = I_GLCreateWindow("probe", 0, 0, 64, 64, glpixelformat_t{}, error))) {
      reason = error;
    } else if (!(c = I_GLCreateContext(w, error))) {
      reason = error;
    }
    I_GLDeleteContext(c);
    I_GLDestroyWindow(w);
    known = reason.empty() ? 1 : 0;
  }
  why = reason;
  return known == 1;
}

}  // namespace glcontexttest
