/*
 * Runs a loaded script by walking its tree of statements and expressions directly. A load checks
 * the image and binds its imports before a run is possible; RunScript and RunProc then go through
 * Guard, which catches a failure and records it as the executor's error. Below that, ExecStmt
 * passes control outcomes upward as Flow values, Eval and EvalInt compute values, and LRef finds
 * the storage an assignment or a var parameter needs. Calls to routines share one argument stack
 * and end in Enter for script code or HostInvoke for host code. Failures travel as thrown RtErr
 * values until a script handler or Guard takes them.
 */
#include "scriptvm/ps_exec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scriptvm/ps_rtl.h"

using K = TPSExprKind;
using TK = TPSTypeKind;
using EC = TPSExecErrorCode;

namespace {

// The failure that travels inside the interpreter. It does not derive from std::exception, so the
// handlers for host exceptions do not swallow it; Guard turns it into the executor's error fields,
// and a script's try..except can take it for codes that are not limits.
struct RtErr {
  EC code;
  std::string msg;
};

[[noreturn]] void Fail(EC c, const std::string& m) { throw RtErr{c, m}; }

// An integer operator on two operands held as 64-bit patterns, with Pascal's
// rules: wrapping, div toward zero, shifts counted modulo the width. `base`
// is the result's base type (unsigned division for LongWord, 64-bit shifts
// for Int64); the caller wraps the result to it.
uint64_t IntBinaryOp(TPSOp op, uint64_t x, uint64_t y, uint8_t base) {
  // Types narrower than 32 bits also shift as 32-bit values; the caller's wrap then cuts the
  // result to the type.
  const bool wide = base == btS64;
  switch (op) {
    case TPSOp::Add: return x + y;
    case TPSOp::Sub: return x - y;
    case TPSOp::Mul: return x * y;
    case TPSOp::IntDiv: case TPSOp::Mod: {
      if (y == 0) Fail(EC::DivisionByZero, "Division by zero");
      if (base == btU32) return op == TPSOp::IntDiv ? x / y : x % y;
      // Signed division in C++ truncates toward zero, which gives div and mod as wanted: -7 div 2
      // is -3 and -7 mod 2 is -1.
      const int64_t sx = int64_t(x), sy = int64_t(y);
      // This quotient does not fit in 64 bits and the C++ division would be undefined, so the
      // wrapped answer is given directly: the dividend itself, with remainder 0.
      if (sx == INT64_MIN && sy == -1) return op == TPSOp::IntDiv ? x : 0;
      return uint64_t(op == TPSOp::IntDiv ? sx / sy : sx % sy);
    }
    case TPSOp::And: return x & y;
    case TPSOp::Or: return x | y;
    case TPSOp::Xor: return x ^ y;
    // The count is masked first because C++ leaves a shift by the full width or more undefined.
    // For a 32-bit type, 1 shl 33 masks the count to 1 and gives 2.
    case TPSOp::Shl: return wide ? x << (y & 63) : uint64_t(uint32_t(x) << (y & 31));
    // The cast to 32 bits drops the sign extension of a negative operand, so zeros come in from
    // the left: -1 shr 1 becomes 0xFFFFFFFF >> 1, which is 2147483647.
    case TPSOp::Shr: return wide ? x >> (y & 63) : uint64_t(uint32_t(x) >> (y & 31));
    default: Fail(EC::InvalidProgram, "bad integer operation");
  }
}


// Cuts an intermediate result to the precision of its declared type, since the arithmetic itself
// runs in long double. Currency keeps four decimals: 2.34567 is scaled to 23456.7, rounded to
// 23457 and stored as 2.3457. Types other than the three tested keep full precision.
long double RoundFloat(long double f, uint8_t b) {
  if (b == btSingle) return (float)f;
  if (b == btDouble) return (double)f;
  if (b == btCurrency) return std::nearbyint(f * 10000.0L) / 10000.0L;
  return f;
}

// Tells which types are held as a plain integer in TPSValue::i. The integer fast path and the
// argument check of RunProc both rest on this test, so a kind added here must really use that
// representation.
bool IsIntKind(const TPSType* t) {
  return t->kind == TK::Integer || t->kind == TK::Char || t->kind == TK::Boolean || t->kind == TK::Enum;
}

// How a statement ended, handed from ExecStmt to the statement around it until one of them
// consumes it. Goto carries no target of its own: the label being looked for is in
// Impl::pendingLabel and must be set before the value is returned.
enum class Flow { Normal, Break, Continue, Exit, Goto };

// A place that can be read or written: a whole value, or one character of a string when ci is not
// negative. A character has no TPSValue of its own, which is why Read and Store treat that case
// apart.
struct Loc {
  TPSValue* p = nullptr;
  int ci = -1;  // character of p->s
  // Shares ownership of the dynamic array p points into, so that the element outlives a SetLength
  // that gives the array variable new storage while this place is still in use.
  std::shared_ptr<void> keep;
};

// The slots of a running routine are the first `count` values of a vector of
// the executor's frame pool, one per call depth; the values stay from call to
// call, cleaned when the routine ends (see CleanSlot).
struct Frame {
  // The routine this frame belongs to; Enter compares it with the parent of a nested routine to
  // find the right enclosing frame.
  TPSProc* proc;
  TPSValue* slots;
  size_t count;
  // Frame of the routine this one is declared in, not of its caller; null at the outermost level.
  // VarLoc follows it to reach the variables of enclosing routines.
  Frame* link;
};

// Gives a slot back the state of a new value, freeing what it held, without
// building a value anew.
void CleanSlot(TPSValue& v) {
  // A slot tagged None accepts a value of another kind in Store, and DefaultSlot counts on the
  // fields below being cleared.
  v.tag = TPSValue::None;
  v.base = 0;
  v.i = 0;
  v.f = 0;
  // Short buffers are kept for the next call at this depth, while a string with room for more than
  // 64 characters gives its memory back, so one large string does not stay pinned in the frame
  // pool.
  if (v.s.capacity() > 64) std::string().swap(v.s);
  else v.s.clear();
  if (v.arr) v.arr.reset();
  if (v.agg.capacity()) std::vector<TPSValue>().swap(v.agg);
  v.obj = 0;
  v.ref = nullptr;
  v.charIndex = -1;
  if (v.keep) v.keep.reset();
}

// A clean slot made the default value of a type: scalars in place, others
// built.
void DefaultSlot(TPSValue& v, const TPSType* t) {
  // Only tag and base are set for scalars, strings and class values, because a clean slot already
  // holds zero, an empty string and nil. Calling this on a used slot would leave its old contents
  // as the default.
  if (!t) return;
  switch (t->kind) {
    case TK::Integer: case TK::Char: case TK::Boolean: case TK::Enum: v.tag = TPSValue::Int; break;
    case TK::Float: v.tag = TPSValue::Float; break;
    case TK::String: v.tag = TPSValue::Str; break;
    case TK::Class: case TK::Nil: v.tag = TPSValue::Obj; break;
    default: v = PS_DefaultValue(t); return;
  }
  v.base = t->base;
}

}  // namespace

// ---------------------------------------------------------------- values

TPSValue PS_DefaultValue(const TPSType* t) {
  // The tag chosen here is also the template that Normalize checks host results against, and Store
  // refuses a value whose tag differs from that of its target. A new type kind therefore needs its
  // representation settled here first.
  TPSValue v;
  if (!t) return v;
  v.base = t->base;
  switch (t->kind) {
    case TK::Integer: case TK::Char: case TK::Boolean: case TK::Enum: v.tag = TPSValue::Int; break;
    case TK::Float: v.tag = TPSValue::Float; break;
    case TK::String: v.tag = TPSValue::Str; break;
    // A dynamic array of length zero has no storage: arr stays null, and the other array code
    // reads null as empty.
    case TK::DynArray: case TK::OpenArray: case TK::ArrayOfConst: v.tag = TPSValue::Arr; break;
    case TK::Record:
      v.tag = TPSValue::Agg;
      v.agg.reserve(t->fields.size());
      for (auto& f : t->fields) v.agg.push_back(PS_DefaultValue(f.type));
      break;
    case TK::StaticArray: {
      v.tag = TPSValue::Agg;
      // One element is built and then copied, so the type tree below the element is walked once
      // however long the array is.
      TPSValue e = PS_DefaultValue(t->elem);
      v.agg.assign(size_t(t->Length()), e);
      break;
    }
    case TK::Set:
      v.tag = TPSValue::Set;
      // A set is a string of bytes used as a bit map, with member m in bit m & 7 of byte m >> 3;
      // all zero means empty.
      v.s.assign(size_t(t->SetByteSize()), '\0');
      break;
    case TK::Class: case TK::Nil: v.tag = TPSValue::Obj; break;
    case TK::Void: break;
  }
  return v;
}

// Gives the number of elements, not the highest index. A dynamic array without storage, and a
// value that is no array, count as 0.
int64_t PS_ArrayLength(const TPSValue& v) {
  if (v.tag == TPSValue::Arr) return v.arr ? int64_t(v.arr->size()) : 0;
  if (v.tag == TPSValue::Agg) return int64_t(v.agg.size());
  return 0;
}

// Moves the array to new storage instead of resizing the old one. Values that share the old
// storage keep their length and contents, and element references that hold it stay usable.
// Elements up to the shorter of the two lengths are copied, the rest get the element type's
// default, and a negative length is taken as 0.
void PS_SetArrayLength(TPSValue& v, const TPSType* t, int64_t n) {
  if (n < 0) n = 0;
  auto nv = std::make_shared<std::vector<TPSValue>>();
  size_t keep = v.arr ? std::min(v.arr->size(), size_t(n)) : 0;
  nv->reserve(size_t(n));
  for (size_t i = 0; i < keep; i++) nv->push_back((*v.arr)[i]);
  TPSValue d = PS_DefaultValue(t ? t->elem : nullptr);
  while (nv->size() < size_t(n)) nv->push_back(d);
  v.tag = TPSValue::Arr;
  // Length zero is stored as null, the same form a new array variable has.
  v.arr = n ? nv : nullptr;
}

// Takes a zero-based position, also for a static array whose declared low bound is another number,
// and gives null when the position is outside or the value is no array. The pointer into a dynamic
// array lasts only as long as that storage does.
TPSValue* PS_ArrayElement(TPSValue& v, int64_t i) {
  if (v.tag == TPSValue::Arr && v.arr && i >= 0 && i < int64_t(v.arr->size())) return &(*v.arr)[size_t(i)];
  if (v.tag == TPSValue::Agg && i >= 0 && i < int64_t(v.agg.size())) return &v.agg[size_t(i)];
  return nullptr;
}

// Wraps the numbers to the element type of the declared result, or keeps 64 bits when that type is
// not known. For an empty list the storage stays null, and the loop that would use it then has no
// turns.
void TPSCallArgs::SetIntArray(const std::vector<int64_t>& v) {
  const TPSType* el = resultType_ ? resultType_->elem : nullptr;
  uint8_t b = el ? uint8_t(el->base) : uint8_t(btS64);
  result_.tag = TPSValue::Arr;
  result_.arr = v.empty() ? nullptr : std::make_shared<std::vector<TPSValue>>();
  for (int64_t x : v) result_.arr->push_back(TPSValue::MakeInt(PS_WrapToBaseType(x, b), b));
}

