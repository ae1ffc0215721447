// A self-contained mutation loop over compiled images: images of a few
// programs are damaged (bytes flipped, cut, spliced), the checksum is made
// right again so that the damage reaches the verifier, and each result is
// loaded and, when it loads, run with tight limits.
#pragma once

#include <chrono>

#include "ps_testutil.h"
#include "scriptvm/ps_exec.h"
#include "scriptvm/ps_image.h"

namespace pstest {

// Each count is part of the one before: only a loaded image is run, and only a run that reaches
// its end adds to ran.
struct ImageFuzzStats {
  uint64_t runs = 0, loaded = 0, ran = 0;
  double seconds = 0;
};

// A source that does not compile is left out of the result. RunImageFuzz takes a remainder by the
// number of images, so at least one must compile.
inline std::vector<std::string> ImageFuzzSeeds() {
  const char* srcs[] = {
      "type TR = record a: Integer; s: string; x: array[1..3] of Byte; end; var r: TR; d: array of TR; i: Integer;\n"
      "begin SetLength(d, 3); for i := 0 to 2 do begin d[i].a := i; d[i].s := IntToStr(i); end; r := d[1];\n"
      "with r do x[2] := a; case r.a of 1: r.s := 'one'; else r.s := 'x'; end; end.",
      "function F(n: Integer): Integer; begin if n < 2 then Exit(1); Result := n * F(n - 1) end;\n"
      "procedure O; var k: Integer; procedure I; begin k := k + 1; end; begin I; end;\n"
      "var s: string; e: Extended; begin s := 'x' + IntToStr(F(5)); e := 1 / 3; O; try RaiseException('e'); except end; end.",
      "label 1; var i: Integer; st: set of Byte; begin st := [1..5]; 1: Inc(i); if (i < 5) and (i in st) then goto 1;\n"
      "repeat Dec(i) until i <= 0; while i < 3 do i := i + 1; Actors[1].Health := 5; MapStrings['a'] := 'b'; end.",
  };
  std::vector<std::string> out;
  TPSPascalCompiler c(kGameKeywords, kGameKeywordCount);
  c.OnUses = [](TPSPascalCompiler& cc, const std::string& u) {
    if (u != "SYSTEM") return false;
    DeclareGameBasics(cc);
    DeclareGameClasses(cc);
    return true;
  };
  for (const char* s : srcs)
    if (c.Compile(s)) out.push_back(PS_WriteImage(*c.Program()));
  return out;
}

inline ImageFuzzStats RunImageFuzz(uint64_t iterations, uint64_t seed) {
  ImageFuzzStats st;
  auto seeds = ImageFuzzSeeds();
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 7;
  auto rnd = [&]() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  TPSRuntimeClassImporter imp;
  TPSRuntimeClass* a = imp.Add("!TActor");
  a->RegisterPropertyHelper("Health", [](TPSExec&, uintptr_t, TPSCallArgs& r) { r.SetInt(1); },
                            [](TPSExec&, uintptr_t, TPSCallArgs&, const TPSValue&) {});
  // The getter hands out handle 1, the same value that is set for Actors before each run; the
  // stubs never look behind it.
  imp.Add("!TActors")->RegisterPropertyHelper("Actor", [](TPSExec&, uintptr_t, TPSCallArgs& r) { r.SetObj(1); });
  imp.Add("!TMapStrings")
      ->RegisterPropertyHelper("value", [](TPSExec&, uintptr_t, TPSCallArgs& r) { r.SetStr("v"); },
                               [](TPSExec&, uintptr_t, TPSCallArgs&, const TPSValue&) {});
  // One executor takes all images in turn, so LoadData has to cope with what a refused load or a
  // stopped run left in it.
  TPSExec ex(&imp);
  ex.maxSteps = 20000;
  ex.maxArrayLength = 1 << 12;
  ex.maxStringLength = 1 << 16;
  ex.maxCallDepth = 64;
  // Odd seeds allow calls on nil objects and even seeds do not, so covering both settings takes
  // two seeds.
  ex.allowNilObjectCalls = (seed & 1) != 0;
  auto t0 = std::chrono::steady_clock::now();
  for (uint64_t it = 0; it < iterations; it++) {
    std::string img = seeds[rnd() % seeds.size()];
    int muts = 1 + int(rnd() % 4);
    for (int m = 0; m < muts; m++) {
      // An image is 12 header bytes, the body and a 4-byte checksum. With 100 bytes the body is 84
      // and p falls in 12 to 95, so damage starts inside the body.
      size_t body = img.size() - 16;
      size_t p = 12 + rnd() % body;
      switch (rnd() % 5) {
        case 0: img[p] = char(img[p] ^ char(1u << (rnd() % 8))); break;
        case 1: img[p] = char(rnd()); break;
        case 2: {
          // a small integer, where counts and indexes live
          uint32_t v = uint32_t(rnd() % 8) - 2;
          for (int k = 0; k < 4 && p + size_t(k) < img.size() - 4; k++) img[p + size_t(k)] = char(v >> (8 * k));
          break;
        }
        // The length is cut so that the last four bytes stay: at p = 95 of 100 bytes just one byte
        // can go.
        case 3: img.erase(p, std::min<size_t>(1 + rnd() % 8, img.size() - 4 - p)); break;
        default: img.insert(p, img.substr(12 + rnd() % body, rnd() % 16)); break;
      }
      // Erasing can shrink the body to nothing, and the next round would then take a remainder by
      // zero; stopping below 20 bytes keeps at least 4 body bytes.
      if (img.size() < 20) break;
    }
    if (img.size() >= 16) {
      // make length and checksum right again
      uint32_t len = uint32_t(img.size() - 16);
      for (int k = 0; k < 4; k++) img[8 + size_t(k)] = char(len >> (8 * k));
      // The checksum covers the body alone, without the 12 header bytes, and is stored low byte
      // first like the length.
      uint32_t crc = PS_Crc32(img.data() + 12, len);
      for (int k = 0; k < 4; k++) img[img.size() - 4 + size_t(k)] = char(crc >> (8 * k));
    }
    st.runs++;
    if (ex.LoadData(img)) {
      st.loaded++;
      // The variable is set again after each load and before the run, so that scripts reading
      // Actors find handle 1 there.
      ex.SetClassVariable("Actors", 1);
      if (ex.RunScript()) st.ran++;
    }
  }
  st.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return st;
}

}  // namespace pstest
