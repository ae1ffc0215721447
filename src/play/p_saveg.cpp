/*
 * Turns the running level into saved-game bytes, rebuilds it from them, and feeds the same layouts
 * to a checksum of the play state. MobjRecord and PlayerRecord are templates run with a writer, a
 * digest writer or a reader, so both directions share one field order. Loading needs its sections
 * in order: players first, which starts the shared `pendingkeys` list; the world, whose heights
 * the map objects are fitted to; the thinkers, which empty the ring, give players their bodies and
 * resolve `pendingkeys`; then the specials, added to the refilled ring. The first failure stays in
 * the reader and stops later reads.
 */
#include "play/p_saveg.h"

#include <bit>
#include <cstring>
#include <new>
#include <unordered_map>

#include <zlib.h>

#include "Base/d_gamestate.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_rnd.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "actordef/p_customparams.h"
#include "actordef/psi_globals.h"
#include "play/d_player.h"
#include "play/p_3dfloors.h"
#include "play/p_hooks.h"
#include "play/p_level.h"
#include "play/p_levelinfo.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjlist.h"
#include "play/p_rendererhooks.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "play/p_water.h"

// --- byte streams -------------------------------------------------------------------

void TSaveWriter::Name(const std::string& text, int32_t size) {
  // A text of exactly `size` characters fills the field and leaves no zero byte after it, which is
  // why the reader's Name bounds its search. "FLAT1" in a field of 8 becomes five letters and
  // three zeros.
  for (int32_t i = 0; i < size; i++) Byte(i < int32_t(text.size()) ? uint8_t(text[size_t(i)]) : 0);
}

void TSaveWriter::PatchInt32(int32_t offset, int64_t v) {
  const uint32_t u = uint32_t(v);
  // The four bytes must already exist, so offset + 4 may not exceed Size(): the vector is indexed
  // here, not grown.
  for (int i = 0; i < 4; i++) bytes[size_t(offset + i)] = uint8_t((u >> (8 * i)) & 0xFF);
}

// Every read passes through here. Once a failure is recorded, whether by a short read or by a
// caller's Fail, this keeps answering false, so later reads return 0 or null and the position
// stands still. Callers may therefore read a run of fields and test Failed() once afterwards.
bool TSaveReader::Need(int32_t count) {
  if (Failed()) return false;
  // Comparing with what is left, instead of adding `count` to the position, cannot overflow for a
  // huge count. A negative count is refused too, so the position never moves backwards.
  if (count < 0 || count > size_ - pos_) {
    Fail("the file ends inside it");
    pos_ = size_;
    return false;
  }
  return true;
}

int32_t TSaveReader::Byte() {
  if (!Need(1)) return 0;
  return data_[pos_++];
}

int32_t TSaveReader::Int16() {
  if (!Need(2)) return 0;
  // The step through int16_t restores the sign: bytes FE FF make 0xFFFE, which becomes -2.
  const int32_t v = int16_t(uint16_t(data_[pos_] | (data_[pos_ + 1] << 8)));
  pos_ += 2;
  return v;
}

int32_t TSaveReader::Int32() {
  if (!Need(4)) return 0;
  // The bytes are joined in an unsigned word, so that a high bit in the fourth byte is not shifted
  // into the sign of an int.
  uint32_t u = 0;
  for (int i = 0; i < 4; i++) u |= uint32_t(data_[pos_ + i]) << (8 * i);
  pos_ += 4;
  return int32_t(u);
}

void TSaveReader::Skip(int32_t count) {
  if (Need(count)) pos_ += count;
}

std::string TSaveReader::Name(int32_t size) {
  const uint8_t* p = Bytes(size);
  if (!p) return "";
  const char* c = reinterpret_cast<const char*>(p);
  // strnlen stops at the field's end, because a name that fills all `size` bytes has no
  // terminating zero.
  return std::string(c, strnlen(c, size_t(size)));
}

const uint8_t* TSaveReader::Bytes(int32_t count) {
  if (!Need(count)) return nullptr;
  // The pointer looks into the caller's buffer, so it is good only as long as that buffer lives.
  // Nothing is copied.
  const uint8_t* p = data_ + pos_;
  pos_ += count;
  return p;
}

int32_t savegameversion = 206;

// --- the class table ------------------------------------------------------------------

namespace {

std::vector<specialclass_t>& SpecialClasses() {
  // Built on the first call, so a module that registers its class during static initialisation
  // finds the vector ready, whatever order the modules start in.
  static std::vector<specialclass_t> classes;
  return classes;
}

}  // namespace

void P_RegisterSpecialClass(const specialclass_t& c) {
  // A class byte appears once in the table: registering it again replaces the earlier entry in
  // place, so the lookup by number has a single answer.
  for (specialclass_t& have : SpecialClasses())
    if (have.tclass == c.tclass) {
      have = c;
      return;
    }
  SpecialClasses().push_back(c);
}

const specialclass_t* P_SpecialClassOf(const thinker_t* thinker) {
  for (const specialclass_t& c : SpecialClasses()) {
    // A thinker with a routine is matched by that routine alone. Only one without a routine is
    // offered to the `instasis` tests, and the first class that claims it wins. The result points
    // into the table's vector, so it must not be kept across a registration or removal.
    if (thinker->function != nullptr ? thinker->function == c.function
                                     : (c.instasis != nullptr && c.instasis(thinker)))
      return &c;
  }
  return nullptr;
}

