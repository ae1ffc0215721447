// Utility module d_pelkor: string and file helpers.
#include "Base/d_pelkor_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "Base/d_pelkor_strings.h"
#include "platform/i_path.h"

namespace {

// The cast matters where char is signed: bytes from 128 up would be negative there and count as
// blanks. Codes 0 to 32 are blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) < 33; }

// Folder separators and the drive separator of the file-name parts.
bool IsNameDelimiter(char c) { return c == '\\' || c == '/' || c == ':'; }

}  // namespace

// ---------------------------------------------------------------------------
// Case and blanks
// ---------------------------------------------------------------------------

std::string UpperCaseText(std::string_view text) {
  std::string s(text);
  UpperCaseInPlace(s);
  return s;
}

std::string LowerCaseText(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = LowerCaseChar(c);
  return s;
}

void UpperCaseInPlace(std::string& text) {
  for (char& c : text) c = UpperCaseChar(c);
}

// The second loop stops at a, so a text of blanks only gives an empty string.
std::string TrimText(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && IsBlank(text[a])) a++;
  while (b > a && IsBlank(text[b - 1])) b--;
  return std::string(text.substr(a, b - a));
}

void TrimInPlace(std::string& text) { text = TrimText(text); }

void TrimUpperInPlace(std::string& text) {
  TrimInPlace(text);
  UpperCaseInPlace(text);
}

// Removes the space character alone; tabs and other blanks stay, unlike in TrimText.
std::string RemoveSpaces(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != ' ') s += c;
  return s;
}

// Lowers everything, then raises the first letter and each one after a separator: "new-GAME" with
// '-' becomes "New-Game". The separator is lowered too, because it is compared with lowered text.
std::string CapitalizeWords(std::string_view text, char separator) {
  std::string s = LowerCaseText(text);
  if (s.empty()) return s;
  const char sep = LowerCaseChar(separator);
  s[0] = UpperCaseChar(s[0]);
  for (size_t k = 1; k < s.size(); k++)
    if (s[k - 1] == sep) s[k] = UpperCaseChar(s[k]);
  return s;
}

// ---------------------------------------------------------------------------
// Splitting
// ---------------------------------------------------------------------------

charset_t CharSetOf(std::string_view chars) {
  // Bytes from 128 up would give a negative index without the cast; the lookups in FindInSet and
  // SplitTextToList cast the same way.
  charset_t set;
  for (char c : chars) set.set(static_cast<unsigned char>(c));
  return set;
}

namespace {

// Splits around the `len` characters at `at` (npos: not found).
void SplitAt(std::string_view text, size_t at, size_t len, std::string& first, std::string& second) {
  // Without a separator the whole text goes to first untrimmed; with one, both parts are trimmed.
  if (at == std::string_view::npos) {
    first = std::string(text);
    second.clear();
    return;
  }
  // Built in a local first, because text may be a view of first or second. Assigning to an output
  // before both parts are cut would change the text still being read.
  std::string before = TrimText(text.substr(0, at));
  second = TrimText(text.substr(at + len));
  first = std::move(before);
}

// Gives npos when no character is in the set, the same signal as find, so SplitAt can take either
// result.
size_t FindInSet(std::string_view text, const charset_t& set) {
  for (size_t k = 0; k < text.size(); k++)
    if (set.test(static_cast<unsigned char>(text[k]))) return k;
  return std::string_view::npos;
}

}  // namespace

void SplitText(std::string_view text, std::string_view separator, std::string& first,
               std::string& second) {
  // An empty separator would be found at position 0, so it is treated as not found and first gets
  // the whole text.
  size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
  SplitAt(text, at, separator.size(), first, second);
}

void SplitTextAtChar(std::string_view text, std::string& first, std::string& second, char c) {
  SplitAt(text, text.find(c), 1, first, second);
}

void SplitTextAtCharSet(std::string_view text, std::string& first, std::string& second,
                        const charset_t& set) {
  SplitAt(text, FindInSet(text, set), 1, first, second);
}

// Without the separator this returns the whole text, while TextAfter returns an empty one. For
// "key = 5" and "=" the two give "key" and "5".
std::string TextBefore(std::string_view text, std::string_view separator) {
  std::string a, b;
  SplitText(text, separator, a, b);
  return a;
}

std::string TextAfter(std::string_view text, std::string_view separator) {
  std::string a, b;
  SplitText(text, separator, a, b);
  return b;
}

