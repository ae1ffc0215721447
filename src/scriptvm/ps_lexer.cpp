/*
 * Cuts script text into tokens on demand. Next() clears the previous token, lets SkipBlanks() step
 * over white space and comments, then picks the word, number, string or symbol branch from the
 * first character. The read position with its row and column is moved through Advance(), so line
 * counts stay right across comments and strings. The keyword table is checked once when built, and
 * the lexer keeps just a pointer to it, so the table must outlive the lexer. An error ends the
 * call with false and sets err_.
 */
#include "scriptvm/ps_lexer.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The -1 for a non-hex character doubles as the end test in the digit loops.
int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Checks each row before storing it, because Find() relies on a binary search over sorted,
// upper-case words.
TPSKeywordTable::TPSKeywordTable(const TPSKeyword* rows, int count) {
  if (count < 0 || (count > 0 && !rows)) throw std::invalid_argument("keyword table: no rows");
  for (int i = 0; i < count; i++) {
    if (!rows[i].word || !*rows[i].word) throw std::invalid_argument("keyword table: empty word");
    std::string w = rows[i].word;
    for (char c : w)
      if (c >= 'a' && c <= 'z') throw std::invalid_argument("keyword table: word not upper case: " + w);
    // Keeps a table from giving a word the code of a symbol or literal token.
    if (rows[i].token < tkAnd || rows[i].token > tkNil)
      throw std::invalid_argument("keyword table: token code out of range for " + w);
    // The strict comparison also refuses a repeated word, since equal neighbours are not
    // ascending.
    if (!rows_.empty() && !(rows_.back().first < w))
      throw std::invalid_argument("keyword table: not sorted at " + w);
    rows_.emplace_back(w, rows[i].token);
  }
}

// Binary search over the half-open range lo..hi. With AND, BEGIN, END and the word END, mid is 1,
// BEGIN is smaller, lo becomes 2 and row 2 matches.
int TPSKeywordTable::Find(const std::string& upperWord) const {
  size_t lo = 0, hi = rows_.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    int c = rows_[mid].first.compare(upperWord);
    if (c == 0) return rows_[mid].second;
    if (c < 0) lo = mid + 1; else hi = mid;
  }
  return tkIdentifier;
}

std::string PS_TokenName(int t) {
  switch (t) {
    case tkEOF: return "end of file";
    case tkIdentifier: return "identifier";
    case tkInteger: return "integer";
    case tkReal: return "real number";
    case tkString: return "string";
    case tkAssign: return "':='";
    case tkPlus: return "'+'";
    case tkMinus: return "'-'";
    case tkStar: return "'*'";
    case tkSlash: return "'/'";
    case tkEqual: return "'='";
    case tkNotEqual: return "'<>'";
    case tkLess: return "'<'";
    case tkLessEqual: return "'<='";
    case tkGreater: return "'>'";
    case tkGreaterEqual: return "'>='";
    case tkColon: return "':'";
    case tkSemiColon: return "';'";
    case tkComma: return "','";
    case tkPeriod: return "'.'";
    case tkTwoDots: return "'..'";
    case tkOpenRound: return "'('";
    case tkCloseRound: return "')'";
    case tkOpenBlock: return "'['";
    case tkCloseBlock: return "']'";
    case tkCaret: return "'^'";
    case tkAt: return "'@'";
    default: break;
  }
  // The order must follow the enum from tkAnd to tkNil without gaps, as the code minus tkAnd is
  // the index: tkBegin is 33, 33 - 31 = 2, which is "BEGIN".
  static const char* const kw[] = {
      "AND", "ARRAY", "BEGIN", "CASE", "CONST", "DIV", "DO", "DOWNTO", "ELSE", "END", "EVENT",
      "FOR", "FUNCTION", "IF", "IN", "MOD", "NOT", "OF", "OR", "PROCEDURE", "PROGRAM", "REPEAT",
      "RECORD", "SET", "SHL", "SHR", "TASK", "THEN", "TO", "TYPE", "UNTIL", "USES", "VAR",
      "WHILE", "WITH", "XOR", "EXIT", "CLASS", "CONSTRUCTOR", "DESTRUCTOR", "INHERITED",
      "PRIVATE", "PUBLIC", "PUBLISHED", "PROTECTED", "PROPERTY", "VIRTUAL", "OVERRIDE", "AS",
      "IS", "UNIT", "TRY", "EXCEPT", "FINALLY", "EXTERNAL", "FORWARD", "EXPORT", "LABEL",
      "GOTO", "CHR", "ORD", "INTERFACE", "IMPLEMENTATION", "INITIALIZATION", "FINALIZATION",
      "OUT", "NIL"};
  if (t >= tkAnd && t <= tkNil) return kw[t - tkAnd];
  return "token " + std::to_string(t);
}

TPSLexer::TPSLexer(const std::string& text, const TPSKeywordTable* keywords, bool allowBang)
    : text_(text), kw_(keywords), allowBang_(allowBang) {}

