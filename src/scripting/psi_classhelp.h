// The members of the game's script classes as tables: one row per property
// or method, declared to the compiler and registered with the class
// importer from the same row. Item classes carry a plain number as their
// value (an actor key, or an element index plus 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scriptvm/ps_compiler.h"
#include "scriptvm/ps_exec.h"

struct classmember_t {
  classmember_t(const char* n, const char* t, bool ro = true) : name(n), type(t), readonly(ro) {}
  const char* name;  // a property name, or a method's declaration text
  const char* type;  // a property's type text; null for a method
  bool readonly = true;
  TPSPropReader read;
  TPSPropWriter write;
  TPSHostMethod method;
  const char* methodname = nullptr;
};

// Declares the rows (the default property named right after it is declared).
inline void PS_DeclareMembers(TPSClass* cls, const std::vector<classmember_t>& rows, const char* defaultprop = nullptr) {
  if (!cls) return;
  for (const classmember_t& m : rows) {
    if (m.type) {
      cls->RegisterProperty(m.name, m.type, m.readonly);
      if (defaultprop && std::string(defaultprop) == m.name) cls->SetDefaultProperty(m.name);
    } else {
      cls->RegisterMethod(m.name);
    }
  }
}

inline void PS_RegisterMembers(TPSRuntimeClass* rc, const std::vector<classmember_t>& rows) {
  for (const classmember_t& m : rows) {
    if (m.type) rc->RegisterPropertyHelper(m.name, m.read, m.readonly ? nullptr : m.write);
    else rc->RegisterMethod(m.methodname, m.method);
  }
}

// The value of an item class as a key or an index (value - 1; nil and the
// invalid value give invalid indexes).
inline uint32_t PS_ValueKey(uintptr_t self) { return uint32_t(self); }
inline int32_t PS_ValueIndex(uintptr_t self) { return int32_t(int64_t(uint32_t(self)) - 1); }

template <typename G>
TPSPropReader PS_IntReader(G get) {
  return [get](TPSExec&, uintptr_t self, TPSCallArgs& a) { a.SetInt(int64_t(get(self, a))); };
}
template <typename G>
TPSPropReader PS_StrReader(G get) {
  return [get](TPSExec&, uintptr_t self, TPSCallArgs& a) { a.SetStr(get(self, a)); };
}
template <typename G>
TPSPropReader PS_ObjReader(G get) {
  return [get](TPSExec&, uintptr_t self, TPSCallArgs& a) { a.SetObj(uintptr_t(get(self, a))); };
}
template <typename G>
TPSPropReader PS_ArrayReader(G get) {
  return [get](TPSExec&, uintptr_t self, TPSCallArgs& a) { a.SetIntArray(get(self, a)); };
}
// Writers get the written value as an integer, a text or a truth value.
template <typename S>
TPSPropWriter PS_IntWriter(S set) {
  return [set](TPSExec&, uintptr_t self, TPSCallArgs& a, const TPSValue& v) {
    set(self, a, v.tag == TPSValue::Obj ? int64_t(v.obj) : v.i);
  };
}
template <typename S>
TPSPropWriter PS_StrWriter(S set) {
  return [set](TPSExec&, uintptr_t self, TPSCallArgs& a, const TPSValue& v) { set(self, a, v.s); };
}

// Registered for the game classes by the modules that carry them out.
void PS_ActorClassMembers(std::vector<classmember_t>& actor, std::vector<classmember_t>& actors);
