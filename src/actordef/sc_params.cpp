/*
 * Turns the text of action parameters into typed entries once, then reads an entry as a number,
 * truth value or text on request. The constructor sorts the pieces into kinds and Add stores them,
 * working out the numbers of constants in advance. Variables, named parameters and expressions are
 * looked up or evaluated when read, and each numeric read of a random range takes a new draw, so
 * two reads may differ. Entries that depend on a map object use Actor, which must be set before
 * reading. SC_EvalRandomPick works apart from the list, directly on a text.
 */
#include "actordef/sc_params.h"

#include <cmath>
#include <new>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/m_rnd.h"
#include "actordef/p_customparams.h"
#include "Base/sc_engine.h"
#include "actordef/sc_evaluate.h"
#include "actordef/sc_evaluate_actor.h"
#include "play/p_mobj_h.h"
#include "actordef/psi_globals.h"

namespace {

struct kindword_t {
  const char* word;
  int32_t kind;
};

// The words are in upper case because KindOfWord compares exactly and its callers fold the case
// first. Each is also the name of an evaluator function, so a call that does not fit the short
// form can be stored as an expression.
const kindword_t variablekinds[] = {
    {"MAPSTR", PK_MAPSTR},
    {"MAPINT", PK_MAPINT},
    {"MAPFLOAT", PK_MAPFLOAT},
    {"WORLDSTR", PK_WORLDSTR},
    {"WORLDINT", PK_WORLDINT},
    {"WORLDFLOAT", PK_WORLDFLOAT},
    {"CUSTOMPARAM", PK_CUSTOMPARAM},
    {"TARGETCUSTOMPARAM", PK_TARGETCUSTOMPARAM},
    {"MASTERCUSTOMPARAM", PK_MASTERCUSTOMPARAM},
    {"TRACERCUSTOMPARAM", PK_TRACERCUSTOMPARAM},
};

int32_t KindOfWord(const std::string& word) {
  for (const kindword_t& k : variablekinds)
    if (word == k.word) return k.kind;
  return -1;
}

std::string StripQuotes(std::string_view s) {
  if (!s.empty() && s.front() == '"') s.remove_prefix(1);
  if (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return std::string(s);
}

std::string RemoveAllQuotes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '"') out += c;
  return out;
}

// The words of a parameter: cut at tab, LF, CR, BEL, blank, ( ) , [ ].
std::vector<std::string> Words(std::string_view text) {
  // Quotes do not protect blanks here: MAPINT("my var") yields three words, so the constructor's
  // test for two words fails and the piece is kept as an expression.
  std::vector<std::string> out;
  std::string w;
  auto flush = [&]() {
    std::string t = TrimText(w);
    if (!t.empty()) out.push_back(std::move(t));
    w.clear();
  };
  for (char c : text) {
    if (c == '\t' || c == '\n' || c == '\r' || c == 7 || c == ' ' || c == '(' || c == ')' || c == ',' ||
        c == '[' || c == ']')
      flush();
    else
      w += c;
  }
  flush();
  return out;
}

// Rounds to the nearest integer, halves to even, held to the 32-bit range.
int32_t RoundSat(long double v) { return EVAL_RoundToInt(v); }

// 1.5 becomes 98304; 40000 would need 2621440000 and is held at 2147483647.
fixed_t ToFixed(long double v) { return RoundSat(v * 65536.0L); }

}  // namespace

