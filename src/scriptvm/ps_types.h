// Type model of the script language: base-type codes, types, constants,
// host classes and routine signatures. Shared by the compiler front end and
// the code generator / executor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Base-type codes as the type records of the executor carry them (saved
// games depend on these numbers).
enum TPSBaseType : uint8_t {
  btReturnAddress = 0,
  btU8 = 1,
  btS8 = 2,
  btU16 = 3,
  btS16 = 4,
  btU32 = 5,
  btS32 = 6,
  btSingle = 7,
  btDouble = 8,
  btExtended = 9,
  btString = 10,
  btRecord = 11,
  btArray = 12,
  btPointer = 13,
  btPChar = 14,
  btResourcePointer = 15,
  btVariant = 16,
  btS64 = 17,
  btChar = 18,
  btWideString = 19,
  btWideChar = 20,
  btProcPtr = 21,
  btStaticArray = 22,
  btSet = 23,
  btCurrency = 24,
  btClass = 25,
  btInterface = 26,
  btNotificationVariant = 27,
  btUnicodeString = 28,
};

// v wrapped to the width and signedness of an integer base type; other
// codes leave it as it is. Constant folding and the executor both use it,
// so compile-time and run-time arithmetic agree.
inline int64_t PS_WrapToBaseType(int64_t v, uint8_t b) {
  switch (b) {
    case btU8: case btChar: return int64_t(uint8_t(uint64_t(v)));
    case btS8: return int64_t(int8_t(uint8_t(uint64_t(v))));
    case btU16: case btWideChar: return int64_t(uint16_t(uint64_t(v)));
    case btS16: return int64_t(int16_t(uint16_t(uint64_t(v))));
    case btU32: return int64_t(uint32_t(uint64_t(v)));
    case btS32: return int64_t(int32_t(uint32_t(uint64_t(v))));
    default: return v;
  }
}

// What a type is to the compiler. Several kinds share one base code
// (Boolean and enumerations are btU8 at run time).
enum class TPSTypeKind : uint8_t {
  Integer,      // U8 S8 U16 S16 U32 S32 S64
  Float,        // Single Double Extended Currency
  Char,         // Char WideChar
  String,       // String WideString UnicodeString
  Boolean,      // False, True (btU8)
  Enum,         // script or host enumeration (btU8/btU16/btU32 by count)
  Record,
  DynArray,     // array of T (btArray)
  StaticArray,  // array[lo..hi] of T
  OpenArray,    // parameter type "array of T" (accepts dynamic and static arrays and [..])
  ArrayOfConst, // parameter type "array of const": tagged values
  Set,          // set of an ordinal type with values 0..255
  Class,        // host class value (an opaque handle; no script classes)
  Nil,          // type of the constant nil
  Void,         // no value (procedure result)
};

struct TPSType;
struct TPSClass;
class TPSPascalCompiler;

struct TPSField {
  std::string name;  // as declared
  TPSType* type = nullptr;
};

struct TPSType {
  TPSTypeKind kind = TPSTypeKind::Void;
  TPSBaseType base = btReturnAddress;
  std::string name;  // as declared ("Integer", "TActorArray"); may be empty
  int index = -1;    // position in TPSPascalCompiler::Types()

  // Record
  std::vector<TPSField> fields;
  // DynArray, StaticArray, OpenArray: element type
  TPSType* elem = nullptr;
  // StaticArray bounds (inclusive)
  int64_t low = 0, high = -1;
  // Set: the ordinal element type (Byte for integer sets); members 0..high
  // (high also serves sets), byte size high/8+1
  TPSType* setOf = nullptr;
  // Enum (and Boolean): names of the values, ordinal = position
  std::vector<std::string> enumNames;
  // Class
  TPSClass* cls = nullptr;

  bool IsOrdinal() const {
    return kind == TPSTypeKind::Integer || kind == TPSTypeKind::Char ||
           kind == TPSTypeKind::Boolean || kind == TPSTypeKind::Enum;
  }
  bool IsNumeric() const { return kind == TPSTypeKind::Integer || kind == TPSTypeKind::Float; }
  bool IsStringLike() const { return kind == TPSTypeKind::String || kind == TPSTypeKind::Char; }
  bool IsSigned() const { return base == btS8 || base == btS16 || base == btS32 || base == btS64; }
  // Ordinal range of the type (Integer, Char, Boolean, Enum).
  int64_t OrdLow() const;
  int64_t OrdHigh() const;
  // Static array element count.
  int64_t Length() const { return high >= low ? high - low + 1 : 0; }
  // Set: bytes the set occupies.
  int SetByteSize() const;
  // Set: highest member value.
  int SetHigh() const;
  // Values a variable of the type holds (records and static arrays count
  // their members); saturates at 2^40.
  int64_t Cells() const;
};

// Largest type the compiler and the loader accept, in cells.
inline constexpr int64_t kPSMaxTypeCells = int64_t(1) << 20;