// Follows a reference to the script's variable, so a host routine reads a var parameter and writes
// it through the same expression. Reading past the arguments raises a script error instead of
// touching foreign memory.
TPSValue& TPSCallArgs::operator[](size_t i) {
  if (i >= args_.size()) throw RtErr{EC::InvalidProgram, "argument index out of range"};
  TPSValue& v = args_[i];
  if (v.tag == TPSValue::Ref && v.ref) return *v.ref;
  return v;
}

// ---------------------------------------------------------------- classes

void TPSRuntimeClass::RegisterConstructor(const std::string& n, std::function<uintptr_t(TPSExec&, TPSCallArgs&)> fn) {
  // Names are kept in upper case because Pascal ignores case. The Find methods do not convert, so
  // callers must pass a name that is already in upper case. Registering a name again replaces the
  // earlier routine.
  ctors_[PS_UpperCase(n)] = std::move(fn);
}
void TPSRuntimeClass::RegisterMethod(const std::string& n, TPSHostMethod fn) { methods_[PS_UpperCase(n)] = std::move(fn); }
// An empty reader or writer is not stored, so it leaves one registered earlier in place, and a
// lookup for it reports the member as missing.
void TPSRuntimeClass::RegisterPropertyHelper(const std::string& n, TPSPropReader r, TPSPropWriter w) {
  if (r) readers_[PS_UpperCase(n)] = std::move(r);
  if (w) writers_[PS_UpperCase(n)] = std::move(w);
}
const std::function<uintptr_t(TPSExec&, TPSCallArgs&)>* TPSRuntimeClass::FindConstructor(const std::string& u) const {
  auto it = ctors_.find(u);
  return it == ctors_.end() ? nullptr : &it->second;
}
const TPSHostMethod* TPSRuntimeClass::FindMethod(const std::string& u) const {
  auto it = methods_.find(u);
  return it == methods_.end() ? nullptr : &it->second;
}
const TPSPropReader* TPSRuntimeClass::FindReader(const std::string& u) const {
  auto it = readers_.find(u);
  return it == readers_.end() ? nullptr : &it->second;
}
const TPSPropWriter* TPSRuntimeClass::FindWriter(const std::string& u) const {
  auto it = writers_.find(u);
  return it == writers_.end() ? nullptr : &it->second;
}

// Adding a name twice gives the same class object, so its members can be registered in several
// steps. The object is held by pointer and does not move when further classes are added.
TPSRuntimeClass* TPSRuntimeClassImporter::Add(const std::string& name) {
  std::string u = PS_UpperCase(name);
  auto& slot = classes_[u];
  if (!slot) slot = std::make_unique<TPSRuntimeClass>(u);
  return slot.get();
}