// Stops at the end of the text even when n is larger. A line feed starts a new row; a carriage
// return counts as a column.
void TPSLexer::Advance(int n) {
  for (int i = 0; i < n && p_ < int(text_.size()); i++) {
    if (text_[p_] == '\n') { row_++; col_ = 1; } else col_++;
    p_++;
  }
}

// Rescans from the start with the same counting rule as Advance(), so both must change together.
void TPSLexer::RowCol(int pos, int& row, int& col) const {
  row = 1; col = 1;
  for (int i = 0; i < pos && i < int(text_.size()); i++) {
    if (text_[i] == '\n') { row++; col = 1; } else col++;
  }
}

bool TPSLexer::SkipBlanks() {
  const int n = int(text_.size());
  for (;;) {
    while (p_ < n && uint8_t(text_[p_]) <= 32) Advance(1);
    if (p_ >= n) return true;
    char c = text_[p_];
    if (c == '/' && p_ + 1 < n && text_[p_ + 1] == '/') {
      while (p_ < n && text_[p_] != '\n') Advance(1);
      continue;
    }
    if (c == '{') {
      // The comment's start is stored now, so that an unterminated comment is reported where it
      // opens.
      cur_.pos = p_; cur_.row = row_; cur_.col = col_;
      // The first closing brace ends the comment, so comments do not nest.
      size_t e = text_.find('}', p_ + 1);
      if (e == std::string::npos) { err_ = TPSLexError::UnterminatedComment; return false; }
      Advance(int(e) + 1 - p_);
      continue;
    }
    if (c == '(' && p_ + 1 < n && text_[p_ + 1] == '*') {
      cur_.pos = p_; cur_.row = row_; cur_.col = col_;
      // The search starts behind the opening pair, so the star in "(*)" can not serve as part of
      // the closing pair as well.
      size_t e = text_.find("*)", p_ + 2);
      if (e == std::string::npos) { err_ = TPSLexError::UnterminatedComment; return false; }
      Advance(int(e) + 2 - p_);
      continue;
    }
    return true;
  }
}

