/*
 * Keeps the live sources as a stack linked through FOuter: the constructor pushes, the destructor
 * puts the outer one back, so sources must be destroyed in reverse order of construction.
 */
#include "Base/i_textsource.h"

#include <utility>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"

namespace {

// Texts are read on the main thread only.
TTextSource* innermost = nullptr;

}  // namespace

TTextSource::TTextSource(std::string name) : FName(std::move(name)), FOuter(innermost) { innermost = this; }

TTextSource::~TTextSource() { innermost = FOuter; }

void I_NameTextSource() {
  TTextSource* s = innermost;
  if (s == nullptr || s->FNamed || s->FName.empty()) return;
  s->FNamed = true;
  const std::string line = "In " + s->FName + ":\r\n";
  I_ErrorLogText(line);
  PrintText(line);
}
