/*
 * Answers questions about the compiler's data without changing it: the range and size of a type,
 * the members a class has or inherits, whether an expression can be assigned to, and the wording
 * of a message. Class lookups walk from a class up through its parents and compare names without
 * regard to case. Type sizes are worked out by recursion through fields and elements, and
 * assignability by recursion through subexpressions. Message texts are built from a template and
 * the message's parameter.
 */
#include "scriptvm/ps_types.h"

#include "scriptvm/ps_ast.h"
#include "scriptvm/ps_messages.h"

// Changes only the letters a to z, whatever the locale; other bytes, such as those of UTF-8
// sequences, stay as they are.
std::string PS_UpperCase(const std::string& s) {
  std::string r = s;
  for (auto& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}

// Must fold the same letters as PS_UpperCase, so that two names match here exactly when their
// upper-case forms are equal. It folds character by character and so builds no copies.
bool PS_SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Only signed bases reach below zero; the others start at 0.
int64_t TPSType::OrdLow() const {
  switch (base) {
    case btS8: return -128;
    case btS16: return -32768;
    case btS32: return INT32_MIN;
    case btS64: return INT64_MIN;
    default: return 0;
  }
}

int64_t TPSType::OrdHigh() const {
  // Boolean and Enum are decided by kind before the storage base is looked at, which would give
  // too wide a range. An enumeration of three names ends at 2, and one without names at -1.
  if (kind == TPSTypeKind::Boolean) return 1;
  if (kind == TPSTypeKind::Enum) return int64_t(enumNames.size()) - 1;
  switch (base) {
    case btU8: case btChar: return 255;
    case btS8: return 127;
    case btU16: case btWideChar: return 65535;
    case btS16: return 32767;
    case btU32: return UINT32_MAX;
    case btS32: return INT32_MAX;
    case btS64: return INT64_MAX;
    default: return 0;
  }
}

// The highest element a set can hold. A bound outside 0..255 falls back to 255, so a set never has
// more than 256 elements.
int TPSType::SetHigh() const {
  if (high >= 0 && high <= 255) return int(high);
  return 255;
}

// One bit per element, counted from 0 whatever the lowest element is: a high of 7 needs 1 byte, 8
// needs 2, and 255 needs 32.
int TPSType::SetByteSize() const { return SetHigh() / 8 + 1; }

// Counts one cell for the value itself plus those of its fields or elements; a missing field or
// element type counts as one. A record of two simple fields takes 3 cells, and an array of three
// such records 1 + 3 * 3 = 10.
int64_t TPSType::Cells() const {
  // Keeps the sums and products of nested types far from overflowing int64_t. Callers should read
  // a result of this size as "too large", not as an exact count.
  const int64_t cap = int64_t(1) << 40;
  if (kind == TPSTypeKind::Record) {
    int64_t n = 1;
    for (auto& f : fields) {
      n += f.type ? f.type->Cells() : 1;
      if (n > cap) return cap;
    }
    return n;
  }
  if (kind == TPSTypeKind::StaticArray) {
    int64_t e = elem ? elem->Cells() : 1;
    int64_t l = Length();
    // Divides instead of multiplying, since l * e could overflow before it was compared.
    if (e > 0 && l > cap / e) return cap;
    return 1 + l * e;
  }
  return 1;
}

// The nearest class wins, so a property hides one of the same name in a parent. owner may be null
// and is written only on success; it tells which class declares the property. The result points
// into that class's own list and must not outlive it.
const TPSProperty* TPSClass::FindProperty(const std::string& n, const TPSClass** owner) const {
  for (const TPSClass* c = this; c; c = c->parent)
    for (auto& p : c->properties)
      if (PS_SameText(p.name, n)) {
        if (owner) *owner = c;
        return &p;
      }
  return nullptr;
}

// Follows the same rules as FindProperty, over the methods.
const TPSMethod* TPSClass::FindMethod(const std::string& n, const TPSClass** owner) const {
  for (const TPSClass* c = this; c; c = c->parent)
    for (auto& m : c->methods)
      if (PS_SameText(m.name, n)) {
        if (owner) *owner = c;
        return &m;
      }
  return nullptr;
}

const TPSProperty* TPSClass::DefaultProperty(const TPSClass** owner) const {
  for (const TPSClass* c = this; c; c = c->parent)
    if (c->defaultProperty >= 0) {
      if (owner) *owner = c;
      return &c->properties[size_t(c->defaultProperty)];
    }
  return nullptr;
}

// A class counts as inheriting from itself, and a null other gives false. Classes are compared by
// address, not by name.
bool TPSClass::InheritsFrom(const TPSClass* other) const {
  for (const TPSClass* c = this; c; c = c->parent)
    if (c == other) return true;
  return false;
}

bool TPSExpr::IsLValue() const {
  switch (kind) {
    case TPSExprKind::Var: return true;
    case TPSExprKind::Field:
    case TPSExprKind::Index:
      // A field or element can be assigned to only if what it is taken from can be. For a[i].x the
      // test goes from the field to the index to the variable a, and succeeds there.
      return !sub.empty() && sub[0] && sub[0]->IsLValue();
    default: return false;
  }
}

// Puts p in place of the first %s; a template without one gets p in brackets, if there is any.
// "Syntax error" with "x" becomes "Syntax error (x)".
static std::string Fill(const char* tmpl, const std::string& p) {
  std::string t = tmpl;
  size_t k = t.find("%s");
  if (k != std::string::npos) return t.replace(k, 2, p);
  if (!p.empty()) t += " (" + p + ")";
  return t;
}

std::string TPSCompilerMessage::ShortText() const {
  using E = TPSErrorCode;
  // With no default label, compilers can warn when a new error code has no text here. A value that
  // matches no case falls through to the bare parameter.
  switch (code) {
    case E::None: return param;
    case E::UnknownIdentifier: return Fill("Unknown identifier '%s'", param);
    case E::IdentifierExpected: return Fill("Identifier expected", param);
    case E::CommentError: return Fill("Unterminated comment", param);
    case E::StringError: return Fill("Unterminated string", param);
    case E::CharError: return Fill("Invalid character", param);
    case E::SyntaxError: return Fill("Syntax error", param);
    case E::UnexpectedEndOfFile: return Fill("Unexpected end of file", param);
    case E::SemicolonExpected: return Fill("';' expected", param);
    case E::BeginExpected: return Fill("'BEGIN' expected", param);
    case E::PeriodExpected: return Fill("'.' expected", param);
    case E::DuplicateIdentifier: return Fill("Duplicate identifier '%s'", param);
    case E::ColonExpected: return Fill("':' expected", param);
    case E::UnknownType: return Fill("Unknown type '%s'", param);
    case E::CloseRoundExpected: return Fill("')' expected", param);
    case E::TypeMismatch: return Fill("Type mismatch", param);
    case E::InternalError: return Fill("Internal error", param);
    case E::AssignmentExpected: return Fill("':=' expected", param);
    case E::ThenExpected: return Fill("'THEN' expected", param);
    case E::DoExpected: return Fill("'DO' expected", param);
    case E::NoResult: return Fill("No result", param);
    case E::OpenRoundExpected: return Fill("'(' expected", param);
    case E::CommaExpected: return Fill("',' expected", param);
    case E::ToExpected: return Fill("'TO' expected", param);
    case E::IsExpected: return Fill("'=' expected", param);
    case E::OfExpected: return Fill("'OF' expected", param);
    case E::CloseBlockExpected: return Fill("']' expected", param);
    case E::VariableExpected: return Fill("Variable expected", param);
    case E::StringExpected: return Fill("String expected", param);
    case E::EndExpected: return Fill("'END' expected", param);
    case E::UnSetLabel: return Fill("Label '%s' not set", param);
    case E::NotInLoop: return Fill("Not in a loop", param);
    case E::InvalidJump: return Fill("Invalid jump", param);
    case E::OpenBlockExpected: return Fill("'[' expected", param);
    case E::WriteOnlyProperty: return Fill("Write-only property '%s'", param);
    case E::ReadOnlyProperty: return Fill("Read-only property '%s'", param);
    case E::ClassTypeExpected: return Fill("Class type expected", param);
    case E::CustomError: return param;
    case E::DivideByZero: return Fill("Division by zero", param);
    case E::MathError: return Fill("Math error", param);
    case E::UnsatisfiedForward: return Fill("Unsatisfied forward '%s'", param);
    case E::ForwardParameterMismatch: return Fill("Declaration of '%s' differs from its forward declaration", param);
    case E::InvalidNumberOfParameters: return Fill("Invalid number of parameters", param);
    case E::ConstantExpected: return Fill("Constant expression expected", param);
    case E::OrdinalExpected: return Fill("Ordinal expression expected", param);
    case E::OutOfRange: return Fill("Constant out of range", param);
    case E::NotSupported: return Fill("Not supported: %s", param);
    case E::TooDeep: return Fill("Nesting too deep", param);
    // For these codes the parameter is the whole message, so whoever reports them must supply the
    // full text.
    case E::UnknownDirective: case E::IncludeNotFound: case E::IncludeTooDeep: case E::ConditionalError:
      return param;
    case E::NumberError: return Fill("Invalid number", param);
    case E::FunctionResultNotSet: return Fill("Result of function '%s' may not be set", param);
    case E::VariableNotUsed_Warning: case E::VariableNotUsed: return Fill("Variable '%s' never used", param);
  }
  return param;
}

// Gives, for example, "[Error] main(3:7): Unknown identifier 'x'", with the row before the column.
// Any kind other than Error and Warning is shown as a hint.
std::string TPSCompilerMessage::Text() const {
  const char* k = kind == TPSMessageKind::Error ? "[Error] " : kind == TPSMessageKind::Warning ? "[Warning] " : "[Hint] ";
  return std::string(k) + fileName + "(" + std::to_string(row) + ":" + std::to_string(col) + "): " + ShortText();
}
