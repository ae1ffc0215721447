/*
 * Plays the game's sounds by row index and measures them from their WAV lumps. Rows of zorvsounds
 * hold a name, a cached sound number and a cached duration; ZORV_InitSounds fills the numbers, and
 * starting a sound fills one that is still not positive. Durations take a separate path: name to
 * lump, lump to a memory stream, then the fmt and data chunks.
 */
#include "sound/zorv_sounds.h"

#include <cmath>

#include "Base/d_pelkor_streams.h"
#include "Base/z_zone.h"
#include "actordef/info_common.h"
#include "play/p_mobj.h"
#include "resources/w_wad.h"
#include "sound/s_sound.h"
#include "resources/sounds.h"

namespace {
// -2 means not looked up yet. Another negative value is a finished lookup that found no such type,
// so the name is searched just once.
int32_t ambientsoundtype = -2;
}

void ZORV_InitSounds() {
  for (zorvsound_t& s : zorvsounds) s.soundnum = S_GetSoundNumForName(s.name);
}

bool ZORV_StartSound(sfxorigin_t origin, int32_t index) {
  // The mask comes before the range check, so 128 plays row 0 and -1 becomes 127.
  index &= 127;
  if (index < 0 || index >= NUMZORVSOUNDS) return false;
  zorvsound_t& row = zorvsounds[index];
  // The number is stored only when the lookup gives a positive one; after a failure the next start
  // tries again.
  if (row.soundnum <= 0) {
    const int32_t n = S_GetSoundNumForName(row.name);
    if (n <= 0) return false;
    row.soundnum = n;
  }
  S_StartSound(origin, row.soundnum);
  return true;
}

mobj_t* ZORV_SpawnAmbientSound(fixed_t x, fixed_t y, int32_t index) {
  if (ambientsoundtype == -2) ambientsoundtype = Info_GetMobjNumForName("MT_AMBIENTSOUND");
  if (ambientsoundtype < 0) return nullptr;
  mobj_t* mo = P_SpawnMobj(x, y, ONFLOATZ, ambientsoundtype, nullptr);
  if (mo) ZORV_StartSound(mo, index);
  return mo;
}

int32_t ZORV_SoundDuration(int32_t index) {
  if (index < 0 || index >= NUMZORVSOUNDS) return -1;
  zorvsound_t& row = zorvsounds[index];
  // A failed measurement leaves -1 in the row, so the next call measures again.
  if (row.duration < 0) row.duration = ZORV_WavDurationTics(row.name);
  return row.duration;
}

std::string ZORV_FourCCText(uint32_t code) {
  std::string s;
  for (int i = 0; i < 4; i++) {
    const char c = char((code >> (8 * i)) & 0xFF);
    // Stopping at a blank turns the code "fmt " into "fmt", the form callers search for.
    if (c == 0 || c == ' ') break;
    s += c;
  }
  return s;
}

namespace {
bool ReadWord(TKStream& s, uint32_t& w) {
  uint8_t b[4];
  if (s.Read(b, 4) != 4) return false;
  w = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}
}  // namespace

int32_t ZORV_FindWavChunk(TKStream& stream, const std::string& chunk) {
  stream.Seek(12, 0);
  const int64_t size = stream.Size();
  while (stream.Position() < size) {
    uint32_t code = 0, length = 0;
    if (!ReadWord(stream, code) || !ReadWord(stream, length)) return -1;
    if (ZORV_FourCCText(code) == chunk) return int32_t(length);
    // A length that runs past the end ends the search.
    if (int64_t(length) > size - stream.Position()) return -1;
    stream.Seek(int32_t(length), 1);
  }
  return -1;
}

int32_t ZORV_WavDurationTics(const std::string& name) {
  int32_t lump = W_CheckNumForName(name);
  // The prefixed name is cut to a lump name's eight characters (WATERIN is
  // found as DSWATERI).
  if (lump < 0) lump = W_CheckNumForName(("DS" + name).substr(0, 8));
  if (lump < 0) return -1;
  const int32_t length = W_LumpLength(lump);
  if (length < 12) return -1;
  TAttachableMemoryStream s;
  s.Attach(W_CacheLumpNum(lump, ZT_SOUND), length);
  uint32_t riff = 0, dummy = 0, wave = 0;
  ReadWord(s, riff);
  ReadWord(s, dummy);
  ReadWord(s, wave);
  if (ZORV_FourCCText(riff) != "RIFF" || ZORV_FourCCText(wave) != "WAVE") return -1;
  if (ZORV_FindWavChunk(s, "fmt") < 0) return -1;
  // The byte rate follows the format tag, channel count (two bytes each) and sample rate (four).
  s.Seek(8, 1);
  uint32_t bytespersec = 0;
  if (!ReadWord(s, bytespersec)) return -1;
  const int32_t datalength = ZORV_FindWavChunk(s, "data");
  // A format without a byte rate gives no length.
  if (datalength <= 0 || bytespersec == 0) return -1;
  // There are 35 tics a second: 11025 data bytes at 22050 a second give 17.5, rounded to 18.
  return int32_t(std::nearbyint(double(datalength) / double(bytespersec) * 35.0));
}
