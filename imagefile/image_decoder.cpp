/*
 * Runs a picture load on one worker thread: start stores the stream, observer and depth,
 * workerMain runs loadSequence, and stop raises a flag, polls for the thread's end and returns its
 * exit code as the load's result. A photograph the converter recognises is either turned into an
 * in-memory image file (8-bit depth) or shown as a first sight and then refined; other input
 * passes through the header, palette, section and payload stages. The decoder hands itself to the
 * waits and the JPEG decode as their observer, so they see the stop flag before the client's
 * answer.
 */
#include "imagefile/image_decoder.h"

#include <cstring>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/exceptions.h"
#include "imagefile/data_wait.h"
#include "foundation/memory_buffer.h"
#include "foundation/memory_stream.h"
#include "imagefile/image_file_header.h"
#include "imagefile/jpeg_stream_source.h"
#include "imagefile/progress_codes.h"

namespace zevo {

PlainImageDecoder::~PlainImageDecoder() {
  // The worker uses this object's members, so it must end before they are destroyed. Blocks still
  // held are given back afterwards, when no load can ask for them.
  PlainImageDecoder::stop();
  keepFreedBlocks(false);
}

HResult PlainImageDecoder::queryChain(const InterfaceId& id, void** out) {
  if (id == DecoderControl::iid) return handOut(static_cast<DecoderControl*>(this), out);
  if (id == LoadObserver::iid) return handOut(static_cast<LoadObserver*>(this), out);
  if (id == DataWait::iid) return handOut(static_cast<DataWait*>(this), out);
  if (id == PictureRefinement::iid) return handOut(static_cast<PictureRefinement*>(this), out);
  return DecodedImage::queryChain(id, out);
}

HResult PlainImageDecoder::start(ByteStream* stream, uint32_t pixelDepth, LoadObserver* observer) {
  // Comes before the argument check, so a call with a null stream or observer still ends the
  // running load.
  if (worker_ != nullptr) stop();
  if (stream == nullptr || observer == nullptr) return E_POINTER;
  stream_ = stream;
  observer_ = observer;
  pixelDepth_ = pixelDepth;
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  DWORD threadId = 0;
  // The members above are set before the thread exists, because the worker reads them without a
  // lock.
  HANDLE thread = CreateThread(&security, 0, workerMain, this, 0, &threadId);
  if (thread == nullptr) return E_OUTOFMEMORY;
  worker_ = thread;
  return S_OK;
}

// The worker's end is polled, not waited on, by design: a stop asks again every 50 ms.
constexpr DWORD kWorkerExitPollMs = 50;

// Call it neither from the worker (an observer's report, say), which would wait for its own end,
// nor while holding lock(), which the worker needs in order to finish.
HResult PlainImageDecoder::stop() {
  if (worker_ == nullptr) return S_OK;
  abortRequested_.store(true);
  DWORD exitCode = 0;
  for (;;) {
    if (!GetExitCodeThread(worker_, &exitCode)) {
      exitCode = static_cast<DWORD>(E_FAIL);
      break;
    }
    // STILL_ACTIVE is the ordinary value 259, so a load must not end with that number as its
    // result: the loop would take the ended thread for a running one.
    if (exitCode != STILL_ACTIVE) break;
    Sleep(kWorkerExitPollMs);
  }
  CloseHandle(worker_);
  worker_ = nullptr;
  // Released only now that the worker has ended, since it calls both through these members.
  stream_.reset();
  observer_.reset();
  pixelDepth_ = 0;
  abortRequested_.store(false);
  return static_cast<HResult>(exitCode);
}

HResult PlainImageDecoder::finish() {
  // Waits without raising the stop flag, so the load runs to its natural end; stop then finds the
  // thread ended and only collects the result and cleans up.
  if (worker_ != nullptr) WaitForSingleObject(worker_, INFINITE);
  return stop();
}

bool PlainImageDecoder::isLoading() {
  if (worker_ == nullptr) return false;
  DWORD exitCode = 0;
  return GetExitCodeThread(worker_, &exitCode) && exitCode == STILL_ACTIVE;
}

DWORD WINAPI PlainImageDecoder::workerMain(LPVOID parameter) {
  auto* self = static_cast<PlainImageDecoder*>(parameter);
  HResult result;
  bool fileFailure = false;
  // Switched on before loadSequence frees the old picture, so that a block returned during the
  // load can serve the next request of the same size.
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
  self->keepFreedBlocks(false);
  // A file exception that escaped the stages ends the thread without a closing report; a failure
  // returned as a code is reported below.
  if (fileFailure) return static_cast<DWORD>(E_FILE_FAILURE);
  try {
    // Also moves currentStage_ off the payload stage, which closes the filter in reportProgress.
    self->enterStage(result < 0 ? result : S_LOAD_COMPLETE);
  } catch (...) {
    // Nobody is left to tell.
  }
  return static_cast<DWORD>(result);
}

HResult PlainImageDecoder::loadSequence() {
  currentStage_ = 0;
  refinedScale_.store(0.0f, std::memory_order_relaxed);
  static_cast<BitmapAllocator*>(this)->free();
  ImageFileHeader header;
  // A local holder, so that a converted photograph can take the stream's place for the stages
  // below while stream_ keeps the client's own.
  ComHolder<ByteStream> source = stream_;
  if (photoConverter_) {
    std::vector<uint8_t> photo;
    const HResult read = readPhoto(source.get(), photo);
    if (read < 0) return read;
    // S_FALSE from readPhoto means no photograph, and the stages below read the untouched stream.
    // At 8 bits a photograph goes through a converted file instead, because loadPhoto handles only
    // 16, 24 and 32 bits.
    if (read == S_OK && pixelDepth_ != 8) return loadPhoto(photo);
    if (read == S_OK) {
      const HResult converted = convertPhotoToFile(std::move(photo), source);
      if (converted < 0) return converted;
    }
  }
  ByteStream* stream = source.get();
  HResult result = loadHeader(stream, &header);
  if (result < 0) return result;
  // Must precede decodePayload: when the pixels are allocated, the origin is placed according to
  // the lens kind set here.
  applyHeader(header);
  if ((result = loadPalette(stream, &header)) < 0) return result;
  // The stream is read strictly forward, so each section has to be passed before the payload can
  // be decoded.
  if ((result = skipSection1(stream, &header)) < 0) return result;
  if ((result = skipSection2(stream, &header)) < 0) return result;
  if ((result = skipSection3(stream, &header)) < 0) return result;
  if ((result = decodePayload(stream, &header, pixelDepth_)) < 0) return result;
  return S_OK;
}

// A converted picture of this many rows or more is moved into its bitmap in this many
// bands at once.
constexpr int32_t kBandedConversionRows = 2048;
constexpr int32_t kConversionBands = 4;

// A converter's failure as a load's result.
template <typename Step>
HResult guardedConversion(Step step) {
  // Only file and memory failures become codes here. Other exceptions, such as one from the
  // client's observer, travel on to workerMain.
  try {
    return step();
  } catch (const CFileException&) {
    return E_FILE_FAILURE;
  } catch (const CMemoryException&) {
    return E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// The converter's callback, run while a conversion is under way: false once stop was called or the
// client's observer answers with a negative code.
bool PlainImageDecoder::keepConverting() { return !abortRequested_.load() && observer_->queryContinue() >= 0; }

HResult PlainImageDecoder::readPhoto(ByteStream* stream, std::vector<uint8_t>& photo) {
  return guardedConversion([&]() -> HResult {
    const uint32_t available = stream->remaining();
    uint8_t first[kPhotoSignatureBytes] = {};
    const uint32_t peek = available < kPhotoSignatureBytes ? available : static_cast<uint32_t>(kPhotoSignatureBytes);
    if (peek < 2) return S_FALSE;  // the header stage waits for the rest as always
    stream->read(first, peek);
    // Goes back to where the peek began, so that either the full read below or the header stage
    // starts at the first byte. That is also why the count taken before the peek still fits the
    // full read.
    stream->seek(-static_cast<int32_t>(peek), SeekFromCurrent);
    // Data that starts with "sb" is never offered to the converter and goes straight to the header
    // stage.
    if ((first[0] == 's' && first[1] == 'b') || !photoConverter_->recognises(first, peek)) return S_FALSE;
    photo.resize(available);
    stream->read(photo.data(), available);
    return S_OK;
  });
}

HResult PlainImageDecoder::convertPhotoToFile(std::vector<uint8_t> photo, ComHolder<ByteStream>& stream) {
  return guardedConversion([&]() -> HResult {
    std::vector<uint8_t> file;
    const HResult converted = photoConverter_->convert(std::move(photo), file, [this] { return keepConverting(); });
    if (converted < 0) return converted;
    // Asked once more, because a stop may have come after the converter's last callback.
    if (!keepConverting()) return E_LOAD_ABORTED;
    ComHolder<MemoryBlock> block(static_cast<MemoryBlock*>(new MemoryBuffer()));
    if (queryOrThrow<MemoryBlockAlloc>(block.get())->allocate(static_cast<uint32_t>(file.size())) < 0)
      return E_OUTOFMEMORY;
    std::memcpy(block->data(), file.data(), file.size());
    ComHolder<ByteStream> memory(static_cast<ByteStream*>(new MemoryStream()));
    queryOrThrow<StreamAppend>(memory.get())->append(block.get());
    // Replaces the caller's holder, so loadSequence reads the converted file exactly as it would
    // read one from the client.
    stream = memory;
    return S_OK;
  });
}

HResult PlainImageDecoder::loadPhoto(const std::vector<uint8_t>& photo) {
  if (pixelDepth_ != 16 && pixelDepth_ != 24 && pixelDepth_ != 32) return E_NOTIMPL;
  // Its destructor calls endPhoto on every way out from here, including an exception thrown by an
  // observer.
  struct EndOfPhoto {
    PhotoConverter& converter;
    ~EndOfPhoto() { converter.endPhoto(); }
  } end{*photoConverter_};
  HResult result = guardedConversion([&]() -> HResult {
    ConvertedPicture first;
    const HResult converted = photoConverter_->firstSight(photo, first, [this] { return keepConverting(); });
    if (converted < 0) return converted;
    if (!keepConverting()) return E_LOAD_ABORTED;
    return showFirstSight(first);
  });
  if (result < 0) return result;
  // A refinement that fails (too little memory, say) leaves the first sight shown: only
  // a stop ends the load.
  result = refinePhoto(photo);
  refinedScale_.store(0.0f, std::memory_order_relaxed);  // refined, or no refinement comes
  if (result == E_LOAD_ABORTED) return result;
  observer_->reportProgress(kProgressInputComplete);
  return S_OK;
}

HResult PlainImageDecoder::showFirstSight(const ConvertedPicture& picture) {
  // The stages of an image file, each with what it stands for: the header's lens
  // description, no palette (only 8-bit displays use one), no sections, then the
  // payload's steps with the pixels in place of a decode.
  enterStage(kProgressHeader);
  applyHeader(picture.header);
  // Published before the pixels appear, so that the client can already set its zoom range for the
  // refined picture when the reports below arrive.
  refinedScale_.store(picture.refinedScale, std::memory_order_relaxed);
  enterStage(kProgressPalette);
  const RGBQUAD none[1] = {};
  setPalette(none, 0);
  enterStage(kProgressSection1);
  enterStage(kProgressSection2);
  enterStage(kProgressSection3);
  enterStage(kProgressPayload);
  observer_->reportProgress(kProgressSourceInstalled);
  observer_->reportProgress(kProgressJpegHeader);
  // Checked before the pixel block is made, so an oversized picture costs no further memory.
  if (picture.width > largestWidth_ || picture.height > largestHeight_) return E_PICTURE_TOO_LARGE;
  observer_->reportProgress(kProgressStarted);
  PixelBlock block;
  const HResult made = pixelBlockOf(picture, block);
  if (made < 0) return made;
  {
    // Pixels and origin change under one hold of the lock, so no reader that holds it sees the new
    // picture with the old centre.
    LockGuard guard(lock());
    replacePixels(block);
    placeOrigin();
  }
  observer_->reportProgress(kProgressAllocated);
  observer_->reportProgress(kProgressPass + 1);
  return S_OK;
}

HResult PlainImageDecoder::refinePhoto(const std::vector<uint8_t>& photo) {
  HResult result = guardedConversion([&]() -> HResult {
    ConvertedPicture refined;
    const HResult converted = photoConverter_->refine(photo, refined, [this] { return keepConverting(); });
    // Passes on S_FALSE as well as failures: without a refined picture there is nothing to store
    // or report.
    if (converted != S_OK) return converted;
    if (!keepConverting()) return E_LOAD_ABORTED;
    // S_FALSE rather than an error, unlike the same test in showFirstSight, because a picture is
    // already on show.
    if (refined.width > largestWidth_ || refined.height > largestHeight_) return S_FALSE;  // the first sight stays
    PixelBlock block;
    const HResult made = pixelBlockOf(refined, block);
    if (made < 0) return made;
    // Taken only for the handover; the long conversion above ran without it, so drawing is not
    // held up.
    LockGuard guard(lock());
    // Gives back a refinement that was never applied before its only pointer is overwritten.
    releasePixelBlock(refinedBlock_);
    refinedBlock_ = block;
    refinedHeader_ = refined.header;
    return S_OK;
  });
  if (result != S_OK) return result;
  // Reported without the lock held, so the observer can take its own lock first and then call
  // applyRefinement.
  observer_->reportProgress(kProgressRefined);
  applyRefinement();  // unless the observer did
  return S_OK;
}

HResult PlainImageDecoder::applyRefinement() {
  LockGuard guard(lock());
  // A null block means that no refinement is waiting, which makes a second call harmless.
  if (refinedBlock_.memory == nullptr) return S_FALSE;
  replacePicture(refinedBlock_, refinedHeader_);
  refinedScale_.store(0.0f, std::memory_order_relaxed);
  return S_OK;
}

HResult PlainImageDecoder::pixelBlockOf(const ConvertedPicture& picture, PixelBlock& block) {
  // The source must be tightly packed, three bytes per pixel without row padding: 4096 x 2048
  // needs exactly 25165824 bytes. The row copies below rely on this and check nothing themselves.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.bgr.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3)
    return E_FAIL;
  ImageInfo info = ImageInfo::prepared();
  info.header.biWidth = picture.width;
  info.header.biHeight = picture.height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(pixelDepth_);
  const HResult made = makePixelBlock(&info, block);
  if (made < 0) return made;
  const auto width = static_cast<uint32_t>(picture.width);
  // Has to agree with strideFor. A width of 5 at 24 bits gives 15 + 3 = 18, cleared to 16, while
  // the source row is 15 bytes.
  const size_t stride = (static_cast<size_t>(pixelDepth_) * width / 8 + 3) & ~static_cast<size_t>(3);
  const size_t sourceStride = static_cast<size_t>(width) * 3;
  DitherTable dither{};
  if (pixelDepth_ == 16) fillDitherTable(dither);
  // Top-down rows into a bottom-up bitmap, converted as the JPEG decode converts its
  // scanlines (the 16-bit dither counts scanlines from 1); a large picture in a few
  // bands side by side.
  uint8_t* const lastRow = blockPixels(block) + static_cast<size_t>(picture.height - 1) * stride;
  const uint32_t depth = pixelDepth_;
  // Source row y goes to memory row height - 1 - y. Each band writes its own rows only and reads
  // shared data that no longer changes, so the bands need no lock.
  const auto convertRows = [&](int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) {
      const uint8_t* in = picture.bgr.data() + static_cast<size_t>(y) * sourceStride;
      uint8_t* row = lastRow - static_cast<size_t>(y) * stride;
      if (depth == 16) {
        convertRow16(in, reinterpret_cast<uint16_t*>(row), width, static_cast<uint32_t>(y + 1), dither);
      } else if (depth == 32) {
        convertRow32(in, row, width);
      } else {
        std::memcpy(row, in, sourceStride);
      }
    }
  };
  // Each band ends where the next begins, so rounding loses no row: 2050 rows split at 512, 1025
  // and 1537.
  const int32_t bands = picture.height >= kBandedConversionRows ? kConversionBands : 1;
  std::vector<std::thread> helpers;
  for (int32_t band = 1; band < bands; ++band)
    helpers.emplace_back(convertRows, picture.height * band / bands, picture.height * (band + 1) / bands);
  convertRows(0, picture.height / bands);
  // Must finish before returning, because the helpers use this function's locals by reference.
  for (std::thread& helper : helpers) helper.join();
  return S_OK;
}

void PlainImageDecoder::keepFreedBlocks(bool keep) {
  LockGuard guard(lock());
  keepFreedBlocks_ = keep;
  // Ending a load also drops a refinement that nobody applied.
  if (!keep) releasePixelBlock(refinedBlock_);
  if (!keep && keptBlock_ != nullptr) {
    SourceImage::returnPixelBlock(keptBlock_, keptBytes_);
    keptBlock_ = nullptr;
    keptBytes_ = 0;
  }
}

uint8_t* PlainImageDecoder::takePixelBlock(size_t bytes) {
  LockGuard guard(lock());
  // Only an exact size match is reused, so the block's recorded size stays true when it is
  // returned later.
  if (keptBlock_ != nullptr && keptBytes_ == bytes) {
    uint8_t* block = keptBlock_;
    keptBlock_ = nullptr;
    keptBytes_ = 0;
    // Rows not decoded yet show black, as in fresh memory, not the previous picture.
    std::memset(block, 0, bytes);
    return block;
  }
  // A block of the wrong size goes back before the new one is requested, so that both need not fit
  // in memory together.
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
  // At most one block is kept, the latest; the one before it is given back first.
  if (keptBlock_ != nullptr) SourceImage::returnPixelBlock(keptBlock_, keptBytes_);
  keptBlock_ = block;
  keptBytes_ = bytes;
}

void PlainImageDecoder::enterStage(int32_t code) {
  currentStage_ = code;
  observer_->reportProgress(code);
}

HResult PlainImageDecoder::stageWait(ByteStream* stream, uint32_t n) {
  // Passes this object rather than the client's observer. The wait then asks queryContinue here,
  // which checks the stop flag first, and finds waitForData here through queryChain.
  return waitForBytes(stream, n, static_cast<LoadObserver*>(this));
}

HResult PlainImageDecoder::queryContinue() {
  if (abortRequested_.load()) return E_LOAD_ABORTED;
  if (!observer_) return S_OK;
  return observer_->queryContinue();
}

HResult PlainImageDecoder::waitForData() {
  if (abortRequested_.load()) return E_LOAD_ABORTED;
  // Hands the pause on to the client: its own DataWait if it answers one, else a 10 ms sleep. A
  // stop is therefore noticed after one pause at the latest, provided the client's wait returns.
  return pauseForData(observer_.get());
}

HResult PlainImageDecoder::reportProgress(int32_t code) {
  // The JPEG decode reports here, and its codes reach the client only during the payload stage.
  // Its completion code is held back, because workerMain sends that one itself once the whole
  // sequence has ended.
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
  if (count > 256) return E_UNEXPECTED;
  // Without the limit above, 1073741825 entries would wrap to 4 bytes here and then overrun the
  // array.
  const uint32_t bytes = 4 * count;
  if (bytes == 0) return S_OK;
  try {
    const HResult waited = stageWait(stream, bytes);
    if (waited < 0) return waited;
    RGBQUAD entries[256] = {};
    // Clears the former palette before the read, so a read that throws leaves zeros and not
    // another picture's colours.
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
    // The whole section must have arrived before the seek: a position beyond the stream's size is
    // what availableBytes treats as a shrunken file. A zero length passes after one continue
    // query.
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
    // The subclass's hook, run on the worker after the size limits are set and before decoding
    // starts, so it may still change either.
    prepareDecoder(decoder);
    // The decode gets this object twice: as the allocator of its pixels, which also places the
    // origin, and as the observer whose answers include the stop flag.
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

// Makes the decode draw its bytes through DecipheringSource; the stages before the payload still
// read the stream directly.
void ImageDecoder::prepareDecoder(JpegDecoder& decoder) { decoder.installSource = DecipheringSource::installSource; }

}  // namespace zevo
