// The plane movers of the specials section of saved games: ceilings,
// doors, floors, platforms and elevators, each record in its saved layout
// (thinker header, then the fields, the sector as its index and a door's
// line as its index), registered with the archive's class table.
#include "play/p_savemovers.h"

#include <algorithm>

#include "Base/d_pelkor_text.h"
#include "Base/z_zone.h"
#include "play/p_level.h"
#include "play/p_saveg.h"
#include "play/p_spec.h"
#include "play/p_tick.h"

// The thinker header: two link words of 0, then 1 for a running mover and
// 0 for one in stasis.
void P_WriteThinkerHeader(const thinker_t* t, TSaveWriter& out) {
  out.Int32(0);
  out.Int32(0);
  out.Int32(t->function ? 1 : 0);
}

// Returns whether the mover was running. The two link words are skipped because the readers below
// link the new block themselves through P_AddThinker. ReadCeiling and ReadPlat use the result; the
// door, floor and elevator readers drop it and call this just to get past the header.
bool P_ReadThinkerHeader(TSaveReader& in) {
  in.Skip(8);
  return in.Int32() != 0;
}

// The sector of a record, refusing an index outside the map.
sector_t* P_ReadRecordSector(TSaveReader& in) {
  const int32_t index = in.Int32();
  // A read that has already failed stops here, so its value is not judged as an index and the
  // first error stays the reported one.
  if (in.Failed()) return nullptr;
  if (!P_ValidSectorIndex(index)) {
    in.Fail(FormatText("mover sector %d, the sectors are 0 to %d", index, numsectors - 1));
    return nullptr;
  }
  return &sectors[index];
}

