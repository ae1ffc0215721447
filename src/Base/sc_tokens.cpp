/*
 * Finds and unpacks names in a list where one entry may hold several, split at commas. Both
 * methods cut such entries with ForEachPiece and answer with the entry's index, never a piece's
 * own position.
 */
#include "Base/sc_tokens.h"

#include "Base/d_pelkor_helpers.h"

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (UpperCaseChar(a[i]) != UpperCaseChar(b[i])) return false;
  return true;
}

// The comma-separated pieces of an entry, each trimmed.
template <class F>
void ForEachPiece(const std::string& entry, F&& f) {
  size_t start = 0;
  for (;;) {
    const size_t comma = entry.find(',', start);
    f(TrimText(std::string_view(entry).substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

}  // namespace

int32_t TTokenList::IndexOfToken(std::string_view text) const {
  // Whole entries win over pieces: with "a,b" before "b", looking up "b" gives 1, not 0. The loop
  // can then skip entries without a comma.
  const int32_t whole = IndexOf(text);
  if (whole >= 0) return whole;
  for (int32_t i = 0; i < Count(); i++) {
    const std::string& entry = Strings(i);
    if (entry.find(',') == std::string::npos) continue;
    bool found = false;
    ForEachPiece(entry, [&](const std::string& piece) {
      if (!found && EqualNoCase(piece, text)) found = true;
    });
    if (found) return i;
  }
  return -1;
}

TKStringList* TTokenList::CreateAliasList() const {
  TKStringList* list = new TKStringList;
  for (int32_t i = 0; i < Count(); i++) {
    const std::string& entry = Strings(i);
    // A blank single entry is left out but still uses up its index.
    if (entry.find(',') == std::string::npos) {
      const std::string name = TrimText(entry);
      if (!name.empty()) list->AddObject(name, new TInteger(i));
    } else {
      ForEachPiece(entry, [&](const std::string& piece) { list->AddObject(piece, new TInteger(i)); });
    }
  }
  return list;
}
