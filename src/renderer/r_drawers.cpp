/*
 * Turns drawer addresses back into routine names by linear search of two tables generated from the
 * drawer lists, so a drawer added to a list gets its name here without further edits.
 */
#include "renderer/r_drawers.h"

namespace {

struct plainname_t {
  drawfunc_t f;
  std::string_view name;
};
struct itemname_t {
  itemdrawfunc_t f;
  std::string_view name;
};

// The stringized name is a literal, so returned views stay valid.
#define R_PLAIN_NAME(name) {name, #name},
#define R_ITEM_NAME(name) {name, #name},
const plainname_t plainnames[] = {R_PLAIN_DRAWERS(R_PLAIN_NAME)};
const itemname_t itemnames[] = {R_ITEM_DRAWERS(R_ITEM_NAME)};
#undef R_PLAIN_NAME
#undef R_ITEM_NAME

}  // namespace

std::string_view R_DrawerName(drawfunc_t f) {
  for (const plainname_t& n : plainnames)
    if (f && n.f == f) return n.name;
  return {};
}

std::string_view R_ItemDrawerName(itemdrawfunc_t f) {
  for (const itemname_t& n : itemnames)
    if (f && n.f == f) return n.name;
  return {};
}