// The order of the tests decides the kind. Plain numbers and quoted texts are settled before any
// words are cut, so a quoted text that starts with RANDOM stays a constant.
TCustomParamList::TCustomParamList(std::string_view text) : Text(text) {
  TKStringList* pieces = SC_SplitParams(text);
  for (int32_t i = 0; i < pieces->Count(); i++) {
    const std::string& p = pieces->Strings(i);
    if (IsIntegerText(p) || IsFloatText(p)) {
      Add(PK_CONST, p);
      continue;
    }
    if (SC_IsQuoted(p)) {
      Add(PK_CONST, std::string_view(p).substr(1, p.size() - 2));
      continue;
    }
    const std::vector<std::string> words = Words(p);
    // A piece made only of separators adds no entry, so the entries after it move down one index.
    if (words.empty()) continue;
    const std::string first = UpperCaseText(words[0]);
    if (first == "RANDOM" || first == "FRANDOM" || first == "FLOATRANDOM") {
      const bool floats = first != "RANDOM";
      // Only literal bounds, two at most, take the quick random kinds; RANDOM(1, HEALTH) needs the
      // evaluator and becomes an expression.
      bool ok = words.size() <= 3;
      for (size_t k = 1; ok && k < words.size(); k++)
        ok = floats ? IsFloatText(words[k]) : IsIntegerText(words[k]);
      if (ok) {
        std::string t = floats ? "FRANDOM " : "RANDOM ";
        t += words.size() > 1 ? words[1] : std::string();
        t += ' ';
        t += words.size() > 2 ? words[2] : std::string();
        Add(floats ? PK_FRANDOM : PK_RANDOM, t);
      } else {
        Add(PK_EXPRESSION, p);
      }
    } else if (first == "EVAL") {
      // Kept whole; GetString evaluates this kind, whereas for PK_EXPRESSION it returns the source
      // text.
      Add(PK_EVAL, p);
    } else if (KindOfWord(first) >= 0) {
      // MAPINT("score") becomes the entry text MAPINT score, which is read without the evaluator.
      // An unquoted name is left to the evaluator.
      if (words.size() == 2 && SC_IsQuoted(words[1]))
        Add(KindOfWord(first), first + " " + StripQuotes(words[1]));
      else
        Add(PK_EXPRESSION, p);
    } else if (words.size() == 1 && !SC_IsActorProperty(words[0])) {
      // A lone word is a constant unless it names a parameterless actor function. The names are
      // known only once the evaluator exists, so a list built before SC_InitEvaluator would store
      // HEALTH as a constant.
      Add(PK_CONST, words[0]);
    } else {
      Add(PK_EXPRESSION, p);
    }
  }
  delete pieces;
}

TCustomParamList::~TCustomParamList() { delete[] FList; }

// The pointer goes stale when Add grows the array. A bad index gives null, which the getters turn
// into 0, false or an empty text.
const customparam_t* TCustomParamList::Param(int32_t index) const {
  return index >= 0 && index < Count ? &FList[index] : nullptr;
}

void TCustomParamList::Add(int32_t kind, std::string_view text) {
  if (Count >= FCapacity) {
    const int32_t cap = FCapacity < 4 ? 4 : FCapacity * 2;
    customparam_t* list = new customparam_t[size_t(cap)];
    for (int32_t i = 0; i < Count; i++) list[i] = FList[i];
    delete[] FList;
    FList = list;
    FCapacity = cap;
  }
  customparam_t& p = FList[Count];
  // Resets the slot, so that fields the chosen branch leaves alone hold their defaults.
  p = customparam_t{};
  std::string head, tail;
  {
    const std::string t(text);
    const size_t blank = t.find(' ');
    head = UpperCaseText(TrimText(blank == std::string::npos ? t : t.substr(0, blank)));
    tail = blank == std::string::npos ? std::string() : TrimText(t.substr(blank + 1));
  }
  auto split = [](const std::string& s, std::string& a, std::string& b) {
    const size_t blank = s.find(' ');
    a = TrimText(blank == std::string::npos ? s : s.substr(0, blank));
    b = blank == std::string::npos ? std::string() : TrimText(s.substr(blank + 1));
  };

  // Head and kind must both agree, because a constant may happen to begin with the word RANDOM.
  if (head == "RANDOM" && kind == PK_RANDOM) {
    p.kind = PK_RANDOM;
    p.randlow = 0;
    p.randhigh = 255;
    if (!tail.empty()) {
      std::string a, b;
      split(tail, a, b);
      // A single bound is the upper one: RANDOM 5 covers 0 to 5, and RANDOM alone 0 to 255.
      if (b.empty()) {
        p.randhigh = TextToIntDef(a, 255);
      } else {
        p.randlow = TextToIntDef(a, 0);
        p.randhigh = TextToIntDef(b, 255);
      }
    }
  } else if ((head == "FRANDOM" || head == "FLOATRANDOM") && kind == PK_FRANDOM) {
    p.kind = PK_FRANDOM;
    p.frandlow = 0;
    p.frandhigh = 255.0f;
    if (!tail.empty()) {
      std::string a, b;
      split(tail, a, b);
      if (b.empty()) {
        p.frandhigh = TextToFloatDef(a, 255.0f);
      } else {
        p.frandlow = TextToFloatDef(a, 0.0f);
        p.frandhigh = TextToFloatDef(b, 255.0f);
      }
    }
  } else if (head == "EVAL" && kind == PK_EVAL) {
    p.kind = PK_EVAL;
    p.text.set(text);
  } else if (KindOfWord(head) >= 0 && KindOfWord(head) == kind) {
    p.kind = kind;
    p.text.set(tail);
  } else if (kind != PK_CONST) {
    p.kind = PK_EXPRESSION;
    p.text.set(text);
  } else {
    p.kind = PK_CONST;
    p.text.set(text);
    const std::string t = p.text.str();
    p.intvalue = TextToIntDef(t, 0);
    // Only a text that the integer prints back exactly counts as a number: 12 does, while 007 and
    // 1.5 do not and take their float value from the text.
    p.isnumber = IntToText(p.intvalue) == t;
    if (p.isnumber) {
      p.floatvalue = float(p.intvalue);
      // Shifting as unsigned keeps negative values well defined: -1 gives -65536. Bits beyond the
      // 32nd are dropped, whereas ToFixed stops at the extremes.
      p.fixedvalue = fixed_t(uint32_t(p.intvalue) << 16);
    } else {
      p.floatvalue = TextToFloatDef(t, 0.0f);
      p.fixedvalue = ToFixed(p.floatvalue);
    }
  }
  Count++;
}

