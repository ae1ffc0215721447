// Expressions of the script language: parsing, name resolution, typing,
// implicit conversions and constant folding.
#include <cmath>
#include <cstring>

#include "scriptvm/ps_compiler.h"
#include "scriptvm/ps_compiler_impl.h"

using Impl = TPSPascalCompiler::Impl;
using E = TPSErrorCode;
using K = TPSExprKind;
using TK = TPSTypeKind;

namespace {

// Starts every node built here with its kind, type and source position. The type may be null at
// first: ParseSetCtor and the with-method path in ResolveIdent fill it in before they return the
// node. The caller sets op, sub and the kind-specific fields.
TPSExprP NewExpr(K k, TPSType* t, const TPSPos& at) {
  auto e = std::make_unique<TPSExpr>();
  e->kind = k;
  e->type = t;
  e->pos = at;
  return e;
}


// Rank used by CommonFloat to pick the wider of two float types. Currency shares rank 3 with
// Extended, so an operation on Currency is carried out in Extended.
int FloatRank(TPSBaseType b) {
  switch (b) {
    case btSingle: return 1;
    case btDouble: return 2;
    default: return 3;  // Extended, Currency
  }
}

}  // namespace

std::string Impl::TypeName(TPSType* t) const { return t ? t->name : "?"; }

// Literals are tS32 where they fit and tS64 otherwise: 2147483647 is tS32, 2147483648 is tS64. No
// literal starts out unsigned; CommonInt moves it to the unsigned side when the other operand
// calls for that.
TPSType* Impl::IntTypeForConst(int64_t v) {
  if (v >= INT32_MIN && v <= INT32_MAX) return tS32;
  return tS64;
}

// The kind of value has to suit the type, since Fold and Convert branch on cval.kind. Char,
// Boolean and Enum constants hold an Int, not a Str.
TPSExprP Impl::MakeConst(TPSType* t, const TPSConstValue& v, const TPSPos& at) {
  auto e = NewExpr(K::Const, t, at);
  e->cval = v;
  return e;
}

// Builds a read or write reference to a variable. Any symbol that is not Global is treated as
// local and must have an owner procedure.
TPSExprP Impl::MakeVar(TPSSymbol* s, const TPSPos& at) {
  auto e = NewExpr(K::Var, s->type, at);
  if (s->kind == TPSSymbol::Global) {
    e->scope = TPSVarScope::Global;
    e->varIndex = s->index;
  } else {
    e->scope = TPSVarScope::Local;
    e->varIndex = s->index;
    int d = 0;
    // Depth is the number of steps from the current procedure out to the one that owns the
    // variable: 0 for its own locals, 1 for those of the directly enclosing procedure.
    for (TPSProc* p = curProc; p && p != s->owner; p = p->parent) d++;
    e->depth = d;
    s->owner->vars[size_t(s->index)].used = true;
  }
  return e;
}

// Structural equality, so two separately built types can match. Records, classes and enums have no
// case here and are equal only when they are the same object. Two null types also count as equal,
// which lets null element types match each other.
bool Impl::SameType(TPSType* a, TPSType* b) const {
  if (a == b) return true;
  if (!a || !b || a->kind != b->kind) return false;
  switch (a->kind) {
    case TK::Integer: case TK::Float: case TK::Char: case TK::String:
      return a->base == b->base;
    case TK::DynArray: case TK::OpenArray:
      return SameType(a->elem, b->elem);
    case TK::StaticArray:
      return a->low == b->low && a->high == b->high && SameType(a->elem, b->elem);
    case TK::Set:
      // Any two integer element types count as the same as long as the upper bound agrees, so sets
      // over differently named integer types stay compatible.
      return a->high == b->high && (a->setOf == b->setOf ||
                                    (a->setOf && b->setOf && a->setOf->kind == TK::Integer &&
                                     b->setOf->kind == TK::Integer));
    case TK::Boolean: return true;
    default: return false;
  }
}

// Integers rank 0 and never decide the result: Integer with Single gives Single, Single with
// Double gives Double, and Currency with Single gives Extended.
TPSType* Impl::CommonFloat(TPSType* a, TPSType* b) {
  int ra = a->kind == TK::Float ? FloatRank(a->base) : 0;
  int rb = b->kind == TK::Float ? FloatRank(b->base) : 0;
  int r = ra > rb ? ra : rb;
  return r == 1 ? tSingle : r == 2 ? tDouble : tExtended;
}

// Picks the type an integer operation is done in. It takes nodes rather than types because a
// constant's value matters: a tU32 variable plus the literal 5 stays tU32, while tU32 plus a tS32
// variable needs tS64 to hold both ranges. Types narrower than 32 bits end up as tS32.
TPSType* Impl::CommonInt(TPSExpr* a, TPSExpr* b) {
  TPSType* ta = a->type;
  TPSType* tb = b->type;
  auto fits = [](TPSExpr* e, TPSType* t) {
    return e->kind == K::Const && e->cval.kind == TPSConstValue::Int && e->cval.i >= t->OrdLow() &&
           e->cval.i <= t->OrdHigh();
  };
  bool ua = ta->base == btU32, ub = tb->base == btU32;
  if (ta->base == btS64 || tb->base == btS64) {
    // A tS64 constant does not force 64-bit work if its value fits the other side. For example
    // -2147483648 is typed tS64, because its literal is too big for tS32 before the minus is
    // applied, yet against a tS32 variable it is used as tS32.
    if (ta->base == btS64 && a->kind == K::Const && tb->base != btS64 && fits(a, tb->base == btU32 ? tU32 : tS32))
      return tb->base == btU32 ? tU32 : tS32;
    if (tb->base == btS64 && b->kind == K::Const && ta->base != btS64 && fits(b, ta->base == btU32 ? tU32 : tS32))
      return ta->base == btU32 ? tU32 : tS32;
    return tS64;
  }
  if (ua && ub) return tU32;
  if (ua || ub) {
    // a constant that fits the unsigned side keeps the operation unsigned
    if (ua && fits(b, tU32)) return tU32;
    // A negative constant fails this test, so tU32 with -1 is computed in tS64.
    if (ub && fits(a, tU32)) return tU32;
    return tS64;
  }
  return tS32;
}

// Tells whether a value may be used where the type to is wanted without a cast. The node e may be
// null; it only widens the answer for one-character string constants and empty set constructors.
// Integers of every width are accepted here, and Convert checks the range when the value is
// constant.
bool Impl::Assignable(TPSType* from, TPSExpr* e, TPSType* to) {
  if (SameType(from, to)) return true;
  switch (to->kind) {
    case TK::Integer: return from->kind == TK::Integer;
    case TK::Float: return from->kind == TK::Integer || from->kind == TK::Float;
    case TK::String: return from->kind == TK::String || from->kind == TK::Char;
    case TK::Char:
      return from->kind == TK::Char ||
             (e && e->kind == K::Const && e->cval.kind == TPSConstValue::Str && e->cval.s.size() == 1);
    case TK::Boolean: return from->kind == TK::Boolean;
    case TK::Enum: return from == to;
    case TK::Class:
      // nil fits every class, and an object fits its own class or an ancestor, not a descendant.
      return from->kind == TK::Nil || (from->kind == TK::Class && from->cls->InheritsFrom(to->cls));
    case TK::Set:
      if (from->kind != TK::Set) return false;
      // ParseSetCtor gives [] the byte set type for lack of members. This line lets it be used
      // with sets of any element type, including enums and chars.
      if (e && e->kind == K::SetCtor && e->sub.empty()) return true;
      if (!from->setOf || !to->setOf) return false;
      if (from->setOf == to->setOf) return true;
      return from->setOf->kind == TK::Integer && to->setOf->kind == TK::Integer;
    default: return false;
  }
}

