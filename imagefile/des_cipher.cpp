#include "imagefile/des_cipher.h"

#include <cstring>

#include "imagefile/des_tables.h"

namespace zevo {

namespace {

// perm(x, T): bit k of the result is bit T[k] - 1 of x. Used only to build tables
// and round keys, never per block.
uint64_t permute(uint64_t x, const uint8_t* table, int length) {
  uint64_t result = 0;
  for (int k = 0; k < length; ++k) result |= ((x >> (table[k] - 1)) & 1u) << k;
  return result;
}

inline uint32_t rotl32(uint32_t x, int by) { return (x << by) | (x >> (32 - by)); }
inline uint32_t rotr32(uint32_t x, int by) { return (x >> by) | (x << (32 - by)); }

// Both halves of a 64-bit value rotated by one position (left) or back (right).
inline uint64_t rotateHalvesLeft(uint64_t x) {
  return rotl32(static_cast<uint32_t>(x), 1) | (static_cast<uint64_t>(rotl32(static_cast<uint32_t>(x >> 32), 1)) << 32);
}
inline uint64_t rotateHalvesRight(uint64_t x) {
  return rotr32(static_cast<uint32_t>(x), 1) | (static_cast<uint64_t>(rotr32(static_cast<uint32_t>(x >> 32), 1)) << 32);
}

// Every permutation is an OR of selected input bits, so it splits into one lookup
// per input byte (or per 6-bit group), ORed together.
//
// The rounds keep both halves rotated left by one bit (L' = rotl(L, 1)). Then the
// expansion needs no table: its 6-bit group b is bits 4b-1 .. 4b+4 (mod 32) of R,
// which is bits 4b .. 4b+5 of R'. Groups 0, 2, 4, 6 are the low six bits of the
// bytes of R', groups 1, 3, 5, 7 those of the bytes of rotr(R', 4); the round keys
// are packed to match. The initial and final tables and the S-and-P tables include
// the rotation, so rotl(L ^ f(R)) = L' ^ f'(R').
struct Tables {
  uint64_t initial[8][256];  // IP, halves rotated left
  uint64_t final[8][256];    // halves rotated back, then IP^-1
  // S-box b applied to the low six bits of a byte, then P, rotated left. Indexed by the
  // whole byte (the top two bits ignored), so that no mask is needed per lookup.
  uint32_t substitute[8][256];

