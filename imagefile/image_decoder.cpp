/*
 * Runs a load on one worker thread and hands its result back. start() stores the stream and
 * observer and creates the thread; workerMain() runs loadSequence() and makes the outcome the
 * thread's exit code, which stop() collects. The stages announce themselves through enterStage()
 * and wait for bytes with this object as the observer, so a stop request reaches them between
 * waits. Pixel blocks given back during a load are kept under the bitmap's lock for reuse, and
 * dropped when it ends.
 */
#include "imagefile/image_decoder.h"

#include <cstring>
#include <utility>
#include <vector>

#include "foundation/exceptions.h"
#include "imagefile/data_wait.h"
#include "imagefile/image_file_header.h"
#include "imagefile/jpeg_stream_source.h"
#include "imagefile/progress_codes.h"

namespace zevo {

PlainImageDecoder::~PlainImageDecoder() {
  PlainImageDecoder::stop();
  keepFreedBlocks(false);
}

HResult PlainImageDecoder::queryChain(const InterfaceId& id, void** out) {
  if (id == DecoderControl::iid) return handOut(static_cast<DecoderControl*>(this), out);
  if (id == LoadObserver::iid) return handOut(static_cast<LoadObserver*>(this), out);
  if (id == DataWait::iid) return handOut(static_cast<DataWait*>(this), out);
  if (id == PictureRefinement::iid) return handOut(static_cast<PictureRefinement*>(this), out);
  if (id == PhotoReport::iid) return handOut(static_cast<PhotoReport*>(this), out);
  return DecodedImage::queryChain(id, out);
}

HResult PlainImageDecoder::start(ByteStream* stream, uint32_t pixelDepth, LoadObserver* observer) {
  // worker_ stays set after a load has ended by itself, so this also collects a finished thread.
  // It happens before the arguments are checked: a call refused with E_POINTER has still ended the
  // previous load.
  if (worker_ != nullptr) stop();
  if (stream == nullptr || observer == nullptr) return E_POINTER;
  // These members must be set before CreateThread, because the worker may read them at once and
  // takes no lock for it.
  stream_ = stream;
  observer_ = observer;
  pixelDepth_ = pixelDepth;
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  DWORD threadId = 0;
  HANDLE thread = CreateThread(&security, 0, workerMain, this, 0, &threadId);
  if (thread == nullptr) return E_OUTOFMEMORY;
  worker_ = thread;
  return S_OK;
}

// The worker's end is polled, not waited on, by design: a stop asks again every 50 ms.
constexpr DWORD kWorkerExitPollMs = 50;

// Must not be called from an observer's report: that runs on the worker, which would then wait for
// its own end. The exit code is the load's result, so no load may return STILL_ACTIVE (259), or
// the loop would take it for a running thread.
HResult PlainImageDecoder::stop() {
  if (worker_ == nullptr) return S_OK;
  abortRequested_.store(true);
  DWORD exitCode = 0;
  for (;;) {
    if (!GetExitCodeThread(worker_, &exitCode)) {
      exitCode = static_cast<DWORD>(E_FAIL);
      break;
    }
    if (exitCode != STILL_ACTIVE) break;
    Sleep(kWorkerExitPollMs);
  }
  // The worker uses the stream, observer and abort flag without a lock, so they are reset only now
  // that it has ended. A flag left set would abort the next load at its first check.
  CloseHandle(worker_);
  worker_ = nullptr;
  stream_.reset();
  observer_.reset();
  pixelDepth_ = 0;
  abortRequested_.store(false);
  return static_cast<HResult>(exitCode);
}

// Lets the load run to its own end first; the abort request that stop() then makes finds no worker
// to interrupt, so the true result comes back.
HResult PlainImageDecoder::finish() {
  if (worker_ != nullptr) WaitForSingleObject(worker_, INFINITE);
  return stop();
}

bool PlainImageDecoder::isLoading() {
  if (worker_ == nullptr) return false;
  DWORD exitCode = 0;
  return GetExitCodeThread(worker_, &exitCode) && exitCode == STILL_ACTIVE;
}

// A CFileException that gets past the stages ends the load without a final report; its code is
// seen only in the exit code. Other failures are reported as they are, and a non-negative result
// is reported as S_LOAD_COMPLETE.
DWORD WINAPI PlainImageDecoder::workerMain(LPVOID parameter) {
  auto* self = static_cast<PlainImageDecoder*>(parameter);
  HResult result;
  bool fileFailure = false;
  self->keepFreedBlocks(true);
  try {
    result = self->loadSequence();
  } catch (const CFileException&) {
    fileFailure = true;
    result = E_FILE_FAILURE;
  } catch (...) {
    // A failing client observer, for instance; the load ends with its code.
    result = currentExceptionResult();
  }
  // Comes before the final report, so no kept or refined block remains when the observer hears
  // that the load is over.
  self->keepFreedBlocks(false);
  if (fileFailure) return static_cast<DWORD>(E_FILE_FAILURE);
  try {
    self->enterStage(result < 0 ? result : S_LOAD_COMPLETE);
  } catch (...) {
    // Nobody is left to tell.
  }
  return static_cast<DWORD>(result);
}

HResult PlainImageDecoder::loadSequence() {
  currentStage_ = 0;
  refinedScale_.store(0.0f, std::memory_order_relaxed);
  keepFacts(PhotoFacts{});
  static_cast<BitmapAllocator*>(this)->free();
  ImageFileHeader header;
  ComHolder<ByteStream> source = stream_;
  // A negative code from readPhoto ends the load. S_OK means a photo: at 8 bits it is converted to
  // a file that replaces `source` and passes through the ordinary stages, at other depths
  // loadPhoto takes over. Another non-negative code leaves the stream to the stages below.
  if (photoConverter_) {
    std::vector<uint8_t> photo;
    const HResult read = readPhoto(source.get(), photo);
    if (read < 0) return read;
    if (read == S_OK && pixelDepth_ != 8) return loadPhoto(photo);
    if (read == S_OK) {
      const HResult converted = convertPhotoToFile(std::move(photo), source);
      if (converted < 0) return converted;
    }
  }
  ByteStream* stream = source.get();
  HResult result = loadHeader(stream, &header);
  if (result < 0) return result;
  applyHeader(header);
  if ((result = loadPalette(stream, &header)) < 0) return result;
  if ((result = skipSection1(stream, &header)) < 0) return result;
  if ((result = skipSection2(stream, &header)) < 0) return result;
  if ((result = skipSection3(stream, &header)) < 0) return result;
  if ((result = decodePayload(stream, &header, pixelDepth_)) < 0) return result;
  return S_OK;
}

void PlainImageDecoder::keepFreedBlocks(bool keep) {
  LockGuard guard(lock());
  keepFreedBlocks_ = keep;
  if (!keep) releasePixelBlock(refinedBlock_);
  if (!keep && keptBlock_ != nullptr) {
    SourceImage::returnPixelBlock(keptBlock_, keptBytes_);
    keptBlock_ = nullptr;
    keptBytes_ = 0;
  }
}

uint8_t* PlainImageDecoder::takePixelBlock(size_t bytes) {
  LockGuard guard(lock());
  // Only an exact size match is reused: a kept block of 921600 bytes serves a request for 921600,
  // but not one for 921596.
  if (keptBlock_ != nullptr && keptBytes_ == bytes) {
    uint8_t* block = keptBlock_;
    keptBlock_ = nullptr;
    keptBytes_ = 0;
    // Rows not decoded yet show black, as in fresh memory, not the previous picture.
    std::memset(block, 0, bytes);
    return block;
  }
  // The unsuitable block goes back before a new one is taken, so the two need not fit in memory
  // together.
  if (keptBlock_ != nullptr) {
    SourceImage::returnPixelBlock(keptBlock_, keptBytes_);
    keptBlock_ = nullptr;
    keptBytes_ = 0;
  }
  return SourceImage::takePixelBlock(bytes);
}

void PlainImageDecoder::returnPixelBlock(uint8_t* block, size_t bytes) {
  LockGuard guard(lock());
  if (!keepFreedBlocks_) return SourceImage::returnPixelBlock(block, bytes);
  // At most one block is kept; a newer one displaces the older.
  if (keptBlock_ != nullptr) SourceImage::returnPixelBlock(keptBlock_, keptBytes_);
  keptBlock_ = block;
  keptBytes_ = bytes;
}

// The stage is recorded before the report because reportProgress() filters by it. An exception
// from the observer passes through to the caller.
void PlainImageDecoder::enterStage(int32_t code) {
  currentStage_ = code;
  observer_->reportProgress(code);
}

// Passing this object instead of observer_ makes the wait use queryContinue() and waitForData()
// below, which check the abort flag before asking the client.
HResult PlainImageDecoder::stageWait(ByteStream* stream, uint32_t n) {
  return waitForBytes(stream, n, static_cast<LoadObserver*>(this));
}

HResult PlainImageDecoder::queryContinue() {
  if (abortRequested_.load()) return E_LOAD_ABORTED;
  if (!observer_) return S_OK;
  return observer_->queryContinue();
}

HResult PlainImageDecoder::waitForData() {
  if (abortRequested_.load()) return E_LOAD_ABORTED;
  // The client's observer is passed here, not this object, whose own DataWait would lead straight
  // back into this method.
  return pauseForData(observer_.get());
}

HResult PlainImageDecoder::reportProgress(int32_t code) {
  // Codes sent by the JPEG decoder pass only during the payload stage. S_LOAD_COMPLETE is held
  // back, since workerMain() reports the end itself after the clean-up.
  if (currentStage_ == kProgressPayload && code != S_LOAD_COMPLETE) observer_->reportProgress(code);
  return S_OK;
}

HResult PlainImageDecoder::loadHeader(ByteStream* stream, ImageFileHeader* header) {
  enterStage(kProgressHeader);
  if (stream == nullptr || header == nullptr) return E_POINTER;
  try {
    return header->readFrom(stream, static_cast<LoadObserver*>(this));
  } catch (const CFileException&) {
    return E_FILE_FAILURE;
  }
}

HResult PlainImageDecoder::loadPalette(ByteStream* stream, ImageFileHeader* header) {
  enterStage(kProgressPalette);
  if (stream == nullptr || header == nullptr) return E_POINTER;
  // The count is checked before it is multiplied, so that no count wraps to an
  // acceptable size.
  const auto count = static_cast<uint32_t>(header->paletteCount);
  // The unsigned count also catches negative values: -1 becomes 4294967295 and is refused. The
  // largest accepted count, 256, needs 1024 bytes.
  if (count > 256) return E_UNEXPECTED;
  const uint32_t bytes = 4 * count;
  if (bytes == 0) return S_OK;
  try {
    const HResult waited = stageWait(stream, bytes);
    if (waited < 0) return waited;
    RGBQUAD entries[256] = {};
    // Clears the old palette first, so a read that throws leaves zeros and not the previous
    // picture's colours.
    setPalette(entries, 0);
    stream->read(entries, bytes);
    setPalette(entries, count);
    return S_OK;
  } catch (const CFileException&) {
    return E_FILE_FAILURE;
  }
}

HResult PlainImageDecoder::skipSection(int32_t code, ByteStream* stream, int32_t length) {
  enterStage(code);
  if (stream == nullptr) return E_POINTER;
  // A negative length could never be met: the file is broken, not still arriving.
  if (length < 0) return E_FAIL;
  try {
    // The whole section must have arrived before the seek: a read position beyond the end of the
    // file would be taken by availableBytes() for a file that shrank.
    const HResult waited = stageWait(stream, static_cast<uint32_t>(length));
    if (waited < 0) return waited;
    stream->seek(length, SeekFromCurrent);
    return S_OK;
  } catch (const CFileException&) {
    return E_FILE_FAILURE;
  }
}

HResult PlainImageDecoder::skipSection1(ByteStream* stream, ImageFileHeader* header) {
  if (header == nullptr) return E_POINTER;
  return skipSection(kProgressSection1, stream, header->extraLength1);
}

HResult PlainImageDecoder::skipSection2(ByteStream* stream, ImageFileHeader* header) {
  if (header == nullptr) return E_POINTER;
  return skipSection(kProgressSection2, stream, header->extraLength2);
}

HResult PlainImageDecoder::skipSection3(ByteStream* stream, ImageFileHeader* header) {
  if (header == nullptr) return E_POINTER;
  return skipSection(kProgressSection3, stream, header->extraLength3);
}

HResult PlainImageDecoder::decodePayload(ByteStream* stream, ImageFileHeader*, uint32_t pixelDepth) {
  enterStage(kProgressPayload);
  try {
    JpegDecoder decoder;
    decoder.largestWidth = largestWidth_;
    decoder.largestHeight = largestHeight_;
    decoder.firstScanAtOnce = firstScanAtOnce_;
    // Called after the limits are set, so an override sees them and has the last word before
    // decoding starts.
    prepareDecoder(decoder);
    return decodeJpeg(decoder, static_cast<BitmapAllocator*>(this), stream, pixelDepth, palette(),
                      static_cast<LoadObserver*>(this));
  } catch (const CMemoryException&) {
    return E_OUTOFMEMORY;
  }
}

void PlainImageDecoder::prepareDecoder(JpegDecoder&) {}

ImageDecoder::~ImageDecoder() {
  // The worker calls prepareDecoder of this class: it must end before this part goes.
  stop();
}

// Affects the payload alone: loadPalette() reads its entries straight from the stream.
void ImageDecoder::prepareDecoder(JpegDecoder& decoder) { decoder.installSource = DecipheringSource::installSource; }

}  // namespace zevo
