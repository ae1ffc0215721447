// External pictures served from memory by file name, in place of the
// packs' texture stream opener: a test fills memorypictures and installs
// MemoryPictureOpener as T_TextureStreamOpener; memorypicturesasked lists
// the names asked for.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Base/d_pelkor_streams.h"

namespace testsupport {

inline std::vector<std::pair<std::string, std::string>> memorypictures;
inline std::vector<std::string> memorypicturesasked;

inline TKStream* MemoryPictureOpener(const std::string& name) {
  memorypicturesasked.push_back(name);
  for (const auto& p : memorypictures)
    if (p.first == name) {
      auto* s = new TKMemoryStream();
      s->Write(p.second.data(), int32_t(p.second.size()));
      s->Seek(0, sFromBeginning);
      return s;
    }
  return nullptr;
}

}  // namespace testsupport
