// The expression evaluator of action parameters. Every value is a text:
// numbers, booleans ("TRUE", "FALSE"), the infinity mark "INF", quoted
// strings; operators and functions convert where they need a number.
//
// Precedence, loosest first: + and -; then ! & < = > ^ |; then * and /.
// Operators of one class associate to the left. The words AND, XOR, OR and
// NOT stand for &, ^, | and TRUE^.
//
// Parsing a text always gives the same tree, so the tree of each expression
// text is kept and reused; the warnings that parsing printed are printed
// again at each evaluation, as if the text had been parsed anew.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TEvalItem {
 public:
  virtual ~TEvalItem() = default;
};

// An owning list of items, grown by the rule 8, 32, +32 up to 128, then +64.
class TEvalList : public TEvalItem {
 public:
  TEvalList() = default;
  ~TEvalList() override { Clear(); }
  TEvalList(const TEvalList&) = delete;
  TEvalList& operator=(const TEvalList&) = delete;

  virtual void Grow();
  virtual TEvalItem* Get(int32_t index) const;
  virtual void Put(int32_t index, TEvalItem* item);
  virtual int32_t Add(TEvalItem* item);
  virtual int32_t IndexOf(const TEvalItem* item) const;
  void Insert(int32_t index, TEvalItem* item);
  bool Delete(int32_t index);
  void Clear();
  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }

 protected:
  TEvalItem** FItems = nullptr;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
};

using evalargs_t = std::vector<std::string>;
using evalcallback_t = std::function<void(const evalargs_t& args, std::string& result)>;

class TEvalFunction : public TEvalItem {
 public:
  TEvalFunction(std::string name, int32_t paramcount, evalcallback_t callback)
      : Name(std::move(name)), ParamCount(paramcount), Callback(std::move(callback)) {}
  // Checks the argument count, then runs the callback.
  void Value(const evalargs_t& args, std::string& result) const;

  std::string Name;
  int32_t ParamCount;  // -1 accepts any number
  evalcallback_t Callback;
};

class TEvalNode : public TEvalList {
 public:
  TEvalNode* AddChild();
  TEvalNode* Child(int32_t index) const { return static_cast<TEvalNode*>(Get(index)); }

  char Operator = 0;
  std::string Value;
  const TEvalFunction* Function = nullptr;
};

constexpr size_t EVAL_MAXEXPRESSIONLENGTH = 4096;
constexpr int32_t EVAL_MAXDEPTH = 200;

class TEvaluator : public TEvalList {
 public:
  TEvaluator();
  ~TEvaluator() override;

  // Registers a function; a bad or repeated name is a fatal error.
  virtual void AddFunc(std::string_view name, int32_t paramcount, evalcallback_t callback);
  const TEvalFunction* FindFunc(std::string_view name) const;
  int32_t NumFuncs() const { return Count(); }

  std::string Evaluate(std::string_view expression);

  // The validated text of an expression: the form that is parsed.
  std::string ValidateExpression(std::string_view expression);

 protected:
  // The constant hooks: whether a leaf names a constant, and its value.
  virtual bool IsConstant(const std::string& leaf);
  virtual std::string ConstantValue(const std::string& leaf);
  // Drops the kept trees (after a change that could parse a text anew
  // differently).
  void ForgetTrees();

 private:
  struct parsed_t {
    std::unique_ptr<TEvalNode> root;
    std::string warnings;  // the parse warnings, printed at each evaluation
  };

  void ProcessExpression(const std::string& text, TEvalNode* node, int32_t depth);
  std::string EvaluateNode(const TEvalNode* node);
  void Warn(const std::string& message);

  std::unordered_map<std::string, parsed_t> trees;
  std::string* collecting = nullptr;
  uint32_t constgeneration = 0;
};

// Numbers in texts.
bool EVAL_IsNumber(std::string_view text);
bool EVAL_IsBoolean(std::string_view text);
long double EVAL_ToNumber(std::string_view text);
// A single-precision result as text: integral values without a fraction.
std::string EVAL_FloatToText(long double value);
// Rounds to the nearest integer, halves to even; values beyond the 32-bit
// range give its extremes, NaN gives 0.
int32_t EVAL_RoundToInt(long double value);
// Splits at commas at parenthesis depth 0 outside double quotes.
std::vector<std::string> EVAL_SplitArgs(std::string_view text, bool dropempty);

// Bumped by every change of the named constants.
extern uint32_t sc_constgeneration;
