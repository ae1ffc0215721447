// The script compiler (with its preprocessor) and the loader of compiled
// images.
#include <stdexcept>

#include "fuzz.h"
#include "scriptvm/ps_fuzz.h"
#include "scriptvm/ps_image_fuzz.h"

using zfuzz::bytes_t;

// Tries the script machinery from both ends. The first target runs text through the preprocessor
// and the compiler, with callbacks in place of the game's units and include files, and then loads
// and runs what compiled. The second skips the compiler: it takes altered compiled images, has
// their length and checksum repaired, and runs those the loader takes against stub classes. Each
// target ties one option to the lowest bit of the input's size, so inputs of odd and even length
// cover both settings.
ZORV_FUZZ_TARGET(script_compiler) {
  target.dictionary = {"begin",
                       "end",
                       ";",
                       ".",
                       "(",
                       ")",
                       "[",
                       "]",
                       "'",
                       "#",
                       "{",
                       "}",
                       "(*",
                       "*)",
                       "{$IFDEF X}",
                       "{$ENDIF}",
                       "{$ELSE}",
                       "{$I inc.inc}",
                       "{$DEFINE X}",
                       ":=",
                       "..",
                       "array of",
                       "record",
                       "case",
                       "of",
                       "with",
                       "do",
                       "goto",
                       "label",
                       "function",
                       "procedure",
                       "var",
                       "const",
                       "type",
                       "$",
                       "1e",
                       "9999999999999999999999",
                       "Actors[",
                       "].",
                       "set of",
                       "not",
                       "-",
                       "in",
                       "@",
                       "^",
                       "class",
                       "uses",
                       "nil",
                       " + j",
                       "(((",
                       ")))",
                       "if ",
                       " then ",
                       "else"};
  target.maxsize = 1 << 14;
  target.seeds = [] {
    std::vector<bytes_t> s;
    for (const std::string& t : pstest::FuzzSeeds()) s.push_back(zfuzz::Bytes(t));
    return s;
  };
  target.run = [](const uint8_t* data, size_t size) {
    using namespace pstest;
    TPSPascalCompiler c(kGameKeywords, kGameKeywordCount);
    // Answers for two units by their exact upper-case names and returns false for any other, so a
    // uses clause can both succeed and fail.
    c.OnUses = [](TPSPascalCompiler& cc, const std::string& u) {
      if (u == "SYSTEM") {
        DeclareGameBasics(cc);
        DeclareGameClasses(cc);
        return true;
      }
      if (u == "PS_FIXED") {
        cc.AddHostFunction("function FixedMul(const a, b: fixed_t): fixed_t;");
        return true;
      }
      return false;
    };
    c.EnableDllSupport();
    // An input of 5 bytes allows a script without a begin, one of 6 bytes does not.
    c.allowNoBegin = size & 1;
    TPSPreProcessor pp;
    pp.Define("ZORV3D");
    pp.OnNeedFile = [](TPSPreProcessor&, const std::string&, const std::string& n, std::string& t) {
      if (!PS_SameText(n, "inc.inc")) return false;
      // The text handed back includes inc.inc again, so a single include in the input nests
      // without end unless the preprocessor stops it.
      t = "const INC = 1; {$I inc.inc}";
      return true;
    };
    pp.OnProcessUnknownDirective = [](TPSPreProcessor&, bool, const std::string&, const std::string&, bool&) {};
    pp.SetMainFile("", zfuzz::Text(data, size));
    std::string out;
    // A preprocessor failure ends the run here, before there is any text to compile.
    if (!pp.PreProcess(out)) return;
    if (c.Compile(out)) {
      zfuzz::Accepted();
      std::string why;
      RunCompiled(*c.Program(), &why);
      // What the compiler accepts, its own loader must load.
      if (!why.empty()) throw std::logic_error("the loader refused a compiled program: " + why);
    }
    // Reached after a failed compile as well as a good one, so the messages of rejected scripts
    // are adjusted too.
    pp.AdjustMessages(c.MutableMessages());
  };
}

ZORV_FUZZ_TARGET(script_image) {
  target.seeds = [] {
    std::vector<bytes_t> s;
    for (const std::string& t : pstest::ImageFuzzSeeds()) s.push_back(zfuzz::Bytes(t));
    return s;
  };
  // Length and checksum made right again, so that the damage reaches the
  // verifier.
  target.fixup = [](bytes_t& img) {
    // Below 16 bytes there is no room for the 12 bytes in front of the data and the 4 of the
    // checksum after it.
    if (img.size() < 16) return;
    const uint32_t len = uint32_t(img.size() - 16);
    // The length goes in at byte 8, low byte first. An image of 20 bytes has len = 4: its data is
    // bytes 12 to 15, and the checksum goes to bytes 16 to 19.
    for (int k = 0; k < 4; k++) img[8 + size_t(k)] = uint8_t(len >> (8 * k));
    // The sum starts at byte 12, so it does not cover the length just written, and the two repairs
    // do not depend on each other.
    const uint32_t crc = PS_Crc32(reinterpret_cast<const char*>(img.data()) + 12, len);
    for (int k = 0; k < 4; k++) img[img.size() - 4 + size_t(k)] = uint8_t(crc >> (8 * k));
  };
  target.run = [](const uint8_t* data, size_t size) {
    // Stubs for the classes an image may name. The getters return fixed values and the setters do
    // nothing; none of them looks at the object it is given, so no game object has to exist.
    TPSRuntimeClassImporter imp;
    TPSRuntimeClass* a = imp.Add("!TActor");
    a->RegisterPropertyHelper(
        "Health", [](TPSExec&, uintptr_t, TPSCallArgs& r) { r.SetInt(1); },
        [](TPSExec&, uintptr_t, TPSCallArgs&, const TPSValue&) {});
    imp.Add("!TActors")->RegisterPropertyHelper("Actor", [](TPSExec&, uintptr_t, TPSCallArgs& r) { r.SetObj(1); });
    imp.Add("!TMapStrings")
        ->RegisterPropertyHelper(
            "value", [](TPSExec&, uintptr_t, TPSCallArgs& r) { r.SetStr("v"); },
            [](TPSExec&, uintptr_t, TPSCallArgs&, const TPSValue&) {});
    TPSExec ex(&imp);
    // The limits are in place before the image is loaded. They bound steps, array and string
    // lengths and call depth, so a damaged image cannot loop forever or use up the memory.
    ex.maxSteps = 20000;
    ex.maxArrayLength = 1 << 12;
    ex.maxStringLength = 1 << 16;
    ex.maxCallDepth = 64;
    ex.allowNilObjectCalls = size & 1;
    if (ex.LoadData(zfuzz::Text(data, size))) {
      zfuzz::Accepted();
      // Set between loading and running, as the variable belongs to the loaded image. The value 1
      // is only a handle that is not nil; the stubs never follow it.
      ex.SetClassVariable("Actors", 1);
      ex.RunScript();
    }
  };
}
