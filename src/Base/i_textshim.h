// Stop-gap text formatting and printing for the system layer, used until the
// utility module's formatter and output hook are in place. Everything here
// is private to the system layer (namespace shim).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace shim {

// kind tells which value field counts: i for integers, bools, enums and characters, and f, s or p
// for the rest. Left untouched, it reads as integer 0.
struct arg_t {
  enum kind_t { kInt, kUInt, kFloat, kChar, kText, kPtr } kind = kInt;
  int64_t i = 0;
  long double f = 0;
  std::string s;
  const void* p = nullptr;
};

inline std::string SafeText(const char* p) { return p ? std::string(p) : std::string(); }

// Branch order matters: char and bool are integral too, so they are caught first, and C strings
// come before the string_view test because a string_view must not be built from a null pointer.
template <class T>
arg_t MakeArg(const T& v) {
  arg_t a;
  using U = std::decay_t<T>;
  if constexpr (std::is_same_v<U, char>) {
    a.kind = arg_t::kChar;
    // Through unsigned char, a byte such as 0xE9 becomes 233, not a negative number.
    a.i = static_cast<unsigned char>(v);
  } else if constexpr (std::is_same_v<U, bool>) {
    a.kind = arg_t::kInt;
    a.i = v ? 1 : 0;
  } else if constexpr (std::is_integral_v<U> && std::is_unsigned_v<U>) {
    a.kind = arg_t::kUInt;
    // Values above the int64_t range turn negative here; FormatArgs casts them back to unsigned
    // for %u and %x.
    a.i = static_cast<int64_t>(v);
  } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
    a.kind = arg_t::kInt;
    a.i = static_cast<int64_t>(v);
  } else if constexpr (std::is_floating_point_v<U>) {
    a.kind = arg_t::kFloat;
    a.f = v;
  } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    a.kind = arg_t::kText;
    a.s = SafeText(v);
  } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
    a.kind = arg_t::kText;
    a.s = std::string(std::string_view(v));
  } else if constexpr (std::is_pointer_v<U>) {
    a.kind = arg_t::kPtr;
    a.p = static_cast<const void*>(v);
  } else {
    static_assert(sizeof(U) == 0, "unsupported format argument");
  }
  return a;
}

std::string FormatArgs(std::string_view format, const std::vector<arg_t>& args);

template <class... A>
std::string Format(std::string_view format, const A&... args) {
  return FormatArgs(format, std::vector<arg_t>{MakeArg(args)...});
}

using hook_t = std::function<void(const std::string&)>;
// While this is empty, Print writes to stdout; once set, the hook gets the text instead.
extern hook_t outputhook;
void Print(const std::string& text);

}  // namespace shim