// Consumes e and returns it unchanged, as a new constant of the target type, or wrapped in a
// Convert node for run time. An explicit cast allows more type pairs and skips the range error for
// integer constants. ErrorAt does not return, so code below a check can rely on it.
TPSExprP Impl::Convert(TPSExprP e, TPSType* to, const TPSPos& at, bool explicitCast) {
  TPSType* from = e->type;
  if (from == to) return e;
  // Equal types under different type objects need no node. Sets are let through to the code below,
  // because a set constant or constructor must take on the target type and its bound.
  if (!explicitCast && SameType(from, to) && from->kind != TK::Set) return e;
  bool ok = Assignable(from, e.get(), to);
  if (!ok && explicitCast) {
    // casts between ordinals (integers, chars, booleans, enums), from
    // integers to floats, and between host classes
    if (from->IsOrdinal() && to->IsOrdinal()) ok = true;
    else if (from->kind == TK::Class && to->kind == TK::Class) ok = true;
  }
  if (!ok) ErrorAt(E::TypeMismatch, "", at);
  if (e->kind == K::Const) {
    TPSConstValue v = e->cval;
    if (to->kind == TK::Integer || to->kind == TK::Boolean || to->kind == TK::Enum ||
        (to->kind == TK::Char && v.kind == TPSConstValue::Int)) {
      if (v.kind == TPSConstValue::Int) {
        // Only implicit integer-to-integer conversion is range checked: 300 given where tU8 is
        // wanted is an error, while a cast hands the value on to be wrapped. tS64 needs no check
        // since cval.i cannot leave its range.
        if (!explicitCast && (v.i < to->OrdLow() || v.i > to->OrdHigh()) && to->kind == TK::Integer &&
            from->kind == TK::Integer && to->base != btS64)
          ErrorAt(E::OutOfRange, "", at);
        v.i = PS_WrapToBaseType(v.i, to->kind == TK::Enum || to->kind == TK::Boolean ? btS64 : to->base);
        return MakeConst(to, v, e->pos);
      }
    }
    if (to->kind == TK::Char && v.kind == TPSConstValue::Str && v.s.size() == 1) {
      // The uint8_t step keeps characters above 127 positive. Byte 0xE9 becomes 233; through a
      // signed char it would be -23 and fall outside the char range.
      return MakeConst(to, TPSConstValue::MakeInt(uint8_t(v.s[0])), e->pos);
    }
    if (to->kind == TK::Float) {
      // Rounding happens now, so a folded constant holds exactly what its type can hold. 0.1
      // converted to Single loses its extra digits here instead of keeping long double precision
      // through later folding.
      long double f = v.kind == TPSConstValue::Int ? (long double)v.i : v.f;
      if (to->base == btSingle) f = (float)f;
      else if (to->base == btDouble) f = (double)f;
      return MakeConst(to, TPSConstValue::MakeFloat(f), e->pos);
    }
    if (to->kind == TK::String) {
      // A Char constant holds an Int, so it has to be turned into a one-byte Str first: 65 becomes
      // "A". Fold joins only Str values, and 'a' + 'b' depends on this step.
      if (v.kind == TPSConstValue::Int) v = TPSConstValue::MakeStr(std::string(1, char(uint8_t(v.i))));
      return MakeConst(to, v, e->pos);
    }
    if (to->kind == TK::Class && v.kind == TPSConstValue::Nil) return MakeConst(to, v, e->pos);
    if (to->kind == TK::Set && v.kind == TPSConstValue::Set) {
      // Set constants can hold members up to 255 whatever their type, so those above the target's
      // upper bound must be looked for. With a bound of 7, a constant containing 9 is rejected.
      for (int k = to->SetHigh() + 1; k < 256; k++)
        if (v.SetHas(k)) ErrorAt(E::OutOfRange, "", at);
      return MakeConst(to, v, e->pos);
    }
  }
  // Reached by constructors with a non-constant member and by the empty one. The type is changed
  // in place, so no run-time set conversion is needed; the members are converted as casts because
  // Assignable has already accepted the element types.
  if (e->kind == K::SetCtor && to->kind == TK::Set) {
    // re-type the constructor; its members become the target's element type
    for (auto& m : e->sub)
      if (to->setOf && m->type != to->setOf) m = Convert(std::move(m), to->setOf, m->pos, true);
    e->type = to;
    return e;
  }
  auto c2 = NewExpr(K::Convert, to, e->pos);
  c2->sub.push_back(std::move(e));
  return c2;
}

// ---------------------------------------------------------------- constant folding

TPSExprP Impl::Fold(TPSExprP e) {
  // Folds a single node whose operands have already been folded, because Unary and Binary call it
  // on each node as it is built. In (2 + 3) * 4 the inner node becomes 5 before the outer one is
  // seen, giving 20. Returning e as it came leaves the work to run time, and ConstExpr then
  // refuses it as a constant.
  auto isC = [](const TPSExprP& x) { return x && x->kind == K::Const; };
  if (e->kind == K::Unary && isC(e->sub[0])) {
    TPSConstValue v = e->sub[0]->cval;
    if (e->op == TPSOp::Neg) {
      // Subtracting in unsigned arithmetic avoids signed overflow. INT64_MIN, which has no
      // positive counterpart, comes out as itself.
      if (v.kind == TPSConstValue::Int) v.i = PS_WrapToBaseType(int64_t(0ull - uint64_t(v.i)), e->type->base);
      else if (v.kind == TPSConstValue::Float) v.f = -v.f;
      else return e;
    } else if (e->op == TPSOp::Not) {
      // Boolean not swaps 0 and 1. A bitwise complement would turn 1 into -2, which is still
      // non-zero.
      if (e->type->kind == TK::Boolean) v.i = v.i ? 0 : 1;
      else v.i = PS_WrapToBaseType(int64_t(~uint64_t(v.i)), e->type->base);
    }
    return MakeConst(e->type, v, e->pos);
  }
  if ((e->kind == K::Binary || e->kind == K::Compare) && isC(e->sub[0]) && isC(e->sub[1])) {
    const TPSConstValue& a = e->sub[0]->cval;
    const TPSConstValue& b = e->sub[1]->cval;
    TPSConstValue r;
    if (e->kind == K::Compare) {
      // Operands are reduced to a three-way result first, then the operator is read off it. Sets
      // and nil have no ordering here and stay for run time.
      int cmp = 0;
      if (a.kind == TPSConstValue::Int && b.kind == TPSConstValue::Int) {
        // Looking at one operand is enough, since Binary has converted both to the same type. Only
        // tU32 is compared as unsigned.
        bool uns = e->sub[0]->type->base == btU32;
        if (uns) cmp = uint64_t(a.i) < uint64_t(b.i) ? -1 : uint64_t(a.i) > uint64_t(b.i) ? 1 : 0;
        else cmp = a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
      } else if (a.kind == TPSConstValue::Float || b.kind == TPSConstValue::Float) {
        long double x = a.kind == TPSConstValue::Float ? a.f : (long double)a.i;
        long double y = b.kind == TPSConstValue::Float ? b.f : (long double)b.i;
        // A NaN is neither less, equal nor greater, so no value of cmp could stand for it. The
        // comparison is left unfolded.
        if (std::isnan(x) || std::isnan(y)) return e;
        cmp = x < y ? -1 : x > y ? 1 : 0;
      } else if (a.kind == TPSConstValue::Str && b.kind == TPSConstValue::Str) {
        // Strings compare byte by byte and case matters, so "Z" sorts before "a". Only the sign of
        // the result is meaningful, so it is reduced to -1, 0 or 1.
        int c0 = a.s.compare(b.s);
        cmp = c0 < 0 ? -1 : c0 > 0 ? 1 : 0;
      } else {
        return e;
      }
      bool res = false;
      switch (e->op) {
        case TPSOp::Eq: res = cmp == 0; break;
        case TPSOp::Ne: res = cmp != 0; break;
        case TPSOp::Lt: res = cmp < 0; break;
        case TPSOp::Le: res = cmp <= 0; break;
        case TPSOp::Gt: res = cmp > 0; break;
        case TPSOp::Ge: res = cmp >= 0; break;
        default: return e;
      }
      return MakeConst(tBool, TPSConstValue::MakeInt(res), e->pos);
    }
    TPSType* t = e->type;
    if (t->kind == TK::String && a.kind == TPSConstValue::Str && b.kind == TPSConstValue::Str &&
        e->op == TPSOp::Add)
      return MakeConst(t, TPSConstValue::MakeStr(a.s + b.s), e->pos);
    if (t->kind == TK::Float) {
      long double x = a.kind == TPSConstValue::Float ? a.f : (long double)a.i;
      long double y = b.kind == TPSConstValue::Float ? b.f : (long double)b.i;
      long double z;
      switch (e->op) {
        case TPSOp::Add: z = x + y; break;
        case TPSOp::Sub: z = x - y; break;
        case TPSOp::Mul: z = x * y; break;
        case TPSOp::Divide:
          if (y == 0) return e;  // left to run time
          z = x / y;
          break;
        default: return e;
      }
      // The sum or product was computed in long double, so it is cut to the precision of the
      // result type before later folding uses it.
      if (t->base == btSingle) z = (float)z;
      else if (t->base == btDouble) z = (double)z;
      return MakeConst(t, TPSConstValue::MakeFloat(z), e->pos);
    }
    if ((t->kind == TK::Integer || t->kind == TK::Boolean) && a.kind == TPSConstValue::Int &&
        b.kind == TPSConstValue::Int) {
      // Unsigned 64-bit arithmetic wraps where signed arithmetic would be undefined. The result is
      // brought to the operation's type at the end: 2147483647 + 1 in tS32 gives 2147483648 here,
      // which PS_WrapToBaseType then receives with tS32's base.
      uint64_t x = uint64_t(a.i), y = uint64_t(b.i);
      uint64_t z;
      bool uns = t->base == btU32;
      switch (e->op) {
        case TPSOp::Add: z = x + y; break;
        case TPSOp::Sub: z = x - y; break;
        case TPSOp::Mul: z = x * y; break;
        case TPSOp::IntDiv:
        case TPSOp::Mod:
          // Unlike the / operator, a constant div or mod by zero is reported at compile time.
          if (b.i == 0) ErrorAt(E::DivideByZero, "", e->pos);
          if (uns) z = e->op == TPSOp::IntDiv ? x / y : x % y;
          else if (a.i == INT64_MIN && b.i == -1) z = e->op == TPSOp::IntDiv ? x : 0;
          else z = uint64_t(e->op == TPSOp::IntDiv ? a.i / b.i : a.i % b.i);
          break;
        case TPSOp::And: z = x & y; break;
        case TPSOp::Or: z = x | y; break;
        case TPSOp::Xor: z = x ^ y; break;
        case TPSOp::Shl: {
          // the count is taken modulo the operand width, as at run time
          z = t->base == btS64 ? x << (y & 63) : uint64_t(uint32_t(x) << (y & 31));
          break;
        }
        case TPSOp::Shr: {
          // The shift is logical for signed types too, filling with zeros: -1 shr 28 in 32 bits is
          // 15. Types below 64 bits must be cut to uint32_t first, or the sign bits in the upper
          // half would move down into the result.
          z = t->base == btS64 ? x >> (y & 63) : uint64_t(uint32_t(x) >> (y & 31));
          break;
        }
        default: return e;
      }
      r = TPSConstValue::MakeInt(t->kind == TK::Boolean ? int64_t(z & 1) : PS_WrapToBaseType(int64_t(z), t->base));
      return MakeConst(t, r, e->pos);
    }
  }
  return e;
}