void P_UnregisterSpecialClass(int32_t tclass) {
  std::vector<specialclass_t>& classes = SpecialClasses();
  for (size_t i = 0; i < classes.size(); i++)
    if (classes[i].tclass == tclass) {
      classes.erase(classes.begin() + std::ptrdiff_t(i));
      return;
    }
}

void P_ResetSpecialClasses() {
  for (const specialclass_t& c : SpecialClasses())
    if (c.reset) c.reset();
}

const specialclass_t* P_SpecialClassByNumber(int32_t tclass) {
  for (const specialclass_t& c : SpecialClasses())
    if (c.tclass == tclass) return &c;
  return nullptr;
}

int32_t P_ArchiveThinkerRecord(const thinker_t* thinker, std::vector<uint8_t>& out) {
  const specialclass_t* c = P_SpecialClassOf(thinker);
  if (!c || !c->write) return -1;
  // The record is built in a writer of its own and then appended, so `out` may already hold other
  // data. The class byte is returned and not put into `out`.
  TSaveWriter w;
  c->write(thinker, w);
  out.insert(out.end(), w.bytes.begin(), w.bytes.end());
  return c->tclass;
}

bool P_ValidSectorIndex(int32_t index) { return index >= 0 && index < numsectors; }
bool P_ValidLineIndex(int32_t index) { return index == -1 || (index >= 0 && index < numlines); }
int32_t P_SectorIndex(const sector_t* sector) { return sector ? int32_t(sector - sectors) : -1; }
// `effectline` counts as no line: it is compared by address before the subtraction, which gives an
// index only for elements of `lines`.
int32_t P_LineIndex(const line_t* line) { return line && line != &effectline ? int32_t(line - lines) : -1; }

// --- record layouts -------------------------------------------------------------------
//
// One routine per record describes its layout for both directions: the
// writer puts each field in turn, the reader takes it back.

