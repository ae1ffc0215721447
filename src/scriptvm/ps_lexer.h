// Tokenizer of the script language. Keywords come from a table that the
// compiler is created with (word -> token code); words not in the table are
// identifiers. Case-insensitive throughout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Token codes. The keyword codes are fixed: compilers are created with
// tables that map words to them.
enum TPSToken : int {
  tkEOF = 0,
  tkIdentifier = 1,
  tkInteger = 2,      // decimal or $hex
  tkReal = 3,
  tkString = 4,       // quoted and #nn parts, joined; text in `str`
  tkAssign = 5,       // :=
  tkPlus = 6,
  tkMinus = 7,
  tkStar = 8,
  tkSlash = 9,
  tkEqual = 10,
  tkNotEqual = 11,
  tkLess = 12,
  tkLessEqual = 13,
  tkGreater = 14,
  tkGreaterEqual = 15,
  tkColon = 16,
  tkSemiColon = 17,
  tkComma = 18,
  tkPeriod = 19,
  tkTwoDots = 20,
  tkOpenRound = 21,
  tkCloseRound = 22,
  tkOpenBlock = 23,
  tkCloseBlock = 24,
  tkCaret = 25,
  tkAt = 26,
  // keywords
  tkAnd = 31, tkArray = 32, tkBegin = 33, tkCase = 34, tkConst = 35, tkDiv = 36,
  tkDo = 37, tkDownTo = 38, tkElse = 39, tkEnd = 40, tkEvent = 41, tkFor = 42,
  tkFunction = 43, tkIf = 44, tkIn = 45, tkMod = 46, tkNot = 47, tkOf = 48,
  tkOr = 49, tkProcedure = 50, tkProgram = 51, tkRepeat = 52, tkRecord = 53,
  tkSet = 54, tkShl = 55, tkShr = 56, tkTask = 57, tkThen = 58, tkTo = 59,
  tkType = 60, tkUntil = 61, tkUses = 62, tkVar = 63, tkWhile = 64, tkWith = 65,
  tkXor = 66, tkExit = 67, tkClass = 68, tkConstructor = 69, tkDestructor = 70,
  tkInherited = 71, tkPrivate = 72, tkPublic = 73, tkPublished = 74,
  tkProtected = 75, tkProperty = 76, tkVirtual = 77, tkOverride = 78, tkAs = 79,
  tkIs = 80, tkUnit = 81, tkTry = 82, tkExcept = 83, tkFinally = 84,
  tkExternal = 85, tkForward = 86, tkExport = 87, tkLabel = 88, tkGoto = 89,
  tkChr = 90, tkOrd = 91, tkInterface = 92, tkImplementation = 93,
  tkInitialization = 94, tkFinalization = 95, tkOut = 96, tkNil = 97,
};

// One row of a keyword table: upper-case word and its token code.
struct TPSKeyword {
  const char* word;
  int token;
};

// A sorted keyword table (ascending byte order of the words).
class TPSKeywordTable {
 public:
  // Throws std::invalid_argument when the rows are not sorted, repeat a
  // word, or name a code outside the keyword range.
  TPSKeywordTable(const TPSKeyword* rows, int count);
  // Token code of an upper-case word, or tkIdentifier.
  int Find(const std::string& upperWord) const;
  int Count() const { return int(rows_.size()); }

 private:
  std::vector<std::pair<std::string, int>> rows_;
};

// Spelling of a token for messages ("';'", "BEGIN", "identifier").
std::string PS_TokenName(int token);

struct TPSTokenInfo {
  int token = tkEOF;
  int pos = 0;  // 0-based offset of the first character
  int row = 1;
  int col = 1;
  int endPos = 0;
  std::string text;   // the token's characters as written (identifiers, numbers)
  std::string upper;  // identifiers: upper case
  std::string str;    // strings: the value
  int64_t ival = 0;   // tkInteger
  long double fval = 0;  // tkReal
  bool intOverflow = false;  // integer literal beyond the 64-bit range
};

enum class TPSLexError { None, UnterminatedComment, UnterminatedString, BadChar, BadNumber };

class TPSLexer {
 public:
  TPSLexer(const std::string& text, const TPSKeywordTable* keywords, bool allowBang = false);
  // Reads the next token into Cur(). Returns false on a lexical error (then
  // Error() says which and Cur() holds its position).
  bool Next();
  const TPSTokenInfo& Cur() const { return cur_; }
  TPSLexError Error() const { return err_; }
  // Row and column of an offset.
  void RowCol(int pos, int& row, int& col) const;
  // Stop after this offset (host declaration texts end after the heading).
  const std::string& Text() const { return text_; }

 private:
  void Advance(int n);
  bool SkipBlanks();

  std::string text_;
  const TPSKeywordTable* kw_;
  bool allowBang_;
  int p_ = 0, row_ = 1, col_ = 1;
  TPSTokenInfo cur_;
  TPSLexError err_ = TPSLexError::None;
};
