// The SZDD compressed file format, as the LZ expansion interface reads it.
//
//    0  8 bytes  "SZDD" 0x88 0xF0 0x27 0x33
//    8  1 byte   compression mode, 'A'
//    9  1 byte   last character of the uncompressed file's name (0 when none)
//   10  u32      length of the expanded file, little-endian
//   14  groups: a flag byte, then 8 items, bit 0 first: a set bit is one literal byte; a
//       clear bit a two-byte reference b0, b1 to position b0 | (b1 & 0xF0) << 4 of a
//       4096-byte ring buffer, copying (b1 & 0x0F) + 3 bytes one at a time. The ring
//       starts filled with spaces; each byte produced is also stored at the ring's write
//       position, which starts at 4096 - 16 and wraps.
// Expansion stops at exactly the announced length; data that ends before it is damaged.
// Nothing here depends on the operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zevo::lz {

inline constexpr uint8_t kSzddMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
inline constexpr size_t kSzddHeaderSize = 14;
inline constexpr uint8_t kSzddModeA = 'A';
inline constexpr size_t kRingSize = 4096;
inline constexpr size_t kRingStart = kRingSize - 16;
inline constexpr size_t kMinMatch = 3;
inline constexpr size_t kMaxMatch = 18;

enum class HeaderKind {
  Plain,        // not SZDD: the file is its own content
  Szdd,         // a sound header of mode 'A'
  UnknownMode,  // SZDD of another mode
  Truncated,    // the magic, but fewer than 14 bytes
};

struct SzddHeader {
  uint8_t lastCharacter = 0;
  uint32_t length = 0;
};

// Classifies the first bytes of a file (as many as there are, up to 14).
HeaderKind readSzddHeader(const uint8_t* bytes, size_t size, SzddHeader& header);

enum class ExpandStatus { Ok, Truncated, SinkFailed };

// Receives expanded bytes in pieces; returns false to stop.
using ExpandSink = std::function<bool(const uint8_t* bytes, size_t size)>;

// Expands the compressed data after the header (exactly `length` bytes of output).
// `produced` receives the bytes handed to the sink.
ExpandStatus expandSzddData(const uint8_t* data, size_t size, uint32_t length, const ExpandSink& sink,
                            uint64_t& produced);

// A whole file in memory: SZDD is expanded, anything else copied. False for a damaged
// SZDD file (out then holds what was expanded).
bool expandFile(const std::vector<uint8_t>& file, std::vector<uint8_t>& out);

}  // namespace zevo::lz
