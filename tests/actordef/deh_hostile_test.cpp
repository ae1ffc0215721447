// Damaged and hostile patches: every one ends in warnings, never in a crash,
// a hang or an unbounded table.
#include <random>

#include "deh_fixture.h"
#include "actordef/d_strings.h"

namespace {

using DehHostileTest = DehTest;

// The patches run one after another on the same tables, so each meets what the ones before it left
// behind, and the bound on numstates holds for their sum.
TEST_F(DehHostileTest, HugeAndNegativeNumbers) {
  const char* patches[] = {
      "Frame -5\nDuration = 1\n",
      "Frame 2000000000\nDuration = 1\n",
      "Frame NewFrame 2147483647\nDuration = 1\n",
      "Frame 99999999999999999999\nDuration = 1\n",
      "Thing 1\nInitial frame = NewFrame 2147483647\nDeath frame = 2147483647\n",
      "Thing 1\nInitial frame = NewFrame -2147483648\n",
      "Weapon 1\nBobbing frame = OriginalFrame 2147483647\nShooting frame = NewFrame -999\n",
      "Frame 5\nNext frame = NEW 2147483647\nNext frame = -2147483648\nCodep Frame = -2147483648\n",
      "Pointer 1 (Frame 2147483647)\nCodep Frame = 2147483647\n",
      "[CODEPTR]\nFrame 2147483647 = Chase\nFrame -1 = Chase\n",
      "Text 2147483647 2147483647\nabc\n",
      "Text 1 2147483647\nabc\n",
      "Sound 2147483647\nSound -1\nAmmo 2147483647\nAmmo -1\nWeapon -1\nWeapon 2147483647\n",
      "Sprite\n2147483647 = ABCD\n-1 = ABCD\n",
      "[PARS]\npar 2147483647 2147483647 2147483647\npar -1 -1 -1\n",
      "[MUSIC]\n2147483647 = X\n-5 = Y\n[SOUNDS]\n2147483647 = X\n",
      "Thing 2147483647\nThing -2147483648\nThing 99999999999999\n",
      "Thing 1\nSCALE = 1e38.0\nFRICTION = -99999999999.0\nRenderstyle = -1\nGender = -7\n",
  };
  for (const char* p : patches) {
    SCOPED_TRACE(p);
    Patch(p);
    EXPECT_LE(numstates, 137 + DEH_MAXNEWSTATES);
    // Parsing may leave references to states that do not exist; this replaces them before the next
    // patch runs.
    DEH_CheckTables();
  }
  // After the final check nothing names a state outside the table.
  for (int32_t t = 0; t < nummobjtypes; t++) {
    EXPECT_GE(mobjinfo[t].spawnstate, 0);
    EXPECT_LT(mobjinfo[t].spawnstate, numstates);
  }
  // ASSERT stops at the first bad link, where EXPECT could print one failure for each of thousands
  // of states.
  for (int32_t i = 0; i < numstates; i++) {
    ASSERT_GE(states[i].nextstate, 0);
    ASSERT_LT(states[i].nextstate, numstates);
  }
  for (const weaponinfo_t& w : weaponinfo) EXPECT_LT(w.readystate, numstates);
}

TEST_F(DehHostileTest, UnterminatedSectionsAndJunk) {
  // Strings instead of plain character pointers, because two of the patches contain a zero byte.
  // Their lengths are given by hand; without them the text would end at that byte.
  const std::string patches[] = {
      "Text 50 50\nshort",
      "[STRINGS]\nQUITMSG = A\\",
      "[STRINGS]\nQUITMSG = A\\\n\\\n\\\n",
      "Pointer 3 (Frame 4)",
      "Pointer (",
      "Pointer 3 (Frame)",
      "Thing \"unterminated name\nSpeed = 3\n",
      "Frame\n",
      "[PARS]\npar",
      std::string("Thing 1\nName = \0\xff\x01junk\n", 24),
      std::string(4096, '='),
      std::string("\x00\x01\x02\xfe\xff\r\r\n\n=\t=", 12),
  };
  // The [STRINGS] patches overwrite this text, and the fixture does not restore it.
  const std::string quit = QUITMSG;
  for (const std::string& p : patches) {
    // One patch is 4096 characters long, so the trace shows just its start.
    SCOPED_TRACE(p.substr(0, 40));
    Patch(p);
  }
  QUITMSG = quit;
  // Nothing here validly asks for a new state, so the table keeps its built-in size.
  EXPECT_EQ(numstates, 137);
}

// Random lines built from the patch language's own words and numbers.
TEST_F(DehHostileTest, RandomPatches) {
  const char* words[] = {"Thing", "NewThing", "Frame", "State", "NewFrame", "New", "Text", "Pointer",
                         "Sound", "Ammo", "Weapon", "Sprite", "Misc", "[PARS]", "par", "[STRINGS]",
                         "[CODEPTR]", "[MUSIC]", "[SOUNDS]", "SubmitNewFrames", "Codep Frame", "Next frame",
                         "Bits", "Initial frame", "Sprite number", "Duration", "=", "(", ")", "\\", "\"",
                         "A_Jump", "Chase", "OriginalFrame", "S_PLAY", "#", "//", "DOGS", "QUITMSG"};
  // The values crowd the edges: 136 is the last built-in state and 137 the first number past it,
  // next to the limits of 32 bits, a number beyond them, hexadecimal forms and a fraction.
  const char* numbers[] = {"0", "1", "-1", "5", "136", "137", "4000", "2147483647", "-2147483648", "$FFFF", "0x10",
                           "1.5", "99999999999"};
  // A fixed seed makes a failure repeatable. The generator's sequence is set by the C++ standard,
  // and plain remainders keep the choices the same on every library, which the standard
  // distributions would not.
  std::mt19937 rng(12345);
  const std::string quit = QUITMSG;
  for (int round = 0; round < 300; round++) {
    std::string p;
    const int lines = 1 + int(rng() % 30);
    for (int l = 0; l < lines; l++) {
      const int n = 1 + int(rng() % 5);
      for (int w = 0; w < n; w++) {
        // About one word in three is a number, so headers often get an argument and keys often get
        // a value of the wrong kind.
        p += (rng() % 3 == 0) ? numbers[rng() % std::size(numbers)] : words[rng() % std::size(words)];
        p += ' ';
      }
      p += '\n';
    }
    Patch(p);
    // The allowance for new states is per patch, and the tables are not reset between rounds, so
    // the bound rises by one allowance a round.
    ASSERT_LE(numstates, 137 + (round + 1) * DEH_MAXNEWSTATES);
  }
  // One check at the end has to repair what 300 patches left together.
  DEH_CheckTables();
  for (int32_t i = 0; i < numstates; i++) ASSERT_LT(states[i].nextstate, numstates);
  QUITMSG = quit;
}

}  // namespace
