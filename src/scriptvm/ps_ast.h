// The checked syntax tree that the compiler front end gives the code
// generator. Every name is resolved, every expression carries its type, and
// implicit conversions are explicit Convert nodes, so the back end never
// looks a name up or decides a type.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scriptvm/ps_types.h"

struct TPSExpr;
struct TPSStmt;
struct TPSProc;
using TPSExprP = std::unique_ptr<TPSExpr>;
using TPSStmtP = std::unique_ptr<TPSStmt>;

// Position of a node in the compiled (preprocessed) text.
struct TPSPos {
  int pos = 0;  // 0-based offset
  int row = 1;  // 1-based
  int col = 1;  // 1-based
};

// A variable slot: a global of the program, or a slot of a procedure frame
// (parameters first, then Result for functions, then locals and hidden
// temporaries).
struct TPSVar {
  std::string name;  // as declared ("" for hidden temporaries)
  TPSType* type = nullptr;
  // The slot holds a reference to a variable (var/out parameter, or a with
  // statement's record target) rather than a value.
  bool byRef = false;
  TPSParamMode mode = TPSParamMode::Value;  // for parameters
  bool isParam = false;
  bool isResult = false;
  bool used = false;
  TPSPos declPos;
};

enum class TPSVarScope : uint8_t { Global, Local };

enum class TPSExprKind : uint8_t {
  Const,       // cval of type
  Var,         // scope/varIndex/depth: a global or a frame slot
  Field,       // sub[0] is a record; fieldIndex
  Index,       // sub[0] is a string (1-based), dynamic array (0-based), static
               // array (declared bounds) or open array (0-based); sub[1] the
               // index, already converted to the type IndexType gives
  Property,    // sub[0] the class value; cls/propIndex; sub[1..] the indexes
  Unary,       // op Neg or Not; sub[0]
  Binary,      // op; sub[0], sub[1] both of type `type` (for Shl/Shr the
               // count is sub[1] of an integer type); strings: Add concatenates
               // sets: Add union, Sub difference, Mul intersection;
               // Boolean And/Or evaluate sub[1] only when needed
  Compare,     // op Eq..Ge on sub[0], sub[1] of one operand type (sub[0]->type);
               // result Boolean. Sets: Le subset, Ge superset
  In,          // sub[0] ordinal member, sub[1] set; result Boolean
  SetCtor,     // members sub[i]; ranges as pairs flagged in rangeFlags
               // (rangeFlags[i] true: sub[i]..sub[i+1]); all of the set's
               // element type; result `type` (a Set)
  ArrayCtor,   // elements sub[i] for an open-array parameter (type OpenArray)
               // or an array-of-const parameter (type ArrayOfConst: each
               // element keeps its own type and becomes a tagged value)
  Call,        // script routine `proc`; args sub[i] (var/out args are l-values)
  HostCall,    // host or run-time library routine `reg`; args sub[i]
  MethodCall,  // class method: sub[0] the class value (absent for a
               // constructor: hasObject false); cls/methodIndex; args follow
  Intrinsic,   // built-in operation `intrinsic`; args sub[i]
  Convert,     // sub[0] converted to `type`
  Is,          // sub[0] class value is of class `cls`; Boolean
  As,          // sub[0] class value checked against class `cls`; type is cls
};

enum class TPSOp : uint8_t {
  None,
  Add, Sub, Mul, Divide /* '/' float */, IntDiv /* div */, Mod, And, Or, Xor, Shl, Shr,
  Neg, Not,
  Eq, Ne, Lt, Le, Gt, Ge,
};

// Operations the code generator carries out itself.
enum class TPSIntrinsic : uint8_t {
  Length,       // (string | dyn array | static array | open array): Integer
  SetLength,    // (var string | var dyn array, Integer)
  High,         // (array or string value) or via type (then folded to Const)
  Low,
  Inc,          // (var ordinal [, Integer])
  Dec,
  Ord,          // (ordinal): Integer (Int64 for Int64 operands)
  Chr,          // (Integer): Char
  Succ, Pred,   // (ordinal): same type
  Assigned,     // (class value): Boolean (not nil)
  Abs,          // (Integer/Int64/float): same type
  Sqr,          // (Integer/Int64/float): same type
  Round,        // (float): Int64, halves to even
  Trunc,        // (float): Int64, toward zero
  Exclude,      // (var set, member)
  Include,      // (var set, member)
  SizeOf,       // folded to Const by the front end; never reaches the back end
  StrCopyArray, // Copy(dynamic array, from, count): dynamic array
};

struct TPSExpr {
  TPSExprKind kind = TPSExprKind::Const;
  TPSType* type = nullptr;  // type of the value
  TPSPos pos;
  TPSOp op = TPSOp::None;
  std::vector<TPSExprP> sub;

