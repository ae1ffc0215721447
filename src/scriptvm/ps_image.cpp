/*
 * Turns a compiled script program into a byte string and rebuilds it from one. Writer and Reader
 * are mirror images: each field must be written and read in the same order and width, and pointers
 * between types, classes and routines travel as table indexes. An image is 4 magic bytes, version,
 * payload length, the payload and a CRC of the payload. Loading checks that frame first, then
 * creates table entries before filling them where references may run forward, and reads code
 * bodies last. A failed check in Reader throws ReadFail, which PS_ReadImage turns into an error
 * text and a null result.
 */
#include "scriptvm/ps_image.h"

#include <cstring>
#include <stdexcept>

namespace {

// Index written in place of a null pointer. The tables read back are limited to far fewer entries,
// so it cannot collide with a real index and fails the range check wherever null is not allowed.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Bounds the recursion of Reader::Expr and Reader::Stmt, which share one counter, so that a deeply
// nested image ends in an error and not in stack exhaustion.
constexpr int kMaxDepth = 2000;

// Appends values to a string, low byte first whatever the byte order of the machine. It checks
// nothing, so the program passed in must already be well formed.
class Writer {
 public:
  std::string out;
  void U8(uint8_t v) { out.push_back(char(v)); }
  // Low byte first: 0x01020304 becomes 04 03 02 01.
  void U32(uint32_t v) { for (int i = 0; i < 4; i++) U8(uint8_t(v >> (8 * i))); }
  void I32(int32_t v) { U32(uint32_t(v)); }
  // The cast to unsigned comes before the shift, so negative values give their plain two's
  // complement bytes.
  void I64(int64_t v) { for (int i = 0; i < 8; i++) U8(uint8_t(uint64_t(v) >> (8 * i))); }
  // An x87 extended value has ten bytes of content; the padding that fills up a 12 or 16 byte long
  // double is left out, so equal values give equal bytes.
  void F80(long double f) {
    unsigned char b[sizeof(long double)] = {};
    std::memcpy(b, &f, sizeof f);
    for (int i = 0; i < 10; i++) U8(b[i]);
  }
  void Str(const std::string& s) { U32(uint32_t(s.size())); out += s; }
  // The reader looks types up by position, so t->index must equal the place of t in the program's
  // type list.
  void Type(const TPSType* t) { U32(t ? uint32_t(t->index) : kNone); }
  void Sig(const TPSSignature& s) {
    Type(s.result);
    U32(uint32_t(s.params.size()));
    for (auto& p : s.params) { Str(p.name); Type(p.type); U8(uint8_t(p.mode)); }
  }
  void Pos(const TPSPos& p) { I32(p.pos); I32(p.row); I32(p.col); }
  void Const(const TPSConstValue& v) {
    U8(v.kind);
    switch (v.kind) {
      case TPSConstValue::Int: I64(v.i); break;
      case TPSConstValue::Float: F80(v.f); break;
      case TPSConstValue::Str: Str(v.s); break;
      // A set takes exactly 32 bytes and therefore has no length prefix. A shorter vector is
      // filled up with zeros.
      case TPSConstValue::Set: for (int i = 0; i < 32; i++) U8(i < int(v.set.size()) ? v.set[size_t(i)] : 0); break;
      case TPSConstValue::Nil: break;
    }
  }
  // Writes a common head, then the operands, then a tail that depends on the kind. The operands
  // come before the tail because the reader checks the tail against their number and types. A null
  // expression is the single byte 0xFF, so no kind may take that value.
  void Expr(const TPSExpr* e) {
    if (!e) { U8(0xFF); return; }
    U8(uint8_t(e->kind));
    Type(e->type);
    Pos(e->pos);
    U8(uint8_t(e->op));
    U32(uint32_t(e->sub.size()));
    for (auto& s : e->sub) Expr(s.get());
    switch (e->kind) {
      case TPSExprKind::Const: Const(e->cval); break;
      case TPSExprKind::Var: U8(uint8_t(e->scope)); I32(e->varIndex); I32(e->depth); break;
      case TPSExprKind::Field: I32(e->fieldIndex); break;
      case TPSExprKind::Property: U32(uint32_t(e->cls->index)); I32(e->propIndex); break;
      case TPSExprKind::MethodCall: U32(uint32_t(e->cls->index)); I32(e->methodIndex); U8(e->hasObject); break;
      case TPSExprKind::Is: case TPSExprKind::As: U32(uint32_t(e->cls->index)); break;
      case TPSExprKind::Call: I32(e->proc->index); break;
      case TPSExprKind::HostCall: I32(e->reg->importIndex); break;
      case TPSExprKind::Intrinsic: U8(uint8_t(e->intrinsic)); break;
      case TPSExprKind::SetCtor: case TPSExprKind::ArrayCtor:
        // One flag byte goes out per operand even when rangeFlags is shorter, because the reader
        // takes the number of flags from the operand count.
        for (size_t i = 0; i < e->sub.size(); i++) U8(i < e->rangeFlags.size() && e->rangeFlags[i]);
        break;
      default: break;
    }
  }
  // Writes the same slots for each statement kind, used or not; an unused expression or statement
  // costs one 0xFF byte. Only the reader decides which slots a kind must fill.
  void Stmt(const TPSStmt* s) {
    if (!s) { U8(0xFF); return; }
    U8(uint8_t(s->kind));
    Pos(s->pos);
    Expr(s->target.get());
    Expr(s->value.get());
    Expr(s->cond.get());
    Expr(s->from.get());
    Expr(s->to.get());
    U8(s->downTo);
    U32(uint32_t(s->body.size()));
    for (auto& b : s->body) Stmt(b.get());
    U32(uint32_t(s->branches.size()));
    for (auto& br : s->branches) {
      U32(uint32_t(br.labels.size()));
      for (auto& l : br.labels) { Const(l.low); Const(l.high); }
      Stmt(br.body.get());
    }
    Stmt(s->elseBody.get());
    U32(uint32_t(s->withTemps.size()));
    for (int t : s->withTemps) I32(t);
    U32(uint32_t(s->withInit.size()));
    for (auto& w : s->withInit) Expr(w.get());
    I32(s->labelId);
  }
  // Writes the heading alone. Bodies follow after all headings, so that a call can name a routine
  // that comes later.
  void Proc(const TPSProc* p) {
    Str(p->name);
    Sig(p->sig);
    Pos(p->declPos);
    U32(p->parent ? uint32_t(p->parent->index) : kNone);
    I32(p->level);
    // One bit per flag: an exported main block gives 1 | 4 = 5.
    U8(uint8_t((p->exported ? 1 : 0) | (p->isExternal ? 2 : 0) | (p->isMain ? 4 : 0)));
    Str(p->ext.routine);
    Str(p->ext.library);
    Str(p->ext.callConv);
    U8(uint8_t((p->ext.delayLoad ? 1 : 0) | (p->ext.alteredSearchPath ? 2 : 0)));
    U32(uint32_t(p->vars.size()));
    for (auto& v : p->vars) {
      Str(v.name);
      Type(v.type);
      U8(uint8_t((v.byRef ? 1 : 0) | (v.isParam ? 2 : 0) | (v.isResult ? 4 : 0)));
      U8(uint8_t(v.mode));
    }
    I32(p->resultSlot);
    I32(p->labelCount);
  }
};

// Carries the message from Reader::Fail to PS_ReadImage. It does not derive from std::exception
// and so needs its own catch clause.
struct ReadFail {
  std::string why;
};

// Reads from p up to end and resolves indexes against the tables already present in L, so a table
// must be filled before anything that refers to it is read. It keeps references to the image and
// to L, and both must outlive it.
class Reader {
 public:
  const std::string& in;
  size_t p;
  size_t end;
  TPSLoadedProgram& L;
  int depth = 0;
  Reader(const std::string& s, size_t start, size_t stop, TPSLoadedProgram& l) : in(s), p(start), end(stop), L(l) {}

