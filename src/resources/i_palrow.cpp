#include "resources/i_palrow.h"

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PALROW_X86 1
#define VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#endif

namespace {

palrowpath_t Detect() {
#if defined(PALROW_X86)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi"))
    return PALROW_VBMI;
#endif
  return PALROW_SCALAR;
}

palrowpath_t rowpath = I_BestPalRowPath();

#if defined(PALROW_X86)
// GCC 12 takes the undefined source register of the lane shuffle for an
// uninitialised variable.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// 64 indices a time: each byte of the output words is looked up in its
// plane by two two-register byte permutes (the index's low seven bits
// choose among 128 bytes) and a blend on its top bit; the four byte
// vectors are then interleaved into words, which the unpacks leave in
// 128-bit lanes that one 4 x 4 transpose of lanes puts in order.
VBMI void VbmiRow(uint32_t* d, const uint8_t* s, int32_t n, const uint32_t* palette, const palplanes_t& planes) {
  int32_t x = 0;
  for (; x < n && (reinterpret_cast<uintptr_t>(d + x) & 63); x++) d[x] = palette[s[x]];
  if (n - x < 64) {
    for (; x < n; x++) d[x] = palette[s[x]];
    return;
  }
  __m512i t[4][4];
  for (int k = 0; k < 4; k++)
    for (int q = 0; q < 4; q++) t[k][q] = _mm512_load_si512(planes.bytes[k] + 64 * q);
  for (; x + 64 <= n; x += 64) {
    const __m512i idx = _mm512_loadu_si512(s + x);
    const __mmask64 high = _mm512_movepi8_mask(idx);
    __m512i c[4];
    for (int k = 0; k < 4; k++)
      c[k] = _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(t[k][0], idx, t[k][1]),
                                    _mm512_permutex2var_epi8(t[k][2], idx, t[k][3]));
    const __m512i bglo = _mm512_unpacklo_epi8(c[0], c[1]), bghi = _mm512_unpackhi_epi8(c[0], c[1]);
    const __m512i ralo = _mm512_unpacklo_epi8(c[2], c[3]), rahi = _mm512_unpackhi_epi8(c[2], c[3]);
    // Lane j of p0..p3: words 16j..16j+3, +4..+7, +8..+11, +12..+15.
    const __m512i p0 = _mm512_unpacklo_epi16(bglo, ralo), p1 = _mm512_unpackhi_epi16(bglo, ralo);
    const __m512i p2 = _mm512_unpacklo_epi16(bghi, rahi), p3 = _mm512_unpackhi_epi16(bghi, rahi);
    const __m512i a0 = _mm512_shuffle_i64x2(p0, p1, 0x44), a1 = _mm512_shuffle_i64x2(p2, p3, 0x44);
    const __m512i a2 = _mm512_shuffle_i64x2(p0, p1, 0xEE), a3 = _mm512_shuffle_i64x2(p2, p3, 0xEE);
    auto* o = reinterpret_cast<__m512i*>(d + x);
    _mm512_stream_si512(o, _mm512_shuffle_i64x2(a0, a1, 0x88));
    _mm512_stream_si512(o + 1, _mm512_shuffle_i64x2(a0, a1, 0xDD));
    _mm512_stream_si512(o + 2, _mm512_shuffle_i64x2(a2, a3, 0x88));
    _mm512_stream_si512(o + 3, _mm512_shuffle_i64x2(a2, a3, 0xDD));
  }
  for (; x < n; x++) d[x] = palette[s[x]];
}
#pragma GCC diagnostic pop
#endif

}  // namespace

void I_MakePalettePlanes(const uint32_t* palette, palplanes_t& planes) {
  for (int i = 0; i < 256; i++)
    for (int k = 0; k < 4; k++) planes.bytes[k][i] = uint8_t(palette[i] >> (8 * k));
}

void I_PaletteRow(uint32_t* d, const uint8_t* s, int32_t n, const uint32_t* palette, const palplanes_t& planes) {
  if (n <= 0) return;
#if defined(PALROW_X86)
  if (rowpath == PALROW_VBMI) return VbmiRow(d, s, n, palette, planes);
#else
  (void)planes;
#endif
  I_StreamRow(d, n, [s, palette](int32_t x) { return palette[s[x]]; });
}

palrowpath_t I_BestPalRowPath() {
  static const palrowpath_t best = Detect();
  return best;
}

palrowpath_t I_SetPalRowPath(palrowpath_t path) {
  const palrowpath_t before = rowpath;
  rowpath = std::clamp(path, PALROW_SCALAR, I_BestPalRowPath());
  return before;
}
