/*
 * Recognises SZDD headers and expands the groups that follow them. Expansion keeps the last 4096
 * bytes in a ring for back references and collects output in a buffer that goes to the caller's
 * sink about 64 KiB at a time. The header must be read first, because its length alone decides
 * where expansion stops. The in-memory variant runs the same two steps with a sink that appends to
 * a vector.
 */
#include "platform/lz/szdd.h"

#include <cstring>

namespace zevo::lz {

HeaderKind readSzddHeader(const uint8_t* bytes, size_t size, SzddHeader& header) {
  const size_t compared = size < sizeof(kSzddMagic) ? size : sizeof(kSzddMagic);
  // Fewer than 8 bytes are plain even if they begin like the magic; Truncated needs the whole
  // magic and a size of 8 to 13.
  if (bytes == nullptr || size < sizeof(kSzddMagic) || std::memcmp(bytes, kSzddMagic, compared) != 0)
    return HeaderKind::Plain;
  if (size < kSzddHeaderSize) return HeaderKind::Truncated;
  if (bytes[8] != kSzddModeA) return HeaderKind::UnknownMode;
  header.lastCharacter = bytes[9];
  header.length = static_cast<uint32_t>(bytes[10]) | static_cast<uint32_t>(bytes[11]) << 8 |
                  static_cast<uint32_t>(bytes[12]) << 16 | static_cast<uint32_t>(bytes[13]) << 24;
  return HeaderKind::Szdd;
}

ExpandStatus expandSzddData(const uint8_t* data, size_t size, uint32_t length, const ExpandSink& sink,
                            uint64_t& produced) {
  constexpr size_t kChunk = 1 << 16;
  // Room for a whole group past the chunk size, so a group never checks for space.
  constexpr size_t kSlack = 8 * kMaxMatch;
  uint8_t ring[kRingSize];
  std::memset(ring, ' ', sizeof(ring));
  size_t w = kRingStart;
  std::vector<uint8_t> buffer(kChunk + kSlack);
  uint8_t* const out = buffer.data();
  size_t o = 0;
  produced = 0;
  uint64_t remaining = length;
  const uint8_t* in = data;
  const uint8_t* const end = data + size;

  // Counts the bytes in produced even when the sink refuses them, and empties the buffer either
  // way.
  auto flush = [&]() -> bool {
    if (o == 0) return true;
    const bool ok = sink(out, o);
    produced += o;
    o = 0;
    return ok;
  };

  while (remaining > 0) {
    // The input ran out before the announced length; what is already expanded still goes to the
    // sink first.
    if (in == end) {
      if (!flush()) return ExpandStatus::SinkFailed;
      return ExpandStatus::Truncated;
    }
    unsigned flags = *in++;
    // The fast path: the whole group's input is there and its output fits the length.
    if (end - in >= 16 && remaining >= 8 * kMaxMatch) {
      // Eight items take at most 8 * 2 = 16 input bytes and give at most 8 * 18 = 144, so no item
      // needs its own check.
      const size_t before = o;
      for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
        if (flags & 1) {
          const uint8_t c = *in++;
          ring[w] = c;
          w = (w + 1) & (kRingSize - 1);
          out[o++] = c;
        } else {
          const unsigned b0 = in[0], b1 = in[1];
          in += 2;
          // For example, b0 = 0xF0 and b1 = 0xF2 give position 0xFF0 (4080) and a length of 2 + 3
          // = 5.
          size_t from = b0 | (b1 & 0xF0u) << 4;
          const size_t n = (b1 & 0x0Fu) + kMinMatch;
          // Must go byte by byte: a reference may overlap the write position, and starting one
          // byte behind it repeats the last byte n times.
          for (size_t k = 0; k < n; ++k) {
            const uint8_t c = ring[from];
            from = (from + 1) & (kRingSize - 1);
            ring[w] = c;
            w = (w + 1) & (kRingSize - 1);
            out[o++] = c;
          }
        }
      }
      remaining -= o - before;
    } else {
      // Near the end of input or output each item is checked; flag bits left over once the length
      // is reached are ignored.
      for (int bit = 0; bit < 8 && remaining > 0; ++bit, flags >>= 1) {
        if (flags & 1) {
          if (in == end) break;
          const uint8_t c = *in++;
          ring[w] = c;
          w = (w + 1) & (kRingSize - 1);
          out[o++] = c;
          --remaining;
        } else {
          // Half a reference is dropped by moving to the end, so the outer loop reports Truncated
          // on its next turn.
          if (end - in < 2) {
            in = end;
            break;
          }
          const unsigned b0 = in[0], b1 = in[1];
          in += 2;
          size_t from = b0 | (b1 & 0xF0u) << 4;
          size_t n = (b1 & 0x0Fu) + kMinMatch;
          // A match may run past the announced length: with 5 bytes remaining, a match of 18 is
          // cut to 5.
          if (n > remaining) n = static_cast<size_t>(remaining);
          for (size_t k = 0; k < n; ++k) {
            const uint8_t c = ring[from];
            from = (from + 1) & (kRingSize - 1);
            ring[w] = c;
            w = (w + 1) & (kRingSize - 1);
            out[o++] = c;
          }
          remaining -= n;
        }
      }
    }
    // Checked once per group: o is below 65536 when a group starts, so at most 144 more bytes
    // still fit the buffer.
    if (o >= kChunk && !flush()) return ExpandStatus::SinkFailed;
  }
  if (!flush()) return ExpandStatus::SinkFailed;
  return ExpandStatus::Ok;
}

bool expandFile(const std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
  out.clear();
  SzddHeader header;
  switch (readSzddHeader(file.data(), file.size(), header)) {
    case HeaderKind::Plain:
      out = file;
      return true;
    case HeaderKind::Szdd:
      break;
    // Another mode or a cut header fails here, with out still empty.
    default:
      return false;
  }
  uint64_t produced = 0;
  const ExpandStatus status = expandSzddData(
      file.data() + kSzddHeaderSize, file.size() - kSzddHeaderSize, header.length,
      [&](const uint8_t* bytes, size_t n) {
        out.insert(out.end(), bytes, bytes + n);
        return true;
      },
      produced);
  return status == ExpandStatus::Ok;
}

}  // namespace zevo::lz