namespace {

// The zeros after a lone byte fill it up to four bytes, so the words after it stay aligned. Header
// 12, type 4, sector 4, four heights and speeds 16, crush 4, two words 8, two shorts 4 and two
// words 8 make the 60 bytes registered for class 0. A field added here has to be added to
// ReadCeiling in the same place and to that size.
void WriteCeiling(const thinker_t* t, TSaveWriter& out) {
  const ceiling_t& c = *reinterpret_cast<const ceiling_t*>(t);
  P_WriteThinkerHeader(t, out);
  out.Byte(c.type), out.Zero(3);
  out.Int32(P_SectorIndex(c.sector));
  out.Int32(c.bottomheight), out.Int32(c.topheight), out.Int32(c.speed), out.Int32(c.oldspeed);
  out.Byte(c.crush), out.Zero(3);
  out.Int32(c.direction), out.Int32(c.newspecial);
  out.Int16(c.special2), out.Int16(c.texture);
  out.Int32(c.tag), out.Int32(c.olddirection);
}

thinker_t* ReadCeiling(TSaveReader& in) {
  const bool running = P_ReadThinkerHeader(in);
  // The fields go into a local first, so a record that fails leaves no zone block, no thinker and
  // no sector link behind.
  ceiling_t c;
  c.type = uint8_t(in.Byte()), in.Skip(3);
  c.sector = P_ReadRecordSector(in);
  c.bottomheight = in.Int32(), c.topheight = in.Int32(), c.speed = in.Int32(), c.oldspeed = in.Int32();
  c.crush = uint8_t(in.Byte()), in.Skip(3);
  c.direction = in.Int32(), c.newspecial = in.Int32();
  c.special2 = int16_t(in.Int16()), c.texture = int16_t(in.Int16());
  c.tag = in.Int32(), c.olddirection = in.Int32();
  // One test after the last field covers the reads and the sector alike: P_ReadRecordSector gives
  // nullptr just when the reader has failed, so the sector can be followed below without another
  // check.
  if (in.Failed()) return nullptr;
  ceiling_t* n = P_NewRecord<ceiling_t>();
  *n = c;
  // The copy above also overwrote the thinker part of the block, so the routine has to be set
  // after it. A ceiling in stasis gets no routine but still becomes a thinker.
  n->thinker.function = running ? T_MoveCeiling : nullptr;
  n->sector->ceilingdata = n;
  P_AddThinker(&n->thinker);
  // Running and halted ceilings both go back on the active list; CeilingInStasis looks there for a
  // ceiling whose routine is gone.
  P_AddActiveCeiling(n);
  return &n->thinker;
}

void WriteDoor(const thinker_t* t, TSaveWriter& out) {
  const vldoor_t& d = *reinterpret_cast<const vldoor_t*>(t);
  P_WriteThinkerHeader(t, out);
  out.Byte(d.type), out.Zero(3);
  out.Int32(P_SectorIndex(d.sector));
  out.Int32(P_LineIndex(d.line));
  out.Int32(d.topheight), out.Int32(d.speed), out.Int32(d.direction), out.Int32(d.topwait), out.Int32(d.topcountdown);
}

thinker_t* ReadDoor(TSaveReader& in) {
  P_ReadThinkerHeader(in);
  vldoor_t d;
  d.type = uint8_t(in.Byte()), in.Skip(3);
  d.sector = P_ReadRecordSector(in);
  const int32_t line = in.Int32();
  d.topheight = in.Int32(), d.speed = in.Int32(), d.direction = in.Int32(), d.topwait = in.Int32();
  d.topcountdown = in.Int32();
  if (in.Failed()) return nullptr;
  // Checked after in.Failed(), so a broken read is not reported as a bad line. A negative index
  // that passes the check stands for a door without a line and becomes nullptr below.
  if (!P_ValidLineIndex(line)) {
    in.Fail(FormatText("door line %d, the lines are 0 to %d", line, numlines - 1));
    return nullptr;
  }
  d.line = line >= 0 ? &lines[line] : nullptr;
  vldoor_t* n = P_NewRecord<vldoor_t>();
  *n = d;
  // A loaded door gets its routine whatever the header said, as there is no stasis test for this
  // class.
  n->thinker.function = T_VerticalDoor;
  // Doors share the ceilingdata slot with ceilings, since they move the same plane.
  n->sector->ceilingdata = n;
  P_AddThinker(&n->thinker);
  return &n->thinker;
}

void WriteFloor(const thinker_t* t, TSaveWriter& out) {
  const floormove_t& f = *reinterpret_cast<const floormove_t*>(t);
  P_WriteThinkerHeader(t, out);
  // Type and crush share one word here, with two bytes of filling, whereas a ceiling gives each of
  // them a word of its own. The record comes to 40 bytes.
  out.Byte(f.type), out.Byte(f.crush), out.Zero(2);
  out.Int32(P_SectorIndex(f.sector));
  out.Int32(f.direction), out.Int32(f.newspecial);
  out.Int16(f.special2), out.Int16(f.texture);
  out.Int32(f.floordestheight), out.Int32(f.speed);
}

thinker_t* ReadFloor(TSaveReader& in) {
  P_ReadThinkerHeader(in);
  floormove_t f;
  f.type = uint8_t(in.Byte()), f.crush = uint8_t(in.Byte()), in.Skip(2);
  f.sector = P_ReadRecordSector(in);
  f.direction = in.Int32(), f.newspecial = in.Int32();
  f.special2 = int16_t(in.Int16()), f.texture = int16_t(in.Int16());
  f.floordestheight = in.Int32(), f.speed = in.Int32();
  if (in.Failed()) return nullptr;
  floormove_t* n = P_NewRecord<floormove_t>();
  *n = f;
  n->thinker.function = T_MoveFloor;
  // Floors and platforms both occupy floordata, which ties the sector back to its mover; the
  // record itself holds just the other direction, mover to sector.
  n->sector->floordata = n;
  P_AddThinker(&n->thinker);
  return &n->thinker;
}

void WritePlat(const thinker_t* t, TSaveWriter& out) {
  const plat_t& p = *reinterpret_cast<const plat_t*>(t);
  P_WriteThinkerHeader(t, out);
  out.Int32(P_SectorIndex(p.sector));
  out.Int32(p.speed), out.Int32(p.low), out.Int32(p.high), out.Int32(p.wait), out.Int32(p.count);
  // Three state bytes and one zero fill a word. The type comes last in this record, after the tag,
  // so the layout cannot be shared with the other movers; the total is 48 bytes.
  out.Byte(p.status), out.Byte(p.oldstatus), out.Byte(p.crush), out.Zero(1);
  out.Int32(p.tag);
  out.Byte(p.type), out.Zero(3);
}

thinker_t* ReadPlat(TSaveReader& in) {
  const bool running = P_ReadThinkerHeader(in);
  plat_t p;
  p.sector = P_ReadRecordSector(in);
  p.speed = in.Int32(), p.low = in.Int32(), p.high = in.Int32(), p.wait = in.Int32(), p.count = in.Int32();
  p.status = uint8_t(in.Byte()), p.oldstatus = uint8_t(in.Byte()), p.crush = uint8_t(in.Byte()), in.Skip(1);
  p.tag = in.Int32();
  p.type = uint8_t(in.Byte()), in.Skip(3);
  if (in.Failed()) return nullptr;
  plat_t* n = P_NewRecord<plat_t>();
  *n = p;
  n->thinker.function = running ? T_PlatRaise : nullptr;
  n->sector->floordata = n;
  P_AddThinker(&n->thinker);
  // As with ceilings, a halted platform is listed too, or PlatInStasis would not find it at the
  // next save.
  P_AddActivePlat(n);
  return &n->thinker;
}

void WriteElevator(const thinker_t* t, TSaveWriter& out) {
  const elevator_t& e = *reinterpret_cast<const elevator_t*>(t);
  P_WriteThinkerHeader(t, out);
  out.Byte(e.type), out.Zero(3);
  out.Int32(P_SectorIndex(e.sector));
  out.Int32(e.direction), out.Int32(e.floordestheight), out.Int32(e.ceilingdestheight), out.Int32(e.speed);
}

thinker_t* ReadElevator(TSaveReader& in) {
  P_ReadThinkerHeader(in);
  elevator_t e;
  e.type = uint8_t(in.Byte()), in.Skip(3);
  e.sector = P_ReadRecordSector(in);
  e.direction = in.Int32(), e.floordestheight = in.Int32(), e.ceilingdestheight = in.Int32(), e.speed = in.Int32();
  if (in.Failed()) return nullptr;
  elevator_t* n = P_NewRecord<elevator_t>();
  *n = e;
  n->thinker.function = T_MoveElevator;
  // An elevator moves floor and ceiling together, so it takes both slots of the sector.
  n->sector->floordata = n;
  n->sector->ceilingdata = n;
  P_AddThinker(&n->thinker);
  return &n->thinker;
}

bool CeilingInStasis(const thinker_t* t) { return P_IsActiveCeiling(reinterpret_cast<const ceiling_t*>(t)); }

// The pointer is compared and not followed, so the cast does no harm when the thinker is some
// other kind of record.
bool PlatInStasis(const thinker_t* t) {
  return std::find(activeplats.begin(), activeplats.end(), reinterpret_cast<const plat_t*>(t)) != activeplats.end();
}

// Has to run before records are read, because ReadCeiling and ReadPlat put their movers on these
// lists and a later call would drop them. It is registered with the ceiling class alone but
// empties the platform list as well.
void ClearTables() {
  P_ClearActiveCeilings();
  P_ClearActivePlats();
  // The loaded movers and specials change what the tags find.
  P_InvalidateTagIndex();
}

}  // namespace

void P_RegisterMoverClasses() {
  specialclass_t c;
  // In order: class number, routine, record size in bytes with the header, writer, reader, stasis
  // test and table clearing. Number and size belong to the saved format, so changing either breaks
  // existing saves.
  c = specialclass_t{0, T_MoveCeiling, 60, WriteCeiling, ReadCeiling, CeilingInStasis, ClearTables};
  P_RegisterSpecialClass(c);
  c = specialclass_t{1, T_VerticalDoor, 44, WriteDoor, ReadDoor, nullptr, nullptr};
  P_RegisterSpecialClass(c);
  c = specialclass_t{2, T_MoveFloor, 40, WriteFloor, ReadFloor, nullptr, nullptr};
  P_RegisterSpecialClass(c);
  c = specialclass_t{3, T_PlatRaise, 48, WritePlat, ReadPlat, PlatInStasis, nullptr};
  P_RegisterSpecialClass(c);
  c = specialclass_t{11, T_MoveElevator, 36, WriteElevator, ReadElevator, nullptr, nullptr};
  P_RegisterSpecialClass(c);
}
