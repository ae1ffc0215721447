// Line and sector specials: the SWITCHES lump read against a texture list,
// and binary maps whose lines carry specials and tags, set up for play and
// then every line crossed, used and shot by a player and by a monster,
// with the movers run for a while; a bad sector list, tag or side slipping
// past the loader shows here.
#include <memory>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "fuzz.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_rendererhooks.h"
#include "play/p_setup.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "resources/w_wad.h"
#include "support/maps.h"
#include "support/tempdir.h"

using zfuzz::bytes_t;

namespace {

// Tests line and sector specials in two ways, each input going through a WAD file on disk. The
// switches target wraps the input as the SWITCHES lump of a sound map and checks the list built
// from it. The map_specials target takes the input as the whole WAD, loads E1M1, sets off its
// lines and lets the movers run. A WadFile opens the WAD for one run and clears the level and the
// WAD code's global state when it goes out of scope, also on an early return.
std::unique_ptr<testsupport::TempDir> g_dir;

// The WAD of the input as the only file; undone on the way out.
struct WadFile {
  TKStringList list;
  bool open = false;
  explicit WadFile(const bytes_t& wad) {
    list.Add(g_dir->write("specials.wad", std::string_view(reinterpret_cast<const char*>(wad.data()), wad.size())));
    // A file that cannot be read as a WAD leaves open false; the caller returns, and the
    // destructor still cleans up.
    open = W_InitMultipleFiles(&list) > 0;
    // The name tables are global. They are reset here and again on closing, so that names looked
    // up in one WAD do not serve the next.
    P_DefaultResetNameTables();
  }
  ~WadFile() {
    // The thinker list is emptied before the level's memory is freed, since thinkers live in that
    // memory, and the streams are deleted only after W_ShutDown.
    P_InitThinkers();
    Z_FreeTags(ZT_LEVEL, 99);
    P_ClearLevelArrays();
    W_ShutDown();
    P_DefaultResetNameTables();
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
  }
};

bytes_t WadWith(const testsupport::MapBuilder& map, const bytes_t* switches) {
  testsupport::WadBuilder wad;
  testsupport::AddMapWithResources(wad, map, "E1M1");
  if (switches) wad.lump("SWITCHES", std::string_view(reinterpret_cast<const char*>(switches->data()), switches->size()));
  return zfuzz::Bytes(wad.bytes());
}

testsupport::MapBuilder SwitchRoom() {
  testsupport::MapBuilder map = testsupport::ConvexRoom();
  // These sides are there only to bring the switch names into the map's textures, so that the
  // seeds for A and B find theirs.
  for (const char* t : {"SW1A", "SW2A", "SW1B", "SW2B"}) map.side(0, t);
  return map;
}

void RunSwitches(const uint8_t* data, size_t size) {
  const bytes_t lump(data, data + size);
  WadFile wad(WadWith(SwitchRoom(), &lump));
  if (!wad.open) return;
  P_InitSwitchList();
  // The list must hold two textures for each switch and a closing -1: two switches give 2 * 2 + 1
  // = 5 entries.
  if (switchlist.empty() || switchlist.back() != -1 || int32_t(switchlist.size()) != numswitches * 2 + 1) abort();
  zfuzz::Accepted();
}

bytes_t SwitchesLump(std::initializer_list<std::pair<const char*, int16_t>> pairs) {
  bytes_t out;
  for (const auto& [name, episode] : pairs) {
    std::string a = std::string("SW1") + name, b = std::string("SW2") + name;
    // Names take 9 bytes, 8 letters and a zero, so a record is 9 + 9 + 2 = 20 bytes. The pair
    // {"A", 1} becomes SW1A and SW2A, each padded to 9, then 01 00; an episode of -1 is written as
    // FF FF.
    a.resize(9, '\0');
    b.resize(9, '\0');
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    out.push_back(uint8_t(episode));
    out.push_back(uint8_t(uint16_t(episode) >> 8));
  }
  return out;
}

void RunMap(const uint8_t* data, size_t size) {
  WadFile wad(bytes_t(data, data + size));
  if (!wad.open) return;
  const int32_t marker = W_CheckNumForName("E1M1");
  if (marker < 0) return;
  // The old level goes before the new one is loaded, as the new data takes the same memory tag and
  // would be freed with it.
  Z_FreeTags(ZT_LEVEL, 99);
  P_ClearLevelArrays();
  P_InitThinkers();
  P_InitIntercepts();
  levelmapname = "E1M1";
  P_LoadLevelLumps(marker);
  zfuzz::Accepted();
  P_InitSwitchList();
  P_SpawnSpecials();
  player_t player;
  // The player holds just two of the keys, so locked lines can meet both a player with the right
  // key and one without.
  player.cards[it_bluecard] = player.cards[it_redskull] = true;
  mobj_t body, monster;
  body.player = &player;
  player.mo = &body;
  const int32_t count = numlines;
  for (int32_t i = 0; i < count; i++) {
    for (mobj_t* thing : {&body, &monster}) {
      // Asked again before each call, because a special that works only once is cleared from its
      // line when it fires. The player's body goes first, so the monster gets only the lines that
      // still have one.
      if (lines[i].special) P_CrossSpecialLine(i, 0, thing);
      if (lines[i].special) P_UseSpecialLine(thing, &lines[i], 0);
      if (lines[i].special) P_ShootSpecialLine(thing, &lines[i]);
    }
  }
  // Doors, lifts and floors move only when thinkers run, so a bad sector picked above may not show
  // until some ticks later.
  for (int32_t t = 0; t < 300; t++) {
    P_RunThinkers();
    P_UpdateSpecials();
    leveltime++;
  }
  // The level time is global, so it is set back for the next input.
  leveltime = 0;
}

testsupport::MapBuilder SpecialsCorridor() {
  std::vector<testsupport::MapSector> secs;
  for (int16_t i = 0; i < 6; i++) {
    testsupport::MapSector s;
    s.floor = int16_t(i * 8);
    // Sector 2 has its ceiling at 0 and its floor at 2 * 8 = 16, so the movers also start from a
    // sector whose ceiling lies below its floor. The tags run 0, 1, 2, 0, 1, 2, so each tag picks
    // two sectors.
    s.ceiling = int16_t(i == 2 ? 0 : 128);
    s.tag = int16_t(i % 3);
    s.special = int16_t(i == 4 ? 9 : i == 5 ? 0x380 : 0);
    secs.push_back(s);
  }
  auto map = testsupport::Corridor(secs);
  const int16_t specials[] = {1, 62, 8, 25, int16_t(0x6000 | 0x1C1), int16_t(0x3400 | 3)};
  for (int i = 0; i < 5; i++) {
    auto& l = map.lines[size_t(map.joinLine(i, 0, true))];
    l.special = specials[i];
    l.tag = int16_t(i % 3);
  }
  map.lines[0].special = specials[5];
  return map;
}

// Shootable glass (121) between two rooms, as real maps have it: shooting
// it spawns the shards, which needs the type tables.
testsupport::MapBuilder GlassCorridor() {
  testsupport::MapSector s;
  auto map = testsupport::Corridor({s, s, s});
  for (int i = 0; i < 2; i++) {
    auto& l = map.lines[size_t(map.joinLine(i, 0, true))];
    l.special = 121;
    // The flag is added to those the join already has, so the line keeps what makes it an opening
    // between two rooms.
    l.flags = int16_t(l.flags | testsupport::MAPLINE_BLOCKING);
  }
  return map;
}

}  // namespace

