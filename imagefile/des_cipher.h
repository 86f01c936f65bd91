// The payload cipher: a 16-round Feistel cipher in electronic-codebook fashion, with
// the structure and tables of the classic data-encryption standard but its own bit
// order, so that a standard implementation gives different results.
//
// Conventions: bit k of a value is worth 2^k; a permutation table T (1-based entries)
// builds a result whose bit k is bit T[k] - 1 of the input. A block is 8 bytes read
// as a little-endian 64-bit value; the key is high * 2^32 + low. Key-half rotations
// go towards the more significant end, and an S-box input i has row
// (i & 1) + 2 * (i >> 5 & 1) and column (i >> 1) & 15.
//
// The rounds run on precomputed tables (one lookup per input byte for the initial
// and final permutations, one per 6-bit group for the combined S-box and P step; the
// expansion is two word rotations), built once per process, thread-safely, on first
// use.
#pragma once

#include <cstdint>

namespace zevo {

class DesCipher {
 public:
  // Builds the round keys K1..K16. The top bit of each key byte is ignored.
  void setKey(uint32_t low, uint32_t high);
  // Deciphers length / 8 consecutive 8-byte blocks in place (round keys K16..K1).
  // Bytes after the last whole block are left as they are.
  void decipherBuffer(uint8_t* buffer, uint32_t length);
  // The inverse, for writers of the format (round keys K1..K16).
  void encipherBuffer(uint8_t* buffer, uint32_t length);

 private:
  uint64_t roundKeys_[16] = {};  // 48-bit values, bits 0-47
  // The same keys as the rounds use them: 6-bit groups 0, 2, 4, 6 (and 1, 3, 5, 7)
  // in the low bits of bytes 0-3.
  uint32_t keyEven_[16] = {};
  uint32_t keyOdd_[16] = {};
};

}  // namespace zevo