// Upper-case (ASCII) copy.
std::string PS_UpperCase(const std::string& s);
bool PS_SameText(const std::string& a, const std::string& b);

// A compile-time constant. Ordinals (integers, chars, booleans, enums) are
// in i; floats in f; strings in s; sets in set (bit n = member n).
struct TPSConstValue {
  enum Kind : uint8_t { Int, Float, Str, Set, Nil } kind = Int;
  int64_t i = 0;
  long double f = 0;
  std::string s;
  std::vector<uint8_t> set;  // 32 bytes: members 0..255

  static TPSConstValue MakeInt(int64_t v) { TPSConstValue c; c.kind = Int; c.i = v; return c; }
  static TPSConstValue MakeFloat(long double v) { TPSConstValue c; c.kind = Float; c.f = v; return c; }
  static TPSConstValue MakeStr(std::string v) { TPSConstValue c; c.kind = Str; c.s = std::move(v); return c; }
  static TPSConstValue MakeNil() { TPSConstValue c; c.kind = Nil; return c; }
  static TPSConstValue MakeSet() { TPSConstValue c; c.kind = Set; c.set.assign(32, 0); return c; }
  bool SetHas(int v) const { return v >= 0 && v < 256 && !set.empty() && (set[v >> 3] >> (v & 7) & 1); }
  void SetAdd(int v) { if (set.empty()) set.assign(32, 0); if (v >= 0 && v < 256) set[v >> 3] |= uint8_t(1u << (v & 7)); }
};

// A named constant: declared by the host (value set by the caller) or by a
// script const section.
struct TPSConstant {
  std::string name;
  TPSType* type = nullptr;
  TPSConstValue value;
  void SetInt(int64_t v) { value = TPSConstValue::MakeInt(v); }
  void SetUInt(uint32_t v) { value = TPSConstValue::MakeInt(v); }
  void SetExtended(long double v) { value = TPSConstValue::MakeFloat(v); }
  void SetString(const std::string& v) { value = TPSConstValue::MakeStr(v); }
};

enum class TPSParamMode : uint8_t { Value = 0, Const = 1, Var = 2, Out = 3 };

struct TPSParam {
  std::string name;
  TPSType* type = nullptr;
  TPSParamMode mode = TPSParamMode::Value;
  bool ByRef() const { return mode == TPSParamMode::Var || mode == TPSParamMode::Out; }
};

struct TPSSignature {
  TPSType* result = nullptr;  // nullptr: a procedure
  std::vector<TPSParam> params;
};

// A routine the host (or the run-time library) carries out: declared from a
// declaration text, called by upper-case name.
struct TPSRegProc {
  std::string name;      // upper case
  std::string declName;  // as written in the declaration
  std::string decl;      // declaration text as given
  TPSSignature sig;
  bool builtin = false;  // carried out by the executor's own run-time library
  bool used = false;     // called by the compiled script
  int importIndex = -1;  // position in the program's import table once used
};

// External routine of a library ("name@library ..."), recorded by the
// external-declaration handler and resolved by the executor.
struct TPSExternalDecl {
  std::string routine;   // routine name in the library
  std::string library;   // library file name as written
  std::string callConv;  // "register", "stdcall", "cdecl", "pascal" (lower case)
  bool delayLoad = false;
  bool alteredSearchPath = false;
};

// A property of a host class.
struct TPSProperty {
  std::string name;                      // as declared
  TPSType* type = nullptr;               // value type
  std::vector<TPSType*> indexTypes;      // 0, 1 or 2 index types
  bool readOnly = false;
};

// A method of a host class. Constructors take no object and give a new
// class value.
struct TPSMethod {
  std::string name;  // as declared
  std::string decl;  // declaration text
  TPSSignature sig;
  bool isConstructor = false;
};

struct TPSClass {
  std::string name;    // as declared ("!TActor")
  TPSClass* parent = nullptr;
  TPSType* type = nullptr;  // the class type
  std::vector<TPSProperty> properties;
  std::vector<TPSMethod> methods;
  int defaultProperty = -1;  // index into properties, or -1
  int index = -1;            // position in TPSPascalCompiler::Classes()
  TPSPascalCompiler* owner = nullptr;

  // Declaration by the host. Each raises the compiler's error (and gives
  // false / nullptr) when the text does not declare. typeText: the value
  // type, then the index types ("!TActor LongWord").
  bool RegisterProperty(const std::string& name, const std::string& typeText, bool readOnly);
  TPSMethod* RegisterMethod(const std::string& decl);
  // The default property must be an indexed property of this class.
  bool SetDefaultProperty(const std::string& name);

  // Look-ups walk the parents; names without regard to case.
  const TPSProperty* FindProperty(const std::string& n, const TPSClass** owner = nullptr) const;
  const TPSMethod* FindMethod(const std::string& n, const TPSClass** owner = nullptr) const;
  const TPSProperty* DefaultProperty(const TPSClass** owner = nullptr) const;
  bool InheritsFrom(const TPSClass* other) const;
};
