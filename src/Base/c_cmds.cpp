/*
 * Keeps a table of named commands and runs text lines against it. A line is split at its first
 * blank into name and parameters, the parameters are split once more, and the name is looked up
 * without regard to case. A name that is no command is retried as a GET or SET of a variable.
 * Adding a command only appends it and marks the table unsorted; look-ups and the command list
 * sort it first, since the binary search depends on that order. The table is shared by all
 * functions here without a lock.
 */
#include "Base/c_cmds.h"

#include <algorithm>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/i_io.h"

namespace {

std::vector<cmdentry_t> cmds;
bool sorted = true;

std::string UpperCase(std::string_view s) { return UpperCaseText(s); }
std::string Trim(std::string_view s) { return TrimText(s); }

// Splits at the first blank; both parts trimmed.
void SplitFirst(const std::string& line, std::string& first, std::string& rest) {
  std::string t = Trim(line);
  // Only a space splits. The second part is trimmed again, so "map  e1m1 fast" gives "map" and
  // "e1m1 fast".
  size_t p = t.find(' ');
  if (p == std::string::npos) {
    first = t;
    rest.clear();
  } else {
    first = Trim(t.substr(0, p));
    rest = Trim(t.substr(p + 1));
  }
}

void SortCommands() {
  if (sorted) return;
  // A stable sort keeps commands of the same name in the order they were added, so a look-up finds
  // the earliest.
  std::stable_sort(cmds.begin(), cmds.end(),
                   [](const cmdentry_t& a, const cmdentry_t& b) { return a.name < b.name; });
  sorted = true;
}

}  // namespace

void C_AddCmd(const std::string& names, cmdproc_t proc) {
  if (names.empty()) return;
  if (int(cmds.size()) >= MAXCMDS)
    I_Error("C_AddCmd(): Can't add %s, commands limit (%d) exceeded\r\n", names, MAXCMDS);
  size_t comma = names.find(',');
  // Each name in a comma list becomes an entry of its own with the same procedure. The remainder
  // may hold more commas and is split by the recursion; empty pieces, as in "a,,b", add nothing.
  if (comma != std::string::npos) {
    C_AddCmd(Trim(names.substr(0, comma)), proc);
    C_AddCmd(Trim(names.substr(comma + 1)), proc);
    return;
  }
  std::string name = UpperCase(names);
  if (name.size() > 255) name.resize(255);
  cmds.push_back({name, proc});
  sorted = false;
}

bool C_ExecuteCmd(const std::string& line) {
  std::string name, parms;
  SplitFirst(line, name, parms);
  return C_ExecuteCmdParams(name, parms);
}

bool C_ExecuteCmdParams(const std::string& name, const std::string& parms) {
  std::string parm1, parm2;
  SplitFirst(parms, parm1, parm2);
  return C_ExecuteCmdArgs(name, parm1, parm2);
}

bool C_FindCmd(const std::string& name, cmdentry_t& entry) {
  SortCommands();
  std::string key = UpperCase(name);
  auto it = std::lower_bound(cmds.begin(), cmds.end(), key,
                             [](const cmdentry_t& e, const std::string& k) { return e.name < k; });
  // The search gives the first name not less than the key, which may be another command, hence the
  // comparison. The caller's entry stays untouched on failure.
  if (it == cmds.end() || it->name != key) return false;
  entry = *it;
  return true;
}

bool C_CmdExists(const std::string& name) {
  cmdentry_t e;
  return C_FindCmd(name, e);
}

bool C_ExecuteCmdArgs(const std::string& name, const std::string& parm1, const std::string& parm2) {
  cmdentry_t e;
  if (C_FindCmd(name, e)) {
    // A command without a procedure still counts as found and returns true, unlike in
    // C_ExecuteCmdEntry.
    if (e.proc) e.proc(parm1, parm2);
    return true;
  }
  std::string upper = UpperCase(name);
  // Ends the fallback when GET or SET is itself not registered; otherwise "GET foo" would be
  // retried as "SET GET foo".
  if (upper == "GET" || upper == "SET") return false;
  // "volume" becomes "GET volume" and "volume 7" becomes "SET volume 7"; with a second parameter
  // there is no fallback.
  if (parm1.empty()) return C_ExecuteCmdParams("GET", name);
  if (parm2.empty()) return C_ExecuteCmdArgs("SET", name, parm1);
  return false;
}

bool C_ExecuteCmdEntry(const cmdentry_t& entry, const std::string& parm) {
  if (!entry.proc) return false;
  entry.proc(parm, "");
  return true;
}

int C_StrToBool(const std::string& text, int def) {
  std::string u = UpperCase(text);
  for (const char* w : {"TRUE", "ON", "YES", "1"})
    if (u == w) return 1;
  for (const char* w : {"FALSE", "OFF", "NO", "0"})
    if (u == w) return 0;
  // Unrecognised text gives def unchanged, so a caller can pass a value such as -1 to tell it from
  // a real answer.
  return def;
}

bool C_MatchesFilter(const std::string& text, const std::string& pattern) {
  std::vector<std::string> pieces;
  std::string cur;
  for (char c : pattern) {
    if (c == '*') {
      if (!cur.empty()) pieces.push_back(UpperCase(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) pieces.push_back(UpperCase(cur));
  // An empty pattern, or one made only of stars, matches everything.
  if (pieces.empty()) return true;
  // Without a leading star the text must begin with the first piece. The end is never anchored:
  // "vol" matches "VOLUME".
  bool anchored = pattern[0] != '*';
  std::string u = UpperCase(text);
  size_t prevend = 0;
  for (size_t i = 0; i < pieces.size(); i++) {
    size_t p = u.find(pieces[i]);
    if (p == std::string::npos) return false;
    if (i == 0 && anchored && p != 0) return false;
    // Each piece's first occurrence must end after the previous one ends.
    if (i > 0 && p + pieces[i].size() <= prevend) return false;
    prevend = p + pieces[i].size();
  }
  return true;
}

TKStringList* C_FilterList(const TKStringList* list, const std::string& pattern) {
  // The caller owns the returned list and must delete it; a null input gives an empty list, not
  // null.
  TKStringList* result = new TKStringList;
  if (!list) return result;
  for (int32_t i = 0; i < list->Count(); i++)
    if (C_MatchesFilter(list->Strings(i), pattern)) result->Add(list->Strings(i));
  return result;
}

std::vector<std::string> C_FilterNames(const std::vector<std::string>& list, const std::string& pattern) {
  std::vector<std::string> out;
  for (const std::string& s : list)
    if (C_MatchesFilter(s, pattern)) out.push_back(s);
  return out;
}

void C_UnknownCmd() { PrintText("Unknown command\r\n"); }

std::vector<std::string> C_CommandNames() {
  std::vector<std::string> names;
  names.reserve(cmds.size());
  for (const cmdentry_t& e : cmds) names.push_back(e.name);
  return names;
}

int C_NumCmds() { return int(cmds.size()); }

void Cmd_cmdlist(const std::string& pattern, const std::string&) {
  // C_CommandNames returns the table in its current order, so sorting here makes the printed list
  // alphabetical.
  SortCommands();
  std::vector<std::string> names = C_FilterNames(C_CommandNames(), pattern);
  for (const std::string& n : names) PrintText(FormatText("%s\r\n", n));
  PrintText(FormatText("%d total commands.\r\n", int(names.size())));
}

void C_ClearCommandsForTesting() {
  cmds.clear();
  // An empty table counts as sorted, so the flag is reset along with it.
  sorted = true;
}
