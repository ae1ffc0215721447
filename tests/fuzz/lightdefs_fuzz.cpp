// LIGHTDEF and GLDEFS texts: the input is one definition text parsed (both
// passes) against the built-in state tables, then every light's current
// values computed over a few seconds of level time. Every stored value must
// lie in its range and every binding must name a light of the list.
#include <cmath>
#include <stdexcept>

#include "Base/d_pelkor_lists.h"
#include "actordef/info.h"
#include "actordef/sc_states.h"
#include "fuzz.h"
#include "play/p_tick.h"
#include "renderer/r_dynamiclights.h"

using zfuzz::bytes_t;

namespace {

// Applied to the computed lights, not to the text. Chances are kept on a scale of 0 to 255.
void Check(const lightdef_t& d) {
  if (d.kind > lk_pulse) throw std::runtime_error("kind out of range");
  if (d.chance < 0 || d.chance > 255 || d.colorchance < 0 || d.colorchance > 255)
    throw std::runtime_error("chance out of range");
  if (d.interval < 0 || d.colorinterval < 0) throw std::runtime_error("negative interval");
  if (d.name.size() > size_t(LIGHTNAMESIZE)) throw std::runtime_error("name too long");
  for (float c : d.color)
    if (!std::isfinite(c)) throw std::runtime_error("colour is no number");
}

}  // namespace

ZORV_FUZZ_TARGET(lightdefs) {
  // Tables left by another target are dropped first. The state names come last, since they are
  // built for the tables just loaded.
  target.setup = [] {
    Info_ShutDown();
    I_InitInfo(true);
    SC_InitStateNames();
  };
  // The lights go while the state tables their bindings hang on still exist.
  target.teardown = [] {
    R_DynamicLightsDone();
    Info_ShutDown();
  };
  // 1e39 is beyond the largest float, about 3.4e38, so it tests how an overflow is stored.
  target.dictionary = {"POINTLIGHT", "FLICKERLIGHT2", "PULSELIGHT", "OBJECT", "FRAME", "LIGHT", "COLOR", "COLOR2",
                       "SIZE",       "SIZE2",         "INTERVAL",   "COLORINTERVAL", "CHANCE", "COLORCHANCE",
                       "OFFSET",     "OFFSET2",       "RANDOMOFFSET", "DOG", "DOGS", "DOGSA", "-1", "0.0001",
                       "1e39",       "nan",           "{",          "}",   "\n",  "\""};
  target.seeds = [] {
    // The second text names objects, frames and a light that do not exist; the third has no braces
    // and stops in the middle of a definition.
    return std::vector<bytes_t>{
        zfuzz::Bytes("pointlight lamp\n{\n  color 1.0 0.8 0.2\n  size 64\n  offset 0 40 0\n}\n"
                     "object DOG\n{\n  frame DOGS { light lamp }\n}\n"),
        zfuzz::Bytes("flickerlight2 f { color 1 0 0 color2 0 0 1 size 10 size2 30 interval 0.5 chance 0.3 "
                     "randomoffset offset 1 2 3 offset2 -4 -5 -6 }\npulselight p { colorinterval 2 colorchance 0.5 }\n"
                     "object -1\nframe DOGSA light p\nframe BLUD light f\nobject nosuch\nframe XY light q\n"),
        zfuzz::Bytes("pulselight z interval 0.0001 colorinterval 1e-30 chance 9e9 size 2147483647 pointlight")};
  };
  target.run = [](const uint8_t* data, size_t size) {
    // The definitions of the previous input would otherwise stay in the list and mix with these.
    R_DynamicLightsDone();
    SC_ParceDynamicLight(zfuzz::Text(data, size));
    zfuzz::Accepted();
    // Twelve moments from 0 to 77 tics, a little over two seconds at 35 tics a second. The
    // computed values depend on leveltime, so each light is checked anew at each.
    for (int32_t t = 0; t < 80; t += 7) {
      leveltime = t;
      for (int32_t i = 0; i < R_NumDynamicLights(); i++) Check(*R_CalcDynamicLight(i));
    }
    leveltime = 0;
    // A state without lights has a null list, hence the test of l in the loop. The y of an entry
    // is the light's number, and no light may be missing for it.
    for (int32_t s = 0; s < numstates; s++) {
      const T2DNumberList* l = states[s].dynamiclights;
      for (int32_t i = 0; l && i < l->Count(); i++)
        if (!R_DynamicLight(l->Get(i).y)) throw std::runtime_error("binding to no light");
    }
  };
}

// The same texts read in the OpenGL program's units (lengths / 128): every
// size and offset must stay a finite number.
ZORV_FUZZ_TARGET(gllightdefs) {
  target.setup = [] {
    Info_ShutDown();
    I_InitInfo(true);
    SC_InitStateNames();
  };
  // The divisor is global and the other target does not set it, so it has to be 1 again
  // afterwards.
  target.teardown = [] {
    R_DynamicLightsDone();
    lightdefunitdivisor = 1.0f;
    Info_ShutDown();
  };
  target.dictionary = {"POINTLIGHT", "PULSELIGHT", "FLICKERLIGHT", "SIZE", "SECONDARYSIZE", "OFFSET",
                       "SECONDARYOFFSET", "2147483647", "-2147483648", "{", "}", "\n"};
  target.seeds = [] {
    return std::vector<bytes_t>{
        zfuzz::Bytes("pointlight lamp { size 64 secondarysize 100 offset 0 32 -16 secondaryoffset 1 2 3 }\n"),
        zfuzz::Bytes("pulselight p { size 2147483647 size2 -2147483648 interval 1 }\n")};
  };
  target.run = [](const uint8_t* data, size_t size) {
    R_DynamicLightsDone();
    // Has to be set before parsing. A size of 64 then becomes 0.5.
    lightdefunitdivisor = 128.0f;
    SC_ParceDynamicLight(zfuzz::Text(data, size));
    zfuzz::Accepted();
    for (int32_t i = 0; i < R_NumDynamicLights(); i++) {
      const lightdef_t& d = *R_DynamicLight(i);
      // The limit is 2 to the 24th: the largest size, 2147483647, rounds to 2 to the 31st as a
      // float and divided by 128 gives exactly 16777216, which still passes.
      for (float v : {d.size1, d.size2, d.offset1[0], d.offset1[1], d.offset1[2], d.offset2[0], d.offset2[1],
                      d.offset2[2]})
        if (!std::isfinite(v) || std::fabs(v) > 16777216.0f) throw std::runtime_error("length out of range");
      Check(*R_CalcDynamicLight(i));
    }
  };
}
