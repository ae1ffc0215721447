// Scripts handed over while the definitions are read at start-up: sources
// kept for the compilation of all scripts at the end of start-up, and
// compiled scripts read from the "SCRIPTS" folder of the pack file system.
#pragma once

#include <string>
#include <vector>

struct pendingscript_t {
  std::string id;
  std::string text;  // the source, or the compiled bytes
  bool global = false;
  bool compiled = false;
};

// Where scripts go once the script manager is up: it sets this at its
// start-up and clears it at its shut-down. While it is empty the scripts
// wait in the list below.
extern void (*ps_scriptsink)(const pendingscript_t& script);

void PS_AddSourceScript(const std::string& id, const std::string& source, bool global);
void PS_AddCompiledScript(const std::string& id, const std::string& filename);

// The scripts handed over so far, in order; the script manager takes them.
const std::vector<pendingscript_t>& PS_PendingScripts();
void PS_ClearPendingScripts();
