// The play-state archive: the sections of a saved game that hold the
// running level (players, the changeable map, map objects, movers and
// effects, script variables and state, the script overlay) and their
// readers, which rebuild the level over a freshly loaded copy of its map.
//
// Records go field by field, little-endian, in the layout the saved-game
// format fixes; pointers are written as state numbers, object keys, player
// numbers + 1 and sector and line indexes. Readers never read past their
// data: a value outside its table refuses the section with a message that
// names it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "play/d_think.h"

struct mobj_t;
struct player_t;
struct sector_t;
struct line_t;

// A growable little-endian byte writer.
class TSaveWriter {
 public:
  std::vector<uint8_t> bytes;

  void Byte(int32_t v) { bytes.push_back(uint8_t(v)); }
  void Int16(int32_t v) {
    Byte(v & 0xFF);
    Byte((v >> 8) & 0xFF);
  }
  void Int32(int64_t v) {
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; i++) Byte(int32_t((u >> (8 * i)) & 0xFF));
  }
  void Zero(int32_t count) { bytes.insert(bytes.end(), size_t(count), 0); }
  void Bytes8(const char (&field)[8]) { bytes.insert(bytes.end(), field, field + 8); }
  // Exactly `size` bytes: the text cut, then zero bytes.
  void Name(const std::string& text, int32_t size);
  int32_t Size() const { return int32_t(bytes.size()); }
  // Writes v at an offset already written.
  void PatchInt32(int32_t offset, int64_t v);
};

// A bounds-checked little-endian byte reader. A read past the end gives 0
// and sets `failed` with the section being read, so that the caller
// reports one message for the whole file.
class TSaveReader {
 public:
  TSaveReader(const uint8_t* data, int32_t size) : data_(data), size_(size) {}

  int32_t Byte();
  int32_t Int16();  // signed
  int32_t Int32();
  uint32_t UInt32() { return uint32_t(Int32()); }
  void Skip(int32_t count);
  // A zero-padded name of `size` bytes (the text up to the first zero).
  std::string Name(int32_t size);
  const uint8_t* Bytes(int32_t count);  // null when fewer are left
  int32_t Position() const { return pos_; }
  int32_t Left() const { return size_ - pos_; }
  bool Failed() const { return !error.empty(); }
  // Refuses the data: the first message wins.
  void Fail(const std::string& message) {
    if (error.empty()) error = message;
  }

  std::string section;  // named in the message of a read past the end
  std::string error;

 private:
  bool Need(int32_t count);
  const uint8_t* data_;
  int32_t size_;
  int32_t pos_ = 0;
};

// Movers and effects: each thinker class of the specials section registers
// its class byte, routine, record size and record routines at start-up, so
// that the archive needs none of their modules.
struct specialclass_t {
  int32_t tclass = -1;              // the class byte, 0..11
  thinkfunc_t function = nullptr;   // the thinker's routine
  int32_t size = 0;                 // bytes of its record, thinker header included
  // Writes exactly `size` bytes: the thinker header as three zero words
  // with the routine word 1 when the routine is set (0 in stasis), then
  // the fields, the sector as its index, a line as its index (-1 none).
  void (*write)(const thinker_t* thinker, TSaveWriter& out) = nullptr;
  // Reads one record of `size` bytes and links the new thinker back (its
  // sector's mover, its active table, P_AddThinker); refuses bad values
  // through in.Fail. Null when nothing was made.
  thinker_t* (*read)(TSaveReader& in) = nullptr;
  // A thinker without a routine that is still written (a ceiling in
  // stasis in the table of active ceilings).
  bool (*instasis)(const thinker_t* thinker) = nullptr;
  // Empties what the class keeps besides the ring (its table of active
  // movers) before a load brings the saved ones.
  void (*reset)() = nullptr;
};
void P_RegisterSpecialClass(const specialclass_t& c);
void P_UnregisterSpecialClass(int32_t tclass);
const specialclass_t* P_SpecialClassByNumber(int32_t tclass);
void P_ResetSpecialClasses();
// The registered class of a thinker of the ring, or null.
const specialclass_t* P_SpecialClassOf(const thinker_t* thinker);
// The class byte and record of a thinker that is not a map object, as the
// specials section writes them: -1 (and nothing written) for a thinker
// that no class takes.
int32_t P_ArchiveThinkerRecord(const thinker_t* thinker, std::vector<uint8_t>& out);

// Record sizes.
constexpr int32_t MOBJRECORDSIZE = 408;
constexpr int32_t PLAYERRECORDSIZE = 756;
constexpr int32_t CUSTOMPARAMRECORDSIZE = 76;

// Class bytes of the thinkers section and the end bytes of both thinker
// sections.
constexpr int32_t TC_END = 0;
constexpr int32_t TC_MOBJ = 1;
constexpr int32_t TC_ENDSPECIALS = 12;

// The saved-game version being read (206 while writing).
extern int32_t savegameversion;

// The sections. The readers rebuild the level over a freshly loaded copy
// of its map and give false, with the reason in `in`, when they refuse
// what they read; the game is then to be set up again.
void P_ArchivePlayers(TSaveWriter& out);
bool P_UnArchivePlayers(TSaveReader& in);
void P_ArchiveWorld(TSaveWriter& out);
bool P_UnArchiveWorld(TSaveReader& in);
void P_ArchiveThinkers(TSaveWriter& out);
bool P_UnArchiveThinkers(TSaveReader& in);
void P_ArchiveSpecials(TSaveWriter& out);
bool P_UnarchiveSpecials(TSaveReader& in);

// A block of bytes after its size (as the script sections write theirs).
void P_WriteSizedBlock(TSaveWriter& out, const std::vector<uint8_t>& block);
// The map and world variables: each store's block after its size.
void P_ArchiveGlobalVariables(TSaveWriter& out);

// The play state as the bytes of a digest: the game's skill, map, players
// in the game and level time; what the players, world, thinkers (custom
// parameters included), specials, variables and map scripts sections of a
// saved game keep; the play random streams. Left out is what the frames
// drawn write into these records (the automap's seen-line flag, the line
// mark of the OpenGL renderer's level set-up, the frame stamps, the
// interpolation's positions) and what only this machine shows (messages),
// so that two runs of the same play give the same bytes in either program,
// drawing or not.
void P_WritePlayState(TSaveWriter& out);
// Their CRC-32, and that folded to 16 bits (the high half xor the low half)
// for a check of the play state between the nodes of a network game.
uint32_t P_PlayStateChecksum();
uint16_t P_PlayStateDigest16();

// One record of a map object or a player, as the sections write them.
void P_WriteMobjRecord(const mobj_t& mo, TSaveWriter& out);
void P_WritePlayerRecord(const player_t& p, TSaveWriter& out);

// A pointer field read as a key, and the fix-up of a whole list: each
// field gets the first map object of the ring with its key (none when no
// object has it), in time linear in the ring and the list.
struct mobjkeyfixup_t {
  mobj_t** field;
  uint32_t key;
};
void P_ResolveMobjKeys(const std::vector<mobjkeyfixup_t>& fixups);

// Checks of indexes the mover records hold.
bool P_ValidSectorIndex(int32_t index);
bool P_ValidLineIndex(int32_t index);  // -1 (none) counts as valid
int32_t P_SectorIndex(const sector_t* sector);
int32_t P_LineIndex(const line_t* line);  // -1 for none