// ---------------------------------------------------------------- operators

TPSExprP Impl::Unary(TPSOp op, TPSExprP a, const TPSPos& at) {
  // Chooses the result type, converts the operand to it and folds. Any operator other than Neg is
  // handled as Not.
  TPSType* t = a->type;
  TPSType* rt = nullptr;
  if (op == TPSOp::Neg) {
    // Negating a tU32 value can go below the 32-bit signed range, for instance -4000000000, so it
    // widens to tS64. Narrower types widen to tS32.
    if (t->kind == TK::Integer) rt = t->base == btS64 || t->base == btU32 ? tS64 : tS32;
    else if (t->kind == TK::Float) rt = t->base == btCurrency ? tExtended : t;
  } else {
    // Not keeps tU32 and tS64 as they are, because widening would add upper bits that the
    // complement then sets.
    if (t->kind == TK::Boolean) rt = tBool;
    else if (t->kind == TK::Integer) rt = (t->base == btS64 || t->base == btU32) ? t : tS32;
  }
  if (!rt) ErrorAt(E::TypeMismatch, "", at);
  a = Convert(std::move(a), rt, at);
  auto e = NewExpr(K::Unary, rt, at);
  e->op = op;
  e->sub.push_back(std::move(a));
  return Fold(std::move(e));
}

TPSExprP Impl::Binary(TPSOp op, TPSExprP a, TPSExprP b, const TPSPos& at) {
  // Picks one operand type, converts both sides to it and folds the new node. An opType still null
  // at the end means no rule matched, which is a type error. Comparisons yield Boolean; other
  // operators yield the operand type.
  TPSType* ta = a->type;
  TPSType* tb = b->type;
  TPSType* opType = nullptr;   // both operands converted to it
  TPSType* resType = nullptr;
  bool cmp = op == TPSOp::Eq || op == TPSOp::Ne || op == TPSOp::Lt || op == TPSOp::Le || op == TPSOp::Gt ||
             op == TPSOp::Ge;
  auto bothNum = ta->IsNumeric() && tb->IsNumeric();
  auto bothInt = ta->kind == TK::Integer && tb->kind == TK::Integer;
  auto anyFloat = ta->kind == TK::Float || tb->kind == TK::Float;
  if (cmp) {
    if (bothNum) opType = anyFloat ? CommonFloat(ta, tb) : CommonInt(a.get(), b.get());
    else if (ta->kind == TK::Char && tb->kind == TK::Char) opType = ta->base == btWideChar || tb->base == btWideChar ? tWideChar : tChar;
    else if (ta->IsStringLike() && tb->IsStringLike()) {
      opType = tString;
      // The widest string type on either side wins: Unicode before wide, wide before plain.
      if (ta->base == btUnicodeString || tb->base == btUnicodeString) opType = tUnicodeString;
      else if (ta->base == btWideString || tb->base == btWideString) opType = tWideString;
    } else if (ta->kind == TK::Boolean && tb->kind == TK::Boolean) opType = tBool;
    else if (ta->kind == TK::Enum && ta == tb) opType = ta;
    else if ((ta->kind == TK::Class || ta->kind == TK::Nil) && (tb->kind == TK::Class || tb->kind == TK::Nil) &&
             (op == TPSOp::Eq || op == TPSOp::Ne)) {
      if (ta->kind == TK::Class && tb->kind == TK::Class && !ta->cls->InheritsFrom(tb->cls) &&
          !tb->cls->InheritsFrom(ta->cls))
        ErrorAt(E::TypeMismatch, "", at);
      // With nil on one side, the class on the other side supplies the type, so the nil constant
      // is converted to that class.
      opType = ta->kind == TK::Class ? ta : tb;
      if (opType->kind == TK::Nil) {
        // nil = nil
        return MakeConst(tBool, TPSConstValue::MakeInt(op == TPSOp::Eq), at);
      }
    } else if (ta->kind == TK::Set && tb->kind == TK::Set &&
               (op == TPSOp::Eq || op == TPSOp::Ne || op == TPSOp::Le || op == TPSOp::Ge)) {
      // A constructor's own type is only inferred from its members, so the other operand decides.
      // In [] = s the empty set takes the type of s. For sets, < and > match no rule and end as a
      // type mismatch.
      opType = (a->kind == K::SetCtor) ? tb : ta;
      if (!Assignable(a->type, a.get(), opType) || !Assignable(b->type, b.get(), opType))
        ErrorAt(E::TypeMismatch, "", at);
    }
    resType = tBool;
  } else {
    switch (op) {
      case TPSOp::Add:
        // Two chars also qualify, so 'a' + 'b' is string concatenation. Operands that are not text
        // fall through to the set and number rules shared with - and *.
        if (ta->IsStringLike() && tb->IsStringLike()) {
          opType = tString;
          if (ta->base == btUnicodeString || tb->base == btUnicodeString) opType = tUnicodeString;
          else if (ta->base == btWideString || tb->base == btWideString || ta->base == btWideChar ||
                   tb->base == btWideChar)
            opType = tWideString;
          break;
        }
        [[fallthrough]];
      case TPSOp::Sub:
      case TPSOp::Mul:
        if (ta->kind == TK::Set && tb->kind == TK::Set) {
          opType = a->kind == K::SetCtor ? tb : ta;
          if (!Assignable(a->type, a.get(), opType) || !Assignable(b->type, b.get(), opType))
            ErrorAt(E::TypeMismatch, "", at);
          break;
        }
        if (bothNum) opType = anyFloat ? CommonFloat(ta, tb) : CommonInt(a.get(), b.get());
        break;
      case TPSOp::Divide:
        // The / operator works in Extended even for two integers: 7 / 2 is 3.5. Whole-number
        // division is div.
        if (bothNum) opType = tExtended;
        break;
      case TPSOp::IntDiv:
      case TPSOp::Mod:
        if (bothInt) opType = CommonInt(a.get(), b.get());
        break;
      case TPSOp::And:
      case TPSOp::Or:
      case TPSOp::Xor:
        // Two Booleans give a logical operation and two integers a bitwise one. A mix of the two
        // matches no rule.
        if (ta->kind == TK::Boolean && tb->kind == TK::Boolean) opType = tBool;
        else if (bothInt) opType = CommonInt(a.get(), b.get());
        break;
      case TPSOp::Shl:
      case TPSOp::Shr:
        if (bothInt) {
          // A shift has no common type: the left operand alone decides the result, so a wide count
          // does not widen it. It returns early because the general path below would convert both
          // sides to one type.
          TPSType* lt = (ta->base == btS64 || ta->base == btU32) ? ta : tS32;
          a = Convert(std::move(a), lt, at);
          b = Convert(std::move(b), tS32, at);
          auto e = NewExpr(K::Binary, lt, at);
          e->op = op;
          e->sub.push_back(std::move(a));
          e->sub.push_back(std::move(b));
          return Fold(std::move(e));
        }
        break;
      default: break;
    }
    resType = opType;
  }
  if (!opType) ErrorAt(E::TypeMismatch, "", at);
  a = Convert(std::move(a), opType, at);
  b = Convert(std::move(b), opType, at);
  // The node kind matters to Fold, which takes signedness and result type differently for Compare
  // and Binary.
  auto e = NewExpr(cmp ? K::Compare : K::Binary, resType, at);
  e->op = op;
  e->sub.push_back(std::move(a));
  e->sub.push_back(std::move(b));
  return Fold(std::move(e));
}

