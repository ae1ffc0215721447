// How an actor is drawn (translucency, render styles, fades, glow, flipped
// sprites, scale and sprite offsets) and the setters of its flags and
// property fields.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "Base/d_pelkor_helpers.h"
#include "Base/m_rnd.h"
#include "actordef/info.h"
#include "actordef/info_flags.h"
#include "actordef/p_aaptr.h"
#include "actordef/r_renderstyle.h"
#include "actordef/sc_params.h"
#include "actordef/sc_states.h"
#include "play/p_actions.h"
#include "play/p_common.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"

namespace {

mobj_t* Mobj(void* p) { return static_cast<mobj_t*>(p); }

fixed_t ClampAlpha(int64_t alpha) { return fixed_t(std::clamp<int64_t>(alpha, 0, FRACUNIT)); }

// A text parameter turned into a number once, then read as that number.
template <typename F>
int32_t CachedNumber(mobj_t* actor, int32_t i, F convert) {
  // The converted number replaces the text in the state's list, so later calls return at the
  // IsNumber test. The list is used without a null test, so callers run P_CheckStateParams first.
  TCustomParamList* list = P_StateParams(actor);
  if (list->IsNumber(i)) return list->GetInteger(i);
  const int32_t n = convert(list->GetString(i));
  list->SetInteger(i, n);
  return n;
}

// A_GlowLight clears this whole mask before it sets one bit, so colours do not add up.
constexpr uint32_t lightflags =
    MF_EX_WHITELIGHT | MF_EX_REDLIGHT | MF_EX_GREENLIGHT | MF_EX_BLUELIGHT | MF_EX_YELLOWLIGHT;

}  // namespace

// --- translucency and render styles ---------------------------------------------

void A_SetTranslucent(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, -1)) return;
  actor->alpha = P_ParamFixed(actor, 0);
  // The opacity picks the style first: 0 or less gives the normal style with a shadow, FRACUNIT or
  // more gives plain drawing. A value between them replaces the normal style with the translucent
  // one and leaves other styles as they are.
  if (actor->alpha <= 0) {
    actor->renderstyle = mrs_normal;
    actor->flags |= MF_SHADOW;
    actor->alpha = 0;
  } else if (actor->alpha >= FRACUNIT) {
    actor->renderstyle = mrs_normal;
    actor->flags &= ~MF_SHADOW;
    actor->alpha = FRACUNIT;
  } else if (actor->renderstyle == mrs_normal) {
    actor->renderstyle = mrs_translucent;
  }
  if (P_ParamCount(actor) < 2) return;
  // A valid style given as second parameter overrides the choice made from the opacity and takes
  // MF_SHADOW back off. A number outside the style range is ignored and the first choice stands.
  const int32_t style = CachedNumber(actor, 1, [](const std::string& s) { return int32_t(R_GetRenderStyleForName(s)); });
  if (style >= 0 && style < NUMMOBJRENDERSTYLES) {
    actor->renderstyle = uint8_t(style);
    actor->flags &= ~MF_SHADOW;
  }
}

void A_SetRenderStyle(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1, SP_ATLEAST)) return;
  actor->renderstyle = uint8_t(R_GetRenderStyleForName(P_ParamString(actor, 0)));
  if (P_ParamCount(actor) >= 2) actor->alpha = ClampAlpha(P_ParamFixed(actor, 1));
}

// --- fades -----------------------------------------------------------------------

