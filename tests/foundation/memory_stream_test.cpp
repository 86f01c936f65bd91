/*
 * Checks the stream that presents a list of memory blocks as one run of bytes, to which blocks can
 * be added while it is being read. Blocks are appended through one interface and read through
 * another, with the stream holding a reference to each block. The helpers number the bytes across
 * block borders, so the value read also tells where it came from. Running past the end raises an
 * end-of-file exception, but the position still moves.
 */
#include "foundation/memory_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/memory_buffer.h"
#include "tests/foundation/scratch_file.h"

namespace zevo {
namespace {

using testing::countingBytes;

// The allocating holder is gone on return, so the returned one carries the reference that keeps
// the buffer alive.
ComHolder<MemoryBlock> blockOf(const std::vector<uint8_t>& bytes) {
  auto* buffer = new MemoryBuffer();
  ComHolder<MemoryBlockAlloc> alloc(buffer);
  EXPECT_EQ(S_OK, alloc->allocate(static_cast<uint32_t>(bytes.size())));
  if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), buffer->data());
  return ComHolder<MemoryBlock>(buffer);
}

// A stream holding one block per entry of `sizes`, with bytes numbered 0, 1, 2, ...
// across all blocks.
ComHolder<ByteStream> streamOf(const std::vector<uint32_t>& sizes) {
  auto* stream = new MemoryStream();
  ComHolder<ByteStream> holder(stream);
  uint8_t next = 0;
  for (uint32_t size : sizes) {
    // The holder from blockOf lasts only until the end of this statement; after that the stream's
    // own reference keeps the block.
    EXPECT_EQ(S_OK, stream->append(blockOf(countingBytes(size, next)).get()));
    // Wraps after 255, in step with the bytes themselves.
    next = static_cast<uint8_t>(next + size);
  }
  return holder;
}

TEST(MemoryStream, EmptyStreamHasNothingToRead) {
  ComHolder<ByteStream> stream = streamOf({});
  EXPECT_EQ(0u, stream->size());
  EXPECT_EQ(0u, stream->remaining());
  // At the end of the data even a read of zero bytes raises, and the target byte stays untouched.
  for (uint32_t count : {0u, 1u, 100u}) {
    uint8_t byte = 0xEE;
    EXPECT_THROW(stream->read(&byte, count), CEOFException) << count;
    EXPECT_EQ(0xEE, byte);
  }
}

struct ReadCase {
  const char* name;
  std::vector<uint32_t> blocks;
  uint32_t skipFirst;
  uint32_t count;
  uint32_t expectCopied;  // bytes delivered
  bool expectEof;
};

TEST(MemoryStream, ReadsAcrossBlocksAndStopsAtTheEnd) {
  // In "8 asked, 5 left" the blocks hold 13 bytes and 8 are skipped: bytes 8 to 12 arrive, the
  // last three slots keep 0xEE and the position ends at 13. In the case starting at 4, the read
  // begins one byte into the second block and takes four bytes there and two from the third.
  const ReadCase cases[] = {
      {"three blocks 3,0,9", {3, 0, 9}, 0, 10, 10, false},
      {"exactly everything", {3, 0, 9}, 0, 12, 12, false},
      {"8 asked, 5 left", {4, 9}, 8, 8, 5, true},
      {"starts inside the second block", {3, 5, 4}, 4, 6, 6, false},
      {"only empty blocks", {0, 0}, 0, 1, 0, true},
      {"single byte at the end", {1, 1}, 1, 1, 1, false},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ComHolder<ByteStream> stream = streamOf(c.blocks);
    const uint32_t total = stream->size();
    if (c.skipFirst) stream->seek(static_cast<int32_t>(c.skipFirst), SeekFromStart);
    std::vector<uint8_t> out(c.count, 0xEE);
    if (c.expectEof) {
      EXPECT_THROW(stream->read(out.data(), c.count), CEOFException);
    } else {
      EXPECT_NO_THROW(stream->read(out.data(), c.count));
    }
    for (uint32_t k = 0; k < c.count; ++k) {
      const uint8_t expected = k < c.expectCopied ? static_cast<uint8_t>(c.skipFirst + k) : 0xEE;
      ASSERT_EQ(expected, out[k]) << "byte " << k;
    }
    EXPECT_EQ(c.skipFirst + c.expectCopied, stream->position());
    EXPECT_EQ(total - c.skipFirst - c.expectCopied, stream->remaining());
  }
}

TEST(MemoryStream, SeekRules) {
  struct SeekCase {
    const char* name;
    int32_t start;
    int32_t offset;
    SeekOrigin origin;
    uint32_t expectPosition;
    bool expectEof;
  };
  // The stream holds 10 bytes, so position 10 is fine and 11 is not. Going back 3 from 2 gives
  // 0xFFFFFFFF in unsigned arithmetic, which counts as beyond the end.
  const SeekCase cases[] = {
      {"from current to exactly the end", 4, 6, SeekFromCurrent, 10, false},
      {"from current one past the end", 4, 7, SeekFromCurrent, 11, true},
      {"from start", 7, 3, SeekFromStart, 3, false},
      {"from start past the end", 0, 11, SeekFromStart, 11, true},
      {"from end backwards", 0, -4, SeekFromEnd, 6, false},
      {"from end forwards", 0, 1, SeekFromEnd, 11, true},
      {"before the start wraps beyond the end", 2, -3, SeekFromCurrent, 0xFFFFFFFFu, true},
      {"unknown origin keeps the position", 5, 3, static_cast<SeekOrigin>(7), 5, false},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.name);
    ComHolder<ByteStream> stream = streamOf({4, 6});
    stream->seek(c.start, SeekFromStart);
    if (c.expectEof) {
      EXPECT_THROW(stream->seek(c.offset, c.origin), CEOFException);
    } else {
      EXPECT_EQ(c.expectPosition, stream->seek(c.offset, c.origin));
    }
    // Checked after a raised exception too: the new position is stored even when the seek reports
    // end of file.
    EXPECT_EQ(c.expectPosition, stream->position());
  }
}