bool TCustomParamList::IsNumber(int32_t index) const {
  const customparam_t* p = Param(index);
  return p && p->isnumber;
}

namespace {

// The named parameter that a parameter of kinds 7, 8, 12 and 13 reads.
const mobjcustomparam_t* NamedParam(const customparam_t& p, const mobj_t* actor) {
  // No actor, or no such related object, gives null, which the numeric getters read as 0.
  if (!actor) return nullptr;
  const mobj_t* mo = actor;
  if (p.kind == PK_TARGETCUSTOMPARAM) mo = actor->target;
  else if (p.kind == PK_MASTERCUSTOMPARAM) mo = actor->master;
  else if (p.kind == PK_TRACERCUSTOMPARAM) mo = actor->tracer;
  return mo ? P_FindMobjCustomParam(mo, p.text.str()) : nullptr;
}

bool IsNamedKind(int32_t kind) {
  return kind == PK_CUSTOMPARAM || kind == PK_TARGETCUSTOMPARAM || kind == PK_MASTERCUSTOMPARAM ||
         kind == PK_TRACERCUSTOMPARAM;
}

std::string StringVariable(const customparam_t& p) {
  return p.kind == PK_MAPSTR ? GetMapString(p.text.str()) : GetWorldString(p.text.str());
}
int32_t IntVariable(const customparam_t& p) {
  return p.kind == PK_MAPINT ? GetMapInteger(p.text.str()) : GetWorldInteger(p.text.str());
}
float FloatVariable(const customparam_t& p) {
  return p.kind == PK_MAPFLOAT ? GetMapFloat(p.text.str()) : GetWorldFloat(p.text.str());
}

long double Evaluated(const customparam_t& p, mobj_t* actor) {
  // If the evaluation fails, the number is read from the expression text itself.
  return EVAL_ToNumber(SC_EvaluateActorExpression(actor, p.text.str()));
}

}  // namespace

int32_t TCustomParamList::GetInteger(int32_t index) {
  const customparam_t* pp = Param(index);
  if (!pp) return 0;
  const customparam_t& p = *pp;
  switch (p.kind) {
    case PK_CONST:
      return p.intvalue;
    case PK_MAPSTR:
    case PK_WORLDSTR:
      return TextToIntDef(StringVariable(p), 0);
    case PK_MAPINT:
    case PK_WORLDINT:
      return IntVariable(p);
    case PK_MAPFLOAT:
    case PK_WORLDFLOAT:
      return RoundSat(FloatVariable(p));
    case PK_RANDOM: {
      const int64_t r = P_Random2();
      // Both bounds can be reached: for 5 to 10, a draw of 128 gives 5 + 768 / 256 = 8 and a draw
      // of 255 gives 10. The sum is done in 64 bits because a wide span times the draw exceeds 32.
      return int32_t(int64_t(p.randlow) + ((int64_t(p.randhigh) - p.randlow + 1) * r) / 256);
    }
    case PK_FRANDOM: {
      const long double r = P_Random2();
      return RoundSat((long double)p.frandlow + ((long double)p.frandhigh - p.frandlow + 1) * r / 256);
    }
    case PK_EXPRESSION:
    case PK_EVAL:
      return RoundSat(Evaluated(p, Actor));
    default:
      if (IsNamedKind(p.kind)) {
        const mobjcustomparam_t* c = NamedParam(p, Actor);
        return c ? c->value : 0;
      }
      return 0;
  }
}