  [[noreturn]] void Fail(const std::string& w) { throw ReadFail{w + " at offset " + std::to_string(p)}; }
  // Comparing with end - p avoids the overflow that p + n could have. This relies on p staying at
  // or below end, which holds because p moves on only after a check here.
  void Need(size_t n) { if (n > end - p) Fail("image truncated"); }
  uint8_t U8() { Need(1); return uint8_t(in[p++]); }
  uint32_t U32() { Need(4); uint32_t v = 0; for (int i = 0; i < 4; i++) v |= uint32_t(uint8_t(in[p + size_t(i)])) << (8 * i); p += 4; return v; }
  int32_t I32() { return int32_t(U32()); }
  int64_t I64() { Need(8); uint64_t v = 0; for (int i = 0; i < 8; i++) v |= uint64_t(uint8_t(in[p + size_t(i)])) << (8 * i); p += 8; return int64_t(v); }
  long double F80() {
    Need(10);
    unsigned char b[sizeof(long double)] = {};
    std::memcpy(b, in.data() + p, 10);
    p += 10;
    long double f;
    std::memcpy(&f, b, sizeof f);
    return f;
  }
  std::string Str() {
    uint32_t n = U32();
    // The length is checked before the copy, so a false length fails without a large allocation.
    Need(n);
    std::string s = in.substr(p, n);
    p += n;
    return s;
  }
  // Besides the fixed limit, a count may not exceed the bytes left, since each counted item takes
  // at least one byte. With 10 bytes left a count of 11 fails even if the limit is 256.
  uint32_t Count(uint32_t limit, const char* what) {
    uint32_t n = U32();
    if (n > limit || n > end - p) Fail(std::string("bad ") + what + " count");
    return n;
  }
  // Returns a pointer owned by L.types. Null comes back only with allowNone, so other callers may
  // use the result unchecked.
  TPSType* Type(bool allowNone = false) {
    uint32_t i = U32();
    if (i == kNone && allowNone) return nullptr;
    if (i >= L.types.size()) Fail("bad type index");
    return L.types[i].get();
  }
  void Sig(TPSSignature& s) {
    s.result = Type(true);
    uint32_t n = Count(256, "parameter");
    for (uint32_t i = 0; i < n; i++) {
      TPSParam prm;
      prm.name = Str();
      prm.type = Type();
      uint8_t m = U8();
      // Checked before the cast, so that no value outside the four modes gets into the enum.
      if (m > 3) Fail("bad parameter mode");
      prm.mode = TPSParamMode(m);
      s.params.push_back(prm);
    }
  }
  TPSPos Pos() { TPSPos q; q.pos = I32(); q.row = I32(); q.col = I32(); return q; }
  TPSConstValue Const() {
    TPSConstValue v;
    uint8_t k = U8();
    switch (k) {
      case TPSConstValue::Int: v.kind = TPSConstValue::Int; v.i = I64(); break;
      case TPSConstValue::Float: v.kind = TPSConstValue::Float; v.f = F80(); break;
      case TPSConstValue::Str: v.kind = TPSConstValue::Str; v.s = Str(); break;
      case TPSConstValue::Set:
        v.kind = TPSConstValue::Set;
        v.set.resize(32);
        for (int i = 0; i < 32; i++) v.set[size_t(i)] = U8();
        break;
      case TPSConstValue::Nil: v.kind = TPSConstValue::Nil; break;
      default: Fail("bad constant");
    }
    return v;
  }
  TPSClass* Class() {
    uint32_t i = U32();
    if (i >= L.classes.size()) Fail("bad class index");
    return L.classes[i].get();
  }

