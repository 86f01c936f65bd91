#include "imagefile/des_cipher.h"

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

// Every permutation is an OR of selected input bits, so it splits into one lookup
// per input byte (or per 6-bit group), ORed together.
struct Tables {
  uint64_t initial[8][256];
  uint64_t final[8][256];
  uint32_t expandLow[4][256];   // bits 0-23 of the expansion (boxes 1-4)
  uint32_t expandHigh[4][256];  // bits 24-47 (boxes 5-8)
  uint32_t substitute[8][64];   // S-box b applied to a 6-bit group, then P

  Tables() {
    for (int p = 0; p < 8; ++p) {
      for (uint32_t v = 0; v < 256; ++v) {
        initial[p][v] = permute(static_cast<uint64_t>(v) << (8 * p), des::kInitialPermutation, 64);
        final[p][v] = permute(static_cast<uint64_t>(v) << (8 * p), des::kFinalPermutation, 64);
      }
    }
    for (int p = 0; p < 4; ++p) {
      for (uint32_t v = 0; v < 256; ++v) {
        const uint64_t e = permute(static_cast<uint64_t>(v) << (8 * p), des::kExpansion, 48);
        expandLow[p][v] = static_cast<uint32_t>(e & 0xFFFFFFu);
        expandHigh[p][v] = static_cast<uint32_t>(e >> 24);
      }
    }
    for (int b = 0; b < 8; ++b) {
      for (uint32_t i = 0; i < 64; ++i) {
        const uint32_t row = (i & 1u) | ((i >> 4) & 2u);
        const uint32_t column = (i >> 1) & 15u;
        const uint64_t u = static_cast<uint64_t>(des::kSBoxes[b][row][column]) << (4 * b);
        substitute[b][i] = static_cast<uint32_t>(permute(u, des::kPermutation, 32));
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
  return table[0][x & 255] | table[1][(x >> 8) & 255] | table[2][(x >> 16) & 255] | table[3][(x >> 24) & 255] |
         table[4][(x >> 32) & 255] | table[5][(x >> 40) & 255] | table[6][(x >> 48) & 255] | table[7][x >> 56];
}

inline uint32_t roundFunction(const Tables& t, uint32_t r, uint64_t key) {
  const uint32_t b0 = r & 255, b1 = (r >> 8) & 255, b2 = (r >> 16) & 255, b3 = r >> 24;
  const uint32_t low = (t.expandLow[0][b0] | t.expandLow[1][b1] | t.expandLow[2][b2] | t.expandLow[3][b3]) ^
                       static_cast<uint32_t>(key & 0xFFFFFFu);
  const uint32_t high = (t.expandHigh[0][b0] | t.expandHigh[1][b1] | t.expandHigh[2][b2] | t.expandHigh[3][b3]) ^
                        static_cast<uint32_t>(key >> 24);
  return t.substitute[0][low & 63] | t.substitute[1][(low >> 6) & 63] | t.substitute[2][(low >> 12) & 63] |
         t.substitute[3][low >> 18] | t.substitute[4][high & 63] | t.substitute[5][(high >> 6) & 63] |
         t.substitute[6][(high >> 12) & 63] | t.substitute[7][high >> 18];
}

inline uint64_t load(const uint8_t* p) {
  uint64_t x = 0;
  for (int k = 7; k >= 0; --k) x = (x << 8) | p[k];
  return x;
}

inline void store(uint8_t* p, uint64_t x) {
  for (int k = 0; k < 8; ++k) p[k] = static_cast<uint8_t>(x >> (8 * k));
}

// Runs the sixteen rounds on every whole block, with the round keys K16..K1 when
// deciphering and K1..K16 when enciphering.
template <bool Decipher>
void crypt(const uint64_t* keys, uint8_t* buffer, uint32_t length) {
  const Tables& t = tables();
  for (uint32_t block = 0; block < length / 8; ++block, buffer += 8) {
    const uint64_t y = lookup8(t.initial, load(buffer));
    uint32_t left = static_cast<uint32_t>(y);
    uint32_t right = static_cast<uint32_t>(y >> 32);
    for (int j = 0; j < 16; ++j) {
      const uint32_t next = left ^ roundFunction(t, right, keys[Decipher ? 15 - j : j]);
      left = right;
      right = next;
    }
    const uint64_t z = right | (static_cast<uint64_t>(left) << 32);
    store(buffer, lookup8(t.final, z));
  }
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
  }
}

void DesCipher::decipherBuffer(uint8_t* buffer, uint32_t length) { crypt<true>(roundKeys_, buffer, length); }

void DesCipher::encipherBuffer(uint8_t* buffer, uint32_t length) { crypt<false>(roundKeys_, buffer, length); }

}  // namespace zevo
