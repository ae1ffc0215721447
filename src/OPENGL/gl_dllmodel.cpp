/*
 * Opens native libraries with dlopen, shares each among its holders through a counted map, and
 * draws a model by calling the procedures found in them. The constructor loads the model's own
 * library and then the merged ones; each LoadFrom that succeeds adds one procedure and one map
 * key. Draw tries the procedures in that order until one reports success, and the destructor gives
 * back one hold per key.
 */
#include "OPENGL/gl_dllmodel.h"

#include <dlfcn.h>

#include <map>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "platform/i_path.h"

namespace {

// The count is of holds, not of models: a library that one model names twice is held twice and
// must be released twice.
struct library_t {
  void* module = nullptr;
  int32_t count = 0;
};
// Loaded libraries by upper-case file name: models naming one library share it.
std::map<std::string, library_t>& Libraries() {
  static std::map<std::string, library_t> libs;
  return libs;
}

bool PlainName(const std::string& n) {
  return !n.empty() && n.find_first_of("/\\:") == std::string::npos && n != "." && n != "..";
}

// The module of a library in the trusted folder, counted; null when absent.
void* LoadLibrary(const std::string& name, std::string& key) {
  // The key is made from the requested name even when the .so candidate is the one opened, so a
  // later request or unload by that name finds the entry.
  key = UpperCaseText(name);
  auto it = Libraries().find(key);
  if (it != Libraries().end()) {
    it->second.count++;
    return it->second.module;
  }
  std::vector<std::string> candidates{name};
  if (GL_ModelExtension(name) == ".DLL") candidates.push_back(name.substr(0, name.size() - 4) + ".so");
  for (const std::string& c : candidates) {
    std::string path;
    if (!I_ResolveExisting(gl_modellibraryfolder + "/" + c, path)) continue;
    // RTLD_NOW makes a library with unresolved functions fail here instead of in the middle of a
    // frame.
    if (void* m = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      Libraries()[key] = {m, 1};
      return m;
    }
    I_Warning(FormatText("TDLLModel.LoadFrom(): %s\r\n", std::string(::dlerror() ? ::dlerror() : "dlopen failed")));
  }
  return nullptr;
}

void UnloadLibrary(const std::string& key) {
  auto it = Libraries().find(key);
  if (it == Libraries().end()) return;
  // Two holders count down 2, 1, 0; only the last closes the library, and its procedure pointers
  // are dead from then on.
  if (--it->second.count <= 0) {
    ::dlclose(it->second.module);
    Libraries().erase(it);
  }
}

}  // namespace

int32_t GL_ModelLibraryLoadCount(const std::string& name) {
  auto it = Libraries().find(UpperCaseText(name));
  return it == Libraries().end() ? 0 : it->second.count;
}

TDLLModel::TDLLModel(const std::string& name, float xoffset, float yoffset, float zoffset, float xscale,
                     float yscale, float zscale, const std::vector<std::string>* framemerge,
                     const std::string& procname_)
    : filename(name),
      procname(procname_),
      offset{xoffset / 128, yoffset / 128, zoffset / 128},
      scale{xscale / 128, yscale / 128, zscale / 128} {
  PrintText(FormatText("  Found external model %s\r\n", name));
  try {
    LoadFrom(name);
    if (framemerge)
      for (const std::string& f : *framemerge) LoadFrom(f);
  } catch (...) {
    // No destructor runs for a constructor that throws, so the holds taken by the LoadFrom calls
    // that succeeded are given back here.
    for (const std::string& k : libraries) UnloadLibrary(k);
    throw;
  }
}

TDLLModel::~TDLLModel() {
  for (const std::string& k : libraries) UnloadLibrary(k);
}

void TDLLModel::LoadFrom(const std::string& name) {
  if (gl_modellibraryfolder.empty())
    throw TModelRefused{FormatText("model %s is a library and model libraries are off (setting gl_modellibraryfolder)",
                                   name)};
  if (!PlainName(name))
    throw TModelRefused{FormatText("library model %s: a plain file name is expected", name)};
  std::string key;
  void* module = LoadLibrary(name, key);
  modeldrawproc_t proc = nullptr;
  if (module) {
    auto find = [module](const std::string& n) { return reinterpret_cast<modeldrawproc_t>(::dlsym(module, n.c_str())); };
    if (!procname.empty()) {
      proc = find(procname);
      if (!proc) proc = find("_" + procname);
    }
    if (!proc) proc = find("draw");
    if (!proc) proc = find("_draw");
  }
  if (!module || !proc) {
    // The key is not in the libraries list yet, so nothing else would return this hold.
    if (module) UnloadLibrary(key);
    I_Error(FormatText("TDLLModel.LoadFrom(): Can not load model %s", name));
  }
  procs.push_back(proc);
  libraries.push_back(key);
}

void TDLLModel::Draw(int32_t frame1, int32_t frame2, float fraction) {
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  // The transform issued last acts on the vertices first, so the offset is scaled too: xoffset 128
  // with xscale 64 moves the model by 1 * 0.5 = 0.5.
  gl.Scalef(scale[0], scale[1], scale[2]);
  gl.Translatef(offset[0], offset[1], offset[2]);
  for (modeldrawproc_t p : procs)
    if (p(frame1, frame2, fraction)) break;
  gl.PopMatrix();
}

void TDLLModel::DrawSimple(int32_t frame) { Draw(frame, frame, 0.0f); }
