/*
 * Splits script text into tokens one at a time, with typed reads, matching and rest-of-line reads
 * on top. GetString does the scanning: it moves position forward, counts lines and bracket depths,
 * and leaves the token in tokenbuffer, where Token points for the other methods. UnGet sets a flag
 * that makes the next GetString hand out the same token again with NewLine unchanged. Problems go
 * through ReportError, which prints the surrounding lines and lets parsing go on. The SC_
 * functions at the end work on plain strings and share no state with the engine.
 */
#include "Base/sc_engine.h"

#include <algorithm>
#include <cmath>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/sc_tokens.h"

namespace {

// The cast keeps bytes of 128 and up in tokens; as signed chars they would be negative and pass
// for separators.
bool IsSeparator(char c) {
  return uint8_t(c) <= 32 || c == '(' || c == ')' || c == ',' || c == '{' || c == '}';
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (UpperCaseChar(a[i]) != UpperCaseChar(b[i])) return false;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The standard integer conversion. On failure `value` holds what the digits
// before the bad character gave.
bool ReadInteger(std::string_view t, int32_t& value) {
  size_t k = 0;
  while (k < t.size() && t[k] == ' ') k++;
  bool neg = false;
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) neg = t[k++] == '-';
  int base = 10;
  if (k < t.size() && t[k] == '$') {
    base = 16;
    k++;
  } else if (k + 1 < t.size() && t[k] == '0' && (t[k + 1] == 'x' || t[k + 1] == 'X')) {
    base = 16;
    k += 2;
  } else if (k < t.size() && (t[k] == 'x' || t[k] == 'X')) {
    base = 16;
    k++;
  }
  int64_t v = 0;
  bool any = false;
  value = 0;
  for (; k < t.size(); k++) {
    const int d = base == 16 ? HexDigit(t[k]) : (IsDigit(t[k]) ? t[k] - '0' : -1);
    if (d < 0) return false;
    v = v * base + d;
    // Checking after each digit keeps v far from 64-bit overflow. Hex may fill all 32 bits, so
    // "$FFFFFFFF" gives -1, while decimal ends at 2147483647, or at 2147483648 after a minus sign.
    const int64_t limit = base == 16 ? int64_t(0xFFFFFFFF) : (neg ? int64_t(1) << 31 : INT32_MAX);
    if (v > limit) return false;
    value = int32_t(uint32_t(neg ? -v : v));
    any = true;
  }
  return any;
}

}  // namespace

// Token points into this object's own buffer, so its text changes with the next scanned token.
// Both lists belong to the engine and survive SetText and Clear.
TScriptEngine::TScriptEngine(std::string_view text_)
    : Token(tokenbuffer), IgnoreTokens(new TKStringList), Aliases(new TKStringList) {
  BraceDepth = 0;
  ParenDepth = 0;
  NewLine = false;
  Clear();
  TScriptEngine::SetText(text_);
}

TScriptEngine::~TScriptEngine() {
  delete IgnoreTokens;
  delete Aliases;
}

void TScriptEngine::SetText(std::string_view text_) {
  text.assign(text_);
  lines_.clear();
  linesknown_ = false;
  reports_ = 0;
  position = 0;
  Line = 1;
  EndReached = false;
  PutBack = false;
}

void TScriptEngine::Clear() {
  text.clear();
  lines_.clear();
  linesknown_ = false;
  reports_ = 0;
  text.shrink_to_fit();
  position = 0;
  Line = 1;
  EndReached = false;
  PutBack = false;
}