  // proc: the routine whose code is read (for slot checks)
  TPSExprP Expr(TPSProc* proc) {
    uint8_t k = U8();
    if (k == 0xFF) return nullptr;
    if (k > uint8_t(TPSExprKind::As)) Fail("bad expression kind");
    if (++depth > kMaxDepth) Fail("code nested too deep");
    auto e = std::make_unique<TPSExpr>();
    e->kind = TPSExprKind(k);
    // kNone is refused here, so each expression has a type and the checks below can follow
    // sub[0]->type without a null test.
    e->type = Type();
    e->pos = Pos();
    uint8_t op = U8();
    if (op > uint8_t(TPSOp::Ge)) Fail("bad operator");
    e->op = TPSOp(op);
    uint32_t n = Count(1u << 20, "operand");
    for (uint32_t i = 0; i < n; i++) {
      TPSExprP s = Expr(proc);
      // Unlike the expression slots of a statement, an operand may not be empty.
      if (!s) Fail("missing operand");
      e->sub.push_back(std::move(s));
    }
    auto need = [&](size_t lo, size_t hi) { if (n < lo || n > hi) Fail("bad operand count"); };
    switch (e->kind) {
      case TPSExprKind::Const: need(0, 0); e->cval = Const(); break;
      case TPSExprKind::Var: {
        need(0, 0);
        uint8_t sc = U8();
        if (sc > 1) Fail("bad variable scope");
        e->scope = TPSVarScope(sc);
        e->varIndex = I32();
        e->depth = I32();
        if (e->scope == TPSVarScope::Global) {
          if (e->varIndex < 0 || size_t(e->varIndex) >= L.program.globals.size()) Fail("bad global index");
          // Types are compared by pointer: two types are the same only if they are the same table
          // entry, not if they merely look alike.
          if (L.program.globals[size_t(e->varIndex)].type != e->type) Fail("variable of another type");
        } else {
          TPSProc* q = proc;
          if (e->depth < 0) Fail("bad frame depth");
          // Depth counts the steps outward through enclosing routines: 0 is the frame of proc
          // itself, 1 that of its parent. Running out of parents leaves q null, which fails below.
          // All headings are loaded by now, so the slots of q are complete.
          for (int d = 0; d < e->depth && q; d++) q = q->parent;
          if (!q || e->varIndex < 0 || size_t(e->varIndex) >= q->vars.size()) Fail("bad frame slot");
          if (q->vars[size_t(e->varIndex)].type != e->type) Fail("variable of another type");
        }
        break;
      }
      case TPSExprKind::Field:
        need(1, 1);
        e->fieldIndex = I32();
        // The order matters: the record test and the range test must both pass before fields is
        // indexed further down.
        if (e->sub[0]->type->kind != TPSTypeKind::Record || e->fieldIndex < 0 ||
            size_t(e->fieldIndex) >= e->sub[0]->type->fields.size())
          Fail("bad field");
        if (e->sub[0]->type->fields[size_t(e->fieldIndex)].type != e->type) Fail("field of another type");
        break;
      case TPSExprKind::Index: need(2, 2); break;
      case TPSExprKind::Property: {
        need(1, 3);
        e->cls = Class();
        e->propIndex = I32();
        if (e->propIndex < 0 || size_t(e->propIndex) >= e->cls->properties.size()) Fail("bad property");
        // Operand 0 is the object and the rest are indexes, so a property with two index types
        // needs n = 3. The need call above rules out n = 0, so n - 1 cannot wrap.
        if (e->cls->properties[size_t(e->propIndex)].indexTypes.size() != n - 1) Fail("bad property indexes");
        if (e->cls->properties[size_t(e->propIndex)].type != e->type) Fail("property of another type");
        if (e->sub[0]->type->kind != TPSTypeKind::Class) Fail("property of a value that is no object");
        break;
      }
      case TPSExprKind::Unary: need(1, 1); break;
      case TPSExprKind::Binary: case TPSExprKind::Compare: case TPSExprKind::In: need(2, 2); break;
      case TPSExprKind::SetCtor: case TPSExprKind::ArrayCtor:
        e->rangeFlags.resize(n);
        for (uint32_t i = 0; i < n; i++) {
          e->rangeFlags[i] = U8() != 0;
          // A flag joins operand i with operand i + 1 as a range, so the last operand cannot have
          // one, and array constructors take none. The set [1..3, 7] has operands 1, 3, 7 and
          // flags 1, 0, 0.
          if (e->rangeFlags[i] && (e->kind == TPSExprKind::ArrayCtor || i + 1 >= n)) Fail("bad range");
        }
        break;
      case TPSExprKind::Call: {
        int32_t i = I32();
        // The last entry of L.procs is the main block, which may not be called. With three
        // routines the table has four entries: index 2 passes because 3 < 4, index 3 fails.
        if (i < 0 || size_t(i) + 1 >= L.procs.size()) Fail("bad routine index");
        e->proc = L.procs[size_t(i)].get();
        if (e->proc->sig.params.size() != n) Fail("bad argument count");
        // A routine without a result leaves the type of the call unchecked, though some type must
        // still be present.
        if (e->proc->sig.result && e->proc->sig.result != e->type) Fail("call of another type");
        break;
      }
      case TPSExprKind::HostCall: {
        int32_t i = I32();
        if (i < 0 || size_t(i) >= L.imports.size()) Fail("bad import index");
        e->reg = L.imports[size_t(i)].get();
        if (e->reg->sig.params.size() != n) Fail("bad argument count");
        if (e->reg->sig.result && e->reg->sig.result != e->type) Fail("call of another type");
        break;
      }
      case TPSExprKind::MethodCall: {
        e->cls = Class();
        e->methodIndex = I32();
        e->hasObject = U8() != 0;
        if (e->methodIndex < 0 || size_t(e->methodIndex) >= e->cls->methods.size()) Fail("bad method");
        // The object counts as one more operand: a method with two parameters called on an object
        // needs n = 3, and without an object n = 2.
        if (e->cls->methods[size_t(e->methodIndex)].sig.params.size() + (e->hasObject ? 1 : 0) != n)
          Fail("bad argument count");
        break;
      }
      case TPSExprKind::Intrinsic: {
        uint8_t in = U8();
        if (in > uint8_t(TPSIntrinsic::StrCopyArray)) Fail("bad intrinsic");
        e->intrinsic = TPSIntrinsic(in);
        need(1, 2);
        break;
      }
      case TPSExprKind::Convert: need(1, 1); break;
      case TPSExprKind::Is: case TPSExprKind::As: need(1, 1); e->cls = Class(); break;
    }
    // Skipped when Fail throws, which does no harm because the Reader is given up then.
    depth--;
    return e;
  }

