// How many processors this process can keep busy at once, for every pool of threads,
// and which wider instruction sets they run, for every choice of vector loops.
#pragma once

#include <cstdint>

namespace zevo {

// The processors of this process's affinity mask, within its control group's quota
// where it has one; at least 1. Asked of the system once.
int32_t usableProcessorCount();

// The instruction sets beyond the base ones that the processor has and the system saves
// the registers of (false on processors that are not x86). Asked of the processor once.
struct InstructionSets {
  bool avx2 = false;
  bool avx512ByteWords = false;     // AVX-512 F and BW: 512-bit lanes, byte and word masks
  bool avx512ByteShuffles = false;  // AVX-512 VBMI: byte permutes across a register
};
const InstructionSets& instructionSets();

}  // namespace zevo
