#include "actordef/psi_globals.h"

#include "Base/d_pelkor_helpers.h"
#include "scripting/psi_compiler.h"

// ---- the script classes ----------------------------------------------------------

namespace {

// The wrapper objects behind the six script globals: each names its store.
struct TGlobalVariablesWrapper {
  TGlobalVariablesList* store;
};
TGlobalVariablesWrapper mapwrapper{&PS_MapVariables()}, worldwrapper{&PS_WorldVariables()};

enum varkind_t { vk_string, vk_integer, vk_float };

struct varclass_t {
  const char* name;      // for the compiler
  const char* global;    // the script global
  const char* typetext;  // of the property "value"
  varkind_t kind;
  TGlobalVariablesWrapper* wrapper;
};

const varclass_t varclasses[] = {
    {"!TMapStrings", "MapStrings", "string string", vk_string, &mapwrapper},
    {"!TWorldStrings", "WorldStrings", "string string", vk_string, &worldwrapper},
    {"!TMapIntegers", "MapIntegers", "integer string", vk_integer, &mapwrapper},
    {"!TWorldIntegers", "WorldIntegers", "integer string", vk_integer, &worldwrapper},
    {"!TMapFloats", "MapFloats", "single string", vk_float, &mapwrapper},
    {"!TWorldFloats", "WorldFloats", "single string", vk_float, &worldwrapper},
};

// A value handle names its wrapper; nil (an object the script left unset)
// names none and reads as empty.
TGlobalVariablesList* StoreOf(uintptr_t self) {
  return self ? reinterpret_cast<TGlobalVariablesWrapper*>(self)->store : nullptr;
}

}  // namespace

void PS_RegisterVariablesCompiler(TPSPascalCompiler& c) {
  TPSClass* obj = c.FindClass("!TOBJECT");
  for (const varclass_t& v : varclasses) {
    TPSClass* cls = c.AddClass(obj, v.name);
    if (!cls) continue;
    cls->RegisterMethod("Constructor Create");
    cls->RegisterProperty("value", v.typetext, false);
    cls->SetDefaultProperty("value");
    c.AddUsedVariable(v.global, cls->type);
  }
}

void PS_RegisterVariablesRuntime(TPSRuntimeClassImporter& importer) {
  for (const varclass_t& v : varclasses) {
    TPSRuntimeClass* rc = importer.Add(UpperCaseText(v.name));
    TGlobalVariablesWrapper* wrapper = v.wrapper;
    // Create gives the one wrapper of the class's store: the stores are
    // shared, and a script's Free never frees an engine object.
    rc->RegisterConstructor("Create", [wrapper](TPSExec&, TPSCallArgs&) { return uintptr_t(wrapper); });
    const varkind_t kind = v.kind;
    rc->RegisterPropertyHelper(
        "value",
        [kind](TPSExec&, uintptr_t self, TPSCallArgs& a) {
          TGlobalVariablesList* store = StoreOf(self);
          if (!store || a.Count() < 1) return;
          const std::string& name = a.Str(0);
          if (kind == vk_string) a.SetStr(store->GetString(name));
          else if (kind == vk_integer) a.SetInt(store->GetInteger(name));
          else a.SetFloat(store->GetFloat(name));
        },
        [kind](TPSExec&, uintptr_t self, TPSCallArgs& a, const TPSValue& value) {
          TGlobalVariablesList* store = StoreOf(self);
          if (!store || a.Count() < 1) return;
          const std::string& name = a.Str(0);
          if (kind == vk_string) store->SetString(name, value.s);
          else if (kind == vk_integer) store->SetInteger(name, int32_t(value.i));
          else store->SetFloat(name, float(value.tag == TPSValue::Int ? (long double)value.i : value.f));
        });
  }
}

void PS_LinkVariableGlobals(TPSExec& exec) {
  for (const varclass_t& v : varclasses) exec.SetClassVariable(v.global, uintptr_t(v.wrapper));
}