namespace {

// The methods take non-const references only to match TRecordReader, so that one template serves
// both. None of them assigns to its argument.
class TRecordWriter {
 public:
  explicit TRecordWriter(TSaveWriter& out) : w(out) {}
  void Word(int32_t& v) { w.Int32(v); }
  void Word(uint32_t& v) { w.Int32(v); }
  void Short(int16_t& v) { w.Int16(v); }
  void Byte(uint8_t& v) { w.Byte(v); }
  void Byte(int8_t& v) { w.Byte(uint8_t(v)); }
  void Flag(bool& v) { w.Byte(v ? 1 : 0); }
  void Float(float& v) { w.Int32(int64_t(std::bit_cast<uint32_t>(v))); }
  void Pad(int32_t n) { w.Zero(n); }
  // Pointers the file does not keep.
  template <class T>
  void Null(T*&) { w.Int32(0); }
  // A null state and state 0 both become 0 in the file. Which of the two comes back is settled by
  // the flag that the reader's State takes.
  void State(state_t*& st, bool) { w.Int32(st ? int32_t(st - states) : 0); }
  // A pointer to an object already removed is saved as 0, since that object gets no record and its
  // key would find nothing on loading.
  void Key(mobj_t*& mo) { w.Int32(mo && !P_ThinkerIsRemoved(&mo->thinker) ? int64_t(mo->key) : 0); }
  // The number is shifted by one to leave 0 free for none: players[0] is written as 1.
  void Player(player_t*& p) { w.Int32(p ? int32_t(p - players) + 1 : 0); }
  // Only a mark that a list exists goes into the record. The entries themselves follow the record,
  // written by WriteThinkers and read by ReadMobj.
  void Params(mobjcustomparam_t*& list) { w.Int32(list ? 1 : 0); }
  void Command(ticcmd_t& cmd) {
    uint8_t bytes[TICCMD_SIZE];
    TicCmd_Write(cmd, bytes);
    w.bytes.insert(w.bytes.end(), bytes, bytes + TICCMD_SIZE);
    w.Zero(3);
  }
  // What this machine shows (a player's message, the frame interpolation's
  // count) is no play state: it differs between the machines of one
  // network game, so the file keeps zeros in its place.
  void Display(uint32_t&) { w.Int32(0); }
  void DisplayText(char*, int32_t size) { w.Zero(size); }
  // What the frames drawn write: the stamps of the frame counts and of
  // `validcount` (which the renderers move too), the positions the
  // interpolation keeps between tics. Kept in the file as they are.
  void Transient(int32_t& v) { w.Int32(v); }
  void Transient(uint32_t& v) { w.Int32(v); }
  // The object's cell of the block map and its place in the cell's list:
  // the load links it again, its cell following from its position.
  void Link(int32_t& v) { w.Int32(v); }
  TSaveWriter& w;
};

// The play-state digest's writer: the records as the file keeps them, less
// what the frames drawn write, which differs between the two programs, and
// between a run that draws and one that does not, on the same play, and
// less the links that a load makes anew.
class TDigestWriter : public TRecordWriter {
 public:
  using TRecordWriter::TRecordWriter;
  // These hide the base methods and do not override them. It works because the record templates
  // are instantiated with the digest type itself; through a TRecordWriter reference the fields
  // would be written again. Both overloads of Transient are needed, as one alone would hide the
  // base's pair and take the other type out of reach.
  void Transient(int32_t&) {}
  void Transient(uint32_t&) {}
  void Link(int32_t&) {}
};

// Mirrors TRecordWriter method by method. Each must consume exactly the bytes its counterpart
// writes, or every later field of the record is read from the wrong place.
class TRecordReader {
 public:
  TRecordReader(TSaveReader& in, std::vector<mobjkeyfixup_t>& fixups) : r(in), keys(fixups) {}
  void Word(int32_t& v) { v = r.Int32(); }
  void Word(uint32_t& v) { v = r.UInt32(); }
  void Short(int16_t& v) { v = int16_t(r.Int16()); }
  void Byte(uint8_t& v) { v = uint8_t(r.Byte()); }
  void Byte(int8_t& v) { v = int8_t(r.Byte()); }
  void Flag(bool& v) { v = r.Byte() != 0; }
  void Float(float& v) { v = std::bit_cast<float>(r.UInt32()); }
  void Pad(int32_t n) { r.Skip(n); }
  template <class T>
  void Null(T*& p) {
    r.Skip(4);
    p = nullptr;
  }
  // A state number outside the table refuses the record; with `zeronone`
  // state 0 stands for none.
  void State(state_t*& st, bool zeronone) {
    const int32_t n = r.Int32();
    st = nullptr;
    // After a failed read `n` is 0, which would otherwise pass as state 0, so the failure is
    // tested before the number is used.
    if (r.Failed() || (zeronone && n == 0)) return;
    if (n < 0 || n >= numstates)
      r.Fail(FormatText("state %d, the states are 0 to %d", n, numstates - 1));
    else
      st = &states[n];
  }
  void Key(mobj_t*& mo) {
    const uint32_t key = r.UInt32();
    mo = nullptr;
    // The address of the field is kept, not its value, because the object with this key may not
    // have been read yet. The structure holding the field must not move or be freed before
    // P_ResolveMobjKeys runs.
    if (key != 0) keys.push_back({&mo, key});
  }
  void Player(player_t*& p) {
    const int32_t n = r.Int32();
    p = nullptr;
    if (n == 0 || r.Failed()) return;
    // The number must name a player who takes part in this game. A 3 is accepted only when
    // playeringame[2] is set, and then gives &players[2].
    if (n < 1 || n > MAXPLAYERS || !playeringame[n - 1])
      r.Fail(FormatText("player %d, not a player in the game", n));
    else
      p = &players[n - 1];
  }
  void Params(mobjcustomparam_t*& list) {
    // Remembered for ReadMobj, which needs to know after the record whether parameter entries
    // follow.
    hasparams = r.Int32() != 0;
    list = nullptr;
  }
  void Command(ticcmd_t& cmd) {
    const uint8_t* p = r.Bytes(TICCMD_SIZE);
    cmd = p ? TicCmd_Read(p) : ticcmd_t();
    r.Skip(3);
  }
  // A loaded game starts with nothing shown, whatever older files kept.
  void Display(uint32_t& v) {
    r.Skip(4);
    v = 0;
  }
  void DisplayText(char* text, int32_t size) {
    r.Skip(size);
    std::memset(text, 0, size_t(size));
  }
  void Transient(int32_t& v) { v = r.Int32(); }
  void Transient(uint32_t& v) { v = r.UInt32(); }
  void Link(int32_t& v) { v = r.Int32(); }
  TSaveReader& r;
  std::vector<mobjkeyfixup_t>& keys;
  bool hasparams = false;
};

template <class IO>
void ThinkerHeader(IO& io) {
  // Three words of four bytes stand for the thinker's links and routine. They are zero in the file
  // and skipped on reading; ReadMobj sets the routine and P_AddThinker links the object.
  io.Pad(12);
}

template <class IO>
void MobjRecord(IO& io, mobj_t& m) {
  // The order and width of these calls are the file format. Adding, removing or moving one shifts
  // all that follows, for old files as well, and changes the size given by MOBJRECORDSIZE.
  // Pointers passed to Null come back as null and are set again by ReadMobj where they are needed.
  ThinkerHeader(io);
  io.Word(m.x), io.Word(m.y), io.Word(m.z);
  io.Null(m.snext), io.Null(m.sprev);
  io.Word(m.angle), io.Word(m.lookangle);
  io.Word(m.sprite), io.Word(m.frame), io.Link(m.blocknum), io.Link(m.blockslot);
  io.Null(m.subsector);
  io.Word(m.floorz), io.Word(m.ceilingz), io.Word(m.radius), io.Word(m.height);
  io.Word(m.momx), io.Word(m.momy), io.Word(m.momz);
  io.Word(m.oldx), io.Word(m.oldy), io.Word(m.oldz);
  io.Word(m.movedx), io.Word(m.movedy), io.Word(m.movedz), io.Word(m.movedxy), io.Word(m.movedxyz);
  io.Transient(m.prevstatestamp), io.Word(m.type);
  io.Null(m.info);
  io.Word(m.tics);
  io.State(m.state, false), io.State(m.prevstate, false);
  io.Word(m.flags), io.Word(m.flags_ex), io.Word(m.flags2_ex);
  // One byte and three of padding make four, so the words after it stay on multiples of four
  // within the record.
  io.Byte(m.renderstyle), io.Pad(3);
  io.Word(m.alpha), io.Word(m.bob), io.Word(m.health), io.Word(m.movedir), io.Word(m.movecount);
  io.Key(m.target);
  io.Word(m.reactiontime), io.Word(m.threshold);
  io.Player(m.player);
  io.Word(m.lastlook);
  // Five shorts take 10 bytes, and the two of padding round them up to 12.
  io.Short(m.spawnpoint.x), io.Short(m.spawnpoint.y), io.Short(m.spawnpoint.angle), io.Short(m.spawnpoint.type),
      io.Short(m.spawnpoint.options), io.Pad(2);
  io.Key(m.tracer);
  io.Word(m.fastchasetics), io.Word(m.friction), io.Word(m.movefactor);
  io.Null(m.touching_sectorlist);
  io.Params(m.customparams);
  io.Word(m.key), io.Word(m.floorclip);
  io.Transient(m.prevx), io.Transient(m.prevy), io.Transient(m.prevz), io.Transient(m.prevangle);
  io.Transient(m.curx), io.Transient(m.cury), io.Transient(m.curz), io.Transient(m.curangle);
  io.Display(m.intrplcount), io.Word(m.customdropitem), io.Transient(m.lightstamp);
  io.Word(m.scale), io.Word(m.pushfactor), io.Word(m.gravity);
  io.Word(m.flags3_ex), io.Word(m.flags4_ex), io.Transient(m.renderstamp), io.Word(m.mass);
  for (int32_t& a : m.args) io.Word(a);
  io.Word(m.special);
  io.Key(m.master);
  io.Word(m.reserved[0]), io.Word(m.reserved[1]);
  io.Word(m.WeaveIndexXY), io.Word(m.WeaveIndexZ), io.Word(m.painchance);
  io.Word(m.friendtics), io.Word(m.friendstamp), io.Word(m.spawntime);
  for (int32_t& s : m.soundorigin) io.Word(s);
  io.Word(m.thinkendx), io.Word(m.thinkendy), io.Word(m.thinkendz);
  io.Word(m.spritedx), io.Word(m.spritedy);
}

template <class IO>
void PlayerRecord(IO& io, player_t& p) {
  // The body is not kept here. It comes back from the other side: the map object's record holds
  // the player's number, and ReadMobj sets the player's `mo` from it.
  io.Null(p.mo);
  io.Byte(p.playerstate), io.Pad(3);
  io.Word(p.viewz), io.Word(p.viewheight), io.Word(p.deltaviewheight), io.Word(p.bob), io.Word(p.lookdir);
  io.Byte(p.centerview), io.Byte(p.lookdir2), io.Pad(2);
  io.Word(p.oldlook2);
  io.Byte(p.centerview2), io.Pad(3);
  io.Word(p.reserved1), io.Word(p.reserved2), io.Word(p.lastongroundtic), io.Word(p.lastforcedcrouchtic);
  io.Word(p.crouchheight), io.Word(p.flyheight), io.Word(p.health), io.Word(p.armorpoints), io.Word(p.armortype);
  for (int32_t& v : p.powers) io.Word(v);
  for (bool& c : p.cards) io.Flag(c);
  io.Pad(2);
  for (int32_t& f : p.frags) io.Word(f);
  io.Byte(p.readyweapon), io.Byte(p.pendingweapon), io.Pad(2);
  for (int32_t& w : p.weaponowned) io.Word(w);
  for (int32_t& a : p.ammo) io.Word(a);
  for (int32_t& a : p.maxammo) io.Word(a);
  io.Byte(p.attackdown), io.Byte(p.usedown), io.Pad(2);
  io.Word(p.cheats), io.Word(p.refire), io.Word(p.killcount), io.Word(p.itemcount), io.Word(p.secretcount);
  io.DisplayText(p.message, int32_t(sizeof(p.message)));
  io.Word(p.damagecount), io.Word(p.bonuscount);
  io.Null(p.attacker);
  io.Word(p.extralight), io.Word(p.fixedcolormap), io.Word(p.colormap);
  // State 0 is read as no state here, unlike the states of a map object, where 0 gives the first
  // entry of the table.
  for (psprite_t& ps : p.psprites) io.State(ps.state, true), io.Word(ps.tics), io.Word(ps.sx), io.Word(ps.sy);
  io.Byte(p.didsecret), io.Pad(3);
  io.Word(p.deathx), io.Word(p.deathy), io.Word(p.reserved3[0]), io.Word(p.reserved3[1]);
  io.Word(p.lastbreathtic), io.Word(p.hardbreathtics), io.Word(p.facex), io.Word(p.facey), io.Word(p.facetics);
  io.Word(p.jumptics), io.Word(p.viewbob), io.Word(p.slopetics), io.Word(p.oldviewz), io.Word(p.teleporttics);
  io.Word(p.quaketics), io.Word(p.lookdir16);
  io.Command(p.cmd);
  io.Word(p.nextlandsound), io.Word(p.quakeintensity);
  io.Key(p.aimtarget);
  io.Word(p.aimtargettime);
  for (int32_t& v : p.jetsoundorigin.reserved) io.Word(v);
  io.Word(p.jetsoundorigin.x), io.Word(p.jetsoundorigin.y), io.Word(p.jetsoundorigin.z);
  io.Word(p.jetsoundend), io.Word(p.underwatertics), io.Word(p.poisoned), io.Word(p.surfacetic);
  io.Word(p.flylookmomz);
  io.Byte(p.lastweapon), io.Pad(3);
  io.Word(p.pendingdoorline), io.Word(p.pendingdoortype);
  io.Byte(p.pendingdoorreuse), io.Pad(3);
}

}  // namespace

