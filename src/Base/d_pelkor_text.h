// Utility module d_pelkor: see d_pelkor.h.
//
// Text output and conversions: the formatter behind every message, the one
// output hook all printed text flows through, printing into open files and
// log streams, and the number <-> text conversions of the parsers, the
// console and the configuration file.
//
// Numbers are always written and read with '.' as the decimal separator and
// never with a thousands separator, whatever the process locale is. No
// conversion here throws: a text that is not a number gives 0 or the
// caller's default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

class TFile;
struct filerec_t;

// ---------------------------------------------------------------------------
// Format arguments
// ---------------------------------------------------------------------------

// One argument of the formatter, tagged with its kind. Built implicitly from
// the C++ value, so callers simply write PrintFormat("%s: %d\r\n", name, n).
//   signed integers of up to 32 bits, bool, unsigned 8/16-bit and enums
//                                   -> fa_integer (32-bit)
//   32-bit unsigned and 64-bit      -> fa_int64 (unsigned 32-bit values keep
//                                      their value: %d of 0xFFFFFFFFu is
//                                      4294967295)
//   float, double, long double      -> fa_float (held as long double)
//   char                            -> fa_char
//   const char*, std::string(_view) -> fa_text (a null pointer is empty)
//   other pointers, nullptr         -> fa_pointer
// A text argument refers to the caller's characters; it must outlive the
// call (temporaries of the calling expression do).
struct TFormatArg {
  enum kind_t : uint8_t { fa_integer, fa_int64, fa_float, fa_char, fa_text, fa_pointer };

  kind_t kind;
  int64_t i = 0;         // fa_integer (sign-extended 32-bit), fa_int64
  long double f = 0;     // fa_float
  char c = 0;            // fa_char
  std::string_view s;    // fa_text
  const void* p = nullptr;  // fa_pointer

  template <class T>
    requires std::is_integral_v<T>
  TFormatArg(T v) {
    if constexpr (std::is_same_v<T, char>) {
      kind = fa_char;
      c = v;
    } else if constexpr (std::is_same_v<T, bool>) {
      kind = fa_integer;
      i = v ? 1 : 0;
    } else if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>)) {
      kind = fa_integer;
      i = int32_t(v);
    } else if constexpr (sizeof(T) == 4) {
      kind = fa_int64;
      i = int64_t(uint32_t(v));
    } else {
      kind = fa_int64;
      i = int64_t(v);
    }
  }
  template <class T>
    requires std::is_enum_v<T>
  TFormatArg(T v) : TFormatArg(std::underlying_type_t<T>(v)) {}
  template <class T>
    requires std::is_floating_point_v<T>
  TFormatArg(T v) : kind(fa_float), f(v) {}
  TFormatArg(const char* v) : kind(fa_text), s(v ? std::string_view(v) : std::string_view()) {}
  TFormatArg(char* v) : TFormatArg(static_cast<const char*>(v)) {}
  TFormatArg(std::string_view v) : kind(fa_text), s(v) {}
  TFormatArg(const std::string& v) : kind(fa_text), s(v) {}
  TFormatArg(const void* v) : kind(fa_pointer), p(v) {}
  TFormatArg(std::nullptr_t) : kind(fa_pointer) {}
};

using TFormatArgs = std::span<const TFormatArg>;

// ---------------------------------------------------------------------------
// Formatting and printing
// ---------------------------------------------------------------------------

// The format language. A directive is
//   '%' [index ':'] ['-'] [width] ['.' precision] type
// with the types (letters in either case)
//   d  signed decimal          u  unsigned decimal
//   x  hexadecimal, digits 0-9 A-F        p  pointer, hexadecimal, all digits
//   s  text (precision: at most that many characters)
//   c  character (a character or an integer code)
//   f  fixed-point float (precision: decimals, 2 when absent)
//   g  general float (precision: significant digits, 15 when absent)
//   %% a percent sign
// The index picks the argument (0-based) and the following directives go on
// from the one after it. '-' aligns left within the width (padding with
// blanks); on integers the precision is the least number of digits, padded
// with zeros ("%.3d" of -7 is "-007"). A '*' in place of the index, width or
// precision takes it from the next argument.
// A directive that cannot be carried out (unknown type, missing argument,
// argument of the wrong kind, which is then used up) is copied into the result
// as written, and formatting goes on. Widths and precisions above 4096 count
// as 4096.
void FormatToString(std::string& result, std::string_view format, TFormatArgs args = {});

template <class... A>
  requires(sizeof...(A) > 0)
void FormatToString(std::string& result, std::string_view format, const A&... args) {
  const TFormatArg list[] = {TFormatArg(args)...};
  FormatToString(result, format, TFormatArgs(list, sizeof...(A)));
}

// The same, as a value.
template <class... A>
std::string FormatText(std::string_view format, const A&... args) {
  std::string result;
  FormatToString(result, format, args...);
  return result;
}

