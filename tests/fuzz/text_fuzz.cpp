// The text lumps: actor definitions (ACTORDEF and DECORATE, with the patch
// texts they give parsed too), DEHACKED patches, SNDINFO, VOXELDEF,
// and AUTOLOAD, each in a fresh world of tables per input.
#include <iterator>
#include <memory>
#include <stdexcept>

#include "Base/c_con.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_voxels.h"
#include "actordef/deh_fixture.h"
#include "actordef/lang_fixture.h"
#include "fuzz.h"
#include "actordef/sc_voxeldefs.h"
#include "resources/w_autoload.h"

using zfuzz::bytes_t;

namespace {

// The fixtures of the unit tests give the set-up and tear-down of the tables.
struct LangWorld : LangTest {
  // The test framework declares TestBody pure virtual; an empty body lets the fixture be created
  // as a plain object, outside the test runner.
  void TestBody() override {}
  // SetUp and TearDown are not public in the fixture, so these two pass the calls on. No
  // destructor does it here: whoever calls Start must also call Stop.
  void Start() { SetUp(); }
  void Stop() { TearDown(); }
  using LangTest::parse;
  using LangTest::Read;
};
// The same wrapper over the patch fixture. It opens up no further members, because its target
// calls the parser directly and needs only the tables around it.
struct DehWorld : DehTest {
  void TestBody() override {}
  void Start() { SetUp(); }
  void Stop() { TearDown(); }
};

// Words the fuzzer may splice into an input. Among them are numbers at the edges of the parsers'
// ranges: 999999999999 does not fit 32 bits, and -1 and 0.5 stand where a plain count may be
// expected.
const std::vector<std::string> kDefinitionWords = {"ACTOR",
                                                   "WEAPON",
                                                   "THINKER",
                                                   "{",
                                                   "}",
                                                   "States",
                                                   "Spawn:",
                                                   "Goto",
                                                   "Loop",
                                                   "Stop",
                                                   "Wait",
                                                   "A_Jump(",
                                                   ")",
                                                   "\"",
                                                   "+",
                                                   "-",
                                                   ",",
                                                   ":",
                                                   "replaces",
                                                   "BRIGHT",
                                                   "RANDOMSELECT(",
                                                   "#include",
                                                   "DEH_PARSE",
                                                   "SCRIPT",
                                                   "ENDSCRIPT",
                                                   "999999999999",
                                                   "-1",
                                                   "0.5",
                                                   "\n"};

// Turns n zero-terminated texts into seeds. n must be the true length of the array, since a
// pointer carries no count.
std::vector<bytes_t> Seeds(const char* const* texts, size_t n) {
  std::vector<bytes_t> s;
  for (size_t i = 0; i < n; i++) s.push_back(zfuzz::Bytes(texts[i]));
  return s;
}

}  // namespace

ZORV_FUZZ_TARGET(actordef) {
  target.dictionary = kDefinitionWords;
  target.maxsize = 1 << 13;
  target.seeds = [] {
    std::vector<bytes_t> s = Seeds(kDefinitionSeeds, std::size(kDefinitionSeeds));
    // Adds what needs evaluating: with X = 3 the health X * 2 + 1 comes to 7, and the speed (4 <<
    // 1) | 1 to 9. The include names a source that the seed itself does not hold.
    s.push_back(zfuzz::Bytes(
        "#include \"other\"\nconst int X = 3;\nACTOR Big 3200\n{\n  Health X * 2 + 1\n  Speed (4 << 1) | 1\n"
        "  States\n  {\n  Spawn:\n    TROO A 1 A_SpawnItemEx(\"Ball\", 0, 0, 32, 1, 0, 0, 0, 128)\n    Loop\n  "
        "}\n}\n"));
    return s;
  };
  target.run = [](const uint8_t* data, size_t size) {
    // A new world for each input, so actors and states defined by one text cannot change how the
    // next one is read.
    LangWorld w;
    w.Start();
    // Has to be set before Read, which is the call that uses the text.
    w.parse = true;
    w.Read(zfuzz::Text(data, size));
    w.Stop();
    zfuzz::Accepted();
  };
}

ZORV_FUZZ_TARGET(dehacked) {
  // Static, so that the seeds lambda can use the array without capturing it, and after this
  // function has returned.
  static const char* const texts[] = {
      "Patch File for DeHackEd v3.0\nHekt version = 21\nPatch format = 6\n\nThing 1 (Player)\nHit points = 150\n"
      "Bits = SOLID+SHOOTABLE\nInitial frame = 149\n\nFrame 5\nDuration = 4\nNext frame = 6\nSprite number = 2\n",
      "Frame NewFrame 0\nDuration = 3\nNext frame = NewFrame 1\nFrame NewFrame 1\nSubmitNewFrames\n"
      "Pointer 3 (Frame 5)\nCodep Frame = 6\n[CODEPTR]\nFrame 2 = Chase\nFrame 3 = A_Look\n",
      "Text 4 4\nHEKTHEROS\n[STRINGS]\nGOTARMOR = You got it\nHUSTR_1 = level\n[PARS]\npar 1 1 30\npar 2 90\n",
      "Ammo 0\nMax ammo = 400\nPer ammo = 20\nWeapon 1\nAmmo type = 1\nShooting frame = 10\n"
      "Sound 3\nZero 1 = 5\nSprite 2\nOffset = 40\nMisc\nInitial Health = 80\nMonsters Infight = 202\n"
      "[MUSIC]\nD_E1M1 = MUS01\n[SOUNDS]\nDSPISTOL = DSX\nNewThing 3001\nGender = FEMALE\nRenderStyle = ADD\n",
  };
  target.dictionary = {"Thing ",     "Frame ",  "NewFrame ", "Pointer ", "Text ",     "Ammo ",
                       "Weapon ",    "Sound ",  "Sprite ",   "Misc",     "[CODEPTR]", "[STRINGS]",
                       "[PARS]",     "[MUSIC]", "[SOUNDS]",  " = ",      "\n",        "SubmitNewFrames",
                       "Next frame", "-1",      "99999",     "+",        "Bits"};
  target.maxsize = 1 << 13;
  // Inside the lambda texts is still an array and not a pointer, so the division gives its true
  // count, 4 here, and follows when a text is added.
  target.seeds = [] { return Seeds(texts, sizeof(texts) / sizeof(texts[0])); };
  target.run = [](const uint8_t* data, size_t size) {
    DehWorld w;
    w.Start();
    // Only a result above zero counts as accepted; a text from which the parser takes nothing is
    // still run but not reported. The tables are torn down in both cases.
    if (DEH_ParseText(zfuzz::Text(data, size)) > 0) zfuzz::Accepted();
    w.Stop();
  };
}

