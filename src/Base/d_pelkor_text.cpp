// Utility module d_pelkor: text output and conversions.
#include "Base/d_pelkor_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_streams.h"

// Turns typed argument lists into text and reads numbers back out of text. FormatToString copies
// literal runs and gives each directive to Directive, which moves a shared Parser cursor over
// format and arguments and appends one padded field. The print functions finish the whole text
// first and then hand it to one sink: the hook, standard output or a raw descriptor. In the other
// direction ReadInteger and ReadFloat check the form of a text and report success as a bool, so
// the public functions can fall back to 0 or the caller's default. The hook pointer is the one
// piece of state kept between calls.
outputhook_t OutputHook = nullptr;

namespace {

constexpr int32_t MAXFIELD = 4096;  // widest width or precision a directive gets
constexpr char HEXDIGITS[] = "0123456789ABCDEF";

// Directive letters in either case.
char fmt_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Writes all bytes to a descriptor, going on after short writes; errors end
// the attempt silently.
void WriteAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, data, count);
    if (n <= 0) return;
    data += n;
    count -= size_t(n);
  }
}

// Collects digits from the lowest up and then reverses them. The do loop runs at least once, so 0
// gives "0"; 24 bytes hold the 20 decimal digits of the largest 64-bit value.
std::string UnsignedDigits(uint64_t v, unsigned base) {
  char buf[24];
  int n = 0;
  do {
    buf[n++] = HEXDIGITS[v % base];
    v /= base;
  } while (v != 0);
  std::string s(size_t(n), '0');
  for (int k = 0; k < n; k++) s[size_t(k)] = buf[n - 1 - k];
  return s;
}

// The digits and decimal exponent of a finite, non-zero value rounded to
// `digits` significant digits: value = 0.d1d2d3... * 10^(exp + 1).
void DecimalDigits(long double v, int digits, std::string& mantissa, int& exp) {
  char buf[128];
  // Scientific form puts one digit before the point, so digits - 1 decimals give the wanted count.
  // With 5 digits, 1234.5 prints as "1.2345e+03", which becomes mantissa "12345" and exp 3.
  auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific, digits - 1);
  std::string_view t(buf, size_t(r.ptr - buf));
  if (!t.empty() && t[0] == '-') t.remove_prefix(1);
  size_t e = t.find('e');
  mantissa.clear();
  for (size_t k = 0; k < e; k++)
    if (t[k] != '.') mantissa += t[k];
  exp = 0;
  std::string_view es = t.substr(e + 1);
  bool neg = false;
  // The sign is taken off by hand because from_chars does not accept a leading '+'.
  if (!es.empty() && (es[0] == '+' || es[0] == '-')) {
    neg = es[0] == '-';
    es.remove_prefix(1);
  }
  std::from_chars(es.data(), es.data() + es.size(), exp);
  if (neg) exp = -exp;
}

std::string NonFinite(long double v) {
  // NaN has to be tested first: every ordering comparison with it is false, so it would come out
  // as "INF" below.
  if (std::isnan(v)) return "NAN";
  return v < 0 ? "-INF" : "INF";
}

// General form: fixed notation when the value is at least 0.00001 and has
// no more digits before the point than the precision, else scientific
// ("1.5E20", "1E-7"); trailing zeros and a bare point are dropped.
std::string GeneralFloat(long double v, int precision) {
  if (!std::isfinite(v)) return NonFinite(v);
  // Negative zero compares equal to 0 as well, so it also gives a plain "0".
  if (v == 0) return "0";
  std::string digits;
  int exp;
  DecimalDigits(v, precision, digits, exp);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = v < 0 ? "-" : "";
  // exp is the power of ten of the first digit after rounding, so exp + 1 digits stand before the
  // point. At precision 15, 1e14 stays fixed and 1e15 becomes "1E15".
  if (exp >= precision || exp < -5) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'E';
    if (exp < 0) out += '-';
    out += std::to_string(exp < 0 ? -exp : exp);
  } else if (exp < 0) {
    out += "0.";
    // For 0.0015 the digits are "15" and exp is -3, so two zeros go between the point and the
    // digits.
    out.append(size_t(-exp - 1), '0');
    out += digits;
  } else {
    // Trailing zeros were dropped above, so those before the point must be put back: 1200 arrives
    // as "12" with exp 3 and gets two zeros. 12.5 arrives as "125" with exp 1 and is split after
    // two digits.
    if (digits.size() <= size_t(exp) + 1) {
      out += digits;
      out.append(size_t(exp) + 1 - digits.size(), '0');
    } else {
      out.append(digits, 0, size_t(exp) + 1);
      out += '.';
      out.append(digits, size_t(exp) + 1);
    }
  }
  return out;
}

