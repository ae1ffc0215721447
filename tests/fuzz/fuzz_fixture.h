// The renderer fixture's lumps for fuzz targets that start a lump directory
// per input: built once for the run, where testsupport::RendererLumpsWith
// builds them again on each call (once, and once more for every change),
// which was a third of a texture input's time.
#pragma once

#include <stdexcept>

#include "support/renderer.h"

namespace zfuzz {

inline const testsupport::LumpList& FixtureLumps() {
  static const testsupport::LumpList lumps = testsupport::RendererLumps();
  return lumps;
}

// testsupport::RendererLumpsWith(changes) from the lumps built once: a change
// of a fixture lump's name takes its place, the others go before the flat
// markers.
inline testsupport::LumpList FixtureLumpsWith(const testsupport::LumpList& changes) {
  const testsupport::LumpList& base = FixtureLumps();
  testsupport::LumpList out;
  out.reserve(base.size() + changes.size());
  for (const auto& l : base) {
    if (l.first == "F_START")
      for (const auto& c : changes) {
        bool known = false;
        for (const auto& k : base) known = known || k.first == c.first;
        if (!known) out.push_back(c);
      }
    bool replaced = false;
    for (const auto& c : changes)
      if (c.first == l.first) {
        out.push_back(c);
        replaced = true;
      }
    if (!replaced) out.push_back(l);
  }
  return out;
}

// Called from a target's setup: the cached list must be the one the fixture
// gives, for the target's own kind of change.
inline void CheckFixtureLumpsWith(const testsupport::LumpList& changes) {
  if (FixtureLumpsWith(changes) != testsupport::RendererLumpsWith(changes))
    throw std::logic_error("the cached fixture lumps differ from the fixture's");
}

}  // namespace zfuzz