  TPSConstValue cval;                  // Const
  TPSVarScope scope = TPSVarScope::Global;  // Var
  int varIndex = -1;                   // Var: global index or frame slot
  int depth = 0;                       // Var (Local): frames up from the current one
  int fieldIndex = -1;                 // Field
  const TPSClass* cls = nullptr;       // Property, MethodCall, Is, As
  int propIndex = -1;                  // Property: index in cls->properties
  int methodIndex = -1;                // MethodCall: index in cls->methods
  bool hasObject = true;               // MethodCall
  TPSProc* proc = nullptr;             // Call
  TPSRegProc* reg = nullptr;           // HostCall
  TPSIntrinsic intrinsic = TPSIntrinsic::Length;  // Intrinsic
  std::vector<bool> rangeFlags;        // SetCtor

  // Can be assigned to / passed as var (Var, Field and Index of such, or a
  // writable Property for assignment only).
  bool IsLValue() const;

  TPSExpr() = default;
  TPSExpr(TPSExpr&&) = default;
  TPSExpr& operator=(TPSExpr&&) = default;
  // Takes the tree apart without recursing, however deep it is.
  ~TPSExpr() {
    std::vector<TPSExprP> pending;
    for (TPSExprP& s : sub)
      if (s) pending.push_back(std::move(s));
    while (!pending.empty()) {
      TPSExprP e = std::move(pending.back());
      pending.pop_back();
      for (TPSExprP& s : e->sub)
        if (s) pending.push_back(std::move(s));
    }
  }
};

enum class TPSStmtKind : uint8_t {
  Empty,
  Assign,      // target (l-value or writable Property), value (converted)
  ExprStmt,    // a call whose result is dropped
  If,          // cond, then (body[0]), else (body[1], may be null)
  Case,        // cond (selector), branches, elseBody (may be null)
  For,         // target (Var of an ordinal), from, to, downTo, body[0]
  While,       // cond, body[0]
  Repeat,      // body[0] (a Compound), cond (until)
  Compound,    // body[i]
  With,        // withTemps: frame slots set from withInit before body[0]
  TryExcept,   // body[0] the guarded Compound, body[1] the handler Compound
  TryFinally,  // body[0] guarded, body[1] finally part
  Exit,        // leaves the routine; value (may be null) is stored in Result first
  Break,
  Continue,
  Goto,        // labelId
  Label,       // labelId; body[0] the statement after the label (may be Empty)
};

struct TPSCaseLabel {
  TPSConstValue low, high;  // low == high for a single value
};

struct TPSCaseBranch {
  std::vector<TPSCaseLabel> labels;
  TPSStmtP body;
};

struct TPSStmt {
  TPSStmtKind kind = TPSStmtKind::Empty;
  TPSPos pos;
  TPSExprP target, value, cond, from, to;
  bool downTo = false;
  std::vector<TPSStmtP> body;
  std::vector<TPSCaseBranch> branches;
  TPSStmtP elseBody;
  std::vector<int> withTemps;        // frame slots of the with targets
  std::vector<TPSExprP> withInit;    // values (class) or l-values (records, byRef slot)
  int labelId = -1;
};

// A script routine. The main block is a TPSProc too (no parameters; its
// locals are the hidden temporaries of its with statements).
struct TPSProc {
  std::string name;      // as declared
  std::string upperName;
  TPSSignature sig;
  TPSPos declPos;        // position of the routine's name in its heading
  TPSProc* parent = nullptr;  // enclosing routine for nested ones
  int level = 0;              // 0 top level (and main block), 1 nested, ...
  int index = -1;             // position in TPSProgram::procs
  std::vector<TPSVar> vars;   // params, then Result, then locals/temps
  int resultSlot = -1;        // slot of Result, -1 for procedures
  int labelCount = 0;         // labels are 0..labelCount-1
  TPSStmtP body;              // a Compound; null while only declared (forward)
  bool isForward = false;     // declared forward and not yet defined
  bool exported = false;      // top-level: callable by name from the host
  bool isExternal = false;    // library routine (ext), no body
  TPSExternalDecl ext;
  bool isMain = false;
};

// A global variable of the program: script globals and the host's class
// variables, in declaration order.
struct TPSGlobal {
  std::string name;
  TPSType* type = nullptr;
  bool hostDeclared = false;  // declared by the host as always used
  TPSPos declPos;
};

// The result of a successful compilation.
struct TPSProgram {
  std::vector<TPSType*> types;            // every type the program refers to
  std::vector<TPSGlobal> globals;
  std::vector<TPSProc*> procs;            // script routines, nested ones too
  TPSProc* main = nullptr;                // main block (empty body when the script has none)
  bool hasMainBlock = false;
  std::vector<TPSRegProc*> imports;       // host and library routines called, in first-use order
  std::vector<const TPSClass*> classes;   // host classes
};
