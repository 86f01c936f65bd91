// The stream interfaces through which file data flows, and the observer that work
// waiting for data asks whether to go on.
//
// Streams are exception-based: their operations return plain values and raise
// CEOFException or CIOException when they cannot deliver. They never block waiting
// for data: consumers ask remaining() and wait themselves (asking their LoadObserver
// before each wait, and pausing through its DataWait when it has one).
#pragma once

#include <cstdint>

#include "foundation/component.h"
#include "foundation/interface_ids.h"

namespace zevo {

enum SeekOrigin : int32_t { SeekFromStart = 0, SeekFromCurrent = 1, SeekFromEnd = 2 };

struct ByteStream : IUnknown {
  static constexpr InterfaceId iid = ids::ByteStream;
  // Offset of the next byte.
  virtual uint32_t position() = 0;
  // Total length of the data present now.
  virtual uint32_t size() = 0;
  virtual uint32_t seek(int32_t offset, SeekOrigin origin) = 0;
  // size() - position().
  virtual uint32_t remaining() = 0;
  // Copies exactly `count` bytes and advances, or raises.
  virtual void read(void* buffer, uint32_t count) = 0;
};

struct MemoryBlock : IUnknown {
  static constexpr InterfaceId iid = ids::MemoryBlock;
  virtual uint8_t* data() = 0;
  virtual uint32_t size() = 0;
};

struct MemoryBlockAlloc : IUnknown {
  static constexpr InterfaceId iid = ids::MemoryBlockAlloc;
  virtual HResult allocate(uint32_t n) = 0;
  virtual HResult resize(uint32_t n) = 0;
};

struct StreamAppend : IUnknown {
  static constexpr InterfaceId iid = ids::StreamAppend;
  virtual HResult append(MemoryBlock* block) = 0;
};

struct FileOpen : IUnknown {
  static constexpr InterfaceId iid = ids::FileOpen;
  virtual HResult open(const WCHAR* path) = 0;
};

// Implemented by the client of a load and by the decoder's relay.
struct LoadObserver : IUnknown {
  static constexpr InterfaceId iid = ids::LoadObserver;
  // Negative: the waiting work should stop. Asked before every wait.
  virtual HResult queryContinue() = 0;
  // A ProgressCode or a final HResult; the result is ignored by every caller.
  virtual HResult reportProgress(int32_t code) = 0;
};

// Answered, besides LoadObserver, by an observer that decides how a load waits for
// data that has not arrived (for instance to give up on a file that stopped growing,
// or at once on data that is known to be complete). Without it a load sleeps 10 ms.
struct DataWait : IUnknown {
  static constexpr InterfaceId iid = ids::DataWait;
  // The load has nothing to read: pause until more data may be there. Negative: stop
  // waiting, the load ends with E_LOAD_ABORTED.
  virtual HResult waitForData() = 0;
};

// Reads little-endian typed values from an attached stream.
struct BinaryReader : IUnknown {
  static constexpr InterfaceId iid = ids::BinaryReader;
  virtual HResult attach(ByteStream* stream) = 0;
  virtual int8_t readInt8() = 0;
  virtual uint16_t readUInt16() = 0;
  virtual int16_t readInt16() = 0;
  virtual int32_t readInt32() = 0;
  virtual float readFloat() = 0;
  virtual void read16Bytes(void* out) = 0;
  virtual void read8Bytes(void* out) = 0;
  virtual void read16BytesB(void* out) = 0;
  virtual void read24Bytes(void* out) = 0;
  virtual uint32_t skip(int32_t n) = 0;
};

}  // namespace zevo
