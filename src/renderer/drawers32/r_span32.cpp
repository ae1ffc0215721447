#include "renderer/drawers32/r_span32.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) && defined(__x86_64__)
#define SPAN32_SSE2 1
#include <emmintrin.h>
#if defined(__GNUC__)
// The eight-pixel loops are built for AVX2 whatever the compiler's target
// and run only where the machine has it.
#define SPAN32_AVX2 1
#include <immintrin.h>
#define AVX2 __attribute__((target("avx2")))
// The sixteen-pixel loops alike for AVX-512 (foundation and byte/word
// instructions).
#define SPAN32_AVX512 1
#define AVX512 __attribute__((target("avx512f,avx512bw")))
#endif
#endif

#include "renderer/r_draw.h"
#include "renderer/r_precalc.h"
#include "renderer/r_stages.h"

int32_t rippletable[RIPPLEROWS][RIPPLEENTRIES];

namespace {

bool rippleready = false;

// The texel rules of a span, one pixel at a time through the channel
// tables or the grey table, and four (SSE2), eight (AVX2) or sixteen
// (AVX-512) pixels at a time from the rule those tables hold: a channel value c becomes (c * level) >> 8 in
// plain light; in fog, w = 255 - (((255 - c) * level) >> 8) blended with the
// lit value as (w * (256 - level) + lit * level) >> 8; the grey pixel of a
// channel sum s is 255 - s / 6 in all three channels. Pair loads two
// texels as Four, which gives their four pixels, wants them; Eight and
// Sixteen take eight or sixteen texels in one register.

// The channel tables of a light value, and the level they are made for.
struct tables_t {
  const uint32_t* b;
  const uint32_t* g;
  const uint32_t* r;
  int16_t level;
  tables_t(int32_t light, bool fog) : level(int16_t(std::min(uint32_t(light) >> 8, 255u))) {
    R_GetPrecalcTables32(light, b, g, r, fog);
  }
  uint32_t operator()(uint32_t t) const { return b[t & 255] + g[(t >> 8) & 255] + r[(t >> 16) & 255]; }
#if defined(SPAN32_SSE2)
  static __m128i Pair(const uint32_t* source, uint32_t i0, uint32_t i1) {
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(source[i0])), _mm_cvtsi32_si128(int32_t(source[i1])));
  }
  // A value in the colour words of two texels, 0 in their top words.
  static __m128i Colours(int16_t x) { return _mm_setr_epi16(x, x, x, 0, x, x, x, 0); }
#endif
#if defined(SPAN32_AVX2)
  AVX2 static __m256i Colours8(int16_t x) { return _mm256_set1_epi64x(int64_t(x) * 0x100010001); }
#endif
#if defined(SPAN32_AVX512)
  AVX512 static __m512i Colours16(int16_t x) { return _mm512_set1_epi64(int64_t(x) * 0x100010001); }
#endif
};

struct lit_t : tables_t {
  explicit lit_t(int32_t light) : tables_t(light, false) {}
#if defined(SPAN32_SSE2)
  // (c << 8) * level >> 16 is (c * level) >> 8; the top byte's word is
  // multiplied by 0.
  __m128i Four(__m128i pair1, __m128i pair2) const {
    const __m128i zero = _mm_setzero_si128(), l = Colours(level);
    return _mm_packus_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, pair1), l),
                            _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, pair2), l));
  }
#endif
#if defined(SPAN32_AVX2)
  // The same for eight texels; the unpacking and the packing work within
  // each half of the register alike, so the texels keep their order.
  AVX2 __m256i Eight(__m256i t) const {
    const __m256i zero = _mm256_setzero_si256(), l = Colours8(level);
    return _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, t), l),
                               _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, t), l));
  }
#endif
#if defined(SPAN32_AVX512)
  AVX512 __m512i Sixteen(__m512i t) const {
    const __m512i zero = _mm512_setzero_si512(), l = Colours16(level);
    return _mm512_packus_epi16(_mm512_mulhi_epu16(_mm512_unpacklo_epi8(zero, t), l),
                               _mm512_mulhi_epu16(_mm512_unpackhi_epi8(zero, t), l));
  }