// The routine that receives every printed text (whole messages, line ends
// included). Empty at start; whoever installs one owns it, installing
// replaces the previous one.
using outputhook_t = void (*)(std::string_view text);
extern outputhook_t OutputHook;

// Hands the text to OutputHook; without a hook writes it to the standard
// output when the process has one (and flushes), else drops it.
void PrintText(std::string_view text);

void PrintFormat(std::string_view format, TFormatArgs args = {});
template <class... A>
  requires(sizeof...(A) > 0)
void PrintFormat(std::string_view format, const A&... args) {
  const TFormatArg list[] = {TFormatArg(args)...};
  PrintFormat(format, TFormatArgs(list, sizeof...(A)));
}

// Writes the bytes of the text (nothing added) at the position of an open
// low-level file. Write errors are ignored.
void FileRecPrintText(filerec_t& file, std::string_view text);
void FileRecPrintFormat(filerec_t& file, std::string_view format, TFormatArgs args = {});
template <class... A>
  requires(sizeof...(A) > 0)
void FileRecPrintFormat(filerec_t& file, std::string_view format, const A&... args) {
  const TFormatArg list[] = {TFormatArg(args)...};
  FileRecPrintFormat(file, format, TFormatArgs(list, sizeof...(A)));
}

// Writes the text straight into the file of a file stream, past the
// stream's own Write (no I/O routines, no result code). A null stream (a log
// that was never opened) swallows the text.
void FilePrintText(TFile* file, std::string_view text);
void FilePrintFormat(TFile* file, std::string_view format, TFormatArgs args = {});
template <class... A>
  requires(sizeof...(A) > 0)
void FilePrintFormat(TFile* file, std::string_view format, const A&... args) {
  const TFormatArg list[] = {TFormatArg(args)...};
  FilePrintFormat(file, format, TFormatArgs(list, sizeof...(A)));
}

// ---------------------------------------------------------------------------
// Number to text
// ---------------------------------------------------------------------------

std::string IntToText(int32_t value);
// IntToText with '0' put in front of the whole text (sign included) up to
// the width: 7 and 3 give "007", -5 and 4 give "00-5".
std::string IntToTextZeroPad(int32_t value, int32_t width);
// General text, up to 15 significant digits: 0.1f gives "0.100000001490116",
// 2 gives "2".
std::string FloatToText(float value);
// The float through the directive "%" + layout + "f" (".2" gives two decimals).
std::string FloatToTextFormat(float value, std::string_view layout);
// The characters of a zero-terminated buffer (null gives an empty text).
std::string PCharToText(const char* text);

// ---------------------------------------------------------------------------
// Text to number
// ---------------------------------------------------------------------------

// An integer text is: optional leading blanks, an optional sign, then
// decimal digits or hexadecimal digits after "$", "x", "X", "0x" or "0X";
// or '#' followed by such a number. Nothing may follow. Decimal values must
// fit the result; hexadecimal ones may use all its bits ("$FFFFFFFF" is -1).
int32_t TextToInt(std::string_view text);
int32_t TextToIntDef(std::string_view text, int32_t def);
int64_t TextToInt64Def(std::string_view text, int64_t def);

// A float text is: optional blanks and sign, digits with at most one '.',
// an optional exponent ("e" or "E", optional sign, digits) and optional
// trailing blanks. When the text does not read, it is read again with every
// ',' as '.': "1,5" is 1.5, "1,000.5" is no number.
long double TextToFloat(std::string_view text);
// As TextToFloat, as a 32-bit float; a value outside the float range is no
// number either.
float TextToFloatDef(std::string_view text, float def);

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

inline int32_t BoolToInt(bool b) { return b ? 1 : 0; }
inline int32_t ChooseInt(bool first, int32_t a, int32_t b) { return first ? a : b; }
inline std::string ChooseText(bool first, std::string_view a, std::string_view b) {
  return std::string(first ? a : b);
}
// Adds to the variable and returns its new value.
inline int32_t IncAndGet(int32_t& variable, int32_t amount) {
  variable = int32_t(uint32_t(variable) + uint32_t(amount));
  return variable;
}
// Index of an element from its address, the array's address and the size
// of an element.
int32_t ElementIndex(const void* element, const void* array, int32_t size);
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// 1-based position of the first occurrence of the character, 0 when absent.
int32_t CharPos(char c, std::string_view text);
// True when the text begins with the prefix (case-sensitive).
bool TextStartsWith(std::string_view text, std::string_view prefix);
// Copies at most n characters of the zero-terminated source, stopping at
// its terminator, then writes a terminator: dest needs room for n + 1.
void PCharCopy(char* dest, const char* source, int32_t n);

// Not empty and only '0' to '9'.
bool IsDigitText(std::string_view text);
// IsDigitText after one leading '-'.
bool IsIntegerText(std::string_view text);
// Not empty and, after one leading '-', digits and at most one ',' or '.',
// with at least one digit: "1." and ".5" pass, ".", "-" and "1.2.3" fail.
bool IsFloatText(std::string_view text);