  // Reads the slots in the order of Writer::Stmt, then checks that those its kind needs are
  // filled. Null stands for an empty statement, and proc supplies the frame slots and the label
  // count to check against.
  TPSStmtP Stmt(TPSProc* proc) {
    uint8_t k = U8();
    if (k == 0xFF) return nullptr;
    if (k > uint8_t(TPSStmtKind::Label)) Fail("bad statement kind");
    if (++depth > kMaxDepth) Fail("code nested too deep");
    auto s = std::make_unique<TPSStmt>();
    s->kind = TPSStmtKind(k);
    s->pos = Pos();
    s->target = Expr(proc);
    s->value = Expr(proc);
    s->cond = Expr(proc);
    s->from = Expr(proc);
    s->to = Expr(proc);
    s->downTo = U8() != 0;
    uint32_t n = Count(1u << 20, "statement");
    // Empty statements stay in the list as null, because positions count: an If must have two
    // entries, but either may be null.
    for (uint32_t i = 0; i < n; i++) s->body.push_back(Stmt(proc));
    uint32_t nb = Count(1u << 20, "branch");
    for (uint32_t i = 0; i < nb; i++) {
      TPSCaseBranch br;
      uint32_t nl = Count(1u << 20, "label");
      for (uint32_t j = 0; j < nl; j++) {
        TPSCaseLabel l;
        l.low = Const();
        l.high = Const();
        br.labels.push_back(l);
      }
      br.body = Stmt(proc);
      s->branches.push_back(std::move(br));
    }
    s->elseBody = Stmt(proc);
    uint32_t nt = Count(1u << 16, "temporary");
    for (uint32_t i = 0; i < nt; i++) {
      int32_t t = I32();
      // Temporaries are ordinary slots in the frame of the routine, so they must lie within its
      // variable list.
      if (t < 0 || size_t(t) >= proc->vars.size()) Fail("bad temporary slot");
      s->withTemps.push_back(t);
    }
    uint32_t nw = Count(1u << 16, "with target");
    for (uint32_t i = 0; i < nw; i++) {
      TPSExprP w = Expr(proc);
      if (!w) Fail("missing with target");
      s->withInit.push_back(std::move(w));
    }
    s->labelId = I32();
    // shape of each statement kind
    auto has = [&](const TPSExprP& x, const char* what) { if (!x) Fail(std::string("missing ") + what); };
    auto bodies = [&](size_t want) {
      if (s->body.size() != want) Fail("bad statement body");
    };
    // From here on the tree has the shape its kind promises, so code that uses it can index body
    // and withTemps for these kinds without testing again.
    switch (s->kind) {
      case TPSStmtKind::Assign: has(s->target, "target"); has(s->value, "value"); break;
      case TPSStmtKind::ExprStmt: has(s->value, "call"); break;
      case TPSStmtKind::If: has(s->cond, "condition"); bodies(2); break;
      case TPSStmtKind::Case:
        has(s->cond, "selector");
        if (s->withTemps.size() != 1) Fail("bad case");
        for (auto& br : s->branches) if (!br.body) Fail("missing case branch");
        break;
      case TPSStmtKind::For:
        has(s->target, "counter"); has(s->from, "start"); has(s->to, "end");
        bodies(1);
        if (s->withTemps.size() != 1 || !s->body[0]) Fail("bad for");
        break;
      case TPSStmtKind::While: has(s->cond, "condition"); bodies(1); if (!s->body[0]) Fail("bad while"); break;
      case TPSStmtKind::Repeat: has(s->cond, "condition"); bodies(1); if (!s->body[0]) Fail("bad repeat"); break;
      case TPSStmtKind::With:
        bodies(1);
        if (s->withTemps.size() != s->withInit.size() || !s->body[0]) Fail("bad with");
        break;
      case TPSStmtKind::TryExcept: case TPSStmtKind::TryFinally:
        bodies(2);
        if (!s->body[0] || !s->body[1]) Fail("bad try");
        break;
      case TPSStmtKind::Goto:
        // Labels are numbered from 0 within the routine, so with labelCount 2 only 0 and 1 pass.
        if (s->labelId < 0 || s->labelId >= proc->labelCount) Fail("bad label");
        break;
      case TPSStmtKind::Label:
        if (s->labelId < 0 || s->labelId >= proc->labelCount) Fail("bad label");
        bodies(1);
        break;
      case TPSStmtKind::Compound:
        for (auto& b : s->body) if (!b) Fail("missing statement");
        break;
      default: break;
    }
    depth--;
    return s;
  }