#endif
};

struct fog_t : tables_t {
  explicit fog_t(int32_t light) : tables_t(light, true) {}
#if defined(SPAN32_SSE2)
  // Every product stays below 2^16: w * (256 - level) + lit * level is at
  // most 255 * 256.
  __m128i Two(__m128i pair) const {
    const __m128i l = Colours(level);
    const __m128i c8 = _mm_unpacklo_epi8(_mm_setzero_si128(), pair);
    const __m128i lit = _mm_mulhi_epu16(c8, l);
    const __m128i dark = _mm_mulhi_epu16(_mm_xor_si128(c8, _mm_set1_epi16(int16_t(0xFF00))), l);
    const __m128i w = _mm_sub_epi16(Colours(255), dark);
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(w, Colours(int16_t(256 - level))), _mm_mullo_epi16(lit, l)), 8);
  }
  __m128i Four(__m128i pair1, __m128i pair2) const { return _mm_packus_epi16(Two(pair1), Two(pair2)); }
#endif
#if defined(SPAN32_AVX2)
  AVX2 __m256i Half(__m256i c8) const {
    const __m256i l = Colours8(level);
    const __m256i lit = _mm256_mulhi_epu16(c8, l);
    const __m256i dark = _mm256_mulhi_epu16(_mm256_xor_si256(c8, _mm256_set1_epi16(int16_t(0xFF00))), l);
    const __m256i w = _mm256_sub_epi16(Colours8(255), dark);
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(w, Colours8(int16_t(256 - level))), _mm256_mullo_epi16(lit, l)), 8);
  }
  AVX2 __m256i Eight(__m256i t) const {
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_packus_epi16(Half(_mm256_unpacklo_epi8(zero, t)), Half(_mm256_unpackhi_epi8(zero, t)));
  }
#endif
#if defined(SPAN32_AVX512)
  AVX512 __m512i Half16(__m512i c8) const {
    const __m512i l = Colours16(level);
    const __m512i lit = _mm512_mulhi_epu16(c8, l);
    const __m512i dark = _mm512_mulhi_epu16(_mm512_xor_si512(c8, _mm512_set1_epi16(int16_t(0xFF00))), l);
    const __m512i w = _mm512_sub_epi16(Colours16(255), dark);
    return _mm512_srli_epi16(
        _mm512_add_epi16(_mm512_mullo_epi16(w, Colours16(int16_t(256 - level))), _mm512_mullo_epi16(lit, l)), 8);
  }
  AVX512 __m512i Sixteen(__m512i t) const {
    const __m512i zero = _mm512_setzero_si512();
    return _mm512_packus_epi16(Half16(_mm512_unpacklo_epi8(zero, t)), Half16(_mm512_unpackhi_epi8(zero, t)));
  }
#endif
};

