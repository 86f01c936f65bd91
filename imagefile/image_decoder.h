// The image decoder: the DecodedImage picture plus the machinery that loads an
// image file into it on a worker thread of its own.
//
// A load runs fixed stages, each announced to the client's LoadObserver before it
// starts: header (16), palette (32), section 1 (48), section 2 (80), section 3 (64) and
// the payload (96), whose JPEG decode reports its own steps through the decoder's
// relay; the final result (S_LOAD_COMPLETE or the failure) is always the last code.
// Every stage waits for its bytes by polling the stream (pausing 10 ms, or as the
// client's DataWait decides), so a stream that is still growing decodes as it
// arrives; stop() ends any wait within one pause. A file that shrinks below the read
// position ends the load with E_FILE_FAILURE.
//
// Threads: start, stop and the getters run on the caller's thread; the stages, and the
// client's queryContinue and reportProgress, on the worker. The stop request is an
// atomic flag; everything else the worker uses is set before it starts and released
// after it has ended. Call stop() before releasing the last reference: while the header
// parser waits and while the payload decodes, the worker itself holds references to the
// decoder (as the relay and the pixel target), and a destruction that began on the
// worker would wait for its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/component.h"
#include "foundation/stream.h"
#include "imagefile/decoded_image.h"
#include "imagefile/image_file_header.h"
#include "imagefile/decoder_interfaces.h"
#include "imagefile/jpeg_decoder.h"
#include "imagefile/picture_limits.h"
#include "imagefile/photo_converter.h"
#include "platform/win32.h"