std::string TextBeforeCharSet(std::string_view text, const charset_t& set) {
  std::string a, b;
  SplitTextAtCharSet(text, a, b, set);
  return a;
}

// Unlike TextBefore it does not trim. If c is missing, find gives npos and substr takes the whole
// text.
std::string TextBeforeChar(std::string_view text, char c) {
  return std::string(text.substr(0, text.find(c)));
}

// Cuts at the last separator, so "a.b.c" with "." gives "c". Without a separator the whole text
// comes back, where TextAfter gives an empty one.
std::string TextAfterLast(std::string_view text, std::string_view separator) {
  size_t at = separator.empty() ? std::string_view::npos : text.rfind(separator);
  if (at == std::string_view::npos) return std::string(text);
  return std::string(text.substr(at + separator.size()));
}

// A leading quote lets the token hold spaces: "my file" in quotes followed by x gives my file. If
// the closing quote is missing, the rest of the text is taken.
std::string FirstToken(std::string_view text) {
  std::string t = TrimText(text);
  if (!t.empty() && t[0] == '"') {
    size_t close = t.find('"', 1);
    return t.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  size_t blank = t.find(' ');
  if (blank == std::string::npos) return t;
  return TrimText(std::string_view(t).substr(0, blank));
}

// Each end is handled by itself, so one quote is removed even without its partner. The second test
// for empty covers a text that is a single quote.
std::string RemoveQuotes(std::string_view text) {
  if (!text.empty() && text.front() == '"') text.remove_prefix(1);
  if (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

// The caller owns the returned list. Neighbouring separators add no empty entry: "a,,b" split at
// ',' gives "a" and "b".
TKStringList* SplitTextToList(std::string_view text, const charset_t& set) {
  auto* list = new TKStringList;
  size_t start = 0;
  for (size_t k = 0; k < text.size(); k++) {
    if (!set.test(static_cast<unsigned char>(text[k]))) continue;
    std::string piece = TrimText(text.substr(start, k - start));
    if (!piece.empty()) list->Add(piece);
    start = k + 1;
  }
  if (start < text.size()) list->Add(text.substr(start));
  return list;
}

std::string TextLeft(std::string_view text, int32_t n) {
  // Tested before the cast, since a negative n would become a huge size and return the whole text.
  if (n <= 0) return std::string();
  return std::string(text.substr(0, size_t(n)));
}

std::string TextRight(std::string_view text, int32_t n) {
  if (n < 1) return std::string();
  // Returning here keeps the subtraction below from wrapping when n is larger than the text.
  if (size_t(n) >= text.size()) return std::string(text);
  return std::string(text.substr(text.size() - size_t(n)));
}

// ---------------------------------------------------------------------------
// Paths and files
// ---------------------------------------------------------------------------

std::string SlashesToBackslashes(std::string_view path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

// Turns '/' into '\' and folds a run of separators into one. The comparison uses the converted
// output, so mixed runs such as "a/\b" fold as well.
std::string NormalizePath(std::string_view path) {
  std::string s;
  s.reserve(path.size());
  for (char c : path) {
    if (c == '/') c = '\\';
    if (c == '\\' && !s.empty() && s.back() == '\\') continue;
    s += c;
  }
  return s;
}

// Cuts at slashes only, while GetFileName also cuts at ':'. For "C:x.wad" this returns the whole
// text and GetFileName returns "x.wad".
std::string PathFileName(std::string_view path) {
  size_t k = path.find_last_of("/\\");
  return std::string(k == std::string_view::npos ? path : path.substr(k + 1));
}

namespace {

size_t LastDelimiter(std::string_view path) {
  // k runs one above the index it looks at, so the unsigned counter can stop at 0 without
  // wrapping.
  for (size_t k = path.size(); k > 0; k--)
    if (IsNameDelimiter(path[k - 1])) return k - 1;
  return std::string_view::npos;
}

}  // namespace

std::string GetFileName(std::string_view path) {
  size_t k = LastDelimiter(path);
  return std::string(k == std::string_view::npos ? path : path.substr(k + 1));
}

// The delimiter stays on the folder, so GetFilePath plus GetFileName gives the path back
// unchanged.
std::string GetFilePath(std::string_view path) {
  size_t k = LastDelimiter(path);
  return k == std::string_view::npos ? std::string() : std::string(path.substr(0, k + 1));
}

// The result includes the dot. The search ends at a delimiter, so the dot in "v1.2/readme" is not
// taken for an extension.
std::string GetFileExt(std::string_view path) {
  for (size_t k = path.size(); k > 0; k--) {
    char c = path[k - 1];
    if (c == '.') return std::string(path.substr(k - 1));
    if (IsNameDelimiter(c)) break;
  }
  return std::string();
}

// Works on the text alone, so the file need not exist and links are not followed. "/a/./b/../c/"
// becomes "/a/c/".
std::string GetFullPath(std::string_view path) {
  if (path.empty()) return std::string();
  std::string name = I_NormalizeSeparators(path);
  if (name[0] != '/') {
    std::string cwd;
    std::vector<char> buf(PATH_MAX);
    if (::getcwd(buf.data(), buf.size()) != nullptr) cwd = buf.data();
    name = cwd + "/" + name;
  }
  // Noted now because splitting into components loses a closing slash.
  const bool trailing = name.back() == '/';
  // The parts are views into name, which must stay unchanged until out is built.
  std::vector<std::string_view> parts;
  std::string_view rest(name);
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view comp = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      // A ".." at the root has nothing to remove and is dropped.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(comp);
  }
  std::string out;
  for (std::string_view comp : parts) {
    out += '/';
    out += comp;
  }
  // With no components left the result is the root itself, "/".
  if (out.empty() || trailing) out += '/';
  return out;
}

namespace {

// Looks the name up through I_ResolveExisting and then reads its status. real is filled only on
// success, so callers must test the result before using it.
bool StatResolved(std::string_view name, struct stat& st, std::string* real = nullptr) {
  if (name.empty()) return false;
  std::string path;
  if (!I_ResolveExisting(name, path)) return false;
  if (::stat(path.c_str(), &st) != 0) return false;
  if (real) *real = std::move(path);
  return true;
}

// The resolved path without a trailing '/' (except for the root).
std::string ResolvedNoTrailing(std::string_view name) {
  std::string path = I_ResolvePath(name);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

// Whatever exists and is not a folder counts as a file.
bool FileExists(std::string_view name) {
  struct stat st;
  return StatResolved(name, st) && !S_ISDIR(st.st_mode);
}

bool DirExists(std::string_view name) {
  struct stat st;
  return StatResolved(name, st) && S_ISDIR(st.st_mode);
}

void DeleteFileIfExists(std::string_view name) {
  struct stat st;
  std::string path;
  // A missing file or a folder is passed over without a message.
  if (!StatResolved(name, st, &path) || S_ISDIR(st.st_mode)) return;
  ::unlink(path.c_str());
  I_InvalidatePathCache(path);
}

// Makes one level only. It also returns false when the folder already exists, which is why
// EnsureDirectory asks DirExists first.
bool MakeDirectory(std::string_view name) {
  if (name.empty()) return false;
  std::string path = ResolvedNoTrailing(name);
  bool ok = ::mkdir(path.c_str(), 0777) == 0;
  I_InvalidatePathCache(path);
  return ok;
}

// For "a/b/c" it first tries the folder itself; if that fails it ensures "a/b" in the same way and
// tries again. The recursion ends when no slash is left or the only one is the root's. Failure is
// not reported.
void EnsureDirectory(std::string_view name) {
  std::string folder = I_NormalizeSeparators(name);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || DirExists(folder) || MakeDirectory(folder)) return;
  size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    EnsureDirectory(folder.substr(0, slash));
    MakeDirectory(folder);
  }
}

std::string FileMaskOrAll(std::string_view mask) {
  return mask.empty() ? std::string("*.*") : std::string(mask);
}

namespace {

// Compares without regard to case, '?' standing for one character and '*' for any run, even an
// empty one. On a mismatch the latest '*' takes one more character: for "a*c" and "abcc" it grows
// from nothing to "b" and then "bc", after which the last c fits.
bool WildMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || UpperCaseChar(pattern[p]) == UpperCaseChar(name[n]))) {
      p++;
      n++;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Only the latest '*' needs remembering, as letting an earlier one take more could not help
      // the match.
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') p++;
  // The name is used up here, so the pattern must be as well, apart from closing stars.
  return p == pattern.size();
}

// Matching in the manner of the file searches: "*.*" matches every name,
// and "name.*" also matches "name" without an extension.
bool MaskMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (WildMatch(pattern, name)) return true;
  // Lets "readme.*" find "README", which the plain match misses because it asks for a dot.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return WildMatch(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

// Returns bare names without the folder. A folder that can not be opened gives an empty result,
// the same as no match.
std::vector<std::string> FindMatches(std::string_view mask) {
  std::string m = FileMaskOrAll(mask);
  std::string folder = GetFilePath(m);
  std::string pattern = GetFileName(m);
  std::vector<std::string> found;
  // A mask that ends in a delimiter names a folder and no pattern, so nothing is found.
  if (pattern.empty()) return found;
  std::string dir = folder.empty() ? std::string(".") : I_ResolvePath(folder);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return found;
  while (struct dirent* e = ::readdir(d))
    if (MaskMatch(pattern, e->d_name)) found.emplace_back(e->d_name);
  ::closedir(d);
  // The order does not depend on how the folder is read: "." and ".." come first, then names
  // regardless of case. Names that differ only in case are put in byte order.
  auto rank = [](const std::string& s) { return s == "." ? 0 : s == ".." ? 1 : 2; };
  std::sort(found.begin(), found.end(), [&](const std::string& a, const std::string& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    std::string ua = UpperCaseText(a), ub = UpperCaseText(b);
    return ua != ub ? ua < ub : a < b;
  });
  return found;
}

}  // namespace

std::string FindFirstMatch(std::string_view mask) {
  std::vector<std::string> found = FindMatches(mask);
  return found.empty() ? std::string() : found.front();
}

// The list is made with new and belongs to the caller.
TKStringList* FindAllMatches(std::string_view mask) {
  auto* list = new TKStringList;
  for (const std::string& name : FindMatches(mask)) list->Add(name);
  return list;
}

// ---------------------------------------------------------------------------
// Low-level files
// ---------------------------------------------------------------------------

filerec_t::~filerec_t() { CloseFileRec(*this); }

// Mode 0 creates or empties a file, 1 opens an existing one for reading, and 2 opens an existing
// one for reading and writing. Whatever the record had open is closed first, even if the new open
// then fails.
bool OpenFileRec(filerec_t& file, std::string_view name, int32_t mode) {
  CloseFileRec(file);
  if (name.empty()) return false;
  std::string path;
  int flags;
  switch (mode) {
    case 0:
      path = I_ResolvePath(name);
      flags = O_RDWR | O_CREAT | O_TRUNC;
      break;
    case 1:
    case 2:
      if (!I_ResolveExisting(name, path)) return false;
      flags = mode == 1 ? O_RDONLY : O_RDWR;
      break;
    default:
      return false;
  }
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd >= 0) {
    struct stat st;
    // A folder can be opened for reading without an error, so it is turned away here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      fd = -1;
    }
  }
  // The file may have just been created, so what the path cache holds for it is dropped.
  if (mode == 0) I_InvalidatePathCache(path);
  file.handle = fd;
  return fd >= 0;
}

