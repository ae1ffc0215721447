/*
 * Turns a model name into the file's bytes by two look-ups, the second tried when the first stream
 * is missing or in error, and adds small helpers for frame numbers and extensions.
 */
#include "OPENGL/gl_modelbase.h"

#include <cmath>
#include <memory>

#include "Base/c_con.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_streams.h"
#include "resources/w_pak.h"

namespace {

bool ReadAll(TPakStream* s, std::string& data) {
  if (!s || !s->Found() || s->IOResult() != 0) return false;
  const int32_t size = s->Size();
  if (size < 0) return false;
  data.assign(size_t(size), '\0');
  s->Seek(0, sFromBeginning);
  // A short read shrinks the string to the bytes received and still counts as success; an empty
  // file gives an empty string and true.
  const int32_t n = size ? s->Read(data.data(), size) : 0;
  data.resize(size_t(n > 0 ? n : 0));
  return true;
}

}  // namespace

bool GL_ReadModelFile(std::string_view name, std::string& data) {
  data.clear();
  if (!C_IsSafeUserPath(name)) return false;
  {
    std::unique_ptr<TPakStream> s(TPakStream::CreateWithFolders(name, "", PAK_GameDirectories(), 2));
    if (ReadAll(s.get(), data)) return true;
  }
  std::unique_ptr<TPakStream> s(new TPakStream(name, "MODELS", "", 1));
  return ReadAll(s.get(), data);
}

int32_t GL_RoundFrame(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::nearbyint(x);
  // The limits are tested before the cast, because converting an out-of-range double to int32_t is
  // undefined.
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return int32_t(r);
}

std::string GL_ModelExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  return UpperCaseText(name.substr(dot));
}
