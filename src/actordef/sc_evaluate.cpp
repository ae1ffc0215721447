/*
 * Evaluates text expressions with numbers, booleans, quoted strings, operators and named
 * functions. TEvaluator::Evaluate normalizes the text with ValidateExpression, has
 * ProcessExpression build a tree of TEvalNode, and computes the result with EvaluateNode. Trees
 * are cached by expression text, so a repeated expression skips the parsing but not the computing.
 * Values travel as strings between nodes, and an operator judges their type from the text. The
 * evaluator is also the list of its functions, which must stay sorted by name for the lookup.
 */
#include "actordef/sc_evaluate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"

// Counts changes of the constant table. Evaluate compares it with the count it last saw and throws
// its trees away when they differ.
uint32_t sc_constgeneration = 0;

// ---------------------------------------------------------------------------
// TEvalList

void TEvalList::Grow() {
  // Makes room for one more item, doing nothing while there is some. The capacity runs 0, 8, 32,
  // 64, 96, 128, 192 and then on in steps of 64. The array holds bare pointers, so realloc may
  // move it without touching the items.
  if (FCount < FCapacity) return;
  int32_t cap;
  if (FCapacity <= 7) cap = 8;
  else if (FCapacity < 32) cap = 32;
  else if (FCapacity < 128) cap = FCapacity + 32;
  else cap = FCapacity + 64;
  void* p = std::realloc(static_cast<void*>(FItems), size_t(cap) * sizeof(TEvalItem*));
  if (!p) I_Error("TEvalList.Grow(): out of memory");
  FItems = static_cast<TEvalItem**>(p);
  FCapacity = cap;
}

// Gives null for an index outside the list instead of failing.
TEvalItem* TEvalList::Get(int32_t index) const {
  return index >= 0 && index < FCount ? FItems[index] : nullptr;
}

void TEvalList::Put(int32_t index, TEvalItem* item) {
  if (index >= 0 && index < FCapacity) FItems[index] = item;
}

int32_t TEvalList::Add(TEvalItem* item) {
  Grow();
  FItems[FCount] = item;
  return FCount++;
}

int32_t TEvalList::IndexOf(const TEvalItem* item) const {
  for (int32_t i = 0; i < FCount; i++)
    if (FItems[i] == item) return i;
  return -1;
}

void TEvalList::Insert(int32_t index, TEvalItem* item) {
  // An index equal to FCount is allowed and appends.
  if (index < 0 || index > FCount) I_Error("TEvalList.Insert(): Index (%d) out of bounds", index);
  Grow();
  // Runs from the end downwards, so no pointer is overwritten before it has been moved.
  for (int32_t i = FCount; i > index; i--) FItems[i] = FItems[i - 1];
  FItems[index] = item;
  FCount++;
}

// The list owns its items: the object is destroyed, and the later ones move down by one index.
// Returns false when the index is outside the list.
bool TEvalList::Delete(int32_t index) {
  if (index < 0 || index >= FCount) return false;
  delete FItems[index];
  for (int32_t i = index; i + 1 < FCount; i++) FItems[i] = FItems[i + 1];
  FCount--;
  return true;
}

// Destroys the items and the array. With the pointer null and the capacity 0 the list can be
// filled again, since realloc of null allocates.
void TEvalList::Clear() {
  for (int32_t i = 0; i < FCount; i++) delete FItems[i];
  std::free(FItems);
  FItems = nullptr;
  FCount = 0;
  FCapacity = 0;
}

// The new node belongs to this node's list and is destroyed with it, so callers must not delete
// it.
TEvalNode* TEvalNode::AddChild() {
  TEvalNode* n = new TEvalNode;
  Add(n);
  return n;
}

// Checks the argument count before the callback runs, so a callback with a fixed count may index
// its arguments without testing. A negative ParamCount accepts any number. A wrong count warns and
// gives an empty result.
void TEvalFunction::Value(const evalargs_t& args, std::string& result) const {
  if (ParamCount >= 0 && int32_t(args.size()) != ParamCount) {
    I_Warning("TEvalFunction.Value(): Wrong number of parameters in function %s\r\n", Name);
    result.clear();
    return;
  }
  if (!Callback) I_Error("TEvalFunction.Value(): No function assigned for %s()", Name);
  Callback(args, result);
}

