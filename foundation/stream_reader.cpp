/*
 * Numbers are assembled byte by byte in readLittleEndian and then cast to their type, while
 * records and skips go straight to the stream, so all of them move the one position of the
 * attached stream.
 */
#include "foundation/stream_reader.h"

#include <cstring>

namespace zevo {

HResult StreamReader::queryChain(const InterfaceId& id, void** out) {
  if (id == BinaryReader::iid) return handOut(static_cast<BinaryReader*>(this), out);
  return ComponentBase::queryChain(id, out);
}

HResult StreamReader::attach(ByteStream* stream) {
  if (stream == nullptr) return E_POINTER;
  if (stream_) return E_UNEXPECTED;
  stream_ = stream;
  return S_OK;
}

uint32_t StreamReader::readLittleEndian(uint32_t width) {
  uint8_t bytes[4];
  stream_->read(bytes, width);
  uint32_t value = 0;
  // Starts at the last byte, so 34 12 gives 0x12, then 0x1234, on any host; width must not exceed
  // the 4-byte buffer.
  for (uint32_t k = width; k-- > 0;) value = (value << 8) | bytes[k];
  return value;
}

// The narrowing cast restores the sign: byte FF arrives as 255 and becomes -1.
int8_t StreamReader::readInt8() { return static_cast<int8_t>(readLittleEndian(1)); }
uint16_t StreamReader::readUInt16() { return static_cast<uint16_t>(readLittleEndian(2)); }
int16_t StreamReader::readInt16() { return static_cast<int16_t>(readLittleEndian(2)); }
int32_t StreamReader::readInt32() { return static_cast<int32_t>(readLittleEndian(4)); }

float StreamReader::readFloat() {
  const uint32_t bits = readLittleEndian(4);
  float value;
  // Copies the bit pattern: 0x3F800000 must become 1.0, where a numeric conversion would give
  // 1065353216.0.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void StreamReader::read16Bytes(void* out) { stream_->read(out, 16); }
void StreamReader::read8Bytes(void* out) { stream_->read(out, 8); }
void StreamReader::read16BytesB(void* out) { stream_->read(out, 16); }
void StreamReader::read24Bytes(void* out) { stream_->read(out, 24); }

uint32_t StreamReader::skip(int32_t n) { return stream_->seek(n, SeekFromCurrent); }

}  // namespace zevo