std::string FixedFloat(long double v, int decimals) {
  if (!std::isfinite(v)) return NonFinite(v);
  if (v == 0) v = 0;  // no "-0.00"
  // Up to 4933 digits before the point for the largest long double.
  std::vector<char> buf(size_t(5000 + decimals));
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
  std::string out(buf.data(), size_t(r.ptr - buf.data()));
  // A negative value that rounds to zero shows no sign.
  if (out[0] == '-' && out.find_first_not_of("0.", 1) == std::string::npos) out.erase(0, 1);
  return out;
}

// A width of -1 (none given) or 0 adds nothing, and a field longer than the width is kept whole.
void Pad(std::string& out, const std::string& field, int32_t width, bool left) {
  size_t w = width > 0 ? size_t(width) : 0;
  if (!left && field.size() < w) out.append(w - field.size(), ' ');
  out += field;
  if (left && field.size() < w) out.append(w - field.size(), ' ');
}

bool IsIntegerKind(const TFormatArg& a) {
  return a.kind == TFormatArg::fa_integer || a.kind == TFormatArg::fa_int64;
}

// Cursor over one format call. Both pos and next carry over from directive to directive, and an
// explicit index can set next past the end, so it must be compared with args.size() before each
// use.
struct Parser {
  std::string_view fmt;
  size_t pos = 0;
  TFormatArgs args;
  size_t next = 0;  // next argument to take

  bool AtEnd() const { return pos >= fmt.size(); }
  // The zero returned at the end matches no digit or punctuation, which lets the parsing loops
  // stop without a bounds test of their own.
  char Peek() const { return AtEnd() ? '\0' : fmt[pos]; }

  // A number or '*' (taken from the next integer argument). Returns false
  // when a '*' has no integer argument; `value` is -1 when there is neither.
  bool Number(int32_t& value) {
    value = -1;
    if (Peek() == '*') {
      pos++;
      if (next >= args.size() || !IsIntegerKind(args[next])) return false;
      int64_t v = args[next++].i;
      // Negative arguments all become -1, the mark for "no number". "%*d" with -5 therefore pads
      // nothing; it does not align left.
      value = int32_t(std::clamp<int64_t>(v, -1, MAXFIELD));
      return true;
    }
    if (!IsDigit(Peek())) return true;
    int64_t v = 0;
    while (IsDigit(Peek())) {
      // Capping at every step keeps v small however many digits follow, while all of them are
      // still consumed.
      v = std::min<int64_t>(v * 10 + (fmt[pos] - '0'), MAXFIELD);
      pos++;
    }
    value = int32_t(v);
    return true;
  }
};

