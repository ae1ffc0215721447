/*
 * Tests what happens to a compiled script between the compiler and its run. Images are damaged and
 * loaded, a wrapper is put round image bytes and taken off again, and library routines are bound
 * through a hook. Where a real script is used, it goes from Compile through PS_WriteImage into
 * LoadData, and RunScript follows only a load that succeeded. The damage tests recompute the
 * checksum, since otherwise the loader's later checks would not be reached.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "ps_image_fuzz.h"
#include "scriptvm/ps_wrapper.h"

namespace {

// A short bounded run in every test pass; the long run: set
// ZORV_IMAGE_FUZZ_RUNS and run test_scriptvm --gtest_filter='ScriptImageFuzz.*'.
TEST(ScriptImageFuzz, DamagedImagesFailCleanly) {
  uint64_t runs = 4000, seed = 1;
  // Text that is not a number reads as 0 runs, and the check that some images loaded then fails.
  if (const char* e = std::getenv("ZORV_IMAGE_FUZZ_RUNS")) runs = std::strtoull(e, nullptr, 10);
  if (const char* e = std::getenv("ZORV_IMAGE_FUZZ_SEED")) seed = std::strtoull(e, nullptr, 10);
  pstest::ImageFuzzStats st = pstest::RunImageFuzz(runs, seed);
  EXPECT_EQ(st.runs, runs);
  // Some damaged images must still load, or the run stage would go untested. The number that reach
  // their end is only printed, since limits and script errors may stop them.
  EXPECT_GT(st.loaded, 0u);
  std::printf("image fuzz: %llu runs, %llu loaded, %llu ran to the end, %.1f s\n", (unsigned long long)st.runs,
              (unsigned long long)st.loaded, (unsigned long long)st.ran, st.seconds);
}

// Array bounds far apart (one byte of the low bound flipped, the checksum
// made right): a failed load with a message, never an exception.
TEST(ScriptImage, ArrayBoundsFarApartAreRefused) {
  TPSPascalCompiler c(pstest::kGameKeywords, pstest::kGameKeywordCount);
  ASSERT_TRUE(c.Compile("var a: array[0..3] of Integer; begin a[1] := 2; end."));
  const std::string good = PS_WriteImage(*c.Program());
  // The bounds 0 and 3 as two 8-byte numbers, low byte first. The explicit lengths are needed
  // because the text contains zero bytes.
  const std::string bounds = std::string(8, '\0') + std::string("\3", 1) + std::string(7, '\0');
  const size_t at = good.find(bounds);
  ASSERT_NE(at, std::string::npos);
  // Read as signed 64-bit, byte 7 turns the low bound into -2^63, so high minus low overflows;
  // byte 6 gives 2^55 and byte 3 gives 2^31, both above the high bound 3.
  for (int flip : {7, 6, 3}) {
    std::string img = good;
    img[at + size_t(flip)] = char(0x80);
    // The size has not changed, so the stored length still holds and only the checksum is written
    // again.
    const uint32_t len = uint32_t(img.size() - 16);
    const uint32_t crc = PS_Crc32(img.data() + 12, len);
    for (int k = 0; k < 4; k++) img[img.size() - 4 + size_t(k)] = char(crc >> (8 * k));
    TPSExec ex;
    // Starting from true makes the next check fail as well if LoadData throws before the
    // assignment.
    bool loaded = true;
    EXPECT_NO_THROW(loaded = ex.LoadData(img)) << flip;
    EXPECT_FALSE(loaded) << flip;
    EXPECT_NE(ex.LoadErrorText().find("bad array bounds"), std::string::npos) << flip << ": " << ex.LoadErrorText();
  }
  // The undamaged image must load, which shows that the refusals come from the changed byte.
  TPSExec ex;
  EXPECT_TRUE(ex.LoadData(good));
}

TEST(ScriptWrapper, WrapsAndChecksInOrder) {
  std::string w = PS_WrapCompiledScript("Zorv3D", {"SYSTEM", "PS_GAME"}, "IMG");
  EXPECT_EQ(w.substr(0, 4), "PHPS");
  // The text lines start at byte 12, each ending in CR LF: 8 + 8 + 9 = 25 bytes for the product
  // and two units.
  EXPECT_EQ(w.substr(12, 25), "Zorv3D\r\nSYSTEM\r\nPS_GAME\r\n");
  std::vector<std::string> units;
  std::string img, prod;
  EXPECT_EQ(PS_UnwrapCompiledScript(w, "Zorv3D", units, img, prod), TPSUnwrapResult::Wrapped);
  EXPECT_EQ(units, (std::vector<std::string>{"SYSTEM", "PS_GAME"}));
  EXPECT_EQ(img, "IMG");
  std::string one = PS_WrapCompiledScript("Zorv3D", {"SYSTEM"}, "");
  EXPECT_EQ(one.size(), 12u + 16u);  // N = 16

  struct Case {
    std::string data;
    TPSUnwrapResult want;
  };
  std::string v102 = w;
  v102[4] = 102;
  std::string longHdr = w;
  // The header length, 25 here, starts at byte 8; 200 reaches past the end of the 40-byte data (12
  // + 25 + 3).
  longHdr[8] = char(200);
  std::string oneLine = PS_WrapCompiledScript("Zorv3D", {}, "X");
  std::string lower = PS_WrapCompiledScript("zorv3d", {"SYSTEM"}, "X");
  const Case cases[] = {
      {"PHP", TPSUnwrapResult::TooShort},
      {"ZSVMplain", TPSUnwrapResult::Plain},
      {"PHPS" + std::string(8, '\0'), TPSUnwrapResult::TooShort},
      {v102, TPSUnwrapResult::BadVersion},
      {longHdr, TPSUnwrapResult::BadHeaderLength},
      {oneLine, TPSUnwrapResult::TooFewLines},
      {lower, TPSUnwrapResult::WrongProduct},
  };
  for (auto& c : cases) EXPECT_EQ(PS_UnwrapCompiledScript(c.data, "Zorv3D", units, img, prod), c.want) << c.data;
  // prod is shared by all the calls, so the case with the lower-case product has to stay last. The
  // name found is reported even when it is the wrong one.
  EXPECT_EQ(prod, "zorv3d");
}

TEST(ScriptExternals, LibraryRoutinesResolveThroughTheHook) {
  TPSPascalCompiler c(pstest::kGameKeywords, pstest::kGameKeywordCount);
  c.EnableDllSupport();
  c.OnUses = [](TPSPascalCompiler& cc, const std::string& u) {
    pstest::DeclareGameBasics(cc);
    cc.AddHostFunction("procedure Writeln(Data: string)");
    return u == "SYSTEM";
  };
  ASSERT_TRUE(c.Compile(
      "function Add3(a: Integer): Integer; external 'add3@math.dll';\n"
      "function Later(a: Integer): Integer; external 'later@math.dll delayload';\n"
      "begin Writeln(IntToStr(Add3(1) + Later(2))); UnloadDll('math.dll'); Writeln(IntToStr(Later(5))); end."))
      << pstest::AllMessages(c);
  std::string image = PS_WriteImage(*c.Program());
  TPSExec x;
  std::string out;
  std::vector<std::string> resolved, unloaded;
  x.RegisterFunctionName("WRITELN", [&](TPSExec&, TPSCallArgs& a) { out += a.Str(0) + ";"; });
  x.OnResolveExternal = [&](TPSExec&, const TPSProc& p, TPSHostProc& fn) {
    resolved.push_back(p.ext.routine + "@" + p.ext.library);
    if (p.ext.routine == "missing") return false;
    // Add3(1) gives 4 and Later(2) gives 12, so the script first writes 16; Later(5) then gives
    // 15.
    int add = p.ext.routine == "add3" ? 3 : 10;
    fn = [add](TPSExec&, TPSCallArgs& a) { a.SetInt(a.Int(0) + add); };
    return true;
  };
  x.OnUnloadDll = [&](TPSExec&, const std::string& n) { unloaded.push_back(n); };
  ASSERT_TRUE(x.LoadData(image)) << x.LoadErrorText();
  EXPECT_EQ(resolved, (std::vector<std::string>{"add3@math.dll"}));  // the delayed one waits
  ASSERT_TRUE(x.RunScript()) << x.ExceptionString();
  EXPECT_EQ(out, "16;15;");
  // The delayload routine is looked up at its first call, and again after UnloadDll because the
  // unload drops its binding.
  EXPECT_EQ(resolved, (std::vector<std::string>{"add3@math.dll", "later@math.dll", "later@math.dll"}));
  EXPECT_EQ(unloaded, (std::vector<std::string>{"math.dll"}));
  // an import that does not resolve fails the load
  x.OnResolveExternal = [](TPSExec&, const TPSProc&, TPSHostProc&) { return false; };
  // The same image is loaded again with a hook that refuses, and add3, which is not delayed, fails
  // at load time before any script code runs.
  EXPECT_FALSE(x.LoadData(image));
  EXPECT_EQ(x.LoadErrorText(), "Cannot import add3 from math.dll");
}

}  // namespace
