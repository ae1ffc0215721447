// The executor of compiled scripts: loads a verified image, runs its main
// block and its routines, calls host routines through C++ thunks and host
// classes through the run-time class importer, and hands out the program's
// globals with their type records for saving and restoring.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "scriptvm/ps_image.h"

// A run-time value. Integers of every width (and chars, booleans,
// enumerations) are held in i, already wrapped to their type; floats in f;
// strings in s; a set's bytes in s; dynamic arrays share their elements
// (reference semantics); records and static arrays own theirs (value
// semantics); a host class value is an opaque handle.
struct TPSValue {
  enum Tag : uint8_t { None, Int, Float, Str, Arr, Agg, Set, Obj, Ref };
  Tag tag = None;
  uint8_t base = 0;  // base-type code of the value (array-of-const elements carry it)
  int64_t i = 0;
  long double f = 0;
  std::string s;
  std::shared_ptr<std::vector<TPSValue>> arr;  // Arr; null when empty
  std::vector<TPSValue> agg;                   // Agg
  uintptr_t obj = 0;                           // Obj
  // Ref (var parameters and with targets)
  TPSValue* ref = nullptr;
  int32_t charIndex = -1;  // a character of the string *ref (0-based)
  std::shared_ptr<void> keep;

  static TPSValue MakeInt(int64_t v, uint8_t b = 6) { TPSValue x; x.tag = Int; x.i = v; x.base = b; return x; }
  static TPSValue MakeFloat(long double v, uint8_t b = 9) { TPSValue x; x.tag = Float; x.f = v; x.base = b; return x; }
  static TPSValue MakeStr(std::string v) { TPSValue x; x.tag = Str; x.s = std::move(v); x.base = 10; return x; }
  static TPSValue MakeObj(uintptr_t o) { TPSValue x; x.tag = Obj; x.obj = o; x.base = 25; return x; }
};

// The default (zero) value of a type.
TPSValue PS_DefaultValue(const TPSType* t);
// Dynamic arrays of a variable: length, new length (elements kept, new ones
// zero), element.
int64_t PS_ArrayLength(const TPSValue& v);
void PS_SetArrayLength(TPSValue& v, const TPSType* arrayType, int64_t n);
TPSValue* PS_ArrayElement(TPSValue& v, int64_t i);

// The type record of a variable: the type itself (base code, name, record
// fields, element type, static bounds, set size).
using TPSTypeRec = TPSType;

class TPSExec;

// Arguments of a host routine, method or property accessor. Var and out
// arguments are the caller's variables; writing them changes the script's
// variables.
class TPSCallArgs {
 public:
  size_t Count() const { return args_.size(); }
  TPSValue& operator[](size_t i);
  int64_t Int(size_t i) { return (*this)[i].i; }
  long double Float(size_t i) { return (*this)[i].f; }
  const std::string& Str(size_t i) { return (*this)[i].s; }
  // The result (already the default value of the result type).
  TPSValue& Result() { return result_; }
  void SetInt(int64_t v) { result_.i = v; }
  void SetFloat(long double v) { result_.f = v; }
  void SetStr(std::string v) { result_.s = std::move(v); }
  void SetObj(uintptr_t o) { result_.obj = o; }
  // A dynamic-array result from integers (wrapped to the element type).
  void SetIntArray(const std::vector<int64_t>& v);
  // Declared types of the result (nullptr for procedures) and of a
  // parameter (nullptr for property indexes).
  const TPSType* ResultType() const { return resultType_; }
  const TPSType* ParamType(size_t i) const { return i < paramTypes_.size() ? paramTypes_[i] : nullptr; }
  std::vector<TPSValue>& Raw() { return args_; }

 private:
  friend class TPSExec;
  std::vector<TPSValue> args_;
  TPSValue result_;
  const TPSType* resultType_ = nullptr;
  std::vector<const TPSType*> paramTypes_;
};

