// Library models: a model drawn by code in a native shared library. The
// library exports a draw procedure
//   extern "C" bool draw(int32_t frame1, int32_t frame2, float fraction);
// (true when it drew the model) under the definition's PROC name, "_" and
// that name, "draw" or "_draw", looked up in that order. The procedure runs
// inside a matrix that applies the definition's scale and offset, with the
// thing's transform, texture and blending in force.
//
// Loading native code gives it the program's rights, so libraries come only
// from the folder that the setting gl_modellibraryfolder names (set in the
// configuration file; empty by default): a model definition names a plain
// file name, looked up there without regard to case; a name ending in
// ".DLL" is also tried with ".so". With the setting empty such a model is
// refused with one warning and its things keep their sprites.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OPENGL/gl_modelbase.h"

using modeldrawproc_t = bool (*)(int32_t frame1, int32_t frame2, float fraction);

class TDLLModel : public TBaseModel {
 public:
  // Fatal (I_Error) when a library cannot be loaded or exports none of the
  // names; throws TModelRefused when model libraries are off or the name is
  // not a plain file name.
  TDLLModel(const std::string& name, float xoffset, float yoffset, float zoffset, float xscale, float yscale,
            float zscale, const std::vector<std::string>* framemerge, const std::string& procname);
  ~TDLLModel() override;
  void Draw(int32_t frame1, int32_t frame2, float fraction) override;
  void DrawSimple(int32_t frame) override;
  void LoadFrom(const std::string& name);
  size_t ProcedureCount() const { return procs.size(); }

 private:
  std::string filename, procname;
  std::vector<modeldrawproc_t> procs;
  std::vector<std::string> libraries;  // keys of the loaded libraries, for unloading
  float offset[3], scale[3];
};

// A model that is not loaded, by policy rather than by fault.
struct TModelRefused {
  std::string reason;
};

// Holders of a loaded model library (0 when not loaded), by its file name.
int32_t GL_ModelLibraryLoadCount(const std::string& name);
