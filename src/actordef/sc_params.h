// The parameter list of one action call in a state: constants fixed when
// the text is read, and values computed for the acting map object each time
// an action reads them (random numbers, map and world variables, named
// parameters, expressions).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "actordef/info_h.h"

struct mobj_t;

enum : int32_t {
  PK_CONST = 0,
  PK_MAPSTR = 1,
  PK_MAPINT = 2,
  PK_MAPFLOAT = 3,
  PK_WORLDSTR = 4,
  PK_WORLDINT = 5,
  PK_WORLDFLOAT = 6,
  PK_CUSTOMPARAM = 7,
  PK_TARGETCUSTOMPARAM = 8,
  PK_RANDOM = 9,
  PK_FRANDOM = 10,
  PK_EXPRESSION = 11,
  PK_MASTERCUSTOMPARAM = 12,
  PK_TRACERCUSTOMPARAM = 13,
  PK_EVAL = 14,
};

struct customparam_t {
  shortstring_t<255> text;
  int32_t intvalue = 0;
  int32_t randlow = 0, randhigh = 0;
  float floatvalue = 0;
  float frandlow = 0, frandhigh = 0;
  fixed_t fixedvalue = 0;
  int32_t kind = PK_CONST;
  bool isnumber = false;
};

class TCustomParamList {
 public:
  explicit TCustomParamList(std::string_view text);
  virtual ~TCustomParamList();
  TCustomParamList(const TCustomParamList&) = delete;
  TCustomParamList& operator=(const TCustomParamList&) = delete;

  virtual bool IsNumber(int32_t index) const;
  virtual int32_t GetInteger(int32_t index);
  virtual void SetInteger(int32_t index, int32_t value);
  virtual float GetFloat(int32_t index);
  virtual void SetFloat(int32_t index, float value);
  virtual fixed_t GetFixed(int32_t index);
  virtual bool GetBool(int32_t index);
  virtual std::string GetString(int32_t index);
  virtual std::string GetEvaluatedString(int32_t index);
  virtual void Add(int32_t kind, std::string_view text);

  int32_t Count = 0;
  mobj_t* Actor = nullptr;
  std::string Text;

  // The parameter records (tests and the writers read them).
  const customparam_t* Param(int32_t index) const;

 private:
  customparam_t* FList = nullptr;
  int32_t FCapacity = 0;
};

// The state-label form that may pick at random: RANDOMPICK and RANDOM
// choices, otherwise the text without its double quotes.
std::string SC_EvalRandomPick(std::string_view text);