// Formats one directive starting at p.pos (just after '%'); false when it
// cannot be carried out.
bool Directive(Parser& p, std::string& out) {
  int32_t n;
  // This first number may be an index or a width; only a following ':' decides. In "%1:5d" it
  // reads 1, the ':' makes that the argument index, and the second call reads the width 5.
  if (!p.Number(n)) return false;
  if (p.Peek() == ':') {
    p.pos++;
    if (n < 0) return false;
    // No range check here: an index past the end is caught where an argument is taken. The new
    // position stays in force for later directives.
    p.next = size_t(n);
    if (!p.Number(n)) return false;
  }
  bool left = false;
  // A '-' counts only where no width has been read yet. In "%5-d" it is taken for the type letter
  // and the directive fails.
  if (n < 0 && p.Peek() == '-') {
    left = true;
    p.pos++;
    if (!p.Number(n)) return false;
  }
  int32_t width = n;
  int32_t precision = -1;
  if (p.Peek() == '.') {
    p.pos++;
    if (!p.Number(precision)) return false;
    // A negative '*' argument arrives as -1 too and also means precision 0.
    if (precision < 0) precision = 0;  // "%.f": no digits given
  }
  if (p.AtEnd()) return false;
  char type = fmt_lower(p.fmt[p.pos]);
  // Stepping past the letter before it is checked makes a failed directive include it, so "%q" is
  // copied whole.
  p.pos++;
  if (std::strchr("duxscfgp", type) == nullptr) return false;
  if (p.next >= p.args.size()) return false;
  // An argument of the wrong kind is used up, so that the directives after
  // it still meet their own arguments.
  const TFormatArg& a = p.args[p.next++];
  std::string field;
  switch (type) {
    case 'd':
    case 'u':
    case 'x': {
      if (!IsIntegerKind(a)) return false;
      bool neg = false;
      uint64_t mag;
      if (a.kind == TFormatArg::fa_integer) {
        int32_t v = int32_t(a.i);
        if (type == 'd' && v < 0) {
          neg = true;
          // Widening before the negation keeps the lowest 32-bit value from overflowing.
          mag = uint64_t(-int64_t(v));
        } else {
          // Going through 32 bits keeps a negative fa_integer at its own size: -1 as hexadecimal
          // gives FFFFFFFF, not sixteen digits.
          mag = uint32_t(v);
        }
      } else if (type == 'd' && a.i < 0) {
        neg = true;
        // Unsigned subtraction gives the magnitude of the lowest 64-bit value too, where a signed
        // negation would overflow.
        mag = uint64_t(0) - uint64_t(a.i);
      } else {
        mag = uint64_t(a.i);
      }
      std::string digits = UnsignedDigits(mag, type == 'x' ? 16 : 10);
      if (precision > 0 && digits.size() < size_t(precision))
        digits.insert(0, size_t(precision) - digits.size(), '0');
      field = neg ? "-" + digits : digits;
      break;
    }
    case 's':
      if (a.kind == TFormatArg::fa_text)
        field = std::string(a.s);
      else if (a.kind == TFormatArg::fa_char)
        field = std::string(1, a.c);
      else
        return false;
      // Precision 0 is a real limit and empties the field; only -1 leaves the text uncut.
      if (precision >= 0 && field.size() > size_t(precision)) field.resize(size_t(precision));
      break;
    case 'c':
      if (a.kind == TFormatArg::fa_char)
        field = std::string(1, a.c);
      else if (IsIntegerKind(a))
        field = std::string(1, char(a.i));
      else
        return false;
      break;
    case 'f':
      if (a.kind != TFormatArg::fa_float) return false;
      field = FixedFloat(a.f, precision < 0 ? 2 : precision);
      break;
    case 'g':
      if (a.kind != TFormatArg::fa_float) return false;
      // Keeps the digit count within 1 to 18. DecimalDigits needs at least one, since it asks for
      // digits - 1 decimals.
      field = GeneralFloat(a.f, precision <= 0 ? 15 : std::min(precision, 18));
      break;
    case 'p': {
      if (a.kind != TFormatArg::fa_pointer) return false;
      std::string digits = UnsignedDigits(uint64_t(reinterpret_cast<uintptr_t>(a.p)), 16);
      // Two digits per byte of a pointer, so the width is the same for every address, null
      // included.
      field = std::string(sizeof(void*) * 2 - digits.size(), '0') + digits;
      break;
    }
  }
  // This is the first write to out, so each failing return above leaves it untouched for the
  // caller to append the directive as written.
  Pad(out, field, width, left);
  return true;
}

}  // namespace

void FormatToString(std::string& result, std::string_view format, TFormatArgs args) {
  // Built apart from result, so the format or a text argument may refer to the old contents of
  // result.
  std::string out;
  out.reserve(format.size() + 16);
  Parser p{format, 0, args, 0};
  while (!p.AtEnd()) {
    char c = format[p.pos];
    if (c != '%') {
      size_t stop = format.find('%', p.pos);
      if (stop == std::string_view::npos) stop = format.size();
      out.append(format, p.pos, stop - p.pos);
      p.pos = stop;
      continue;
    }
    size_t start = p.pos++;
    if (p.Peek() == '%') {
      out += '%';
      p.pos++;
      continue;
    }
    // pos is already past the '%', so the loop moves on even when the directive fails at once. A
    // lone '%' at the end is copied as it stands. If parsing stopped early, the remaining
    // characters follow as ordinary text.
    if (!Directive(p, out)) out.append(format, start, p.pos - start);
  }
  result = std::move(out);
}