// Gives the next token, or false at the end of the text with the old token still in the buffer.
// NewLine tells whether a line break or line comment was passed just before the token.
bool TScriptEngine::GetString() {
  for (;;) {
    if (PutBack) {
      PutBack = false;
      return true;
    }
    NewLine = false;
    const size_t end = text.size();
    if (position >= end) {
      EndReached = true;
      return false;
    }
    for (;;) {
      // Separators.
      while (position >= end || IsSeparator(text[position])) {
        if (position >= end) {
          EndReached = true;
          return false;
        }
        const char c = text[position];
        if (c == '\n') {
          Line++;
          NewLine = true;
        } else if (c == '{') {
          BraceDepth++;
        } else if (c == '}') {
          if (--BraceDepth < 0) {
            ReportError(FormatText(
                "TScriptEngine.GetString(): Closing bracket \"}\" found at line %d without opening bracket \"{\"",
                Line));
            BraceDepth = 0;
          }
        } else if (c == '(') {
          ParenDepth++;
        } else if (c == ')') {
          if (--ParenDepth < 0) {
            ReportError(FormatText(
                "TScriptEngine.GetString(): Closing parenthesis \")\" found at line %d without opening parenthesis \"(\"",
                Line));
            ParenDepth = 0;
          }
        }
        position++;
      }
      // An unquoted token cannot start with '/', so "/abc" gives "abc", but "a/b" stays whole and
      // "a//b" ends at "a".
      if (text[position] != '/') break;
      position++;
      if (position >= end || text[position] != '/') continue;  // a lone '/' is passed over
      while (position < end && text[position] != '\r' && text[position] != '\n') position++;
      if (position >= end) {
        EndReached = true;
        return false;
      }
      NewLine = true;
    }

    size_t n = 0;
    if (text[position] == '"') {
      position++;
      while (position < end && text[position] != '"' && n < SC_MAXTOKEN) tokenbuffer[n++] = text[position++];
      // Without a closing quote this can leave position one past the end, which is why the end
      // checks use >= or <, not ==.
      position++;  // the closing quote, or the character taken for it
    } else {
      while (position < end && n < SC_MAXTOKEN) {
        const char c = text[position];
        if (IsSeparator(c)) break;
        if (c == '/' && position + 1 < end && text[position + 1] == '/') break;
        tokenbuffer[n++] = c;
        position++;
      }
    }
    tokenbuffer[n] = 0;
    // An ignored token sends the outer loop round for the next one; the list holds upper case, so
    // Token is raised first.
    if (IgnoreTokens->Count() > 0 && IgnoreTokens->IndexOf(UpperCaseText(Token)) >= 0) continue;
    return true;
  }
}

void TScriptEngine::MustGetString() {
  if (!GetString()) ReportError(FormatText("TScriptEngine.MustGetString(): Missing string at Line %d", Line));
}

// Number changes even for a bad token: "12a" leaves 12 there. The raw Token is read, so aliases
// have no effect on numbers.
bool TScriptEngine::GetInteger() {
  if (!GetString()) return false;
  if (ReadInteger(Token, Number)) return true;
  ReportError(FormatText("TScriptEngine.GetInteger(): Bad numeric constant \"%s\" at Line %d", Token, Line));
  return false;
}

// A bad token gives two reports, one from GetInteger and one here; the end of the text gives only
// this one.
bool TScriptEngine::MustGetInteger() {
  const bool ok = GetInteger();
  if (!ok) ReportError(FormatText("TScriptEngine.MustGetInteger(): Missing integer at Line %d", Line));
  return ok;
}

bool TScriptEngine::GetFloat() {
  if (!GetString()) return false;
  // NAN as the default tells a failed conversion from a real 0, and FloatNumber then keeps its old
  // value.
  const float v = TextToFloatDef(Token, NAN);
  if (!std::isnan(v)) {
    FloatNumber = v;
    return true;
  }
  ReportError(FormatText("TScriptEngine.GetFloat(): Bad numeric constant \"%s\" at Line %d", Token, Line));
  return false;
}

bool TScriptEngine::MustGetFloat() {
  const bool ok = GetFloat();
  if (!ok) ReportError(FormatText("TScriptEngine.MustGetFloat(): Missing float at Line %d", Line));
  return ok;
}

// Gives the token after alias replacement. With the alias "FOO=BAR", the token "Foo" becomes the
// prefix "FOO=" and the result is "BAR"; the first match wins and is not looked up again. Token
// itself stays as scanned.
std::string TScriptEngine::CurrentToken() const {
  if (Aliases->Count() > 0) {
    const std::string prefix = UpperCaseText(Token) + "=";
    for (int32_t i = 0; i < Aliases->Count(); i++) {
      const std::string& entry = Aliases->Strings(i);
      if (TextStartsWith(entry, prefix)) return TrimText(std::string_view(entry).substr(prefix.size()));
    }
  }
  return Token;
}