namespace {

// The same step that 10 percent gives through P_FadeOutPercent: 10 * 65536 / 100 = 6553.
constexpr fixed_t DEFAULTFADESTEP = 6553;

// An actor in the normal style counts as fully opaque whatever its alpha holds, so its fade starts
// at FRACUNIT. With the default step ten calls bring 65536 down to 6, and the eleventh removes the
// actor.
void FadeOut(mobj_t* actor, fixed_t step) {
  if (actor->renderstyle == mrs_normal) {
    actor->renderstyle = mrs_translucent;
    actor->alpha = FRACUNIT;
  }
  // Taken in 64 bits because a negative step raises alpha and could overflow 32 bits.
  const int64_t alpha = int64_t(actor->alpha) - step;
  if (alpha <= 0) {
    actor->alpha = 0;
    A_RemoveSelf(actor, nullptr);
    return;
  }
  actor->alpha = fixed_t(std::min<int64_t>(alpha, INT32_MAX));
}

// At full opacity the actor is drawn normally again.
void FadeInBy(mobj_t* actor, fixed_t step, bool strictly) {
  const int64_t alpha = int64_t(actor->alpha) + step;
  // strictly decides what happens on hitting FRACUNIT exactly. From 58983 a step of 6553 gives
  // 65536: A_FadeIn restores the normal style at once, while P_FadeInPercent stays translucent
  // until its next call.
  if (strictly ? alpha > FRACUNIT : alpha >= FRACUNIT) {
    actor->renderstyle = mrs_normal;
    actor->alpha = FRACUNIT;
    return;
  }
  actor->alpha = fixed_t(std::max<int64_t>(alpha, INT32_MIN));
}

fixed_t FadeStep(const mobj_t* actor) { return P_ParamCount(actor) > 0 ? P_ParamFixed(actor, 0) : DEFAULTFADESTEP; }

}  // namespace

void P_FadeOutPercent(mobj_t* actor, int32_t percent) { FadeOut(actor, percent * FRACUNIT / 100); }

void P_FadeInPercent(mobj_t* actor, int32_t percent) {
  // Forcing the style lets an actor in the normal style fade in from whatever alpha it holds,
  // where A_FadeIn would leave it alone. If that alpha is already FRACUNIT, FadeInBy restores the
  // normal style in the same call.
  actor->renderstyle = mrs_translucent;
  FadeInBy(actor, percent * FRACUNIT / 100, true);
}

void A_FadeOut(void* p, void*) { FadeOut(Mobj(p), FadeStep(Mobj(p))); }

void A_FadeIn(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (actor->renderstyle == mrs_normal) return;
  FadeInBy(actor, FadeStep(actor), false);
}

void A_FadeOut10(void* p, void*) { P_FadeOutPercent(Mobj(p), 10); }
void A_FadeOut20(void* p, void*) { P_FadeOutPercent(Mobj(p), 20); }
void A_FadeOut30(void* p, void*) { P_FadeOutPercent(Mobj(p), 30); }
void A_FadeIn10(void* p, void*) { P_FadeInPercent(Mobj(p), 10); }
void A_FadeIn20(void* p, void*) { P_FadeInPercent(Mobj(p), 20); }
void A_FadeIn30(void* p, void*) { P_FadeInPercent(Mobj(p), 30); }

void A_FadeTo(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2, SP_ATLEAST)) return;
  const fixed_t t = P_ParamFixed(actor, 0);
  const fixed_t step = P_ParamFixed(actor, 1);
  int64_t alpha = actor->alpha;
  // With a positive step alpha nears t from either side without overshooting: from 0.9 toward 0.5
  // by 0.25 it goes to 0.65, then 0.5.
  if (alpha < t)
    alpha = std::min<int64_t>(alpha + step, t);
  else if (alpha > t)
    alpha = std::max<int64_t>(alpha - step, t);
  actor->alpha = fixed_t(alpha);
  if (P_ParamCount(actor) < 3) return;
  // A third parameter that reads as true means FTF_REMOVE alone; otherwise its number supplies the
  // flag bits.
  const int32_t flags = P_StateParams(actor)->GetBool(2) ? FTF_REMOVE : P_ParamInt(actor, 2);
  if (flags & FTF_CLAMP) actor->alpha = ClampAlpha(actor->alpha);
  // The clamp runs before this comparison, so with FTF_CLAMP a goal outside 0..FRACUNIT is not met
  // and the actor stays.
  if ((flags & FTF_REMOVE) && actor->alpha == t) A_RemoveSelf(actor, nullptr);
}

// --- glow, flip and the other looks --------------------------------------------