  // Fills one heading in the order of Writer::Proc. The index of the enclosing routine goes into
  // parents unresolved; PS_ReadImage checks it and sets the pointer.
  void ProcHead(TPSProc* pr, std::vector<uint32_t>& parents, size_t idx) {
    pr->name = Str();
    // Not stored in the image but derived again from the name.
    pr->upperName = PS_UpperCase(pr->name);
    Sig(pr->sig);
    pr->declPos = Pos();
    uint32_t par = U32();
    parents[idx] = par;
    pr->level = I32();
    uint8_t fl = U8();
    pr->exported = fl & 1;
    pr->isExternal = fl & 2;
    pr->isMain = fl & 4;
    pr->ext.routine = Str();
    pr->ext.library = Str();
    pr->ext.callConv = Str();
    uint8_t ef = U8();
    pr->ext.delayLoad = ef & 1;
    pr->ext.alteredSearchPath = ef & 2;
    uint32_t nv = Count(1u << 16, "variable");
    for (uint32_t i = 0; i < nv; i++) {
      TPSVar v;
      v.name = Str();
      v.type = Type();
      uint8_t f = U8();
      v.byRef = f & 1;
      v.isParam = f & 2;
      v.isResult = f & 4;
      uint8_t m = U8();
      if (m > 3) Fail("bad parameter mode");
      v.mode = TPSParamMode(m);
      pr->vars.push_back(v);
    }
    pr->resultSlot = I32();
    pr->labelCount = I32();
    // -1 means that there is no result slot.
    if (pr->resultSlot < -1 || pr->resultSlot >= int(pr->vars.size())) Fail("bad result slot");
    // For a routine with its own frame, a slot and a result type must be present together or both
    // be missing.
    if (!pr->isExternal && (pr->resultSlot >= 0) != (pr->sig.result != nullptr)) Fail("bad result slot");
    if (pr->labelCount < 0 || pr->labelCount > (1 << 16)) Fail("bad label count");
    if (pr->isExternal) return;  // no frame of its own
    if (pr->sig.params.size() > pr->vars.size()) Fail("bad parameter slots");
    // Parameters occupy the first slots in signature order, so parameter i and variable i must
    // agree in type and in being passed by reference.
    for (size_t i = 0; i < pr->sig.params.size(); i++)
      if (pr->vars[i].type != pr->sig.params[i].type || pr->vars[i].byRef != pr->sig.params[i].ByRef())
        Fail("bad parameter slots");
  }
};

}  // namespace