bool TScriptEngine::MatchString(std::string_view s) const { return EqualNoCase(s, CurrentToken()); }

int32_t TScriptEngine::MatchList(const TKStringList& list) const {
  const std::string token = CurrentToken();
  for (int32_t i = 0; i < list.Count(); i++)
    if (EqualNoCase(list.Strings(i), token)) return i;
  return -1;
}

void TScriptEngine::AddIgnoreToken(std::string_view s) { IgnoreTokens->Add(UpperCaseText(s)); }

void TScriptEngine::AddAlias(std::string_view name, std::string_view value) {
  Aliases->Add(UpperCaseText(std::string(name) + "=" + std::string(value)));
}

void TScriptEngine::ClearAliases() { Aliases->Clear(); }

// Collects tokens up to the next line break. The token that turns out to start a new line is put
// back for the next GetString; its NewLine stays true, so a second call here gives nothing until
// that token is taken.
template <class F>
std::string TScriptEngine::ReadToEndOfLine(F&& append) {
  std::string result;
  if (!GetString()) return result;
  if (NewLine) {
    PutBack = true;
    return result;
  }
  append(result, true);
  while (!EndReached && !NewLine) {
    if (!GetString()) break;
    if (NewLine) {
      PutBack = true;
      break;
    }
    append(result, false);
  }
  return result;
}

std::string TScriptEngine::GetTokensToEndOfLine() {
  return ReadToEndOfLine([this](std::string& r, bool first) {
    if (!first) r += ' ';
    r += Token;
  });
}

// GetString strips quotes, so this puts them round each token: a "b c" gives "a" "b c", where
// GetTokensToEndOfLine gives a b c.
std::string TScriptEngine::GetQuotedTokensToEndOfLine() {
  return ReadToEndOfLine([this](std::string& r, bool first) {
    if (!first) r += ' ';
    r += '"';
    r += Token;
    r += '"';
  });
}

TKStringList* TScriptEngine::GetTokenListToEndOfLine() {
  TKStringList* list = new TKStringList;
  ReadToEndOfLine([this, list](std::string&, bool) { list->Add(Token); });
  return list;
}

// Reads raw text, comments and separators included, up to the next '\n', which stays for the
// following call to pass and count. The character that ended an unquoted token is stepped over:
// after "a" in "a b" the result is "b".
std::string TScriptEngine::GetLine() {
  std::string result;
  const size_t end = text.size();
  if (position < end && text[position] == '\n') {
    position++;
    Line++;  // the break is passed here, not by GetString
    // The loop below steps before it reads, so the first character of the line is taken here.
    if (position < end && text[position] != '\r' && text[position] != '\n') result += text[position];
  }
  if (position >= end) {
    EndReached = true;
    return result;
  }
  while (text[position] != '\n') {
    position++;
    if (position >= end) {
      EndReached = true;
      break;
    }
    const char c = text[position];
    if (c != '\r' && c != '\n') result += c;
  }
  return result;
}

// reports_ starts at 0: reports 1 to 20 are printed, the 21st prints the closing notice and later
// ones return at once.
void TScriptEngine::ReportError(std::string_view message) {
  if (reports_ > ReportLimit) return;
  if (reports_++ == ReportLimit) {
    I_Warning("TScriptEngine: More errors in this text are not listed\r\n");
    return;
  }
  I_Warning(std::string(message) + "\r\n");
  PrintLinesAround(Line, 2);
}

void TScriptEngine::PrintLinesAround(int32_t line, int32_t around) {
  if (!linesknown_) {
    // The lines as a string list splits them: up to the first zero, broken
    // at CR LF, CR or LF.
    linesknown_ = true;
    size_t length = text.size();
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) length = zero;
    size_t i = 0;
    while (i < length) {
      const size_t start = i;
      while (i < length && text[i] != '\r' && text[i] != '\n') i++;
      lines_.emplace_back(start, i - start);
      // CR LF counts as one break, so "a\r\nb" gives the lines (0, 1) and (3, 1).
      if (i < length) i += text[i] == '\r' && i + 1 < length && text[i + 1] == '\n' ? 2 : 1;
    }
  }
  const std::string rule = std::string(74, '=') + "\r\n";
  I_Warning(rule);
  const int32_t first = std::max<int32_t>(1, line - around);
  const int32_t last = std::min<int32_t>(int32_t(lines_.size()), line + around);
  for (int32_t i = first; i <= last; i++) {
    const auto [start, length] = lines_[size_t(i - 1)];
    I_Warning(IntToTextZeroPad(i, 5) + (i == line ? " *** " : "     ") + text.substr(start, length) + "\r\n");
  }
  I_Warning(rule);
  I_Warning(std::string("\r\n"));
}