using TPSHostProc = std::function<void(TPSExec&, TPSCallArgs&)>;
using TPSHostMethod = std::function<void(TPSExec&, uintptr_t self, TPSCallArgs&)>;
using TPSPropReader = std::function<void(TPSExec&, uintptr_t self, TPSCallArgs& indexes)>;  // sets Result()
using TPSPropWriter = std::function<void(TPSExec&, uintptr_t self, TPSCallArgs& indexes, const TPSValue& v)>;

// The run-time side of a host class: constructor, methods and property
// accessors by name (names without regard to case).
class TPSRuntimeClass {
 public:
  explicit TPSRuntimeClass(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  void RegisterConstructor(const std::string& name, std::function<uintptr_t(TPSExec&, TPSCallArgs&)> fn);
  void RegisterMethod(const std::string& name, TPSHostMethod fn);
  void RegisterPropertyHelper(const std::string& name, TPSPropReader read, TPSPropWriter write = nullptr);

  const std::function<uintptr_t(TPSExec&, TPSCallArgs&)>* FindConstructor(const std::string& upper) const;
  const TPSHostMethod* FindMethod(const std::string& upper) const;
  const TPSPropReader* FindReader(const std::string& upper) const;
  const TPSPropWriter* FindWriter(const std::string& upper) const;

 private:
  std::string name_;
  std::map<std::string, std::function<uintptr_t(TPSExec&, TPSCallArgs&)>> ctors_;
  std::map<std::string, TPSHostMethod> methods_;
  std::map<std::string, TPSPropReader> readers_;
  std::map<std::string, TPSPropWriter> writers_;
};

class TPSRuntimeClassImporter {
 public:
  // Adds (or gives the existing) run-time class of a script class name.
  TPSRuntimeClass* Add(const std::string& name);
  TPSRuntimeClass* Find(const std::string& name) const;

 private:
  std::map<std::string, std::unique_ptr<TPSRuntimeClass>> classes_;
};

enum class TPSExecErrorCode {
  None = 0,
  RuntimeError,      // RaiseException, generic
  DivisionByZero,
  OutOfRange,        // index or conversion out of range
  InvalidFloat,      // float error
  NilObject,         // member call on nil
  UnknownMember,     // a host class member without run-time side
  CallDepth,         // nested calls beyond the limit
  StepLimit,         // instruction budget used up
  Stopped,           // the host's stop check asked the run to end
  OutOfMemory,       // array or string beyond the limits
  HostError,         // an exception from a host routine
  InvalidProgram,    // an operation on values of the wrong kind
  ImportError,       // a routine the program imports is missing
  LoadError,         // the image could not be loaded
};

// The exception at the executor's boundary for calls by callable.
class TPSScriptException : public std::runtime_error {
 public:
  TPSScriptException(TPSExecErrorCode c, const std::string& m, int proc, int pos)
      : std::runtime_error(m), code(c), procNo(proc), position(pos) {}
  TPSExecErrorCode code;
  int procNo;
  int position;
};

// A script routine as a callable pair; Code() false when absent.
struct TPSCallable {
  TPSExec* exec = nullptr;
  int proc = -1;
  bool Code() const { return exec && proc >= 0; }
  explicit operator bool() const { return Code(); }
  // Runs the routine with up to four 32-bit arguments; a run-time error
  // raises TPSScriptException.
  void operator()(std::initializer_list<int32_t> args = {}) const;
};

class TPSExec {
 public:
  explicit TPSExec(TPSRuntimeClassImporter* importer = nullptr);
  ~TPSExec();
  TPSExec(const TPSExec&) = delete;
  TPSExec& operator=(const TPSExec&) = delete;

  // ---- options and limits
  bool allowNilObjectCalls = false;
  int maxCallDepth = 200;
  uint64_t maxSteps = 0;            // statements per outermost run; 0: no limit
  // When set, the statements are counted here instead of per run, and the
  // host clears the count: runs of several executors nested in one another
  // then share one budget.
  uint64_t* sharedSteps = nullptr;
  // Asked before a run and every 1024 statements of it; true ends the run
  // with the error Stopped, which no except block of the script catches.
  std::function<bool()> stopCheck;
  int64_t maxArrayLength = 1 << 24; // elements of one dynamic array
  size_t maxStringLength = size_t(1) << 26;
  size_t maxNativeStack = size_t(3) << 20;  // bytes of the thread's stack a run may use
  // Values (cells) that globals, live frames and one dynamic array may hold.
  int64_t maxHeapCells = int64_t(1) << 22;

