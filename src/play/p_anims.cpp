/*
 * Loads two kinds of picture animation into global vectors and steps them by having the renderer
 * draw one picture number as another. Range animations carry no running state: their frame follows
 * from leveltime alone. Frame lists share the one array animframes, in which an ftanim_t marks its
 * own stretch by first and last and keeps its own countdown. The loaders must run before the steps
 * and after lumps and renderer hooks are ready. They reject or clamp bad speeds, counts and
 * durations, so the steps divide and count down without checks.
 */
#include "play/p_anims.h"

#include <algorithm>
#include <string>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_rnd.h"
#include "Base/sc_engine.h"
#include "play/p_rendererhooks.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "resources/w_wad.h"

std::vector<picanim_t> picanims;
std::vector<ftanim_t> ftanims;
std::vector<animframe_t> animframes;

namespace {

// One kind byte, two name fields of 9 bytes with the end name first, and 4 bytes of speed: 1 + 9 +
// 9 + 4 = 23.
constexpr int32_t ANIMATEDRECORD = 23;

struct animdef_t {
  bool istexture;
  std::string endname, startname;
  int32_t speed;
};

// A name field of 9 characters: up to its first zero byte, cut to 8.
std::string RecordName(const uint8_t* p) {
  std::string name;
  for (int32_t i = 0; i < 9 && p[i]; i++) name += char(p[i]);
  if (name.size() > 8) name.resize(8);
  return name;
}

std::vector<animdef_t> ReadAnimated(int32_t lump) {
  std::vector<animdef_t> defs;
  const int32_t size = W_LumpLength(lump);
  if (size <= 0) return defs;
  std::vector<uint8_t> data(size_t(size), 0);
  W_ReadLump(lump, data.data());
  // A short last record is ignored.
  for (size_t at = 0; at + ANIMATEDRECORD <= data.size(); at += ANIMATEDRECORD) {
    const uint8_t* r = &data[at];
    // Joined byte by byte, low byte first, because the field is unaligned. Four bytes of 255 give
    // -1, which P_InitPicAnims rejects.
    const int32_t speed = int32_t(uint32_t(r[19]) | uint32_t(r[20]) << 8 | uint32_t(r[21]) << 16 | uint32_t(r[22]) << 24);
    // A speed of 0 ends the list, which also keeps a zero divisor out of P_UpdatePicAnims.
    if (speed == 0) break;
    defs.push_back({r[0] != 0, RecordName(r + 1), RecordName(r + 10), speed});
  }
  return defs;
}

std::vector<animdef_t> BuiltInAnims() {
  return {{false, "BLOOD8", "BLOOD1", 4}, {false, "NUKAGE8", "NUKAGE1", 4}, {true, "GSTFONT3", "GSTFONT1", 5}};
}

void BadCycle(const std::string& source, const animdef_t& d) {
  I_Warning(FormatText("P_InitPicAnims(): bad cycle from %s to %s in %s, skipped\r\n", d.startname, d.endname, source));
}

}  // namespace