float TCustomParamList::GetFloat(int32_t index) {
  const customparam_t* pp = Param(index);
  if (!pp) return 0;
  const customparam_t& p = *pp;
  switch (p.kind) {
    case PK_CONST:
      return p.floatvalue;
    case PK_MAPSTR:
    case PK_WORLDSTR:
      return TextToFloatDef(StringVariable(p), 0.0f);
    case PK_MAPINT:
    case PK_WORLDINT:
      return float(IntVariable(p));
    case PK_MAPFLOAT:
    case PK_WORLDFLOAT:
      return FloatVariable(p);
    case PK_RANDOM: {
      const long double r = P_Random2();
      // Keeps the fraction that GetInteger cuts off: 5 to 10 with a draw of 100 gives 5 + 600 /
      // 256 = 7.34375.
      return float((long double)p.randlow + ((long double)p.randhigh - p.randlow + 1) * r / 256);
    }
    case PK_FRANDOM: {
      const long double r = P_Random2();
      return float((long double)p.frandlow + ((long double)p.frandhigh - p.frandlow + 1) * r / 256);
    }
    case PK_EXPRESSION:
    case PK_EVAL:
      return float(Evaluated(p, Actor));
    default:
      if (IsNamedKind(p.kind)) {
        const mobjcustomparam_t* c = NamedParam(p, Actor);
        return c ? float(c->value) : 0.0f;
      }
      return 0;
  }
}

fixed_t TCustomParamList::GetFixed(int32_t index) {
  const customparam_t* pp = Param(index);
  if (!pp) return 0;
  const customparam_t& p = *pp;
  switch (p.kind) {
    case PK_CONST:
      return p.fixedvalue;
    case PK_MAPSTR:
    case PK_WORLDSTR:
      return ToFixed(TextToFloatDef(StringVariable(p), 0.0f));
    case PK_MAPINT:
    case PK_WORLDINT:
      return fixed_t(uint32_t(IntVariable(p)) << 16);
    case PK_MAPFLOAT:
    case PK_WORLDFLOAT:
      return ToFixed(FloatVariable(p));
    case PK_RANDOM: {
      const int64_t r = P_Random2();
      // The value of GetFloat times 65536, worked out without a division so nothing is lost: for 5
      // to 10 and a draw of 100, 153600 + 327680 = 481280, which is 7.34375.
      return fixed_t(uint32_t(r * (int64_t(p.randhigh) - p.randlow + 1) * 256 + int64_t(p.randlow) * 65536));
    }
    case PK_FRANDOM: {
      const long double r = P_Random2();
      return ToFixed((long double)p.frandlow + ((long double)p.frandhigh - p.frandlow + 1) * r / 256);
    }
    case PK_EXPRESSION:
    case PK_EVAL:
      return ToFixed(Evaluated(p, Actor));
    default:
      if (IsNamedKind(p.kind)) {
        const mobjcustomparam_t* c = NamedParam(p, Actor);
        return c ? fixed_t(uint32_t(c->value) << 16) : 0;
      }
      return 0;
  }
}

bool TCustomParamList::GetBool(int32_t index) {
  const customparam_t* p = Param(index);
  if (!p) return false;
  // The stored text is evaluated whatever the kind, and only TRUE, in any letter case and with or
  // without quotes, counts as true; a result of 1 is false.
  return UpperCaseText(StripQuotes(SC_EvaluateActorExpression(Actor, p->text.str()))) == "TRUE";
}