// ---------------------------------------------------------------------------

std::string SC_RemoveComments(std::string_view text) {
  TKStringList lines;
  lines.SetTextStr(text);
  std::string result;
  for (int32_t i = 0; i < lines.Count(); i++) {
    // Trimming comes before the cuts, so "x ; y" keeps the blank after x, while a line holding
    // only a comment becomes empty and is dropped.
    std::string line = TrimText(lines.Strings(i));
    const size_t c = line.find("//");
    if (c != std::string::npos) line.resize(c);
    const size_t s = line.find(';');
    if (s != std::string::npos) line.resize(s);
    if (line.empty()) continue;
    result += line;
    result += "\r\n";
  }
  return result;
}

std::string SC_RemoveLineComment(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); i++) {
    // A "//" inside quotes is kept, and after an unclosed quote the rest of the line counts as
    // quoted.
    if (line[i] == '"') quoted = !quoted;
    else if (!quoted && line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/')
      return std::string(line.substr(0, i));
  }
  return std::string(line);
}

// Only the net count matters: "f(g(1)" has balance 1 and gets one ')', while ")(" has 0 and stays
// unchanged.
std::string SC_BalanceParentheses(std::string_view text) {
  int32_t balance = 0;
  for (char c : text) {
    if (c == '(') balance++;
    else if (c == ')') balance--;
  }
  std::string result;
  if (balance < 0) result.append(size_t(-balance), '(');
  result += text;
  if (balance > 0) result.append(size_t(balance), ')');
  return result;
}

TKStringList* SC_SplitParams(std::string_view text) {
  TKStringList* list = new TKStringList;
  std::string s = TrimText(text);
  // The outer pair goes only when its two ends belong together. In "(a),(b)" the first ')' takes
  // depth to -1, so the text is kept whole and later splits into "(a)" and "(b)".
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
    int32_t depth = 0;
    bool ok = true;
    for (size_t i = 1; i + 1 < s.size(); i++) {
      if (s[i] == '(') depth++;
      else if (s[i] == ')' && --depth < 0) {
        ok = false;
        break;
      }
    }
    if (ok) s = TrimText(std::string_view(s).substr(1, s.size() - 2));
  }
  int32_t depth = 0;
  bool quoted = false;
  std::string piece;
  auto flush = [&]() {
    const std::string p = TrimText(piece);
    // Empty pieces are dropped, so "a,,b" gives two parameters.
    if (!p.empty()) list->Add(p);
    piece.clear();
  };
  for (char c : s) {
    if (c == '"') quoted = !quoted;
    else if (c == '(') depth++;
    else if (c == ')') {
      // A stray ')' leaves depth at 0, so later commas still split.
      if (depth > 0) depth--;
    } else if (c == ',' && depth == 0 && !quoted) {
      flush();
      continue;
    }
    piece += c;
  }
  flush();
  return list;
}

bool SC_IsQuoted(std::string_view text) {
  if (text.size() < 2) return false;
  const char q = text.front();
  if ((q != '"' && q != '\'') || text.back() != q) return false;
  return text.substr(1, text.size() - 2).find(q) == std::string_view::npos;
}

int32_t SC_NumberOrTokenIndex(std::string_view text, const char* const* names, int32_t count) {
  const int32_t v = TextToIntDef(text, 0);
  // Only text that converts back to itself counts as a number. A failed conversion gives 0, whose
  // text matches only "0"; "007" gives 7, whose text differs, and goes to the name look-up.
  if (IntToText(v) == text) return v;
  TTokenList list;
  for (int32_t i = 0; i < count; i++) list.Add(names[i]);
  return list.IndexOfToken(text);
}
