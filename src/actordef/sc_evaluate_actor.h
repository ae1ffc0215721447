// The expression evaluator bound to one map object: functions that read the
// actor, its type's states, the map and world variables, the level and the
// random generators; named constants are replaced by their values.
#pragma once

#include <string>
#include <string_view>

#include "actordef/sc_evaluate.h"

struct mobj_t;
class TKStringList;

class TActorEvaluator : public TEvaluator {
 public:
  TActorEvaluator();

  void AddFunc(std::string_view name, int32_t paramcount, evalcallback_t callback) override;
  std::string Evaluate(mobj_t* actor, std::string_view expression);

  mobj_t* Actor = nullptr;

 protected:
  bool IsConstant(const std::string& leaf) override;
  std::string ConstantValue(const std::string& leaf) override;

 private:
  std::string lastconstname;
  std::string lastconstvalue;
};

void SC_InitEvaluator();
void SC_ShutDownEvaluator();
// Evaluates for the actor with the shared evaluator; when the evaluation
// fails with an exception the result is the expression itself.
std::string SC_EvaluateActorExpression(mobj_t* actor, std::string_view expression);
// Whether the name is that of a parameterless actor function.
bool SC_IsActorProperty(std::string_view name);
// The shared evaluator (null outside SC_InitEvaluator..SC_ShutDownEvaluator).
TActorEvaluator* SC_ActorEvaluator();