struct grey_t {
  const uint32_t* grey = precalcgrey;
  uint32_t operator()(uint32_t t) const { return grey[(t & 255) + ((t >> 8) & 255) + ((t >> 16) & 255)]; }
#if defined(SPAN32_SSE2)
  static __m128i Pair(const uint32_t* source, uint32_t i0, uint32_t i1) {
    return _mm_unpacklo_epi64(_mm_cvtsi32_si128(int32_t(source[i0])), _mm_cvtsi32_si128(int32_t(source[i1])));
  }
  // Each texel of a pair has a half of its own: the byte sum of its
  // colour, s / 6 as (s * 10923) >> 16 (right for every sum up to 765),
  // spread to three channels by one multiplication, and 255 less it as
  // each channel flipped.
  static __m128i Two(__m128i pair) {
    const __m128i sum = _mm_sad_epu8(_mm_and_si128(pair, _mm_set1_epi32(0xFFFFFF)), _mm_setzero_si128());
    return _mm_mul_epu32(_mm_mulhi_epu16(sum, _mm_set1_epi32(10923)), _mm_set1_epi32(0x010101));
  }
  __m128i Four(__m128i pair1, __m128i pair2) const {
    const __m128 q = _mm_shuffle_ps(_mm_castsi128_ps(Two(pair1)), _mm_castsi128_ps(Two(pair2)), _MM_SHUFFLE(2, 0, 2, 0));
    return _mm_xor_si128(_mm_castps_si128(q), _mm_set1_epi32(0xFFFFFF));
  }
#endif
#if defined(SPAN32_AVX2)
  // Eight texels: the byte sum of each colour by two multiply-adds (the top
  // byte weighed 0), s / 6 as above in the low word, its byte copied to the
  // three channels and flipped.
  AVX2 static __m256i Eight(__m256i t) {
    const __m256i sum =
        _mm256_madd_epi16(_mm256_maddubs_epi16(t, _mm256_set1_epi32(0x010101)), _mm256_set1_epi16(1));
    const __m256i q = _mm256_mulhi_epu16(sum, _mm256_set1_epi32(10923));
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128, 0, 0, 0,
                                            -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128);
    return _mm256_xor_si256(_mm256_shuffle_epi8(q, spread), _mm256_set1_epi32(0xFFFFFF));
  }
#endif
#if defined(SPAN32_AVX512)
  AVX512 static __m512i Sixteen(__m512i t) {
    const __m512i sum =
        _mm512_madd_epi16(_mm512_maddubs_epi16(t, _mm512_set1_epi32(0x010101)), _mm512_set1_epi16(1));
    const __m512i q = _mm512_mulhi_epu16(sum, _mm512_set1_epi32(10923));
    const __m512i spread =
        _mm512_setr4_epi32(int32_t(0x80000000), int32_t(0x80040404), int32_t(0x80080808), int32_t(0x800C0C0C));
    return _mm512_xor_si512(_mm512_shuffle_epi8(q, spread), _mm512_set1_epi32(0xFFFFFF));
  }
#endif
};

// The pixel loop of one span shape: a flat of 64 << E texels a side, read
// with coordinates already scaled by 2^K (the ripple offsets are scaled
// alike and picked by the unscaled coordinates). On the AVX2 path blocks of
// eight pixels, on the SSE2 path blocks of four and then single pixels, on
// the scalar path single pixels (and on the AVX-512 path blocks of
// sixteen); the blocks change no pixel, only the loop
// count.
template <int E, int K, bool RIPPLE, class LIGHT>
struct spanloop_t {
  static constexpr uint32_t colmask = (64u << E) - 1;
  static constexpr int rowshift = 10 - E;
  static constexpr uint32_t rowmask = colmask << (6 + E);

  static inline uint32_t Index(uint32_t u, uint32_t v, const int32_t* ripple) {
    if constexpr (RIPPLE) {
      const uint32_t rv = v + (uint32_t(ripple[(u >> (16 + K)) & 127]) << K);
      const uint32_t ru = u + (uint32_t(ripple[(v >> (16 + K)) & 127]) << K);
      return ((rv >> rowshift) & rowmask) | ((ru >> 16) & colmask);
    } else {
      (void)ripple;
      return ((v >> rowshift) & rowmask) | ((u >> 16) & colmask);
    }
  }

#if defined(SPAN32_SSE2)
  // A coordinate at four pixels in a row.
  static __m128i Lanes(uint32_t x, uint32_t step) {
    return _mm_setr_epi32(int32_t(x), int32_t(x + step), int32_t(x + 2 * step), int32_t(x + 3 * step));
  }