void CloseFileRec(filerec_t& file) {
  if (file.handle >= 0) ::close(file.handle);
  // The reset lets the record be closed again, as the destructor does, without closing a
  // descriptor number since reused.
  file.handle = -1;
}

// Keeps reading until count bytes are in, as one read may bring fewer. Asked for 100 bytes with 40
// left in the file, it returns 40. An error gives -1 only if nothing was read before it.
int32_t FileRecRead(filerec_t& file, void* buffer, int32_t count) {
  if (file.handle < 0 || count < 0) return -1;
  int32_t done = 0;
  auto* p = static_cast<unsigned char*>(buffer);
  while (done < count) {
    ssize_t n = ::read(file.handle, p + done, size_t(count - done));
    // A signal interrupted the call before any data came, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? done : -1;
    if (n == 0) break;
    done += int32_t(n);
  }
  return done;
}

int32_t FileRecWrite(filerec_t& file, const void* buffer, int32_t count) {
  if (file.handle < 0 || count < 0) return -1;
  int32_t done = 0;
  auto* p = static_cast<const unsigned char*>(buffer);
  while (done < count) {
    ssize_t n = ::write(file.handle, p + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    // A write that moves no bytes ends the loop too, which would otherwise never finish. The
    // caller must compare the result with count to notice a short write.
    if (n <= 0) return done > 0 ? done : -1;
    done += int32_t(n);
  }
  return done;
}

int32_t FileRecSize(filerec_t& file) {
  struct stat st;
  if (file.handle < 0 || ::fstat(file.handle, &st) != 0) return -1;
  // Sizes beyond the 32-bit range are reported as the largest value that fits.
  return st.st_size > INT32_MAX ? INT32_MAX : int32_t(st.st_size);
}

bool FileRecSeek(filerec_t& file, int32_t position) {
  if (file.handle < 0 || position < 0) return false;
  return ::lseek(file.handle, off_t(position), SEEK_SET) == off_t(position);
}

// A missing file and an empty one both give 0. The record's destructor closes the file on return.
int32_t FileSizeOf(std::string_view name) {
  filerec_t f;
  if (!OpenFileRec(f, name, 1)) return 0;
  int32_t size = FileRecSize(f);
  return size < 0 ? 0 : size;
}

// ---------------------------------------------------------------------------
// Environment, date and time, file-name text
// ---------------------------------------------------------------------------

std::string GetEnvValue(std::string_view name) {
  // The view need not end in a zero byte, which getenv requires, so the name is copied.
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::string();
  std::string_view value(v);
  // A value of 2047 characters or more is treated as if it were not set.
  if (value.size() >= 2047) return std::string();
  return TrimText(value);
}

datetime_t CurrentDateTime() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t {};
  time_t secs = ts.tv_sec;
  ::localtime_r(&secs, &t);
  datetime_t d;
  // The C library counts years from 1900 and months from 0.
  d.year = t.tm_year + 1900;
  d.month = t.tm_mon + 1;
  d.day = t.tm_mday;
  d.hour = t.tm_hour;
  d.minute = t.tm_min;
  d.second = t.tm_sec;
  d.millisecond = int32_t(ts.tv_nsec / 1000000);
  return d;
}

