// The tokenizer under every text lump: tokens separated by blanks, line
// breaks, the separators ( ) , { } and line comments; quoted strings,
// integers and floats; line counting, brace and parenthesis depth, put-back,
// an ignore list and an alias list. Bad input is reported as warnings that
// list the lines around the offending one; nothing here stops the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TKStringList;

constexpr int SC_MAXTOKEN = 1023;

class TScriptEngine {
 public:
  explicit TScriptEngine(std::string_view text);
  virtual ~TScriptEngine();
  TScriptEngine(const TScriptEngine&) = delete;
  TScriptEngine& operator=(const TScriptEngine&) = delete;

  virtual void SetText(std::string_view text);
  void Clear();

  bool GetString();
  void MustGetString();
  bool GetInteger();
  bool MustGetInteger();
  bool GetFloat();
  bool MustGetFloat();
  void UnGet() { PutBack = true; }

  std::string CurrentToken() const;
  bool MatchString(std::string_view text) const;
  int32_t MatchList(const TKStringList& list) const;
  void AddIgnoreToken(std::string_view text);
  void AddAlias(std::string_view name, std::string_view value);
  void ClearAliases();

  std::string GetTokensToEndOfLine();
  std::string GetQuotedTokensToEndOfLine();
  TKStringList* GetTokenListToEndOfLine();  // the caller frees it
  std::string GetLine();

  // Prints the message as a warning, then the lines around Line. Only the
  // first ReportLimit reports of a text are printed, then one line saying
  // that the rest are left out.
  static constexpr int32_t ReportLimit = 20;
  void ReportError(std::string_view message);
  void PrintLinesAround(int32_t line, int32_t around);

  // The current token (at most 1023 characters).
  const char* Token;
  int32_t Number = 0;
  float FloatNumber = 0;
  int32_t Line = 1;
  bool EndReached = false;
  bool NewLine = false;
  int32_t BraceDepth = 0;
  int32_t ParenDepth = 0;
  bool PutBack = false;

 protected:
  std::string text;
  size_t position = 0;
  char tokenbuffer[SC_MAXTOKEN + 1] = {};
  TKStringList* IgnoreTokens;
  TKStringList* Aliases;

 private:
  // Start and length of each line of the text, found on the first report
  // and kept until the text changes.
  std::vector<std::pair<size_t, size_t>> lines_;
  bool linesknown_ = false;
  int32_t reports_ = 0;

  template <class F>
  std::string ReadToEndOfLine(F&& append);
};

// The text line by line, each trimmed, cut before its first "//" and then
// before its first ';'; empty lines dropped; each line followed by CR LF.
std::string SC_RemoveComments(std::string_view text);
// The line up to the first "//" outside double quotes.
std::string SC_RemoveLineComment(std::string_view line);
// Appends a ')' for each unmatched '(' and puts a '(' in front for each
// unmatched ')'.
std::string SC_BalanceParentheses(std::string_view text);
// The parameters of an action call; the caller frees the list.
TKStringList* SC_SplitParams(std::string_view text);
bool SC_IsQuoted(std::string_view text);
// A decimal number text gives its value; otherwise the index of the text
// among the names (a TTokenList look-up), -1 when none matches.
int32_t SC_NumberOrTokenIndex(std::string_view text, const char* const* names, int32_t count);
