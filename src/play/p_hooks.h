// Calls from play into the subsystems above it: sound effects, the script
// events and the flat terrain table. Those subsystems install their routines
// here at start-up; a slot left empty does nothing (or gives 0).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TKNumberList;
struct mobj_t;
struct soundorigin_t;

struct playhooks_t {
  // Sound effects from a map object (nil: no position, full volume).
  void (*startsound)(mobj_t* origin, int32_t sfx) = nullptr;
  void (*stopsound)(mobj_t* origin) = nullptr;
  void (*detachsoundorigin)(mobj_t* origin) = nullptr;
  // A sound from a position record that is not a map object (the second
  // sound origin of a map object, the player's jet origin).
  void (*startsoundfrom)(const soundorigin_t* origin, int32_t sfx) = nullptr;
  // The sound table: a name's number (0 when it has none) and the numbered
  // variants of a sound (nil when the number has no entry).
  int32_t (*soundnumforname)(const char* name) = nullptr;
  TKNumberList* (*randomsoundlist)(int32_t sfx) = nullptr;
  // The game's own sound table, entry n, from a map object; an ambient
  // sound thing at (x, y) playing entry n.
  void (*startgamesound)(mobj_t* origin, int32_t n) = nullptr;
  void (*spawnambientsound)(int32_t x, int32_t y, int32_t n) = nullptr;
  // The game's own sound table, entry n, from a position record (a
  // sector's sound origin).
  void (*startgamesoundfrom)(const soundorigin_t* origin, int32_t n) = nullptr;
  // Stops what plays from a position record; the length of entry n of the
  // game's sound table in tics (0 when unknown).
  void (*stopsoundfrom)(const soundorigin_t* origin) = nullptr;
  int32_t (*gamesoundduration)(int32_t n) = nullptr;
  // Music: starts entry n of the music table.
  void (*changemusic)(int32_t musicnum, bool looping) = nullptr;
  // Script events.
  void (*eventmapstart)() = nullptr;
  void (*eventplayerenter)(int32_t player) = nullptr;
  void (*eventtick)(int32_t time) = nullptr;
  void (*eventtimereverysecond)(int32_t seconds) = nullptr;
  void (*eventtimereveryminute)(int32_t minutes) = nullptr;
  void (*eventcrossline)(uint32_t actorkey, int32_t line, int32_t side) = nullptr;
  void (*eventshootline)(uint32_t actorkey, int32_t line, int32_t side) = nullptr;
  void (*eventuseline)(uint32_t actorkey, int32_t line, int32_t side) = nullptr;
  void (*eventplayerdied)(int32_t player, mobj_t* source) = nullptr;
  void (*eventactordied)(mobj_t* victim, mobj_t* source) = nullptr;
  // The game flow: the level ends; the automap closes; the number of
  // consecutive maps of an episode (1..3) found at start-up.
  void (*exitlevel)() = nullptr;
  void (*secretexitlevel)() = nullptr;
  void (*closeautomap)() = nullptr;
  int32_t (*episodemapcount)(int32_t episode) = nullptr;
  // The status bar and the heads-up text restart for a level when the
  // console player's body spawns.
  void (*resetstatusbar)() = nullptr;
  void (*resethud)() = nullptr;
  // Whether demo compatibility behaviour is in force.
  bool (*compatibilitymode)() = nullptr;
  // The game tics run so far (0 when left empty).
  int32_t (*gametic)() = nullptr;
  // Resets the record of a player about to be reborn (player 0..3).
  void (*rebirthplayer)(int32_t player) = nullptr;
  // The terrain kind of a flat: 0 solid, 1 water, 2 lava, 3 sludge, 4 nukage.
  int32_t (*flatterrain)(int32_t flat) = nullptr;
  // The map (world false) and world (world true) variables of the scripts.
  std::string (*getvariablestring)(bool world, std::string_view name) = nullptr;
  int32_t (*getvariableinteger)(bool world, std::string_view name) = nullptr;
  float (*getvariablefloat)(bool world, std::string_view name) = nullptr;
  void (*setvariablestring)(bool world, std::string_view name, std::string_view value) = nullptr;
  void (*setvariableinteger)(bool world, std::string_view name, int32_t value) = nullptr;
  void (*setvariablefloat)(bool world, std::string_view name, float value) = nullptr;
  // The map scripts' own state as a saved game keeps it (empty when no
  // scripts run).
  std::vector<uint8_t> (*scriptstate)() = nullptr;
  // Whether console commands of game data may run now: never while a demo
  // plays or records, nor in a network game. Left empty: never.
  bool (*datacommandsallowed)() = nullptr;
};

extern playhooks_t playhooks;

inline void P_StartSound(mobj_t* origin, int32_t sfx) {
  if (playhooks.startsound) playhooks.startsound(origin, sfx);
}
inline void P_StopSound(mobj_t* origin) {
  if (playhooks.stopsound) playhooks.stopsound(origin);
}
inline void P_DetachSoundOrigin(mobj_t* origin) {
  if (playhooks.detachsoundorigin) playhooks.detachsoundorigin(origin);
}
inline void P_StartSoundFrom(const soundorigin_t* origin, int32_t sfx) {
  if (playhooks.startsoundfrom) playhooks.startsoundfrom(origin, sfx);
}
inline void P_StartGameSound(mobj_t* origin, int32_t n) {
  if (playhooks.startgamesound) playhooks.startgamesound(origin, n);
}
inline void P_StartGameSoundFrom(const soundorigin_t* origin, int32_t n) {
  if (playhooks.startgamesoundfrom) playhooks.startgamesoundfrom(origin, n);
}
inline void P_StopSoundFrom(const soundorigin_t* origin) {
  if (playhooks.stopsoundfrom) playhooks.stopsoundfrom(origin);
}
inline void P_ExitLevel() {
  if (playhooks.exitlevel) playhooks.exitlevel();
}
inline void P_SecretExitLevel() {
  if (playhooks.secretexitlevel) playhooks.secretexitlevel();
}
inline int32_t P_GameTic() { return playhooks.gametic ? playhooks.gametic() : 0; }
inline bool P_IsCompatibilityMode() { return playhooks.compatibilitymode && playhooks.compatibilitymode(); }
