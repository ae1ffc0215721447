/*
 * Builds and owns the registry of script units and hands their routines to the compiler and the
 * executor. PS_InitProcedureLists creates one list per unit, lets the unit's fill function append
 * its items, then makes a view sorted by name that lookups and walks use. Each item keeps a
 * trimmed declaration, its upper-case name and the routine, so DeclareInCompiler can offer the
 * text and RegisterInExec can bind the same name. Until the registry is built, or after shutdown,
 * lookups return null.
 */
#include "scripting/psi_proclists.h"

#include <algorithm>
#include <memory>

#include "Base/d_pelkor_helpers.h"

namespace {

// Owns the lists; sortedlists only borrows pointers into it, so the two are filled and cleared
// together.
std::vector<std::unique_ptr<TProcedureList>> registry;
std::vector<TProcedureList*> sortedlists;

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string PS_DeclarationName(const std::string& declaration) {
  size_t i = 0;
  // Both calls share i, so the second goes on where the first stopped: "function IsPrime(const N:
  // Int64)" gives FUNCTION, then ISPRIME, ending at the bracket.
  auto word = [&] {
    while (i < declaration.size() && uint8_t(declaration[i]) < 33) i++;
    size_t start = i;
    while (i < declaration.size() && IsNameChar(declaration[i])) i++;
    return UpperCaseText(std::string_view(declaration).substr(start, i - start));
  };
  const std::string kind = word();
  if (kind != "FUNCTION" && kind != "PROCEDURE") return "";
  return word();
}

TProcedureList::TProcedureList(std::string unitname) : unitname_(std::move(unitname)) {}

void TProcedureList::Append(const std::string& declaration, const std::string& resulttype, TPSHostProc routine,
                            const std::string& kinds) {
  size_t first = 0, last = declaration.size();
  while (first < last && uint8_t(declaration[first]) < 33) first++;
  while (last > first && uint8_t(declaration[last - 1]) < 33) last--;
  // A blank text adds no item, which also keeps decl.back() below valid.
  if (first == last) return;
  std::string decl = declaration.substr(first, last - first);
  if (decl.back() != ';') decl += ';';
  // Capacity is counted here in steps of 16, apart from what the vector really allocates: the 17th
  // item raises it from 16 to 32.
  if (int32_t(items_.size()) == capacity_) {
    capacity_ += 16;
    items_.reserve(size_t(capacity_));
  }
  procitem_t item;
  item.routine = std::move(routine);
  item.kinds = kinds;
  item.name = PS_DeclarationName(decl);
  item.declaration = std::move(decl);
  item.resulttype = resulttype;
  item.used = true;
  items_.push_back(std::move(item));
}

void TProcedureList::Add(const std::string& declaration, TPSHostProc routine, const std::string& kinds) {
  Append(declaration, "", std::move(routine), kinds);
}

void TProcedureList::AddWithResult(const std::string& declaration, const std::string& resulttype,
                                   TPSHostProc routine, const std::string& kinds) {
  Append(declaration, resulttype, std::move(routine), kinds);
}

bool TProcedureList::DeclareInCompiler(TPSPascalCompiler& compiler) {
  for (procitem_t& item : items_) {
    TPSRegProc* r = item.resulttype.empty() ? compiler.AddHostFunction(item.declaration)
                                            : compiler.AddFunctionWithResult(item.declaration, item.resulttype);
    if (!r) return false;
    // The compiler's own name for the routine replaces the parsed one, so RegisterInExec binds
    // under the name the compiler recorded.
    item.name = r->name;
    item.used = true;
  }
  return true;
}

void TProcedureList::RegisterInExec(TPSExec& exec) const {
  // Every item, not only those the latest compilation declared: a compiled
  // file made in an earlier run binds as well as one compiled just now.
  for (const procitem_t& item : items_) {
    // Items whose text gave no name, or that have no routine, cannot be bound.
    if (item.name.empty() || !item.routine) continue;
    if (item.kinds.empty()) exec.RegisterFunctionName(item.name, item.routine);
    else exec.RegisterFunctionKinds(item.name, item.routine, item.kinds);
  }
}

void TProcedureList::ClearUsed() {
  for (procitem_t& item : items_) item.used = false;
}

void PS_InitProcedureLists() {
  // Starting from empty lets a repeated call rebuild the lists without duplicates.
  PS_ShutDownProcedureLists();
  // Names must be upper case here, since PS_FindProcedureList upper-cases only the name it is
  // asked for.
  const std::pair<const char*, void (*)(TProcedureList&)> units[] = {
      {"SYSTEM", PS_AddSystemProcedures},
      {"PS_GAME", PS_AddGameProcedures},
      {"PS_FIXED", PS_AddFixedProcedures},
      {"PS_OVERLAY", PS_AddOverlayProcedures},
  };
  for (auto& [name, fill] : units) {
    auto list = std::make_unique<TProcedureList>(name);
    fill(*list);
    registry.push_back(std::move(list));
  }
  for (auto& l : registry) sortedlists.push_back(l.get());
  std::sort(sortedlists.begin(), sortedlists.end(),
            [](const TProcedureList* a, const TProcedureList* b) { return a->UnitName() < b->UnitName(); });
}

void PS_ResetProcedureLists() {
  for (TProcedureList* l : sortedlists) l->ClearUsed();
}

void PS_ShutDownProcedureLists() {
  // The borrowed pointers go before the lists they point to.
  sortedlists.clear();
  registry.clear();
}

TProcedureList* PS_FindProcedureList(const std::string& unit) {
  const std::string key = UpperCaseText(unit);
  for (TProcedureList* l : sortedlists)
    if (l->UnitName() == key) return l;
  return nullptr;
}

const std::vector<TProcedureList*>& PS_ProcedureLists() { return sortedlists; }