void A_GlowLight(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1, SP_ATLEAST)) return;
  const int32_t colour = CachedNumber(actor, 0, [](const std::string& s) {
    // The position plus one is the colour number and later indexes lights, so both lists must keep
    // the same order. An unknown name becomes 0, which switches the glow off.
    static const char* const names[] = {"WHITE", "RED", "GREEN", "BLUE", "YELLOW"};
    const std::string name = UpperCaseText(TrimText(s));
    for (int32_t i = 0; i < 5; i++)
      if (name == names[i]) return i + 1;
    return 0;
  });
  static const uint32_t lights[] = {MF_EX_WHITELIGHT, MF_EX_REDLIGHT, MF_EX_GREENLIGHT, MF_EX_BLUELIGHT,
                                    MF_EX_YELLOWLIGHT};
  actor->flags_ex &= ~lightflags;
  if (colour >= 1 && colour <= 5) actor->flags_ex |= lights[colour - 1];
}

void A_FlipSprite(void* p, void*) { Mobj(p)->flags3_ex |= MF3_EX_FLIPSPRITE; }
void A_NoFlipSprite(void* p, void*) { Mobj(p)->flags3_ex &= ~MF3_EX_FLIPSPRITE; }

void A_RandomFlipSprite(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1, SP_ATLEAST)) return;
  // The draw has to exceed the parameter, so a higher number makes the flip rarer.
  if (P_Random() > P_ParamInt(actor, 0)) actor->flags3_ex |= MF3_EX_FLIPSPRITE;
}

void A_RandomNoFlipSprite(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1, SP_ATLEAST)) return;
  if (P_Random() > P_ParamInt(actor, 0)) actor->flags3_ex &= ~MF3_EX_FLIPSPRITE;
}

void A_ChangeSpriteFlip(void* p, void*) {
  mobj_t* actor = Mobj(p);
  TCustomParamList* list = P_StateParams(actor);
  // Without parameters, or with the word true in upper or lower case, the flip is certain and no
  // random number is drawn. Otherwise a higher number makes it likelier, the reverse of
  // A_RandomFlipSprite.
  const bool always =
      !list || list->Count == 0 || UpperCaseText(TrimText(list->GetEvaluatedString(0))) == "TRUE";
  if (always || P_Random2() < P_ParamInt(actor, 0)) actor->flags3_ex ^= MF3_EX_FLIPSPRITE;
}

void A_GhostOn(void* p, void*) { Mobj(p)->flags |= MF_SHADOW; }
void A_GhostOff(void* p, void*) { Mobj(p)->flags &= ~MF_SHADOW; }

namespace {

// A field set from one parameter when the list has exactly one.
template <typename T, typename V>
void SetFromParam(void* p, T mobj_t::*field, V (*read)(const mobj_t*, int32_t)) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1)) return;
  actor->*field = T(read(actor, 0));
}

}  // namespace

void A_SetScale(void* p, void*) { SetFromParam(p, &mobj_t::scale, P_ParamFixed); }
void A_SetSpriteDX(void* p, void*) { SetFromParam(p, &mobj_t::spritedx, P_ParamFixed); }
void A_SetSpriteDY(void* p, void*) { SetFromParam(p, &mobj_t::spritedy, P_ParamFixed); }

// --- flags by name ------------------------------------------------------------------