void PrintText(std::string_view text) {
  if (OutputHook) {
    OutputHook(text);
    return;
  }
  // A process without a standard output (closed descriptor) drops it.
  if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void PrintFormat(std::string_view format, TFormatArgs args) {
  std::string text;
  FormatToString(text, format, args);
  PrintText(text);
}

void FileRecPrintText(filerec_t& file, std::string_view text) {
  if (file.handle >= 0) WriteAll(file.handle, text.data(), text.size());
}

void FileRecPrintFormat(filerec_t& file, std::string_view format, TFormatArgs args) {
  std::string text;
  FormatToString(text, format, args);
  FileRecPrintText(file, text);
}

void FilePrintText(TFile* file, std::string_view text) {
  // A stream with a negative handle is treated like a null one.
  if (file == nullptr || file->Handle() < 0) return;
  WriteAll(file->Handle(), text.data(), text.size());
}

void FilePrintFormat(TFile* file, std::string_view format, TFormatArgs args) {
  // Tested here as well as in FilePrintText so that a null stream costs no formatting.
  if (file == nullptr) return;
  std::string text;
  FormatToString(text, format, args);
  FilePrintText(file, text);
}

// ---------------------------------------------------------------------------

std::string IntToText(int32_t value) { return std::to_string(value); }

std::string IntToTextZeroPad(int32_t value, int32_t width) {
  std::string s = IntToText(value);
  // Comparing as signed numbers matters: a negative width would turn into a huge count if
  // converted first.
  if (width > int32_t(s.size())) s.insert(0, size_t(width) - s.size(), '0');
  return s;
}

std::string FloatToText(float value) { return GeneralFloat(static_cast<long double>(value), 15); }

std::string FloatToTextFormat(float value, std::string_view layout) {
  // The layout is pasted in as it is, so "8.2" also sets a width. One that forms no valid
  // directive comes back as text: "abc" gives "%abcf".
  std::string format = "%";
  format += layout;
  format += 'f';
  std::string out;
  FormatToString(out, format, value);
  return out;
}

std::string PCharToText(const char* text) { return text ? std::string(text) : std::string(); }

// ---------------------------------------------------------------------------

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads an integer text into a value of `bits` bits (32 or 64).
bool ReadInteger(std::string_view t, int bits, int64_t& result) {
  // The '#' is looked for before blanks are skipped, so "# 12" reads as 12 but " #12" does not
  // read.
  if (!t.empty() && t[0] == '#') t.remove_prefix(1);
  size_t k = 0;
  while (k < t.size() && IsBlank(t[k])) k++;
  bool neg = false;
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) {
    neg = t[k] == '-';
    k++;
  }
  bool hex = false;
  if (k < t.size() && (t[k] == '$' || t[k] == 'x' || t[k] == 'X')) {
    hex = true;
    k++;
  } else if (k + 1 < t.size() && t[k] == '0' && (t[k + 1] == 'x' || t[k + 1] == 'X')) {
    hex = true;
    k += 2;
  }
  // Nothing is left after the sign or prefix: "", "-" and "0x" are no numbers.
  if (k >= t.size()) return false;
  const uint64_t bitsmask = bits == 64 ? ~uint64_t(0) : 0xFFFFFFFFull;
  uint64_t v = 0;
  if (hex) {
    for (; k < t.size(); k++) {
      int d = HexValue(t[k]);
      if (d < 0) return false;
      // Tested before the shift, while the top digit is still free. For 32 bits "$FFFFFFFF"
      // passes; "$100000000" fails at its ninth digit because v is already 0x10000000. Leading
      // zeros do not count.
      if (v > (bitsmask >> 4)) return false;
      v = (v << 4) | uint64_t(d);
    }
    // Negation wraps within the chosen size, so "-$1" gives all bits set, which is -1.
    if (neg) v = (uint64_t(0) - v) & bitsmask;
    result = bits == 64 ? int64_t(v) : int64_t(int32_t(uint32_t(v)));
    return true;
  }
  // Decimal: the magnitude may reach 2^(bits-1) for a negative number.
  const uint64_t limit = (uint64_t(1) << (bits - 1)) - (neg ? 0 : 1);
  for (; k < t.size(); k++) {
    if (!IsDigit(t[k])) return false;
    uint64_t d = uint64_t(t[k] - '0');
    // The test is turned round so that v * 10 + d cannot wrap. For "2147483648" the last step has
    // v = 214748364 and d = 8: the bound is 214748363 without a sign, which fails, and 214748364
    // after '-', which passes.
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  if (neg) v = uint64_t(0) - v;
  result = bits == 64 ? int64_t(v) : int64_t(int32_t(uint32_t(v)));
  return true;
}

// Reads a float text with '.' as the only separator.
bool ReadFloatDot(std::string_view t, long double& result) {
  size_t k = 0;
  while (k < t.size() && IsBlank(t[k])) k++;
  size_t end = t.size();
  while (end > k && IsBlank(t[end - 1])) end--;
  t = t.substr(k, end - k);
  bool neg = false;
  // from_chars takes no '+', so the sign is handled here. A second sign then fails the digit check
  // below.
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  // Check the form ourselves; from_chars accepts things we do not (inf,
  // nan, hex floats).
  size_t i = 0, digits = 0;
  while (i < t.size() && IsDigit(t[i])) i++, digits++;
  if (i < t.size() && t[i] == '.') {
    i++;
    while (i < t.size() && IsDigit(t[i])) i++, digits++;
  }
  // The digits may stand on either side of the point: "5." and ".5" pass, "." does not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    i++;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) i++;
    size_t expdigits = 0;
    while (i < t.size() && IsDigit(t[i])) i++, expdigits++;
    if (expdigits == 0) return false;
  }
  if (i != t.size()) return false;
  long double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too small to hold is zero; too large is no number.
    size_t e = t.find_first_of("eE");
    // The form check demanded digits after the exponent letter, so t[e + 1] exists. "1e-9999"
    // reads as zero and "1e9999" fails.
    if (e == std::string_view::npos || t[e + 1] != '-') return false;
    v = 0;
  } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
    return false;
  }
  result = neg ? -v : v;
  return true;
}

