/*
 * Keeps named 32-bit integers in sixteen string lists, with each value boxed in a TInteger that
 * hangs on its name. SC_InitConsts must run first, because adding and looking up both fail while
 * the lists do not exist. Names are trimmed and put in upper case before they are hashed, stored
 * or sought, so case and outer blanks do not matter. A successful addition and a shutdown also
 * raise sc_constgeneration, which makes evaluators drop parsed expressions that may hold old
 * values.
 */
#include "actordef/sc_consts.h"

#include <string>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/i_io.h"
#include "actordef/sc_evaluate.h"

namespace {

constexpr int NUMCONSTLISTS = 16;
TKStringList* constlists[NUMCONSTLISTS] = {};

// The one normal form of a name. Adding, looking up and hashing must share it, or a stored name
// would be sought in the wrong list.
std::string Key(std::string_view name) { return UpperCaseText(TrimText(name)); }

// Adds the codes of the first and last characters and keeps the low four bits. TICRATE gives 84 +
// 69 = 153, and 153 & 15 = 9. The mask must match NUMCONSTLISTS, and an empty key goes to list 0.
int32_t HashOf(const std::string& key) {
  if (key.empty()) return 0;
  return (int32_t(uint8_t(key.front())) + int32_t(uint8_t(key.back()))) & 15;
}

}  // namespace

int32_t SC_ConstHash(std::string_view name) { return HashOf(Key(name)); }

void SC_InitConsts() {
  // The lists are created and deleted together, so the first one stands for the whole set. A
  // second call changes nothing.
  if (constlists[0]) return;
  for (auto& l : constlists) l = new TKStringList;
  const char* const args[] = {"C_ARG1", "C_ARG2", "C_ARG3", "C_ARG4", "C_ARG5"};
  for (int i = 0; i < 5; i++) SC_AddConst(args[i], i);
  SC_AddConst("AAPTR_DEFAULT", 0);
  SC_AddConst("AAPTR_NULL", 1);
  SC_AddConst("AAPTR_TARGET", 2);
  SC_AddConst("AAPTR_MASTER", 4);
  SC_AddConst("AAPTR_TRACER", 8);
  SC_AddConst("AAPTR_PLAYER_GETTARGET", 16);
  SC_AddConst("AAPTR_PLAYER_GETCONVERSATION", 32);
  // One bit per player: AAPTR_PLAYER1 is 64 and AAPTR_PLAYER8 is 64 << 7 = 8192.
  for (int i = 0; i < 8; i++) SC_AddConst("AAPTR_PLAYER" + std::to_string(i + 1), 64 << i);
  SC_AddConst("AAPTR_FRIENDPLAYER", 16384);
  SC_AddConst("AAPTR_GET_LINETARGET", 32768);
  // The three selector values are unions of bits above: 48 = 16 + 32, 49166 = 2 + 4 + 8 + 16384 +
  // 32768, and 16321 = 1 + 16320, the sum of the eight player bits.
  SC_AddConst("AAPTR_PLAYER_SELECTORS", 48);
  SC_AddConst("AAPTR_GENERAL_SELECTORS", 49166);
  SC_AddConst("AAPTR_STATIC_SELECTORS", 16321);
  SC_AddConst("PTROP_UNSAFETARGET", 1);
  SC_AddConst("PTROP_UNSAFEMASTER", 2);
  SC_AddConst("PTROP_NOSAFEGUARDS", 3);
  // The spawn flags, each with its value (128 is not used).
  static const struct {
    const char* suffix;
    int32_t value;
  } sixf[] = {
      {"TRANSFERTRANSLATION", 1},     {"ABSOLUTEPOSITION", 2},    {"ABSOLUTEANGLE", 4},
      {"ABSOLUTEMOMENTUM", 8},        {"SETMASTER", 16},          {"NOCHECKPOSITION", 32},
      {"TELEFRAG", 64},               {"TRANSFERAMBUSHFLAG", 256}, {"TRANSFERPITCH", 512},
      {"TRANSFERPOINTERS", 1024},     {"USEBLOODCOLOR", 2048},    {"CLEARCALLERTID", 4096},
      {"MULTIPLYSPEED", 8192},        {"TRANSFERSCALE", 16384},   {"TRANSFERSPECIAL", 32768},
      {"CLEARCALLERSPECIAL", 1 << 16}, {"TRANSFERSTENCILCOL", 1 << 17}, {"TRANSFERALPHA", 1 << 18},
      {"TRANSFERRENDERSTYLE", 1 << 19}, {"SETTARGET", 1 << 20},   {"SETTRACER", 1 << 21},
      {"NOPOINTERS", 1 << 22},        {"ORIGINATOR", 1 << 23},    {"TRANSFERSPRITEFRAME", 1 << 24},
      {"TRANSFERROLL", 1 << 25},      {"ISTARGET", 1 << 26},      {"ISMASTER", 1 << 27},
      {"ISTRACER", 1 << 28},          {"DROPPED", 1 << 29},
  };
  for (const auto& f : sixf) SC_AddConst(std::string("SIXF_") + f.suffix, f.value);
  // The same flags again under the shorter prefix, with equal values.
  for (const auto& f : sixf) SC_AddConst(std::string("SXF_") + f.suffix, f.value);
  const char* const cmf[] = {"CMF_AIMOFFSET",     "CMF_AIMDIRECTION", "CMF_TRACKOWNER",
                             "CMF_CHECKTARGETDEAD", "CMF_ABSOLUTEPITCH", "CMF_OFFSETPITCH",
                             "CMF_SAVEPITCH",     "CMF_ABSOLUTEANGLE"};
  for (int i = 0; i < 8; i++) SC_AddConst(cmf[i], 1 << i);
  SC_AddConst("SPF_FORCECLAMP", 1);
  SC_AddConst("SPF_INTERPOLATE", 2);
  SC_AddConst("RMVF_MISSILES", 0);
  SC_AddConst("RMVF_NOMONSTERS", 1);
  SC_AddConst("RMVF_MISC", 2);
  SC_AddConst("RMVF_EVERYTHING", 4);
  SC_AddConst("RMVF_EXFILTER", 8);
  SC_AddConst("RMVF_EXSPECIES", 16);
  SC_AddConst("RMVF_EITHER", 32);
  SC_AddConst("FTF_REMOVE", 1);
  SC_AddConst("FTF_CLAMP", 2);
  SC_AddConst("AMF_TARGETEMITTER", 1);
  SC_AddConst("AMF_TARGETNONPLAYER", 2);
  SC_AddConst("AMF_EMITFROMTARGET", 4);
  SC_AddConst("TICRATE", 35);
  const char* const skills[] = {"SK_BABY", "SK_EASY", "SK_MEDIUM", "SK_HARD", "SK_NIGHTMARE"};
  for (int i = 0; i < 5; i++) SC_AddConst(skills[i], i);
}