// ---------------------------------------------------------------- parsing

TPSConstValue Impl::ConstExpr(TPSType** type) {
  // Parses a full expression and accepts it only if folding left a single constant. A constant 1 /
  // 0 is therefore refused here, since Fold leaves it for run time. The type output may be null.
  TPSPos at = Pos();
  TPSExprP e = ParseExpr();
  if (e->kind != K::Const) ErrorAt(E::ConstantExpected, "", at);
  if (type) *type = e->type;
  return e->cval;
}

int64_t Impl::ConstOrdinal(TPSType** type) {
  TPSPos at = Pos();
  TPSType* t = nullptr;
  TPSConstValue v = ConstExpr(&t);
  // One-character literals are already Char when they come from ParseFactor. This covers a
  // one-character constant whose type is String and treats it as its character code.
  if (t->kind == TK::String && v.kind == TPSConstValue::Str && v.s.size() == 1) {
    t = tChar;
    v = TPSConstValue::MakeInt(uint8_t(v.s[0]));
  }
  if (!t->IsOrdinal() || v.kind != TPSConstValue::Int) ErrorAt(E::OrdinalExpected, "", at);
  if (type) *type = t;
  return v.i;
}

TPSExprP Impl::ParseExpr() {
  // Lowest precedence level: comparisons, in and is, joined from the left. Because and and or bind
  // tighter, x = 1 and y = 2 is read as (x = (1 and y)) = 2 and needs brackets around each
  // comparison.
  NestGuard g(*this);
  ChainGuard chain(*this);
  TPSExprP a = ParseSimpleExpr();
  for (;;) {
    TPSPos at = Pos();
    TPSOp op = TPSOp::None;
    switch (T()) {
      case tkEqual: op = TPSOp::Eq; break;
      case tkNotEqual: op = TPSOp::Ne; break;
      case tkLess: op = TPSOp::Lt; break;
      case tkLessEqual: op = TPSOp::Le; break;
      case tkGreater: op = TPSOp::Gt; break;
      case tkGreaterEqual: op = TPSOp::Ge; break;
      case tkIn: {
        // Link is called for each operator because each one puts the tree built so far under a new
        // node. A long chain thus gets deeper although the parser only loops and does not recurse.
        chain.Link();
        Next();
        TPSExprP b = ParseSimpleExpr();
        if (b->type->kind != TK::Set || !a->type->IsOrdinal()) ErrorAt(E::TypeMismatch, "", at);
        // A set without an element type accepts every ordinal on the left, and integer widths may
        // differ freely. The In node is not passed to Fold, so 3 in [1, 2, 3] does not count as a
        // constant expression.
        if (b->type->setOf && !Assignable(a->type, a.get(), b->type->setOf) &&
            !(a->type->kind == TK::Integer && b->type->setOf->kind == TK::Integer))
          ErrorAt(E::TypeMismatch, "", at);
        auto e = NewExpr(K::In, tBool, at);
        e->sub.push_back(std::move(a));
        e->sub.push_back(std::move(b));
        a = std::move(e);
        continue;
      }
      case tkIs: {
        chain.Link();
        Next();
        TPSPos tp = Pos();
        TPSType* t = ParseTypeName();
        // Both sides must have class types. The error points at the type name after is, not at the
        // operator.
        if (t->kind != TK::Class || a->type->kind != TK::Class) ErrorAt(E::ClassTypeExpected, "", tp);
        auto e = NewExpr(K::Is, tBool, at);
        e->cls = t->cls;
        e->sub.push_back(std::move(a));
        a = std::move(e);
        continue;
      }
      default: return a;
    }
    chain.Link();
    Next();
    TPSExprP b = ParseSimpleExpr();
    a = Binary(op, std::move(a), std::move(b), at);
  }
}

TPSExprP Impl::ParseSimpleExpr() {
  // Middle level: or and xor rank with + and -. A leading sign is not handled here but in
  // ParseFactor, so it binds to a single factor.
  ChainGuard chain(*this);
  TPSExprP a = ParseTerm();
  for (;;) {
    TPSPos at = Pos();
    TPSOp op;
    switch (T()) {
      case tkPlus: op = TPSOp::Add; break;
      case tkMinus: op = TPSOp::Sub; break;
      case tkOr: op = TPSOp::Or; break;
      case tkXor: op = TPSOp::Xor; break;
      default: return a;
    }
    chain.Link();
    Next();
    TPSExprP b = ParseTerm();
    a = Binary(op, std::move(a), std::move(b), at);
  }
}

TPSExprP Impl::ParseTerm() {
  // Highest binary level: and, shl and shr rank with * and /, and as is handled here too.
  ChainGuard chain(*this);
  TPSExprP a = ParseFactor();
  for (;;) {
    TPSPos at = Pos();
    TPSOp op;
    switch (T()) {
      case tkStar: op = TPSOp::Mul; break;
      case tkSlash: op = TPSOp::Divide; break;
      case tkDiv: op = TPSOp::IntDiv; break;
      case tkMod: op = TPSOp::Mod; break;
      case tkAnd: op = TPSOp::And; break;
      case tkShl: op = TPSOp::Shl; break;
      case tkShr: op = TPSOp::Shr; break;
      case tkAs: {
        chain.Link();
        Next();
        TPSPos tp = Pos();
        TPSType* t = ParseTypeName();
        if (t->kind != TK::Class || a->type->kind != TK::Class) ErrorAt(E::ClassTypeExpected, "", tp);
        auto e = NewExpr(K::As, t, at);
        e->cls = t->cls;
        e->sub.push_back(std::move(a));
        // Suffixes are parsed on the cast result, so a member can follow as directly without
        // brackets around the cast.
        a = ParseSuffixes(std::move(e));
        continue;
      }
      default: return a;
    }
    chain.Link();
    Next();
    TPSExprP b = ParseFactor();
    a = Binary(op, std::move(a), std::move(b), at);
  }
}