std::string TCustomParamList::GetString(int32_t index) {
  const customparam_t* pp = Param(index);
  if (!pp) return std::string();
  const customparam_t& p = *pp;
  switch (p.kind) {
    case PK_CONST:
    case PK_RANDOM:
    case PK_FRANDOM:
      return StripQuotes(p.text.str());
    case PK_EXPRESSION:
      // Returned as written, not evaluated; GetEvaluatedString is the reader that computes it.
      return RemoveAllQuotes(p.text.str());
    case PK_EVAL:
      return RemoveAllQuotes(SC_EvaluateActorExpression(Actor, p.text.str()));
    case PK_MAPSTR:
    case PK_WORLDSTR:
      return StringVariable(p);
    case PK_MAPINT:
    case PK_WORLDINT:
      return IntToText(IntVariable(p));
    case PK_MAPFLOAT:
    case PK_WORLDFLOAT:
      return FloatToText(FloatVariable(p));
    default:
      if (IsNamedKind(p.kind)) {
        const mobjcustomparam_t* c = NamedParam(p, Actor);
        // A missing parameter gives an empty text here, so it can be told from one whose value is
        // 0.
        return c ? IntToText(c->value) : std::string();
      }
      return std::string();
  }
}

std::string TCustomParamList::GetEvaluatedString(int32_t index) {
  const customparam_t* p = Param(index);
  if (!p) return std::string();
  if (p->kind == PK_EXPRESSION) return RemoveAllQuotes(SC_EvaluateActorExpression(Actor, p->text.str()));
  return GetString(index);
}

void TCustomParamList::SetInteger(int32_t index, int32_t value) {
  if (index < 0 || index >= Count) return;
  // Only the integer changes; the float, the fixed value and the text stay as they were. For kinds
  // other than PK_CONST the getters do not read the stored numbers.
  FList[index].intvalue = value;
  if (FList[index].kind == PK_CONST) FList[index].isnumber = true;
}

void TCustomParamList::SetFloat(int32_t index, float value) {
  if (index < 0 || index >= Count) return;
  FList[index].floatvalue = value;
  // Set along with the float so that GetFloat and GetFixed agree; the integer keeps its former
  // value.
  FList[index].fixedvalue = ToFixed(value);
  if (FList[index].kind == PK_CONST) FList[index].isnumber = true;
}

std::string SC_EvalRandomPick(std::string_view text) {
  if (text.empty()) return std::string();
  // The first letter sends texts that can be neither call straight to the end, before any word is
  // cut.
  if (text[0] == 'R' || text[0] == 'r') {
    // The words between blanks, parentheses, commas and brackets, read in
    // place: the action routines call this at every jump.
    auto separator = [](char c) { return c == ' ' || c == '(' || c == ')' || c == ',' || c == '[' || c == ']'; };
    // Gives word n as a view into text, scanning from the start each time; past the last word the
    // view is empty, which ends the count below.
    auto word = [&](size_t n) {
      size_t at = 0;
      for (size_t w = 0;; w++) {
        while (at < text.size() && separator(text[at])) at++;
        if (at >= text.size()) return std::string_view();
        size_t end = at;
        while (end < text.size() && !separator(text[end])) end++;
        if (w == n) return text.substr(at, end - at);
        at = end;
      }
    };
    size_t count = 0;
    while (!word(count).empty()) count++;
    // A function name without arguments is returned as plain text, and count - 1 below cannot be
    // 0.
    if (count > 1) {
      const std::string_view first = word(0);
      auto is = [&](std::string_view name) {
        if (first.size() != name.size()) return false;
        // Clearing bit 0x20 turns a into A, so name must be given in upper case.
        for (size_t k = 0; k < name.size(); k++)
          if ((first[k] & ~0x20) != name[k]) return false;
        return true;
      };
      if (is("RANDOMPICK")) {
        const int32_t r = P_Random2();
        // Word 0 is the function name, so the choice starts at 1: RANDOMPICK(A, B, C) has 4 words,
        // and a draw of 7 gives 1 + 7 % 3 = 2, which is B.
        return RemoveAllQuotes(word(1 + size_t(r) % (count - 1)));
      }
      if (is("RANDOM")) {
        int64_t low = 0, high = 255;
        if (count == 2) {
          high = TextToIntDef(word(1), 0);
        } else {
          low = TextToIntDef(word(1), 0);
          high = TextToIntDef(word(2), 0);
        }
        const int64_t r = P_Random2();
        return IntToText(int32_t(low + ((high - low + 1) * r) / 256));
      }
    }
  }
  // Any other text comes back unevaluated, without its quotes.
  return RemoveAllQuotes(text);
}
