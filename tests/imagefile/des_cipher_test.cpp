/*
 * Checks the table-driven DesCipher against a slow bit-by-bit reference and then checks properties
 * that its callers depend on. The reference is first tied to a published vector in its Standard
 * mode, and its Payload mode then serves as the measure for random keys and blocks. Further tests
 * cover the round trip, the key bits that count, independence of blocks, short tails and a
 * concurrent first use. In each test setKey() comes before any buffer is processed, and buffers
 * are changed in place.
 */
#include "imagefile/des_cipher.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "imagefile/payload_key.h"
#include "tests/imagefile/des_reference.h"

namespace zevo {
namespace {

namespace ref = testing::reference;
using Block = std::array<uint8_t, 8>;

// Lays the two key words out as the reference expects them, least significant byte first and the
// low word in front: a low word of 0x01234567 becomes 67 45 23 01. DesCipher takes the words
// themselves, so a change of order here would make the two sides use different keys.
void keyBytes(uint32_t low, uint32_t high, uint8_t out[8]) {
  for (int k = 0; k < 4; ++k) {
    out[k] = static_cast<uint8_t>(low >> (8 * k));
    out[4 + k] = static_cast<uint8_t>(high >> (8 * k));
  }
}

// The block is taken by value, so the caller's plaintext stays intact and can be used for several
// keys.
Block encipher(uint32_t low, uint32_t high, Block block) {
  DesCipher cipher;
  cipher.setKey(low, high);
  cipher.encipherBuffer(block.data(), 8);
  return block;
}

// Shows that the reference's tables and round structure are right before other tests lean on them.
// The Payload mode uses the same tables but has no vector here.
TEST(DesReference, StandardModeGivesThePublishedVector) {
  const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  uint8_t block[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const uint8_t expected[8] = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
  ref::cryptBlock(key, block, false, ref::Convention::Standard);
  EXPECT_EQ(0, std::memcmp(block, expected, 8));
  // Deciphers the result of the step above in place. Just the first and last bytes are compared
  // with the plaintext.
  ref::cryptBlock(key, block, true, ref::Convention::Standard);
  EXPECT_EQ(0x01, block[0]);
  EXPECT_EQ(0xEF, block[7]);
}

TEST(DesCipher, TablesAgreeWithTheBitwiseDefinition) {
  // The fixed seed gives the same keys and blocks in each run, so a failure can be repeated. There
  // are 64 keys with 4 blocks each, tried in both directions, which makes 512 comparisons.
  std::mt19937 random(20261222);
  for (int keyIndex = 0; keyIndex < 64; ++keyIndex) {
    const uint32_t low = random(), high = random();
    uint8_t key[8];
    keyBytes(low, high, key);
    DesCipher cipher;
    cipher.setKey(low, high);
    for (int blockIndex = 0; blockIndex < 4; ++blockIndex) {
      Block plain;
      for (uint8_t& b : plain) b = static_cast<uint8_t>(random());
      // Both directions start from the same random bytes. Any 8 bytes are a valid input for
      // deciphering, so nothing has to be enciphered first.
      for (bool decipher : {false, true}) {
        Block expected = plain, actual = plain;
        ref::cryptBlock(key, expected.data(), decipher, ref::Convention::Payload);
        if (decipher) {
          cipher.decipherBuffer(actual.data(), 8);
        } else {
          cipher.encipherBuffer(actual.data(), 8);
        }
        ASSERT_EQ(expected, actual) << "key " << std::hex << high << ":" << low << (decipher ? " decipher" : " encipher");
      }
    }
  }
}

TEST(DesCipher, DecipherUndoesEncipherForEveryKindOfBlock) {
  std::mt19937 random(7);
  // Besides random blocks, these have all bits clear, all bits set, or a single bit set in the
  // first or the last byte, where a mistake in byte or bit order would show.
  std::vector<Block> blocks = {Block{}, Block{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                               Block{0x80, 0, 0, 0, 0, 0, 0, 0}, Block{0, 0, 0, 0, 0, 0, 0, 1}};
  for (int k = 0; k < 200; ++k) {
    Block b;
    for (uint8_t& x : b) x = static_cast<uint8_t>(random());
    blocks.push_back(b);
  }
  // With the key of all ones each round key comes out the same, so that key cannot reveal round
  // keys taken in the wrong order. Keys of mixed bits are needed for that.
  const std::array<std::array<uint32_t, 2>, 4> keys = {
      {{kPayloadKeyLow, kPayloadKeyHigh}, {0, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {0x01234567u, 0x89ABCDEFu}}};
  for (const auto& key : keys) {
    DesCipher cipher;
    cipher.setKey(key[0], key[1]);
    std::vector<uint8_t> buffer;
    for (const Block& b : blocks) buffer.insert(buffer.end(), b.begin(), b.end());
    const std::vector<uint8_t> original = buffer;
    cipher.encipherBuffer(buffer.data(), static_cast<uint32_t>(buffer.size()));
    // Without this check a cipher that changes nothing would pass the round trip.
    EXPECT_NE(original, buffer);
    cipher.decipherBuffer(buffer.data(), static_cast<uint32_t>(buffer.size()));
    EXPECT_EQ(original, buffer) << std::hex << key[1] << ":" << key[0];
  }
}

TEST(DesCipher, TopBitOfEachKeyByteIsIgnored) {
  const Block plain = {1, 2, 3, 4, 5, 6, 7, 8};
  const Block base = encipher(kPayloadKeyLow, kPayloadKeyHigh, plain);
  for (int byte = 0; byte < 8; ++byte) {
    for (int bit : {7, 0, 3}) {
      // Numbers the key bits across both words: byte 5, bit 3 is bit 43, which leaves the low word
      // alone and flips bit 11 of the high word.
      const uint64_t flip = uint64_t{1} << (8 * byte + bit);
      const Block changed = encipher(kPayloadKeyLow ^ static_cast<uint32_t>(flip),
                                     kPayloadKeyHigh ^ static_cast<uint32_t>(flip >> 32), plain);
      // The key schedule never selects bit 7 of a key byte, so flipping it must change nothing.
      // Bits 0 and 3 are controls that show the flips do reach the cipher.
      if (bit == 7) {
        EXPECT_EQ(base, changed) << "top bit of key byte " << byte;
      } else {
        EXPECT_NE(base, changed) << "bit " << bit << " of key byte " << byte;
      }
    }
  }
}

TEST(DesCipher, SwappingTheKeyWordsGivesAnotherKey) {
  const Block plain = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
  EXPECT_NE(encipher(kPayloadKeyLow, kPayloadKeyHigh, plain), encipher(kPayloadKeyHigh, kPayloadKeyLow, plain));
  EXPECT_NE(encipher(0x01234567u, 0x89ABCDEFu, plain), encipher(0x89ABCDEFu, 0x01234567u, plain));
}

TEST(DesCipher, DiffersFromTheStandardCipher) {
  // The published standard vector: key 133457799BBCDFF1, 0123456789ABCDEF -> 85E813540F0AB405.
  const Block standardResult = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
  const Block plain = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  struct KeyWords {
    uint32_t low, high;
  };
  // The key bytes in memory order, and the key read as one big-endian number.
  for (const KeyWords& k : {KeyWords{0x79573413u, 0xF1DFBC9Bu}, KeyWords{0x9BBCDFF1u, 0x13345779u}}) {
    // Checked in both directions and for both readings of the key, so that a mere difference in
    // key byte order is not mistaken for a different cipher.
    EXPECT_NE(standardResult, encipher(k.low, k.high, plain));
    Block deciphered = standardResult;
    DesCipher cipher;
    cipher.setKey(k.low, k.high);
    cipher.decipherBuffer(deciphered.data(), 8);
    EXPECT_NE(plain, deciphered);
  }
}

// Blocks are not chained: each 8 bytes depend on the key and on themselves alone. That is what
// lets a caller decipher data in pieces as it arrives.
TEST(DesCipher, BufferEqualsItsBlocksOneByOne) {
  std::mt19937 random(99);
  std::vector<uint8_t> buffer(4096);
  for (uint8_t& b : buffer) b = static_cast<uint8_t>(random());
  DesCipher cipher;
  cipher.setKey(kPayloadKeyLow, kPayloadKeyHigh);
  std::vector<uint8_t> oneByOne = buffer;
  for (size_t offset = 0; offset < oneByOne.size(); offset += 8) cipher.decipherBuffer(oneByOne.data() + offset, 8);
  std::vector<uint8_t> whole = buffer;
  cipher.decipherBuffer(whole.data(), 4096);
  EXPECT_EQ(oneByOne, whole);
  EXPECT_NE(buffer, whole);
  // Split anywhere on a block boundary.
  std::vector<uint8_t> split = buffer;
  // 1000 bytes are 125 blocks and 3096 are the other 387. A cut inside a block would leave a tail
  // undeciphered and shift the block boundaries of the second piece.
  cipher.decipherBuffer(split.data(), 1000);
  cipher.decipherBuffer(split.data() + 1000, 3096);
  EXPECT_EQ(whole, split);
}

// Of 13 bytes, the first 8 form a block and are changed, while the last 5 stay as they were. A
// length of 0 touches nothing.
TEST(DesCipher, LeavesBytesAfterTheLastWholeBlock) {
  DesCipher cipher;
  cipher.setKey(kPayloadKeyLow, kPayloadKeyHigh);
  std::vector<uint8_t> buffer(13, 0x5A);
  const std::vector<uint8_t> original = buffer;
  cipher.decipherBuffer(buffer.data(), 0);
  EXPECT_EQ(original, buffer);
  cipher.decipherBuffer(buffer.data(), 13);
  EXPECT_NE(std::vector<uint8_t>(original.begin(), original.begin() + 8),
            std::vector<uint8_t>(buffer.begin(), buffer.begin() + 8));
  EXPECT_EQ(std::vector<uint8_t>(original.begin() + 8, original.end()),
            std::vector<uint8_t>(buffer.begin() + 8, buffer.end()));
}

// Runs in a process of its own (one test per process under CTest), so this is the
// first use of the shared tables, from two threads at once.
TEST(DesCipher, TwoCiphersStartingTogetherAgree) {
  std::vector<uint8_t> a(4096, 0x3C), b(4096, 0x3C);
  auto run = [](std::vector<uint8_t>* buffer) {
    DesCipher cipher;
    cipher.setKey(kPayloadKeyLow, kPayloadKeyHigh);
    cipher.decipherBuffer(buffer->data(), static_cast<uint32_t>(buffer->size()));
  };
  // The buffers go in by pointer because std::thread copies its arguments. They may be read again
  // only after both joins.
  std::thread first(run, &a), second(run, &b);
  first.join();
  second.join();
  EXPECT_EQ(a, b);
  // Two threads could agree on the same wrong result, so the first block is also compared with the
  // reference. The input repeats one block throughout, so one is enough to compare.
  Block expected;
  std::memcpy(expected.data(), a.data(), 8);
  Block plain;
  plain.fill(0x3C);
  uint8_t key[8];
  keyBytes(kPayloadKeyLow, kPayloadKeyHigh, key);
  ref::cryptBlock(key, plain.data(), true, ref::Convention::Payload);
  EXPECT_EQ(plain, expected);
}

}  // namespace
}  // namespace zevo