// The common reflected CRC-32 with its table built on the first call. The nine characters
// 123456789 give 0xCBF43926, and a length of 0 gives 0. Changing it makes existing images fail
// their checksum.
uint32_t PS_Crc32(const void* data, size_t len) {
  static uint32_t table[256];
  static bool init = false;
  if (!init) {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      // For i = 128 seven shifts leave 1, and the eighth step turns that into 0xEDB88320.
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    init = true;
  }
  uint32_t c = 0xFFFFFFFFu;
  const uint8_t* b = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < len; i++) c = table[(c ^ b[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Expects the index of each type, class, routine and import to match its position in the lists of
// P, and P.main to be set. Parent classes and enclosing routines must come before those that refer
// to them, or the reader will refuse the image.
std::string PS_WriteImage(const TPSProgram& P) {
  Writer w;
  w.U32(uint32_t(P.types.size()));
  // Types go first because classes, globals, signatures and code refer to them by index.
  for (const TPSType* t : P.types) {
    w.U8(uint8_t(t->kind));
    w.U8(t->base);
    w.Str(t->name);
    w.U32(uint32_t(t->fields.size()));
    for (auto& f : t->fields) { w.Str(f.name); w.Type(f.type); }
    w.Type(t->elem);
    w.I64(t->low);
    w.I64(t->high);
    w.Type(t->setOf);
    w.U32(uint32_t(t->enumNames.size()));
    for (auto& n : t->enumNames) w.Str(n);
    w.U32(t->cls ? uint32_t(t->cls->index) : kNone);
  }
  w.U32(uint32_t(P.classes.size()));
  for (const TPSClass* c : P.classes) {
    w.Str(c->name);
    w.U32(c->parent ? uint32_t(c->parent->index) : kNone);
    w.Type(c->type);
    w.U32(uint32_t(c->properties.size()));
    for (auto& pr : c->properties) {
      w.Str(pr.name);
      w.Type(pr.type);
      w.U32(uint32_t(pr.indexTypes.size()));
      for (auto* it : pr.indexTypes) w.Type(it);
      w.U8(pr.readOnly);
    }
    w.U32(uint32_t(c->methods.size()));
    for (auto& m : c->methods) { w.Str(m.name); w.Sig(m.sig); w.U8(m.isConstructor); }
    w.I32(c->defaultProperty);
  }
  w.U32(uint32_t(P.globals.size()));
  for (auto& g : P.globals) { w.Str(g.name); w.Type(g.type); w.U8(g.hostDeclared); }
  w.U32(uint32_t(P.imports.size()));
  for (const TPSRegProc* r : P.imports) { w.Str(r->name); w.Sig(r->sig); w.U8(r->builtin); }
  w.U32(uint32_t(P.procs.size()));
  for (const TPSProc* p : P.procs) w.Proc(p);
  // The main block follows the routines without being counted, so the reader takes one heading and
  // one body more than the number written above.
  w.Proc(P.main);
  for (const TPSProc* p : P.procs) w.Stmt(p->body.get());
  w.Stmt(P.main->body.get());
  w.U8(P.hasMainBlock);
  std::string out(kPSImageMagic, 4);
  // The header is built after the payload because it holds the payload's length.
  Writer h;
  h.U32(kPSImageVersion);
  h.U32(uint32_t(w.out.size()));
  out += h.out;
  out += w.out;
  Writer c;
  // The checksum covers the payload alone, not the magic, version or length.
  c.U32(PS_Crc32(w.out.data(), w.out.size()));
  out += c.out;
  return out;
}

// On success the result owns all objects, and the pointers inside its program member are valid
// only as long as it lives. On failure the result is null and error says why; success leaves error
// untouched.
std::unique_ptr<TPSLoadedProgram> PS_ReadImage(const std::string& image, std::string& error) {
  // 16 bytes are magic, version, length and checksum around an empty payload. This minimum also
  // keeps the subtraction of 16 below from wrapping.
  if (image.size() < 16 || std::memcmp(image.data(), kPSImageMagic, 4) != 0) {
    error = "not a compiled script of this engine";
    return nullptr;
  }
  auto L = std::make_unique<TPSLoadedProgram>();
  try {
    Reader hdr(image, 4, image.size(), *L);
    uint32_t ver = hdr.U32();
    // Tested before length and checksum, so that an image of another version is reported as such
    // and not as damaged.
    if (ver != kPSImageVersion) {
      error = "compiled script version " + std::to_string(ver) + " is not " + std::to_string(kPSImageVersion);
      return nullptr;
    }
    uint32_t len = hdr.U32();
    // An image of 100 bytes can hold a payload of at most 84. A length of 80 passes here but
    // accounts for only 96 bytes and is refused below as having trailing bytes.
    if (len > image.size() - 16) {
      error = "compiled script truncated";
      return nullptr;
    }
    uint32_t want = 0;
    {
      Reader cr(image, 12 + size_t(len), image.size(), *L);
      want = cr.U32();
    }
    if (12 + size_t(len) + 4 != image.size()) {
      error = "compiled script has trailing bytes";
      return nullptr;
    }
    if (PS_Crc32(image.data() + 12, len) != want) {
      error = "compiled script checksum mismatch";
      return nullptr;
    }
    // Ends where the payload ends, so that the checksum cannot be read as program data.
    Reader r(image, 12, 12 + size_t(len), *L);
    uint32_t nt = r.Count(1u << 20, "type");
    // All entries exist before the first is filled, so a field or element may name a type that
    // comes later.
    for (uint32_t i = 0; i < nt; i++) {
      L->types.push_back(std::make_unique<TPSType>());
      L->types.back()->index = int(i);
    }
    // Classes are not loaded yet, so the class index of each type waits here until it can be
    // resolved.
    std::vector<uint32_t> typeClass(nt, kNone);
    for (uint32_t i = 0; i < nt; i++) {
      TPSType* t = L->types[i].get();
      uint8_t k = r.U8();
      if (k > uint8_t(TPSTypeKind::Void)) r.Fail("bad type kind");
      t->kind = TPSTypeKind(k);
      uint8_t b = r.U8();
      if (b > btUnicodeString) r.Fail("bad base type");
      t->base = TPSBaseType(b);
      t->name = r.Str();
      uint32_t nf = r.Count(1u << 16, "field");
      for (uint32_t f = 0; f < nf; f++) {
        TPSField fl;
        fl.name = r.Str();
        fl.type = r.Type();
        t->fields.push_back(fl);
      }
      t->elem = r.Type(true);
      // For a static array the bounds may differ by less than 2^24: 1..10 differ by 9 and hold ten
      // elements.
      t->low = r.I64();
      t->high = r.I64();
      t->setOf = r.Type(true);
      uint32_t ne = r.Count(1u << 20, "enumeration value");
      for (uint32_t e = 0; e < ne; e++) t->enumNames.push_back(r.Str());
      typeClass[i] = r.U32();
      bool needsElem = t->kind == TPSTypeKind::DynArray || t->kind == TPSTypeKind::StaticArray ||
                       t->kind == TPSTypeKind::OpenArray;
      if (needsElem && !t->elem) r.Fail("array type without element type");
      // The difference in unsigned arithmetic: exact for any high >= low.
      if (t->kind == TPSTypeKind::StaticArray &&
          (t->high < t->low || uint64_t(t->high) - uint64_t(t->low) >= (uint64_t(1) << 24)))
        r.Fail("bad array bounds");
      // Ordinals 0 to 255 make 256 members, which at one bit each is what the 32 bytes of a set
      // constant can hold.
      if (t->kind == TPSTypeKind::Set && (t->high < 0 || t->high > 255)) r.Fail("bad set type");
    }
    // element types may not contain themselves by value
    for (auto& tp : L->types) {
      const TPSType* t = tp.get();
      int guard = 0;
      // Follows the chain of element types alone; an array that leads back to itself would run
      // forever without the limit of 64.
      for (const TPSType* q = t; q && (q->kind == TPSTypeKind::StaticArray); q = q->elem)
        if (++guard > 64) r.Fail("array types nested too deep");
      // Searches what t holds by value for t itself. Only records and static arrays are followed,
      // so a record may still contain a dynamic array of its own type.
      std::vector<const TPSType*> stack{t};
      int visits = 0;
      while (!stack.empty()) {
        const TPSType* q = stack.back();
        stack.pop_back();
        // Also ends a search caught in a loop that does not pass through t, for example when t
        // contains a record that contains itself.
        if (++visits > 100000) r.Fail("record types too large");
        for (auto& f : q->fields) {
          if (f.type == t) r.Fail("record contains itself");
          if (f.type->kind == TPSTypeKind::Record || f.type->kind == TPSTypeKind::StaticArray) stack.push_back(f.type);
        }
        if (q->kind == TPSTypeKind::StaticArray && q->elem) {
          if (q->elem == t) r.Fail("array contains itself");
          if (q->elem->kind == TPSTypeKind::Record || q->elem->kind == TPSTypeKind::StaticArray) stack.push_back(q->elem);
        }
      }
    }
    // Sizes are asked for after the search above, because a type that contains itself has no
    // finite size.
    for (auto& tp : L->types)
      if (tp->Cells() > kPSMaxTypeCells) r.Fail("type too large");
    uint32_t nc = r.Count(1u << 16, "class");
    for (uint32_t i = 0; i < nc; i++) {
      L->classes.push_back(std::make_unique<TPSClass>());
      L->classes.back()->index = int(i);
    }
    for (uint32_t i = 0; i < nc; i++) {
      TPSClass* c = L->classes[i].get();
      c->name = r.Str();
      uint32_t par = r.U32();
      if (par != kNone) {
        // A parent must come earlier in the table: class 3 may derive from 0, 1 or 2. This also
        // rules out loops in the chain of parents.
        if (par >= i) r.Fail("bad parent class");
        c->parent = L->classes[par].get();
      }
      c->type = r.Type();
      if (c->type->kind != TPSTypeKind::Class) r.Fail("bad class type");
      uint32_t np = r.Count(1u << 16, "property");
      for (uint32_t k = 0; k < np; k++) {
        TPSProperty pr;
        pr.name = r.Str();
        pr.type = r.Type();
        // The limit of two indexes matches the three operands at most that Reader::Expr accepts
        // for a property.
        uint32_t ni = r.Count(2, "property index");
        for (uint32_t j = 0; j < ni; j++) pr.indexTypes.push_back(r.Type());
        pr.readOnly = r.U8() != 0;
        c->properties.push_back(pr);
      }
      uint32_t nm = r.Count(1u << 16, "method");
      for (uint32_t k = 0; k < nm; k++) {
        TPSMethod m;
        m.name = r.Str();
        r.Sig(m.sig);
        m.isConstructor = r.U8() != 0;
        c->methods.push_back(m);
      }
      c->defaultProperty = r.I32();
      if (c->defaultProperty < -1 || c->defaultProperty >= int(c->properties.size())) r.Fail("bad default property");
    }
    // Now that the classes exist, the indexes kept in typeClass can become pointers.
    for (uint32_t i = 0; i < nt; i++) {
      TPSType* t = L->types[i].get();
      if (typeClass[i] != kNone) {
        if (typeClass[i] >= nc) r.Fail("bad class index");
        t->cls = L->classes[typeClass[i]].get();
      }
      if (t->kind == TPSTypeKind::Class && !t->cls) r.Fail("class type without class");
    }
    uint32_t ng = r.Count(1u << 20, "global");
    for (uint32_t i = 0; i < ng; i++) {
      TPSGlobal g;
      g.name = r.Str();
      g.type = r.Type();
      g.hostDeclared = r.U8() != 0;
      L->program.globals.push_back(g);
    }
    uint32_t ni = r.Count(1u << 16, "import");
    for (uint32_t i = 0; i < ni; i++) {
      L->imports.push_back(std::make_unique<TPSRegProc>());
      TPSRegProc* rp = L->imports.back().get();
      rp->name = r.Str();
      r.Sig(rp->sig);
      rp->builtin = r.U8() != 0;
      rp->used = true;
      // Host calls in the code name an import by this position, so the order of the table must be
      // kept.
      rp->importIndex = int(i);
    }
    uint32_t np = r.Count(1u << 16, "routine");
    // One entry more than counted, for the main block at index np.
    for (uint32_t i = 0; i <= np; i++) {
      L->procs.push_back(std::make_unique<TPSProc>());
      L->procs.back()->index = int(i);
    }
    // all headings first, then the bodies (calls may go forward)
    std::vector<uint32_t> parents(np + 1, kNone);
    for (uint32_t i = 0; i <= np; i++) {
      TPSProc* pr = L->procs[i].get();
      r.ProcHead(pr, parents, i);
      if (parents[i] != kNone) {
        // An enclosing routine must come earlier, so the walk through parents in Reader::Expr
        // comes to an end. The main block can neither be nested nor, being last, enclose another
        // routine.
        if (parents[i] >= i || i == np) r.Fail("bad enclosing routine");
        pr->parent = L->procs[parents[i]].get();
        // Level is 0 for an outermost routine and one more than its parent otherwise, so it must
        // agree with the chain of parents.
        if (pr->level != pr->parent->level + 1) r.Fail("bad routine level");
      } else if (pr->level != 0) {
        r.Fail("bad routine level");
      }
      if ((i == np) != pr->isMain) r.Fail("bad main block");
    }
    for (uint32_t i = 0; i <= np; i++) {
      TPSProc* pr = L->procs[i].get();
      pr->body = r.Stmt(pr);
      // An external routine may come without a body; the others must have a compound statement,
      // even if it is empty.
      if (!pr->isExternal && (!pr->body || pr->body->kind != TPSStmtKind::Compound)) r.Fail("routine without body");
    }
    L->program.hasMainBlock = r.U8() != 0;
    // The payload must be used up exactly; bytes left over mean that writer and reader disagree on
    // the layout.
    if (r.p != r.end) r.Fail("trailing data");
    // Fills the program's lists with plain pointers to objects that L owns, in table order, so
    // indexes stay valid. The main block is kept out of procs and set as main.
    for (auto& t : L->types) L->program.types.push_back(t.get());
    for (auto& c : L->classes) L->program.classes.push_back(c.get());
    for (auto& i : L->imports) L->program.imports.push_back(i.get());
    for (uint32_t i = 0; i < np; i++) L->program.procs.push_back(L->procs[i].get());
    L->program.main = L->procs[np].get();
  } catch (ReadFail& f) {
    // Leaving by return destroys the partly built program together with L.
    error = f.why;
    return nullptr;
  } catch (std::exception& ex) {
    // Catches what the library throws while loading, such as a failed allocation, so that it too
    // reaches the caller as an error text.
    error = std::string("compiled script unreadable: ") + ex.what();
    return nullptr;
  }
  return L;
}
