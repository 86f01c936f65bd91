// The data source through which libjpeg reads a JPEG payload from a ByteStream that
// may still be growing while the picture decodes.
//
// Every read is a whole number of blocks (1 byte for PlainSource, 8 for
// DecipheringSource, which deciphers each chunk in place), taken only after the
// stream's count of available bytes (asked once per read) has shown that the bytes are
// there, into a fixed 4096-byte buffer. DecipheringSource reads a large count (at
// least kAheadBytes there at once, as with a complete file) up to kAheadMost at a
// time instead, deciphered piece by piece ahead of libjpeg by a thread of its own and
// by the decoding thread itself whenever libjpeg wants a piece that is not ready (it
// takes the next piece nobody has begun, so it never waits for the thread's start);
// libjpeg is handed each run of pieces in order as soon as it is ready. When less than one block is
// available, the fill hook makes libjpeg suspend and the decoding loop waits and
// calls again; the skip hook cannot suspend, so it waits itself (pauseForData between
// checks, asking the observer before each). A payload that never completes is waited
// for until the observer says stop; a file that shrinks below the read position fails
// the decode with E_FILE_FAILURE.
//
// Failures leave libjpeg by a non-local jump back into the decode (leaveDecode), never
// by an exception through libjpeg's frames: the hooks catch what their work raises and
// jump only once nothing with a destructor is alive in their frames.
#pragma once

#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "foundation/component.h"
#include "foundation/stream.h"
#include "imagefile/des_cipher.h"

namespace zevo {

// The error manager of one decode: libjpeg's standard record (first, so that libjpeg's
// `err` pointer is also a pointer to this), the way back into the decode, and the
// result that travels along it.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  HResult failure;
};

// Jumps back to the decode that owns `cinfo` (whose `err` is a JpegErrorManager with
// its jump set), carrying `code`. Call it only from a frame that holds no object with
// a destructor.
[[noreturn]] void leaveDecode(j_common_ptr cinfo, HResult code);

// The result code of the exception being handled (call inside a catch block):
// CHResultException and CComError give their code, stream exceptions E_FILE_FAILURE,
// allocation failures E_OUTOFMEMORY, anything else E_FAIL.
HResult currentExceptionResult();

// Installs a source into a decompressor: creates one when `src` is null (an existing
// one is kept, stream and observer unchanged) and resets its buffer and hooks.
using SourceInstaller = void (*)(j_decompress_ptr cinfo, ByteStream* stream, LoadObserver* observer);

class JpegStreamSource {
 public:
  static constexpr uint32_t kBufferSize = 4096;

  // Keeps the stream and the observer and allocates the 4096-byte buffer
  // (CMemoryException when that fails).
  JpegStreamSource(ByteStream* stream, LoadObserver* observer, int32_t blockSize);
  virtual ~JpegStreamSource();
  JpegStreamSource(const JpegStreamSource&) = delete;
  JpegStreamSource& operator=(const JpegStreamSource&) = delete;

  // The source installed in `cinfo` (null when none is).
  static JpegStreamSource* of(j_decompress_ptr cinfo);
  // Destroys the source installed in `cinfo`, if any, and clears `src`.
  static void destroy(j_decompress_ptr cinfo);

  // Waits until at least one block is there (pauseForData between checks, the
  // observer asked before each: a negative answer raises
  // CHResultException(E_LOAD_ABORTED)), then loads the count it saw.
  void refill();

  int32_t blockSize() const { return blockSize_; }
  jpeg_source_mgr& manager() { return manager_.pub; }

  // libjpeg's fill hook: FALSE (suspend) while less than a block is there, otherwise
  // refill and TRUE.
  static boolean fillInputBuffer(j_decompress_ptr cinfo);
  // libjpeg's skip hook: drops `count` bytes, refilling (and waiting) as needed; a
  // count of 0 or less does nothing.
  static void skipInputData(j_decompress_ptr cinfo, long count);

