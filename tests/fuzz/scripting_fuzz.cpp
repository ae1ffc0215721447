// The script manager's loaders of outside data: map script text from the
// packs (compiled, loaded and its events run), compiled scripts (the
// wrapper with its unit header, then the verified image), and the map
// script's state in saved games.
#include <string>

#include "Base/c_cmds.h"
#include "Base/m_defaults.h"
#include "fuzz.h"
#include "scripting/ps_main.h"
#include "scripting/psi_manager.h"
#include "scripting/psi_serializer.h"
#include "scriptvm/ps_wrapper.h"

using zfuzz::bytes_t;

namespace {

// Feeds source text, compiled scripts and saved variable state to one shared script manager, which
// the first call here sets up and later calls reuse. The sources in kSeeds supply the seeds of all
// three targets: as they stand, passed through Compiled, or as the state left after RunEvents.
// Whatever loads as a script in the first two targets has its events run under a statement limit.
TPSExecManager& Manager() {
  if (!ps_manager) {
    C_ClearCommandsForTesting();
    PS_Init();
  }
  return *ps_manager;
}

// The order counts: script_state builds its variables from the second source. The events are also
// chosen to fail in places. With l = 7 and s = 0 the second source sets the length of d to 7 mod 4
// = 3 and then divides by zero, and '%*d %s' asks for a width, a number and a string but gets only
// two values.
const char* const kSeeds[] = {
    "var n: integer; s: string;\r\nprocedure OnTick(t: integer); begin n := n + t; s := s + 'x'; end;\r\n"
    "procedure OnMapStart; begin WritelnFmt('%d %s', [n, s]); end;\r\n",
    "uses all; type R = record a: integer; b: array[0..3] of byte; end; var r: R; d: array of R; st: set of byte;\r\n"
    "procedure OnUseLine(a: LongWord; l, s: integer); begin SetLength(d, l mod 4); d[0].a := l div s; end;\r\n",
    "procedure OnActorDied(a, k: LongWord); begin Writeln(Format('%*d %s', [a, k])); end;\r\n",
};

std::string Compiled(const char* source) {
  std::string out;
  Manager().Compiler().CompileScript(source, out);
  return out;
}

void RunEvents(THektExec& x) {
  // Set before any event runs, so that a loop without end in the input stops at the limit instead
  // of hanging the run.
  maxscriptstatements = 20000;
  TScriptEvents ev(&x);
  ev.LinkEvents();
  ev.MapStart();
  ev.Tick(3);
  ev.UseLine(1, 7, 0);
  ev.ActorDied(2, 0x7FFFFFFF);
}

}  // namespace

ZORV_FUZZ_TARGET(map_script) {
  target.dictionary = {"procedure ", "OnTick(t: integer)", "OnUseLine(a: LongWord; l, s: integer)", "begin ", "end;",
                       "uses all;", "var ", ": integer;", "Format('%", "[", "]", "{$IFDEF ZORV3D}", "{$ENDIF}",
                       "div 0", "SetLength(", "RandomRange(", "IsPrime("};
  target.maxsize = 1 << 13;
  target.seeds = [] {
    std::vector<bytes_t> s;
    for (const char* t : kSeeds) s.push_back(zfuzz::Bytes(std::string_view(t)));
    return s;
  };
  target.run = [](const uint8_t* data, size_t size) {
    std::string compiled;
    if (!Manager().Compiler().CompileScript(zfuzz::Text(data, size), compiled)) return;
    // Counted as soon as the text compiles, even if the loader then turns the result down.
    zfuzz::Accepted();
    THektExec x(&Manager().Importer());
    if (x.LoadData(compiled)) RunEvents(x);
  };
}

ZORV_FUZZ_TARGET(compiled_script) {
  target.dictionary = {"PHPS", "Zorv3D\r\n", "SYSTEM\r\n", "PS_FIXED\r\n", "ALL\r\n", "ZSVM"};
  target.seeds = [] {
    std::vector<bytes_t> s;
    for (const char* t : kSeeds) s.push_back(zfuzz::Bytes(Compiled(t)));
    return s;
  };
  target.run = [](const uint8_t* data, size_t size) {
    THektExec x(&Manager().Importer());
    if (!x.LoadData(std::string(reinterpret_cast<const char*>(data), size))) return;
    zfuzz::Accepted();
    RunEvents(x);
  };
}

// The seeds hold the state of all three sources, but every run loads into the variables of the
// second. The state of the first, with its n and s, therefore tests how the loader deals with
// variables that do not match.
ZORV_FUZZ_TARGET(script_state) {
  target.seeds = [] {
    std::vector<bytes_t> s;
    for (const char* t : kSeeds) {
      THektExec x(&Manager().Importer());
      x.LoadData(Compiled(t));
      RunEvents(x);
      std::string state;
      TScriptSerializer(&x).SaveToStream(state);
      s.push_back(zfuzz::Bytes(state));
    }
    return s;
  };
  target.run = [](const uint8_t* data, size_t size) {
    // the second seed's variables: records, static and dynamic arrays, sets
    static THektExec* x = [] {
      auto* e = new THektExec(&Manager().Importer());
      e->LoadData(Compiled(kSeeds[1]));
      return e;
    }();
    if (!TScriptSerializer(x).LoadFromStream(data, size)) return;
    zfuzz::Accepted();
    // Saving again walks the variables the load has just filled, so a bad length or reference
    // shows here; the bytes themselves are not compared. The executor is kept between inputs, so a
    // load starts from what the last one left.
    std::string again;
    TScriptSerializer(x).SaveToStream(again);
  };
}
