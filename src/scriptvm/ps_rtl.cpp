/*
 * Carries out the script language's built-in routines: text and number conversion, string editing,
 * maths, and dates held as day counts. PS_RuntimeLibraryRoutine finds a name in a fixed table of
 * small functions, which read their arguments by index from the call object and then set a result
 * or write back through those arguments. The helpers ahead of the table do the parsing, rounding
 * and calendar arithmetic. Input that a routine refuses goes to RtFail, which throws, so the
 * routine ends there without setting a result.
 */
#include "scriptvm/ps_rtl.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unordered_map>

namespace {

using EC = TPSExecErrorCode;

// Does not return, so callers such as CheckedRound can test a value, fail here and carry on
// without an else branch.
[[noreturn]] void RtFail(EC c, const std::string& m) { throw TPSScriptException(c, m, -1, 0); }

// Reads the whole string as one signed 64-bit integer: surrounding blanks and control characters
// are dropped, then come an optional sign, an optional $ or 0x for hexadecimal, and at least one
// digit. Any other character makes it fail. out is written only on success, so callers must test
// the result before reading it.
bool ParseInt(const std::string& s0, int64_t& out) {
  std::string s = s0;
  size_t a = 0, b = s.size();
  while (a < b && uint8_t(s[a]) <= 32) a++;
  while (b > a && uint8_t(s[b - 1]) <= 32) b--;
  s = s.substr(a, b - a);
  if (s.empty()) return false;
  bool neg = false;
  size_t i = 0;
  if (s[0] == '-' || s[0] == '+') { neg = s[0] == '-'; i = 1; }
  int radix = 10;
  if (i < s.size() && s[i] == '$') { radix = 16; i++; }
  else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) { radix = 16; i += 2; }
  // A sign or prefix with no digit behind it, such as "-" or "$", fails here.
  if (i >= s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); i++) {
    int d;
    char c = s[i];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (radix == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (radix == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // Tested before multiplying, because unsigned arithmetic wraps silently: v * radix + d fits
    // exactly when v <= (UINT64_MAX - d) / radix.
    if (v > (UINT64_MAX - uint64_t(d)) / uint64_t(radix)) return false;
    v = v * uint64_t(radix) + uint64_t(d);
  }
  // Hexadecimal text is a magnitude too, not a bit pattern: "$FFFFFFFFFFFFFFFF" is refused rather
  // than read as -1.
  if (!neg && v > uint64_t(INT64_MAX)) return false;
  // The negative side reaches one further, so "-9223372036854775808" passes. Its magnitude 2^63
  // has no positive int64_t, which is why the sign is applied as 0 - v in unsigned arithmetic.
  if (neg && v > uint64_t(INT64_MAX) + 1) return false;
  out = neg ? int64_t(0 - v) : int64_t(v);
  return true;
}

// Gives up to 15 significant digits. What printf writes as 1e+20 becomes 1E20, and 1e-05 becomes
// 1E-5.
std::string FloatText(long double e) {
  if (std::isnan(e)) return "NAN";
  if (std::isinf(e)) return e > 0 ? "INF" : "-INF";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15Lg", e);
  std::string s = buf;
  // the engine's text form: 'E' and no '+' or leading zeros in the exponent
  size_t k = s.find('e');
  if (k != std::string::npos) {
    std::string mant = s.substr(0, k), ex = s.substr(k + 1);
    bool neg = !ex.empty() && ex[0] == '-';
    if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ex = ex.substr(1);
    while (ex.size() > 1 && ex[0] == '0') ex = ex.substr(1);
    s = mant + "E" + (neg ? "-" : "") + ex;
  }
  return s;
}

// Without trunc, nearbyint follows the current rounding mode; the default one sends ties to the
// even neighbour, so 2.5 gives 2 and 3.5 gives 4.
int64_t CheckedRound(long double e, bool trunc) {
  if (std::isnan(e)) RtFail(EC::InvalidFloat, "Invalid floating point operation");
  long double r = trunc ? std::trunc(e) : std::nearbyint(e);
  // Checked before the cast, which is undefined for values that do not fit. The bounds are uneven
  // because -2^63 is a valid int64_t and 2^63 is not; infinities are caught here as well.
  if (r >= 9223372036854775808.0L || r < -9223372036854775808.0L) RtFail(EC::OutOfRange, "Value out of range");
  return int64_t(r);
}

// Turns a NaN result, such as the square root of -1, into a script exception; infinities pass
// through.
long double CheckFloat(long double r) {
  if (std::isnan(r)) RtFail(EC::InvalidFloat, "Invalid floating point operation");
  return r;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// m indexes the table directly, so it must already be within 1..12.
int DaysIn(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : d[m - 1];
}

// days from 0001-01-01 to the date
int64_t DayNumber(int y, int m, int d) {
  // Counts the full years before y, with one extra day per leap year among them. For 1899-12-30
  // that is 1898 * 365 + 474 - 18 + 4 = 693230, plus 334 days up to December and 29 more: 693593,
  // the value of kDelta.
  int64_t yy = y - 1;
  int64_t n = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  for (int k = 1; k < m; k++) n += DaysIn(y, k);
  return n + d - 1;
}
const int64_t kDelta = 693593;  // days from 0001-01-01 to 1899-12-30

long double NowLocal(bool date, bool time) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  long double d = 0;
  if (date) {
    long double v;
    PS_TryEncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, v);
    d += v;
  }
  // The time of day is a fraction of 86400000 milliseconds, so 18:00 adds 0.75.
  if (time) d += (tm.tm_hour * 3600000.0L + tm.tm_min * 60000.0L + tm.tm_sec * 1000.0L + ms) / 86400000.0L;
  return d;
}

