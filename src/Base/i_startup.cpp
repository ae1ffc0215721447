#include "Base/i_startup.h"

#include "Base/i_io.h"

namespace {
bool startupopen = false;
int progress = 0;
}  // namespace

void I_OpenStartUpConsole() { startupopen = true; }
void I_CloseStartUpConsole() { startupopen = false; }
bool I_StartUpConsoleOpen() { return startupopen; }
void* I_StartUpConsoleHandle() { return nullptr; }

void I_StartUpWriter(std::string_view text) {
  std::string t;
  t.reserve(text.size());
  for (char c : text)
    if (c != '\b' && c != '\n') t += c;
  I_CacheOutputText(t);
}

void I_StartUpProgress(int position) { progress = position; }
int I_StartUpProgressPosition() { return progress; }
