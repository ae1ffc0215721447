/*
 * Carries out the general routines scripts can call and pairs them with their declarations for the
 * SYSTEM and PS_FIXED units. The first part formats text: PS_TryFormat parses a format string and
 * turns each argument into text through the small form helpers, and PS_Format wraps it with a
 * warning and a fallback. Next come readers for console variables, found by name in the defaults
 * table, and arithmetic on angles, primes and random numbers. The functions at the end fill the
 * lists, mostly through AddTyped, which takes the parameter kinds from the C++ signature.
 */
#include "scripting/psi_system.h"

#include <cmath>
#include <cstdio>

#include "Base/c_con.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_math.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/m_fixed.h"
#include "Base/m_rnd.h"
#include "Base/tables.h"
#include "play/p_tick.h"
#include "actordef/psi_globals.h"
#include "scripting/psi_proclists.h"

// ---- Format ---------------------------------------------------------------

namespace {

// Upper bound for widths, precisions and argument indexes, so a format string cannot ask for huge
// padding.
constexpr int32_t kMaxFormatWidth = 4096;

// Characters carry the Int tag too, so the base type has to tell them from numbers: %d refuses a
// character and %s accepts it.
bool IsIntValue(const TPSValue& v) {
  return v.tag == TPSValue::Int && v.base != btChar && v.base != btWideChar;
}
bool IsFloatValue(const TPSValue& v) { return v.tag == TPSValue::Float; }
bool IsTextValue(const TPSValue& v) {
  return v.tag == TPSValue::Str || (v.tag == TPSValue::Int && (v.base == btChar || v.base == btWideChar));
}

std::string TextOf(const TPSValue& v) { return v.tag == TPSValue::Str ? v.s : std::string(1, char(v.i)); }

// The unsigned value of an integer argument: 32 bits wide unless 64-bit.
uint64_t UnsignedOf(const TPSValue& v) {
  // The inner cast drops the extended sign: a 32-bit -1 prints as 4294967295, while an Int64 -1
  // keeps all 64 bits and prints as 18446744073709551615.
  if (v.base == btS64) return uint64_t(v.i);
  return uint64_t(uint32_t(uint64_t(v.i)));
}

// fmt must take an int precision followed by a long double, as "%.*Lf" does; another order or type
// would make snprintf misread its arguments.
std::string Digits(const char* fmt, long double f, int prec) {
  char buf[160];
  std::snprintf(buf, sizeof(buf), fmt, prec, f);
  return buf;
}

std::string NonFinite(long double f) {
  // NaN is tested first because it compares false with 0 and would otherwise come out as INF.
  if (std::isnan(f)) return "NAN";
  return f < 0 ? "-INF" : "INF";
}

// d.dddE+ddd with prec significant digits.
std::string ExponentForm(long double f, int prec) {
  if (!std::isfinite(f)) return NonFinite(f);
  // One significant digit stands before the point, so prec digits need prec - 1 decimals. A prec
  // of 0 is treated like 1.
  std::string s = Digits("%.*LE", f, prec > 0 ? prec - 1 : 0);
  const size_t e = s.find('E');
  if (e == std::string::npos) return s;
  // Position e holds the E and e + 1 the sign, so the exponent digits start at e + 2. They are
  // padded to three: 1234.5 with prec 5 is printed as 1.2345E+03 and returned as 1.2345E+003.
  std::string mant = s.substr(0, e), exp = s.substr(e + 2);
  const char sign = s[e + 1];
  while (exp.size() < 3) exp = "0" + exp;
  return mant + "E" + sign + exp;
}

std::string FixedForm(long double f, int prec) {
  if (!std::isfinite(f)) return NonFinite(f);
  return Digits("%.*Lf", f, prec);
}

// Puts a comma after each digit that has a multiple of three digits left before the point. In
// -1234567.89 the 1 has six left and the 4 has three, giving -1,234,567.89; the sign and the
// decimals are copied unchanged. The text must not be empty.
std::string Grouped(const std::string& fixed) {
  size_t start = fixed[0] == '-' ? 1 : 0;
  size_t dot = fixed.find('.');
  if (dot == std::string::npos) dot = fixed.size();
  std::string out = fixed.substr(0, start);
  for (size_t i = start; i < dot; i++) {
    out += fixed[i];
    const size_t left = dot - i - 1;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out + fixed.substr(dot);
}

// The shortest of fixed and exponent forms with prec significant digits,
// trailing zeros removed.
std::string GeneralForm(long double f, int prec) {
  if (!std::isfinite(f)) return NonFinite(f);
  // A missing precision arrives as -1 and becomes 15 here, as does anything else outside 1 to 18.
  if (prec <= 0 || prec > 18) prec = 15;
  if (f == 0) return "0";
  std::string e = Digits("%.*LE", f, prec - 1);
  const size_t epos = e.find('E');
  // The exponent is taken from the printed text, after rounding, so a value that rounds up to the
  // next power of ten is judged by its new exponent.
  const int exp = std::atoi(e.c_str() + epos + 1);
  auto trim = [](std::string m) {
    // Zeros are removed only after a decimal point; a whole number such as 100 keeps its own.
    if (m.find('.') != std::string::npos) {
      while (!m.empty() && m.back() == '0') m.pop_back();
      if (!m.empty() && m.back() == '.') m.pop_back();
    }
    return m;
  };
  // With prec 15, 1e20 has exponent 20 and gives 1E20, and 0.000001 gives 1E-6. Exponent -5 still
  // takes the fixed form, so 0.00001 stays as it is.
  if (exp >= prec || exp < -5) return trim(e.substr(0, epos)) + "E" + std::to_string(exp);
  // The digits before the point use up part of the precision: 1234.5 has exponent 3, so 15 - 1 - 3
  // = 11 decimals are printed and then trimmed back to 1234.5.
  return trim(Digits("%.*Lf", f, std::max(0, prec - 1 - exp)));
}

}  // namespace

// Expands specifiers of the form %[index:][-][width][.precision]type. Returns false on a malformed
// specifier, a missing argument or an argument of the wrong type; out then holds only the text
// built so far. Arguments left over at the end are not an error.
bool PS_TryFormat(const std::string& fmt, const std::vector<TPSValue>& args, std::string& out) {
  out.clear();
  size_t argi = 0;
  size_t i = 0;
  const size_t n = fmt.size();
  // Reads a number at i and moves i past it. A star takes the next argument instead, which must be
  // an integer and is limited to 0 to kMaxFormatWidth. No digits at all gives 0, so "%.f" means
  // precision 0.
  auto number = [&](int32_t& v) -> bool {  // digits or '*'
    if (i < n && fmt[i] == '*') {
      i++;
      if (argi >= args.size() || !IsIntValue(args[argi])) return false;
      const int64_t x = args[argi++].i;
      v = int32_t(std::clamp<int64_t>(x, 0, kMaxFormatWidth));
      return true;
    }
    int64_t x = 0;
    while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
      // Capping at each step keeps x from overflowing however many digits follow.
      x = std::min<int64_t>(x * 10 + (fmt[i] - '0'), 1 << 30);
      i++;
    }
    v = int32_t(std::min<int64_t>(x, kMaxFormatWidth));
    return true;
  };
  while (i < n) {
    const char c = fmt[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i >= n) return false;
    if (fmt[i] == '%') {
      out += '%';
      i++;
      continue;
    }
    // index ':'
    {
      // Digits after the percent sign may be an index or a width, and only a following colon
      // decides. So j looks ahead while i stays put: "%1:s" has index 1, but "%10d" has width 10.
      size_t j = i;
      bool star = j < n && fmt[j] == '*';
      if (star) j++;
      else
        while (j < n && fmt[j] >= '0' && fmt[j] <= '9') j++;
      if (j < n && fmt[j] == ':' && (star || j > i)) {
        int32_t idx = 0;
        if (!number(idx)) return false;
        i = j + 1;
        // Later specifiers go on from here: "%1:s %s" prints arguments 1 and 2, counted from 0.
        // For a star index, number() has already used up one argument, and this assignment then
        // replaces that position. An index past the end fails at the argument check below.
        argi = size_t(idx);
      }
    }
    bool left = false;
    if (i < n && fmt[i] == '-') {
      left = true;
      i++;
    }
    // A precision of -1 means none was given, which must stay distinct from an explicit 0.
    int32_t width = 0, prec = -1;
    if (i < n && (fmt[i] == '*' || (fmt[i] >= '0' && fmt[i] <= '9')))
      if (!number(width)) return false;
    if (i < n && fmt[i] == '.') {
      i++;
      prec = 0;
      if (!number(prec)) return false;
    }
    if (i >= n) return false;
    // Setting this bit turns upper-case letters into lower case, so %D works like %d.
    const char type = char(fmt[i++] | 0x20);
    if (argi >= args.size()) return false;
    const TPSValue& a = args[argi++];
    std::string text;
    switch (type) {
      case 'd': {
        if (!IsIntValue(a)) return false;
        const bool neg = a.i < 0;
        // Negating as unsigned gives the right magnitude even for the lowest Int64, whose negation
        // does not fit a signed value.
        std::string digits = std::to_string(neg ? 0 - uint64_t(a.i) : uint64_t(a.i));
        while (prec > 0 && int32_t(digits.size()) < prec) digits = "0" + digits;
        // The sign is added after the zero padding and does not count toward the precision: %.5d
        // of -42 gives -00042.
        text = (neg ? "-" : "") + digits;
        break;
      }
      case 'u':
      case 'x': {
        if (!IsIntValue(a)) return false;
        char buf[32];
        std::snprintf(buf, sizeof(buf), type == 'u' ? "%llu" : "%llX", (unsigned long long)UnsignedOf(a));
        text = buf;
        while (prec > 0 && int32_t(text.size()) < prec) text = "0" + text;
        break;
      }
      case 'e': case 'f': case 'g': case 'n': case 'm': {
        // Integers are not converted: %f with an integer argument makes the whole format fail.
        if (!IsFloatValue(a)) return false;
        // Without a precision, e uses 15 digits and f, n and m use 2 decimals, while g gets the -1
        // and picks its own default.
        const int p = prec < 0 ? -1 : std::min(prec, 18);
        if (type == 'e') text = ExponentForm(a.f, p < 0 ? 15 : p);
        else if (type == 'f') text = FixedForm(a.f, p < 0 ? 2 : p);
        else if (type == 'g') text = GeneralForm(a.f, p);
        else text = std::isfinite(a.f) ? Grouped(FixedForm(a.f, p < 0 ? 2 : p)) : NonFinite(a.f);
        break;
      }
      case 'p': {
        if (a.tag != TPSValue::Obj) return false;
        char buf[32];
        std::snprintf(buf, sizeof(buf), "%08llX", (unsigned long long)a.obj);
        text = buf;
        break;
      }
      case 's': {
        if (!IsTextValue(a)) return false;
        text = TextOf(a);
        // For text the precision is a maximum length: %.3s of Hello gives Hel.
        if (prec >= 0 && int32_t(text.size()) > prec) text.resize(size_t(prec));
        break;
      }
      default:
        return false;
    }
    // Width only pads and never cuts. For 42, %6d puts four spaces in front and %-6d puts them
    // behind.
    if (int32_t(text.size()) < width) {
      const std::string pad(size_t(width) - text.size(), ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return true;
}

// args is an open array passed as a single value; a null arr counts as no arguments. If the format
// fails, the caller gets the unexpanded format string and a warning is logged, so the script goes
// on running.
std::string PS_Format(const std::string& fmt, const TPSValue& args) {
  static const std::vector<TPSValue> none;
  std::string out;
  if (PS_TryFormat(fmt, args.arr ? *args.arr : none, out)) return out;
  I_Warning(FormatText("Script Runtime Error: Invalid Format Parameters (%s)\r\n", fmt));
  return fmt;
}

// ---- console variables ----------------------------------------------------

namespace {

const default_t* ConsoleRow(const std::string& name) {
  // Only the wanted name is lowered, so a row can match only if its own name is in lower case.
  const std::string key = LowerCaseText(name);
  for (int i = 0; i < NUMDEFAULTS; i++) {
    const default_t& d = defaults[i];
    // The readers below cast location by kind and treat whatever is neither string nor integer as
    // a bool, so rows of other kinds must not get through.
    if (d.kind != tString && d.kind != tInteger && d.kind != tBoolean) continue;
    if (d.name && key == d.name) return &d;
  }
  return nullptr;
}

}  // namespace

// The three readers convert any of the three kinds to their own result type. An unknown name gives
// an empty string, 0 or false, which a script cannot tell from a variable holding that value.
std::string PS_GetConsoleStr(const std::string& name) {
  const default_t* d = ConsoleRow(name);
  if (!d) return "";
  if (d->kind == tString) return *static_cast<const std::string*>(d->location);
  if (d->kind == tInteger) return IntToText(*static_cast<const int32_t*>(d->location));
  return *static_cast<const bool*>(d->location) ? "true" : "false";
}

int32_t PS_GetConsoleInt(const std::string& name) {
  const default_t* d = ConsoleRow(name);
  if (!d) return 0;
  if (d->kind == tString) return TextToIntDef(*static_cast<const std::string*>(d->location), 0);
  if (d->kind == tInteger) return *static_cast<const int32_t*>(d->location);
  return *static_cast<const bool*>(d->location) ? 1 : 0;
}

bool PS_GetConsoleBool(const std::string& name) {
  const default_t* d = ConsoleRow(name);
  if (!d) return false;
  // A string variable counts as true when it is not empty, whatever it says, so the text "0" is
  // true here while PS_GetConsoleInt gives 0 for it.
  if (d->kind == tString) return !static_cast<const std::string*>(d->location)->empty();
  if (d->kind == tInteger) return *static_cast<const int32_t*>(d->location) != 0;
  return *static_cast<const bool*>(d->location);
}

// ---- arithmetic -----------------------------------------------------------

int32_t PS_FineSine(uint32_t parm) { return FineSineTable[parm & FINEMASK]; }
// Cosine is sine a quarter turn ahead. The sum is not masked again, so FineSineTable has to extend
// FINEANGLES / 4 entries beyond a full turn.
int32_t PS_FineCosine(uint32_t parm) { return FineSineTable[(parm & FINEMASK) + FINEANGLES / 4]; }

int32_t PS_FineTangent(uint32_t parm) {
  uint32_t i = parm & FINEMASK;
  // The tangent repeats every half turn, so angles beyond the table are moved back by half a turn.
  if (i >= uint32_t(FINETANGENTSIZE)) i -= FINEANGLES / 2;
  return FineTangentTable[i];
}

namespace {
constexpr long double kPi = 3.141592653589793238462643383279502884L;
// Converts by way of the fraction of a full turn: 90 / 360 is a quarter, times 2 pi gives pi / 2.
long double DegreesToRadians(long double d) { return d / 360.0L * 2.0L * kPi; }
}  // namespace

long double PS_Sin360(long double parm) { return std::sin(DegreesToRadians(parm)); }
long double PS_Cos360(long double parm) { return std::cos(DegreesToRadians(parm)); }
long double PS_Tan360(long double parm) { return std::tan(DegreesToRadians(parm)); }

bool PS_IsPrime(int64_t n) {
  // Settles the small cases: 2 and 3 are prime; 1, 0 and negative numbers are not.
  if (n <= 3) return n > 1;
  if (n % 2 == 0 || n % 3 == 0) return false;
  const int64_t limit = int64_t(std::sqrt((long double)n));
  // Without multiples of 2 and 3, the candidates left lie next to multiples of 6: 5 and 7, 11 and
  // 13, and so on. For 49 the limit is 7, so the first round with i = 5 tests 5 and 7 and finds
  // the divisor.
  for (int64_t i = 5; i <= limit; i += 6)
    if (n % i == 0 || n % (i + 2) == 0) return false;
  return true;
}

// Mixes the two bounds by one P_Random value r: x1 has weight r / 255 and x2 the rest, so r = 0
// gives x2 and r = 255 gives x1. For 0 and 10 with r = 128, the sum is 127 * 10 / 255, about 4.98,
// which rounds to 5. The bounds may come in either order.
int32_t PS_RandomRange(int32_t x1, int32_t x2) {
  const int64_t r = P_Random();
  // The product is formed in 64 bits, since a large bound times 255 does not fit in 32.
  const float a = float((long double)(int64_t(x1) * r) / 255.0L);
  const float b = float((long double)((255 - r) * int64_t(x2)) / 255.0L);
  const long double sum = std::nearbyint((long double)a + (long double)b);
  // Rounding to float can push the sum past the integer range: with both bounds at 2147483647 and
  // r = 255, a becomes 2147483648. Without the clamp the cast would be undefined.
  if (sum >= 2147483647.0L) return INT32_MAX;
  if (sum <= -2147483648.0L) return INT32_MIN;
  return int32_t(sum);
}

// ---- the lists ------------------------------------------------------------

namespace {

// Joins two arrays, the first one's elements before the second's. It copies whole values without
// looking at their type, so one routine serves every element type. Null inputs count as empty, and
// an empty result is stored as null again.
void Merge(TPSExec&, TPSCallArgs& a) {
  TPSValue& r = a.Result();
  auto out = std::make_shared<std::vector<TPSValue>>();
  for (size_t k = 0; k < 2; k++)
    if (a[k].arr) out->insert(out->end(), a[k].arr->begin(), a[k].arr->end());
  r.tag = TPSValue::Arr;
  r.arr = out->empty() ? nullptr : out;
}

void Write(const std::string& s) { PrintText(s); }

}  // namespace

// Each declaration must agree with the C++ signature beside it: AddTyped records the kinds from
// the signature, and a script whose declaration differs is refused when it loads.
void PS_AddSystemProcedures(TProcedureList& l) {
  // The plus sign turns the lambda into a plain function pointer, which AddTyped needs to deduce
  // the result and parameter types.
  l.AddTyped("procedure OutputDebugString(const parm: string);", +[](const std::string& s) { I_DebugLogText(s); });
  l.AddTyped("procedure OutputDebugStringFmt(const Fmt: string; const args: array of const);",
             +[](const std::string& f, const TPSValue& v) { I_DebugLogText(PS_Format(f, v)); });
  // Does nothing when called, but scripts that contain the call still compile and run.
  l.AddTyped("procedure BreakPoint(const msg: string);", +[](const std::string&) {});
  l.AddTyped("procedure ConsoleCommand(Data: string)", +[](const std::string& s) {
    // Before the console is initialised the command is dropped, not kept for later.
    if (C_IsInitialized()) C_AddCommand(s, true);
  });
  l.AddTyped("function GetConsoleStr(const cvar: string): string;", &PS_GetConsoleStr);
  l.AddTyped("function GetConsoleInt(const cvar: string): integer;", &PS_GetConsoleInt);
  l.AddTyped("function GetConsoleBool(const cvar: string): boolean;", &PS_GetConsoleBool);
  l.AddTyped("procedure Write(Data: string)", &Write);
  l.AddTyped("procedure WriteFmt(const Fmt: string; const args: array of const);",
             +[](const std::string& f, const TPSValue& v) { PrintText(PS_Format(f, v)); });
  l.AddTyped("procedure Writeln(Data: string)", +[](const std::string& s) { PrintText(s + "\r\n"); });
  l.AddTyped("procedure WritelnFmt(const Fmt: string; const args: array of const);",
             +[](const std::string& f, const TPSValue& v) { PrintText(PS_Format(f, v) + "\r\n"); });
  l.AddTyped("function LevelTime: integer", +[]() -> int32_t { return leveltime; });
  l.AddTyped("function FineSine(const parm: LongWord): Integer", &PS_FineSine);
  l.AddTyped("function FineCosine(const parm: LongWord): Integer", &PS_FineCosine);
  l.AddTyped("function FineTangent(const parm: LongWord): Integer", &PS_FineTangent);
  // the map and world variables
  l.AddTyped("function GetMapString(const x: string): string;",
             +[](const std::string& x) { return GetMapString(x); });
  l.AddTyped("procedure SetMapString(const x: string; const v: string);",
             +[](const std::string& x, const std::string& v) { SetMapString(x, v); });
  l.AddTyped("function GetMapInteger(const x: string): integer;",
             +[](const std::string& x) { return GetMapInteger(x); });
  l.AddTyped("procedure SetMapInteger(const x: string; const v: integer);",
             +[](const std::string& x, int32_t v) { SetMapInteger(x, v); });
  l.AddTyped("function GetMapFloat(const x: string): single;", +[](const std::string& x) { return GetMapFloat(x); });
  l.AddTyped("procedure SetMapFloat(const x: string; const v: single);",
             +[](const std::string& x, float v) { SetMapFloat(x, v); });
  l.AddTyped("function GetWorldString(const x: string): string;",
             +[](const std::string& x) { return GetWorldString(x); });
  l.AddTyped("procedure SetWorldString(const x: string; const v: string);",
             +[](const std::string& x, const std::string& v) { SetWorldString(x, v); });
  l.AddTyped("function GetWorldInteger(const x: string): integer;",
             +[](const std::string& x) { return GetWorldInteger(x); });
  l.AddTyped("procedure SetWorldInteger(const x: string; const v: integer);",
             +[](const std::string& x, int32_t v) { SetWorldInteger(x, v); });
  l.AddTyped("function GetWorldFloat(const x: string): single;",
             +[](const std::string& x) { return GetWorldFloat(x); });
  l.AddTyped("procedure SetWorldFloat(const x: string; const v: single);",
             +[](const std::string& x, float v) { SetWorldFloat(x, v); });
  // trigonometry and the rest
  l.AddTyped("function Tan(const parm: Extended): Extended;", +[](long double x) { return std::tan(x); });
  // These three take degrees, whereas Tan above takes radians.
  l.AddTyped("function Sin360(const parm: Extended): Extended;", &PS_Sin360);
  l.AddTyped("function Cos360(const parm: Extended): Extended;", &PS_Cos360);
  l.AddTyped("function Tan360(const parm: Extended): Extended;", &PS_Tan360);
  l.AddTyped("function P_Random: integer;", &P_Random);
  l.AddTyped("function Format(const Fmt: string; const args: array of const): string;",
             +[](const std::string& f, const TPSValue& v) { return PS_Format(f, v); });
  l.AddTyped("function IsIntegerInRange(const test, i1, i2: integer): boolean;", &IsIntegerInRange);
  l.AddTyped("function IsLongWordInRange(const test, i1, i2: LongWord): boolean;", &IsLongWordInRange);
  l.AddTyped("function IsSingleInRange(const test, f1, f2: single): boolean;", &IsSingleInRange);
  l.AddTyped("function IsFloatInRange(const test, f1, f2: single): boolean;", &IsFloatInRange);
  l.AddTyped("function IsDoubleInRange(const test, f1, f2: double): boolean;", &IsDoubleInRange);
  l.AddTyped("function IsExtendedInRange(const test, f1, f2: Extended): boolean;", &IsExtendedInRange);
  // IFI, IFF and IFS are ordinary calls, so both alternatives are evaluated before one is chosen;
  // unlike an if statement, they do not guard against side effects or errors in the other branch.
  l.AddTyped("function IFI(const condition: boolean; const iftrue, iffalse: Int64): Int64;",
             +[](bool c, int64_t t, int64_t f) { return c ? t : f; });
  l.AddTyped("function IFF(const condition: boolean; const iftrue, iffalse: Extended): Extended;",
             +[](bool c, long double t, long double f) { return c ? t : f; });
  l.AddTyped("function IFS(const condition: boolean; const iftrue, iffalse: string): string;",
             +[](bool c, const std::string& t, const std::string& f) { return c ? t : f; });
  // Testing the lowest bit also works for negative numbers: -3 & 1 is 1, whereas -3 % 2 would be
  // -1.
  l.AddTyped("function Odd(const x: integer): boolean;", +[](int32_t x) { return (x & 1) != 0; });
  l.AddTyped("function Even(const x: integer): boolean;", +[](int32_t x) { return (x & 1) == 0; });
  // These go through Add without kinds, because Merge works on raw call arguments and has no typed
  // signature. The executor therefore has no kinds to compare, and the declaration text alone
  // determines what scripts may pass.
  for (const char* d : {"function MergeIntegerArrays(const A1, A2: TIntegerArray): TIntegerArray;",
                        "function MergeInt64Arrays(const A1, A2: TInt64Array): TInt64Array;",
                        "function MergeLongWordArrays(const A1, A2: TLongWordArray): TLongWordArray;",
                        "function MergeSingleArrays(const A1, A2: TSingleArray): TSingleArray;",
                        "function MergeFloatArrays(const A1, A2: TFloatArray): TFloatArray;",
                        "function MergeDoubleArrays(const A1, A2: TDoubleArray): TDoubleArray;",
                        "function MergeExtendedArrays(const A1, A2: TExtendedArray): TExtendedArray;"})
    l.Add(d, Merge);
  l.AddTyped("function IsPrime(const N: Int64): Boolean;", &PS_IsPrime);
  l.AddTyped("function RandomRange(const x1, x2: integer): integer;", &PS_RandomRange);
}

// Fixed-point values cross the script boundary as plain 32-bit integers, as the int32_t parameters
// of the last three wrappers show.
void PS_AddFixedProcedures(TProcedureList& l) {
  l.AddTyped("function FixedMul(const a, b: fixed_t): fixed_t;", &FixedMul);
  l.AddTyped("function FixedDiv(const a, b: fixed_t): fixed_t;", &FixedDiv);
  l.AddTyped("function FixedSqrt(const a: fixed_t): fixed_t;", &FixedSqrt);
  l.AddTyped("function FloatToFixed(const f: single): fixed_t;", &FloatToFixed);
  l.AddTyped("function DoubleToFixed(const f: double): fixed_t;", &DoubleToFixed);
  l.AddTyped("function ExtendedToFixed(const f: extended): fixed_t;", &ExtendedToFixed);
  l.AddTyped("function FixedToFloat(const x: fixed_t): single;", +[](int32_t x) { return FixedToFloat(x); });
  l.AddTyped("function FixedToDouble(const x: fixed_t): double;", +[](int32_t x) { return FixedToDouble(x); });
  l.AddTyped("function FixedToExtended(const x: fixed_t): extended;", +[](int32_t x) { return FixedToExtended(x); });
}

// The merge routine of actor arrays, which the game unit declares.
TPSHostProc PS_MergeArraysRoutine() { return Merge; }