  // Draws blocks of four pixels while four or more are left (count + 1 of
  // them); returns the blocks drawn. Plain spans form the indices of four
  // pixels at once from four lanes of coordinates shifted left by
  // 10 - E, so that the column is the top 6 + E bits of u and the row the
  // top 6 + E bits of v (the bits shifted out never reach an index).
  static int32_t Blocks(uint32_t* dest, int32_t count, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
                        const uint32_t* source, const int32_t* ripple, const LIGHT& light) {
    const int32_t blocks = (count + 1) >> 2;
    if constexpr (!RIPPLE) {
      (void)ripple;
      constexpr int up = 10 - E;
      u <<= up, v <<= up, du <<= up, dv <<= up;
    }
    __m128i u4 = Lanes(u, du), v4 = Lanes(v, dv);
    const __m128i du4 = _mm_set1_epi32(int32_t(4 * du)), dv4 = _mm_set1_epi32(int32_t(4 * dv));
    const __m128i rm = _mm_set1_epi32(int32_t(rowmask));
    for (int32_t b = 0; b < blocks; b++, dest += 4) {
      __m128i idx;
      if constexpr (RIPPLE) {
        // The entries the unscaled coordinates pick: by u in the low word
        // of a lane, by v in the high word.
        const __m128i pick = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(u4, 16 + K), _mm_set1_epi32(127)),
                                          _mm_and_si128(_mm_srli_epi32(v4, K), _mm_set1_epi32(127 << 16)));
        const uint64_t lo = uint64_t(_mm_cvtsi128_si64(pick));
        const uint64_t hi = uint64_t(_mm_cvtsi128_si64(_mm_shuffle_epi32(pick, _MM_SHUFFLE(3, 2, 3, 2))));
        const auto entries = [ripple](uint64_t q, int at) {
          return _mm_unpacklo_epi32(_mm_cvtsi32_si128(ripple[(q >> at) & 0xFFFF]),
                                    _mm_cvtsi32_si128(ripple[(q >> (at + 32)) & 0xFFFF]));
        };
        const __m128i byu = _mm_unpacklo_epi64(entries(lo, 0), entries(hi, 0));
        const __m128i byv = _mm_unpacklo_epi64(entries(lo, 16), entries(hi, 16));
        const __m128i rv = _mm_add_epi32(v4, _mm_slli_epi32(byu, K)), ru = _mm_add_epi32(u4, _mm_slli_epi32(byv, K));
        idx = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(rv, rowshift), rm),
                           _mm_and_si128(_mm_srli_epi32(ru, 16), _mm_set1_epi32(int32_t(colmask))));
      } else {
        idx = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v4, 20 - 2 * E), rm), _mm_srli_epi32(u4, 26 - E));
      }
      u4 = _mm_add_epi32(u4, du4);
      v4 = _mm_add_epi32(v4, dv4);
      const uint64_t lo = uint64_t(_mm_cvtsi128_si64(idx));
      const uint64_t hi = uint64_t(_mm_cvtsi128_si64(_mm_shuffle_epi32(idx, _MM_SHUFFLE(3, 2, 3, 2))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dest),
                       light.Four(light.Pair(source, uint32_t(lo), uint32_t(lo >> 32)),
                                  light.Pair(source, uint32_t(hi), uint32_t(hi >> 32))));
    }
    return blocks;
  }
#endif

