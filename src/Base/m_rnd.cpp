/*
 * Three independent positions walk one fixed byte table, so the same starting index gives the same
 * sequence, and draws from one position never shift another. A second walk through a table of its
 * own uses a variable step. Values that need not repeat come from a generator seeded by the clock,
 * which also supplies the per-level values while no seed is set. M_ClearRandom puts the positions
 * back to the start.
 */
#include "Base/m_rnd.h"

#include <chrono>
#include <random>

#include "Base/d_pelkor_lists.h"
#include "Base/i_io.h"

const uint8_t rndtable[RNDTABLESIZE] = {
    0,   8,   109, 220, 222, 241, 149, 107, 75,  248, 254, 140, 16,  66,  74,  21,
    211, 47,  80,  242, 154, 27,  205, 128, 161, 89,  77,  36,  95,  110, 85,  48,
    212, 140, 211, 249, 22,  79,  200, 50,  28,  188, 52,  140, 202, 120, 68,  145,
    62,  70,  184, 190, 91,  197, 152, 224, 149, 104, 25,  178, 252, 182, 202, 182,
    141, 197, 4,   81,  181, 242, 145, 42,  39,  227, 156, 198, 225, 193, 219, 93,
    122, 175, 249, 0,   175, 143, 70,  239, 46,  246, 163, 53,  163, 109, 168, 135,
    2,   235, 25,  92,  20,  145, 138, 77,  69,  166, 78,  176, 173, 212, 166, 113,
    94,  161, 41,  50,  239, 49,  111, 164, 70,  60,  2,   37,  171, 75,  136, 156,
    11,  56,  42,  146, 138, 229, 73,  146, 77,  61,  98,  196, 135, 106, 63,  197,
    195, 86,  96,  203, 113, 101, 170, 247, 181, 113, 80,  250, 108, 7,   255, 237,
    129, 226, 79,  107, 112, 166, 103, 241, 24,  223, 239, 120, 198, 58,  60,  82,
    128, 3,   184, 66,  143, 224, 145, 224, 81,  206, 163, 45,  63,  90,  168, 114,
    59,  33,  159, 95,  28,  139, 123, 98,  125, 196, 15,  70,  194, 253, 54,  14,
    109, 226, 71,  17,  161, 93,  186, 87,  244, 138, 20,  52,  123, 251, 26,  36,
    17,  46,  52,  231, 232, 76,  31,  221, 84,  37,  216, 165, 212, 106, 197, 242,
    98,  43,  39,  175, 254, 145, 190, 84,  118, 222, 187, 136, 120, 163, 236, 249,
};

int32_t rndindex = 0;
int32_t prndindex = 0;
int32_t prndindex2 = 0;
int32_t rndwalkindex = 0;
int32_t rndwalkstep = 0;
// Negative means no seed: the per-level functions then draw from the system generator.
int32_t rndstepseed = -1;

namespace {

// The module's stacks live as long as the program; they are made on first
// use so that no order of static construction matters.
TIntegerStack& SavedIndexes() {
  static TIntegerStack stack;
  return stack;
}

// Seeded once, on the first call, so its values differ from run to run.
std::minstd_rand& SystemGenerator() {
  static std::minstd_rand generator(
      uint32_t(std::chrono::system_clock::now().time_since_epoch().count()));
  return generator;
}

// Moves first and reads afterwards: from index 0 the first draw is entry 1, which is 8. The mask
// wraps the last index to 0 and needs a table size that is a power of two.
inline int32_t Draw(int32_t& index) {
  index = (index + 1) & (RNDTABLESIZE - 1);
  return rndtable[index];
}

}  // namespace

int32_t M_Random() { return Draw(rndindex); }
// Only this position is covered by P_SaveRandom and P_RestoreRandom.
int32_t P_Random() { return Draw(prndindex); }
int32_t P_Random2() { return Draw(prndindex2); }
int32_t M_RandomWithIndex(int32_t& index) { return Draw(index); }

int32_t M_SystemRandom() { return int32_t(SystemGenerator()() & 0xFF); }

// Returns 0..255. With a seed set, the result depends only on the low 8 bits of seed, episode and
// map, so seeds 1 and 257 give the same step.
int32_t M_LevelWalkStep(int32_t episode, int32_t map) {
  if (rndstepseed < 0) return M_SystemRandom();
  // Integer mixing only: every node computes the same step.
  uint32_t h = uint32_t(rndstepseed & 0xFF) * 2654435761u;
  // Episode and map take separate bytes, so that episode 1 map 2 (258) and episode 2 map 1 (513)
  // differ.
  h ^= (uint32_t(episode & 0xFF) << 8 | uint32_t(map & 0xFF)) * 40503u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  return int32_t(h & 0xFF);
}

int32_t M_LevelMonsterSeed(int32_t episode, int32_t map) {
  if (rndstepseed < 0) return M_SystemRandom();
  // Mixed apart from the walk step, so that the two do not follow each other.
  uint32_t h = (uint32_t(rndstepseed & 0xFF) ^ 0xA5u) * 2246822519u;
  // Here the map takes the high byte, the reverse of the walk step.
  h ^= (uint32_t(map & 0xFF) << 8 | uint32_t(episode & 0xFF)) * 3266489917u;
  h ^= h >> 16;
  h *= 2654435761u;
  h ^= h >> 13;
  return int32_t(h & 0xFF);
}

int32_t M_TableRandom() {
  // An index or step set out of range by a caller is brought back in range
  // rather than read outside the table.
  rndwalkindex += (rndwalkstep & 0xFF) + 1;
  // An ordinary overrun needs one subtraction. Anything still outside is reduced by the modulo,
  // whose added size turns a negative remainder positive: -3 ends up 3 below the table size.
  if (rndwalkindex >= RNDWALKSIZE || rndwalkindex < 0) {
    rndwalkindex -= RNDWALKSIZE;
    if (rndwalkindex >= RNDWALKSIZE || rndwalkindex < 0)
      rndwalkindex = ((rndwalkindex % RNDWALKSIZE) + RNDWALKSIZE) % RNDWALKSIZE;
  }
  return rndwalktable[rndwalkindex];
}

// Saved positions are dropped too, so a later restore cannot bring back one from before the reset.
// The walk's step and the seed keep their values.
void M_ClearRandom() {
  rndindex = prndindex = prndindex2 = rndwalkindex = 0;
  SavedIndexes().Clear();
}

// Saves nest: each restore takes back the latest position still on the stack.
void P_SaveRandom() { SavedIndexes().Push(prndindex); }

void P_RestoreRandom() {
  int32_t index;
  // With nothing saved, the position stays as it is and the unmatched call is reported.
  if (SavedIndexes().Pop(index))
    prndindex = index;
  else
    I_DevError("P_RestoreRandom(): Stack is empty!\r\n");
}