ZORV_FUZZ_TARGET(sndinfo) {
  static const char* const texts[] = {
      "dog/sight DSDGSIT\n\"dog/active\" = \"dsdgact\"\n$random dog/any { dog/sight dog/active }\n// c\n; c\n",
      "weapons/pistol dspistol\nweapons/long a_very_long_lump_name\n$alias x/y dog/sight\n",
  };
  target.dictionary = {"$random", "$alias", "{", "}", "=", "\"", "/", "\\", " ", "\t", "\n", "//", ";"};
  // The count is written by hand and must be changed together with the array above.
  target.seeds = [] { return Seeds(texts, 2); };
  target.run = [](const uint8_t* data, size_t size) {
    LangWorld w;
    w.Start();
    // Kept in a variable because it is used twice: parsed as a whole, then split into lines for
    // the lookups.
    const std::string text = zfuzz::Text(data, size);
    SC_AddSndInfoText(text);
    // Every name of the text looked up.
    TKStringList lines;
    lines.SetTextStr(text);
    // Looks up each line's start up to its first space: "dog/sight DSDGSIT" gives "dog/sight". A
    // line with no space is looked up whole, as find then returns npos. The limit of 64 lines
    // bounds the time a long input takes.
    for (int32_t i = 0; i < lines.Count() && i < 64; i++)
      SC_SoundAlias(lines.Strings(i).substr(0, lines.Strings(i).find(' ')));
    // The loop cuts at the first space and so can never ask for a name with a space in it; this
    // lookup does.
    SC_SoundAlias("$random dog/any");
    w.Stop();
    // The alias list is emptied separately, after the world is down, so that aliases do not reach
    // the next input. The pointer may be null, hence the test.
    if (soundaliases) soundaliases->Clear();
    zfuzz::Accepted();
  };
}

ZORV_FUZZ_TARGET(voxeldef) {
  static const char* const texts[] = {
      "VOXELDEF dogs.kvx OFFSET 2 SCALE 0.5 REPLACE SPRITE DOGS\nVOXELDEF tiny.kvx SCALE 0 CLIPPED ANGLEOFFSET 90\n",
      "VOXELDEF big.vox\n{\n  FRAME DOGSA\n  FRAME TROOB ANGLE 45\n  OFFSET -3 SCALE 2.5\n}\nVOXEL x.phvox MATCH "
      "DOGS\n",
  };
  // 1e99 is a well-formed number that lies beyond the range of a 32-bit float.
  target.dictionary = {"VOXELDEF", "REPLACE", "SPRITE", "FRAME", "OFFSET", "SCALE", "CLIPPED", "ANGLEOFFSET",
                       "{",        "}",       "\n",     "\"",    ".kvx",   ".vox",  "-",       "1e99"};
  // The actor tables and state names are built once for all inputs, as the run drops only the
  // voxel definitions. Older tables are shut down first, and the state names come after the new
  // ones.
  target.setup = [] {
    usemultithread = false;
    GL_InstallVoxelModels();  // the models of the program this driver links
    Info_ShutDown();
    I_InitInfo(true);
    SC_InitStateNames();
  };
  target.teardown = [] {
    SC_ShutDownVoxelDefinitions();
    Info_ShutDown();
  };
  target.seeds = [] { return Seeds(texts, 2); };
  target.run = [](const uint8_t* data, size_t size) {
    SC_ParseVoxelDefinition(zfuzz::Text(data, size));
    // The count has to be read before the shutdown below, which drops the definitions so that the
    // next input starts without them.
    if (VX_NumVoxelDefs() > 0) zfuzz::Accepted();
    SC_ShutDownVoxelDefinitions();
  };
}

ZORV_FUZZ_TARGET(autoload) {
  target.dictionary = {"\"", "..", "/", "\\", "~", " ", "\n", "//", "/*", "*/"};
  target.seeds = [] {
    return std::vector<bytes_t>{zfuzz::Bytes("mods/a.pk3 \"b c.zip\" // note\n/* x */ sub\\d.pak ../up.pk3\n")};
  };
  target.run = [](const uint8_t* data, size_t size) {
    // The verdict on each path is ignored: the target only needs the splitting and the check to
    // get through any text. The seed gives both a plain path and one that climbs with "..".
    for (const std::string& name : W_AutoLoadTokens(zfuzz::Text(data, size))) C_IsSafeUserPath(name);
    zfuzz::Accepted();
  };
}