#if defined(SPAN32_AVX2)
  // A coordinate at eight pixels in a row.
  AVX2 static __m256i Lanes8(uint32_t x, uint32_t step) {
    return _mm256_add_epi32(_mm256_set1_epi32(int32_t(x)),
                            _mm256_mullo_epi32(_mm256_set1_epi32(int32_t(step)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
  }

  // The table entries at eight indices, gathered into a register zeroed
  // first: a gather keeps the lanes its mask leaves out, so it waits for
  // whatever its register held before, through that for the block before,
  // and the compiler drops a zero it knows an all-ones mask overwrites.
  AVX2 static __m256i Fetch8(const void* table, __m256i idx) {
    __m256i got = _mm256_setzero_si256(), all = _mm256_set1_epi32(-1);
    asm("vpgatherdd %[all], (%[table], %[idx], 4), %[got]"
        : [got] "+x"(got), [all] "+x"(all)
        : [table] "r"(table), [idx] "x"(idx)
        : "memory");
    return got;
  }

  // The texels of eight pixels, from coordinates laid out as in Blocks.
  AVX2 static __m256i Texels8(__m256i u8, __m256i v8, const uint32_t* source, const int32_t* ripple) {
    __m256i idx;
    if constexpr (RIPPLE) {
      const __m256i m = _mm256_set1_epi32(127);
      const __m256i byu = Fetch8(ripple, _mm256_and_si256(_mm256_srli_epi32(u8, 16 + K), m));
      const __m256i byv = Fetch8(ripple, _mm256_and_si256(_mm256_srli_epi32(v8, 16 + K), m));
      const __m256i rv = _mm256_add_epi32(v8, _mm256_slli_epi32(byu, K));
      const __m256i ru = _mm256_add_epi32(u8, _mm256_slli_epi32(byv, K));
      idx = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(rv, rowshift), _mm256_set1_epi32(int32_t(rowmask))),
                            _mm256_and_si256(_mm256_srli_epi32(ru, 16), _mm256_set1_epi32(int32_t(colmask))));
    } else {
      (void)ripple;
      idx = _mm256_or_si256(
          _mm256_and_si256(_mm256_srli_epi32(v8, 20 - 2 * E), _mm256_set1_epi32(int32_t(rowmask))),
          _mm256_srli_epi32(u8, 26 - E));
    }
    return Fetch8(source, idx);
  }

  // Draws the whole span in blocks of eight pixels, the last one stored
  // only in the pixels left; its other lanes read texels of the flat and
  // ripple entries like the rest, so nothing outside them is read.
  AVX2 static void Run8(uint32_t* dest, int32_t count, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
                        const uint32_t* source, const int32_t* ripple, const LIGHT light) {
    if constexpr (!RIPPLE) {
      constexpr int up = 10 - E;
      u <<= up, v <<= up, du <<= up, dv <<= up;
    }
    __m256i u8 = Lanes8(u, du), v8 = Lanes8(v, dv);
    const __m256i du8 = _mm256_set1_epi32(int32_t(8 * du)), dv8 = _mm256_set1_epi32(int32_t(8 * dv));
    for (; count >= 7; count -= 8, dest += 8) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest), light.Eight(Texels8(u8, v8, source, ripple)));
      u8 = _mm256_add_epi32(u8, du8);
      v8 = _mm256_add_epi32(v8, dv8);
    }
    if (count >= 0) {
      const __m256i left = _mm256_cmpgt_epi32(_mm256_set1_epi32(count + 1), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
      _mm256_maskstore_epi32(reinterpret_cast<int*>(dest), left, light.Eight(Texels8(u8, v8, source, ripple)));
    }
  }
#endif

