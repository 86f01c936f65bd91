#include "imagefile/wide_row_copy.h"

#include <cstdint>

#include "foundation/processors.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZEVO_WIDE_ROWS 1
#define ZEVO_AVX512 __attribute__((target("avx512f,avx512bw")))
#endif

namespace zevo {

#if defined(ZEVO_WIDE_ROWS)

bool wideRowCopyAvailable() { return instructionSets().avx512ByteWords; }

ZEVO_AVX512 uint32_t copyRow32Wide(const uint8_t* scratch, uint8_t* out, uint32_t width) {
  // Each 128-bit lane takes four pixels' twelve bytes (three double words), then
  // spreads them to four bytes a pixel; the store writes bytes 0-2 of every four.
  static constexpr int8_t kSpread[64] = {0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                         0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                         0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                         0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1};
  const __m512i toLanes = _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0);
  const __m512i spread = _mm512_loadu_si512(kSpread);
  constexpr __mmask64 kInBytes = 0x0000FFFFFFFFFFFFull;  // 48 bytes: sixteen pixels
  constexpr __mmask64 kColourBytes = 0x7777777777777777ull;
  uint32_t x = 0;
  for (; x + 16 <= width; x += 16, scratch += 48, out += 64) {
    const __m512i in = _mm512_maskz_loadu_epi8(kInBytes, scratch);
    const __m512i pixels = _mm512_shuffle_epi8(_mm512_maskz_permutexvar_epi32(0xFFFF, toLanes, in), spread);
    _mm512_mask_storeu_epi8(out, kColourBytes, pixels);
  }
  return x;
}

#else

bool wideRowCopyAvailable() { return false; }
uint32_t copyRow32Wide(const uint8_t*, uint8_t*, uint32_t) { return 0; }

#endif

}  // namespace zevo