// --- sections ---------------------------------------------------------------------------

namespace {

// Pointers read as keys, resolved when the thinkers section ends.
std::vector<mobjkeyfixup_t> pendingkeys;

std::string FlatName(int32_t flat) { return rendererhooks.R_FlatNameForNum(flat); }

std::string TextureName(int32_t texture) {
  char name[8];
  rendererhooks.R_TextureNameForNum(texture, name);
  // The hook is given 8 bytes, which a full-length name fills without a zero, so the length is
  // bounded.
  return std::string(name, strnlen(name, 8));
}

// A side's texture from its name: a texture, else a custom colormap (stored
// as the complement of its index), else none.
int16_t TextureFromName(const std::string& name) {
  const int32_t t = rendererhooks.R_CheckTextureNumForName(name);
  if (t >= 0) return int16_t(t);
  const int32_t colormap = rendererhooks.R_CustomColormapForName(name);
  // The complement makes every colormap negative and keeps index 0 apart from texture 0: 0 becomes
  // -1, and 2 becomes -3.
  if (colormap >= 0) return int16_t(~colormap);
  return int16_t(rendererhooks.R_SafeTextureNumForName(name));
}

int16_t FlatFromName(TSaveReader& in, const std::string& name) {
  const int32_t flat = rendererhooks.R_CheckFlatNumForName(name);
  // An unknown flat refuses the whole section, whereas an unknown wall texture falls back to a
  // substitute in TextureFromName. Flat 0 is returned so that the sector still holds a usable
  // number.
  if (flat < 0) in.Fail(FormatText("flat \"%s\", not in the loaded files", name));
  return int16_t(flat < 0 ? 0 : flat);
}

// Removes every thinker of the ring: map objects leave the map without
// queueing an item respawn, the rest are freed.
void ClearThinkers() {
  // The ring is copied before anything is removed, because freeing a thinker destroys the link the
  // walk would follow next. All map objects are taken off the map before the first block is freed,
  // so their removal still finds the other thinkers in memory.
  std::vector<thinker_t*> all;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) all.push_back(t);
  for (thinker_t* t : all) {
    if (t->function == thinkfunc_t(P_MobjThinker)) A_RemoveSelf(t, nullptr);
  }
  for (thinker_t* t : all) Z_Free(t);
  // The ring's head still points to freed blocks until this call, and the classes' own tables may
  // do so until they are reset below.
  P_InitThinkers();
  P_ClearItemRespawnQueue();
  P_ResetSpecialClasses();
}

}  // namespace