#if defined(SPAN32_AVX512)
  // Shifts of sixteen lanes (written as vector arithmetic: the compiler's
  // shift intrinsics warn of an undefined input they never read).
  AVX512 static __m512i Right16(__m512i x, int n) { return __m512i(__v16su(x) >> n); }
  AVX512 static __m512i Left16(__m512i x, int n) { return __m512i(__v16su(x) << n); }

  // A coordinate at sixteen pixels in a row.
  AVX512 static __m512i Lanes16(uint32_t x, uint32_t step) {
    return _mm512_add_epi32(_mm512_set1_epi32(int32_t(x)),
                            _mm512_mullo_epi32(_mm512_set1_epi32(int32_t(step)),
                                               _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
  }

  // The texels at sixteen indices, gathered into a register zeroed first
  // (for the reason Fetch8 gives) under a mask of all lanes.
  AVX512 static __m512i Fetch16(const uint32_t* table, __m512i idx) {
    __m512i got;
    __mmask16 all;
    asm("vpxord %[got], %[got], %[got]\n\t"
        "kxnorw %[all], %[all], %[all]\n\t"
        "vpgatherdd (%[table], %[idx], 4), %[got]%{%[all]%}"
        : [got] "=&v"(got), [all] "=&Yk"(all)
        : [table] "r"(table), [idx] "v"(idx)
        : "memory");
    return got;
  }

  // The ripple entries at sixteen picks, from the row held in eight
  // registers q0..q7 (passed one by one, so that they stay in registers):
  // the low five bits of a pick choose among the 32 entries of each pair of
  // registers, its bits 5 and 6 the pair (higher bits are ignored, as the
  // row's 128 entries repeat).
  AVX512 static __m512i Entries16(__m512i pick, __m512i q0, __m512i q1, __m512i q2, __m512i q3, __m512i q4,
                                  __m512i q5, __m512i q6, __m512i q7) {
    const __m512i e0 = _mm512_permutex2var_epi32(q0, pick, q1);
    const __m512i e1 = _mm512_permutex2var_epi32(q2, pick, q3);
    const __m512i e2 = _mm512_permutex2var_epi32(q4, pick, q5);
    const __m512i e3 = _mm512_permutex2var_epi32(q6, pick, q7);
    const __mmask16 b5 = _mm512_test_epi32_mask(pick, _mm512_set1_epi32(32));
    const __mmask16 b6 = _mm512_test_epi32_mask(pick, _mm512_set1_epi32(64));
    return _mm512_mask_blend_epi32(b6, _mm512_mask_blend_epi32(b5, e0, e1), _mm512_mask_blend_epi32(b5, e2, e3));
  }

  // The flat indices of sixteen pixels, from coordinates laid out as in
  // Blocks; a rippled span's row entries come already scaled by 2^K.
  AVX512 static __m512i Index16(__m512i u16, __m512i v16, __m512i q0, __m512i q1, __m512i q2, __m512i q3,
                                __m512i q4, __m512i q5, __m512i q6, __m512i q7) {
    if constexpr (RIPPLE) {
      const __m512i rv = _mm512_add_epi32(v16, Entries16(Right16(u16, 16 + K), q0, q1, q2, q3, q4, q5, q6, q7));
      const __m512i ru = _mm512_add_epi32(u16, Entries16(Right16(v16, 16 + K), q0, q1, q2, q3, q4, q5, q6, q7));
      return _mm512_or_si512(_mm512_and_si512(Right16(rv, rowshift), _mm512_set1_epi32(int32_t(rowmask))),
                             _mm512_and_si512(Right16(ru, 16), _mm512_set1_epi32(int32_t(colmask))));
    } else {
      (void)q0, (void)q1, (void)q2, (void)q3, (void)q4, (void)q5, (void)q6, (void)q7;
      return _mm512_or_si512(_mm512_and_si512(Right16(v16, 20 - 2 * E), _mm512_set1_epi32(int32_t(rowmask))),
                             Right16(u16, 26 - E));
    }
  }

  // Draws the whole span in blocks of sixteen pixels, the last one stored
  // only in the pixels left (its other lanes read inside the flat, as in
  // Run8). A rippled span holds its ripple row in registers, each entry
  // scaled by 2^K once for the span.
  AVX512 static void Run16(uint32_t* dest, int32_t count, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
                           const uint32_t* source, const int32_t* ripple, const LIGHT light) {
    __m512i q0 = _mm512_setzero_si512(), q1 = q0, q2 = q0, q3 = q0, q4 = q0, q5 = q0, q6 = q0, q7 = q0;
    if constexpr (RIPPLE) {
      q0 = Left16(_mm512_loadu_si512(ripple), K), q1 = Left16(_mm512_loadu_si512(ripple + 16), K);
      q2 = Left16(_mm512_loadu_si512(ripple + 32), K), q3 = Left16(_mm512_loadu_si512(ripple + 48), K);
      q4 = Left16(_mm512_loadu_si512(ripple + 64), K), q5 = Left16(_mm512_loadu_si512(ripple + 80), K);
      q6 = Left16(_mm512_loadu_si512(ripple + 96), K), q7 = Left16(_mm512_loadu_si512(ripple + 112), K);
    } else {
      (void)ripple;
      constexpr int up = 10 - E;
      u <<= up, v <<= up, du <<= up, dv <<= up;
    }
    __m512i u16 = Lanes16(u, du), v16 = Lanes16(v, dv);
    const __m512i du16 = _mm512_set1_epi32(int32_t(16 * du)), dv16 = _mm512_set1_epi32(int32_t(16 * dv));
    for (; count >= 15; count -= 16, dest += 16) {
      const __m512i idx = Index16(u16, v16, q0, q1, q2, q3, q4, q5, q6, q7);
      _mm512_storeu_si512(dest, light.Sixteen(Fetch16(source, idx)));
      u16 = _mm512_add_epi32(u16, du16);
      v16 = _mm512_add_epi32(v16, dv16);
    }
    if (count >= 0) {
      const __m512i idx = Index16(u16, v16, q0, q1, q2, q3, q4, q5, q6, q7);
      _mm512_mask_storeu_epi32(dest, __mmask16((2u << count) - 1), light.Sixteen(Fetch16(source, idx)));
    }
  }
#endif

  // count: the pixels to draw less one.
  template <spanpath32_t PATH>
  static void Run(uint32_t* dest, int32_t count, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
                  const uint32_t* source, const int32_t* ripple, LIGHT light) {
#if defined(SPAN32_AVX512)
    if constexpr (PATH == SPANPATH32_AVX512) {
      Run16(dest, count, u, v, du, dv, source, ripple, light);
      return;
    }
#endif
#if defined(SPAN32_AVX2)
    if constexpr (PATH == SPANPATH32_AVX2) {
      Run8(dest, count, u, v, du, dv, source, ripple, light);
      return;
    }
#endif
#if defined(SPAN32_SSE2)
    if (PATH == SPANPATH32_SSE2 && count >= 3) {
      const int32_t blocks = Blocks(dest, count, u, v, du, dv, source, ripple, light);
      dest += 4 * blocks;
      count -= 4 * blocks;
      u += uint32_t(blocks) * 4 * du;
      v += uint32_t(blocks) * 4 * dv;
    }
#endif
    for (; count >= 0; count--) {
      *dest++ = light(source[Index(u, v, ripple)]);
      u += du;
      v += dv;
    }
  }
};

template <class LIGHT>
using spanrun_t = void (*)(uint32_t*, int32_t, uint32_t, uint32_t, uint32_t, uint32_t, const uint32_t*,
                           const int32_t*, LIGHT);

// The loops of one path and light rule: four scales of a 64-unit flat, then
// the sizes 1 to 6.
template <spanpath32_t P, bool RIPPLE, class LIGHT>
constexpr spanrun_t<LIGHT> spanloops[10] = {
    spanloop_t<0, 0, RIPPLE, LIGHT>::template Run<P>, spanloop_t<1, 1, RIPPLE, LIGHT>::template Run<P>,
    spanloop_t<2, 2, RIPPLE, LIGHT>::template Run<P>, spanloop_t<3, 3, RIPPLE, LIGHT>::template Run<P>,
    spanloop_t<1, 0, RIPPLE, LIGHT>::template Run<P>, spanloop_t<2, 0, RIPPLE, LIGHT>::template Run<P>,
    spanloop_t<3, 0, RIPPLE, LIGHT>::template Run<P>, spanloop_t<4, 0, RIPPLE, LIGHT>::template Run<P>,
    spanloop_t<5, 0, RIPPLE, LIGHT>::template Run<P>, spanloop_t<6, 0, RIPPLE, LIGHT>::template Run<P>,
};

template <spanpath32_t P, class LIGHT>
spanrun_t<LIGHT> Loop(int32_t shape, bool ripple) {
  return (ripple ? spanloops<P, true, LIGHT> : spanloops<P, false, LIGHT>)[shape];
}

spanpath32_t spanpath = R_BestSpanPath32();

template <class LIGHT>
void DrawWith(int32_t shape, bool ripple, uint32_t* dest, int32_t count, uint32_t u, uint32_t v, uint32_t du,
              uint32_t dv, const flatspanitem32_t& s, const LIGHT& light) {
  spanrun_t<LIGHT> loop = Loop<SPANPATH32_SCALAR, LIGHT>(shape, ripple);
#if defined(SPAN32_AVX512)
  if (spanpath == SPANPATH32_AVX512) loop = Loop<SPANPATH32_AVX512, LIGHT>(shape, ripple);
#endif
#if defined(SPAN32_AVX2)
  if (spanpath == SPANPATH32_AVX2) loop = Loop<SPANPATH32_AVX2, LIGHT>(shape, ripple);
#endif
#if defined(SPAN32_SSE2)
  if (spanpath == SPANPATH32_SSE2) loop = Loop<SPANPATH32_SSE2, LIGHT>(shape, ripple);
#endif
  loop(dest, count, u, v, du, dv, s.source32, s.ripple, light);
}

// Draws one span record; a rippled record without a ripple row draws plain.
template <bool RIPPLE>
void DrawSpanItem(const flatspanitem32_t& s) {
  const int32_t count = s.x2 - s.x1;
  uint32_t* dest = ylookup32[s.y] + columnofs[s.x1];
  if (uint32_t(s.flatsize) > 6) return;
  int32_t shape = s.flatsize + 3, k = 0;
  if (s.flatsize == 0) shape = k = s.flatscale < 3 ? s.flatscale : 3;
  const uint32_t u = uint32_t(s.xfrac) << k, v = uint32_t(s.yfrac) << k;
  const uint32_t du = uint32_t(s.xstep) << k, dv = uint32_t(s.ystep) << k;
  const bool ripple = RIPPLE && s.ripple;
  if (s.light32 < 0)
    DrawWith(shape, ripple, dest, count, u, v, du, dv, s, grey_t{});
  else if (s.fog)
    DrawWith(shape, ripple, dest, count, u, v, du, dv, s, fog_t(s.light32));
  else
    DrawWith(shape, ripple, dest, count, u, v, du, dv, s, lit_t(s.light32));
}

}  // namespace