  Tables() {
    for (int p = 0; p < 8; ++p) {
      for (uint32_t v = 0; v < 256; ++v) {
        const uint64_t x = static_cast<uint64_t>(v) << (8 * p);
        initial[p][v] = rotateHalvesLeft(permute(x, des::kInitialPermutation, 64));
        final[p][v] = permute(rotateHalvesRight(x), des::kFinalPermutation, 64);
      }
    }
    for (int b = 0; b < 8; ++b) {
      for (uint32_t byte = 0; byte < 256; ++byte) {
        const uint32_t i = byte & 63u;
        const uint32_t row = (i & 1u) | ((i >> 4) & 2u);
        const uint32_t column = (i >> 1) & 15u;
        const uint64_t u = static_cast<uint64_t>(des::kSBoxes[b][row][column]) << (4 * b);
        substitute[b][byte] = rotl32(static_cast<uint32_t>(permute(u, des::kPermutation, 32)), 1);
      }
    }
  }
};

// Built once per process on first use; the initialisation of a function-local
// static is thread-safe, so two decodes starting together build it once.
const Tables& tables() {
  static const Tables instance;
  return instance;
}

inline uint64_t lookup8(const uint64_t (&table)[8][256], uint64_t x) {
  const auto lo = static_cast<uint32_t>(x), hi = static_cast<uint32_t>(x >> 32);
  return table[0][lo & 255] | table[1][(lo >> 8) & 255] | table[2][(lo >> 16) & 255] | table[3][lo >> 24] |
         table[4][hi & 255] | table[5][(hi >> 8) & 255] | table[6][(hi >> 16) & 255] | table[7][hi >> 24];
}

// f'(R', K) for a rotated half and a round key packed as (even, odd) groups.
inline uint32_t roundFunction(const uint32_t (&s)[8][256], uint32_t r, uint32_t keyEven, uint32_t keyOdd) {
  const uint32_t a = r ^ keyEven;
  const uint32_t b = rotr32(r, 4) ^ keyOdd;
  return s[0][a & 255] | s[2][(a >> 8) & 255] | s[4][(a >> 16) & 255] | s[6][a >> 24] | s[1][b & 255] |
         s[3][(b >> 8) & 255] | s[5][(b >> 16) & 255] | s[7][b >> 24];
}

inline uint64_t load(const uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
#else
  uint64_t x = 0;
  for (int k = 7; k >= 0; --k) x = (x << 8) | p[k];
  return x;
#endif
}

inline void store(uint8_t* p, uint64_t x) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(p, &x, 8);
#else
  for (int k = 0; k < 8; ++k) p[k] = static_cast<uint8_t>(x >> (8 * k));
#endif
}

// The round keys in the order the rounds use them: K16..K1 when deciphering, K1..K16
// when enciphering, as (even, odd) pairs.
struct RoundKeys {
  uint32_t even[16];
  uint32_t odd[16];
};

template <bool Decipher>
inline RoundKeys orderedKeys(const uint32_t* keyEven, const uint32_t* keyOdd) {
  RoundKeys keys;
  for (int j = 0; j < 16; ++j) {
    const int k = Decipher ? 15 - j : j;
    keys.even[j] = keyEven[k];
    keys.odd[j] = keyOdd[k];
  }
  return keys;
}

// The sixteen rounds of two independent blocks side by side, in named variables (so
// that they stay in registers and the processor overlaps the two dependency chains).
inline void cryptTwoBlocks(const Tables& t, const RoundKeys& keys, uint8_t* buffer) {
  const uint64_t y0 = lookup8(t.initial, load(buffer));
  const uint64_t y1 = lookup8(t.initial, load(buffer + 8));
  uint32_t left0 = static_cast<uint32_t>(y0), right0 = static_cast<uint32_t>(y0 >> 32);
  uint32_t left1 = static_cast<uint32_t>(y1), right1 = static_cast<uint32_t>(y1 >> 32);
  for (int j = 0; j < 16; j += 2) {
    left0 ^= roundFunction(t.substitute, right0, keys.even[j], keys.odd[j]);
    left1 ^= roundFunction(t.substitute, right1, keys.even[j], keys.odd[j]);
    right0 ^= roundFunction(t.substitute, left0, keys.even[j + 1], keys.odd[j + 1]);
    right1 ^= roundFunction(t.substitute, left1, keys.even[j + 1], keys.odd[j + 1]);
  }
  // After an even number of rounds without swapping, `right` holds the last
  // computed half, which goes to bits 0-31.
  store(buffer, lookup8(t.final, right0 | (static_cast<uint64_t>(left0) << 32)));
  store(buffer + 8, lookup8(t.final, right1 | (static_cast<uint64_t>(left1) << 32)));
}

inline void cryptOneBlock(const Tables& t, const RoundKeys& keys, uint8_t* buffer) {
  const uint64_t y = lookup8(t.initial, load(buffer));
  uint32_t left = static_cast<uint32_t>(y), right = static_cast<uint32_t>(y >> 32);
  for (int j = 0; j < 16; j += 2) {
    left ^= roundFunction(t.substitute, right, keys.even[j], keys.odd[j]);
    right ^= roundFunction(t.substitute, left, keys.even[j + 1], keys.odd[j + 1]);
  }
  store(buffer, lookup8(t.final, right | (static_cast<uint64_t>(left) << 32)));
}

template <bool Decipher>
void crypt(const uint32_t* keyEven, const uint32_t* keyOdd, uint8_t* buffer, uint32_t length) {
  const Tables& t = tables();
  const RoundKeys keys = orderedKeys<Decipher>(keyEven, keyOdd);
  uint32_t blocks = length / 8;
  for (; blocks >= 2; blocks -= 2, buffer += 16) cryptTwoBlocks(t, keys, buffer);
  if (blocks == 1) cryptOneBlock(t, keys, buffer);
}

uint32_t rotate28(uint32_t x, int by) { return ((x << by) | (x >> (28 - by))) & 0xFFFFFFFu; }

}  // namespace

void DesCipher::setKey(uint32_t low, uint32_t high) {
  (void)tables();
  const uint64_t key = low | (static_cast<uint64_t>(high) << 32);
  const uint64_t cd = permute(key, des::kPermutedChoice1, 56);
  uint32_t a = static_cast<uint32_t>(cd & 0xFFFFFFFu);
  uint32_t b = static_cast<uint32_t>(cd >> 28);
  for (int i = 0; i < 16; ++i) {
    a = rotate28(a, des::kShifts[i]);
    b = rotate28(b, des::kShifts[i]);
    roundKeys_[i] = permute(a | (static_cast<uint64_t>(b) << 28), des::kPermutedChoice2, 48);
    keyEven_[i] = keyOdd_[i] = 0;
    for (int g = 0; g < 8; ++g) {
      const auto group = static_cast<uint32_t>((roundKeys_[i] >> (6 * g)) & 63u);
      (g % 2 == 0 ? keyEven_[i] : keyOdd_[i]) |= group << (8 * (g / 2));
    }
  }
}

void DesCipher::decipherBuffer(uint8_t* buffer, uint32_t length) { crypt<true>(keyEven_, keyOdd_, buffer, length); }

void DesCipher::encipherBuffer(uint8_t* buffer, uint32_t length) { crypt<false>(keyEven_, keyOdd_, buffer, length); }

}  // namespace zevo