void P_ArchivePlayers(TSaveWriter& out) {
  for (int i = 0; i < MAXPLAYERS; i++) {
    // No mark is written for a player who is not in the game, so the reader must have the same
    // `playeringame` values set before it starts.
    if (!playeringame[i]) continue;
    TRecordWriter io(out);
    PlayerRecord(io, players[i]);
  }
}

bool P_UnArchivePlayers(TSaveReader& in) {
  in.section = "players";
  pendingkeys.clear();
  if (savegameversion < 206) {
    in.Fail(FormatText("version %d, which this program cannot read", savegameversion));
    return false;
  }
  for (int i = 0; i < MAXPLAYERS && !in.Failed(); i++) {
    if (!playeringame[i]) continue;
    player_t& p = players[i];
    TRecordReader io(in, pendingkeys);
    PlayerRecord(io, p);
    if (in.Failed()) break;
    // Values outside their range are refused here because the layout routine takes any byte.
    // `pendingweapon` alone has one more legal value, wp_nochange, for no change under way.
    if (p.playerstate > PST_REBORN) in.Fail(FormatText("player state %d", p.playerstate));
    if (p.readyweapon >= NUMWEAPONS) in.Fail(FormatText("ready weapon %d", p.readyweapon));
    if (p.pendingweapon >= NUMWEAPONS && p.pendingweapon != wp_nochange)
      in.Fail(FormatText("pending weapon %d", p.pendingweapon));
    if (p.lastweapon >= NUMWEAPONS) in.Fail(FormatText("last weapon %d", p.lastweapon));
    // Every body is cleared before the thinkers are read, which lets P_UnArchiveThinkers tell a
    // player whose map object was missing from the file.
    p.mo = nullptr;
    p.message[0] = 0;
    p.attacker = nullptr;
  }
  return !in.Failed();
}

namespace {

// The world section; for the digest without the marks the renderers put
// on lines: the automap's seen-line flag and the line flag of the OpenGL
// renderer's level set-up.
void WriteWorld(TSaveWriter& out, bool digest) {
  const levelinfo_t* info = P_CurrentLevelInfo();
  out.Bytes8(info->musname);
  out.Bytes8(info->secondname);
  for (int32_t i = 0; i < numsectors; i++) {
    const sector_t& s = sectors[i];
    out.Int32(s.floorheight);
    out.Int32(s.ceilingheight);
    out.Name(FlatName(s.floorpic), 8);
    out.Name(FlatName(s.ceilingpic), 8);
    out.Int16(s.lightlevel);
    out.Int16(s.special);
    out.Int16(s.tag);
    for (fixed_t v : {s.floor_xoffs, s.floor_yoffs, s.ceiling_xoffs, s.ceiling_yoffs}) out.Int32(v);
    // The casts bring signed and unsigned fields to one type for the list. Int32 keeps the low 32
    // bits, so -1 is written as FFFFFFFF and read back as -1.
    for (int64_t v : {int64_t(s.flags), int64_t(s.flags2), int64_t(s.midsec), int64_t(s.midline), int64_t(s.gravity)})
      out.Int32(v);
    for (int64_t v : {int64_t(s.floorangle), int64_t(s.flooranglex), int64_t(s.floorangley), int64_t(s.ceilingangle),
                      int64_t(s.ceilinganglex), int64_t(s.ceilingangley)})
      out.Int32(v);
    for (const slopeplane_t* pl : {&s.floorplane, &s.ceilingplane})
      for (float f : {pl->a, pl->b, pl->d, pl->ic}) out.Int32(int64_t(std::bit_cast<uint32_t>(f)));
    out.Int32(s.numaffectees);
    for (int32_t a = 0; a < s.numaffectees; a++) out.Int32(s.affectees[a]);
  }
  for (int32_t i = 0; i < numlines; i++) {
    const line_t& l = lines[i];
    out.Int16(digest ? l.flags & ~ML_MAPPED : l.flags);
    out.Int16(l.special);
    out.Int16(l.tag);
    out.Int32(digest ? l.renderflags & ~RF_RENDERERMARK : l.renderflags);
    for (int32_t side : l.sidenum) {
      // A line without a second side writes nothing for it and leaves no mark. The reader skips
      // the same sides only because the freshly loaded map has the same `sidenum` values.
      if (side == -1) continue;
      const side_t& sd = sides[side];
      out.Int32(sd.textureoffset);
      out.Int32(sd.rowoffset);
      out.Name(TextureName(sd.toptexture), 8);
      out.Name(TextureName(sd.bottomtexture), 8);
      out.Name(TextureName(sd.midtexture), 8);
    }
  }
}

}  // namespace

