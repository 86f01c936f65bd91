// The SZDD codec: compression round trips, hand-made streams that pin the format down,
// and damaged streams.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/lz/szdd.h"
#include "platform/lz/szdd_compressor.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes header(uint32_t length, uint8_t mode = 'A') {
  Bytes b(zevo::lz::kSzddMagic, zevo::lz::kSzddMagic + 8);
  b.push_back(mode);
  b.push_back(0);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(length >> (8 * i)));
  return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Expands from a buffer of exactly the stream's size, so a read past it shows up under
// the sanitizers.
bool expandExact(const Bytes& stream, Bytes& out) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[stream.size() + 1]);
  std::memcpy(copy.get(), stream.data(), stream.size());
  const Bytes exact(copy.get(), copy.get() + stream.size());
  return zevo::lz::expandFile(exact, out);
}

Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = static_cast<uint8_t>(rng());
  return b;
}

// Text-like data: words from a small vocabulary, so there are matches of many lengths
// and distances, also across the ring's wrap.
Bytes repetitiveBytes(size_t n, uint32_t seed) {
  static const char* const words[] = {"fisheye ", "hemisphere ", "view ", "pan ", "tilt ", "zoom ", "\n", "  ",
                                      "0123456789", "picture "};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const char* w = words[rng() % 10];
    b.insert(b.end(), w, w + std::strlen(w));
  }
  b.resize(n);
  return b;
}

TEST(Szdd, RoundTripsDataOfManySizes) {
  const size_t sizes[] = {0, 1, 2, 3, 17, 18, 19, 4079, 4080, 4081, 4095, 4096, 4097, 8197, 65549, 1 << 20,
                          (2 << 20) + 7};
  for (size_t size : sizes) {
    for (int kind = 0; kind < 3; ++kind) {
      const Bytes data = kind == 0   ? randomBytes(size, static_cast<uint32_t>(size))
                         : kind == 1 ? repetitiveBytes(size, static_cast<uint32_t>(size))
                                     : Bytes(size, kind == 2 ? ' ' : 0);
      const Bytes packed = zevo::lz::compressSzdd(data.data(), data.size(), 'x');
      ASSERT_GE(packed.size(), zevo::lz::kSzddHeaderSize);
      EXPECT_EQ(packed[9], 'x');
      Bytes out;
      ASSERT_TRUE(expandExact(packed, out)) << size << " kind " << kind;
      ASSERT_EQ(out, data) << size << " kind " << kind;
      if (kind == 0) {
        // Random data: at most one flag byte per 8 literals on top.
        EXPECT_LE(packed.size(), 14 + size + (size + 7) / 8) << size;
      } else if (size >= 4096) {
        // Real matches: repetitive data shrinks well, spaces to almost nothing.
        EXPECT_LT(packed.size(), size / (kind == 1 ? 3 : 8)) << size << " kind " << kind;
      }
    }
  }
}

TEST(Szdd, HandMadeStreamsExpandAsTheFormatSays) {
  struct Case {
    const char* what;
    Bytes stream;
    std::string expected;
  };
  const Case cases[] = {
      {"literals only", header(3) + Bytes{0x07, 'a', 'b', 'c'}, "abc"},
      {"nothing", header(0), ""},
      {"a match into the initial spaces", header(5) + Bytes{0x00, 0x00, 0x02}, "     "},
      {"a match at the start position reads spaces too", header(4) + Bytes{0x00, 0xF0, 0xF1}, "    "},
      // 'a' lands at 4080; a match from 4080 of length 6 overlaps what it writes.
      {"an overlapping match repeats", header(7) + Bytes{0x01, 'a', 0xF0, 0xF3}, "aaaaaaa"},
      // 18 literals fill 4080..4095 and 0..1; a match from 4094 crosses the wrap.
      {"a match across the wrap",
       header(22) + Bytes{0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0xFF, 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P',
                          0x03, 'Q', 'R', 0xFE, 0xF1},
       "ABCDEFGHIJKLMNOPQROPQR"},
      {"the announced length cuts a match short", header(2) + Bytes{0x01, 'z', 0xF0, 0xFF}, "zz"},
      {"data past the announced length is ignored", header(1) + Bytes{0xFF, 'a', 'b', 'c'}, "a"},
      {"not compressed: copied", text("plain text, no header"), "plain text, no header"},
      {"a header cut before its magic is plain", Bytes{'S', 'Z', 'D', 'D'}, "SZDD"},
  };
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_TRUE(expandExact(c.stream, out)) << c.what;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << c.what;
  }
}

TEST(Szdd, DamagedStreamsFailCleanly) {
  struct Case {
    const char* what;
    Bytes stream;
  };
  const Case cases[] = {
      {"data ends before the length", header(10) + Bytes{0xFF, 'a', 'b', 'c'}},
      {"no data at all", header(1)},
      {"a flag byte and nothing more", header(1) + Bytes{0xFF}},
      {"half a reference", header(3) + Bytes{0x00, 0x00}},
      {"a huge announced length", header(0xFFFFFFFFu) + Bytes{0x00, 0x00, 0x0F}},
      {"a header cut after the magic", Bytes(zevo::lz::kSzddMagic, zevo::lz::kSzddMagic + 8) + Bytes{'A', 0, 1}},
      {"another compression mode", header(3, 'B') + Bytes{0x07, 'a', 'b', 'c'}},
  };
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_FALSE(expandExact(c.stream, out)) << c.what;
  }
}

TEST(Szdd, EveryCutOfACompressedStreamIsNoticed) {
  const Bytes data = repetitiveBytes(6000, 7);
  const Bytes packed = zevo::lz::compressSzdd(data.data(), data.size());
  for (size_t n = zevo::lz::kSzddHeaderSize; n < packed.size(); ++n) {
    Bytes out;
    EXPECT_FALSE(expandExact(Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(n)), out)) << n;
    EXPECT_LT(out.size(), data.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << "what came out before the cut is right";
  }
}

TEST(Szdd, CompressorUsesTheInitialSpacesAndFarMatches) {
  // Leading spaces come from the ring's initial contents: one reference for 18 of them.
  const Bytes spaces(18, ' ');
  const Bytes packed = zevo::lz::compressSzdd(spaces.data(), spaces.size());
  EXPECT_EQ(packed.size(), 14u + 1 + 2);
  // A block repeated 4000 bytes later is found across the window.
  Bytes data = randomBytes(4000, 1);
  const Bytes block(data.begin(), data.begin() + 300);
  data.insert(data.end(), block.begin(), block.end());
  const Bytes far = zevo::lz::compressSzdd(data.data(), data.size());
  EXPECT_LT(far.size(), 14 + 4000 + 500 + 60);
  Bytes out;
  ASSERT_TRUE(zevo::lz::expandFile(far, out));
  EXPECT_EQ(out, data);
}

}  // namespace
