// The 32-bit row copy of the JPEG decode with 64-byte vector stores that write only
// the bytes they are given (a byte mask): sixteen pixels a store, the fourth byte of
// each never written and never read. For processors with the 512-bit byte
// instructions; the decoder asks whether they are there once.
#pragma once

#include <cstdint>

namespace zevo {

// True when the processor and system run the wide copy.
bool wideRowCopyAvailable();
// Copies the first whole multiple of sixteen pixels of `scratch` (three bytes each)
// into `out` (four bytes each, the fourth left alone): the number of pixels copied.
uint32_t copyRow32Wide(const uint8_t* scratch, uint8_t* out, uint32_t width);

}  // namespace zevo