void SC_ShutDownConsts() {
  for (auto& l : constlists) {
    if (!l) continue;
    // The boxed values were allocated by SC_AddConst and are freed here, before the list that
    // holds their pointers.
    for (int32_t i = 0; i < l->Count(); i++) delete static_cast<TInteger*>(l->GetObject(i));
    delete l;
    l = nullptr;
  }
  // Parsed expressions have constant values written into them, so they must not outlive the table.
  sc_constgeneration++;
}

bool SC_AddConst(std::string_view name, int32_t value) {
  if (!constlists[0]) return false;
  const std::string key = Key(name);
  if (key.empty()) {
    I_Warning("SC_AddConst(): Trying to add const in hash without a name, value=\"%d\"\r\n", value);
    return false;
  }
  TKStringList* list = constlists[HashOf(key)];
  // The first definition wins: a repeated name is warned about and its new value is dropped.
  if (list->IndexOf(key) >= 0) {
    I_Warning("SC_AddConst(): Trying to add const \"%s\" twice in hash, value=\"%d\"\r\n", name, value);
    return false;
  }
  list->AddObject(key, new TInteger(value));
  sc_constgeneration++;
  return true;
}

// Leaves value untouched when it returns false, so a caller may preset a default.
bool SC_GetConst(std::string_view name, int32_t& value) {
  if (!constlists[0]) return false;
  const std::string key = Key(name);
  if (key.empty()) return false;
  const TKStringList* list = constlists[HashOf(key)];
  const int32_t idx = list->IndexOf(key);
  if (idx < 0) return false;
  value = static_cast<TInteger*>(list->GetObject(idx))->intnum;
  return true;
}

int32_t SC_NumConsts() {
  int32_t n = 0;
  for (auto* l : constlists)
    if (l) n += l->Count();
  return n;
}
