// Sector effects: the ANIMATED and ANIMDEFS lumps read against a few flats
// and textures, then stepped for a while; a range or frame that slips past
// the readers would index outside the pictures here.
#include <memory>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "fuzz.h"
#include "play/p_anims.h"
#include "play/p_levelinfo.h"
#include "play/p_rendererhooks.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "resources/w_wad.h"
#include "resources/sounds.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"

using zfuzz::bytes_t;

namespace {

// Runs three text or binary readers and checks the tables they leave behind before using them. The
// two animation targets share EffectsWad, which wraps the input in a small wad in g_dir, opens it
// and clears the global tables afterwards; Step then plays the animations. The music target needs
// no wad and parses its text directly. A broken table ends in abort(), which the driver reports as
// a fault with the input saved.
std::unique_ptr<testsupport::TempDir> g_dir;

void StartDir() { g_dir = std::make_unique<testsupport::TempDir>(); }
void StopDir() { g_dir.reset(); }

// The pictures the seeds name, and the input as the lump `name`.
struct EffectsWad {
  TKStringList list;
  bool open = false;
  EffectsWad(const char* name, const uint8_t* data, size_t size) {
    testsupport::WadBuilder wad;
    testsupport::AddMapResources(wad, {"NUKAGE1", "NUKAGE2", "NUKAGE3", "LAVA1", "LAVA2"},
                                 {"WALL", "WALL1", "WALL2", "GSTFONT1", "GSTFONT2", "GSTFONT3"});
    wad.lump(name, std::string_view(reinterpret_cast<const char*>(data), size));
    list.Add(g_dir->write("effects.wad", wad.bytes()));
    open = W_InitMultipleFiles(&list) > 0;
    P_ResetRendererHooks();
  }
  // The animation tables and leveltime are globals that outlive an input, so they are reset here
  // to start the next one from the same state. This also runs when a reader throws a fatal error.
  // The streams held by the list are deleted after W_ShutDown, once the lump directory is closed.
  ~EffectsWad() {
    picanims.clear();
    ftanims.clear();
    animframes.clear();
    leveltime = 0;
    W_ShutDown();
    P_ResetRendererHooks();
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
  }
};

// The updates see leveltime 0 to 199, so a period of 8 tics fits in 25 times.
void Step() {
  for (int32_t t = 0; t < 200; t++) {
    P_UpdatePicAnims();
    P_UpdateAnimDefs();
    leveltime++;
  }
}

void RunAnimated(const uint8_t* data, size_t size) {
  EffectsWad wad("ANIMATED", data, size);
  if (!wad.open) return;
  P_InitPicAnims();
  // An animation needs two pictures or more and a positive speed. A flat range also needs one flat
  // number per picture: numpics 3 with two flatnums aborts.
  for (const picanim_t& a : picanims)
    if (a.numpics < 2 || a.speed <= 0 || (!a.istexture && int32_t(a.flatnums.size()) != a.numpics)) abort();
  zfuzz::Accepted();
  Step();
}

void RunAnimDefs(const uint8_t* data, size_t size) {
  EffectsWad wad("ANIMDEFS", data, size);
  if (!wad.open) return;
  P_InitFTAnims();
  if (ftanims.size() > size_t(MAXANIMDEFS) || animframes.size() > size_t(MAXFRAMEDEFS)) abort();
  // first and last are inclusive indexes into animframes and span at least two frames; first 0 and
  // last 2 need three entries.
  for (const ftanim_t& a : ftanims)
    if (a.first < 0 || a.last <= a.first || a.last >= int32_t(animframes.size())) abort();
  zfuzz::Accepted();
  Step();
}

// Makes a record of 23 bytes: the kind, the last name, the first name (9 bytes each, padded with
// zeros) and the speed, low byte first. A speed of 4 becomes 4, 0, 0, 0, and -1 becomes four 0xFF
// bytes.
bytes_t AnimatedRecord(uint8_t kind, std::string last, std::string first, int32_t speed) {
  last.resize(9, '\0');
  first.resize(9, '\0');
  bytes_t out{kind};
  out.insert(out.end(), last.begin(), last.end());
  out.insert(out.end(), first.begin(), first.end());
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(uint32_t(speed) >> (8 * i)));
  return out;
}

}  // namespace

ZORV_FUZZ_TARGET(animated) {
  target.setup = StartDir;
  target.teardown = StopDir;
  target.dictionary = {"NUKAGE1", "NUKAGE3", "WALL", "WALL2", std::string("\xFF\xFF\xFF\xFF", 4)};
  target.maxsize = 1 << 10;
  target.seeds = [] {
    bytes_t both = AnimatedRecord(0, "NUKAGE3", "NUKAGE1", 4);
    const bytes_t tex = AnimatedRecord(1, "WALL2", "WALL", 8);
    both.insert(both.end(), tex.begin(), tex.end());
    // The later seeds are awkward on purpose: a range between two differently named flats, and a
    // backward one with a negative speed.
    return std::vector<bytes_t>{both, AnimatedRecord(0, "LAVA1", "NUKAGE2", 3), AnimatedRecord(1, "WALL", "WALL2", -1)};
  };
  target.run = RunAnimated;
}

ZORV_FUZZ_TARGET(animdefs) {
  target.setup = StartDir;
  target.teardown = StopDir;
  target.dictionary = {"flat", "texture", "pic", "tics", "rand", "NUKAGE1", "WALL", "65535", "-1", "256"};
  target.maxsize = 1 << 12;
  target.seeds = [] {
    return std::vector<bytes_t>{zfuzz::Bytes("texture WALL\r\n pic 1 tics 8\r\n pic 3 rand 2 5\r\n"),
                                zfuzz::Bytes("flat NUKAGE1 pic 1 tics 4 pic 2 tics 4 pic 3 rand 70000 1\r\n"),
                                zfuzz::Bytes("odd WALL pic 1 tics 0 pic 2 tics 300 pic 9 none\r\nflat LAVA1 pic 1 tics 2")};
  };
  target.run = RunAnimDefs;
}

namespace {

// Clearing first also drops entries left by an input that ended in a fatal error, which skips the
// cleanup at the end.
void RunMusInfo(const uint8_t* data, size_t size) {
  musinfo.clear();
  P_ParseMusInfo(zfuzz::Text(data, size));
  if (musinfo.size() > size_t(MAXMUSINFO)) abort();
  for (const musinfo_t& m : musinfo)
    if (m.id < 0 || m.id > MAXMUSINFOID || m.mapname.empty()) abort();
  zfuzz::Accepted();
  musinfo.clear();
  nummusic = NUMMUSIC_BUILTIN;
}

}  // namespace

ZORV_FUZZ_TARGET(musinfo) {
  target.dictionary = {"E1M1", "MAP01", "64", "65", "-1", "\"", "//"};
  target.maxsize = 1 << 12;
  target.seeds = [] {
    // These repeat an id for one map, put an id before any map name, and use a word in place of an
    // id.
    return std::vector<bytes_t>{zfuzz::Bytes("E1M1 1 SONG2 2 SONG3\r\nMAP02 64 D_RUNNIN\r\nE1M1 1 SONG4\r\n"),
                                zfuzz::Bytes("1 SONG2 E1M1"), zfuzz::Bytes("E2M1 x SONG2 0 \"LONGSONGNAME\"")};
  };
  target.run = RunMusInfo;
}
