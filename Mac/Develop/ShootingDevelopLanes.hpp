#pragma once

// Internal to Mac/Develop: the develop passes' eight-pixel moves between an interleaved RGB float row and
// three planes, for the AVX2 loops (callers dispatch on the processor before they reach them).

#include <immintrin.h>

namespace kelmora::developLanes {

// Eight interleaved RGB pixels (24 floats from `p`) apart into planes: three loads, each plane's
// elements blended into the lanes where a permutation (x ↦ 3x mod 8, rotated per channel) puts them in
// order.
[[gnu::target("avx2")]] inline void split8(const float* p, __m256& r, __m256& g, __m256& b) {
  const __m256 in0 = _mm256_loadu_ps(p), in1 = _mm256_loadu_ps(p + 8), in2 = _mm256_loadu_ps(p + 16);
  const __m256 tr = _mm256_blend_ps(_mm256_blend_ps(in0, in1, 0x92), in2, 0x24);
  const __m256 tg = _mm256_blend_ps(_mm256_blend_ps(in0, in1, 0x24), in2, 0x49);
  const __m256 tb = _mm256_blend_ps(_mm256_blend_ps(in0, in1, 0x49), in2, 0x92);
  r = _mm256_permutevar8x32_ps(tr, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
  g = _mm256_permutevar8x32_ps(tg, _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6));
  b = _mm256_permutevar8x32_ps(tb, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
}

// `split8`'s inverse: the planes' eight pixels back into 24 interleaved floats from `p`.
[[gnu::target("avx2")]] inline void join8(float* p, __m256 r, __m256 g, __m256 b) {
  // The inverse permutations first, then each output vector blended from the three.
  const __m256 pr = _mm256_permutevar8x32_ps(r, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
  const __m256 pg = _mm256_permutevar8x32_ps(g, _mm256_setr_epi32(5, 0, 3, 6, 1, 4, 7, 2));
  const __m256 pb = _mm256_permutevar8x32_ps(b, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
  _mm256_storeu_ps(p, _mm256_blend_ps(_mm256_blend_ps(pr, pg, 0x92), pb, 0x24));
  _mm256_storeu_ps(p + 8, _mm256_blend_ps(_mm256_blend_ps(pr, pg, 0x24), pb, 0x49));
  _mm256_storeu_ps(p + 16, _mm256_blend_ps(_mm256_blend_ps(pr, pg, 0x49), pb, 0x92));
}

}  // namespace kelmora::developLanes
