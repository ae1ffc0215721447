/*
 * Queues scripts until PS_Init walks the list, passes each entry to the manager and clears it.
 * Source text is stored as given, while a compiled script is read whole from the packs as soon as
 * it is added. Each call queues exactly one entry, even when the file name is refused or the file
 * is not found.
 */
#include "scripting/ps_scripts.h"

#include <memory>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "resources/w_pak.h"

namespace {

std::vector<pendingscript_t> pending;

// A name from data that would reach outside the packs: absolute, a drive,
// or a ".." component.
bool LeavesPacks(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  if (name.find(':') != std::string::npos) return true;
  // Compares whole components split at either slash: "a/../b" yields ".." and is refused, while
  // "a..b/c" has no such component and passes.
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of("/\\", start);
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

}  // namespace

void PS_AddSourceScript(const std::string& id, const std::string& source, bool global) {
  PrintText(FormatText("PS_AddSourceScript(): Adding script \"%s\"\r\n", id));
  pendingscript_t s;
  s.id = id;
  s.source = source;
  s.global = global;
  pending.push_back(std::move(s));
}

void PS_AddCompiledScript(const std::string& id, const std::string& filename) {
  pendingscript_t s;
  s.id = id;
  s.compiled = true;
  s.filename = filename;
  if (LeavesPacks(filename)) {
    I_Warning("PS_AddCompiledScript(): Refusing script file name \"%s\" of script \"%s\"\r\n", filename, id);
  } else {
    std::unique_ptr<TPakStream> f(new TPakStream(filename, "SCRIPTS", "", 1));
    if (f->IOResult() == 0 && f->Found()) {
      PrintText(FormatText("PS_AddCompiledScript(): Adding script \"%s\" (file \"%s\")\r\n", id, filename));
      const int32_t size = f->Size();
      if (size > 0) {
        s.source.resize(size_t(size));
        const int32_t got = f->Read(s.source.data(), size);
        // A short read trims the buffer to the bytes received, and a failed one empties it, so no
        // zero padding is taken for script data.
        s.source.resize(got > 0 ? size_t(got) : 0);
      }
    }
  }
  pending.push_back(std::move(s));
}

// This is the live list, not a copy: adding or clearing scripts while walking it would invalidate
// the iteration.
const std::vector<pendingscript_t>& PS_PendingScripts() { return pending; }

void PS_ClearPendingScripts() { pending.clear(); }