void P_ArchiveWorld(TSaveWriter& out) { WriteWorld(out, false); }

bool P_UnArchiveWorld(TSaveReader& in) {
  in.section = "world";
  levelinfo_t* info = P_CurrentLevelInfo();
  for (char* name : {info->musname, info->secondname}) {
    // At the end of the data this gives null, and the name the level already has is left alone.
    const uint8_t* bytes = in.Bytes(8);
    if (bytes) std::memcpy(name, bytes, 8);
  }
  for (int32_t i = 0; i < numsectors && !in.Failed(); i++) {
    sector_t& s = sectors[i];
    s.floorheight = in.Int32();
    s.ceilingheight = in.Int32();
    s.floorpic = FlatFromName(in, in.Name(8));
    s.ceilingpic = FlatFromName(in, in.Name(8));
    s.lightlevel = int16_t(in.Int16());
    s.special = int16_t(in.Int16());
    s.tag = int16_t(in.Int16());
    s.floor_xoffs = in.Int32();
    s.floor_yoffs = in.Int32();
    s.ceiling_xoffs = in.Int32();
    s.ceiling_yoffs = in.Int32();
    s.flags = in.UInt32();
    s.flags2 = in.UInt32();
    s.midsec = in.Int32();
    s.midline = in.Int32();
    s.gravity = in.Int32();
    s.floorangle = in.UInt32();
    s.flooranglex = in.Int32();
    s.floorangley = in.Int32();
    s.ceilingangle = in.UInt32();
    s.ceilinganglex = in.Int32();
    s.ceilingangley = in.Int32();
    for (slopeplane_t* pl : {&s.floorplane, &s.ceilingplane})
      for (float* f : {&pl->a, &pl->b, &pl->d, &pl->ic}) *f = std::bit_cast<float>(in.UInt32());
    if (s.midsec != -1 && !P_ValidSectorIndex(s.midsec))
      in.Fail(FormatText("sector %d: middle sector %d, the sectors are 0 to %d", i, s.midsec, numsectors - 1));
    if (s.midline != -1 && !P_ValidLineIndex(s.midline))
      in.Fail(FormatText("sector %d: middle line %d, the lines are 0 to %d", i, s.midline, numlines - 1));
    const int32_t count = in.Int32();
    // The count is tested before it sizes an allocation. With 10 bytes left at most 2 indexes can
    // follow, so a count of 3 is refused without asking for memory.
    if (count < 0 || count > numsectors || count > in.Left() / 4) {
      in.Fail(FormatText("sector %d: %d affectees", i, count));
      break;
    }
    s.numaffectees = count;
    s.affectees = count > 0 ? static_cast<int32_t*>(Z_Malloc(count * 4, ZT_LEVEL, nullptr)) : nullptr;
    for (int32_t a = 0; a < count; a++) {
      s.affectees[a] = in.Int32();
      if (!P_ValidSectorIndex(s.affectees[a])) {
        in.Fail(FormatText("sector %d: affectee %d", i, s.affectees[a]));
        // The section is already refused, but the list keeps a valid index, the sector itself, in
        // place of the bad one.
        s.affectees[a] = i;
      }
    }
    // Movers attach themselves again when the specials section is read, so this section has to
    // come before that one or it would cut their links.
    s.floordata = s.ceilingdata = s.lightingdata = nullptr;
    s.soundtarget = nullptr;
    s.reserved[0] = 0;
    s.number = i;
  }
  for (int32_t i = 0; i < numlines && !in.Failed(); i++) {
    line_t& l = lines[i];
    // Int16 returns a signed value. The cast keeps the top bit from spreading: bytes 00 80 give
    // 0x8000, not 0xFFFF8000.
    l.flags = uint16_t(in.Int16());
    l.special = int16_t(in.Int16());
    l.tag = int16_t(in.Int16());
    l.renderflags = in.UInt32();
    for (int32_t side : l.sidenum) {
      if (side == -1) continue;
      side_t& sd = sides[side];
      sd.textureoffset = in.Int32();
      sd.rowoffset = in.Int32();
      // Separate declarators are evaluated from left to right, which the file's order of top,
      // bottom, middle relies on. As arguments of a single call the three reads could happen in
      // any order.
      const std::string top = in.Name(8), bottom = in.Name(8), middle = in.Name(8);
      // This leaves only the loop over the two sides. The outer loop then ends through its own
      // test of Failed().
      if (in.Failed()) break;
      sd.toptexture = TextureFromName(top);
      sd.bottomtexture = TextureFromName(bottom);
      sd.midtexture = TextureFromName(middle);
    }
  }
  // The saved tags replace the level's.
  P_InvalidateTagIndex();
  return !in.Failed();
}

