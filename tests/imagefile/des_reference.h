// Test-only, bit-by-bit reference of the 16-round Feistel cipher, in two bit
// conventions: the classic standard (bits numbered from the most significant end,
// big-endian blocks) and the payload cipher's own (permutations numbering bits from
// the least significant end, little-endian blocks and key, rotations and S-box
// indexing from the most significant end). It shares no code with the table-driven
// cipher and keeps its own copy of the published tables, which the classic mode checks
// against a published test vector.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zevo::testing::reference {

// Entries in the permutation tables are source positions counted from 1: the leading 58 means that
// output bit 0 is taken from input bit 57. That is bit 1 of byte 7 counted from the top in the
// Standard convention and from the bottom in the Payload one.
inline constexpr int refInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,  //
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,  //
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,  //
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// The exact inverse of the initial permutation. There, position 1 takes bit 58; here, position 58
// takes bit 1. Deciphering relies on this, since it runs the same two permutations in the same
// order.
inline constexpr int refFinalPermutation[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,  //
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,  //
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,  //
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

// Widens a 32-bit half to eight groups of six, each sharing two bits with the next: 32 1 2 3 4 5,
// then 4 5 6 7 8 9. The ends wrap around, so the last group closes with bit 1.
inline constexpr int refExpansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,  //
    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,  //
    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

// Spreads the four output bits of each S-box over the half, so that in the next round they reach
// different boxes.
inline constexpr int refPermutation[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,  //
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// Picks 56 of the 64 key bits. The multiples of 8 are absent, which is why the last bit of each
// key byte in the chosen convention has no effect. The first 28 entries make up one half of the
// key state and the rest the other.
inline constexpr int refPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,  //
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,  //
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,  //
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Picks the 48 bits of a round key from the 56 of the joined halves. The first 24 entries stay
// within 1 to 28 and the others within 29 to 56, so each half feeds its own four S-boxes.
inline constexpr int refPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  //
    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,  //
    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// One-bit rotations before each round key. They add up to 28, the length of a half, so the halves
// are back where they started after the last round.
inline constexpr int refShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// kSBoxes[box][row][column]
inline constexpr int refSBoxes[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};


// Both conventions share the tables and the order of the rounds. The choice matters just where
// bytes become bits and back, in the direction of rotation and in how an S-box is addressed and
// read.
enum class Convention { Standard, Payload };

using Bits = std::vector<int>;

// The length is that of the table and of the result, which may be longer than the input
// (expansion) or shorter (key choices). Entries must lie between 1 and the input's size, as
// nothing checks them.
inline Bits permute(const Bits& in, const int* table, int length) {
  Bits out(static_cast<size_t>(length));
  for (int k = 0; k < length; ++k) out[static_cast<size_t>(k)] = in[static_cast<size_t>(table[k] - 1)];
  return out;
}

// Bit vector of 8 bytes: index 0 is the first bit of the convention.
inline Bits bitsOfBytes(const uint8_t* bytes, Convention c) {
  Bits bits(64);
  for (int k = 0; k < 64; ++k) {
    const int byte = k / 8, bit = k % 8;
    // A first byte of 0x01 sets index 7 in the Standard convention and index 0 in the Payload one.
    bits[static_cast<size_t>(k)] = c == Convention::Standard ? (bytes[byte] >> (7 - bit)) & 1 : (bytes[byte] >> bit) & 1;
  }
  return bits;
}

// The inverse of bitsOfBytes() for the same convention. Mixing conventions between the two would
// reverse the bits within each byte.
inline void bytesOfBits(const Bits& bits, uint8_t* bytes, Convention c) {
  for (int byte = 0; byte < 8; ++byte) {
    int value = 0;
    for (int bit = 0; bit < 8; ++bit) {
      const int b = bits[static_cast<size_t>(8 * byte + bit)];
      value |= c == Convention::Standard ? b << (7 - bit) : b << bit;
    }
    bytes[byte] = static_cast<uint8_t>(value);
  }
}

// Rotates a 28-bit half by one position towards its most significant end.
inline Bits rotateOnce(const Bits& half, Convention c) {
  Bits out(28);
  for (int k = 0; k < 28; ++k) {
    // Standard: index 0 is the most significant bit; payload: index 27 is.
    out[static_cast<size_t>(k)] = c == Convention::Standard ? half[static_cast<size_t>((k + 1) % 28)]
                                                            : half[static_cast<size_t>((k + 27) % 28)];
  }
  // The Payload branch adds 27 where it means one less, which keeps the index from going negative
  // at k = 0: index 0 receives the old index 27, the bit that wraps around.
  return out;
}

inline std::array<Bits, 16> roundKeys(const uint8_t key[8], Convention c) {
  const Bits cd = permute(bitsOfBytes(key, c), refPermutedChoice1, 56);
  Bits a(cd.begin(), cd.begin() + 28), b(cd.begin() + 28, cd.end());
  std::array<Bits, 16> keys;
  for (int i = 0; i < 16; ++i) {
    // The rotations build up from round to round, so the keys have to be made in order even when
    // they are later used backwards.
    for (int s = 0; s < refShifts[i]; ++s) {
      a = rotateOnce(a, c);
      b = rotateOnce(b, c);
    }
    // The half a must come first, because the second choice table counts its positions over a
    // followed by b.
    Bits joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    keys[static_cast<size_t>(i)] = permute(joined, refPermutedChoice2, 48);
  }
  return keys;
}

// Expands the half to 48 bits, mixes in the round key, replaces each group of six bits with four
// through its S-box and permutes the 32 bits that result. It need not be invertible, since
// deciphering calls it again with the same inputs.
inline Bits roundFunction(const Bits& r, const Bits& key, Convention c) {
  Bits t = permute(r, refExpansion, 48);
  for (int k = 0; k < 48; ++k) t[static_cast<size_t>(k)] ^= key[static_cast<size_t>(k)];
  Bits u(32);
  for (int box = 0; box < 8; ++box) {
    const int* g = &t[static_cast<size_t>(6 * box)];
    int row, column;
    if (c == Convention::Standard) {
      row = 2 * g[0] + g[5];
      column = 8 * g[1] + 4 * g[2] + 2 * g[3] + g[4];
    } else {
      // The outer two bits choose the row and the inner four the column, but with weights opposite
      // to the Standard ones. For a group 1 0 0 0 0 0 Standard gives row 2, this gives row 1, and
      // the column is 0 in both.
      const int i = g[0] | g[1] << 1 | g[2] << 2 | g[3] << 3 | g[4] << 4 | g[5] << 5;
      row = (i & 1) + 2 * ((i >> 5) & 1);
      column = (i >> 1) & 15;
    }
    const int v = refSBoxes[box][row][column];
    for (int m = 0; m < 4; ++m) {
      // The four bits follow the convention as well: a box value of 4 is stored as 0 1 0 0 for
      // Standard and 0 0 1 0 for Payload.
      u[static_cast<size_t>(4 * box + m)] = c == Convention::Standard ? (v >> (3 - m)) & 1 : (v >> m) & 1;
    }
  }
  return permute(u, refPermutation, 32);
}

// Enciphers (or deciphers) one 8-byte block in place.
inline void cryptBlock(const uint8_t key[8], uint8_t block[8], bool decipher, Convention c) {
  // The whole key schedule is rebuilt for each block, which keeps the function free of state at
  // the price of speed.
  const std::array<Bits, 16> keys = roundKeys(key, c);
  const Bits y = permute(bitsOfBytes(block, c), refInitialPermutation, 64);
  Bits left(y.begin(), y.begin() + 32), right(y.begin() + 32, y.end());
  for (int j = 0; j < 16; ++j) {
    // Deciphering is the same sixteen rounds with the round keys taken from last to first.
    const Bits f = roundFunction(right, keys[static_cast<size_t>(decipher ? 15 - j : j)], c);
    // The new right half is built from the old left one, so it is computed before left is
    // overwritten.
    Bits next = left;
    for (int k = 0; k < 32; ++k) next[static_cast<size_t>(k)] ^= f[static_cast<size_t>(k)];
    left = right;
    right = next;
  }
  // The halves are joined with right in front, which undoes the swap of the last round. Without
  // it, running the rounds again with reversed keys would not restore the block.
  Bits z = right;
  z.insert(z.end(), left.begin(), left.end());
  bytesOfBits(permute(z, refFinalPermutation, 64), block, c);
}

}  // namespace zevo::testing::reference