bool ReadFloat(std::string_view t, long double& result) {
  if (ReadFloatDot(t, result)) return true;
  // Without a comma a second reading would only fail again.
  if (t.find(',') == std::string_view::npos) return false;
  std::string dotted(t);
  // A comma is always a decimal separator here, so "1,000" reads as 1, not as a thousand.
  std::replace(dotted.begin(), dotted.end(), ',', '.');
  return ReadFloatDot(dotted, result);
}

}  // namespace

int32_t TextToInt(std::string_view text) { return TextToIntDef(text, 0); }

int32_t TextToIntDef(std::string_view text, int32_t def) {
  int64_t v;
  // ReadInteger sets v only when it succeeds, so v must not be used on the other branch.
  return ReadInteger(text, 32, v) ? int32_t(v) : def;
}

int64_t TextToInt64Def(std::string_view text, int64_t def) {
  int64_t v;
  return ReadInteger(text, 64, v) ? v : def;
}

long double TextToFloat(std::string_view text) {
  long double v;
  return ReadFloat(text, v) ? v : 0;
}

float TextToFloatDef(std::string_view text, float def) {
  long double v;
  if (!ReadFloat(text, v)) return def;
  // Tested before the cast, because converting a value outside the range of float is undefined.
  if (std::fabs(v) > std::numeric_limits<float>::max()) return def;
  return float(v);
}

// ---------------------------------------------------------------------------

int32_t ElementIndex(const void* element, const void* array, int32_t size) {
  // This also keeps the division below from dividing by zero. The result is not compared with the
  // length of the array, which this function does not know.
  if (size <= 0) return -1;
  intptr_t distance = reinterpret_cast<intptr_t>(element) - reinterpret_cast<intptr_t>(array);
  return int32_t(distance / size);
}

// Counting from 1 leaves 0 free for "absent": 'b' in "abc" gives 2.
int32_t CharPos(char c, std::string_view text) {
  size_t k = text.find(c);
  return k == std::string_view::npos ? 0 : int32_t(k + 1);
}

bool TextStartsWith(std::string_view text, std::string_view prefix) {
  // substr stops at the end of a short text, so a longer prefix compares unequal. An empty prefix
  // matches every text.
  return text.substr(0, prefix.size()) == prefix && prefix.size() <= text.size();
}

void PCharCopy(char* dest, const char* source, int32_t n) {
  int32_t k = 0;
  // A null source, or n of 0 or less, skips the copy and leaves dest as an empty string.
  if (source)
    for (; k < n && source[k] != '\0'; k++) dest[k] = source[k];
  dest[k] = '\0';
}

// Length is not limited, so passing does not mean the number fits: "99999999999" passes, yet
// TextToInt gives 0 for it.
bool IsDigitText(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!IsDigit(c)) return false;
  return true;
}

bool IsIntegerText(std::string_view text) {
  // Only '-' is accepted, so "+5" fails here although TextToInt reads it.
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  return IsDigitText(text);
}

// Narrower than TextToFloat: a '+', blanks or an exponent fail, so "1e5" is refused here but can
// be converted.
bool IsFloatText(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  if (text.empty()) return false;
  int separators = 0, digits = 0;
  for (char c : text) {
    if (IsDigit(c))
      digits++;
    else if (c == '.' || c == ',')
      separators++;
    else
      return false;
  }
  return digits > 0 && separators <= 1;
}
