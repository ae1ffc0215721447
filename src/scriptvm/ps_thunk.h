// Typed registration of host routines: a C++ function whose parameters and
// result are plain C++ types becomes a host routine; the executor checks at
// load time that the script's declaration has the same kinds of parameters
// and result, so a routine and its declaration can not drift apart.
//
//   x.RegisterFunction("GETACTORX", &GetActorX);          // int32_t (uint32_t)
//   x.RegisterFunction("SINCOSF", std::function<void(long double, float&, float&)>(...));
//
// Parameter kinds: bool, int8/16/32/64, uint8/16/32 (integers and
// enumerations), float, double, long double (floats), std::string (strings
// and chars as text), and TPSValue (anything, taken as it is). A non-const
// lvalue reference is a var/out parameter.
#pragma once

#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "scriptvm/ps_exec.h"

namespace psthunk {

template <typename T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

// Kind letters: 'i' ordinal, 'f' float, 's' string, 'v' any, '-' none.
template <typename T>
constexpr char KindOf() {
  using B = Bare<T>;
  if constexpr (std::is_same_v<B, void>) return '-';
  else if constexpr (std::is_same_v<B, TPSValue>) return 'v';
  else if constexpr (std::is_same_v<B, std::string>) return 's';
  else if constexpr (std::is_floating_point_v<B>) return 'f';
  else if constexpr (std::is_integral_v<B>) return 'i';
  else static_assert(sizeof(B) == 0, "unsupported host parameter type");
}

template <typename T>
T Get(TPSValue& v) {
  if constexpr (std::is_same_v<T, TPSValue>) return v;
  else if constexpr (std::is_same_v<T, std::string>) return v.tag == TPSValue::Int ? std::string(1, char(v.i)) : v.s;
  else if constexpr (std::is_floating_point_v<T>) return T(v.tag == TPSValue::Int ? (long double)v.i : v.f);
  else if constexpr (std::is_same_v<T, bool>) return v.i != 0;
  else return T(v.i);
}

template <typename T>
void Put(TPSValue& v, const T& x) {
  if constexpr (std::is_same_v<T, TPSValue>) v = x;
  else if constexpr (std::is_same_v<T, std::string>) {
    if (v.tag == TPSValue::Int) v.i = x.empty() ? 0 : uint8_t(x[0]);
    else v.s = x;
  } else if constexpr (std::is_floating_point_v<T>) v.f = (long double)x;
  else v.i = int64_t(x);
}

template <typename R, typename... A, size_t... I>
void Call(const std::function<R(A...)>& fn, TPSCallArgs& a, std::index_sequence<I...>) {
  if (a.Count() != sizeof...(A)) throw std::runtime_error("host routine called with the wrong number of arguments");
  [[maybe_unused]] std::tuple<Bare<A>...> vals{Get<Bare<A>>(a[I])...};
  if constexpr (std::is_void_v<R>) {
    fn(std::get<I>(vals)...);
  } else {
    R r = fn(std::get<I>(vals)...);
    Put<Bare<R>>(a.Result(), r);
  }
  [[maybe_unused]] auto back = [&](auto idx) {
    constexpr size_t k = decltype(idx)::value;
    using T = std::tuple_element_t<k, std::tuple<A...>>;
    if constexpr (std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>>)
      Put<Bare<T>>(a[k], std::get<k>(vals));
  };
  (back(std::integral_constant<size_t, I>{}), ...);
}

template <typename R, typename... A>
std::string Kinds() {
  std::string k(1, KindOf<R>());
  ((k += KindOf<A>(), k += (std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>) ? '&' : ' '), ...);
  return k;
}

}  // namespace psthunk

template <typename R, typename... A>
void TPSExec::RegisterFunction(const std::string& name, std::function<R(A...)> fn) {
  TPSHostProc p = [fn](TPSExec&, TPSCallArgs& a) { psthunk::Call(fn, a, std::index_sequence_for<A...>{}); };
  RegisterFunctionKinds(name, std::move(p), psthunk::Kinds<R, A...>());
}

template <typename R, typename... A>
void TPSExec::RegisterFunction(const std::string& name, R (*fn)(A...)) {
  RegisterFunction(name, std::function<R(A...)>(fn));
}
