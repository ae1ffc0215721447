/*
 * Lets expressions read one map object, the level, the map and world variables and the random
 * generators. The constructor registers callbacks that fetch the acting map object only when they
 * run, so Evaluate stores the actor first and then hands the text to the base evaluator. Functions
 * registered with 0 parameters also go into a shared list of names, which SC_IsActorProperty
 * searches. SC_InitEvaluator creates the shared evaluator; without one, SC_EvaluateActorExpression
 * returns the text unchanged.
 */
#include "actordef/sc_evaluate_actor.h"

#include <exception>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/m_rnd.h"
#include "actordef/info.h"
#include "actordef/p_customparams.h"
#include "actordef/sc_consts.h"
#include "play/p_flags.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "actordef/psi_globals.h"

namespace {

TKStringList* propertynames = nullptr;
TActorEvaluator* evaluator = nullptr;

// Takes at most one quote off each end, each end on its own; a lone quote leaves an empty text.
// The result points into the argument and must not outlive it.
std::string_view StripQuotes(std::string_view s) {
  if (!s.empty() && s.front() == '"') s.remove_prefix(1);
  if (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

long double Num(const evalargs_t& a, size_t i) { return i < a.size() ? EVAL_ToNumber(a[i]) : 0; }
// Halves round to even, so 2.5 gives 2; the 64-bit result gives the products in RandomText room
// beyond 32 bits.
int64_t Int(const evalargs_t& a, size_t i) { return EVAL_RoundToInt(Num(a, i)); }

std::string FixedText(fixed_t v) { return EVAL_FloatToText((long double)v / 65536.0L); }

// The integer form of a random function over a draw r: r; (r * n) / 256;
// a + (r * (b - a + 1)) / 256, in 64 bits, truncating toward 0.
std::string RandomText(const evalargs_t& a, int64_t r) {
  if (a.empty()) return IntToText(int32_t(r));
  // One argument is an exclusive limit: for 10, a draw of 255 gives 2550 / 256 = 9.
  if (a.size() == 1) return EVAL_FloatToText((long double)((r * Int(a, 0)) / 256));
  const int64_t lo = Int(a, 0), hi = Int(a, 1);
  // Two arguments are both inclusive: for 5 and 10 the span is 6, so a draw of 0 gives 5 and a
  // draw of 255 gives 5 + 1530 / 256 = 10.
  return EVAL_FloatToText((long double)(lo + (r * (hi - lo + 1)) / 256));
}

}  // namespace

// Inside this constructor the virtual AddFunc already resolves to this class's override, so the
// names with 0 parameters reach propertynames.
TActorEvaluator::TActorEvaluator() {
  // Captures the evaluator, not an actor, so a callback sees the Actor that is current when it
  // runs.
  auto actor = [this]() { return Actor; };
  // Functions of the acting map object give "0" when there is none.
  auto field = [actor](auto get) {
    return [actor, get](const evalargs_t&, std::string& r) {
      const mobj_t* mo = actor();
      r = mo ? get(*mo) : std::string("0");
    };
  };
  auto fixedfield = [field](fixed_t mobj_t::*member) {
    return field([member](const mobj_t& mo) { return FixedText(mo.*member); });
  };
  auto intfield = [field](int32_t mobj_t::*member) {
    return field([member](const mobj_t& mo) { return IntToText(mo.*member); });
  };

  AddFunc("RAND", 0, [](const evalargs_t&, std::string& r) { r = EVAL_FloatToText((long double)P_Random() / 255.0L); });
  AddFunc("SYSRAND", -1, [](const evalargs_t& a, std::string& r) { r = RandomText(a, M_TableRandom()); });
  AddFunc("RANDOM", -1, [](const evalargs_t& a, std::string& r) { r = RandomText(a, P_Random2()); });
  AddFunc("RANDOM2", -1, [](const evalargs_t& a, std::string& r) {
    const int32_t mask = a.empty() ? 255 : int32_t(Int(a, 0));
    // Two statements fix the order of the draws; within one subtraction either could come first,
    // which would flip the sign. With mask 15, draws of 200 and 50 give 8 - 2 = 6.
    const int32_t r1 = P_Random2();
    const int32_t r2 = P_Random2();
    r = IntToText((r1 & mask) - (r2 & mask));
  });
  auto frandom = [](const evalargs_t& a, std::string& r) {
    const long double v = P_Random2();
    if (a.empty()) r = EVAL_FloatToText(v);
    else if (a.size() == 1) r = EVAL_FloatToText(v / 255.0L * Num(a, 0));
    else r = EVAL_FloatToText(Num(a, 0) + v / 255.0L * (Num(a, 1) - Num(a, 0) + 1));
  };
  AddFunc("FLOATRANDOM", -1, frandom);
  AddFunc("FRANDOM", -1, frandom);
  auto pick = [](const evalargs_t& a, std::string& r) {
    // Draws before looking at the arguments, so an empty call advances the generator too. With
    // three arguments a draw of 7 picks index 7 % 3 = 1, the second.
    const int32_t v = P_Random2();
    r = a.empty() ? std::string() : a[size_t(v) % a.size()];
  };
  AddFunc("RANDOMPICK", -1, pick);
  AddFunc("FRANDOMPICK", -1, pick);
  // Chooses as RANDOMPICK does, but gives 0 without arguments. A single argument comes back
  // unchanged, still at the cost of one draw.
  AddFunc("EVAL", -1, [](const evalargs_t& a, std::string& r) {
    const int32_t v = P_Random2();
    r = a.empty() ? std::string("0") : a[size_t(v) % a.size()];
  });
  // The count -1 keeps these level functions out of propertynames, so SC_IsActorProperty is false
  // for them.
  AddFunc("LEVELTIME", -1, [](const evalargs_t&, std::string& r) { r = IntToText(leveltime); });
  AddFunc("GAMEEPISODE", -1, [](const evalargs_t&, std::string& r) { r = IntToText(gameepisode); });
  AddFunc("GAMEMAP", -1, [](const evalargs_t&, std::string& r) { r = IntToText(gamemap); });
  AddFunc("GAMESKILL", -1, [](const evalargs_t&, std::string& r) { r = IntToText(gameskill); });
  AddFunc("LEVELNAME", -1, [](const evalargs_t&, std::string& r) { r = P_GetMapName(gameepisode, gamemap); });
  AddFunc("X", 0, fixedfield(&mobj_t::x));
  AddFunc("Y", 0, fixedfield(&mobj_t::y));
  AddFunc("Z", 0, fixedfield(&mobj_t::z));
  AddFunc("MOMX", 0, fixedfield(&mobj_t::momx));
  AddFunc("VELX", 0, fixedfield(&mobj_t::momx));
  AddFunc("MOMY", 0, fixedfield(&mobj_t::momy));
  AddFunc("VELY", 0, fixedfield(&mobj_t::momy));
  AddFunc("MOMZ", 0, fixedfield(&mobj_t::momz));
  AddFunc("VELZ", 0, fixedfield(&mobj_t::momz));
  AddFunc("FLOORZ", 0, fixedfield(&mobj_t::floorz));
  AddFunc("CEILINGZ", 0, fixedfield(&mobj_t::ceilingz));
  AddFunc("ANGLE", 0, field([](const mobj_t& mo) {
            return EVAL_FloatToText((long double)mo.angle / 4294967295.0L * 360.0L);
          }));
  AddFunc("FLAG", 1, [actor](const evalargs_t& a, std::string& r) {
    // Reading a[0] relies on TEvalFunction::Value having checked the argument count first.
    r = P_CheckFlag(actor(), StripQuotes(a[0])) ? "TRUE" : "FALSE";
  });
  AddFunc("RADIUS", 0, fixedfield(&mobj_t::radius));
  AddFunc("HEIGHT", 0, fixedfield(&mobj_t::height));
  AddFunc("ALPHA", 0, fixedfield(&mobj_t::alpha));
  AddFunc("HEALTH", 0, intfield(&mobj_t::health));
  AddFunc("REACTIONTIME", 0, intfield(&mobj_t::reactiontime));
  AddFunc("THRESHOLD", 0, intfield(&mobj_t::threshold));
  AddFunc("FASTCHASETICS", 0, intfield(&mobj_t::fastchasetics));
  AddFunc("KEY", 0, field([](const mobj_t& mo) { return FormatText("%d", mo.key); }));
  AddFunc("FLOORCLIP", 0, fixedfield(&mobj_t::floorclip));
  AddFunc("GRAVITY", 0, fixedfield(&mobj_t::gravity));
  AddFunc("PUSHFACTOR", 0, fixedfield(&mobj_t::pushfactor));
  AddFunc("FRICTION", 0, fixedfield(&mobj_t::friction));
  AddFunc("SCALE", 0, fixedfield(&mobj_t::scale));
  AddFunc("MASS", 0, intfield(&mobj_t::mass));
  AddFunc("SPECIAL", 0, intfield(&mobj_t::special));
  // ARG1 to ARG5 read args[0] to args[4]; i is captured by value because the loop variable is gone
  // when the callbacks run.
  for (int i = 0; i < 5; i++)
    AddFunc("ARG" + std::to_string(i + 1), 0, field([i](const mobj_t& mo) { return IntToText(mo.args[i]); }));
  AddFunc("WEAVEINDEXXY", 0, intfield(&mobj_t::WeaveIndexXY));
  AddFunc("WEAVEINDEXZ", 0, intfield(&mobj_t::WeaveIndexZ));
  AddFunc("SPRITEDX", 0, intfield(&mobj_t::spritedx));
  AddFunc("SPRITEDY", 0, intfield(&mobj_t::spritedy));
  AddFunc("PAINCHANCE", 0, intfield(&mobj_t::painchance));
  AddFunc("MAPSTR", 1, [](const evalargs_t& a, std::string& r) { r = GetMapString(StripQuotes(a[0])); });
  AddFunc("WORLDSTR", 1, [](const evalargs_t& a, std::string& r) { r = GetWorldString(StripQuotes(a[0])); });
  AddFunc("MAPINT", 1, [](const evalargs_t& a, std::string& r) { r = IntToText(GetMapInteger(StripQuotes(a[0]))); });
  AddFunc("WORLDINT", 1,
          [](const evalargs_t& a, std::string& r) { r = IntToText(GetWorldInteger(StripQuotes(a[0]))); });
  AddFunc("MAPFLOAT", 1,
          [](const evalargs_t& a, std::string& r) { r = EVAL_FloatToText(GetMapFloat(StripQuotes(a[0]))); });
  AddFunc("WORLDFLOAT", 1,
          [](const evalargs_t& a, std::string& r) { r = EVAL_FloatToText(GetWorldFloat(StripQuotes(a[0]))); });
  // Named parameters of the actor or of a related map object.
  auto param = [actor](mobj_t* mobj_t::*link) {
    return [actor, link](const evalargs_t& a, std::string& r) {
      const mobj_t* mo = actor();
      // A null link means the actor itself; otherwise this goes one step to its target, master or
      // tracer, which may be null.
      if (mo && link) mo = mo->*link;
      r = IntToText(P_GetMobjCustomParam(mo, StripQuotes(a[0]), 0));
    };
  };
  AddFunc("CUSTOMPARAM", 1, param(nullptr));
  AddFunc("PARAM", 1, param(nullptr));
  AddFunc("TARGETCUSTOMPARAM", 1, param(&mobj_t::target));
  AddFunc("TARGETPARAM", 1, param(&mobj_t::target));
  AddFunc("MASTERCUSTOMPARAM", 1, param(&mobj_t::master));
  AddFunc("MASTERPARAM", 1, param(&mobj_t::master));
  AddFunc("TRACERCUSTOMPARAM", 1, param(&mobj_t::tracer));
  AddFunc("TRACERPARAM", 1, param(&mobj_t::tracer));
  // States of the actor's type.
  auto statefn = [field](int32_t mobjinfo_t::*member) {
    return field([member](const mobj_t& mo) {
      const mobjinfo_t* info = mo.info;
      // The object's own info comes first; without it the type indexes mobjinfo, provided the
      // table exists and the type is in range. If both fail the state is 0.
      if (!info && mobjinfo && mo.type >= 0 && mo.type < nummobjtypes) info = &mobjinfo[mo.type];
      return IntToText(info ? info->*member : 0);
    });
  };
  AddFunc("SPAWN", 0, statefn(&mobjinfo_t::spawnstate));
  AddFunc("SEE", 0, statefn(&mobjinfo_t::seestate));
  AddFunc("MELEE", 0, statefn(&mobjinfo_t::meleestate));
  AddFunc("MISSILE", 0, statefn(&mobjinfo_t::missilestate));
  AddFunc("PAIN", 0, statefn(&mobjinfo_t::painstate));
  AddFunc("DEATH", 0, statefn(&mobjinfo_t::deathstate));
  AddFunc("XDEATH", 0, statefn(&mobjinfo_t::xdeathstate));
  AddFunc("HEAL", 0, statefn(&mobjinfo_t::healstate));
  AddFunc("CRASH", 0, statefn(&mobjinfo_t::crashstate));
  AddFunc("INTERACT", 0, statefn(&mobjinfo_t::interactstate));
  AddFunc("RAISE", 0, statefn(&mobjinfo_t::raisestate));
}

void TActorEvaluator::AddFunc(std::string_view name, int32_t paramcount, evalcallback_t callback) {
  if (paramcount == 0) {
    if (!propertynames) propertynames = new TKStringList;
    const std::string n = UpperCaseText(name);
    if (propertynames->IndexOf(n) < 0) propertynames->Add(n);
  }
  TEvaluator::AddFunc(name, paramcount, std::move(callback));
}

bool TActorEvaluator::IsConstant(const std::string& leaf) {
  int32_t v;
  if (!SC_GetConst(leaf, v)) return false;
  // Remembered so that ConstantValue needs no second search for the same leaf.
  lastconstname = leaf;
  lastconstvalue = IntToText(v);
  return true;
}

std::string TActorEvaluator::ConstantValue(const std::string& leaf) {
  // This is the value found by the last successful IsConstant; another leaf is looked up afresh,
  // and an unknown one gives 0.
  if (leaf == lastconstname) return lastconstvalue;
  int32_t v;
  return SC_GetConst(leaf, v) ? IntToText(v) : std::string("0");
}

std::string TActorEvaluator::Evaluate(mobj_t* actor, std::string_view expression) {
  // Must precede the base call, whose callbacks read Actor. The pointer is not owned and stays set
  // after the return.
  Actor = actor;
  return TEvaluator::Evaluate(expression);
}

void SC_InitEvaluator() {
  if (evaluator) return;
  if (!propertynames) propertynames = new TKStringList;
  evaluator = new TActorEvaluator;
}

void SC_ShutDownEvaluator() {
  delete evaluator;
  // Null pointers let SC_InitEvaluator start anew and make later calls take their fallbacks
  // instead of touching freed objects.
  evaluator = nullptr;
  delete propertynames;
  propertynames = nullptr;
}

TActorEvaluator* SC_ActorEvaluator() { return evaluator; }

std::string SC_EvaluateActorExpression(mobj_t* actor, std::string_view expression) {
  if (!evaluator) return std::string(expression);
  try {
    return evaluator->Evaluate(actor, expression);
  } catch (const std::exception&) {
    // The caller gets no sign of the failure. Only exceptions derived from std::exception are
    // caught; others pass through.
    return std::string(expression);
  }
}

bool SC_IsActorProperty(std::string_view name) {
  // Upper case is the form AddFunc stores, so health and HEALTH are the same property. Without a
  // list the answer is false.
  return propertynames && propertynames->IndexOf(UpperCaseText(name)) >= 0;
}