namespace {

template <class IO>
void WriteThinkers(TSaveWriter& out) {
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    // Only objects whose routine is still P_MobjThinker are written, so objects marked as removed
    // drop out here.
    if (t->function != thinkfunc_t(P_MobjThinker)) continue;
    mobj_t& mo = *reinterpret_cast<mobj_t*>(t);
    out.Byte(TC_MOBJ);
    IO io(out);
    MobjRecord(io, mo);
    for (const mobjcustomparam_t* c = mo.customparams; c; c = c->next) {
      const std::string name = c->name.str();
      // Each entry takes 1 byte of length, 67 of name, 4 of value and 4 telling whether another
      // follows, 76 in all, which is CUSTOMPARAMRECORDSIZE.
      out.Byte(int32_t(name.size()));
      out.Name(name, 67);
      out.Int32(c->value);
      out.Int32(c->next ? 1 : 0);
    }
  }
  out.Byte(TC_END);
}

}  // namespace

void P_ArchiveThinkers(TSaveWriter& out) { WriteThinkers<TRecordWriter>(out); }

namespace {

// Reads one map object; null when the record is refused.
mobj_t* ReadMobj(TSaveReader& in) {
  mobj_t* mo = new (Z_Malloc(int32_t(sizeof(mobj_t)), ZT_LEVEL, nullptr)) mobj_t();
  TRecordReader io(in, pendingkeys);
  MobjRecord(io, *mo);
  if (in.Failed()) return nullptr;
  // Tested before the type is used as an index into `mobjinfo` further down.
  if (mo->type < 0 || mo->type >= nummobjtypes) {
    in.Fail(FormatText("map object type %d, the types are 0 to %d", mo->type, nummobjtypes - 1));
    return nullptr;
  }
  if (mo->movedir < 0 || mo->movedir > 8) {
    in.Fail(FormatText("walking direction %d", mo->movedir));
    return nullptr;
  }
  // The parameters follow the record, in list order.
  std::vector<std::pair<std::string, int32_t>> params;
  // The first entry is announced by the flag in the record and each later one by the last word of
  // the entry before it. Entries are only collected here and set on the object once the whole list
  // has been read, so a refused list sets none.
  for (bool more = io.hasparams; more && !in.Failed();) {
    const int32_t length = in.Byte();
    const std::string text = in.Name(67);
    const int32_t value = in.Int32();
    more = in.Int32() != 0;
    if (length > 67) in.Fail(FormatText("custom parameter name of %d characters", length));
    params.emplace_back(text.substr(0, size_t(length)), value);
  }
  if (in.Failed()) return nullptr;
  for (auto it = params.rbegin(); it != params.rend(); ++it) P_SetMobjCustomParam(mo, it->first, it->second);

  // The stamps in the file belong to the frame counts of the run that saved it and mean nothing to
  // this one.
  mo->prevstatestamp = mo->lightstamp = mo->renderstamp = 0;
  P_NoteMobjKey(mo);
  mo->info = &mobjinfo[mo->type];
  mo->touching_sectorlist = nullptr;
  // The saved cell and slot refer to block lists that are gone. They are cleared before
  // P_SetThingPosition, which links the object from its position.
  mo->blocknum = mo->blockslot = -1;
  if (mo->player) mo->player->mo = mo;
  P_SetThingPosition(mo);
  const sector_t* sec = mo->subsector ? mo->subsector->sector : nullptr;
  if (sec) {
    // The heights in the file are replaced by ones taken from the sector, so the world section
    // must already be in place.
    mo->floorz = P_3dFloorHeightInSector(sec, mo->x, mo->y, mo->z);
    mo->ceilingz = P_3dCeilingHeightInSector(sec, mo->x, mo->y, mo->z);
  }
  P_AdjustSwimming(mo);
  // The routine has to be set by hand, because the header in the file is zeros. Without it the
  // ring walks here would not recognise the thinker as a map object.
  mo->thinker.function = thinkfunc_t(P_MobjThinker);
  P_AddThinker(&mo->thinker);
  return mo;
}

}  // namespace

bool P_UnArchiveThinkers(TSaveReader& in) {
  in.section = "thinkers";
  ClearThinkers();
  std::vector<mobj_t*> renew;
  for (;;) {
    const int32_t tclass = in.Byte();
    if (in.Failed()) return false;
    if (tclass == TC_END) break;
    if (tclass != TC_MOBJ) {
      in.Fail(FormatText("class %d", tclass));
      return false;
    }
    mobj_t* mo = ReadMobj(in);
    if (!mo) return false;
    // Key 0 is what the pointer fields use for no object, so an object carrying it could never be
    // pointed to.
    if (mo->key < 1) renew.push_back(mo);
  }
  // Objects saved without a key get theirs once the key counter is past
  // every key of the file.
  for (mobj_t* mo : renew) {
    if (mobjlist) mobjlist->Remove(mo);
    // The object is taken out of `mobjlist` before its key changes and put back afterwards, so the
    // list never holds it while the key is being replaced.
    mo->key = P_GenerateMobjKey();
    if (mobjlist) mobjlist->Add(mo);
  }
  for (int i = 0; i < MAXPLAYERS; i++)
    if (playeringame[i] && !players[i].mo) {
      in.Fail(FormatText("player %d has no body", i + 1));
      return false;
    }
  // The pointers of the map objects and the players' aim targets.
  P_ResolveMobjKeys(pendingkeys);
  pendingkeys.clear();
  return true;
}