TPSExprP Impl::ParseFactor() {
  // Guarded separately from ParseExpr because prefix operators call ParseFactor directly; a run
  // such as not not not x recurses without passing through ParseExpr.
  NestGuard g(*this);
  TPSPos at = Pos();
  switch (T()) {
    case tkInteger: {
      if (Tok().intOverflow) Error(E::OutOfRange);
      int64_t v = Tok().ival;
      Next();
      return MakeConst(IntTypeForConst(v), TPSConstValue::MakeInt(v), at);
    }
    case tkReal: {
      long double v = Tok().fval;
      Next();
      return MakeConst(tExtended, TPSConstValue::MakeFloat(v), at);
    }
    case tkString: {
      std::string v = Tok().str;
      Next();
      // A one-character literal starts as Char, and Convert turns it into a string where one is
      // wanted. Literals of any other length, including empty ones, are String from the start.
      if (v.size() == 1) return MakeConst(tChar, TPSConstValue::MakeInt(uint8_t(v[0])), at);
      return MakeConst(tString, TPSConstValue::MakeStr(v), at);
    }
    case tkNil:
      Next();
      return MakeConst(tNil, TPSConstValue::MakeNil(), at);
    case tkOpenRound: {
      Next();
      TPSExprP e = ParseExpr();
      Expect(tkCloseRound, E::CloseRoundExpected);
      return ParseSuffixes(std::move(e));
    }
    case tkOpenBlock:
      return ParseSetCtor(nullptr);
    case tkNot: {
      Next();
      // not takes just the next factor, so not a = b means (not a) = b.
      TPSExprP a = ParseFactor();
      return Unary(TPSOp::Not, std::move(a), at);
    }
    case tkMinus: {
      Next();
      // The minus also takes one factor: -2 * 3 negates 2 first and then multiplies.
      TPSExprP a = ParseFactor();
      return Unary(TPSOp::Neg, std::move(a), at);
    }
    case tkPlus: {
      Next();
      TPSExprP a = ParseFactor();
      // Unary plus only checks that the operand is a number; no node is made for it.
      if (!a->type->IsNumeric()) ErrorAt(E::TypeMismatch, "", at);
      return a;
    }
    // Chr and Ord arrive as their own tokens, so they skip the symbol lookup that leads
    // ResolveIdent to the other intrinsics.
    case tkChr: Next(); return ParseIntrinsic(TPSIntrinsic::Chr, at);
    case tkOrd: Next(); return ParseIntrinsic(TPSIntrinsic::Ord, at);
    case tkIdentifier: return ParseDesignator(false);
    case tkAt: Error(E::NotSupported, "'@'");
    case tkEOF: Error(E::UnexpectedEndOfFile);
    default: Error(E::SyntaxError);
  }
}

TPSExprP Impl::ParseSetCtor(TPSType* want) {
  // Parses a bracketed list as an array when want is an open array or an array of const, and as a
  // set otherwise. A set's type is settled only at the end, once the element type is known.
  TPSPos at = Pos();
  Expect(tkOpenBlock, E::OpenBlockExpected);
  bool isArray = want && (want->kind == TK::OpenArray || want->kind == TK::ArrayOfConst);
  // rangeFlags runs parallel to sub. A true entry means that this member and the next are the two
  // ends of a range; array elements always get false.
  auto e = NewExpr(isArray ? K::ArrayCtor : K::SetCtor, want, at);
  TPSType* elem = nullptr;
  if (want && want->kind == TK::OpenArray) elem = want->elem;
  if (T() != tkCloseBlock) {
    for (;;) {
      if (e->sub.size() >= 65536) Error(E::OutOfRange);
      TPSPos ep = Pos();
      TPSExprP m = ParseExpr();
      if (isArray) {
        if (elem) m = Convert(std::move(m), elem, ep);
        else {
          // An array of const has no single element type, so each value keeps its own type and
          // only its kind is checked.
          TK k = m->type->kind;
          if (!(m->type->IsOrdinal() || k == TK::Float || k == TK::String || k == TK::Class || k == TK::Nil))
            ErrorAt(E::TypeMismatch, "", ep);
        }
        e->sub.push_back(std::move(m));
        e->rangeFlags.push_back(false);
        if (!Accept(tkComma)) break;
        continue;
      }
      if (!m->type->IsOrdinal()) ErrorAt(E::OrdinalExpected, "", ep);
      // The first member fixes the element type for the rest. Integers become tU8 whatever their
      // width, because set members lie between 0 and 255.
      if (!elem) elem = m->type->kind == TK::Integer ? tU8 : m->type;
      auto member = [&](TPSExprP x, const TPSPos& p) {
        if (x->kind == K::Const && (x->cval.i < 0 || x->cval.i > 255)) ErrorAt(E::OutOfRange, "", p);
        bool okType = elem->kind == TK::Integer ? x->type->kind == TK::Integer : Assignable(x->type, x.get(), elem);
        if (!okType) ErrorAt(E::TypeMismatch, "", p);
        if (elem->kind == TK::Integer && x->type != tU8) {
          // The value has already been checked against 0 to 255, so only the type has to change.
          if (x->kind == K::Const) return MakeConst(tU8, x->cval, x->pos);
          auto cv = NewExpr(K::Convert, tU8, x->pos);
          cv->sub.push_back(std::move(x));
          return cv;
        }
        return x;
      };
      m = member(std::move(m), ep);
      if (Accept(tkTwoDots)) {
        TPSPos hp = Pos();
        TPSExprP h = member(ParseExpr(), hp);
        e->sub.push_back(std::move(m));
        e->rangeFlags.push_back(true);
        e->sub.push_back(std::move(h));
        e->rangeFlags.push_back(false);
      } else {
        e->sub.push_back(std::move(m));
        e->rangeFlags.push_back(false);
      }
      if (!Accept(tkComma)) break;
    }
  }
  Expect(tkCloseBlock, E::CloseBlockExpected);
  if (!isArray) {
    e->type = elem ? SetOfType(elem) : tByteSet;
    bool allConst = true;
    // Only a non-empty constructor is folded. The empty one stays a SetCtor, which is how
    // Assignable and Binary recognise it and adapt its type.
    for (auto& m : e->sub)
      if (m->kind != K::Const) allConst = false;
    if (allConst && !e->sub.empty()) {
      TPSConstValue v = TPSConstValue::MakeSet();
      for (size_t i = 0; i < e->sub.size(); i++) {
        int64_t lo = e->sub[i]->cval.i, hi = lo;
        // The extra step of i skips the upper end of a range. For [1, 3..5] sub holds 1, 3, 5 and
        // the flags are false, true, false, so 1 is added and then 3, 4 and 5. A reversed range
        // such as 5..3 adds nothing.
        if (e->rangeFlags[i]) hi = e->sub[++i]->cval.i;
        for (int64_t k = lo; k <= hi; k++) v.SetAdd(int(k));
      }
      return MakeConst(e->type, v, at);
    }
  }
  return e;
}

TPSExprP Impl::PropertyRead(TPSExprP obj, const TPSClass* owner, const TPSProperty* prop,
                            std::vector<TPSExprP> idx, const TPSPos& at) {
  // Builds the access with the object as sub[0] and the index values after it. prop must point
  // into owner->properties, because its index is found by pointer subtraction; owner can be an
  // ancestor of the object's static class.
  auto e = NewExpr(K::Property, prop->type, at);
  e->cls = owner;
  e->propIndex = int(prop - owner->properties.data());
  e->sub.push_back(std::move(obj));
  if (idx.size() != prop->indexTypes.size()) ErrorAt(E::InvalidNumberOfParameters, "", at);
  // Function arguments may be set up in either order, so idx[i] can already be moved out when its
  // position is read. The property's position is then used instead.
  for (size_t i = 0; i < idx.size(); i++) e->sub.push_back(Convert(std::move(idx[i]), prop->indexTypes[i], idx[i] ? idx[i]->pos : at));
  return e;
}