TPSRuntimeClass* TPSRuntimeClassImporter::Find(const std::string& name) const {
  auto it = classes_.find(PS_UpperCase(name));
  return it == classes_.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------- interpreter

struct TPSExec::Impl {
  TPSExec& x;
  explicit Impl(TPSExec& e) : x(e) {}
  // Host routines in the order of the program's import list; a call finds its routine by
  // importIndex, so the order must not change after loading.
  std::vector<TPSHostProc> imports;
  // An empty entry is a library routine that is not bound yet; CallExternal fills it on the first
  // call.
  std::vector<TPSHostProc> externals;  // per routine index
  int depth = 0;
  // Statements run since the outermost entry. It stands idle when sharedSteps points to a counter
  // outside, which then carries the budget instead.
  uint64_t steps = 0;
  uint32_t sincecheck = 0;  // statements since the stop check was last asked
  // Number of Guard calls in progress, above 1 when a host routine calls back into the script.
  // Loading and clearing are refused while it is not zero.
  int running = 0;
  // Routine and source position of the latest statement, with -1 for the main program. After a
  // failure they still name the statement that failed, which is what Guard reports.
  int curProc = -1;
  int curPos = 0;
  // Target of a jump under way, meaningful while Flow::Goto is being passed up; -1 when there is
  // none.
  int pendingLabel = -1;
  // Messages of the except blocks now running, innermost last.
  std::vector<std::string> exceptStack;
  // Address of the native stack at the outermost entry; 0 before the first run, which switches the
  // stack check off.
  uintptr_t stackBase = 0;
  int64_t cells = 0;                // globals and live frames
  std::vector<int64_t> frameCells;  // per routine
  // Reused from call to call, so that a call allocates nothing once the
  // executor has run at that depth: the slots of the routine running at
  // each depth (stable addresses: references to a caller's variables point
  // into them), the arguments being gathered for calls (a stack: a call in
  // an argument pushes above its caller's arguments and pops them again),
  // and the argument records of host calls, one per nesting of host calls.
  std::vector<std::unique_ptr<std::vector<TPSValue>>> framePool;
  std::vector<TPSValue> argStack;
  std::vector<std::unique_ptr<TPSCallArgs>> hostArgsPool;
  size_t hostDepth = 0;

  // Pops the arguments pushed since `base` when the call ends, also when it
  // fails.
  struct ArgScope {
    // A reference, not a pointer to the elements: pushing more arguments may move the storage, so
    // the start is remembered as an index.
    std::vector<TPSValue>& stack;
    size_t base;
    ~ArgScope() { stack.resize(base); }
  };

  // Measures how far the native stack has grown down since Guard entered, because deeply nested
  // expressions and statements recurse here without making a script call. It ends the script with
  // an error before the process runs out of stack.
  void StackCheck() {
    uintptr_t here = uintptr_t(__builtin_frame_address(0));
    if (stackBase && stackBase > here && stackBase - here > x.maxNativeStack)
      Fail(EC::CallDepth, "Script nested too deep");
  }

  // Charges one statement to the budget and notes where the script is. Loops call it again for
  // each further turn, since a loop with no body would otherwise run without being counted or
  // stopped.
  void Step(const TPSStmt* s, const TPSProc* p) {
    curPos = s->pos.pos;
    curProc = p->isMain ? -1 : p->index;
    uint64_t& count = x.sharedSteps ? *x.sharedSteps : steps;
    ++count;
    // A limit of 0 means none. With a limit of 100, statement 100 still runs and statement 101
    // fails.
    if (x.maxSteps && count > x.maxSteps) Fail(EC::StepLimit, "Script ran too long");
    // The host is asked once in 1024 statements, as the call may cost far more than a statement;
    // Guard asks once more before a run begins.
    if (x.stopCheck && (++sincecheck & 1023) == 0 && x.stopCheck()) Fail(EC::Stopped, "Script stopped");
  }

  // ---- locations
  Loc VarLoc(const TPSExpr* e, Frame* f) {
    // Finds the storage of a variable. Indices come from the image, so they are checked against
    // the real sizes before use.
    Loc l;
    if (e->scope == TPSVarScope::Global) {
      if (e->varIndex < 0 || size_t(e->varIndex) >= x.globals_.size()) Fail(EC::InvalidProgram, "bad global");
      l.p = &x.globals_[size_t(e->varIndex)];
      return l;
    }
    Frame* q = f;
    // depth counts how many routines outward the variable was declared: 0 is the running routine,
    // 1 the one it is nested in.
    for (int d = 0; d < e->depth && q; d++) q = q->link;
    if (!q || e->varIndex < 0 || size_t(e->varIndex) >= q->count) Fail(EC::InvalidProgram, "bad frame slot");
    TPSValue* v = &q->slots[size_t(e->varIndex)];
    // The slot of a var parameter or a by-reference with holds a reference. It is resolved here,
    // so the rest of the interpreter works on the variable itself and does not see the Ref value.
    if (v->tag == TPSValue::Ref) {
      if (!v->ref) Fail(EC::InvalidProgram, "unset reference");
      l.p = v->ref;
      l.ci = v->charIndex;
      l.keep = v->keep;
      return l;
    }
    l.p = v;
    return l;
  }

  // Gives the place an expression names, working from the innermost variable outward: for a[2].b
  // it finds a, then element 2, then field b. The keep pointer picked up at an array element is
  // carried along to its fields.
  Loc LRef(const TPSExpr* e, Frame* f) {
    switch (e->kind) {
      case K::Var: return VarLoc(e, f);
      case K::Field: {
        Loc b = LRef(e->sub[0].get(), f);
        if (b.ci >= 0 || b.p->tag != TPSValue::Agg || e->fieldIndex < 0 || size_t(e->fieldIndex) >= b.p->agg.size())
          Fail(EC::InvalidProgram, "bad field");
        // Only the pointer moves; keep stays, since a field lives inside the same array storage as
        // its record.
        b.p = &b.p->agg[size_t(e->fieldIndex)];
        return b;
      }
      case K::Index: {
        Loc b = LRef(e->sub[0].get(), f);
        int64_t i = Int(Eval(e->sub[1].get(), f));
        return IndexLoc(b, e->sub[0]->type, i);
      }
      default: Fail(EC::InvalidProgram, "not a variable");
    }
  }

  // Applies one index to a place already found. The type decides the counting: strings start at 1,
  // dynamic arrays at 0 and static arrays at their declared low bound. An index outside is an
  // error the script can catch.
  Loc IndexLoc(Loc b, const TPSType* t, int64_t i) {
    if (b.ci >= 0) Fail(EC::InvalidProgram, "bad index");
    TPSValue* v = b.p;
    if (t->kind == TK::String) {
      if (v->tag != TPSValue::Str) Fail(EC::InvalidProgram, "bad string");
      if (i < 1 || i > int64_t(v->s.size())) Fail(EC::OutOfRange, "Index out of range: " + std::to_string(i));
      // Character 1 of the script is byte 0 of the string.
      b.ci = int(i - 1);
      return b;
    }
    if (v->tag == TPSValue::Arr) {
      if (!v->arr || i < 0 || i >= int64_t(v->arr->size()))
        Fail(EC::OutOfRange, "Index out of range: " + std::to_string(i));
      b.keep = v->arr;
      b.p = &(*v->arr)[size_t(i)];
      return b;
    }
    if (v->tag == TPSValue::Agg) {
      // For array[5..9], index 7 gives position 2. Inline elements seen through another array
      // type, such as an open array, are counted from 0 and need no shift.
      int64_t k = t->kind == TK::StaticArray ? i - t->low : i;
      if (k < 0 || k >= int64_t(v->agg.size())) Fail(EC::OutOfRange, "Index out of range: " + std::to_string(i));
      b.p = &v->agg[size_t(k)];
      return b;
    }
    Fail(EC::InvalidProgram, "bad array");
  }

  // Copies the value out of a place. A character is checked against the string again, because the
  // string may have become shorter since the place was found.
  TPSValue Read(const Loc& l) {
    if (l.ci >= 0) {
      if (l.p->tag != TPSValue::Str || size_t(l.ci) >= l.p->s.size())
        Fail(EC::OutOfRange, "Index out of range: " + std::to_string(l.ci + 1));
      return TPSValue::MakeInt(uint8_t(l.p->s[size_t(l.ci)]), btChar);
    }
    return *l.p;
  }

  void Store(const Loc& l, TPSValue v) {
    if (l.ci >= 0) {
      if (l.p->tag != TPSValue::Str || size_t(l.ci) >= l.p->s.size())
        Fail(EC::OutOfRange, "Index out of range: " + std::to_string(l.ci + 1));
      l.p->s[size_t(l.ci)] = char(uint8_t(Int(v)));
      return;
    }
    // A variable keeps the kind its type gave it. Values are not converted here, so conversion has
    // to happen before Store; a None slot has no kind yet and takes what comes.
    if (l.p->tag != v.tag && l.p->tag != TPSValue::None) Fail(EC::InvalidProgram, "assignment of another kind");
    // Fields and static elements are addressed by position, so a record or static array of another
    // size would break the positions of the target.
    if (l.p->tag == TPSValue::Agg && l.p->agg.size() != v.agg.size()) Fail(EC::InvalidProgram, "assignment of another size");
    *l.p = std::move(v);
  }

  // Integers are not taken from other kinds, so a tree whose types do not agree ends as an error
  // instead of yielding whatever i happens to hold.
  static int64_t Int(const TPSValue& v) {
    if (v.tag != TPSValue::Int) Fail(EC::InvalidProgram, "integer expected");
    return v.i;
  }
  static long double Flt(const TPSValue& v) {
    if (v.tag == TPSValue::Float) return v.f;
    if (v.tag == TPSValue::Int) return (long double)v.i;
    Fail(EC::InvalidProgram, "float expected");
  }
  // Returns a reference into v, so v has to outlive its use.
  static const std::string& StrOf(const TPSValue& v) {
    if (v.tag != TPSValue::Str) Fail(EC::InvalidProgram, "string expected");
    return v.s;
  }

  // Called with the final length before the string is built, so the memory is not requested first.
  void CheckString(size_t n) {
    if (n > x.maxStringLength) Fail(EC::OutOfMemory, "String too long");
  }

  // Carries out a conversion the program spells out as a Convert node, building a fresh value that
  // holds nothing but the fields of the new kind.
  TPSValue ConvertTo(TPSValue v, const TPSType* to) {
    TPSValue r;
    r.base = to->base;
    switch (to->kind) {
      case TK::Integer: case TK::Char: case TK::Boolean: case TK::Enum:
        r.tag = TPSValue::Int;
        // A string of one character converts to its code, so 'A' gives 65. A string of another
        // length reaches Int and fails there.
        if (v.tag == TPSValue::Str && v.s.size() == 1) r.i = uint8_t(v.s[0]);
        else r.i = Int(v);
        if (to->kind != TK::Enum && to->kind != TK::Boolean) r.i = PS_WrapToBaseType(r.i, to->base);
        return r;
      case TK::Float:
        r.tag = TPSValue::Float;
        r.f = RoundFloat(Flt(v), to->base);
        return r;
      case TK::String:
        r.tag = TPSValue::Str;
        if (v.tag == TPSValue::Int) r.s = std::string(1, char(uint8_t(v.i)));
        else r.s = StrOf(v);
        return r;
      case TK::Set: {
        if (v.tag != TPSValue::Set) Fail(EC::InvalidProgram, "set expected");
        r.tag = TPSValue::Set;
        r.s = v.s;
        // Sets of different size share the bit layout from bit 0, so padding with zeros or cutting
        // the end is the whole conversion.
        r.s.resize(size_t(to->SetByteSize()), '\0');
        return r;
      }
      case TK::Class: case TK::Nil:
        if (v.tag != TPSValue::Obj) Fail(EC::InvalidProgram, "class value expected");
        r.tag = TPSValue::Obj;
        r.obj = v.obj;
        return r;
      default:
        if (v.tag == TPSValue::Arr && (to->kind == TK::DynArray || to->kind == TK::OpenArray)) return v;
        if (v.tag == TPSValue::Agg && (to->kind == TK::Record || to->kind == TK::StaticArray)) return v;
        Fail(EC::InvalidProgram, "bad conversion");
    }
  }

  // A value of the right kind for a type (results from hosts).
  TPSValue Normalize(TPSValue v, const TPSType* t, const std::string& who) {
    // A default value of the declared type serves as the pattern for tag, set size and record
    // size. Host code can hand back a wrong kind, and this stops it before script code relies on
    // it; an integer where a float is declared is the one mismatch accepted.
    TPSValue d = PS_DefaultValue(t);
    if (v.tag != d.tag && !(d.tag == TPSValue::Float && v.tag == TPSValue::Int))
      Fail(EC::HostError, who + " gave a value of the wrong kind");
    if (d.tag == TPSValue::Int && t->kind == TK::Integer) v.i = PS_WrapToBaseType(v.i, t->base);
    // Flt looks at the tag to know which field holds the number, so the tag is changed only after
    // the value has been read.
    if (d.tag == TPSValue::Float) { v.f = RoundFloat(Flt(v), t->base); v.tag = TPSValue::Float; }
    if (d.tag == TPSValue::Set) v.s.resize(d.s.size(), '\0');
    if (d.tag == TPSValue::Agg && v.agg.size() != d.agg.size()) Fail(EC::HostError, who + " gave a value of the wrong size");
    v.base = t->base;
    return v;
  }

  // ---- integer fast path: ordinal-typed expressions without building values
  static bool IntTyped(const TPSExpr* e) { return IsIntKind(e->type); }

  // Computes an ordinal expression as a bare int64_t, sparing the building of a TPSValue at each
  // step. Cases it does not handle leave the switch and go to Eval. Eval sends Binary and Compare
  // back here only when both operands are ordinal, the same test that is made here, so the two can
  // not call each other without end.
  int64_t EvalInt(const TPSExpr* e, Frame* f) {
    switch (e->kind) {
      case K::Const:
        if (e->cval.kind == TPSConstValue::Int) return e->cval.i;
        break;
      case K::Var: {
        Loc l = VarLoc(e, f);
        if (l.ci < 0) {
          if (l.p->tag != TPSValue::Int) Fail(EC::InvalidProgram, "integer expected");
          return l.p->i;
        }
        return Int(Read(l));
      }
      case K::Binary: {
        const TPSType* t = e->type;
        if (!IntTyped(e->sub[0].get()) || !IntTyped(e->sub[1].get())) break;
        if (t->kind == TK::Boolean && (e->op == TPSOp::And || e->op == TPSOp::Or)) {
          int64_t a = EvalInt(e->sub[0].get(), f);
          // The right operand is not evaluated once the left one decides the result, so a test
          // such as (i < n) and (a[i] = 0) does not index past the end. BinaryOp keeps the same
          // rule.
          if (e->op == TPSOp::And && !a) return 0;
          if (e->op == TPSOp::Or && a) return 1;
          return EvalInt(e->sub[1].get(), f) ? 1 : 0;
        }
        uint64_t x1 = uint64_t(EvalInt(e->sub[0].get(), f));
        uint64_t y1 = uint64_t(EvalInt(e->sub[1].get(), f));
        const uint64_t z = IntBinaryOp(e->op, x1, y1, t->base);
        // A Boolean result is cut to 0 or 1 rather than wrapped to the width of its base type.
        if (t->kind == TK::Boolean) return int64_t(z & 1);
        return PS_WrapToBaseType(int64_t(z), t->base);
      }
      case K::Compare: {
        if (!IntTyped(e->sub[0].get()) || !IntTyped(e->sub[1].get())) break;
        int64_t a = EvalInt(e->sub[0].get(), f), b = EvalInt(e->sub[1].get(), f);
        switch (e->op) {
          case TPSOp::Eq: return a == b;
          case TPSOp::Ne: return a != b;
          case TPSOp::Lt: return a < b;
          case TPSOp::Le: return a <= b;
          case TPSOp::Gt: return a > b;
          case TPSOp::Ge: return a >= b;
          default: Fail(EC::InvalidProgram, "bad comparison");
        }
      }
      case K::Convert:
        // Handles just the targets that need wrapping; conversions to Char, Boolean or Enum take
        // the general path through ConvertTo.
        if (IntTyped(e->sub[0].get()) && e->type->kind == TK::Integer) return PS_WrapToBaseType(EvalInt(e->sub[0].get(), f), e->type->base);
        break;
      default: break;
    }
    return Int(Eval(e, f));
  }

  // ---- expressions
  TPSValue Eval(const TPSExpr* e, Frame* f) {
    StackCheck();
    switch (e->kind) {
      case K::Const: {
        const TPSConstValue& c = e->cval;
        TPSValue v;
        v.base = e->type->base;
        switch (c.kind) {
          case TPSConstValue::Int:
            // A whole number written where a float is expected takes the float form at once, so
            // later steps find the tag that fits the type.
            if (e->type->kind == TK::Float) { v.tag = TPSValue::Float; v.f = (long double)c.i; }
            else { v.tag = TPSValue::Int; v.i = c.i; }
            break;
          case TPSConstValue::Float: v.tag = TPSValue::Float; v.f = c.f; break;
          case TPSConstValue::Str: v.tag = TPSValue::Str; v.s = c.s; break;
          case TPSConstValue::Set:
            v.tag = TPSValue::Set;
            v.s.assign(c.set.begin(), c.set.end());
            // Without a set type to give the size, 32 bytes are used, enough for the members 0 to
            // 255.
            v.s.resize(size_t(e->type->kind == TK::Set ? e->type->SetByteSize() : 32), '\0');
            break;
          case TPSConstValue::Nil: v.tag = TPSValue::Obj; break;
        }
        return v;
      }
      case K::Var: case K::Field: {
        // A record that is the result of a call has no storage to refer to, so it is computed into
        // a temporary and the field is copied out of that.
        if (e->kind == K::Field && !e->sub[0]->IsLValue()) {
          TPSValue b = Eval(e->sub[0].get(), f);
          if (b.tag != TPSValue::Agg || e->fieldIndex < 0 || size_t(e->fieldIndex) >= b.agg.size())
            Fail(EC::InvalidProgram, "bad field");
          return b.agg[size_t(e->fieldIndex)];
        }
        return Read(LRef(e, f));
      }
      case K::Index: {
        if (!e->sub[0]->IsLValue()) {
          TPSValue b = Eval(e->sub[0].get(), f);
          int64_t i = Int(Eval(e->sub[1].get(), f));
          Loc l;
          // The place points at the local b, which is sound because Read copies the element before
          // b goes away.
          l.p = &b;
          return Read(IndexLoc(l, e->sub[0]->type, i));
        }
        return Read(LRef(e, f));
      }
      case K::Property: return PropRead(e, f);
      case K::Unary: {
        TPSValue a = Eval(e->sub[0].get(), f);
        if (e->type->kind == TK::Float) {
          long double v = Flt(a);
          return TPSValue::MakeFloat(RoundFloat(-v, e->type->base), e->type->base);
        }
        if (e->op == TPSOp::Not && e->type->kind == TK::Boolean) return TPSValue::MakeInt(Int(a) ? 0 : 1, btU8);
        int64_t v = Int(a);
        // Negation is done unsigned because negating the smallest 64-bit number overflows as a
        // signed operation; here it wraps to itself. For other operators the bits are inverted, so
        // not 0 gives -1.
        int64_t r = e->op == TPSOp::Neg ? int64_t(0ull - uint64_t(v)) : int64_t(~uint64_t(v));
        return TPSValue::MakeInt(PS_WrapToBaseType(r, e->type->base), e->type->base);
      }
      case K::Binary:
        if (IntTyped(e) && IntTyped(e->sub[0].get()) && IntTyped(e->sub[1].get()))
          return TPSValue::MakeInt(EvalInt(e, f), e->type->kind == TK::Boolean ? uint8_t(btU8) : uint8_t(e->type->base));
        return BinaryOp(e, f);
      case K::Compare:
        if (IntTyped(e->sub[0].get()) && IntTyped(e->sub[1].get())) return TPSValue::MakeInt(EvalInt(e, f), btU8);
        return CompareOp(e, f);
      case K::In: {
        int64_t m = Int(Eval(e->sub[0].get(), f));
        TPSValue s = Eval(e->sub[1].get(), f);
        if (s.tag != TPSValue::Set) Fail(EC::InvalidProgram, "set expected");
        // A number outside the set's range is simply not a member, not an error. Member 10 is
        // looked up in byte 1, bit 2.
        bool in = m >= 0 && m < int64_t(s.s.size()) * 8 && (uint8_t(s.s[size_t(m >> 3)]) >> (m & 7) & 1);
        return TPSValue::MakeInt(in, btU8);
      }
      case K::SetCtor: {
        TPSValue s;
        s.tag = TPSValue::Set;
        s.base = btSet;
        int bytes = e->type->kind == TK::Set ? e->type->SetByteSize() : 32;
        s.s.assign(size_t(bytes), '\0');
        for (size_t i = 0; i < e->sub.size(); i++) {
          int64_t lo = Int(Eval(e->sub[i].get(), f)), hi = lo;
          // A range takes two entries of sub, its flag standing at the low end, and the second one
          // is consumed here. For [3, 5..7] sub holds 3, 5 and 7 with the flag at position 1; bits
          // 3, 5, 6 and 7 are set and byte 0 becomes 232.
          if (i < e->rangeFlags.size() && e->rangeFlags[i]) hi = Int(Eval(e->sub[++i].get(), f));
          // Both ends are clamped to what the set can hold, so the loop stays within the bytes; a
          // range whose low end is above its high end adds nothing.
          if (lo < 0) lo = 0;
          if (hi >= bytes * 8) hi = bytes * 8 - 1;
          for (int64_t k = lo; k <= hi; k++) s.s[size_t(k >> 3)] = char(uint8_t(s.s[size_t(k >> 3)]) | (1u << (k & 7)));
        }
        return s;
      }
      case K::ArrayCtor: {
        TPSValue a;
        a.tag = TPSValue::Arr;
        a.arr = std::make_shared<std::vector<TPSValue>>();
        for (auto& s : e->sub) {
          TPSValue v = Eval(s.get(), f);
          // The static type is recorded in each element, since elements may differ in type and the
          // reader of the array has no other sign of it than tag and base.
          v.base = s->type->kind == TK::Boolean ? uint8_t(btU8) : uint8_t(s->type->base);
          a.arr->push_back(std::move(v));
        }
        return a;
      }
      case K::Call: return CallScript(e->proc, e, f);
      case K::HostCall: return CallHost(e, f);
      case K::MethodCall: return CallMethod(e, f);
      case K::Intrinsic: return Intrinsic(e, f);
      case K::Convert: return ConvertTo(Eval(e->sub[0].get(), f), e->type);
      case K::Is: case K::As: {
        TPSValue v = Eval(e->sub[0].get(), f);
        if (v.tag != TPSValue::Obj) Fail(EC::InvalidProgram, "class value expected");
        // host class values carry no class of their own: a value is taken to
        // be of the class its static type names
        const TPSClass* st = e->sub[0]->type->cls;
        bool is = v.obj != 0 && st && st->InheritsFrom(e->cls);
        if (e->kind == K::Is) return TPSValue::MakeInt(is, btU8);
        // A cast is accepted along one line of descent in either direction. A downward cast can
        // not be verified, as the value does not know its real class, and nil passes every cast.
        if (v.obj != 0 && !is && !(e->cls && e->cls->InheritsFrom(st))) Fail(EC::RuntimeError, "Invalid class typecast");
        return v;
      }
    }
    Fail(EC::InvalidProgram, "bad expression");
  }

  // The general path for operands that are not both ordinal. The type of the result, not those of
  // the operands, selects the kind of operation.
  TPSValue BinaryOp(const TPSExpr* e, Frame* f) {
    const TPSType* t = e->type;
    if (t->kind == TK::Boolean && (e->op == TPSOp::And || e->op == TPSOp::Or)) {
      int64_t a = Int(Eval(e->sub[0].get(), f));
      if (e->op == TPSOp::And && !a) return TPSValue::MakeInt(0, btU8);
      if (e->op == TPSOp::Or && a) return TPSValue::MakeInt(1, btU8);
      return TPSValue::MakeInt(Int(Eval(e->sub[1].get(), f)) ? 1 : 0, btU8);
    }
    TPSValue a = Eval(e->sub[0].get(), f);
    TPSValue b = Eval(e->sub[1].get(), f);
    if (t->kind == TK::String) {
      if (e->op != TPSOp::Add) Fail(EC::InvalidProgram, "bad string operation");
      const std::string& x1 = StrOf(a);
      const std::string& y1 = StrOf(b);
      CheckString(x1.size() + y1.size());
      return TPSValue::MakeStr(x1 + y1);
    }
    if (t->kind == TK::Set) {
      if (a.tag != TPSValue::Set || b.tag != TPSValue::Set) Fail(EC::InvalidProgram, "set expected");
      TPSValue r = a;
      // Both operands are padded to the longer size so the loop can work byte by byte; the result
      // is then fitted to its own type.
      size_t n = std::max(a.s.size(), b.s.size());
      r.s.resize(n, '\0');
      std::string bb = b.s;
      bb.resize(n, '\0');
      for (size_t i = 0; i < n; i++) {
        uint8_t x1 = uint8_t(r.s[i]), y1 = uint8_t(bb[i]);
        // Plus is union, minus is difference and the rest is intersection. For 6 (members 1 and 2)
        // and 3 (members 0 and 1) that gives 7, 4 and 2.
        uint8_t z = e->op == TPSOp::Add ? uint8_t(x1 | y1) : e->op == TPSOp::Sub ? uint8_t(x1 & ~y1) : uint8_t(x1 & y1);
        r.s[i] = char(z);
      }
      r.s.resize(size_t(t->SetByteSize()), '\0');
      return r;
    }
    if (t->kind == TK::Float) {
      long double x1 = Flt(a), y1 = Flt(b), z = 0;
      switch (e->op) {
        case TPSOp::Add: z = x1 + y1; break;
        case TPSOp::Sub: z = x1 - y1; break;
        case TPSOp::Mul: z = x1 * y1; break;
        case TPSOp::Divide:
          // The check comes first so that a zero divisor raises the script error instead of giving
          // infinity or NaN.
          if (y1 == 0) Fail(EC::DivisionByZero, "Division by zero");
          z = x1 / y1;
          break;
        default: Fail(EC::InvalidProgram, "bad float operation");
      }
      return TPSValue::MakeFloat(RoundFloat(z, t->base), t->base);
    }
    const uint64_t z = IntBinaryOp(e->op, uint64_t(Int(a)), uint64_t(Int(b)), t->base);
    if (t->kind == TK::Boolean) return TPSValue::MakeInt(int64_t(z & 1), btU8);
    return TPSValue::MakeInt(PS_WrapToBaseType(int64_t(z), t->base), t->base);
  }

  // Compares operands that are not both ordinal. Apart from sets, a pair is first reduced to -1, 0
  // or 1, and the operator is then applied to that number in one place.
  TPSValue CompareOp(const TPSExpr* e, Frame* f) {
    TPSValue a = Eval(e->sub[0].get(), f);
    TPSValue b = Eval(e->sub[1].get(), f);
    int c = 0;
    bool unordered = false;
    if (a.tag == TPSValue::Set && b.tag == TPSValue::Set) {
      size_t n = std::max(a.s.size(), b.s.size());
      a.s.resize(n, '\0');
      b.s.resize(n, '\0');
      // For sets, <= asks whether the left one is contained in the right one and >= the reverse.
      // Two sets can fail both, so the three-way result used below does not suit them; < and > are
      // refused.
      bool eq = a.s == b.s, sub = true, sup = true;
      for (size_t i = 0; i < n; i++) {
        uint8_t x1 = uint8_t(a.s[i]), y1 = uint8_t(b.s[i]);
        if (x1 & ~y1) sub = false;
        if (y1 & ~x1) sup = false;
      }
      bool r = false;
      switch (e->op) {
        case TPSOp::Eq: r = eq; break;
        case TPSOp::Ne: r = !eq; break;
        case TPSOp::Le: r = sub; break;
        case TPSOp::Ge: r = sup; break;
        default: Fail(EC::InvalidProgram, "bad set comparison");
      }
      return TPSValue::MakeInt(r, btU8);
    }
    if (a.tag == TPSValue::Float || b.tag == TPSValue::Float) {
      long double x1 = Flt(a), y1 = Flt(b);
      // NaN has no order: every comparison with it is false except <>, which is true. The flag is
      // needed because c stays 0 and would otherwise read as equal.
      if (std::isnan(x1) || std::isnan(y1)) unordered = true;
      else c = x1 < y1 ? -1 : x1 > y1 ? 1 : 0;
    } else if (a.tag == TPSValue::Int && b.tag == TPSValue::Int) {
      c = a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    } else if (a.tag == TPSValue::Str && b.tag == TPSValue::Str) {
      // Strings are ordered by byte value, not by language rules, and a string that is the
      // beginning of another comes before it.
      int k = a.s.compare(b.s);
      c = k < 0 ? -1 : k > 0 ? 1 : 0;
    } else if (a.tag == TPSValue::Obj && b.tag == TPSValue::Obj) {
      c = a.obj < b.obj ? -1 : a.obj > b.obj ? 1 : 0;
    } else {
      Fail(EC::InvalidProgram, "bad comparison");
    }
    bool r = false;
    switch (e->op) {
      case TPSOp::Eq: r = !unordered && c == 0; break;
      case TPSOp::Ne: r = unordered || c != 0; break;
      case TPSOp::Lt: r = !unordered && c < 0; break;
      case TPSOp::Le: r = !unordered && c <= 0; break;
      case TPSOp::Gt: r = !unordered && c > 0; break;
      case TPSOp::Ge: r = !unordered && c >= 0; break;
      default: Fail(EC::InvalidProgram, "bad comparison");
    }
    return TPSValue::MakeInt(r, btU8);
  }

  // Arguments for a call: values, or references for var/out parameters.
  void Args(const TPSSignature& sig, const TPSExpr* e, size_t first, Frame* f, std::vector<TPSValue>& out) {
    // Arguments are appended in order to the shared stack. No pointer into it is kept in this
    // loop, since evaluating an argument may itself make a call that pushes more and moves the
    // storage.
    for (size_t i = 0; i < sig.params.size(); i++) {
      const TPSExpr* a = e->sub[first + i].get();
      if (sig.params[i].ByRef()) {
        // LRef has already followed a reference, so handing on a var parameter passes the original
        // variable and not a chain of references.
        Loc l = LRef(a, f);
        TPSValue r;
        r.tag = TPSValue::Ref;
        r.ref = l.p;
        r.charIndex = l.ci;
        r.keep = l.keep;
        out.push_back(std::move(r));
      } else {
        out.push_back(Eval(a, f));
      }
    }
  }

  TPSValue CallScript(TPSProc* p, const TPSExpr* e, Frame* f) {
    ArgScope scope{argStack, argStack.size()};
    Args(p->sig, e, 0, f, argStack);
    // The address is taken only after Args has finished, when the stack no longer grows; the
    // callee must move the arguments out before it runs code that could push again.
    return Invoke(p, argStack.data() + scope.base, argStack.size() - scope.base, f);
  }

  // Runs a routine; its arguments are moved from args[0 .. count) before
  // anything else runs.
  TPSValue Invoke(TPSProc* p, TPSValue* args, size_t count, Frame* caller) {
    if (p->isExternal) return CallExternal(p, args, count);
    TPSValue result;
    Enter(
        p, count, caller, [args](TPSValue& slot, size_t i) { slot = std::move(args[i]); },
        [&result, p](Frame& fr) {
          // The result is moved out of its slot while the frame is still intact; Enter cleans the
          // slots right after. A routine without a result slot gives an empty value.
          if (p->resultSlot >= 0) result = std::move(fr.slots[size_t(p->resultSlot)]);
        });
    return result;
  }

  // Runs a script routine (not a library one) whose parameters are all
  // integers passed by value, from 32-bit arguments written straight into
  // its frame; the result, if any, is dropped.
  void InvokeInts(TPSProc* p, const int32_t* args, size_t count) {
    // Skips the argument stack and Invoke's handling of results. There is no calling frame, so the
    // routine must be an outermost one; RunProc checks that, the count and the types beforehand.
    Enter(
        p, count, nullptr,
        [args, p](TPSValue& v, size_t i) {
          uint8_t b = p->sig.params[i].type->base;
          v.tag = TPSValue::Int;
          v.base = b;
          v.i = PS_WrapToBaseType(args[i], b);
        },
        [](Frame&) {});
  }

  // The frame of a script routine at the next depth: fill(slot, i) sets the
  // first `count` (clean) slots to the arguments, the others get their
  // defaults; done(frame) sees the frame after the body has run.
  template <typename Fill, typename Done>
  void Enter(TPSProc* p, size_t count, Frame* caller, Fill&& fill, Done&& done) {
    if (++depth > x.maxCallDepth) {
      // The guard that undoes the count does not exist yet, so these early failures have to take
      // it back themselves.
      depth--;
      Fail(EC::CallDepth, "Calls nested too deep");
    }
    // The cost of the routine's variables as worked out at load time. It is charged for as long as
    // the frame lives, so recursion with large local arrays runs into the memory limit and not
    // just the depth limit.
    int64_t fc = size_t(p->index) < frameCells.size() ? frameCells[size_t(p->index)] : 0;
    if (cells + fc > x.maxHeapCells) {
      depth--;
      Fail(EC::OutOfMemory, "Out of script memory");
    }
    cells += fc;
    struct DepthGuard {
      int& d;
      int64_t& c;
      int64_t n;
      ~DepthGuard() { d--; c -= n; }
    } dg{depth, cells, fc};
    if (count != p->sig.params.size()) Fail(EC::InvalidProgram, "bad argument count");
    while (framePool.size() < size_t(depth)) framePool.push_back(std::make_unique<std::vector<TPSValue>>());
    std::vector<TPSValue>& pool = *framePool[size_t(depth) - 1];
    const size_t n = p->vars.size();
    // No frame is live at this depth now, so the vector may move its values. Frames at other
    // depths have vectors of their own, and references into them stay good.
    if (pool.size() < n) pool.resize(n);
    // Cleans the slots however the body ends, also by a thrown error. The next call at this depth
    // depends on that, as DefaultSlot does not clear anything.
    struct SlotsScope {
      TPSValue* v;
      size_t n;
      ~SlotsScope() {
        for (size_t i = 0; i < n; i++) CleanSlot(v[i]);
      }
    } slotsScope{pool.data(), n};
    TPSValue* slots = pool.data();
    for (size_t i = 0; i < n; i++) {
      // Arguments take the first slots and are moved there before the body runs, because the body
      // may push to the argument stack they came from.
      if (i < count) fill(slots[i], i);
      else if (!p->vars[i].byRef) DefaultSlot(slots[i], p->vars[i].type);
    }
    Frame fr{p, slots, n, nullptr};
    if (p->level > 0) {
      Frame* q = caller;
      while (q && q->proc != p->parent) q = q->link;
      if (!q) Fail(EC::InvalidProgram, "nested routine called from outside");
      fr.link = q;
    }
    int savedProc = curProc, savedPos = curPos;
    Flow fl = ExecStmt(p->body.get(), &fr, p);
    if (fl == Flow::Goto) Fail(EC::InvalidProgram, "jump to a label outside its block");
    // Restored on a normal return only. When an error is thrown, these lines are passed over and
    // the position of the failing statement remains for Guard.
    curProc = savedProc;
    curPos = savedPos;
    done(fr);
  }

  TPSValue CallExternal(TPSProc* p, TPSValue* args, size_t count) {
    // A reference to the table entry, so a routine resolved here on its first call is kept for
    // later ones; ClearExternals empties the entry to force a new lookup.
    TPSHostProc& fn = externals.at(size_t(p->index));
    if (!fn) {
      if (!x.OnResolveExternal || !x.OnResolveExternal(x, *p, fn) || !fn)
        Fail(EC::ImportError, "Cannot import " + p->ext.routine + " from " + p->ext.library);
    }
    return HostInvoke(fn, p->sig, args, count, p->name);
  }

  // Calls a host routine with the arguments moved from args[0 .. count).
  TPSValue HostInvoke(const TPSHostProc& fn, const TPSSignature& sig, TPSValue* args, size_t count,
                      const std::string& who) {
    if (hostArgsPool.size() <= hostDepth) hostArgsPool.push_back(std::make_unique<TPSCallArgs>());
    // The record lives behind a pointer, so it stays in place when a nested host call enlarges the
    // pool.
    TPSCallArgs& ca = *hostArgsPool[hostDepth];
    struct HostScope {
      size_t& d;
      TPSCallArgs& a;
      // Lets go of arguments and result at once, also after a failure, so a record waiting for
      // reuse does not hold on to strings and arrays.
      ~HostScope() {
        a.args_.clear();
        a.result_ = TPSValue();
        d--;
      }
    } hostScope{++hostDepth, ca};
    // characters of strings passed by reference go through a temporary
    std::vector<std::pair<size_t, TPSValue>> charRefs;
    ca.args_.clear();
    for (size_t i = 0; i < count; i++) {
      if (args[i].tag == TPSValue::Ref && args[i].charIndex >= 0) {
        Loc l{args[i].ref, args[i].charIndex, args[i].keep};
        // The host sees a plain character value and changes that; the original reference is put
        // aside so the new character can be written back after the call.
        TPSValue tmp = Read(l);
        charRefs.emplace_back(i, args[i]);
        args[i] = tmp;
      }
      ca.args_.push_back(std::move(args[i]));
    }
    ca.result_ = sig.result ? PS_DefaultValue(sig.result) : TPSValue();
    ca.resultType_ = sig.result;
    ca.paramTypes_.clear();
    for (auto& prm : sig.params) ca.paramTypes_.push_back(prm.type);
    try {
      fn(x, ca);
    } catch (RtErr&) {
      throw;
    } catch (TPSScriptException& ex) {
      // Keeps the code the exception carries. A script called back by the host may have hit the
      // step limit, and the outer script must not be able to catch that as an ordinary host error.
      Fail(ex.code, ex.what());
    } catch (std::exception& ex) {
      Fail(EC::HostError, ex.what());
    }
    // Reached only when the routine returned normally; after a failure the string keeps its old
    // character. Store checks the position again, as the host may have shortened the string.
    for (auto& [i, r] : charRefs) {
      Loc l{r.ref, r.charIndex, r.keep};
      Store(l, ca.args_[i]);
    }
    for (size_t i = 0; i < sig.params.size() && i < ca.args_.size(); i++) {
      // The host wrote straight into the script's variable, so its kind, width and size are
      // checked here, before script code reads it.
      if (sig.params[i].ByRef() && ca.args_[i].tag == TPSValue::Ref && ca.args_[i].ref)
        *ca.args_[i].ref = Normalize(*ca.args_[i].ref, sig.params[i].type, who);
    }
    if (sig.result) return Normalize(std::move(ca.result_), sig.result, who);
    return TPSValue();
  }

  TPSValue CallHost(const TPSExpr* e, Frame* f) {
    const TPSRegProc* r = e->reg;
    ArgScope scope{argStack, argStack.size()};
    Args(r->sig, e, 0, f, argStack);
    const TPSHostProc& fn = imports.at(size_t(r->importIndex));
    return HostInvoke(fn, r->sig, argStack.data() + scope.base, argStack.size() - scope.base, r->name);
  }

  // Searches the script class and then its ancestors for a registered member, so a class inherits
  // what its parents registered; classes unknown to the importer are passed over.
  const TPSRuntimeClass* RuntimeClassFor(const TPSClass* c, const std::string& member, int what, const void** found) {
    for (const TPSClass* q = c; q; q = q->parent) {
      TPSRuntimeClass* rc = x.importer_ ? x.importer_->Find(q->name) : nullptr;
      if (!rc) continue;
      std::string u = PS_UpperCase(member);
      // The pointer loses its type here: 0 means method, 1 reader, 2 writer and 3 constructor, and
      // the caller must cast back to the type that belongs to the number it passed.
      const void* m = what == 0 ? (const void*)rc->FindMethod(u)
                      : what == 1 ? (const void*)rc->FindReader(u)
                      : what == 2 ? (const void*)rc->FindWriter(u)
                                  : (const void*)rc->FindConstructor(u);
      if (m) {
        *found = m;
        return rc;
      }
    }
    return nullptr;
  }

  TPSValue CallMethod(const TPSExpr* e, Frame* f) {
    const TPSMethod& m = e->cls->methods[size_t(e->methodIndex)];
    uintptr_t self = 0;
    size_t first = 0;
    if (e->hasObject) {
      // The object is evaluated before the arguments and takes sub[0], so the arguments begin one
      // entry later.
      TPSValue o = Eval(e->sub[0].get(), f);
      if (o.tag != TPSValue::Obj) Fail(EC::InvalidProgram, "class value expected");
      self = o.obj;
      first = 1;
    }
    ArgScope scope{argStack, argStack.size()};
    Args(m.sig, e, first, f, argStack);
    TPSValue* args = argStack.data() + scope.base;
    const size_t count = argStack.size() - scope.base;
    const void* fn = nullptr;
    if (m.isConstructor) {
      if (!RuntimeClassFor(e->cls, m.name, 3, &fn))
        Fail(EC::UnknownMember, "Unknown constructor " + m.name + " of " + e->cls->name);
      auto* ctor = static_cast<const std::function<uintptr_t(TPSExec&, TPSCallArgs&)>*>(fn);
      // The thunks give constructors and methods the form of a plain host routine, so HostInvoke
      // does the argument passing, error mapping and result checks for them too.
      TPSHostProc thunk = [ctor](TPSExec& ex, TPSCallArgs& a) { a.SetObj((*ctor)(ex, a)); };
      return HostInvoke(thunk, m.sig, args, count, m.name);
    }
    if (!RuntimeClassFor(e->cls, m.name, 0, &fn)) Fail(EC::UnknownMember, "Unknown method " + m.name + " of " + e->cls->name);
    // Checked after the constructor branch, since a constructor call has no object yet. With
    // allowNilObjectCalls set, the host method receives 0 and has to cope with it.
    if (self == 0 && !x.allowNilObjectCalls) Fail(EC::NilObject, "Nil object in call of " + m.name);
    auto* meth = static_cast<const TPSHostMethod*>(fn);
    TPSHostProc thunk = [meth, self](TPSExec& ex, TPSCallArgs& a) { (*meth)(ex, self, a); };
    return HostInvoke(thunk, m.sig, args, count, m.name);
  }

  TPSValue PropRead(const TPSExpr* e, Frame* f) {
    const TPSProperty& pr = e->cls->properties[size_t(e->propIndex)];
    TPSValue o = Eval(e->sub[0].get(), f);
    if (o.tag != TPSValue::Obj) Fail(EC::InvalidProgram, "class value expected");
    TPSCallArgs ca;
    // sub[0] is the object; what follows are the indices of an array property.
    for (size_t i = 1; i < e->sub.size(); i++) ca.args_.push_back(Eval(e->sub[i].get(), f));
    const void* fn = nullptr;
    if (!RuntimeClassFor(e->cls, pr.name, 1, &fn)) Fail(EC::UnknownMember, "Unknown property " + pr.name + " of " + e->cls->name);
    if (o.obj == 0 && !x.allowNilObjectCalls) Fail(EC::NilObject, "Nil object reading " + pr.name);
    ca.result_ = PS_DefaultValue(pr.type);
    ca.resultType_ = pr.type;
    try {
      (*static_cast<const TPSPropReader*>(fn))(x, o.obj, ca);
    } catch (RtErr&) {
      throw;
    } catch (std::exception& ex) {
      Fail(EC::HostError, ex.what());
    }
    return Normalize(std::move(ca.result_), pr.type, pr.name);
  }

  // The assigned value arrives already evaluated, so it is computed before the object and the
  // indices are.
  void PropWrite(const TPSExpr* e, TPSValue v, Frame* f) {
    const TPSProperty& pr = e->cls->properties[size_t(e->propIndex)];
    TPSValue o = Eval(e->sub[0].get(), f);
    if (o.tag != TPSValue::Obj) Fail(EC::InvalidProgram, "class value expected");
    TPSCallArgs ca;
    for (size_t i = 1; i < e->sub.size(); i++) ca.args_.push_back(Eval(e->sub[i].get(), f));
    const void* fn = nullptr;
    if (pr.readOnly || !RuntimeClassFor(e->cls, pr.name, 2, &fn))
      Fail(EC::UnknownMember, "Property " + pr.name + " of " + e->cls->name + " can not be written");
    if (o.obj == 0 && !x.allowNilObjectCalls) Fail(EC::NilObject, "Nil object writing " + pr.name);
    try {
      (*static_cast<const TPSPropWriter*>(fn))(x, o.obj, ca, v);
    } catch (RtErr&) {
      throw;
    } catch (std::exception& ex) {
      Fail(EC::HostError, ex.what());
    }
  }

  TPSValue Intrinsic(const TPSExpr* e, Frame* f) {
    using I = TPSIntrinsic;
    switch (e->intrinsic) {
      case I::Length: {
        TPSValue v = Eval(e->sub[0].get(), f);
        if (v.tag == TPSValue::Str) return TPSValue::MakeInt(int64_t(v.s.size()));
        return TPSValue::MakeInt(PS_ArrayLength(v));
      }
      case I::High: {
        TPSValue v = Eval(e->sub[0].get(), f);
        // Strings count from 1, so the highest index equals the length; for arrays it is one less,
        // and an empty array gives -1.
        if (v.tag == TPSValue::Str) return TPSValue::MakeInt(int64_t(v.s.size()));
        return TPSValue::MakeInt(PS_ArrayLength(v) - 1);
      }
      case I::Low: return TPSValue::MakeInt(0);
      case I::SetLength: {
        if (e->sub.size() != 2) Fail(EC::InvalidProgram, "bad SetLength");
        // The place is needed instead of the value, as the variable itself gets its new length.
        Loc l = LRef(e->sub[0].get(), f);
        int64_t n = Int(Eval(e->sub[1].get(), f));
        if (l.ci >= 0) Fail(EC::InvalidProgram, "bad SetLength");
        if (l.p->tag == TPSValue::Str) {
          if (n < 0) n = 0;
          CheckString(size_t(n));
          l.p->s.resize(size_t(n), ' ');
        } else if (l.p->tag == TPSValue::Arr) {
          const TPSType* el = e->sub[0]->type->elem;
          int64_t ec = el ? el->Cells() : 1;
          // Dividing the limit avoids an overflow in n * ec. With a limit of 1000 cells and n =
          // 300, the quotient is 3: elements of 3 cells pass (900) and of 4 cells fail (1200).
          if (n > x.maxArrayLength || (n > 0 && ec > x.maxHeapCells / n))
            Fail(EC::OutOfMemory, "Array too long: " + std::to_string(n));
          // Under a statement budget the cells an array is made of count as
          // statements: one statement builds a whole array, and a loop of
          // them would otherwise stay within the budget for hours.
          if (x.maxSteps && n > 0) {
            uint64_t& count = x.sharedSteps ? *x.sharedSteps : steps;
            count += uint64_t(n) * uint64_t(ec);
            if (count > x.maxSteps) Fail(EC::StepLimit, "Script ran too long");
          }
          PS_SetArrayLength(*l.p, e->sub[0]->type, n);
        } else {
          Fail(EC::InvalidProgram, "bad SetLength");
        }
        return TPSValue();
      }
      case I::Inc: case I::Dec: {
        Loc l = LRef(e->sub[0].get(), f);
        int64_t d = e->sub.size() > 1 ? Int(Eval(e->sub[1].get(), f)) : 1;
        TPSValue v = Read(l);
        // Unsigned arithmetic lets the sum wrap without undefined behaviour; the next line brings
        // it into the range of the variable's type.
        uint64_t r = e->intrinsic == I::Inc ? uint64_t(Int(v)) + uint64_t(d) : uint64_t(Int(v)) - uint64_t(d);
        v.i = PS_WrapToBaseType(int64_t(r), e->sub[0]->type->base);
        Store(l, v);
        return TPSValue();
      }
      case I::Include: case I::Exclude: {
        if (e->sub.size() != 2) Fail(EC::InvalidProgram, "bad Include");
        Loc l = LRef(e->sub[0].get(), f);
        int64_t m = Int(Eval(e->sub[1].get(), f));
        if (l.ci >= 0 || l.p->tag != TPSValue::Set) Fail(EC::InvalidProgram, "set expected");
        // A member the set can not hold is ignored, in line with how the in operator answers for
        // it.
        if (m >= 0 && m < int64_t(l.p->s.size()) * 8) {
          uint8_t& byte = reinterpret_cast<uint8_t&>(l.p->s[size_t(m >> 3)]);
          if (e->intrinsic == I::Include) byte = uint8_t(byte | (1u << (m & 7)));
          else byte = uint8_t(byte & ~(1u << (m & 7)));
        }
        return TPSValue();
      }
      case I::Ord: return TPSValue::MakeInt(Int(Eval(e->sub[0].get(), f)), e->type->base);
      case I::Chr: return TPSValue::MakeInt(PS_WrapToBaseType(Int(Eval(e->sub[0].get(), f)), btChar), btChar);
      case I::Succ: case I::Pred: {
        int64_t v = Int(Eval(e->sub[0].get(), f));
        // Moves by one and wraps to the base type, without checking the declared bounds of an
        // enumeration.
        uint64_t r = e->intrinsic == I::Succ ? uint64_t(v) + 1 : uint64_t(v) - 1;
        return TPSValue::MakeInt(PS_WrapToBaseType(int64_t(r), e->type->base), e->type->base);
      }
      case I::Assigned: {
        TPSValue v = Eval(e->sub[0].get(), f);
        if (v.tag != TPSValue::Obj) Fail(EC::InvalidProgram, "class value expected");
        return TPSValue::MakeInt(v.obj != 0, btU8);
      }
      case I::Abs: case I::Sqr: {
        TPSValue v = Eval(e->sub[0].get(), f);
        if (e->type->kind == TK::Float) {
          long double x1 = Flt(v);
          long double r = e->intrinsic == I::Abs ? std::fabs(x1) : x1 * x1;
          return TPSValue::MakeFloat(RoundFloat(r, e->type->base), e->type->base);
        }
        uint64_t u = uint64_t(Int(v));
        // Negating as unsigned keeps the smallest 64-bit number defined; it has no positive
        // counterpart and comes out unchanged.
        uint64_t r = e->intrinsic == I::Abs ? (int64_t(u) < 0 ? 0 - u : u) : u * u;
        return TPSValue::MakeInt(PS_WrapToBaseType(int64_t(r), e->type->base), e->type->base);
      }
      default: Fail(EC::InvalidProgram, "bad intrinsic");
    }
  }

  // ---- statements
  Flow ExecStmt(const TPSStmt* s, Frame* f, const TPSProc* p) {
    // An absent statement, such as a missing else part, does nothing and is not counted.
    if (!s) return Flow::Normal;
    StackCheck();
    Step(s, p);
    switch (s->kind) {
      case TPSStmtKind::Empty: return Flow::Normal;
      case TPSStmtKind::Assign: {
        if (s->target->kind == K::Property) {
          TPSValue v = Eval(s->value.get(), f);
          PropWrite(s->target.get(), std::move(v), f);
          return Flow::Normal;
        }
        if (s->target->kind == K::Var && IntTyped(s->target.get()) && IntTyped(s->value.get())) {
          // The value is computed before the target is located. The expression may call a routine
          // that resizes arrays, and a place found earlier could then refer to storage the
          // variable has left; the general path below keeps the same order.
          int64_t v = EvalInt(s->value.get(), f);
          Loc l = VarLoc(s->target.get(), f);
          if (l.ci < 0 && l.p->tag == TPSValue::Int) {
            l.p->i = v;
          } else {
            TPSValue tv = TPSValue::MakeInt(v, s->target->type->base);
            Store(l, std::move(tv));
          }
          return Flow::Normal;
        }
        TPSValue v = Eval(s->value.get(), f);
        Loc l = LRef(s->target.get(), f);
        Store(l, std::move(v));
        return Flow::Normal;
      }
      case TPSStmtKind::ExprStmt: Eval(s->value.get(), f); return Flow::Normal;
      case TPSStmtKind::If:
        if (EvalInt(s->cond.get(), f)) return ExecStmt(s->body[0].get(), f, p);
        return s->body.size() > 1 ? ExecStmt(s->body[1].get(), f, p) : Flow::Normal;
      case TPSStmtKind::Compound: {
        size_t i = 0;
        while (i < s->body.size()) {
          Flow fl = ExecStmt(s->body[i].get(), f, p);
          if (fl == Flow::Normal) { i++; continue; }
          if (fl != Flow::Goto) return fl;
          // A jump is resolved by the block that has the label among its direct statements. Each
          // block it passes through looks in its own list and hands the jump on if the label is
          // not there, so a jump can leave blocks but not enter them.
          size_t k = 0;
          for (; k < s->body.size(); k++)
            if (s->body[k] && s->body[k]->kind == TPSStmtKind::Label && s->body[k]->labelId == pendingLabel) break;
          if (k == s->body.size()) return fl;
          pendingLabel = -1;
          // Execution goes on at the label itself, which may lie before or after the statement
          // that jumped.
          i = k;
        }
        return Flow::Normal;
      }
      case TPSStmtKind::Label:
        for (;;) {
          Flow fl = ExecStmt(s->body[0].get(), f, p);
          if (fl != Flow::Goto || pendingLabel != s->labelId) return fl;
          pendingLabel = -1;  // a jump back to this label from inside its own statement
        }
      case TPSStmtKind::Goto: pendingLabel = s->labelId; return Flow::Goto;
      case TPSStmtKind::While:
        // Continue needs no branch: like a normal end it falls through to the count and the next
        // test of the condition.
        while (EvalInt(s->cond.get(), f)) {
          Flow fl = ExecStmt(s->body[0].get(), f, p);
          if (fl == Flow::Break) break;
          if (fl == Flow::Exit || fl == Flow::Goto) return fl;
          Step(s, p);
        }
        return Flow::Normal;
      case TPSStmtKind::Repeat:
        for (;;) {
          Flow fl = ExecStmt(s->body[0].get(), f, p);
          if (fl == Flow::Break) break;
          if (fl == Flow::Exit || fl == Flow::Goto) return fl;
          // Continue also arrives here, so it still tests the condition and does not jump straight
          // to the start of the body.
          if (EvalInt(s->cond.get(), f)) break;
          Step(s, p);
        }
        return Flow::Normal;
      case TPSStmtKind::For: {
        TPSValue from = Eval(s->from.get(), f);
        TPSValue to = Eval(s->to.get(), f);
        // Both bounds are evaluated once, before the first turn, so changes the body makes to them
        // have no effect. If the range is empty, the loop variable is not touched.
        int64_t a = Int(from), b = Int(to);
        if (s->downTo ? a < b : a > b) return Flow::Normal;
        uint8_t base = s->target->type->base;
        // The count is kept apart from the loop variable, which is written anew each turn; an
        // assignment to it in the body does not alter the number of turns.
        int64_t v = a;
        for (;;) {
          Loc l = LRef(s->target.get(), f);
          if (l.ci < 0 && l.p->tag == TPSValue::Int) {
            l.p->i = v;
          } else {
            TPSValue cv = from;
            cv.i = v;
            Store(l, cv);
          }
          Flow fl = ExecStmt(s->body[0].get(), f, p);
          if (fl == Flow::Break) break;
          if (fl == Flow::Exit || fl == Flow::Goto) return fl;
          // Tested before stepping on. A Byte loop up to 255 would otherwise wrap to 0 and never
          // end; this way the variable also keeps the last value after the loop.
          if (v == b) break;
          v = PS_WrapToBaseType(s->downTo ? v - 1 : v + 1, base);
          Step(s, p);
        }
        return Flow::Normal;
      }
      case TPSStmtKind::Case: {
        TPSValue sel = Eval(s->cond.get(), f);
        for (auto& br : s->branches) {
          for (auto& lab : br.labels) {
            bool hit;
            // Strings must match a label exactly, while ordinals match a range with both ends
            // included. The first label that fits wins.
            if (sel.tag == TPSValue::Str) hit = lab.low.kind == TPSConstValue::Str && sel.s == lab.low.s;
            else hit = sel.tag == TPSValue::Int && sel.i >= lab.low.i && sel.i <= lab.high.i;
            if (hit) return ExecStmt(br.body.get(), f, p);
          }
        }
        return ExecStmt(s->elseBody.get(), f, p);
      }
      case TPSStmtKind::With: {
        for (size_t i = 0; i < s->withTemps.size(); i++) {
          size_t slot = size_t(s->withTemps[i]);
          if (slot >= f->count) Fail(EC::InvalidProgram, "bad with slot");
          const TPSExpr* w = s->withInit[i].get();
          // A record that is a variable is held by reference, so writes inside the with reach the
          // original; other values are computed once and kept in the slot. Each slot is filled
          // before the next initialiser is evaluated.
          if (p->vars[slot].byRef) {
            Loc l = LRef(w, f);
            TPSValue r;
            r.tag = TPSValue::Ref;
            r.ref = l.p;
            r.charIndex = l.ci;
            r.keep = l.keep;
            f->slots[slot] = std::move(r);
          } else {
            f->slots[slot] = Eval(w, f);
          }
        }
        return ExecStmt(s->body[0].get(), f, p);
      }
      case TPSStmtKind::TryExcept: {
        size_t depthBefore = exceptStack.size();
        try {
          return ExecStmt(s->body[0].get(), f, p);
        } catch (RtErr& err) {
          // Limits and stop requests pass through, so a script can not outlive them by catching
          // errors in a loop.
          if (err.code == EC::StepLimit || err.code == EC::Stopped || err.code == EC::CallDepth ||
              err.code == EC::OutOfMemory)
            throw;
          exceptStack.resize(depthBefore);
          exceptStack.push_back(err.msg);
          struct Pop {
            std::vector<std::string>& st;
            size_t d;
            // Removes the message however the handler ends, whether by exit, jump or a new error,
            // so that the surrounding handler sees its own message again.
            ~Pop() { st.resize(d); }
          } pop{exceptStack, depthBefore};
          return ExecStmt(s->body[1].get(), f, p);
        }
      }
      case TPSStmtKind::TryFinally: {
        Flow fl;
        try {
          fl = ExecStmt(s->body[0].get(), f, p);
        } catch (RtErr&) {
          // The final part runs after an error too, and the error then continues whatever flow
          // that part ended with. An error raised inside it takes the place of the first.
          ExecStmt(s->body[1].get(), f, p);
          throw;
        }
        // The final part may make jumps of its own, which change pendingLabel. The saved label
        // lets a goto that left the try body carry on to its target afterwards.
        int savedLabel = pendingLabel;
        Flow f2 = ExecStmt(s->body[1].get(), f, p);
        // A break, exit or jump out of the final part overrides the way the body ended.
        if (f2 != Flow::Normal) return f2;
        pendingLabel = savedLabel;
        return fl;
      }
      case TPSStmtKind::Exit:
        if (s->value) {
          if (p->resultSlot < 0) Fail(EC::InvalidProgram, "exit value without result");
          // Exit(value) only fills the result slot; Invoke collects it from there when the frame
          // ends.
          f->slots[size_t(p->resultSlot)] = Eval(s->value.get(), f);
        }
        return Flow::Exit;
      case TPSStmtKind::Break: return Flow::Break;
      case TPSStmtKind::Continue: return Flow::Continue;
    }
    return Flow::Normal;
  }
};

// ---------------------------------------------------------------- TPSExec

TPSExec::TPSExec(TPSRuntimeClassImporter* importer) : importer_(importer), impl_(std::make_unique<Impl>(*this)) {}
// Defined here and not in the header because destroying impl_ needs the full definition of Impl.
TPSExec::~TPSExec() = default;

// Registrations are looked up when a program is loaded, so a new one takes effect with the next
// load. Dropping an older kind string makes the new routine be accepted without a check of its
// declaration.
void TPSExec::RegisterFunctionName(const std::string& name, TPSHostProc fn) {
  host_[PS_UpperCase(name)] = std::move(fn);
  hostKinds_.erase(PS_UpperCase(name));
}

void TPSExec::RegisterFunctionKinds(const std::string& name, TPSHostProc fn, const std::string& kinds) {
  host_[PS_UpperCase(name)] = std::move(fn);
  hostKinds_[PS_UpperCase(name)] = kinds;
}

namespace {
// Groups types by how a host routine deals with them. Types without a letter of their own give
// '?', and a missing result gives '-'.
char KindOfType(const TPSType* t) {
  if (!t || t->kind == TK::Void) return '-';
  switch (t->kind) {
    case TK::Integer: case TK::Boolean: case TK::Enum: return 'i';
    case TK::Float: return 'f';
    case TK::String: case TK::Char: return 's';
    default: return '?';
  }
}

// The string holds one character for the result and two per parameter: its kind, then '&' for by
// reference or another character for by value. An integer by value followed by a string by
// reference, without a result, is written "-i.s&". The kind 'v' fits every type, but the passing
// mode must still agree.
bool KindsMatch(const std::string& kinds, const TPSSignature& sig) {
  if (kinds.size() != 1 + 2 * sig.params.size()) return false;
  char r = KindOfType(sig.result);
  if (kinds[0] != 'v' && kinds[0] != r) return false;
  for (size_t i = 0; i < sig.params.size(); i++) {
    char k = kinds[1 + 2 * i];
    bool ref = kinds[2 + 2 * i] == '&';
    if (k != 'v' && k != KindOfType(sig.params[i].type)) return false;
    if (ref != sig.params[i].ByRef()) return false;
  }
  return true;
}
}  // namespace

std::string TPSExec::RuntimeErrorMessage() const {
  return "[Runtime Error] : " + ErrorText(errCode_, errText_) + " in " + std::to_string(errProc_) + " at " +
         std::to_string(errPos_);
}

void TPSExec::Clear() {
  // Leaves everything in place during a run, since live frames point into the program and the
  // globals. Registered host routines are not affected by clearing.
  if (impl_->running) return;
  loaded_.reset();
  globals_.clear();
  impl_->imports.clear();
  impl_->externals.clear();
  impl_->cells = 0;
  impl_->frameCells.clear();
  impl_->framePool.clear();
  impl_->argStack.clear();
  impl_->hostArgsPool.clear();
}

bool TPSExec::LoadData(const std::string& image) {
  // Nothing thrown while a damaged image is taken in may leave the loader:
  // it is a failed load with its message.
  try {
    return LoadImageData(image);
  } catch (const std::exception& e) {
    Clear();
    loadError_ = std::string("compiled script unreadable: ") + e.what();
    errCode_ = EC::LoadError;
    errText_ = loadError_;
    return false;
  }
}

// Takes a program in two stages: the checks collect their results in local variables, and the
// members are set only after the last check. The previous program is cleared first, so a failed
// load leaves none loaded.
bool TPSExec::LoadImageData(const std::string& image) {
  if (impl_->running) {
    loadError_ = "can not load while the executor runs";
    return false;
  }
  Clear();
  errCode_ = EC::None;
  errText_.clear();
  std::string why;
  auto L = PS_ReadImage(image, why);
  if (!L) {
    loadError_ = why;
    errCode_ = EC::LoadError;
    errText_ = why;
    return false;
  }
  std::vector<TPSHostProc> fns;
  for (TPSRegProc* r : L->program.imports) {
    // A routine registered by the host takes precedence over the built-in one of the same name.
    auto it = host_.find(r->name);
    TPSHostProc fn;
    if (it != host_.end()) {
      auto k = hostKinds_.find(r->name);
      if (k != hostKinds_.end() && !KindsMatch(k->second, r->sig)) {
        loadError_ = "Routine " + r->name + " does not match its declaration";
        errCode_ = EC::ImportError;
        errText_ = loadError_;
        return false;
      }
      fn = it->second;
    }
    else if (r->builtin) fn = PS_RuntimeLibraryRoutine(r->name);
    // These two need the executor's own hooks and tables, so they replace whatever was found
    // above, a host registration included.
    if (r->builtin && r->name == "UNLOADDLL") {
      fn = [](TPSExec& x, TPSCallArgs& a) {
        // The bindings go before the host is told to unload, so later calls resolve the routine
        // again instead of using an address in a library that is gone.
        x.ClearExternals(a.Str(0));
        if (x.OnUnloadDll) x.OnUnloadDll(x, a.Str(0));
      };
    } else if (r->builtin && r->name == "DLLGETLASTERROR") {
      fn = [](TPSExec& x, TPSCallArgs& a) { a.SetInt(x.OnDllGetLastError ? x.OnDllGetLastError(x) : 0); };
    }
    if (!fn) {
      loadError_ = "Unknown import " + r->name;
      errCode_ = EC::ImportError;
      errText_ = loadError_;
      return false;
    }
    fns.push_back(std::move(fn));
  }
  std::vector<TPSHostProc> ext(L->procs.size());
  for (auto& p : L->procs) {
    // Routines marked for delayed loading are left unbound and resolved by CallExternal, so a
    // missing library matters only if it is called.
    if (!p->isExternal || p->ext.delayLoad) continue;
    if (!OnResolveExternal || !OnResolveExternal(*this, *p, ext[size_t(p->index)]) || !ext[size_t(p->index)]) {
      loadError_ = "Cannot import " + p->ext.routine + " from " + p->ext.library;
      errCode_ = EC::ImportError;
      errText_ = loadError_;
      return false;
    }
  }
  int64_t gc = 0;
  for (auto& g : L->program.globals) gc += g.type->Cells();
  std::vector<int64_t> fcs;
  for (auto& p : L->procs) {
    int64_t n = 0;
    // A by-reference variable costs a single cell, because its frame holds a reference and not the
    // data.
    for (auto& v : p->vars) n += v.byRef ? 1 : v.type->Cells();
    fcs.push_back(n);
  }
  if (gc > maxHeapCells) {
    loadError_ = "Globals need more memory than allowed";
    errCode_ = EC::OutOfMemory;
    errText_ = loadError_;
    return false;
  }
  globals_.clear();
  for (auto& g : L->program.globals) globals_.push_back(PS_DefaultValue(g.type));
  // The globals are charged for the whole life of the program; Enter adds the live frames on top.
  impl_->cells = gc;
  impl_->frameCells = std::move(fcs);
  impl_->imports = std::move(fns);
  impl_->externals = std::move(ext);
  loaded_ = std::move(L);
  return true;
}

template <typename F>
bool TPSExec::Guard(F&& fn) {
  errCode_ = EC::None;
  errText_.clear();
  errProc_ = -1;
  errPos_ = 0;
  if (!loaded_) {
    errCode_ = EC::LoadError;
    errText_ = "No program loaded";
    return false;
  }
  // Only the outermost entry starts a new budget and stack base, so a script can not escape its
  // limits by going through a host routine that calls it back.
  bool outer = impl_->running == 0;
  if (outer) {
    impl_->steps = 0;
    impl_->stackBase = uintptr_t(__builtin_frame_address(0));
  }
  impl_->running++;
  int savedProc = impl_->curProc, savedPos = impl_->curPos;
  bool ok = true;
  try {
    // Scripts shorter than 1024 statements would otherwise finish without the host being asked.
    if (stopCheck && stopCheck()) Fail(EC::Stopped, "Script stopped");
    fn();
  } catch (RtErr& e) {
    ok = false;
    errCode_ = e.code;
    errText_ = e.msg;
    // Read before the restore below, while it still names the failing statement.
    errProc_ = impl_->curProc;
    errPos_ = impl_->curPos;
  }
  impl_->curProc = savedProc;
  impl_->curPos = savedPos;
  impl_->running--;
  return ok;
}

bool TPSExec::RunScript() {
  return Guard([this] {
    TPSProc* m = loaded_->program.main;
    impl_->Invoke(m, nullptr, 0, nullptr);
  });
}

bool TPSExec::RunProc(int proc, const std::vector<int32_t>& args) { return RunProc(proc, args.data(), args.size()); }

// Calls one routine by index with integers. The arguments are checked here because InvokeInts
// reads the parameter types by position without checking them itself.
bool TPSExec::RunProc(int proc, const int32_t* args, size_t count) {
  return Guard([&] {
    if (proc < 0 || size_t(proc) >= loaded_->program.procs.size()) Fail(EC::InvalidProgram, "No such routine");
    TPSProc* p = loaded_->program.procs[size_t(proc)];
    // A nested routine needs the frame of its parent for the outer variables, and there is none
    // when the call comes from the host.
    if (p->level != 0) Fail(EC::InvalidProgram, "A nested routine can not be called from outside");
    if (p->sig.params.size() != count) Fail(EC::InvalidProgram, "Wrong number of arguments for " + p->name);
    for (size_t i = 0; i < count; i++) {
      const TPSParam& prm = p->sig.params[i];
      if (prm.ByRef() || !IsIntKind(prm.type)) Fail(EC::InvalidProgram, "Argument " + prm.name + " is not an integer");
    }
    if (!p->isExternal) {
      impl_->InvokeInts(p, args, count);
      return;
    }
    std::vector<TPSValue>& stack = impl_->argStack;
    // Library routines take their arguments from the shared stack as ordinary values; the scope
    // removes them afterwards, also on failure.
    Impl::ArgScope scope{stack, stack.size()};
    for (size_t i = 0; i < count; i++)
      stack.push_back(TPSValue::MakeInt(PS_WrapToBaseType(args[i], p->sig.params[i].type->base),
                                        p->sig.params[i].type->base));
    impl_->Invoke(p, stack.data() + scope.base, count, nullptr);
  });
}

// Finds exported routines only and ignores case; -1 means not found or nothing loaded.
int TPSExec::FindProc(const std::string& name) const {
  if (!loaded_) return -1;
  std::string u = PS_UpperCase(name);
  for (TPSProc* p : loaded_->program.procs)
    if (p->exported && p->upperName == u) return p->index;
  return -1;
}

// The result holds an index and not the routine, so it should be fetched again after another
// program is loaded. For an unknown name it comes back unbound, and calling it throws.
TPSCallable TPSExec::GetProcAsMethodN(const std::string& name) {
  TPSCallable c;
  int i = FindProc(name);
  if (i >= 0) {
    c.exec = this;
    c.proc = i;
  }
  return c;
}

// Turns the false of RunProc into an exception that carries code, text and position. Thrown inside
// a host routine, it is taken up by HostInvoke and goes on as a script error with the same code.
void TPSCallable::operator()(std::initializer_list<int32_t> args) const {
  if (!Code()) throw TPSScriptException(EC::InvalidProgram, "No such routine", -1, 0);
  if (!exec->RunProc(proc, args.begin(), args.size()))
    throw TPSScriptException(exec->errCode_, exec->errText_, exec->errProc_, exec->errPos_);
}

int TPSExec::ProcCount() const { return loaded_ ? int(loaded_->program.procs.size()) : 0; }

const TPSProc* TPSExec::GetProcNo(int i) const {
  if (!loaded_ || i < 0 || size_t(i) >= loaded_->program.procs.size()) return nullptr;
  return loaded_->program.procs[size_t(i)];
}

// The detailed text wins when there is one; the fixed sentences are for codes without it.
std::string TPSExec::ErrorText(TPSExecErrorCode code, const std::string& param) {
  switch (code) {
    case EC::None: return "";
    case EC::DivisionByZero: return param.empty() ? "Division by zero" : param;
    case EC::StepLimit: return param.empty() ? "Script ran too long" : param;
    case EC::Stopped: return param.empty() ? "Script stopped" : param;
    default: return param.empty() ? "Run-time error" : param;
  }
}

int TPSExec::GlobalVarCount() const { return int(globals_.size()); }

// Gives null for a bad index. The pointer leads to the live variable, so the host can change it,
// and it ends with the next load or Clear.
TPSValue* TPSExec::GetGlobalVar(int i) {
  return i >= 0 && size_t(i) < globals_.size() ? &globals_[size_t(i)] : nullptr;
}

const TPSTypeRec* TPSExec::GetGlobalType(int i) const {
  return loaded_ && i >= 0 && size_t(i) < globals_.size() ? loaded_->program.globals[size_t(i)].type : nullptr;
}

const std::string& TPSExec::GetGlobalName(int i) const {
  // One lasting empty string, so that a bad index can be answered by reference as well.
  static const std::string none;
  return loaded_ && i >= 0 && size_t(i) < globals_.size() ? loaded_->program.globals[size_t(i)].name : none;
}

int TPSExec::FindGlobal(const std::string& name) const {
  if (!loaded_) return -1;
  for (size_t i = 0; i < loaded_->program.globals.size(); i++)
    if (PS_SameText(loaded_->program.globals[i].name, name)) return int(i);
  return -1;
}

bool TPSExec::SetClassVariable(const std::string& name, uintptr_t object) {
  int i = FindGlobal(name);
  // The type check makes sure the variable already has the form of a class value, so setting obj
  // alone is enough.
  if (i < 0 || GetGlobalType(i)->kind != TK::Class) return false;
  globals_[size_t(i)].obj = object;
  return true;
}

// Gives the message of the innermost except block now running, and an empty text outside of one.
std::string TPSExec::CurrentExceptionMessage() const {
  return impl_->exceptStack.empty() ? std::string() : impl_->exceptStack.back();
}

// Unbinds the routines of one library, including those bound at load time; the next call resolves
// them afresh. The name must match the declared one exactly, case included.
void TPSExec::ClearExternals(const std::string& library) {
  if (!loaded_) return;
  for (size_t i = loaded_->procs.size(); i-- > 0;) {
    const TPSProc* p = loaded_->procs[i].get();
    if (p->isExternal && p->ext.library == library && i < impl_->externals.size()) impl_->externals[i] = nullptr;
  }
}
