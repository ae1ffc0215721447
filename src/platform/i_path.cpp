/*
 * Maps a name with either separator and in any ASCII case to the path really on disk. Resolve
 * walks the normalized name one component at a time, and FindInFolder looks each one up in a
 * cached listing of the folder reached so far. The listings are shared under cachelock and keyed
 * by folder path; a moved modification time or I_InvalidatePathCache makes the next lookup read
 * the folder again.
 */
#include "platform/i_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct dirlisting_t {
  struct timespec mtime {};   // the folder's modification time when listed
  struct timespec listedat {};  // wall-clock time of the listing
  std::vector<std::string> names;  // real spellings
};

// Folder times come from a coarse clock, so an entry made a moment after a
// listing can leave the folder's time unchanged. A listing taken less than
// this long after the folder last changed is read again before a miss is
// believed.
constexpr int64_t RECENTCHANGE_NS = 200'000'000;

int64_t Nanoseconds(const struct timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// A folder changed at 10.00 s and listed at 10.05 s counts as recent, one listed at 10.50 s does
// not. A folder time in the future gives a negative difference and counts as recent too.
bool ListedSoonAfterChange(const dirlisting_t& l) {
  return Nanoseconds(l.listedat) - Nanoseconds(l.mtime) < RECENTCHANGE_NS;
}

std::mutex cachelock;
std::unordered_map<std::string, dirlisting_t> listings;

// Folds ASCII letters only; other bytes, such as those of UTF-8 sequences, have to match exactly.
char FoldChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

bool ReadListing(const std::string& dir, dirlisting_t& out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  out.names.clear();
  while (struct dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    // Left out because Resolve passes these two through without a lookup.
    if (n == "." || n == "..") continue;
    out.names.emplace_back(n);
  }
  closedir(d);
  return true;
}

// Finds `component` in `dir` without regard to case; the exact spelling
// wins over other spellings when several exist.
bool FindInFolder(const std::string& dir, std::string_view component, std::string& real) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::lock_guard<std::mutex> lock(cachelock);
  auto it = listings.find(dir);
  if (it == listings.end() || it->second.mtime.tv_sec != st.st_mtim.tv_sec ||
      it->second.mtime.tv_nsec != st.st_mtim.tv_nsec) {
    dirlisting_t l;
    if (!ReadListing(dir, l)) return false;
    // This time was taken before the folder was read, so a change made during the reading shows up
    // as a different time at the next lookup.
    l.mtime = st.st_mtim;
    clock_gettime(CLOCK_REALTIME, &l.listedat);
    it = listings.insert_or_assign(dir, std::move(l)).first;
  }
  auto search = [&](const dirlisting_t& l) {
    const std::string* found = nullptr;
    for (const std::string& n : l.names) {
      if (n == component) {
        real = n;
        return true;
      }
      // Remembers the first spelling that differs only in case but keeps looking, as an exact one
      // may still follow.
      if (!found && SameNoCase(n, component)) found = &n;
    }
    if (found) real = *found;
    return found != nullptr;
  };
  if (search(it->second)) return true;
  if (ListedSoonAfterChange(it->second)) {
    // The listing may predate an entry made in the same clock tick.
    dirlisting_t l;
    if (!ReadListing(dir, l)) return false;
    l.mtime = st.st_mtim;
    clock_gettime(CLOCK_REALTIME, &l.listedat);
    // The new listing time replaces the old one, so once the folder has been quiet for 200 ms a
    // miss is believed without another read.
    it->second = std::move(l);
    return search(it->second);
  }
  return false;
}

std::string JoinPath(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir == "/") return "/" + std::string(name);
  return dir + "/" + std::string(name);
}

// Resolves; `exists` tells whether every component was found.
std::string Resolve(std::string_view name, bool& exists) {
  std::string norm = I_NormalizeSeparators(name);
  exists = true;
  if (norm.empty()) {
    exists = false;
    return norm;
  }
  bool absolute = norm[0] == '/';
  std::string result = absolute ? "/" : "";
  size_t pos = absolute ? 1 : 0;
  bool missing = false;
  while (pos <= norm.size()) {
    size_t next = norm.find('/', pos);
    if (next == std::string::npos) next = norm.size();
    std::string_view comp(norm.data() + pos, next - pos);
    pos = next + 1;
    if (comp.empty()) continue;
    // After the first missing component there is no folder left to search, so the rest is appended
    // as given.
    if (missing || comp == "." || comp == "..") {
      result = JoinPath(result, comp);
      continue;
    }
    std::string real;
    // A relative name starts in the current folder, searched as "." but not written into the
    // result: "data/a.txt" can become "DATA/A.TXT", without a leading "./".
    if (FindInFolder(result.empty() ? "." : result, comp, real)) {
      result = JoinPath(result, real);
    } else {
      missing = true;
      exists = false;
      result = JoinPath(result, comp);
    }
  }
  // A trailing separator is kept, so the stat below fails for a plain file named as if it were a
  // folder.
  if (!norm.empty() && norm.back() == '/' && result.back() != '/') result += '/';
  if (missing) return result;
  struct stat st;
  // A cached listing may still hold an entry that has gone, and "." and ".." were never looked up,
  // so the disk has the last word.
  exists = stat(result.c_str(), &st) == 0;
  return result;
}

}  // namespace

std::string I_NormalizeSeparators(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '\\') c = '/';
    // Leading separators are folded as well: two backslashes before a name become one slash.
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

std::string I_ResolvePath(std::string_view name) {
  bool exists;
  return Resolve(name, exists);
}

bool I_ResolveExisting(std::string_view name, std::string& out) {
  bool exists;
  out = Resolve(name, exists);
  return exists;
}

void I_InvalidatePathCache(std::string_view path) {
  std::lock_guard<std::mutex> lock(cachelock);
  if (path.empty()) {
    listings.clear();
    return;
  }
  std::string norm = I_NormalizeSeparators(path);
  while (norm.size() > 1 && norm.back() == '/') norm.pop_back();
  size_t slash = norm.rfind('/');
  // The folder key has to be formed as Resolve forms it: "a.txt" gives ".", "/a.txt" gives "/",
  // and "a/b" gives "a". Keys are compared exactly, so the path should carry its real spelling.
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : norm.substr(0, slash));
  listings.erase(dir);
  // The entry may itself be a listed folder that was removed or renamed.
  listings.erase(norm);
}