void Impl::ParseArgs(const TPSSignature& sig, std::vector<TPSExprP>& args, const TPSPos& at) {
  // Appends one converted argument per parameter. The brackets may be left out when there are no
  // parameters, so Foo and Foo() are the same call. A surplus argument is reported where it
  // stands, a missing one at the call.
  if (Accept(tkOpenRound)) {
    if (!Accept(tkCloseRound)) {
      for (;;) {
        size_t i = args.size();
        TPSPos ap = Pos();
        if (i >= sig.params.size()) ErrorAt(E::InvalidNumberOfParameters, "", ap);
        const TPSParam& p = sig.params[i];
        TPSExprP a;
        // The parameter type must be known before the bracket is parsed: the same [1, 2] would
        // otherwise be read as a set. A by-reference parameter needs a variable, so it takes the
        // ordinary path and ArgFor rejects the list.
        if ((p.type->kind == TK::OpenArray || p.type->kind == TK::ArrayOfConst) && T() == tkOpenBlock &&
            !p.ByRef())
          a = ParseSetCtor(p.type);
        else
          a = ArgFor(p, ParseExpr(), ap);
        args.push_back(std::move(a));
        if (Accept(tkComma)) continue;
        Expect(tkCloseRound, E::CloseRoundExpected);
        break;
      }
    }
  }
  if (args.size() != sig.params.size()) ErrorAt(E::InvalidNumberOfParameters, "", at);
}

TPSExprP Impl::ArgFor(const TPSParam& p, TPSExprP arg, const TPSPos& at) {
  // Checks a parsed argument against its parameter and converts it where that is allowed.
  TPSType* pt = p.type;
  if (p.ByRef()) {
    if (!arg->IsLValue()) ErrorAt(E::VariableExpected, "", at);
    // By-reference arguments must match exactly, since a converted copy would not be the caller's
    // variable. The one exception is a dynamic or static array given for an open array with the
    // same element type.
    bool ok = SameType(arg->type, pt);
    if (!ok && pt->kind == TK::OpenArray)
      ok = (arg->type->kind == TK::DynArray || arg->type->kind == TK::StaticArray) && SameType(arg->type->elem, pt->elem);
    if (!ok) ErrorAt(E::TypeMismatch, "", at);
    // Passing by reference counts as an assignment, because the callee may write to the variable.
    NoteAssigned(arg.get());
    return arg;
  }
  if (pt->kind == TK::OpenArray) {
    TK k = arg->type->kind;
    // Arrays are returned as they are. Convert could not be used, because Assignable has no rule
    // from dynamic or static arrays to open arrays.
    if ((k == TK::DynArray || k == TK::StaticArray || k == TK::OpenArray) && SameType(arg->type->elem, pt->elem))
      return arg;
    ErrorAt(E::TypeMismatch, "", at);
  }
  if (pt->kind == TK::ArrayOfConst) {
    // A routine can pass on its own array of const parameter; a literal list never gets here
    // because ParseArgs builds it.
    if (arg->type->kind == TK::ArrayOfConst) return arg;
    ErrorAt(E::TypeMismatch, "", at);
  }
  return Convert(std::move(arg), pt, at);
}

TPSExprP Impl::ParseDesignator(bool assignTarget) {
  // The token is copied before Next moves on, because ResolveIdent needs the name while it looks
  // at the token that follows it.
  TPSTokenInfo id = Tok();
  Next();
  TPSExprP e = ResolveIdent(id, assignTarget);
  return ParseSuffixes(std::move(e));
}

TPSExprP Impl::ResolveIdent(const TPSTokenInfo& id, bool assignTarget) {
  TPSPos at{id.pos, id.row, id.col};
  // with targets first, innermost first
  for (size_t w = withs.size(); w-- > 0;) {
    const TPSWithEntry& we = withs[w];
    // The with target is read from a local slot of the current procedure, so its expression is not
    // evaluated again for each name used inside the block.
    auto base = [&]() {
      auto v = NewExpr(K::Var, we.type, at);
      v->scope = TPSVarScope::Local;
      v->varIndex = we.slot;
      v->depth = 0;
      return v;
    };
    if (we.type->kind == TK::Record) {
      for (size_t f = 0; f < we.type->fields.size(); f++)
        if (PS_SameText(we.type->fields[f].name, id.text)) {
          auto e = NewExpr(K::Field, we.type->fields[f].type, at);
          e->fieldIndex = int(f);
          e->sub.push_back(base());
          return e;
        }
    } else {
      const TPSClass* owner = nullptr;
      // Properties are tried before methods, in the same order as in ParseSuffixes, so a name
      // means the same with or without the object written out.
      if (const TPSProperty* pr = we.type->cls->FindProperty(id.text, &owner)) {
        std::vector<TPSExprP> idx;
        if (!pr->indexTypes.empty()) {
          Expect(tkOpenBlock, E::OpenBlockExpected);
          for (;;) {
            idx.push_back(ParseExpr());
            if (!Accept(tkComma)) break;
          }
          Expect(tkCloseBlock, E::CloseBlockExpected);
        }
        return PropertyRead(base(), owner, pr, std::move(idx), at);
      }
      if (const TPSMethod* m = we.type->cls->FindMethod(id.text, &owner)) {
        auto e = NewExpr(K::MethodCall, m->sig.result ? m->sig.result : nullptr, at);
        e->cls = owner;
        e->methodIndex = int(m - owner->methods.data());
        e->hasObject = true;
        // The object comes first in sub and the arguments follow. hasObject tells this layout
        // apart from a constructor call, where sub holds arguments only.
        e->sub.push_back(base());
        std::vector<TPSExprP> args;
        ParseArgs(m->sig, args, at);
        for (auto& a : args) e->sub.push_back(std::move(a));
        if (!e->type) e->type = voidType();
        return e;
      }
    }
  }
  TPSSymbol* s = Lookup(id.upper);
  if (!s) ErrorAt(E::UnknownIdentifier, id.text, at);
  switch (s->kind) {
    case TPSSymbol::Type: {
      TPSType* t = s->type;
      if (T() == tkOpenRound) {
        Next();
        TPSPos ep = Pos();
        TPSExprP v = ParseExpr();
        Expect(tkCloseRound, E::CloseRoundExpected);
        // A cast to the type the value already has disappears, so the inner node is returned as it
        // is.
        if (v->type == t) return v;
        bool ok = (v->type->IsOrdinal() && t->IsOrdinal()) || (v->type->kind == TK::Class && t->kind == TK::Class) ||
                  Assignable(v->type, v.get(), t);
        if (!ok) ErrorAt(E::TypeMismatch, "", ep);
        return Convert(std::move(v), t, ep, true);
      }
      if (T() == tkPeriod && t->kind == TK::Class) {
        Next();
        TPSPos mp = Pos();
        std::string mn = ExpectIdent();
        const TPSClass* owner = nullptr;
        const TPSMethod* m = t->cls->FindMethod(mn, &owner);
        if (!m || !m->isConstructor) ErrorAt(E::UnknownIdentifier, mn, mp);
        // The result has the class named in the source, not the class that declares the
        // constructor. If TChild inherits Create from TBase, TChild.Create is typed TChild while
        // cls refers to TBase.
        auto e = NewExpr(K::MethodCall, t, at);
        e->cls = owner;
        e->methodIndex = int(m - owner->methods.data());
        e->hasObject = false;
        std::vector<TPSExprP> args;
        ParseArgs(m->sig, args, mp);
        for (auto& a : args) e->sub.push_back(std::move(a));
        return e;
      }
      ErrorAt(E::TypeMismatch, "type '" + s->name + "' used as a value", at);
    }
    case TPSSymbol::Const: {
      if (!s->cnst) ErrorAt(E::InternalError, id.text, at);
      return MakeConst(s->cnst->type, s->cnst->value, at);
    }
    case TPSSymbol::Global:
    case TPSSymbol::Local:
      return MakeVar(s, at);
    case TPSSymbol::Proc: {
      TPSProc* p = s->proc;
      // As an assignment target, a function's own name stands for its result. The walk outward
      // also finds enclosing functions, so a nested procedure can set the outer result with the
      // matching depth. Anywhere else the name is a call, which makes recursion possible.
      if (assignTarget && p->sig.result) {
        int d = 0;
        for (TPSProc* q = curProc; q; q = q->parent, d++)
          if (q == p) {
            auto v = NewExpr(K::Var, p->sig.result, at);
            v->scope = TPSVarScope::Local;
            v->varIndex = p->resultSlot;
            v->depth = d;
            return v;
          }
      }
      auto e = NewExpr(K::Call, p->sig.result ? p->sig.result : voidType(), at);
      e->proc = p;
      std::vector<TPSExprP> args;
      ParseArgs(p->sig, args, at);
      e->sub = std::move(args);
      return e;
    }
    case TPSSymbol::RegProc: {
      TPSRegProc* r = s->reg;
      auto e = NewExpr(K::HostCall, r->sig.result ? r->sig.result : voidType(), at);
      e->reg = r;
      std::vector<TPSExprP> args;
      ParseArgs(r->sig, args, at);
      e->sub = std::move(args);
      // A host routine is added to the program's imports on first use only, and importIndex is its
      // position there. The arguments have been parsed by now, so in F(G(1)) with both new, G is
      // listed before F.
      if (!r->used) {
        r->used = true;
        r->importIndex = int(c.program_.imports.size());
        c.program_.imports.push_back(r);
      }
      return e;
    }
    case TPSSymbol::Intrinsic:
      return ParseIntrinsic(s->intr, at);
    case TPSSymbol::Label:
    case TPSSymbol::LoopWord:
    default:
      ErrorAt(E::SyntaxError, id.text, at);
  }
}