namespace zevo {

// Loads files whose payload is a plain JPEG stream. The relay is the decoder's own
// LoadObserver, handed to the header parser and the JPEG decode.
class PlainImageDecoder : public DecodedImage,
                          public DecoderControl,
                          public LoadObserver,
                          public DataWait,
                          public PictureRefinement,
                          public PhotoReport {
 public:
  ZEVO_COMPONENT_UNKNOWN

  PlainImageDecoder() = default;

  // DecoderControl
  HResult start(ByteStream* stream, uint32_t pixelDepth, LoadObserver* observer) override;
  HResult stop() override;
  // True from start until the worker has ended (its result is then ready for stop).
  bool isLoading();
  // Waits until the load has ended by itself, then stop()s: its result.
  HResult finish();
  // The largest picture the next loads accept (default: what the renderer shows); a
  // payload whose header is larger is refused with E_PICTURE_TOO_LARGE before any of
  // its pixels are allocated. Call before start.
  void setLargestPicture(int32_t width, int32_t height) {
    largestWidth_ = width;
    largestHeight_ = height;
  }
  // Whether a progressive payload's first scan is shown at once, before the rest that
  // has arrived (see jpeg_decoder.h); off by default. Set it before start.
  void setFirstScanAtOnce(bool atOnce) { firstScanAtOnce_ = atOnce; }
  // The converter for photographs (see photo_converter.h); none by default, and then
  // every file is read as an image file. Set it before start.
  void setPhotoConverter(std::shared_ptr<PhotoConverter> converter) { photoConverter_ = std::move(converter); }

  // ImageLoader stages (worker thread only).
  HResult loadHeader(ByteStream* stream, ImageFileHeader* header) override;
  HResult loadPalette(ByteStream* stream, ImageFileHeader* header) override;
  HResult skipSection1(ByteStream* stream, ImageFileHeader* header) override;
  HResult decodePayload(ByteStream* stream, ImageFileHeader* header, uint32_t pixelDepth) override;
  HResult skipSection2(ByteStream* stream, ImageFileHeader* header) override;
  HResult skipSection3(ByteStream* stream, ImageFileHeader* header) override;

  // PictureRefinement: the refined picture of a photograph in place of its first sight.
  HResult applyRefinement() override;
  float refinedScale() override { return refinedScale_.load(std::memory_order_relaxed); }
  // PhotoReport: what the converter told of the photo the last load converted.
  HResult coveredBand(LatitudeBand* out) override;
  std::string failureReason() override;

  // The relay: E_LOAD_ABORTED once a stop is requested, else the client's answer.
  HResult queryContinue() override;
  // Forwards the JPEG decode's codes (those sent during stage 96) to the client, all
  // but its S_LOAD_COMPLETE; drops everything else.
  HResult reportProgress(int32_t code) override;
  // The relay's pause: E_LOAD_ABORTED once a stop is requested, else the client's
  // (pauseForData).
  HResult waitForData() override;

 protected:
  // Stops the load; a subclass whose choices the worker uses stops it in its own
  // destructor first.
  ~PlainImageDecoder() override;
  HResult queryChain(const InterfaceId& id, void** out) override;

  // Chooses the payload's data source (PlainSource here).
  virtual void prepareDecoder(JpegDecoder& decoder);

  // During a load, the block of the picture freed at its start is kept, and handed out
  // again (cleared) when the new picture needs a block of the same size: a picture
  // replaced by one of the same size then costs no fresh memory. Kept at most until
  // the load ends.
  uint8_t* takePixelBlock(size_t bytes) override;
  void returnPixelBlock(uint8_t* block, size_t bytes) override;

 private:
  static DWORD WINAPI workerMain(LPVOID parameter);
  // Starts (true) or ends (false) keeping freed blocks; ending releases the kept one.
  void keepFreedBlocks(bool keep);
  HResult loadSequence();
  // The whole file when the stream holds a photograph the converter reads; S_FALSE
  // when it is no photograph.
  HResult readPhoto(ByteStream* stream, std::vector<uint8_t>& photo);
  // An 8-bit load: `stream` replaced by a memory stream of the converted image file.
  HResult convertPhotoToFile(std::vector<uint8_t> photo, ComHolder<ByteStream>& stream);
  // Any other depth: the first sight shown through the stages of a file, then the
  // refinement, if any, put in its place.
  HResult loadPhoto(const std::vector<uint8_t>& photo);
  HResult showFirstSight(const ConvertedPixels& picture);
  HResult refinePhoto(const std::vector<uint8_t>& photo);
  // What the converter told, for PhotoReport.
  void keepFacts(const PhotoFacts& facts);
  // The converter's pixels into a block at the load's depth (bottom-up rows).
  HResult pixelBlockOf(const ConvertedPixels& picture, PixelBlock& block);
  // A block for a picture of `width` x `height` at the load's depth, and its stride.
  HResult newPixelBlock(int32_t width, int32_t height, PixelBlock& block, size_t& stride);
  // The rows of a new `block` (the one it held given back) that a converter makes a
  // picture into, when the load's depth takes the converter's bytes as they are (24
  // and 32 bits) and the decoder takes a picture that large; else none.
  PixelRows rowsOfNewBlock(int32_t width, int32_t height, PixelBlock& block);
  bool keepConverting();
  void enterStage(int32_t code);
  HResult stageWait(ByteStream* stream, uint32_t n);
  HResult skipSection(int32_t code, ByteStream* stream, int32_t length);

  ComHolder<ByteStream> stream_;
  uint32_t pixelDepth_ = 0;
  HANDLE worker_ = nullptr;
  std::atomic<bool> abortRequested_{false};
  ComHolder<LoadObserver> observer_;
  std::shared_ptr<PhotoConverter> photoConverter_;
  // Under lock(): whether a freed block is kept, and the one kept.
  bool keepFreedBlocks_ = false;
  uint8_t* keptBlock_ = nullptr;
  size_t keptBytes_ = 0;
  int32_t currentStage_ = 0;  // written and read by the worker only
  // Under lock(): the refined picture waiting to replace the first sight.
  PixelBlock refinedBlock_;
  ImageFileHeader refinedHeader_;
  std::atomic<float> refinedScale_{0.0f};
  PhotoFacts facts_;  // under lock()
  int32_t largestWidth_ = kLargestPictureWidth;
  bool firstScanAtOnce_ = false;
  int32_t largestHeight_ = kLargestPictureHeight;
};

// The decoder the application creates: the payload is enciphered and read through
// DecipheringSource.
class ImageDecoder final : public PlainImageDecoder {
 public:
  ImageDecoder() = default;

 protected:
  ~ImageDecoder() override;
  void prepareDecoder(JpegDecoder& decoder) override;
};

}  // namespace zevo