namespace {

// The upper-case text of parameter i into buf (at most 255 characters);
// constants are read in place.
std::string_view UpperParam(const mobj_t* actor, int32_t i, char (&buf)[256]) {
  TCustomParamList* list = P_StateParams(actor);
  const customparam_t* param = list ? list->Param(i) : nullptr;
  if (!param) return {};
  std::string_view text;
  std::string computed;
  if (param->kind == PK_CONST) {
    text = std::string_view(param->text.text, param->text.length);
    // A quoted constant loses its surrounding quotes; the length test keeps a lone quote from
    // counting as both.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  } else {
    computed = list->GetString(i);
    text = computed;
  }
  const size_t n = std::min<size_t>(text.size(), 255);
  for (size_t k = 0; k < n; k++) buf[k] = char(std::toupper(static_cast<unsigned char>(text[k])));
  // The view points into the caller's buffer, which has to outlive it, and no zero byte follows
  // the text.
  return std::string_view(buf, n);
}

// The bit of the name in the list, as given or after the list's prefix; -1
// when the list does not know it.
int32_t FlagBit(const flaglist_t& list, std::string_view name) {
  // Full names are tried over the whole list before the prefixed form, so a complete match wins.
  // With a prefix of MF_, both SHADOW and MF_SHADOW find the entry MF_SHADOW. Case matters, which
  // is why A_ChangeFlag passes the name through UpperParam.
  const std::string_view prefix(list.prefix);
  for (int32_t b = 0; b < list.count; b++)
    if (name == list.names[b]) return b;
  for (int32_t b = 0; b < list.count; b++) {
    const std::string_view entry(list.names[b]);
    // The length test comes first because substr throws when its start lies past the end of a
    // shorter entry.
    if (entry.size() == prefix.size() + name.size() && entry.substr(0, prefix.size()) == prefix &&
        entry.substr(prefix.size()) == name)
      return b;
  }
  return -1;
}

}  // namespace

void P_SetLinkFlags(mobj_t* mo, uint32_t flags) {
  // The sector and block-map lists follow their flags: leave them under the
  // old flags, join them under the new. A removed object is in no list.
  const bool relink = ((mo->flags ^ flags) & (MF_NOSECTOR | MF_NOBLOCKMAP)) && !P_ThinkerIsRemoved(&mo->thinker);
  if (relink) P_UnsetThingPosition(mo);
  mo->flags = flags;
  if (relink) P_SetThingPosition(mo);
}

void A_ChangeFlag(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2, SP_ATLEAST)) return;
  char buf[256];
  const std::string_view name = UpperParam(actor, 0, buf);
  const bool on = P_StateParams(actor)->GetBool(1);
  // The order must match mobjflaglists, since w selects both the name list and the word to change.
  uint32_t* const words[NUMFLAGLISTS] = {&actor->flags, &actor->flags_ex, &actor->flags2_ex, &actor->flags3_ex,
                                         &actor->flags4_ex};
  for (int32_t w = 0; w < NUMFLAGLISTS; w++) {
    // The first list that knows the name decides and ends the search; an unknown name changes
    // nothing. The first word goes through P_SetLinkFlags because it holds the bits that control
    // the sector and block-map links.
    const int32_t bit = FlagBit(mobjflaglists[w], name);
    if (bit < 0) continue;
    const uint32_t mask = 1u << bit;
    const uint32_t value = on ? *words[w] | mask : *words[w] & ~mask;
    if (w == 0)
      P_SetLinkFlags(actor, value);
    else
      *words[w] = value;
    return;
  }
}

// --- property setters ------------------------------------------------------------------

void A_SetPushFactor(void* p, void*) { SetFromParam(p, &mobj_t::pushfactor, P_ParamFixed); }
void A_SetGravity(void* p, void*) { SetFromParam(p, &mobj_t::gravity, P_ParamFixed); }
void A_SetFriction(void* p, void*) { SetFromParam(p, &mobj_t::friction, P_ParamFixed); }
void A_SetHeight(void* p, void*) { SetFromParam(p, &mobj_t::height, P_ParamFixed); }
void A_SetMass(void* p, void*) { SetFromParam(p, &mobj_t::mass, P_ParamInt); }
void A_SetTics(void* p, void*) { SetFromParam(p, &mobj_t::tics, P_ParamInt); }

void A_SetSize(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2, SP_ATLEAST)) return;
  const fixed_t oldradius = actor->radius, oldheight = actor->height;
  const int32_t radius = P_ParamInt(actor, 0), height = P_ParamInt(actor, 1);
  // A negative radius or height keeps the old one, so either can be changed alone.
  if (radius >= 0) actor->radius = radius;
  if (height >= 0) actor->height = height;
  // The test is given just the actor, so the new size must already be in its fields. If it does
  // not fit, both old values come back; without a true third parameter the new size is not tested.
  if (P_ParamCount(actor) >= 3 && P_StateParams(actor)->GetBool(2) && !P_TestMobjLocation(actor)) {
    actor->radius = oldradius;
    actor->height = oldheight;
  }
}