TPSExprP Impl::ParseSuffixes(TPSExprP e) {
  // Applies member access, calls and indexing from left to right, each wrapping the expression so
  // far, until no suffix follows.
  ChainGuard chain(*this);
  for (;;) {
    chain.Link();
    TPSPos at = Pos();
    if (T() == tkPeriod) {
      TPSType* t = e->type;
      // A period after any other type is left unread for the caller, since it need not belong to
      // the expression.
      if (t->kind != TK::Record && t->kind != TK::Class) return e;
      Next();
      TPSPos np = Pos();
      std::string n = ExpectIdent();
      if (t->kind == TK::Record) {
        size_t f = 0;
        for (; f < t->fields.size(); f++)
          if (PS_SameText(t->fields[f].name, n)) break;
        if (f == t->fields.size()) ErrorAt(E::UnknownIdentifier, n, np);
        auto fe = NewExpr(K::Field, t->fields[f].type, np);
        fe->fieldIndex = int(f);
        fe->sub.push_back(std::move(e));
        e = std::move(fe);
        continue;
      }
      const TPSClass* owner = nullptr;
      if (const TPSProperty* pr = t->cls->FindProperty(n, &owner)) {
        std::vector<TPSExprP> idx;
        if (!pr->indexTypes.empty()) {
          Expect(tkOpenBlock, E::OpenBlockExpected);
          for (;;) {
            idx.push_back(ParseExpr());
            if (!Accept(tkComma)) break;
          }
          Expect(tkCloseBlock, E::CloseBlockExpected);
        }
        e = PropertyRead(std::move(e), owner, pr, std::move(idx), np);
        continue;
      }
      if (const TPSMethod* m = t->cls->FindMethod(n, &owner)) {
        auto me = NewExpr(K::MethodCall, m->sig.result ? m->sig.result : voidType(), np);
        me->cls = owner;
        me->methodIndex = int(m - owner->methods.data());
        me->hasObject = true;
        me->sub.push_back(std::move(e));
        std::vector<TPSExprP> args;
        ParseArgs(m->sig, args, np);
        for (auto& a : args) me->sub.push_back(std::move(a));
        e = std::move(me);
        continue;
      }
      ErrorAt(E::UnknownIdentifier, n, np);
    }
    if (T() == tkOpenBlock) {
      TPSType* t = e->type;
      if (t->kind == TK::Class) {
        const TPSClass* owner = nullptr;
        // Brackets directly after an object mean its default property, so list[i] becomes a
        // property access with i as its index.
        const TPSProperty* pr = t->cls->DefaultProperty(&owner);
        if (!pr) ErrorAt(E::TypeMismatch, "class has no default property", at);
        Next();
        std::vector<TPSExprP> idx;
        for (;;) {
          idx.push_back(ParseExpr());
          if (!Accept(tkComma)) break;
        }
        Expect(tkCloseBlock, E::CloseBlockExpected);
        e = PropertyRead(std::move(e), owner, pr, std::move(idx), at);
        continue;
      }
      if (t->kind != TK::String && t->kind != TK::DynArray && t->kind != TK::StaticArray && t->kind != TK::OpenArray)
        ErrorAt(E::TypeMismatch, "", at);
      Next();
      // a[i, j] means a[i][j]: each pass wraps the result of the previous one in a new Index node.
      // The type is checked again each time because the first index may already have reached a
      // plain element.
      for (;;) {
        TPSType* bt = e->type;
        TPSPos ip = Pos();
        if (bt->kind != TK::String && bt->kind != TK::DynArray && bt->kind != TK::StaticArray &&
            bt->kind != TK::OpenArray)
          ErrorAt(E::TypeMismatch, "", ip);
        TPSExprP ix = ParseExpr();
        if (!ix->type->IsOrdinal()) ErrorAt(E::OrdinalExpected, "", ip);
        if (bt->kind == TK::StaticArray) {
          // A constant index into a static array is checked at once. The index is kept as written
          // and not shifted by the lower bound, so users of the node must take bt->low into
          // account.
          if (ix->kind == K::Const && (ix->cval.i < bt->low || ix->cval.i > bt->high)) ErrorAt(E::OutOfRange, "", ip);
          // Static arrays may be indexed by chars, Booleans or enums, hence the explicit
          // conversion. The other kinds take integers only.
          ix = Convert(std::move(ix), tS64, ip, true);
        } else {
          if (ix->type->kind != TK::Integer) ErrorAt(E::TypeMismatch, "", ip);
          ix = Convert(std::move(ix), tS64, ip);
        }
        // Indexing a string yields one character: Char for a plain string and WideChar for the
        // other string types.
        TPSType* et = bt->kind == TK::String ? (bt->base == btString ? tChar : tWideChar) : bt->elem;
        auto ie = NewExpr(K::Index, et, at);
        ie->sub.push_back(std::move(e));
        ie->sub.push_back(std::move(ix));
        e = std::move(ie);
        if (!Accept(tkComma)) break;
      }
      Expect(tkCloseBlock, E::CloseBlockExpected);
      continue;
    }
    if (T() == tkCaret) Error(E::NotSupported, "pointers");
    return e;
  }
}

