// Test helpers for the system layer: PrintCapture collects everything the
// engine prints while it lives; FatalErrorsThrow turns I_Error into a thrown
// FatalError carrying the finished message, so a test can assert it.
#pragma once

#include <string>

#include "Base/i_io.h"
#include "Base/i_textshim.h"

struct PrintCapture {
  std::string text;
  shim::hook_t saved;
  PrintCapture() : saved(shim::outputhook) {
    shim::outputhook = [this](const std::string& t) { text += t; };
  }
  ~PrintCapture() { shim::outputhook = saved; }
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