namespace {

// Pads with zeros on the left but does not cut: 7 in width 2 gives "07", and 123 in width 1 stays
// "123".
void AppendNumber(std::string& out, int32_t value, int width) {
  std::string s = std::to_string(value);
  if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), '0');
  out += s;
}

}  // namespace

// Replaces runs of field letters in either case and copies other characters. "yyyy-mm-dd hh:mm"
// prints the month for the first mm and the minutes for the second, which follows the hour.
std::string DateTimeToText(std::string_view format, const datetime_t& when) {
  std::string out;
  bool afterhour = false;  // the last field was an hour: m means minutes
  size_t k = 0;
  while (k < format.size()) {
    const char c = format[k];
    const char lc = LowerCaseChar(c);
    size_t run = 1;
    while (k + run < format.size() && LowerCaseChar(format[k + run]) == lc) run++;
    switch (lc) {
      case '\'':
      case '"': {
        // Text in quotes is copied without its quotes and not read as fields. If the closing quote
        // is missing, everything up to the end is copied.
        size_t close = format.find(c, k + 1);
        if (close == std::string_view::npos) close = format.size();
        out.append(format.substr(k + 1, close - k - 1));
        k = close + 1;
        continue;
      }
      case 'y':
        if (run >= 3) {
          AppendNumber(out, when.year, 4);
          run = std::min<size_t>(run, 4);
        } else {
          AppendNumber(out, when.year % 100, 2);
          run = 2;
        }
        afterhour = false;
        break;
      case 'm':
        run = std::min<size_t>(run, 2);
        AppendNumber(out, afterhour ? when.minute : when.month, int(run));
        afterhour = false;
        break;
      case 'd':
        run = std::min<size_t>(run, 2);
        AppendNumber(out, when.day, int(run));
        afterhour = false;
        break;
      case 'h':
        run = std::min<size_t>(run, 2);
        AppendNumber(out, when.hour, int(run));
        afterhour = true;
        break;
      case 'n':
        run = std::min<size_t>(run, 2);
        AppendNumber(out, when.minute, int(run));
        afterhour = false;
        break;
      case 's':
        run = std::min<size_t>(run, 2);
        AppendNumber(out, when.second, int(run));
        afterhour = false;
        break;
      case 'z':
        run = run >= 3 ? 3 : 1;
        AppendNumber(out, when.millisecond, int(run));
        afterhour = false;
        break;
      default:
        // afterhour is left as it is here, so the ':' in "hh:mm" does not turn the minutes back
        // into a month.
        out += c;
        run = 1;
        break;
    }
    k += run;
  }
  return out;
}

// Letters become upper case, digits stay, and other bytes become two hex digits: "my map" gives
// "MY20MAP", as a space is 20 in hex.
std::string SafeFileNameText(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      out += UpperCaseChar(c);
    } else if (c >= '0' && c <= '9') {
      out += c;
    } else {
      // Without the cast a negative char would give a negative index into HEX.
      unsigned char b = static_cast<unsigned char>(c);
      out += HEX[b >> 4];
      out += HEX[b & 15];
    }
  }
  return out;
}