bool TPSLexer::Next() {
  err_ = TPSLexError::None;
  cur_.text.clear(); cur_.upper.clear(); cur_.str.clear();
  cur_.ival = 0; cur_.fval = 0; cur_.intOverflow = false;
  // The token is tkEOF here too, so a caller must look at the return value to tell an error from
  // the end of the text.
  if (!SkipBlanks()) { cur_.token = tkEOF; return false; }
  const int n = int(text_.size());
  cur_.pos = p_; cur_.row = row_; cur_.col = col_;
  if (p_ >= n) { cur_.token = tkEOF; cur_.endPos = p_; return true; }
  char c = text_[p_];
  auto single = [&](int tok, int len) { cur_.token = tok; Advance(len); };

  if (IsIdentStart(c) || (allowBang_ && c == '!' && p_ + 1 < n && IsIdentStart(text_[p_ + 1]))) {
    int s = p_;
    Advance(1);
    while (p_ < n && IsIdentChar(text_[p_])) Advance(1);
    cur_.text = text_.substr(s, p_ - s);
    cur_.upper = cur_.text;
    for (auto& ch : cur_.upper) if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
    // The lookup needs the folded word, while text keeps the spelling for messages.
    cur_.token = kw_ ? kw_->Find(cur_.upper) : tkIdentifier;
    cur_.endPos = p_;
    return true;
  }
  if (IsDigit(c) || (c == '$' && p_ + 1 < n && HexVal(text_[p_ + 1]) >= 0)) {
    int s = p_;
    if (c == '$') {
      Advance(1);
      uint64_t v = 0;
      bool over = false;
      while (p_ < n && HexVal(text_[p_]) >= 0) {
        // If the top four bits are in use, the next shift would lose them. Sixteen digits fit, so
        // $FFFFFFFFFFFFFFFF gives -1 without the overflow flag.
        if (v >> 60) over = true;
        v = (v << 4) | uint64_t(HexVal(text_[p_]));
        Advance(1);
      }
      cur_.token = tkInteger;
      cur_.ival = int64_t(v);
      cur_.intOverflow = over;
    } else {
      while (p_ < n && IsDigit(text_[p_])) Advance(1);
      bool isReal = false;
      // The digit after the point is required so that "1..5" reads as 1, '..' and 5 instead of a
      // broken real.
      if (p_ + 1 < n && text_[p_] == '.' && IsDigit(text_[p_ + 1])) {
        isReal = true;
        Advance(1);
        while (p_ < n && IsDigit(text_[p_])) Advance(1);
      }
      if (p_ < n && (text_[p_] == 'e' || text_[p_] == 'E')) {
        int q = p_ + 1;
        if (q < n && (text_[q] == '+' || text_[q] == '-')) q++;
        // The exponent is taken only when a digit follows; "1e+" stops before the e and ends as
        // BadNumber below.
        if (q < n && IsDigit(text_[q])) {
          isReal = true;
          Advance(q - p_);
          while (p_ < n && IsDigit(text_[p_])) Advance(1);
        }
      }
      std::string num = text_.substr(s, p_ - s);
      if (isReal) {
        cur_.token = tkReal;
        cur_.fval = std::strtold(num.c_str(), nullptr);
      } else {
        cur_.token = tkInteger;
        uint64_t v = 0;
        bool over = false;
        for (char d : num) {
          uint64_t nv = v * 10 + uint64_t(d - '0');
          // The first test catches a wrap of the 64-bit product, the second a value above
          // INT64_MAX. 9223372036854775807 passes and one more sets the flag; the token is still
          // delivered.
          if (v > (UINT64_MAX - 9) / 10 || nv > uint64_t(INT64_MAX)) over = true;
          v = nv;
        }
        cur_.ival = int64_t(v);
        cur_.intOverflow = over;
      }
    }
    // A number must not run into a word, so "12ab" is an error and not two tokens.
    if (p_ < n && IsIdentStart(text_[p_])) { err_ = TPSLexError::BadNumber; return false; }
    cur_.text = text_.substr(s, p_ - s);
    cur_.endPos = p_;
    return true;
  }
  if (c == '\'' || c == '#') {
    cur_.token = tkString;
    // Parts that touch are joined: 'a'#13'b' gives one string of three characters. A blank between
    // parts ends the token.
    while (p_ < n && (text_[p_] == '\'' || text_[p_] == '#')) {
      if (text_[p_] == '\'') {
        Advance(1);
        for (;;) {
          if (p_ >= n || text_[p_] == '\n' || text_[p_] == '\r') {
            err_ = TPSLexError::UnterminatedString;
            return false;
          }
          if (text_[p_] == '\'') {
            // A doubled quote stands for one quote, so '''' gives a string holding a single quote.
            if (p_ + 1 < n && text_[p_ + 1] == '\'') { cur_.str += '\''; Advance(2); continue; }
            Advance(1);
            break;
          }
          cur_.str += text_[p_];
          Advance(1);
        }
      } else {
        Advance(1);
        uint32_t v = 0;
        int digits = 0;
        if (p_ < n && text_[p_] == '$') {
          Advance(1);
          while (p_ < n && HexVal(text_[p_]) >= 0) {
            v = v * 16 + uint32_t(HexVal(text_[p_]));
            // Pinning the value at 0x10000 stops it from wrapping back into range, however many
            // digits follow.
            if (v > 0xFFFF) v = 0x10000;
            digits++;
            Advance(1);
          }
        } else {
          while (p_ < n && IsDigit(text_[p_])) {
            v = v * 10 + uint32_t(text_[p_] - '0');
            if (v > 0xFFFF) v = 0x10000;
            digits++;
            Advance(1);
          }
        }
        // A character code needs at least one digit and must fit a byte: #255 passes, #256 fails.
        if (digits == 0 || v > 255) { err_ = TPSLexError::BadChar; return false; }
        cur_.str += char(uint8_t(v));
      }
    }
    cur_.endPos = p_;
    return true;
  }
  // Zero at the end of the text matches none of the second characters tested below.
  char d = p_ + 1 < n ? text_[p_ + 1] : 0;
  switch (c) {
    case ':': if (d == '=') single(tkAssign, 2); else single(tkColon, 1); break;
    case '+': single(tkPlus, 1); break;
    case '-': single(tkMinus, 1); break;
    case '*': single(tkStar, 1); break;
    case '/': single(tkSlash, 1); break;
    case '=': single(tkEqual, 1); break;
    case '<':
      if (d == '>') single(tkNotEqual, 2);
      else if (d == '=') single(tkLessEqual, 2);
      else single(tkLess, 1);
      break;
    case '>': if (d == '=') single(tkGreaterEqual, 2); else single(tkGreater, 1); break;
    case ';': single(tkSemiColon, 1); break;
    case ',': single(tkComma, 1); break;
    // The pair ".)" is another spelling of the closing bracket, as "(." is of the opening one.
    case '.':
      if (d == '.') single(tkTwoDots, 2);
      else if (d == ')') single(tkCloseBlock, 2);
      else single(tkPeriod, 1);
      break;
    // "(*" does not get here, because SkipBlanks() has taken it as a comment.
    case '(': if (d == '.') single(tkOpenBlock, 2); else single(tkOpenRound, 1); break;
    case ')': single(tkCloseRound, 1); break;
    case '[': single(tkOpenBlock, 1); break;
    case ']': single(tkCloseBlock, 1); break;
    case '^': single(tkCaret, 1); break;
    case '@': single(tkAt, 1); break;
    default:
      err_ = TPSLexError::BadChar;
      return false;
  }
  cur_.endPos = p_;
  return true;
}
