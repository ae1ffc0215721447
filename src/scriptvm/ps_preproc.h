// The preprocessor of the script language: conditional directives, defined
// symbols and include files, with a map from preprocessed positions back to
// the file, offset, row and column each character came from.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "scriptvm/ps_messages.h"

struct TPSLineInfo {
  std::string fileName;
  int pos = 0;  // 0-based offset in that file's text
  int row = 1, col = 1;
};

class TPSPreProcessor {
 public:
  // Include handler: (preprocessor, including file, requested name, out text)
  // -> found.
  using IncludeHandler =
      std::function<bool(TPSPreProcessor&, const std::string&, const std::string&, std::string&)>;
  // Directive handler: (preprocessor, active, upper-case directive name,
  // parameter text, in/out handled).
  using DirectiveHandler =
      std::function<void(TPSPreProcessor&, bool, const std::string&, const std::string&, bool&)>;

  // Drops symbols, texts, the position map and the last error.
  void Clear();
  void Define(const std::string& symbol);
  void Undefine(const std::string& symbol);
  bool IsDefined(const std::string& symbol) const;
  const std::vector<std::string>& Defines() const { return defines_; }

  void SetMainFile(const std::string& name, const std::string& text);

  IncludeHandler OnNeedFile;
  // Called for every known directive ($IFDEF, $IFNDEF, $ELSE, $ENDIF,
  // $DEFINE, $UNDEF, $I, $INCLUDE) before it is carried out; setting handled
  // skips the built-in action of $DEFINE, $UNDEF and $I/$INCLUDE (the
  // conditionals always keep their nesting).
  DirectiveHandler OnProcessDirective;
  // Called for every other directive in active text. Without a handler an
  // unknown directive is an error; with one it is accepted whatever the
  // handler does.
  DirectiveHandler OnProcessUnknownDirective;

  int maxIncludeDepth = 16;
  int maxIncludes = 256;
  size_t maxOutput = size_t(16) << 20;

  // Preprocesses the main file. False on an error; Error() tells it.
  bool PreProcess(std::string& output);
  const TPSCompilerMessage& Error() const { return error_; }

  // Where a position of the last output came from.
  bool MapPosition(int outPos, TPSLineInfo& info) const;
  // Rewrites each message's position, row, column and file name to the
  // place in the main text or included file it came from.
  void AdjustMessages(std::vector<TPSCompilerMessage>& messages) const;

 private:
  struct File {
    std::string name;
    std::string text;
    std::vector<int> lineStarts;
  };
  struct Segment {
    int outStart;
    int length;
    int file;
    int srcStart;
  };
  struct Cond {
    bool parentActive;
    bool active;
    bool taken;
    bool elseSeen;
  };
  bool ProcessFile(int file, int depth, std::string& out);
  bool Fail(TPSErrorCode code, const std::string& text, int file, int pos);
  void FileRowCol(int file, int pos, int& row, int& col) const;
  bool Active() const { return conds_.empty() || conds_.back().active; }

  std::vector<std::string> defines_;
  std::string mainName_, mainText_;
  std::vector<File> files_;
  std::vector<Segment> segments_;
  std::vector<Cond> conds_;
  std::vector<int> stack_;  // files being processed
  int includes_ = 0;
  TPSCompilerMessage error_;
};
