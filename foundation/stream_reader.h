// Reads little-endian typed values from an attached ByteStream. Each read asks the
// stream for exactly its width; stream exceptions pass through unchanged, and a read
// before attach raises CComError(E_POINTER). Used by one thread at a time.
#pragma once

#include <cstdint>

#include "foundation/component.h"
#include "foundation/stream.h"

namespace zevo {

class StreamReader final : public ComponentBase, public BinaryReader {
 public:
  ZEVO_COMPONENT_UNKNOWN

  StreamReader() = default;

  // E_POINTER for null, E_UNEXPECTED when already attached.
  HResult attach(ByteStream* stream) override;
  int8_t readInt8() override;
  uint16_t readUInt16() override;
  int16_t readInt16() override;
  int32_t readInt32() override;
  float readFloat() override;
  // Plain byte copies into the caller's 16-, 8-, 16- and 24-byte records.
  void read16Bytes(void* out) override;
  void read8Bytes(void* out) override;
  void read16BytesB(void* out) override;
  void read24Bytes(void* out) override;
  // seek(n, from the current position); returns the new position.
  uint32_t skip(int32_t n) override;

 protected:
  ~StreamReader() override = default;
  HResult queryChain(const InterfaceId& id, void** out) override;

 private:
  uint32_t readLittleEndian(uint32_t width);

  ComHolder<ByteStream> stream_;
};

}  // namespace zevo