 protected:
  // Fills the first n bytes of the buffer from the stream (n was checked against
  // remaining()).
  virtual void readBlock(uint32_t n) = 0;
  // Bytes the source holds ready beyond its buffer, handed to libjpeg (handOver)
  // before the stream is asked again: true when it handed some. None here.
  virtual bool takeReadyBytes() { return false; }
  // Given the stream's count, may take it all at once to hand over through
  // takeReadyBytes: true when it did. Never here.
  virtual bool readAhead(uint32_t) { return false; }
  // Forgets the bytes held ready that are not handed over yet.
  virtual void dropReadyBytes() {}
  void handOver(const uint8_t* bytes, size_t count) {
    manager_.pub.next_input_byte = bytes;
    manager_.pub.bytes_in_buffer = count;
  }
  // Creates a Source when `cinfo` has none, then resets the hooks and the buffer.
  template <class Source>
  static void installInto(j_decompress_ptr cinfo, ByteStream* stream, LoadObserver* observer);

  ByteStream& stream() { return *stream_; }
  uint8_t* bufferData() { return bufferData_; }

 private:
  // libjpeg sees `pub`; `owner` leads back from it to this object.
  struct Manager {
    jpeg_source_mgr pub;
    JpegStreamSource* owner;
  };

  // Reads min(available, 4096) rounded down to whole blocks (available was asked
  // once and is at least one block) and hands them to libjpeg.
  void load(uint32_t available);
  bool fill(j_decompress_ptr cinfo);
  void skip(long count);
  static HResult fillGuarded(j_decompress_ptr cinfo, bool* filled);
  static HResult skipGuarded(j_decompress_ptr cinfo, long count);

  Manager manager_{};
  ComHolder<ByteStream> stream_;
  ComHolder<LoadObserver> observer_;
  ComHolder<MemoryBlock> buffer_;
  uint8_t* bufferData_ = nullptr;
  uint32_t bufferSize_ = 0;
  int32_t blockSize_;
};

// Reads the payload as it is, byte by byte.
class PlainSource final : public JpegStreamSource {
 public:
  PlainSource(ByteStream* stream, LoadObserver* observer) : JpegStreamSource(stream, observer, 1) {}
  static void installSource(j_decompress_ptr cinfo, ByteStream* stream, LoadObserver* observer);

 protected:
  void readBlock(uint32_t n) override;
};

// Reads whole 8-byte blocks and deciphers them with the payload key.
class DecipheringSource final : public JpegStreamSource {
 public:
  // The smallest count read whole and deciphered ahead.
  static constexpr uint32_t kAheadBytes = 64 * 1024;
  // The most read at a time so.
  static constexpr uint32_t kAheadMost = 1024 * 1024;

  DecipheringSource(ByteStream* stream, LoadObserver* observer);
  ~DecipheringSource() override;
  static void installSource(j_decompress_ptr cinfo, ByteStream* stream, LoadObserver* observer);

 protected:
  void readBlock(uint32_t n) override;
  bool takeReadyBytes() override;
  bool readAhead(uint32_t available) override;
  // Also ends the deciphering thread (asked to stop at its next piece).
  void dropReadyBytes() override;

 private:
  // Deciphers the next piece nobody has taken, with `cipher`, and tells it done: false
  // when every piece was taken.
  bool decipherNextPiece(DesCipher& cipher);
  void notePieceDone(size_t piece);

  DesCipher cipher_;
  // The bytes read whole, deciphered in place a piece at a time: `nextPiece` is the
  // first piece nobody has taken (the thread, with a copy of the cipher, and the
  // decoding thread take pieces from it); `deciphered` bytes from the start are done
  // (told under the mutex to the decoding thread, which waits on the condition: a mutex
  // and a condition, not an atomic's wait, which the Windows build's runtime may leave
  // unwoken); `handed` of them are with libjpeg.
  std::unique_ptr<uint8_t[]> ahead_;
  size_t aheadCapacity_ = 0;
  size_t aheadBytes_ = 0;
  size_t handed_ = 0;
  size_t pieceCount_ = 0;
  std::atomic<size_t> nextPiece_{0};
  std::mutex decipheredMutex_;
  std::condition_variable decipheredMore_;
  std::vector<bool> pieceDone_;  // under the mutex, as are the two counts below
  size_t piecesDoneInOrder_ = 0;
  size_t deciphered_ = 0;
  std::atomic<bool> stopAhead_{false};
  std::thread decipherer_;
};

}  // namespace zevo