// ---------------------------------------------------------------------------
// Values

bool EVAL_IsNumber(std::string_view text) { return IsFloatText(text); }

// Ignores case, so true and TRUE are both booleans.
bool EVAL_IsBoolean(std::string_view text) {
  const std::string u = UpperCaseText(text);
  return u == "TRUE" || u == "FALSE";
}

namespace {

bool IsTrueText(std::string_view text) { return UpperCaseText(text) == "TRUE"; }

const char* BoolText(bool b) { return b ? "TRUE" : "FALSE"; }

bool IsOperatorChar(char c) {
  switch (c) {
    case '!': case '&': case '*': case '+': case '-': case '/': case '<': case '=':
    case '>': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The text without its first and last character (empty when shorter).
std::string Inner(const std::string& s) { return s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string(); }

}  // namespace

// Reads plain integers of up to 18 digits in an int64_t, which cannot overflow at that length. If
// the loop stops before the end, as at the point in 1.5, or if the text is only a minus sign, the
// general conversion takes over.
long double EVAL_ToNumber(std::string_view text) {
  // Short integer texts read exactly without the general conversion.
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() > i && text.size() - i <= 18) {
    int64_t v = 0;
    for (; i < text.size() && IsDigit(text[i]); i++) v = v * 10 + (text[i] - '0');
    if (i == text.size()) return text[0] == '-' ? -(long double)v : (long double)v;
  }
  return TextToFloat(text);
}

std::string EVAL_FloatToText(long double value) {
  // Results are narrowed to float here, so only float precision passes from one operation to the
  // next.
  const float f = static_cast<float>(value);
  // Integral values within the float's exact range are their digits.
  if (f == f && f >= -16777216.0f && f <= 16777216.0f && f == float(int32_t(f))) return IntToText(int32_t(f));
  return FloatToText(f);
}

int32_t EVAL_RoundToInt(long double value) {
  if (std::isnan(value)) return 0;
  const long double r = std::nearbyint(value);
  if (r >= 2147483647.0L) return INT32_MAX;
  if (r <= -2147483648.0L) return INT32_MIN;
  return int32_t(r);
}

// Cuts at commas that are outside quotes and brackets, so 1,MAX(2,3),4 gives three pieces. Empty
// pieces between commas are kept unless dropempty is set. An empty last piece is dropped in either
// case, so empty text gives no arguments.
std::vector<std::string> EVAL_SplitArgs(std::string_view text, bool dropempty) {
  std::vector<std::string> out;
  int32_t depth = 0;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;
    else if (!quoted && c == '(') depth++;
    else if (!quoted && c == ')') depth--;
    else if (!quoted && depth == 0 && c == ',') {
      std::string piece(text.substr(start, i - start));
      if (!dropempty || !piece.empty()) out.push_back(std::move(piece));
      start = i + 1;
    }
  }
  std::string last(text.substr(start));
  if (!last.empty()) out.push_back(std::move(last));
  return out;
}

// ---------------------------------------------------------------------------
// The built-in functions