TEST(MemoryStream, PositionBeyondTheEndLeavesNothingToRead) {
  ComHolder<ByteStream> stream = streamOf({4});
  EXPECT_THROW(stream->seek(9, SeekFromStart), CEOFException);
  // Must be zero, not 4 - 9 wrapped around to a huge count that would let a read run off the
  // block.
  EXPECT_EQ(0u, stream->remaining());
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_THROW(stream->read(out, 4), CEOFException);
  EXPECT_EQ(0xEE, out[0]);
  EXPECT_EQ(9u, stream->position());
}

TEST(MemoryStream, AppendNullIsRejected) {
  auto* stream = new MemoryStream();
  ComHolder<StreamAppend> append(stream);
  EXPECT_EQ(E_POINTER, append->append(nullptr));
  EXPECT_EQ(0u, stream->size());
}

TEST(MemoryStream, AnswersItsInterfacesOnOneObject) {
  ComHolder<StreamAppend> append(new MemoryStream());
  ComHolder<ByteStream> stream = queryOrThrow<ByteStream>(append.get());
  ComHolder<IUnknown> a = queryOrThrow<IUnknown>(append.get());
  ComHolder<IUnknown> b = queryOrThrow<IUnknown>(stream.get());
  EXPECT_EQ(a.get(), b.get());
  // Asking for an interface the stream doesn't offer raises instead of giving an empty holder.
  EXPECT_THROW(queryOrThrow<BinaryReader>(stream.get()), CComError);
}

TEST(MemoryStream, HoldsItsBlocksUntilDestroyed) {
  auto* buffer = new MemoryBuffer();
  ComHolder<MemoryBlock> block(buffer);
  ASSERT_EQ(S_OK, static_cast<MemoryBlockAlloc*>(buffer)->allocate(3));
  {
    ComHolder<StreamAppend> stream(new MemoryStream());
    stream->append(block.get());
    // AddRef is called for the count it returns, and the Release after it restores the balance.
    EXPECT_EQ(3u, block->AddRef());  // ours, the stream's, this one
    block->Release();
  }
  // One less than before, because destroying the stream dropped its reference.
  EXPECT_EQ(2u, block->AddRef());
  block->Release();
}

// A block whose size no longer matches what it had when appended.
class ShrinkingBlock final : public ComponentBase, public MemoryBlock {
 public:
  ZEVO_COMPONENT_UNKNOWN
  uint8_t* data() override { return bytes_; }
  uint32_t size() override { return size_; }
  // Changes only the reported size; all eight bytes stay valid memory.
  void shrink() { size_ = 2; }

 protected:
  HResult queryChain(const InterfaceId& id, void** out) override {
    if (id == MemoryBlock::iid) return handOut(static_cast<MemoryBlock*>(this), out);
    return ComponentBase::queryChain(id, out);
  }

 private:
  uint8_t bytes_[8] = {};
  uint32_t size_ = 8;
};

TEST(MemoryStream, ABlockThatShrankIsAnIoFailure) {
  auto* block = new ShrinkingBlock();
  ComHolder<MemoryBlock> holder(block);
  auto* stream = new MemoryStream();
  ComHolder<ByteStream> streamHolder(stream);
  stream->append(block);
  block->shrink();
  uint8_t out[8];
  // The stream counted on 8 bytes but the block now reports 2. That is a broken block and not the
  // end of the data, hence the I/O exception.
  EXPECT_THROW(stream->read(out, 8), CIOException);
}

TEST(MemoryStream, ReaderSeesBlocksAppendedByAnotherThread) {
  auto* stream = new MemoryStream();
  ComHolder<ByteStream> holder(stream);
  constexpr int kBlocks = 200;
  std::thread writer([stream] {
    // A single writer appends in order, so block k starts with byte 5k modulo 256 and the whole
    // result can be compared with one numbered run.
    for (int k = 0; k < kBlocks; ++k) stream->append(blockOf(countingBytes(5, static_cast<uint8_t>(5 * k))).get());
  });
  std::vector<uint8_t> got;
  // Seven bytes against blocks of five, so reads regularly cross block borders.
  uint8_t chunk[7];
  while (got.size() < 5u * kBlocks) {
    // Asking first keeps the reader from running into the end of file while the writer is still
    // behind. Data is only ever added, so what was available stays available.
    const uint32_t available = stream->remaining();
    if (available == 0) {
      std::this_thread::yield();
      continue;
    }
    const uint32_t n = available < sizeof chunk ? available : sizeof chunk;
    stream->read(chunk, n);
    got.insert(got.end(), chunk, chunk + n);
  }
  // The loop ends only after all 1000 bytes have arrived, so every block has been appended by now.
  writer.join();
  EXPECT_EQ(countingBytes(5u * kBlocks), got);
}

}  // namespace
}  // namespace zevo
