// SZDD compression. The data is seen as following 4096 spaces (the ring's initial
// contents), so a match may start at any of the 4096 positions before the current one;
// a match at distance d from output position p names ring position
// (4096 - 16 + p - d) mod 4096.
#include "platform/lz/szdd_compressor.h"

#include <cstring>
#include <stdexcept>

#include "platform/lz/szdd.h"

namespace zevo::lz {

namespace {

constexpr size_t kWindow = kRingSize;
constexpr int kHashBits = 15;
constexpr size_t kHashSize = size_t{1} << kHashBits;
constexpr int kMaxChain = 512;
constexpr int32_t kNone = -1;

class Matcher {
 public:
  // `text` is the 4096 spaces followed by the data; positions are indexes into it.
  explicit Matcher(const std::vector<uint8_t>& text) : text_(text), head_(kHashSize, kNone), prev_(text.size(), kNone) {}

  void insert(size_t pos) {
    if (pos + kMinMatch > text_.size()) return;
    const size_t h = hash(pos);
    prev_[pos] = head_[h];
    head_[h] = static_cast<int32_t>(pos);
  }

  // The longest match for pos among the window's earlier positions; the nearest among
  // equally long ones. Length 0 when there is none of at least kMinMatch.
  void find(size_t pos, size_t& length, size_t& distance) const {
    length = 0;
    distance = 0;
    const size_t limit = std::min(kMaxMatch, text_.size() - pos);
    if (limit < kMinMatch) return;
    int chain = kMaxChain;
    for (int32_t c = head_[hash(pos)]; c != kNone && chain-- > 0; c = prev_[static_cast<size_t>(c)]) {
      const size_t candidate = static_cast<size_t>(c);
      if (pos - candidate > kWindow) break;
      if (text_[candidate + length] != text_[pos + length]) continue;
      size_t n = 0;
      while (n < limit && text_[candidate + n] == text_[pos + n]) ++n;
      if (n > length) {
        length = n;
        distance = pos - candidate;
        if (n == limit) break;
      }
    }
    if (length < kMinMatch) length = 0;
  }

 private:
  size_t hash(size_t pos) const {
    const uint32_t v = static_cast<uint32_t>(text_[pos]) << 16 | static_cast<uint32_t>(text_[pos + 1]) << 8 | text_[pos + 2];
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  const std::vector<uint8_t>& text_;
  std::vector<int32_t> head_;
  std::vector<int32_t> prev_;
};

}  // namespace

std::vector<uint8_t> compressSzdd(const uint8_t* data, size_t size, uint8_t lastCharacter) {
  if (size > 0xFFFFFFFFu) throw std::length_error("SZDD holds at most 4 GiB - 1 bytes");
  std::vector<uint8_t> out(kSzddMagic, kSzddMagic + sizeof(kSzddMagic));
  out.push_back(kSzddModeA);
  out.push_back(lastCharacter);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
  if (size == 0) return out;

  std::vector<uint8_t> text(kWindow + size);
  std::memset(text.data(), ' ', kWindow);
  std::memcpy(text.data() + kWindow, data, size);
  Matcher matcher(text);
  // Only the last positions of the spaces can be reached; they are all alike, so a
  // chain through them stays short when just the last few are inserted.
  for (size_t p = kWindow - kMaxMatch - 1; p < kWindow; ++p) matcher.insert(p);

  size_t flagsAt = 0;
  int bit = 8;
  auto item = [&](bool literal) {
    if (bit == 8) {
      flagsAt = out.size();
      out.push_back(0);
      bit = 0;
    }
    if (literal) out[flagsAt] |= static_cast<uint8_t>(1u << bit);
    ++bit;
  };

  size_t pos = kWindow;
  size_t length = 0, distance = 0;
  matcher.find(pos, length, distance);
  while (pos < text.size()) {
    // One step of lazy evaluation: a longer match at the next byte wins over this one.
    size_t nextLength = 0, nextDistance = 0;
    if (length >= kMinMatch && length < kMaxMatch && pos + 1 < text.size()) {
      matcher.insert(pos);
      matcher.find(pos + 1, nextLength, nextDistance);
      if (nextLength > length) {
        item(true);
        out.push_back(text[pos]);
        ++pos;
        length = nextLength;
        distance = nextDistance;
        continue;
      }
    } else {
      matcher.insert(pos);
    }
    if (length >= kMinMatch) {
      item(false);
      const size_t outputPos = pos - kWindow;
      const size_t ring = (kRingStart + outputPos - distance) & (kRingSize - 1);
      out.push_back(static_cast<uint8_t>(ring & 0xFF));
      out.push_back(static_cast<uint8_t>(((ring >> 4) & 0xF0) | (length - kMinMatch)));
      for (size_t k = 1; k < length; ++k) matcher.insert(pos + k);
      pos += length;
    } else {
      item(true);
      out.push_back(text[pos]);
      ++pos;
    }
    if (pos < text.size()) matcher.find(pos, length, distance);
  }
  return out;
}

}  // namespace zevo::lz
