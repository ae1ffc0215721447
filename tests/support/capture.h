// Test helpers for the system layer: PrintCapture collects everything the
// engine prints while it lives; FatalErrorsThrow turns I_Error into a thrown
// FatalError carrying the finished message, so a test can assert it.
#pragma once

#include <functional>
#include <string>

#include "Base/i_io.h"
#include "Base/d_pelkor_text.h"

struct PrintCapture {
  static inline std::string text;
  outputhook_t saved;
  PrintCapture() : saved(OutputHook) {
    text.clear();
    OutputHook = [](std::string_view t) { text += t; };
  }
  ~PrintCapture() { OutputHook = saved; }
  std::string take() {
    std::string t = text;
    text.clear();
    return t;
  }
};

// Turns I_Error into an exception carrying the finished message.
struct FatalError {
  std::string message;
};

struct FatalErrorsThrow {
  FatalErrorsThrow() {
    I_SetFatalErrorHook([](const std::string& m) { throw FatalError{m}; });
  }
  ~FatalErrorsThrow() { I_SetFatalErrorHook(nullptr); }
};

// The fatal message that f ends with, or "<no error>" when it returns.
inline std::string FatalMessageOf(const std::function<void()>& f) {
  FatalErrorsThrow thrower;
  try {
    f();
  } catch (const FatalError& e) {
    return e.message;
  }
  return "<no error>";
}