void P_InitPicAnims() {
  picanims.clear();
  const int32_t lump = W_CheckNumForName("ANIMATED", 0);
  const std::string source = lump >= 0 ? W_LumpSourceName(lump) : std::string("the built-in list");
  const std::vector<animdef_t> defs = lump >= 0 ? ReadAnimated(lump) : BuiltInAnims();
  for (const animdef_t& d : defs) {
    if (d.speed < 0) {
      I_Warning(FormatText("P_InitPicAnims(): negative speed %d from %s to %s in %s, skipped\r\n", d.speed, d.startname,
                           d.endname, source));
      continue;
    }
    picanim_t a;
    a.istexture = d.istexture;
    a.speed = d.speed;
    if (d.istexture) {
      // A missing start name is passed over silently; a missing end name alone is reported as a
      // bad cycle.
      if (rendererhooks.R_CheckTextureNumForName(d.startname) == -1) continue;
      if (rendererhooks.R_CheckTextureNumForName(d.endname) == -1) {
        BadCycle(source, d);
        continue;
      }
      a.picnum = rendererhooks.R_TextureNumForName(d.endname);
      a.basepic = rendererhooks.R_TextureNumForName(d.startname);
      // Both ends count: textures 40 to 42 give 3 pictures. An end before the start gives less
      // than 2 and is rejected.
      a.numpics = a.picnum - a.basepic + 1;
      if (a.numpics < 2) {
        BadCycle(source, d);
        continue;
      }
    } else {
      if (W_CheckNumForName(d.startname, 0) < 0) continue;
      if (W_CheckNumForName(d.endname, 0) < 0) {
        BadCycle(source, d);
        continue;
      }
      a.picnum = rendererhooks.R_FlatNumForName(d.endname);
      a.basepic = rendererhooks.R_FlatNumForName(d.startname);
      const int32_t firstlump = rendererhooks.R_FlatLumpNum(a.basepic);
      const int32_t lastlump = rendererhooks.R_FlatLumpNum(a.picnum);
      // Flats are counted by lump, since their numbers need not be consecutive. The loop below
      // then stores exactly numpics numbers, as P_UpdatePicAnims expects.
      a.numpics = firstlump < 0 || lastlump < 0 ? 0 : lastlump - firstlump + 1;
      if (a.numpics < 2) {
        BadCycle(source, d);
        continue;
      }
      for (int32_t l = firstlump; l <= lastlump; l++) a.flatnums.push_back(rendererhooks.R_NewFlatNumForLump(l));
    }
    picanims.push_back(std::move(a));
  }
}

void P_UpdatePicAnims() {
  for (const picanim_t& a : picanims) {
    const int32_t step = leveltime / a.speed;
    for (int32_t i = 0; i < a.numpics; i++) {
      // With speed 8, 3 pictures and leveltime 20, step is 2, so pictures 0, 1 and 2 are drawn as
      // 2, 0 and 1.
      const int32_t shown = (step + i) % a.numpics;
      if (a.istexture)
        rendererhooks.R_SetTextureTranslation(a.basepic + i, a.basepic + shown);
      else
        rendererhooks.R_SetFlatTranslation(a.flatnums[size_t(i)], a.flatnums[size_t(shown)]);
    }
  }
}

// --- ANIMDEFS ----------------------------------------------------------------------

namespace {

constexpr int32_t MAXRANDRANGE = 255;
constexpr int32_t MAXRANDMIN = 65535;
// Fixed durations must stay below 256, because P_UpdateAnimDefs takes larger values as random
// ones.
constexpr int32_t MAXTICS = 255;

class TAnimDefsReader {
 public:
  TAnimDefsReader(int32_t lump) : sc(SC_RemoveComments(W_TextLumpNum(lump))), source(W_LumpSourceName(lump)) {}

  void Read() {
    bool recordistexture = false;  // the kind in the record being filled
    while (sc.GetString()) {
      if (sc.MatchString("flat")) {
        recordistexture = false;
      } else if (sc.MatchString("texture")) {
        recordistexture = true;
      } else {
        sc.ReportError(FormatText("P_InitFTAnims(): Unknown animation type: %s\r\n", sc.Token));
      }
      // Kept now because ReadFrames moves the scanner on before the warning about too few frames.
      const int32_t line = sc.Line;
      if (!sc.GetString()) break;
      const std::string basename = sc.Token;
      bool accept = true;
      int32_t basepic = 0;
      if (recordistexture) {
        basepic = rendererhooks.R_CheckTextureNumForName(basename);
        accept = basepic != -1;
      } else if (W_CheckNumForName(basename, 0) >= 0) {
        basepic = rendererhooks.R_FlatNumForName(basename);
      } else {
        accept = false;
      }
      if (accept && int32_t(ftanims.size()) >= MAXANIMDEFS) {
        Warn(line, FormatText("more than %d animations, %s skipped", MAXANIMDEFS, basename));
        accept = false;
      }
      const size_t firstframe = animframes.size();
      // The frames of a refused animation are still parsed, so that the scanner stops at the next
      // record.
      ReadFrames(basepic, accept);
      if (!accept) {
        animframes.resize(firstframe);
        continue;
      }
      const int32_t count = int32_t(animframes.size() - firstframe);
      if (count < 2) {
        Warn(line, FormatText("animation of %s has fewer than 2 frames, skipped", basename));
        animframes.resize(firstframe);
        continue;
      }
      ftanim_t a;
      a.istexture = recordistexture;
      a.basepic = basepic;
      a.first = int32_t(firstframe);
      a.last = int32_t(animframes.size()) - 1;
      // With a countdown of 1 and the last frame current, the first update wraps to the first
      // frame and shows it at once.
      a.countdown = 1;
      a.current = a.last;
      ftanims.push_back(a);
      recordistexture = false;  // the next animation fills a fresh record
    }
  }