  // ---- host routines by upper-case name (run-time library routines are
  // built in; a host routine of the same name takes precedence)
  void RegisterFunctionName(const std::string& name, TPSHostProc fn);
  // Typed registration (ps_thunk.h): the declaration of the routine in the
  // loaded program must match the C++ signature, else the load fails.
  template <typename R, typename... A>
  void RegisterFunction(const std::string& name, std::function<R(A...)> fn);
  template <typename R, typename... A>
  void RegisterFunction(const std::string& name, R (*fn)(A...));
  void RegisterFunctionKinds(const std::string& name, TPSHostProc fn, const std::string& kinds);
  // Library routines: asked for a thunk when a program is loaded (or at the
  // first call for delayed ones).
  std::function<bool(TPSExec&, const TPSProc&, TPSHostProc&)> OnResolveExternal;
  // "UnloadDll" and "DllGetLastError"
  std::function<void(TPSExec&, const std::string&)> OnUnloadDll;
  std::function<int32_t(TPSExec&)> OnDllGetLastError;
  // Forgets the resolved thunks of one library's routines (exact name), from
  // the last routine to the first; their next call resolves them again.
  void ClearExternals(const std::string& library);

  // ---- loading
  // Drops the old program first; a failed load leaves the executor empty.
  bool LoadData(const std::string& image);
  void Clear();
  bool HasProgram() const { return loaded_ != nullptr; }
  const TPSProgram* Program() const { return loaded_ ? &loaded_->program : nullptr; }

  // ---- running
  bool RunScript();  // the main block; false on a run-time error
  // A routine by index with 32-bit arguments; false on a run-time error.
  bool RunProc(int proc, const std::vector<int32_t>& args);
  bool RunProc(int proc, const int32_t* args, size_t count);
  // Exported routine by name (without regard to case), -1 when absent.
  int FindProc(const std::string& name) const;
  TPSCallable GetProcAsMethodN(const std::string& name);
  int ProcCount() const;
  const TPSProc* GetProcNo(int i) const;

  // ---- errors of the last run
  TPSExecErrorCode ExceptionCode() const { return errCode_; }
  const std::string& ExceptionString() const { return errText_; }
  int ExceptionProcNo() const { return errProc_; }
  int ExceptionPos() const { return errPos_; }
  static std::string ErrorText(TPSExecErrorCode code, const std::string& param);
  // "[Runtime Error] : <text> in <procedure number> at <position>"
  std::string RuntimeErrorMessage() const;
  const std::string& LoadErrorText() const { return loadError_; }

  // ---- globals
  int GlobalVarCount() const;
  TPSValue* GetGlobalVar(int i);
  const TPSTypeRec* GetGlobalType(int i) const;
  const std::string& GetGlobalName(int i) const;
  int FindGlobal(const std::string& name) const;
  // Sets a class-typed global; false when absent or not of a class type.
  bool SetClassVariable(const std::string& name, uintptr_t object);

  // The message of the exception being handled in an except block.
  std::string CurrentExceptionMessage() const;

  struct Impl;

 private:
  friend struct TPSCallable;
  template <typename F>
  bool Guard(F&& fn);
  bool LoadImageData(const std::string& image);
  TPSRuntimeClassImporter* importer_;
  std::map<std::string, TPSHostProc> host_;
  std::map<std::string, std::string> hostKinds_;
  std::unique_ptr<TPSLoadedProgram> loaded_;
  std::vector<TPSValue> globals_;
  std::unique_ptr<Impl> impl_;
  TPSExecErrorCode errCode_ = TPSExecErrorCode::None;
  std::string errText_, loadError_, exceptMessage_;
  int errProc_ = -1, errPos_ = 0;
};
