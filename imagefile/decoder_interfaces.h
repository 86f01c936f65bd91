// The interfaces of the image decoder: DecoderControl starts and stops a load on the
// decoder's worker thread; ImageLoader tells the loaded picture's description and view
// values and holds the load stages that the worker runs in turn.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/component.h"
#include "foundation/interface_ids.h"
#include "foundation/stream.h"
#include "imagefile/bitmap.h"

namespace zevo {

struct ImageFileHeader;
struct LatitudeBand;

struct DecoderControl : IUnknown {
  static constexpr InterfaceId iid = ids::DecoderControl;
  // Stops a load that is running, then loads `stream` at `pixelDepth` bits per pixel on
  // a worker thread, reporting every progress code and the final result to `observer`
  // on that thread. E_POINTER for a null stream or observer, E_OUTOFMEMORY when no
  // thread can be made.
  virtual HResult start(ByteStream* stream, uint32_t pixelDepth, LoadObserver* observer) = 0;
  // Asks the worker to stop and waits until it has ended. The load's result, or S_OK
  // when no load was started.
  virtual HResult stop() = 0;
};

// A decoder's replacement of a first picture by a refined one (photo_converter.h): it
// reports kProgressRefined while the refined picture waits. An observer that keeps views in step with the
// picture calls applyRefinement from within that report, under its own lock, so that
// no frame is drawn with the new picture and the old view; when the observer does not,
// the decoder applies it itself right after the report.
struct PictureRefinement : IUnknown {
  static constexpr InterfaceId iid = ids::PictureRefinement;
  // Replaces the picture by the refined one: S_OK, or S_FALSE when none is waiting.
  virtual HResult applyRefinement() = 0;
  // While a first sight is shown: the lens scale of the refined picture to come, so
  // that the zoom range can already be the one it will allow; 0 otherwise.
  virtual float refinedScale() = 0;
};

// What a decoder tells of the photograph it converted (photo_converter.h), beside its
// picture; asked on any thread, of the current or last load.
struct PhotoReport : IUnknown {
  static constexpr InterfaceId iid = ids::PhotoReport;
  // The band of latitudes the photo covers, when it is a cropped band: S_OK with `out`
  // set, else S_FALSE.
  virtual HResult coveredBand(LatitudeBand* out) = 0;
  // Why the photo's conversion failed, one line; empty when it did not, or when the
  // load's code says it all.
  virtual std::string failureReason() = 0;
};

// Answers two ids with the same interface (ids::ImageLoader, ids::ImageLoaderForNavigation).
struct ImageLoader : IUnknown {
  static constexpr InterfaceId iid = ids::ImageLoader;
  // Size and depth of the pixels (0 before they exist) and the 256-entry palette.
  virtual HResult getImageInfo(ImageInfo* out) = 0;
  virtual float getMaximumZoom() = 0;
  virtual float getMinimumZoom() = 0;
  virtual float getLensAngle() = 0;
  virtual int32_t getLogoDelay() = 0;
  // The load stages, called only by the decoder's own load sequence.
  virtual HResult loadHeader(ByteStream* stream, ImageFileHeader* header) = 0;
  virtual HResult loadPalette(ByteStream* stream, ImageFileHeader* header) = 0;
  virtual HResult skipSection1(ByteStream* stream, ImageFileHeader* header) = 0;
  virtual HResult decodePayload(ByteStream* stream, ImageFileHeader* header, uint32_t pixelDepth) = 0;
  virtual HResult skipSection2(ByteStream* stream, ImageFileHeader* header) = 0;
  virtual HResult skipSection3(ByteStream* stream, ImageFileHeader* header) = 0;
};

}  // namespace zevo