// Uses only the size of the fraction, so 1.25 and -1.25 both give 06:00:00.000.
void DecodeTime(long double dt, int& h, int& mi, int& s, int& ms) {
  long double frac = std::fabs(dt - std::trunc(dt));
  int64_t t = int64_t(std::nearbyint(frac * 86400000.0L));
  // Rounding to milliseconds can reach a full day; it is held at 23:59:59.999 so that the hour
  // never becomes 24.
  if (t >= 86400000) t = 86399999;
  h = int(t / 3600000);
  mi = int(t / 60000 % 60);
  s = int(t / 1000 % 60);
  ms = int(t % 1000);
}

std::string Pad(int v, int w) {
  std::string s = std::to_string(v);
  while (int(s.size()) < w) s = "0" + s;
  return s;
}

}  // namespace

bool PS_TryEncodeDate(int y, int m, int d, long double& out) {
  // The order matters: DaysIn may be called only once the month is known to be valid. On failure
  // out is left unwritten.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysIn(y, m)) return false;
  out = (long double)(DayNumber(y, m, d) - kDelta);
  return true;
}

// Undoes DayNumber by taking off whole cycles of 400, 100, 4 and 1 years (146097, 36524, 1461 and
// 365 days), then whole months.
void PS_DecodeDate(long double dt, int& y, int& m, int& d) {
  int64_t n = int64_t(std::floor(dt)) + kDelta;  // days since 0001-01-01
  if (n < 0) n = 0;
  // Day 3652058 is 9999-12-31, so dates outside years 1 to 9999 are held at the nearest end.
  if (n > 3652058) n = 3652058;
  int64_t y400 = n / 146097, r = n % 146097;
  int64_t y100 = r / 36524;
  // The last century of a 400-year cycle is a day longer, so its final day would divide to 4. For
  // 2000-12-31, r is 146096 and 146096 / 36524 = 4, which must count as 3.
  if (y100 == 4) y100 = 3;
  r -= y100 * 36524;
  int64_t y4 = r / 1461;
  r %= 1461;
  int64_t y1 = r / 365;
  // The same correction for the last day of a leap year: there r is 1460, and 1460 / 365 = 4.
  if (y1 == 4) y1 = 3;
  r -= y1 * 365;
  y = int(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  m = 1;
  while (r >= DaysIn(y, m)) {
    r -= DaysIn(y, m);
    m++;
  }
  d = int(r + 1);
}

// Repeated letters, in either case, select a field and its width; other characters are copied.
// Minutes are written with n, as in "hh:nn:ss", because m is the month. Quoted text is copied
// without its quotes, and an unclosed quote runs to the end.
std::string PS_FormatDateTime(const std::string& fmt, long double dt) {
  int y, mo, d, h, mi, s, ms;
  PS_DecodeDate(dt, y, mo, d);
  DecodeTime(dt, h, mi, s, ms);
  std::string out;
  size_t i = 0;
  // Length of the run of c at i. The caller passes the letter found at i, so it is at least 1 and
  // the loop always advances.
  auto run = [&](char c) {
    size_t n = 0;
    while (i + n < fmt.size() && (fmt[i + n] | 32) == c) n++;
    return n;
  };
  while (i < fmt.size()) {
    char c = char(fmt[i] | 32);
    if (fmt[i] == '"' || fmt[i] == '\'') {
      char q = fmt[i++];
      while (i < fmt.size() && fmt[i] != q) out += fmt[i++];
      if (i < fmt.size()) i++;
      continue;
    }
    size_t n;
    if (c == 'y') { n = run('y'); out += n <= 2 ? Pad(y % 100, 2) : Pad(y, 4); i += n; }
    else if (c == 'm') { n = run('m'); out += n >= 2 ? Pad(n == 2 ? mo : mi, 2) : std::to_string(mo); i += n; }
    else if (c == 'd') { n = run('d'); out += n >= 2 ? Pad(d, 2) : std::to_string(d); i += n; }
    else if (c == 'h') { n = run('h'); out += n >= 2 ? Pad(h, 2) : std::to_string(h); i += n; }
    else if (c == 'n') { n = run('n'); out += n >= 2 ? Pad(mi, 2) : std::to_string(mi); i += n; }
    else if (c == 's') { n = run('s'); out += n >= 2 ? Pad(s, 2) : std::to_string(s); i += n; }
    else if (c == 'z') { n = run('z'); out += n >= 3 ? Pad(ms, 3) : std::to_string(ms); i += n; }
    else { out += fmt[i++]; }
  }
  return out;
}

// The lookup is exact, so the name must already be in upper case. An unknown name gives an empty
// function, which the caller must test before calling.
TPSHostProc PS_RuntimeLibraryRoutine(const std::string& name) {
  using A = TPSCallArgs;
  static const std::unordered_map<std::string, TPSHostProc> table = {
      {"INTTOSTR", [](TPSExec&, A& a) { a.SetStr(std::to_string(a.Int(0))); }},
      {"STRTOINT", [](TPSExec&, A& a) {
         int64_t v;
         // v has a value only if ParseInt succeeded, so that test has to come first.
         if (!ParseInt(a.Str(0), v) || v < INT32_MIN || v > INT32_MAX)
           RtFail(EC::RuntimeError, "'" + a.Str(0) + "' is not a valid integer value");
         a.SetInt(v);
       }},
      {"STRTOINTDEF", [](TPSExec&, A& a) {
         int64_t v;
         // A number outside 32 bits, such as "3000000000", gives the default just as unreadable
         // text does.
         a.SetInt(ParseInt(a.Str(0), v) && v >= INT32_MIN && v <= INT32_MAX ? v : a.Int(1));
       }},
      {"STRTOINT64", [](TPSExec&, A& a) {
         int64_t v;
         if (!ParseInt(a.Str(0), v)) RtFail(EC::RuntimeError, "'" + a.Str(0) + "' is not a valid integer value");
         a.SetInt(v);
       }},
      {"INTTOHEX", [](TPSExec&, A& a) {
         char buf[32];
         int w = int(a.Int(1));
         if (w < 0) w = 0;
         // The width is a minimum digit count; the cap keeps the output within buf. Negative
         // numbers print as 64-bit patterns, so -1 gives sixteen F digits.
         if (w > 16) w = 16;
         std::snprintf(buf, sizeof buf, "%0*llX", w, (unsigned long long)a.Int(0));
         a.SetStr(buf);
       }},
      {"FLOATTOSTR", [](TPSExec&, A& a) { a.SetStr(FloatText(a.Float(0))); }},
      {"STRTOFLOAT", [](TPSExec&, A& a) {
         const std::string& s = a.Str(0);
         char* end = nullptr;
         errno = 0;
         long double v = std::strtold(s.c_str(), &end);
         while (end && *end && uint8_t(*end) <= 32) end++;
         // Conversion must use up the text apart from trailing blanks: "1.5 " is accepted, "1.5x"
         // is not.
         if (s.empty() || !end || *end || end == s.c_str())
           RtFail(EC::RuntimeError, "'" + s + "' is not a valid floating point value");
         a.SetFloat(v);
       }},
      {"COPY", [](TPSExec&, A& a) {
         const std::string& s = a.Str(0);
         int64_t i = a.Int(1), n = a.Int(2);
         // Positions start at 1, and the count is cut to what remains: position 4 and count 10 in
         // "hello" give "lo".
         if (i < 1) i = 1;
         if (n < 0 || i > int64_t(s.size())) { a.SetStr(""); return; }
         a.SetStr(s.substr(size_t(i - 1), size_t(std::min<int64_t>(n, int64_t(s.size()) - i + 1))));
       }},
      {"POS", [](TPSExec&, A& a) {
         // find would report an empty search text at the first position; here it counts as not
         // found.
         if (a.Str(0).empty()) { a.SetInt(0); return; }
         size_t k = a.Str(1).find(a.Str(0));
         a.SetInt(k == std::string::npos ? 0 : int64_t(k) + 1);
       }},
      {"DELETE", [](TPSExec&, A& a) {
         std::string& s = a[0].s;
         int64_t i = a.Int(1), n = a.Int(2);
         // Unlike COPY, a position below 1 is not moved to 1; the string stays as it is.
         if (i < 1 || i > int64_t(s.size()) || n <= 0) return;
         s.erase(size_t(i - 1), size_t(std::min<int64_t>(n, int64_t(s.size()) - i + 1)));
       }},
      {"INSERT", [](TPSExec& x, A& a) {
         std::string src = a.Str(0);
         std::string& s = a[1].s;
         int64_t i = a.Int(2);
         if (i < 1) i = 1;
         if (i > int64_t(s.size()) + 1) i = int64_t(s.size()) + 1;
         // Checked before the insertion, so a refused call leaves the target unchanged.
         if (s.size() + src.size() > x.maxStringLength) RtFail(EC::OutOfMemory, "String too long");
         s.insert(size_t(i - 1), src);
       }},
      {"UPPERCASE", [](TPSExec&, A& a) { a.SetStr(PS_UpperCase(a.Str(0))); }},
      {"LOWERCASE", [](TPSExec&, A& a) {
         std::string s = a.Str(0);
         for (auto& c : s) if (c >= 'A' && c <= 'Z') c = char(c + 32);
         a.SetStr(s);
       }},
      {"TRIM", [](TPSExec&, A& a) {
         const std::string& s = a.Str(0);
         size_t b = 0, e = s.size();
         while (b < e && uint8_t(s[b]) <= 32) b++;
         while (e > b && uint8_t(s[e - 1]) <= 32) e--;
         a.SetStr(s.substr(b, e - b));
       }},
      {"STRINGOFCHAR", [](TPSExec& x, A& a) {
         int64_t n = a.Int(1);
         if (n < 0) n = 0;
         // Checked before the string is built, so a huge count fails without allocating it.
         if (size_t(n) > x.maxStringLength) RtFail(EC::OutOfMemory, "String too long");
         a.SetStr(std::string(size_t(n), char(uint8_t(a.Int(0)))));
       }},
      {"ROUND", [](TPSExec&, A& a) { a.SetInt(CheckedRound(a.Float(0), false)); }},
      {"TRUNC", [](TPSExec&, A& a) { a.SetInt(CheckedRound(a.Float(0), true)); }},
      {"SQRT", [](TPSExec&, A& a) { a.SetFloat(CheckFloat(std::sqrt(a.Float(0)))); }},
      {"SIN", [](TPSExec&, A& a) { a.SetFloat(CheckFloat(std::sin(a.Float(0)))); }},
      {"COS", [](TPSExec&, A& a) { a.SetFloat(CheckFloat(std::cos(a.Float(0)))); }},
      {"ARCTAN", [](TPSExec&, A& a) { a.SetFloat(std::atan(a.Float(0))); }},
      {"EXP", [](TPSExec&, A& a) { a.SetFloat(std::exp(a.Float(0))); }},
      {"LN", [](TPSExec&, A& a) {
         // Written as a negated comparison so that NaN is refused along with zero and negatives.
         if (!(a.Float(0) > 0)) RtFail(EC::InvalidFloat, "Invalid floating point operation");
         a.SetFloat(std::log(a.Float(0)));
       }},
      {"PI", [](TPSExec&, A& a) { a.SetFloat(3.141592653589793238462643383279502884L); }},
      {"RAISEEXCEPTION", [](TPSExec&, A& a) { RtFail(EC::RuntimeError, a.Str(0)); }},
      {"EXCEPTIONMESSAGE", [](TPSExec& x, A& a) { a.SetStr(x.CurrentExceptionMessage()); }},
      {"NOW", [](TPSExec&, A& a) { a.SetFloat(NowLocal(true, true)); }},
      {"DATE", [](TPSExec&, A& a) { a.SetFloat(NowLocal(true, false)); }},
      {"TIME", [](TPSExec&, A& a) { a.SetFloat(NowLocal(false, true)); }},
      {"ENCODEDATE", [](TPSExec&, A& a) {
         long double v;
         if (!PS_TryEncodeDate(int(a.Int(0)), int(a.Int(1)), int(a.Int(2)), v))
           RtFail(EC::RuntimeError, "Invalid argument to date encode");
         a.SetFloat(v);
       }},
      {"DECODEDATE", [](TPSExec&, A& a) {
         int y, m, d;
         PS_DecodeDate(a.Float(0), y, m, d);
         a[1].i = y;
         a[2].i = m;
         a[3].i = d;
       }},
      {"ENCODETIME", [](TPSExec&, A& a) {
         int64_t h = a.Int(0), m = a.Int(1), s = a.Int(2), ms = a.Int(3);
         if (h > 23 || m > 59 || s > 59 || ms > 999) RtFail(EC::RuntimeError, "Invalid argument to time encode");
         a.SetFloat((h * 3600000.0L + m * 60000.0L + s * 1000.0L + ms) / 86400000.0L);
       }},
      {"DECODETIME", [](TPSExec&, A& a) {
         int h, m, s, ms;
         DecodeTime(a.Float(0), h, m, s, ms);
         a[1].i = h;
         a[2].i = m;
         a[3].i = s;
         a[4].i = ms;
       }},
      {"DAYOFWEEK", [](TPSExec&, A& a) {
         // Adding 7 keeps the remainder positive for days before the base date: n = 0 gives 13 % 7
         // + 1 = 7, and n = -1 gives 12 % 7 + 1 = 6, a Friday.
         int64_t n = int64_t(std::floor(a.Float(0)));
         // 1899-12-30 was a Saturday; Sunday is 1
         a.SetInt(((n % 7) + 7 + 6) % 7 + 1);
       }},
      {"FORMATDATETIME", [](TPSExec&, A& a) { a.SetStr(PS_FormatDateTime(a.Str(0), a.Float(1))); }},
      {"DATETOSTR", [](TPSExec&, A& a) { a.SetStr(PS_FormatDateTime("yyyy-mm-dd", a.Float(0))); }},
      {"TIMETOSTR", [](TPSExec&, A& a) { a.SetStr(PS_FormatDateTime("hh:nn:ss", a.Float(0))); }},
  };
  auto it = table.find(name);
  return it == table.end() ? TPSHostProc() : it->second;
}