namespace {

void SetLinkedMass(mobj_t* actor, mobj_t* mo) {
  // The parameter comes from the actor's own state while the mass goes to the linked object; a
  // missing link is ignored.
  if (!P_CheckStateParams(actor, 1) || !mo) return;
  mo->mass = P_ParamInt(actor, 0);
}

}  // namespace

void A_SetTargetMass(void* p, void*) { SetLinkedMass(Mobj(p), Mobj(p)->target); }
void A_SetTracerMass(void* p, void*) { SetLinkedMass(Mobj(p), Mobj(p)->tracer); }
void A_SetMasterMass(void* p, void*) { SetLinkedMass(Mobj(p), Mobj(p)->master); }

void A_SetPainChance(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (P_CheckStateParams(actor, 1, SP_ATLEAST)) actor->painchance = P_ParamInt(actor, 0);
}

void A_SetFloatBobPhase(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1, SP_ATLEAST)) return;
  const int32_t bob = P_ParamInt(actor, 0);
  // A phase outside 0..63 is ignored, whereas the weave indexes below wrap: there 64 becomes 0 and
  // -1 becomes 63.
  if (bob >= 0 && bob <= 63) actor->bob = bob;
}

void A_SetWeaveIndexXY(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (P_CheckStateParams(actor, 1)) actor->WeaveIndexXY = P_ParamInt(actor, 0) & 63;
}

void A_SetWeaveIndexZ(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (P_CheckStateParams(actor, 1)) actor->WeaveIndexZ = P_ParamInt(actor, 0) & 63;
}

void A_SetWeaveIndexes(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2)) return;
  actor->WeaveIndexXY = P_ParamInt(actor, 0) & 63;
  actor->WeaveIndexZ = P_ParamInt(actor, 1) & 63;
}

namespace {

void SetArg(mobj_t* actor, mobj_t* mo) {
  if (!mo || !P_CheckStateParams(actor, 2)) return;
  // Index and value come from the actor's state even when mo is another object; an index outside
  // 0..4 writes nothing.
  const int32_t i = P_ParamArgIndex(actor, 0);
  if (i >= 0 && i <= 4) mo->args[i] = P_ParamInt(actor, 1);
}

}  // namespace

void A_SetArg(void* p, void*) { SetArg(Mobj(p), Mobj(p)); }
void A_SetTargetArg(void* p, void*) { SetArg(Mobj(p), Mobj(p)->target); }
void A_SetMasterArg(void* p, void*) { SetArg(Mobj(p), Mobj(p)->master); }
void A_SetTracerArg(void* p, void*) { SetArg(Mobj(p), Mobj(p)->tracer); }

void A_SetSpecial(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1, SP_ATLEAST)) return;
  actor->special = P_ParamInt(actor, 0);
  // At most five parameters after the first go to args: with 3 parameters n is 2, so args[0] and
  // args[1] are set and the rest keep their values.
  const int32_t n = std::min(P_ParamCount(actor) - 1, 5);
  for (int32_t i = 0; i < n; i++) actor->args[i] = P_ParamInt(actor, i + 1);
}

void A_SetAngle(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1, SP_ATLEAST)) return;
  mobj_t* mo = P_ResolveAAPTR(actor, P_ParamInt(actor, 2));
  if (!mo) return;
  const int32_t flags = P_ParamInt(actor, 1);
  // The flags are compared as whole values, not as bits, so 3 matches neither line.
  if (flags == 1) mo->flags3_ex |= MF3_EX_NORENDERINTERPOLATION;
  if (flags == 2) mo->flags3_ex &= ~MF3_EX_NORENDERINTERPOLATION;
  // The unsigned product wraps, so negative degrees work: -90 lands at about 270.
  mo->angle = angle_t(uint32_t(P_ParamInt(actor, 0)) * ANG1);
}
