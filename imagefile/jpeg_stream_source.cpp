/*
 * Feeds libjpeg compressed bytes from a stream, either through a small fixed buffer or out of a
 * large run deciphered ahead with the help of a second thread. installInto hangs a source on the
 * decompressor with nothing in it, so libjpeg's first read enters the fill hook. From there fill,
 * or refill when skipping, first hands over bytes already held and only then goes to load, which
 * tries readAhead before readBlock; this keeps the payload in order. Exceptions turn into result
 * codes in the guarded halves, and the hooks carry those out by leaveDecode.
 */
#include "imagefile/jpeg_stream_source.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "foundation/exceptions.h"
#include "foundation/memory_buffer.h"
#include "imagefile/data_wait.h"
#include "imagefile/payload_key.h"
#include "platform/win32.h"

namespace zevo {

// The code travels in the manager, stored before the jump, because longjmp itself passes only the
// 1 that tells a return by jump from the first pass through setjmp.
void leaveDecode(j_common_ptr cinfo, HResult code) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  manager->failure = code;
  std::longjmp(manager->jump, 1);
}

// Rethrows the current exception to sort it by type; with none being handled, the bare throw would
// end the program.
HResult currentExceptionResult() {
  try {
    throw;
  } catch (const CHResultException& e) {
    return e.code;
  } catch (const CComError& e) {
    return e.code;
  } catch (const CFileException&) {
    return E_FILE_FAILURE;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

namespace {
// Stands in for the init and term hooks, which libjpeg calls unconditionally; installInto has
// already done the setup.
void doNothing(j_decompress_ptr) {}
}  // namespace

JpegStreamSource::JpegStreamSource(ByteStream* stream, LoadObserver* observer, int32_t blockSize)
    : stream_(stream), observer_(observer), blockSize_(blockSize) {
  manager_.owner = this;
  ComHolder<MemoryBlockAlloc> allocator(static_cast<MemoryBlockAlloc*>(new MemoryBuffer()));
  if (allocator->allocate(kBufferSize) < 0) throw CMemoryException();
  buffer_ = queryOrThrow<MemoryBlock>(allocator.get());
  bufferData_ = buffer_->data();
  bufferSize_ = buffer_->size();
}

JpegStreamSource::~JpegStreamSource() = default;

JpegStreamSource* JpegStreamSource::of(j_decompress_ptr cinfo) {
  if (cinfo->src == nullptr) return nullptr;
  // `pub` is the first member of the standard-layout Manager.
  return reinterpret_cast<Manager*>(cinfo->src)->owner;
}

// Clearing `src` lets a later install create a fresh source instead of reaching the deleted one.
void JpegStreamSource::destroy(j_decompress_ptr cinfo) {
  delete of(cinfo);
  cinfo->src = nullptr;
}

template <class Source>
void JpegStreamSource::installInto(j_decompress_ptr cinfo, ByteStream* stream, LoadObserver* observer) {
  if (cinfo->src == nullptr) {
    auto* source = new Source(stream, observer);
    cinfo->src = &source->manager_.pub;
  }
  // Bytes still held from an earlier payload must go first, or the next fill would hand them over
  // as the start of the new one.
  of(cinfo)->dropReadyBytes();
  jpeg_source_mgr& pub = *cinfo->src;
  pub.next_input_byte = nullptr;
  pub.bytes_in_buffer = 0;
  pub.init_source = doNothing;
  pub.fill_input_buffer = fillInputBuffer;
  pub.skip_input_data = skipInputData;
  pub.resync_to_restart = jpeg_resync_to_restart;
  pub.term_source = doNothing;
}

void JpegStreamSource::refill() {
  if (takeReadyBytes()) return;
  uint32_t available;
  for (;;) {
    // Asked on each pass before the count, so a stop is honoured even when enough bytes are there.
    if (observer_->queryContinue() < 0) throw CHResultException(E_LOAD_ABORTED);
    available = availableBytes(*stream_);
    if (available >= static_cast<uint32_t>(blockSize_)) break;
    if (pauseForData(observer_.get()) < 0) throw CHResultException(E_LOAD_ABORTED);
  }
  load(available);
}

void JpegStreamSource::load(uint32_t available) {
  if (readAhead(available) && takeReadyBytes()) return;
  uint32_t n = available < bufferSize_ ? available : bufferSize_;
  // The mask needs a block size that is a power of two: with 8, 4093 available bytes give 4088;
  // with 1 nothing is cut. Callers have checked for at least one block, so n is never 0.
  n &= ~(static_cast<uint32_t>(blockSize_) - 1);
  readBlock(n);
  manager_.pub.next_input_byte = bufferData_;
  manager_.pub.bytes_in_buffer = n;
}

bool JpegStreamSource::fill(j_decompress_ptr) {
  if (takeReadyBytes()) return true;
  // One count per fill: a file that shrinks between two questions must not turn a
  // checked count into an empty buffer handed over as filled.
  const uint32_t available = availableBytes(*stream_);
  if (available < static_cast<uint32_t>(blockSize_)) return false;
  load(available);
  return true;
}

// Skipping 5000 bytes with 4096 buffered leaves 904 to go, refills, then advances 904 into the new
// bytes. A count equal to what is buffered just empties the buffer, without waiting for more.
void JpegStreamSource::skip(long count) {
  if (count <= 0) return;
  while (static_cast<unsigned long>(count) > manager_.pub.bytes_in_buffer) {
    count -= static_cast<long>(manager_.pub.bytes_in_buffer);
    refill();
  }
  manager_.pub.next_input_byte += count;
  manager_.pub.bytes_in_buffer -= static_cast<size_t>(count);
}

// The guarded halves run the work and catch everything it raises; the hooks then
// leave libjpeg with a frame that holds nothing to clean up.
[[gnu::noinline]] HResult JpegStreamSource::fillGuarded(j_decompress_ptr cinfo, bool* filled) {
  try {
    JpegStreamSource* source = of(cinfo);
    if (source == nullptr) throw CComError(E_POINTER);
    *filled = source->fill(cinfo);
    return S_OK;
  } catch (...) {
    return currentExceptionResult();
  }
}

[[gnu::noinline]] HResult JpegStreamSource::skipGuarded(j_decompress_ptr cinfo, long count) {
  try {
    JpegStreamSource* source = of(cinfo);
    if (source == nullptr) throw CComError(E_POINTER);
    source->skip(count);
    return S_OK;
  } catch (...) {
    return currentExceptionResult();
  }
}

boolean JpegStreamSource::fillInputBuffer(j_decompress_ptr cinfo) {
  bool filled = false;
  const HResult result = fillGuarded(cinfo, &filled);
  if (result < 0) leaveDecode(reinterpret_cast<j_common_ptr>(cinfo), result);
  return filled ? TRUE : FALSE;
}

void JpegStreamSource::skipInputData(j_decompress_ptr cinfo, long count) {
  const HResult result = skipGuarded(cinfo, count);
  if (result < 0) leaveDecode(reinterpret_cast<j_common_ptr>(cinfo), result);
}

void PlainSource::installSource(j_decompress_ptr cinfo, ByteStream* stream, LoadObserver* observer) {
  installInto<PlainSource>(cinfo, stream, observer);
}

void PlainSource::readBlock(uint32_t n) { stream().read(bufferData(), n); }

DecipheringSource::DecipheringSource(ByteStream* stream, LoadObserver* observer)
    : JpegStreamSource(stream, observer, 8) {
  cipher_.setKey(kPayloadKeyLow, kPayloadKeyHigh);
}

void DecipheringSource::installSource(j_decompress_ptr cinfo, ByteStream* stream, LoadObserver* observer) {
  installInto<DecipheringSource>(cinfo, stream, observer);
}

// The thread uses this object's buffer, mutex and flags, so it is joined before they go; the base
// destructor could no longer reach this class's override.
DecipheringSource::~DecipheringSource() { dropReadyBytes(); }

void DecipheringSource::readBlock(uint32_t n) {
  stream().read(bufferData(), n);
  cipher_.decipherBuffer(bufferData(), n);
}

namespace {
// A piece the thread deciphers before it tells: about 0.1 ms of work.
constexpr size_t kAheadPiece = 16 * 1024;
}  // namespace

// With 100005 bytes available, 100000 are read and split into 7 pieces, the last of 1696 bytes.
// The piece counts are reset without the mutex, which is sound because the old thread has been
// joined and the new one starts last.
bool DecipheringSource::readAhead(uint32_t available) {
  if (available < kAheadBytes) return false;
  // Everything read ahead before has been handed over and taken.
  dropReadyBytes();
  const size_t bytes = std::min<size_t>(available, kAheadMost) & ~size_t{7};
  if (aheadCapacity_ < bytes) {
    ahead_.reset(new uint8_t[bytes]);
    aheadCapacity_ = bytes;
  }
  stream().read(ahead_.get(), static_cast<uint32_t>(bytes));
  aheadBytes_ = bytes;
  handed_ = 0;
  pieceCount_ = (bytes + kAheadPiece - 1) / kAheadPiece;
  pieceDone_.assign(pieceCount_, false);
  piecesDoneInOrder_ = 0;
  deciphered_ = 0;
  nextPiece_.store(0);
  stopAhead_.store(false);
  try {
    // The thread gets its own copy of the cipher, as the decoding thread may be using cipher_ at
    // the same moment.
    decipherer_ = std::thread([this, cipher = cipher_]() mutable {
      while (!stopAhead_.load(std::memory_order_relaxed) && decipherNextPiece(cipher)) {
      }
    });
  } catch (const std::system_error&) {
    // No thread: the decoding thread deciphers every piece as libjpeg wants it.
  }
  return true;
}

// fetch_add gives each piece to exactly one thread, so deciphering needs no lock. The counter may
// run past pieceCount_, hence the >= test. Pieces start at multiples of 16384, thus on 8-byte
// block boundaries.
bool DecipheringSource::decipherNextPiece(DesCipher& cipher) {
  const size_t piece = nextPiece_.fetch_add(1);
  if (piece >= pieceCount_) return false;
  const size_t at = piece * kAheadPiece;
  cipher.decipherBuffer(ahead_.get() + at, static_cast<uint32_t>(std::min(kAheadPiece, aheadBytes_ - at)));
  notePieceDone(piece);
  return true;
}

// Pieces may finish out of order: if piece 1 is done first, deciphered_ stays 0, and when piece 0
// follows it jumps to 32768. The cap matters for a short last piece, where 7 pieces would
// otherwise count 114688 of 100000 bytes.
void DecipheringSource::notePieceDone(size_t piece) {
  {
    const std::lock_guard<std::mutex> hold(decipheredMutex_);
    pieceDone_[piece] = true;
    while (piecesDoneInOrder_ < pieceCount_ && pieceDone_[piecesDoneInOrder_]) ++piecesDoneInOrder_;
    deciphered_ = std::min(piecesDoneInOrder_ * kAheadPiece, aheadBytes_);
  }
  decipheredMore_.notify_one();
}

// Runs on the decoding thread, the only one to touch handed_. Equal counts also cover the state
// before any read ahead, 0 and 0.
bool DecipheringSource::takeReadyBytes() {
  if (handed_ == aheadBytes_) {
    // All handed over; the bytes stay until the next read ahead, as the buffer's do
    // until the next read.
    if (decipherer_.joinable()) decipherer_.join();
    return false;
  }
  size_t ready = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(decipheredMutex_);
      if (deciphered_ != handed_) {
        ready = deciphered_;
        break;
      }
      // Every piece is taken: the ones libjpeg waits for are being deciphered.
      if (nextPiece_.load() >= pieceCount_) {
        // The wait ends because the pieces still open are in the other thread's hands, and each
        // reports through notePieceDone.
        decipheredMore_.wait(hold, [this] { return deciphered_ != handed_; });
        ready = deciphered_;
        break;
      }
    }
    // Called with the mutex released, since notePieceDone locks it again.
    decipherNextPiece(cipher_);
  }
  handOver(ahead_.get() + handed_, ready - handed_);
  handed_ = ready;
  return true;
}

// The flag is set before joining, so the thread finishes at most the piece in hand rather than the
// whole run. Setting handed_ to the full count makes takeReadyBytes report nothing left.
void DecipheringSource::dropReadyBytes() {
  stopAhead_.store(true);
  if (decipherer_.joinable()) decipherer_.join();
  handed_ = aheadBytes_;
}

}  // namespace zevo
