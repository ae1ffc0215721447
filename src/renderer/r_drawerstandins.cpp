// Stand-ins for the drawers whose modules are not part of the program yet:
// each counts its calls. A module that builds a drawer removes its line from
// these lists.
#include "renderer/r_drawers.h"
#include "resources/v_palette.h"
#include "renderer/r_colormap.h"
#include "Base/m_defaults.h"

namespace {

// One counter per stand-in, linked at start-up.
struct standin_t {
  const char* name;
  int64_t calls = 0;
  standin_t* next;
  explicit standin_t(const char* n);
};
standin_t* standins = nullptr;
standin_t::standin_t(const char* n) : name(n), next(standins) { standins = this; }

}  // namespace

int64_t R_StandInDrawerCalls(std::string_view name) {
  for (const standin_t* s = standins; s; s = s->next)
    if (name == s->name) return s->calls;
  return 0;
}

void R_ResetStandInDrawerCalls() {
  for (standin_t* s = standins; s; s = s->next) s->calls = 0;
}

#define R_COUNTING_STANDIN(name)      \
  namespace {                         \
  standin_t name##_calls{#name};      \
  }                                   \
  void name() { name##_calls.calls++; }