 private:
  void Warn(int32_t line, const std::string& what) {
    I_Warning(FormatText("P_InitFTAnims(): %s, line %d: %s\r\n", source, line, what));
  }

  int32_t Clamp(int32_t value, int32_t low, int32_t high, const char* what) {
    if (value >= low && value <= high) return value;
    const int32_t clamped = std::clamp(value, low, high);
    Warn(sc.Line, FormatText("%s %d out of range, %d used", what, value, clamped));
    return clamped;
  }

  void ReadFrames(int32_t basepic, bool keep) {
    while (sc.GetString()) {
      if (!sc.MatchString("pic")) {
        // The word belongs to the next record, so it goes back for Read to take as the kind.
        sc.UnGet();
        return;
      }
      if (!sc.MustGetInteger()) return;
      // Frame numbers start at 1: pic 1 is the base picture itself and pic 3 lies two after it.
      const int32_t pic = basepic + sc.Number - 1;
      if (!sc.GetString()) return;
      int32_t duration = 0;
      if (sc.MatchString("tics")) {
        if (!sc.MustGetInteger()) return;
        duration = Clamp(sc.Number, 1, MAXTICS, "tics");
      } else if (sc.MatchString("rand")) {
        if (!sc.MustGetInteger()) return;
        const int32_t min = Clamp(sc.Number, 1, MAXRANDMIN, "rand minimum");
        if (!sc.MustGetInteger()) return;
        // The limit keeps the number of possible values, max - min + 1, at 255 or less, which fits
        // the 8 bits it is packed into.
        const int32_t max = Clamp(sc.Number, min, min + MAXRANDRANGE - 1, "rand maximum");
        // For rand 8 16 this packs minimum 8 and range 9, and P_UpdateAnimDefs later draws 8 +
        // 0..8, so both ends can occur.
        duration = int32_t(uint32_t(min) << 16 | uint32_t(max - min + 1) << 8);
      } else {
        sc.ReportError(FormatText("P_InitFTAnims(): Unknown animation type: %s\r\n", sc.Token));
        continue;
      }
      if (!keep) continue;
      // The limit covers the frames of all animations together, so a late one can lose frames and
      // then fail the test for two.
      if (int32_t(animframes.size()) >= MAXFRAMEDEFS) {
        Warn(sc.Line, FormatText("more than %d frames, frame skipped", MAXFRAMEDEFS));
        continue;
      }
      animframes.push_back({pic, duration});
    }
  }

  TScriptEngine sc;
  std::string source;
};

}  // namespace

void P_InitFTAnims() {
  ftanims.clear();
  animframes.clear();
  const int32_t lump = W_CheckNumForName("ANIMDEFS", 0);
  if (lump < 0) return;
  TAnimDefsReader(lump).Read();
}

void P_UpdateAnimDefs() {
  for (ftanim_t& a : ftanims) {
    if (--a.countdown != 0) continue;
    a.current = a.current >= a.last ? a.first : a.current + 1;
    const animframe_t& f = animframes[size_t(a.current)];
    // Read as unsigned because a minimum above 32767 sets the sign bit and would look like a small
    // duration.
    const uint32_t duration = uint32_t(f.duration);
    if (duration >= 256) {
      const int32_t min = int32_t(duration >> 16);
      const int32_t range = int32_t((duration >> 8) & 0xFF);
      a.countdown = min + P_Random() % range;
    } else {
      a.countdown = f.duration;
    }
    if (a.istexture)
      rendererhooks.R_SetTextureTranslation(a.basepic, f.pic);
    else
      rendererhooks.R_SetFlatTranslation(a.basepic, f.pic);
  }
}
