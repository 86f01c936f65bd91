/*
 * Checks a binary reader over an in-memory stream: how values are assembled from bytes, how far
 * reads and skips move, and which errors come out. streamOf puts the bytes into a block and the
 * block into a stream; readerOf attaches a new reader to such a stream. Tests share no reader, but
 * inside a test the order of calls matters, since a read starts where the previous one ended.
 */
#include "foundation/stream_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/memory_buffer.h"
#include "foundation/memory_stream.h"

namespace zevo {
namespace {

ComHolder<ByteStream> streamOf(const std::vector<uint8_t>& bytes) {
  auto* buffer = new MemoryBuffer();
  ComHolder<MemoryBlock> block(buffer);
  EXPECT_EQ(S_OK, static_cast<MemoryBlockAlloc*>(buffer)->allocate(static_cast<uint32_t>(bytes.size())));
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(buffer->data(), bytes.data(), bytes.size());
  auto* stream = new MemoryStream();
  ComHolder<ByteStream> holder(stream);
  stream->append(block.get());
  return holder;
}

ComHolder<BinaryReader> readerOf(const std::vector<uint8_t>& bytes) {
  ComHolder<BinaryReader> reader(new StreamReader());
  // The temporary stream holder dies with this statement, so later reads depend on the reader
  // keeping the stream alive itself.
  EXPECT_EQ(S_OK, reader->attach(streamOf(bytes).get()));
  return reader;
}

TEST(StreamReader, TypedReadsAreLittleEndian) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // Widening to int64_t keeps the sign visible: bytes CC 81 are 0x81CC, which is -32308 as int16
    // but 33228 as uint16.
    int64_t (*read)(BinaryReader&);
    int64_t expect;
  };
  const Case cases[] = {
      {"int16 'sb'", {0x73, 0x62}, [](BinaryReader& r) -> int64_t { return r.readInt16(); }, 0x6273},
      {"int16 negative", {0xCC, 0x81}, [](BinaryReader& r) -> int64_t { return r.readInt16(); }, -32308},
      {"uint16 high bit", {0xCC, 0x81}, [](BinaryReader& r) -> int64_t { return r.readUInt16(); }, 0x81CC},
      {"int8 negative", {0xFF}, [](BinaryReader& r) -> int64_t { return r.readInt8(); }, -1},
      {"int8 positive", {0x7F}, [](BinaryReader& r) -> int64_t { return r.readInt8(); }, 127},
      {"int32", {0x78, 0x56, 0x34, 0x12}, [](BinaryReader& r) -> int64_t { return r.readInt32(); }, 0x12345678},
      {"int32 negative", {0xFE, 0xFF, 0xFF, 0xFF}, [](BinaryReader& r) -> int64_t { return r.readInt32(); }, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComHolder<BinaryReader> reader = readerOf(c.bytes);
    EXPECT_EQ(c.expect, c.read(*reader));
  }
}

TEST(StreamReader, FloatIsTheLittleEndianBitPattern) {
  // The first four bytes form 0x43340000, or 1.40625 * 2^7 = 180; the next four form 0xBFC00000,
  // or -1.5. Both are exact in binary, so plain equality holds.
  ComHolder<BinaryReader> reader = readerOf({0x00, 0x00, 0x34, 0x43, 0x00, 0x00, 0xC0, 0xBF});
  EXPECT_EQ(180.0f, reader->readFloat());
  EXPECT_EQ(-1.5f, reader->readFloat());
}

TEST(StreamReader, RecordReadsCopyBytesInOrder) {
  std::vector<uint8_t> bytes(64);
  // Each byte equals its index, so a read from a wrong offset cannot match.
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k);
  ComHolder<BinaryReader> reader = readerOf(bytes);
  uint8_t a[16], b[8], c[16], d[24];
  reader->read16Bytes(a);
  reader->read8Bytes(b);
  reader->read16BytesB(c);
  reader->read24Bytes(d);
  EXPECT_EQ(0, std::memcmp(a, bytes.data(), 16));
  EXPECT_EQ(0, std::memcmp(b, bytes.data() + 16, 8));
  EXPECT_EQ(0, std::memcmp(c, bytes.data() + 24, 16));
  EXPECT_EQ(0, std::memcmp(d, bytes.data() + 40, 24));
}

TEST(StreamReader, SkipMovesFromTheCurrentPosition) {
  ComHolder<BinaryReader> reader = readerOf({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(1, reader->readInt8());
  // skip returns the new position, not the distance: 1 byte read plus 3 skipped gives 4.
  EXPECT_EQ(4u, reader->skip(3));
  EXPECT_EQ(5, reader->readInt8());
  // Landing exactly on the end, 6 of 6, is allowed; one byte further throws.
  EXPECT_EQ(6u, reader->skip(1));
  EXPECT_THROW(reader->skip(1), CEOFException);
}

TEST(StreamReader, StreamExceptionsPassThrough) {
  ComHolder<BinaryReader> reader = readerOf({1, 2, 3});
  EXPECT_THROW(reader->readInt32(), CEOFException);
}

TEST(StreamReader, AttachRules) {
  ComHolder<BinaryReader> reader(new StreamReader());
  EXPECT_EQ(E_POINTER, reader->attach(nullptr));
  ComHolder<ByteStream> stream = streamOf({1, 2});
  EXPECT_EQ(S_OK, reader->attach(stream.get()));
  // A second attach is refused even for the same stream, and the read below shows that the first
  // attachment still works from byte 0.
  EXPECT_EQ(E_UNEXPECTED, reader->attach(stream.get()));
  EXPECT_EQ(0x0201, reader->readInt16());
}

TEST(StreamReader, UseBeforeAttachIsAnEmptyHolder) {
  ComHolder<BinaryReader> reader(new StreamReader());
  const std::vector<void (*)(BinaryReader&)> uses = {
      [](BinaryReader& r) { r.readInt8(); },   [](BinaryReader& r) { r.readInt32(); },
      [](BinaryReader& r) { r.readFloat(); },  [](BinaryReader& r) { r.skip(1); },
      [](BinaryReader& r) { uint8_t b[8]; r.read8Bytes(b); },
  };
  // One unattached reader serves all the uses, as a throwing call leaves it unattached.
  for (size_t k = 0; k < uses.size(); ++k) {
    try {
      uses[k](*reader);
      ADD_FAILURE() << "use " << k << " did not throw";
    } catch (const CComError& e) {
      EXPECT_EQ(E_POINTER, e.code) << k;
    }
  }
}

}  // namespace
}  // namespace zevo