flatspanitem32_t R_SpanStateItem32() {
  return {ds_source32, ds_light32, ds_y,       ds_x1,           ds_x2,   ds_xfrac,         ds_yfrac,
          ds_xstep,    ds_ystep,   ds_ripple, ds_lumpsizecode, ds_size, uint8_t(ds_fog), nullptr};
}

void R_DrawSpan32() {
  if (ds_x2 < ds_x1) return;
  DrawSpanItem<false>(R_SpanStateItem32());
}

void R_DrawSpanRipple32() {
  if (ds_x2 < ds_x1) return;
  DrawSpanItem<true>(R_SpanStateItem32());
}

void R_DrawQueuedSpan32(const void* item) { DrawSpanItem<false>(*static_cast<const flatspanitem32_t*>(item)); }

void R_DrawQueuedSpanRipple32(const void* item) {
  DrawSpanItem<true>(*static_cast<const flatspanitem32_t*>(item));
}

spanpath32_t R_BestSpanPath32() {
  static const spanpath32_t best = [] {
#if defined(SPAN32_AVX2)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return SPANPATH32_AVX512;
    if (__builtin_cpu_supports("avx2")) return SPANPATH32_AVX2;
#endif
#if defined(SPAN32_SSE2)
    return SPANPATH32_SSE2;
#else
    return SPANPATH32_SCALAR;
#endif
  }();
  return best;
}

spanpath32_t R_SetSpanPath32(spanpath32_t path) {
  const spanpath32_t before = spanpath;
  spanpath = std::clamp(path, SPANPATH32_SCALAR, R_BestSpanPath32());
  return before;
}

void R_InitRippleEffects() {
  for (int32_t i = 0; i < RIPPLEENTRIES; i++)
    for (int32_t j = 0; j < RIPPLEROWS; j++) {
      const long double turn = (long double)i / RIPPLEENTRIES + (long double)j / RIPPLEROWS;
      rippletable[j][i] = int32_t(std::nearbyint(std::sin(turn * 2 * 3.14159265358979323846264338327950288L) *
                                                 0x40000));
    }
  rippleready = true;
}

const int32_t* R_RippleRow(int32_t row) { return rippleready ? rippletable[row & (RIPPLEROWS - 1)] : nullptr; }
