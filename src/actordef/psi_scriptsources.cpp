/*
 * Hands each script straight to the sink when one is installed, and otherwise appends the same
 * record to a waiting list that keeps the order of arrival. Installing a sink does not drain that
 * list: whoever sets it has to read the waiting scripts and clear them itself.
 */
#include "actordef/psi_scriptsources.h"

#include <algorithm>
#include <memory>

#include "Base/d_pelkor_text.h"
#include "resources/w_pak.h"

namespace {

std::vector<pendingscript_t> pending;

}  // namespace

void (*ps_scriptsink)(const pendingscript_t& script) = nullptr;

void PS_AddSourceScript(const std::string& id, const std::string& source, bool global) {
  PrintText(FormatText("PS_AddSourceScript(): Adding script \"%s\"\r\n", id));
  if (ps_scriptsink) ps_scriptsink({id, source, global, false});
  else pending.push_back({id, source, global, false});
}

void PS_AddCompiledScript(const std::string& id, const std::string& filename) {
  std::string bytes;
  // The "SCRIPTS" folder first, then the name by itself.
  auto s = std::make_unique<TPakStream>("SCRIPTS\\" + filename, "", "", 0);
  // The stream reports a failed open through IOResult, so the second name is tried only after the
  // first has failed.
  if (s->IOResult() != 0) s = std::make_unique<TPakStream>(filename, "", "", 0);
  if (s->IOResult() == 0) {
    PrintText(FormatText("PS_AddCompiledScript(): Adding script \"%s\" (file \"%s\")\r\n", id, filename));
    const int32_t size = s->Size();
    if (size > 0) {
      bytes.resize(size_t(size));
      // Trims the buffer to the bytes actually read; a negative result counts as none.
      bytes.resize(size_t(std::max<int32_t>(0, s->Read(bytes.data(), size))));
    }
  }
  if (ps_scriptsink) ps_scriptsink({id, bytes, false, true});
  else pending.push_back({id, bytes, false, true});
}

const std::vector<pendingscript_t>& PS_PendingScripts() { return pending; }

void PS_ClearPendingScripts() { pending.clear(); }