namespace {

// A missing argument reads as 0.
long double Num(const evalargs_t& a, size_t i) { return i < a.size() ? EVAL_ToNumber(a[i]) : 0; }

constexpr long double DEG2RAD = 2.0L * 3.14159265358979323846264338327950288L / 360.0L;

template <class F>
evalcallback_t Math1(F f) {
  // Wraps a one-number function as a callback: the argument text is converted, f is applied and
  // the result goes back to text.
  return [f](const evalargs_t& a, std::string& r) { r = EVAL_FloatToText(f(Num(a, 0))); };
}

// A 1-based position held to 1..limit.
int32_t ClampPos(long double v, int32_t limit) {
  int32_t p = EVAL_RoundToInt(v);
  if (p < 1) p = 1;
  if (p > limit) p = limit;
  return p;
}

// Fills a new evaluator. String arguments arrive with their quotes still on, which is why the
// string functions cut off or count two extra characters.
void RegisterBuiltIns(TEvaluator& e) {
  e.AddFunc("STRCAT", 2, [](const evalargs_t& a, std::string& r) {
    const std::string& x = a[0];
    const std::string& y = a[1];
    // Drops the closing quote of the first text and the opening quote of the second, so "ab" and
    // "cd" join to "abcd" and the result is still quoted.
    r = (x.empty() ? x : x.substr(0, x.size() - 1)) + (y.empty() ? y : y.substr(1));
  });
  e.AddFunc("STRLEN", 1, [](const evalargs_t& a, std::string& r) { r = IntToText(int32_t(a[0].size()) - 2); });
  e.AddFunc("STRINS", 3, [](const evalargs_t& a, std::string& r) {
    const std::string s = Inner(a[0]);
    std::string t = Inner(a[1]);
    // The limit is one past the last character, which lets the text be appended. Inserting "X"
    // into "abc" at 2 gives aXbc, and the result carries no quotes.
    const int32_t pos = ClampPos(Num(a, 2), int32_t(t.size()) + 1);
    t.insert(size_t(pos - 1), s);
    r = t;
  });
  e.AddFunc("STRDEF", 3, [](const evalargs_t& a, std::string& r) {
    std::string s = Inner(a[0]);
    const int32_t pos = EVAL_RoundToInt(Num(a, 1));
    const int32_t count = EVAL_RoundToInt(Num(a, 2));
    // A start outside the text or a count below 1 leaves the text as it is; a count that is too
    // large is cut to the rest. Removing 3 characters from "abcdef" at 2 leaves aef.
    if (pos >= 1 && pos <= int32_t(s.size()) && count > 0)
      s.erase(size_t(pos - 1), size_t(std::min<int64_t>(count, int64_t(s.size()) - (pos - 1))));
    r = s;
  });
  e.AddFunc("STRPOS", 2, [](const evalargs_t& a, std::string& r) {
    const std::string sub = Inner(a[0]);
    const std::string s = Inner(a[1]);
    // Positions count from 1 and 0 means not found. An empty search text must be caught here,
    // because find would report it at the very start.
    const size_t p = sub.empty() ? std::string::npos : s.find(sub);
    r = IntToText(p == std::string::npos ? 0 : int32_t(p) + 1);
  });
  auto iff = [](const evalargs_t& a, std::string& r) {
    const std::string& c = a[0];
    // A condition that is not a boolean is read as a number, and anything but 0 counts as true.
    // The arguments were evaluated before the call, so both branches have run whichever is chosen.
    const bool yes = EVAL_IsBoolean(c) ? IsTrueText(c) : EVAL_ToNumber(c) != 0;
    r = yes ? a[1] : a[2];
  };
  e.AddFunc("IF", 3, iff);
  e.AddFunc("IFF", 3, iff);
  e.AddFunc("VAL", 1, [](const evalargs_t& a, std::string& r) { r = a[0]; });
  e.AddFunc("ABS", 1, [](const evalargs_t& a, std::string& r) {
    // Works on the text: dropping a leading minus sign gives the absolute value without a
    // conversion.
    r = !a[0].empty() && a[0][0] == '-' ? a[0].substr(1) : a[0];
  });
  e.AddFunc("MIN", -1, [](const evalargs_t& a, std::string& r) {
    // A single argument only draws the warning; its value is still returned.
    if (a.size() < 2) I_Warning(std::string("TEvaluator.PF_min(): At least 2 parameters expected\r\n"));
    float m = 3e38f;
    for (const std::string& s : a) m = std::min(m, float(EVAL_ToNumber(s)));
    r = EVAL_FloatToText(m);
  });
  e.AddFunc("MAX", -1, [](const evalargs_t& a, std::string& r) {
    if (a.size() < 2) I_Warning(std::string("TEvaluator.PF_max(): At least 2 parameters expected\r\n"));
    float m = -3e38f;
    for (const std::string& s : a) m = std::max(m, float(EVAL_ToNumber(s)));
    r = EVAL_FloatToText(m);
  });
  e.AddFunc("EXP", 1, Math1([](long double x) { return std::exp(x); }));
  e.AddFunc("LOG", 1, Math1([](long double x) { return std::log(x); }));
  e.AddFunc("LOG10", 1, Math1([](long double x) { return std::log10(x); }));
  e.AddFunc("LOG2", 1, Math1([](long double x) { return std::log2(x); }));
  e.AddFunc("CEIL", 1, Math1([](long double x) { return std::ceil(x); }));
  e.AddFunc("FLOOR", 1, Math1([](long double x) { return std::floor(x); }));
  e.AddFunc("ROUND", 1, Math1([](long double x) { return std::nearbyint(x); }));
  e.AddFunc("TRUNC", 1, Math1([](long double x) { return std::trunc(x); }));
  // Cuts toward zero like TRUNC, so -2.7 gives -2 where FLOOR gives -3.
  e.AddFunc("INT", 1, Math1([](long double x) { return std::trunc(x); }));
  e.AddFunc("SQR", 1, Math1([](long double x) { return x * x; }));
  e.AddFunc("SQRT", 1, Math1([](long double x) { return std::sqrt(x); }));
  // The sign is kept: -2.75 gives -0.75.
  e.AddFunc("FRAC", 1, Math1([](long double x) { return x - std::trunc(x); }));
  e.AddFunc("POWER", 2, [](const evalargs_t& a, std::string& r) {
    if (a[0] == "INF" || a[1] == "INF") {
      r = "INF";
      return;
    }
    // Computed as exp(y * ln x). For 2 and 3 the tiny error of that route disappears when the
    // result is narrowed to float, and the text is 8.
    r = EVAL_FloatToText(std::exp(Num(a, 1) * std::log(Num(a, 0))));
  });
  // Angles are given in degrees, so 30 yields 0.5.
  e.AddFunc("SIN", 1, Math1([](long double x) { return std::sin(x * DEG2RAD); }));
  e.AddFunc("COS", 1, Math1([](long double x) { return std::cos(x * DEG2RAD); }));
  e.AddFunc("TAN", 1, Math1([](long double x) { return std::tan(x * DEG2RAD); }));
  e.AddFunc("ASIN", 1, Math1([](long double x) { return std::asin(x * DEG2RAD); }));
  e.AddFunc("ACOS", 1, Math1([](long double x) { return std::acos(x * DEG2RAD); }));
  e.AddFunc("ATAN", 1, Math1([](long double x) { return std::atan(x * DEG2RAD); }));
  e.AddFunc("SINH", 1, Math1([](long double x) { return std::sinh(x * DEG2RAD); }));
  e.AddFunc("COSH", 1, Math1([](long double x) { return std::cosh(x * DEG2RAD); }));
  e.AddFunc("TANH", 1, Math1([](long double x) { return std::tanh(x * DEG2RAD); }));
  e.AddFunc("ATAN2", 2, [](const evalargs_t& a, std::string& r) {
    // The common factor cancels in the quotient, so it does not affect the angle, which comes out
    // in radians.
    r = EVAL_FloatToText(std::atan2(Num(a, 0) * DEG2RAD, Num(a, 1) * DEG2RAD));
  });
  e.AddFunc("VECTORANGLE", 2, [](const evalargs_t& a, std::string& r) {
    // Takes x first and y second, the reverse of ATAN2.
    r = EVAL_FloatToText(std::atan2(Num(a, 1) * DEG2RAD, Num(a, 0) * DEG2RAD));
  });
}

// A letter or underscore, then letters, digits or underscores. Other names could not be called,
// since the parser recognizes a function by its first character.
bool IsIdentifier(const std::string& s) {
  if (s.empty() || !(IsLetter(s[0]) || s[0] == '_')) return false;
  for (char c : s)
    if (!(IsLetter(c) || IsDigit(c) || c == '_')) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TEvaluator

TEvaluator::TEvaluator() { RegisterBuiltIns(*this); }

TEvaluator::~TEvaluator() = default;

// Stores the name in upper case, the form ValidateExpression gives to unquoted text, and inserts
// it at its sorted place. An invalid or repeated name ends in I_Error.
void TEvaluator::AddFunc(std::string_view name, int32_t paramcount, evalcallback_t callback) {
  const std::string n = UpperCaseText(name);
  if (!IsIdentifier(n)) I_Error("TEvaluator.AddFunc(): Invalid function name \"%s\"", n);
  if (FindFunc(n)) I_Error("TEvaluator.AddFunc(): Function name \"%s\" already used", n);
  // The first entry whose name is above the new one.
  int32_t lo = 0, hi = Count();
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (static_cast<TEvalFunction*>(Get(mid))->Name < n) lo = mid + 1;
    else hi = mid;
  }
  Insert(lo, new TEvalFunction(n, paramcount, std::move(callback)));
  // A cached tree may hold a null function for this very name from the time before it was known.
  ForgetTrees();
}

// Binary search by plain character order, so it depends on AddFunc keeping the list sorted. The
// name must already be in upper case.
const TEvalFunction* TEvaluator::FindFunc(std::string_view name) const {
  int32_t lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const TEvalFunction* f = static_cast<TEvalFunction*>(Get(mid));
    const int c = f->Name.compare(name);
    if (c == 0) return f;
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

// The base class knows no constants, so with these two the parser takes leaves as they are
// written.
bool TEvaluator::IsConstant(const std::string&) { return false; }
std::string TEvaluator::ConstantValue(const std::string&) { return std::string(); }

void TEvaluator::ForgetTrees() { trees.clear(); }

void TEvaluator::Warn(const std::string& message) {
  // While an expression is being parsed its messages are also gathered, so that Evaluate can
  // repeat them when it takes the tree from the cache.
  if (collecting) *collecting += message;
  I_Warning(message);
}

// Brings the text into the form the parser expects, in three passes: upper case with a character
// check, then word operators, then two-character operators and blanks. The blanks must go last,
// because the second pass needs them to recognize a word. Quoted text keeps its case and its
// blanks. Problems are warned about, and the text is still returned.
std::string TEvaluator::ValidateExpression(std::string_view expression) {
  std::string s(expression);
  bool quoted = false;
  int32_t depth = 0;
  for (char& c : s) {
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == '(') depth++;
    else if (c == ')') depth--;
    if (c == ' ' || c == '(' || c == ')' || c == ',' || IsDigit(c) || IsLetter(c) || c == '_' || c == '.' ||
        IsOperatorChar(c)) {
      c = UpperCaseChar(c);
    } else {
      Warn(std::string("TEvaluator.ValidateExpression(): Illegal character ") + c +
           FormatText(" while validating \"%s\"\r\n", expression));
      // The character is replaced so that parsing can go on with a harmless name character.
      c = '_';
    }
  }
  if (depth != 0) Warn(FormatText("TEvaluator.ValidateExpression(): Wrong number of brackets \"%s\"\r\n", expression));

  // XOR has to come before OR: the first match that does not stand free ends the search for a
  // word, and the OR inside XOR would be such a match. NOT becomes an exclusive or with TRUE: NOT
  // TRUE gives FALSE, and NOT 5 gives ~5 = -6.
  static const struct {
    const char* word;
    const char* op;
  } words[] = {{"AND", "&"}, {"XOR", "^"}, {"OR", "|"}, {"NOT", "TRUE^"}};
  for (const auto& w : words) {
    const std::string word = w.word, op = w.op;
    if (s == word) {
      s = op;
      continue;
    }
    size_t from = 0;
    for (;;) {
      const size_t at = s.find(word, from);
      if (at == std::string::npos) break;
      const size_t after = at + word.size();
      const char before = at > 0 ? s[at - 1] : 0;
      const char next = after < s.size() ? s[after] : 0;
      // A word is an operator only when blanks, brackets or the ends of the text set it apart, so
      // the AND in a name like BRAND stays.
      const bool ok = (at == 0 && next == ' ') || (after == s.size() && before == ' ') ||
                      (before == '(' && next == ')') || (before == ')' && next == '(') ||
                      (before == ' ' && next == ' ');
      if (!ok) break;
      s.replace(at, word.size(), op);
      from = at + op.size();
    }
  }

  std::string out;
  out.reserve(s.size());
  quoted = false;
  for (size_t i = 0; i < s.size(); i++) {
    const char c = s[i];
    if (c == '"') {
      quoted = !quoted;
      out += c;
      continue;
    }
    if (!quoted) {
      // Operators are reduced to one character, because a node stores just one and the parser
      // splits at one position. Both spellings of "not equal" become '!', and the double equals
      // sign becomes a single one.
      if ((c == '<' && i + 1 < s.size() && s[i + 1] == '>') || (c == '!' && i + 1 < s.size() && s[i + 1] == '=')) {
        out += '!';
        i++;
        continue;
      }
      if (c == '=' && i + 1 < s.size() && s[i + 1] == '=') {
        out += '=';
        i++;
        continue;
      }
      if (c == ' ') continue;
    }
    out += c;
  }
  return out;
}

// Fills the node from the text: an operator node with two children, a function node with a child
// per argument, or a plain value. Plus and minus are split off first, then comparisons and bit
// operators, then multiplication and division, so the last group binds tightest. Empty text leaves
// the node blank, and it evaluates to an empty string.
void TEvaluator::ProcessExpression(const std::string& input, TEvalNode* node, int32_t depth) {
  if (input.empty()) return;
  // Bounds the recursion here and, since the tree gets no deeper, in EvaluateNode as well. The
  // node that is too deep stays empty.
  if (depth > EVAL_MAXDEPTH) {
    Warn(FormatText("TEvaluator.ProcessExpression(): Expression nested too deeply \"%s\"\r\n", input));
    return;
  }
  std::string text = input;

  // Positions of the rightmost operators of each class at depth 0.
  auto scan = [&](const std::string& t, long& addsub, long& cmp, long& muldiv) {
    addsub = cmp = muldiv = -1;
    int32_t d = 0;
    bool q = false;
    for (size_t i = 0; i < t.size(); i++) {
      const char c = t[i];
      if (c == '"') q = !q;
      else if (q) continue;
      else if (c == '(') d++;
      else if (c == ')') d--;
      else if (d == 0) {
        // Later hits overwrite earlier ones, leaving the rightmost. Splitting there makes equal
        // operators group from the left: 10-4-3 is cut at the second minus and gives (10-4)-3 = 3.
        if (c == '+' || c == '-') addsub = long(i);
        else if (c == '*' || c == '/') muldiv = long(i);
        else if (IsOperatorChar(c)) cmp = long(i);
      }
    }
  };
  long addsub, cmp, muldiv;
  scan(text, addsub, cmp, muldiv);
  // Outer brackets are removed only when no operator lies outside brackets. In (1+2)*(3+4) the '*'
  // does, so the first and last brackets, which are no pair, stay. After (1+2) becomes 1+2 a new
  // scan finds the plus.
  while (addsub < 0 && cmp < 0 && muldiv < 0 && text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    text = text.substr(1, text.size() - 2);
    scan(text, addsub, cmp, muldiv);
  }
  if (text.empty()) return;

  long op = addsub >= 0 ? addsub : (cmp >= 0 ? cmp : muldiv);
  // A leading sign gets a zero as its left side: -5 becomes 0-5, with the operator now at index 1.
  if (op == 0 && addsub == 0) {
    text.insert(0, "0");
    op = 1;
  }
  if (op >= 0) {
    if (size_t(op) + 1 == text.size())
      Warn(FormatText("TEvaluator.ProcessExpression(): Invalid expression \"%s\"\r\n", text));
    node->Operator = text[size_t(op)];
    ProcessExpression(text.substr(0, size_t(op)), node->AddChild(), depth + 1);
    ProcessExpression(text.substr(size_t(op) + 1), node->AddChild(), depth + 1);
    return;
  }

  // A leaf.
  if (IsConstant(text)) text = ConstantValue(text);
  // The value of a constant is now part of the tree, which is why a change of the constant table
  // must discard the trees.
  if (text.empty()) return;
  // A name without brackets is a call without arguments. With brackets, the length minus 2 leaves
  // out both the opening and the closing one.
  if (IsLetter(text[0]) || text[0] == '_') {
    const size_t paren = text.find('(');
    const std::string name = paren == std::string::npos ? text : text.substr(0, paren);
    const std::string args =
        paren == std::string::npos ? std::string() : text.substr(paren + 1, text.size() - paren - 2);
    const bool hasargs = paren != std::string::npos;
    // These three words are values, unless brackets follow and make them function names.
    if (!hasargs && (name == "TRUE" || name == "FALSE" || name == "INF")) {
      node->Value = name;
      return;
    }
    node->Function = FindFunc(name);
    // The function stays null after the warning, so the node later gives its empty value. Its
    // arguments are still parsed and can add warnings of their own.
    if (!node->Function) Warn(FormatText("TEvaluator.ProcessExpression(): Unknown function \"%s\"\r\n", name));
    for (const std::string& a : EVAL_SplitArgs(args, false)) ProcessExpression(a, node->AddChild(), depth + 1);
    return;
  }
  // What remains, such as a number or a quoted string, is kept as text, quotes included.
  node->Value = text;
}

// Computes a node from the bottom up and returns its value as text. Operators look at the
// evaluated texts: two numbers, two booleans, or the special word INF. Combinations an operator
// cannot handle warn and give an empty string.
std::string TEvaluator::EvaluateNode(const TEvalNode* node) {
  if (node->Operator) {
    const std::string right = node->Child(1) ? EvaluateNode(node->Child(1)) : std::string();
    const std::string left = node->Child(0) ? EvaluateNode(node->Child(0)) : std::string();
    const bool nums = EVAL_IsNumber(left) && EVAL_IsNumber(right);
    const bool bools = EVAL_IsBoolean(left) && EVAL_IsBoolean(right);
    auto typeerror = [&](const char* name) {
      // Goes straight to I_Warning, since this happens anew at each evaluation and must not be
      // stored with the parse warnings.
      I_Warning(FormatText("TEvaluator.%s(): Incompatible types (\"%s\", \"%s)\r\n", name, left, right));
      return std::string();
    };
    const long double a = nums ? EVAL_ToNumber(left) : 0, b = nums ? EVAL_ToNumber(right) : 0;
    switch (node->Operator) {
      case '+':
        if (nums) return EVAL_FloatToText(a + b);
        if (left == "INF" || right == "INF") return "INF";
        return typeerror("OP_Add");
      case '-':
        if (nums) return EVAL_FloatToText(a - b);
        // INF is accepted on the left only, and INF minus INF is 0.
        if (left != "INF") return typeerror("OP_Subtract");
        return right == "INF" ? "0" : "INF";
      case '*':
        if (nums) return EVAL_FloatToText(a * b);
        if (left == "INF" || right == "INF") return "INF";
        return typeerror("OP_Multiply");
      case '/':
        if (nums) return EVAL_FloatToText(a / b);
        // The case with INF on both sides must come first, or the next test would answer it with
        // INF.
        if (left == "INF" && right == "INF") return "1";
        if (left == "INF") return "INF";
        if (right == "INF") return "0";
        return typeerror("OP_Divide");
      case '&':
        if (bools) return BoolText(IsTrueText(left) && IsTrueText(right));
        // Bit operators work on rounded 32-bit integers: 6 & 3 gives 2.
        if (nums) return IntToText(EVAL_RoundToInt(a) & EVAL_RoundToInt(b));
        return typeerror("OP_And");
      case '|':
        if (bools) return BoolText(IsTrueText(left) || IsTrueText(right));
        if (nums) return IntToText(EVAL_RoundToInt(a) | EVAL_RoundToInt(b));
        return typeerror("OP_OR");
      case '^':
        if (bools) return BoolText(IsTrueText(left) != IsTrueText(right));
        if (nums) return IntToText(EVAL_RoundToInt(a) ^ EVAL_RoundToInt(b));
        // A boolean with a number is how NOT reaches a number: TRUE inverts the bits, so 5 becomes
        // -6, and FALSE leaves the rounded value.
        if (EVAL_IsBoolean(left) && EVAL_IsNumber(right)) {
          const int32_t v = EVAL_RoundToInt(EVAL_ToNumber(right));
          return IntToText(left == "TRUE" ? ~v : v);
        }
        if (EVAL_IsNumber(left) && EVAL_IsBoolean(right)) {
          const int32_t v = EVAL_RoundToInt(EVAL_ToNumber(left));
          return IntToText(right == "TRUE" ? ~v : v);
        }
        return typeerror("OP_XOR");
      case '=':
        // Equality compares the two value texts as they stand, with no conversion to numbers.
        return BoolText(left == right);
      case '!':
        return BoolText(left != right);
      case '<':
        if (nums) return BoolText(a < b);
        // Operands that are not both numbers are ordered as text, character by character.
        return BoolText(left < right);
      case '>':
        if (nums) return BoolText(a > b);
        return BoolText(left > right);
      default:
        return std::string();
    }
  }
  if (node->Function) {
    evalargs_t args;
    const int32_t n = node->Count();
    args.reserve(size_t(n));
    bool simple = true;
    for (int32_t i = 0; i < n; i++) {
      args.push_back(EvaluateNode(node->Child(i)));
      const std::string& v = args.back();
      // Notes whether a value is empty or holds a character that could matter to the splitting
      // below. Plain values skip that step.
      if (v.empty() || v.find_first_of(",\"()") != std::string::npos) simple = false;
    }
    if (!simple) {
      // The values joined with ',' and cut again: a value may itself hold
      // commas, and empty values drop out.
      std::string joined;
      for (int32_t i = 0; i < n; i++) {
        if (i) joined += ',';
        joined += args[size_t(i)];
      }
      // An unquoted value A,B becomes two arguments here, while a quoted "A,B" stays one. The
      // count checked by Value is the one after this cut.
      args = EVAL_SplitArgs(joined, true);
      // If nothing is left, one empty argument is passed, so a function with one parameter is
      // still called.
      if (args.empty() && n > 0) args.emplace_back();
    }
    std::string result;
    node->Function->Value(args, result);
    return result;
  }
  return node->Value;
}

// The entry point. Text that is too long warns and gives an empty string; otherwise the tree is
// found or built and then evaluated.
std::string TEvaluator::Evaluate(std::string_view expression) {
  if (expression.size() > EVAL_MAXEXPRESSIONLENGTH) {
    I_Warning("TEvaluator.Evaluate(): Expression longer than %d characters ignored\r\n",
              int32_t(EVAL_MAXEXPRESSIONLENGTH));
    return std::string();
  }
  // Must come before the lookup, or a tree with outdated constants could be used once more.
  if (constgeneration != sc_constgeneration) {
    ForgetTrees();
    constgeneration = sc_constgeneration;
  }
  const std::string key(expression);
  auto it = trees.find(key);
  if (it == trees.end()) {
    // Keeps the cache bounded by emptying it completely, so no order of use has to be tracked.
    if (trees.size() >= 8192) trees.clear();
    parsed_t p;
    p.root = std::make_unique<TEvalNode>();
    // Points into the local p, so it has to be reset before p is moved into the cache.
    collecting = &p.warnings;
    const std::string validated = ValidateExpression(expression);
    ProcessExpression(validated, p.root.get(), 0);
    collecting = nullptr;
    it = trees.emplace(key, std::move(p)).first;
  } else if (!it->second.warnings.empty()) {
    // Print the parse warnings again, one message at a time.
    const std::string& w = it->second.warnings;
    // Cuts the stored text after each line end, so the messages appear as they did at the first
    // parse.
    size_t start = 0;
    while (start < w.size()) {
      size_t end = w.find("\r\n", start);
      end = end == std::string::npos ? w.size() : end + 2;
      I_Warning(w.substr(start, end - start));
      start = end;
    }
  }
  // Only the parsing is cached: functions run again on each call.
  return EvaluateNode(it->second.root.get());
}