void P_ArchiveSpecials(TSaveWriter& out) {
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    if (t->function == thinkfunc_t(P_MobjThinker) || t->function == P_RemovedThinker) continue;
    const specialclass_t* c = P_SpecialClassOf(t);
    // A thinker that no class claims, or whose class has no writer, is left out, so it will not
    // exist after a load.
    if (!c || !c->write) continue;
    out.Byte(c->tclass);
    const int32_t start = out.Size();
    c->write(t, out);
    // A record of the wrong size would shift everything after it.
    if (out.Size() - start != c->size)
      I_Error("P_ArchiveSpecials(): Class %d wrote %d bytes, its record has %d", c->tclass, out.Size() - start,
              c->size);
  }
  out.Byte(TC_ENDSPECIALS);
}

bool P_UnarchiveSpecials(TSaveReader& in) {
  in.section = "specials";
  for (;;) {
    const int32_t tclass = in.Byte();
    if (in.Failed()) return false;
    if (tclass == TC_ENDSPECIALS) return true;
    const specialclass_t* c = P_SpecialClassByNumber(tclass);
    if (!c || !c->read) {
      in.Fail(FormatText("class %d", tclass));
      return false;
    }
    // Checked before the class's reader runs, so that it has its whole record to read from.
    if (in.Left() < c->size) {
      in.Fail(FormatText("class %d record of %d bytes with %d left", tclass, c->size, in.Left()));
      return false;
    }
    const int32_t start = in.Position();
    c->read(in);
    if (in.Failed()) return false;
    // A reader may stop early: if it took 36 bytes of a 40-byte record, the last 4 are skipped.
    // One that read too far yields a negative count, which Skip refuses, and the loop ends at its
    // next test of Failed().
    if (in.Position() - start != c->size) in.Skip(c->size - (in.Position() - start));
  }
}

void P_ResolveMobjKeys(const std::vector<mobjkeyfixup_t>& fixups) {
  // The first object of the ring with a key, as a search of the ring from
  // its start would find it.
  std::unordered_map<uint32_t, mobj_t*> bykey;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == thinkfunc_t(P_MobjThinker)) {
      mobj_t* mo = reinterpret_cast<mobj_t*>(t);
      // emplace leaves an existing entry alone, so of two objects with key 7 the one earlier in
      // the ring is found.
      bykey.emplace(mo->key, mo);
    }
  for (const mobjkeyfixup_t& f : fixups) {
    auto it = bykey.find(f.key);
    *f.field = it == bykey.end() ? nullptr : it->second;
  }
}

void P_WriteMobjRecord(const mobj_t& mo, TSaveWriter& out) {
  TRecordWriter io(out);
  // The const_cast is needed only because the shared layout takes references a reader can assign
  // to; this writer leaves the object unchanged. Custom parameters appear as the flag alone,
  // without their entries.
  MobjRecord(io, const_cast<mobj_t&>(mo));
}

void P_WritePlayerRecord(const player_t& p, TSaveWriter& out) {
  TRecordWriter io(out);
  PlayerRecord(io, const_cast<player_t&>(p));
}

void P_WriteSizedBlock(TSaveWriter& out, const std::vector<uint8_t>& block) {
  // An empty block still writes its size, four zero bytes, so that a block is always present at
  // its place.
  out.Int32(int32_t(block.size()));
  out.bytes.insert(out.bytes.end(), block.begin(), block.end());
}

void P_ArchiveGlobalVariables(TSaveWriter& out) {
  for (TGlobalVariablesList* store : {&PS_MapVariables(), &PS_WorldVariables()})
    P_WriteSizedBlock(out, store->SaveToBytes());
}

void P_WritePlayState(TSaveWriter& out) {
  out.Byte(gameskill);
  out.Byte(gameepisode);
  out.Byte(gamemap);
  // One byte per player slot comes first, so that states with different players in the game differ
  // even before the records, which exist only for those taking part.
  for (int i = 0; i < MAXPLAYERS; i++) out.Byte(playeringame[i] ? 1 : 0);
  out.Int32(leveltime);
  for (int i = 0; i < MAXPLAYERS; i++) {
    if (!playeringame[i]) continue;
    TDigestWriter io(out);
    PlayerRecord(io, players[i]);
  }
  WriteWorld(out, true);
  WriteThinkers<TDigestWriter>(out);
  P_ArchiveSpecials(out);
  P_ArchiveGlobalVariables(out);
  // Without a script hook an empty block is written, which keeps the random indexes after it in
  // their place.
  P_WriteSizedBlock(out, playhooks.scriptstate ? playhooks.scriptstate() : std::vector<uint8_t>());
  // The play random streams; the miscellaneous one moves with what this
  // machine plays and shows.
  out.Int32(prndindex);
  out.Int32(prndindex2);
}

uint32_t P_PlayStateChecksum() {
  TSaveWriter out;
  P_WritePlayState(out);
  // The inner call with Z_NULL returns zlib's starting value, and the outer one runs over the
  // bytes.
  return uint32_t(crc32(crc32(0L, Z_NULL, 0), out.bytes.data(), uInt(out.bytes.size())));
}

uint16_t P_PlayStateDigest16() {
  const uint32_t crc = P_PlayStateChecksum();
  // Both halves count in the result: 0x12345678 folds to 0x1234 xor 0x5678, which is 0x444C.
  return uint16_t((crc >> 16) ^ (crc & 0xFFFF));
}
