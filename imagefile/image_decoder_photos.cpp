// The photo steps of the decoder's load (photo_converter.h): the photograph read whole
// from the stream, converted, and shown through the stages of an image file, or on
// 8-bit displays loaded as the image file it is converted into; the refinement put in
// the first sight's place; and what the conversion tells kept for PhotoReport.
#include <cstring>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/exceptions.h"
#include "foundation/memory_buffer.h"
#include "foundation/memory_stream.h"
#include "imagefile/data_wait.h"
#include "imagefile/image_decoder.h"
#include "imagefile/progress_codes.h"

namespace zevo {

namespace {

// A converted picture of this many rows or more is moved into its bitmap in this many
// bands at once.
constexpr int32_t kBandedConversionRows = 2048;
constexpr int32_t kConversionBands = 4;

// A converter's failure as a load's result.
template <typename Step>
HResult guardedConversion(Step step) {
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

}  // namespace

bool PlainImageDecoder::keepConverting() { return !abortRequested_.load() && observer_->queryContinue() >= 0; }

HResult PlainImageDecoder::readPhoto(ByteStream* stream, std::vector<uint8_t>& photo) {
  return guardedConversion([&]() -> HResult {
    const uint32_t available = stream->remaining();
    uint8_t first[kPhotoSignatureBytes] = {};
    const uint32_t peek = available < kPhotoSignatureBytes ? available : static_cast<uint32_t>(kPhotoSignatureBytes);
    if (peek < 2) return S_FALSE;  // the header stage waits for the rest as always
    stream->read(first, peek);
    stream->seek(-static_cast<int32_t>(peek), SeekFromCurrent);
    if ((first[0] == 's' && first[1] == 'b') || !photoConverter_->recognises(first, peek)) return S_FALSE;
    photo.resize(available);
    stream->read(photo.data(), available);
    // A photo still being written: what arrives is added until it is whole.
    while (!photoConverter_->isWhole(photo.data(), photo.size())) {
      const HResult waited = waitForBytes(stream, 1, static_cast<LoadObserver*>(this));
      if (waited < 0) return waited;
      const uint32_t more = stream->remaining();
      const size_t had = photo.size();
      photo.resize(had + more);
      stream->read(photo.data() + had, more);
    }
    return S_OK;
  });
}

HResult PlainImageDecoder::convertPhotoToFile(std::vector<uint8_t> photo, ComHolder<ByteStream>& stream) {
  return guardedConversion([&]() -> HResult {
    ConvertedFile converted;
    const HResult result = photoConverter_->convert(std::move(photo), converted, [this] { return keepConverting(); });
    keepFacts(converted);
    if (result < 0) return result;
    const std::vector<uint8_t>& file = converted.bytes;
    if (!keepConverting()) return E_LOAD_ABORTED;
    ComHolder<MemoryBlock> block(static_cast<MemoryBlock*>(new MemoryBuffer()));
    if (queryOrThrow<MemoryBlockAlloc>(block.get())->allocate(static_cast<uint32_t>(file.size())) < 0)
      return E_OUTOFMEMORY;
    std::memcpy(block->data(), file.data(), file.size());
    ComHolder<ByteStream> memory(static_cast<ByteStream*>(new MemoryStream()));
    queryOrThrow<StreamAppend>(memory.get())->append(block.get());
    stream = memory;
    return S_OK;
  });
}

HResult PlainImageDecoder::loadPhoto(const std::vector<uint8_t>& photo) {
  if (pixelDepth_ != 16 && pixelDepth_ != 24 && pixelDepth_ != 32) return E_NOTIMPL;
  struct EndOfPhoto {
    PhotoConverter& converter;
    ~EndOfPhoto() { converter.endPhoto(); }
  } end{*photoConverter_};
  HResult result = guardedConversion([&]() -> HResult {
    ConvertedPixels first;
    const HResult converted = photoConverter_->firstSight(photo, first, [this] { return keepConverting(); });
    keepFacts(first);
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

HResult PlainImageDecoder::showFirstSight(const ConvertedPixels& picture) {
  // The stages of an image file, each with what it stands for: the header's lens
  // description, no palette (only 8-bit displays use one), no sections, then the
  // payload's steps with the pixels in place of a decode.
  enterStage(kProgressHeader);
  applyHeader(picture.header);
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
  if (picture.width > largestWidth_ || picture.height > largestHeight_) return E_PICTURE_TOO_LARGE;
  observer_->reportProgress(kProgressStarted);
  PixelBlock block;
  const HResult made = pixelBlockOf(picture, block);
  if (made < 0) return made;
  {
    LockGuard guard(lock());
    replacePixels(block);
    placeOrigin();
  }
  observer_->reportProgress(kProgressAllocated);
  observer_->reportProgress(kProgressPass + 1);
  return S_OK;
}

HResult PlainImageDecoder::refinePhoto(const std::vector<uint8_t>& photo) {
  // The block the converter makes the refinement into, when it can (rowsOfNewBlock);
  // given back unless it is put in place.
  PixelBlock made;
  struct GiveBack {
    PlainImageDecoder& decoder;
    PixelBlock& block;
    ~GiveBack() { decoder.releasePixelBlock(block); }
  } giveBack{*this, made};
  HResult result = guardedConversion([&]() -> HResult {
    ConvertedPixels refined;
    const HResult converted =
        photoConverter_->refine(photo, refined, [this] { return keepConverting(); },
                                [&](int32_t width, int32_t height) { return rowsOfNewBlock(width, height, made); });
    if (converted != S_OK) return converted;
    if (!keepConverting()) return E_LOAD_ABORTED;
    if (refined.width > largestWidth_ || refined.height > largestHeight_) return S_FALSE;  // the first sight stays
    PixelBlock block;
    if (refined.inRows) {
      if (made.width != refined.width || made.height != refined.height) return E_FAIL;
      block = made;
      made = PixelBlock();
    } else if (const HResult copied = pixelBlockOf(refined, block); copied < 0) {
      return copied;
    }
    LockGuard guard(lock());
    releasePixelBlock(refinedBlock_);
    refinedBlock_ = block;
    refinedHeader_ = refined.header;
    return S_OK;
  });
  if (result != S_OK) return result;
  observer_->reportProgress(kProgressRefined);
  applyRefinement();  // unless the observer did
  return S_OK;
}

void PlainImageDecoder::keepFacts(const PhotoFacts& facts) {
  LockGuard guard(lock());
  facts_ = facts;
}

HResult PlainImageDecoder::coveredBand(LatitudeBand* out) {
  if (out == nullptr) return E_POINTER;
  LockGuard guard(lock());
  if (!facts_.band) return S_FALSE;
  *out = *facts_.band;
  return S_OK;
}

std::string PlainImageDecoder::failureReason() {
  LockGuard guard(lock());
  return facts_.failure;
}

HResult PlainImageDecoder::applyRefinement() {
  LockGuard guard(lock());
  if (refinedBlock_.memory == nullptr) return S_FALSE;
  replacePicture(refinedBlock_, refinedHeader_);
  refinedScale_.store(0.0f, std::memory_order_relaxed);
  return S_OK;
}

HResult PlainImageDecoder::newPixelBlock(int32_t width, int32_t height, PixelBlock& block, size_t& stride) {
  ImageInfo info = ImageInfo::prepared();
  info.header.biWidth = width;
  info.header.biHeight = height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(pixelDepth_);
  const HResult made = makePixelBlock(&info, block);
  if (made < 0) return made;
  stride = (static_cast<size_t>(pixelDepth_) * static_cast<size_t>(width) / 8 + 3) & ~static_cast<size_t>(3);
  return S_OK;
}

PixelRows PlainImageDecoder::rowsOfNewBlock(int32_t width, int32_t height, PixelBlock& block) {
  releasePixelBlock(block);
  // 16-bit pixels are dithered from the converter's bytes.
  if ((pixelDepth_ != 24 && pixelDepth_ != 32) || width <= 0 || height <= 0 || width > largestWidth_ ||
      height > largestHeight_)
    return {};
  size_t stride = 0;
  if (newPixelBlock(width, height, block, stride) < 0) return {};
  // Top-down rows into a bottom-up bitmap.
  const auto step = static_cast<ptrdiff_t>(stride);
  return {blockPixels(block) + static_cast<ptrdiff_t>(height - 1) * step, -step, static_cast<int32_t>(pixelDepth_ / 8)};
}

HResult PlainImageDecoder::pixelBlockOf(const ConvertedPixels& picture, PixelBlock& block) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.bgr.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3)
    return E_FAIL;
  size_t stride = 0;
  const HResult made = newPixelBlock(picture.width, picture.height, block, stride);
  if (made < 0) return made;
  const auto width = static_cast<uint32_t>(picture.width);
  const size_t sourceStride = static_cast<size_t>(width) * 3;
  DitherTable dither{};
  if (pixelDepth_ == 16) fillDitherTable(dither);
  // Top-down rows into a bottom-up bitmap, converted as the JPEG decode converts its
  // scanlines (the 16-bit dither counts scanlines from 1); a large picture in a few
  // bands side by side.
  uint8_t* const lastRow = blockPixels(block) + static_cast<size_t>(picture.height - 1) * stride;
  const uint32_t depth = pixelDepth_;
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
  const int32_t bands = picture.height >= kBandedConversionRows ? kConversionBands : 1;
  std::vector<std::thread> helpers;
  for (int32_t band = 1; band < bands; ++band)
    helpers.emplace_back(convertRows, picture.height * band / bands, picture.height * (band + 1) / bands);
  convertRows(0, picture.height / bands);
  for (std::thread& helper : helpers) helper.join();
  return S_OK;
}

}  // namespace zevo