ZORV_FUZZ_TARGET(switches) {
  target.setup = [] { g_dir = std::make_unique<testsupport::TempDir>(); };
  target.teardown = [] { g_dir.reset(); };
  target.dictionary = {std::string("\xFF\xFF", 2), std::string("\x01\x00", 2), "SW1A", "SW2B"};
  target.maxsize = 1 << 12;
  target.seeds = [] {
    // The second seed puts an episode of 0 and one of -1 ahead of a usual record, and the third
    // names textures that the room does not have.
    return std::vector<bytes_t>{SwitchesLump({{"A", 1}, {"B", 2}}), SwitchesLump({{"B", 0}, {"A", -1}, {"A", 1}}),
                                SwitchesLump({{"NONE", 1}})};
  };
  target.run = RunSwitches;
}

ZORV_FUZZ_TARGET(map_specials) {
  target.setup = [] {
    g_dir = std::make_unique<testsupport::TempDir>();
    // The type tables must exist before the two new kinds are added below. They are made once for
    // all inputs and dropped in teardown.
    I_InitInfo(true);
    // The shard kinds come from the data's actor definitions.
    Info_SetMobjName(Info_GetNewMobjInfo(), "MT_GLASS1");
    Info_SetMobjName(Info_GetNewMobjInfo(), "MT_GLASS2");
  };
  target.teardown = [] {
    Info_ShutDown();
    g_dir.reset();
  };
  // Pairs of bytes, low byte first, as a map stores specials and tags: 00 60 reads as 0x6000 and
  // 00 34 as 0x3400, the high bits used in SpecialsCorridor.
  target.dictionary = {std::string("\xFF\xFF", 2), std::string("\x00\x60", 2), std::string("\x00\x34", 2),
                       std::string("\x00\x3C", 2), std::string("\x80\x2F", 2)};
  target.maxsize = 1 << 16;
  target.seeds = [] {
    return std::vector<bytes_t>{WadWith(SpecialsCorridor(), nullptr), WadWith(GlassCorridor(), nullptr)};
  };
  target.run = RunMap;
}