TPSExprP Impl::ParseIntrinsic(TPSIntrinsic in, const TPSPos& at) {
  using I = TPSIntrinsic;
  // The intrinsic's name has been consumed already, so each case starts at its opening bracket.
  // Operands go into sub in source order. Cases that can answer at compile time return a constant
  // instead of a node.
  auto open = [&]() { Expect(tkOpenRound, E::OpenRoundExpected); };
  auto close = [&]() { Expect(tkCloseRound, E::CloseRoundExpected); };
  auto mk = [&](TPSType* t) {
    auto e = NewExpr(K::Intrinsic, t, at);
    e->intrinsic = in;
    return e;
  };
  auto lvalue = [&](TPSExprP& x, const TPSPos& p) {
    if (!x->IsLValue()) ErrorAt(E::VariableExpected, "", p);
    // Intrinsics that modify their argument record it as assigned, just as ArgFor does for
    // by-reference parameters.
    NoteAssigned(x.get());
  };
  switch (in) {
    case I::High:
    case I::Low:
    case I::SizeOf: {
      open();
      TPSPos ap = Pos();
      TPSType* t = nullptr;
      TPSExprP x;
      TPSSymbol* s = T() == tkIdentifier ? Lookup(Tok().upper) : nullptr;
      // Looking one token ahead separates a bare type name from a cast: High(T) takes the type
      // itself, while High(T(x)) has to be parsed as an expression.
      if (s && s->kind == TPSSymbol::Type && T(1) == tkCloseRound) {
        t = s->type;
        Next();
      } else {
        // When the answer depends on the type alone, the parsed expression is dropped and never
        // evaluated, so a call inside SizeOf does not run.
        x = ParseExpr();
        t = x->type;
      }
      close();
      if (in == I::SizeOf) {
        int64_t sz = 0;
        switch (t->base) {
          case btU8: case btS8: case btChar: sz = 1; break;
          case btU16: case btS16: case btWideChar: sz = 2; break;
          case btU32: case btS32: case btSingle: sz = 4; break;
          case btS64: case btDouble: case btCurrency: sz = 8; break;
          case btExtended: sz = 10; break;
          // These count as a reference of 8 bytes, whatever the length of the contents.
          case btString: case btWideString: case btUnicodeString: case btArray: case btClass: sz = 8; break;
          case btSet: sz = t->SetByteSize(); break;
          default: ErrorAt(E::NotSupported, "SizeOf of this type", ap);
        }
        return MakeConst(tS32, TPSConstValue::MakeInt(sz), at);
      }
      bool hi = in == I::High;
      if (t->IsOrdinal()) {
        if (x && x->kind != K::Var && x->kind != K::Const && !x->IsLValue()) {}
        // The bound keeps the type of the argument, so High of an enum can be assigned to a
        // variable of that enum.
        return MakeConst(t, TPSConstValue::MakeInt(hi ? t->OrdHigh() : t->OrdLow()), at);
      }
      if (t->kind == TK::StaticArray)
        return MakeConst(tS32, TPSConstValue::MakeInt(hi ? t->high : t->low), at);
      if (t->kind == TK::DynArray || t->kind == TK::OpenArray || t->kind == TK::String) {
        // The upper bound depends on the actual value, so a bare type name is not enough. Low is
        // fixed, 1 for strings and 0 for arrays, and only High needs a run-time node.
        if (!x) ErrorAt(E::TypeMismatch, "", ap);
        if (!hi) return MakeConst(tS32, TPSConstValue::MakeInt(t->kind == TK::String ? 1 : 0), at);
        auto e = mk(tS32);
        e->sub.push_back(std::move(x));
        return e;
      }
      ErrorAt(E::TypeMismatch, "", ap);
    }
    case I::Length: {
      open();
      TPSPos ap = Pos();
      TPSExprP x = ParseExpr();
      close();
      TK k = x->type->kind;
      // The length of a static array is part of its type, so the expression itself is not
      // evaluated.
      if (k == TK::StaticArray) return MakeConst(tS32, TPSConstValue::MakeInt(x->type->Length()), at);
      if (x->kind == K::Const && x->cval.kind == TPSConstValue::Str)
        return MakeConst(tS32, TPSConstValue::MakeInt(int64_t(x->cval.s.size())), at);
      // A one-character literal is a Char, not a String, and would otherwise fail the check below.
      if (x->kind == K::Const && x->type->kind == TK::Char) return MakeConst(tS32, TPSConstValue::MakeInt(1), at);
      if (k != TK::String && k != TK::DynArray && k != TK::OpenArray) ErrorAt(E::TypeMismatch, "", ap);
      auto e = mk(tS32);
      e->sub.push_back(std::move(x));
      return e;
    }
    case I::SetLength: {
      open();
      TPSPos ap = Pos();
      TPSExprP x = ParseExpr();
      lvalue(x, ap);
      if (x->type->kind != TK::String && x->type->kind != TK::DynArray) ErrorAt(E::TypeMismatch, "", ap);
      Expect(tkComma, E::CommaExpected);
      TPSPos np = Pos();
      TPSExprP n = ParseExpr();
      if (n->type->kind != TK::Integer) ErrorAt(E::TypeMismatch, "", np);
      close();
      auto e = mk(voidType());
      e->sub.push_back(std::move(x));
      e->sub.push_back(Convert(std::move(n), tS32, np, true));
      return e;
    }
    case I::Inc:
    case I::Dec: {
      open();
      TPSPos ap = Pos();
      TPSExprP x = ParseExpr();
      lvalue(x, ap);
      if (!x->type->IsOrdinal()) ErrorAt(E::OrdinalExpected, "", ap);
      auto e = mk(voidType());
      e->sub.push_back(std::move(x));
      // The step is optional. Without it sub holds only the variable, and that is how a missing
      // step shows in the node.
      if (Accept(tkComma)) {
        TPSPos np = Pos();
        TPSExprP n = ParseExpr();
        if (n->type->kind != TK::Integer) ErrorAt(E::TypeMismatch, "", np);
        e->sub.push_back(Convert(std::move(n), tS64, np));
      }
      close();
      return e;
    }
    case I::Include:
    case I::Exclude: {
      open();
      TPSPos ap = Pos();
      TPSExprP x = ParseExpr();
      lvalue(x, ap);
      if (x->type->kind != TK::Set) ErrorAt(E::TypeMismatch, "", ap);
      Expect(tkComma, E::CommaExpected);
      TPSPos mp = Pos();
      TPSExprP m = ParseExpr();
      TPSType* el = x->type->setOf;
      if (!m->type->IsOrdinal()) ErrorAt(E::OrdinalExpected, "", mp);
      if (el && el->kind == TK::Integer) {
        if (m->type->kind != TK::Integer) ErrorAt(E::TypeMismatch, "", mp);
        // Integer members are widened to tS64 rather than cut to the set's element type, so a
        // value such as 300 arrives whole instead of turning into some other member.
        m = Convert(std::move(m), tS64, mp);
      } else if (el) {
        m = Convert(std::move(m), el, mp);
      }
      close();
      auto e = mk(voidType());
      e->sub.push_back(std::move(x));
      e->sub.push_back(std::move(m));
      return e;
    }
    case I::Ord: {
      open();
      TPSPos ap = Pos();
      TPSExprP x = ParseExpr();
      close();
      if (x->kind == K::Const && x->cval.kind == TPSConstValue::Str && x->cval.s.size() == 1)
        x = Convert(std::move(x), tChar, ap);
      if (!x->type->IsOrdinal()) ErrorAt(E::OrdinalExpected, "", ap);
      // tU32 values can exceed the tS32 range, so they widen to tS64 along with tS64 itself; other
      // ordinals fit in tS32.
      TPSType* rt = (x->type->base == btS64 || x->type->base == btU32) ? tS64 : tS32;
      if (x->kind == K::Const) return MakeConst(rt, TPSConstValue::MakeInt(x->cval.i), at);
      auto e = mk(rt);
      e->sub.push_back(std::move(x));
      return e;
    }
    case I::Chr: {
      open();
      TPSPos ap = Pos();
      TPSExprP x = ParseExpr();
      close();
      if (x->type->kind != TK::Integer) ErrorAt(E::TypeMismatch, "", ap);
      // A constant code is reduced to its low byte: Chr(321) gives 65, the letter A.
      if (x->kind == K::Const) return MakeConst(tChar, TPSConstValue::MakeInt(uint8_t(uint64_t(x->cval.i))), at);
      auto e = mk(tChar);
      e->sub.push_back(std::move(x));
      return e;
    }
    case I::Succ:
    case I::Pred: {
      open();
      TPSPos ap = Pos();
      TPSExprP x = ParseExpr();
      close();
      if (!x->type->IsOrdinal()) ErrorAt(E::OrdinalExpected, "", ap);
      // The result keeps the argument's type. No folding is done, so even Succ(1) is not accepted
      // where ConstExpr needs a constant.
      auto e = mk(x->type);
      e->sub.push_back(std::move(x));
      return e;
    }
    case I::Assigned: {
      open();
      TPSPos ap = Pos();
      TPSExprP x = ParseExpr();
      close();
      // A literal nil has its own type rather than a class type, so it is allowed separately.
      if (x->type->kind != TK::Class && x->type->kind != TK::Nil) ErrorAt(E::TypeMismatch, "", ap);
      auto e = mk(tBool);
      e->sub.push_back(std::move(x));
      return e;
    }
    case I::Abs:
    case I::Sqr: {
      open();
      TPSPos ap = Pos();
      TPSExprP x = ParseExpr();
      close();
      TPSType* t = x->type;
      // The result type follows the same rules as negation in Unary: tU32 goes to tS64, smaller
      // integers to tS32 and Currency to Extended. The operand is converted first, so the
      // operation runs in the wider type.
      if (t->kind == TK::Integer) t = (t->base == btS64 || t->base == btU32) ? tS64 : tS32;
      else if (t->kind == TK::Float) t = t->base == btCurrency ? tExtended : t;
      else ErrorAt(E::TypeMismatch, "", ap);
      auto e = mk(t);
      e->sub.push_back(Convert(std::move(x), t, ap));
      return e;
    }
    default:
      ErrorAt(E::InternalError, "intrinsic", at);
  }
}

TPSType* Impl::voidType() {
  // Created on first use and then shared. Calls without a result get this type, so code that reads
  // e->type never meets a null for them.
  if (!tVoid) tVoid = NewType(TK::Void, btReturnAddress, "");
  return tVoid;
}
