// The scripts that definitions hand to the script manager during start-up:
// sources and compiled images, kept in the order given for the compilation
// of all scripts at the end of start-up.
#pragma once

#include <string>
#include <vector>

struct pendingscript_t {
  std::string id;
  std::string source;  // the source text, or the bytes of a compiled image
  bool global = false;
  bool compiled = false;
  std::string filename;  // compiled scripts: the file asked for
};

void PS_AddSourceScript(const std::string& id, const std::string& source, bool global);
// Reads the file from the SCRIPTS folder of the pack file system; a missing
// file gives an empty image without a message. Names that would leave the
// packs (absolute paths, "..") are refused with a warning.
void PS_AddCompiledScript(const std::string& id, const std::string& filename);

// The scripts handed over so far, oldest first.
const std::vector<pendingscript_t>& PS_PendingScripts();
void PS_ClearPendingScripts();
