// A decoder can be given a converter for files that are photographs rather than image
// files: the worker looks at a file's first bytes, and when they are an image file's
// magic ("sb") it loads the file as always; when the converter recognises them, the
// worker reads the whole file and has it converted in memory.
//
// On displays of more than 256 colours the converter hands over pictures, not files:
// first a quick one (the first sight, from a reduced decode), which the worker shows
// through the same stages and progress reports as an image file, then, when the photo
// holds more detail than the first sight, the picture at the photo's own resolution,
// which replaces it (PictureRefinement, decoder_interfaces.h). On 8-bit displays the
// converter writes an image file (with a palette chosen for the picture), loaded
// exactly as one read from disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/result_codes.h"
#include "imagefile/image_file_header.h"

namespace zevo {

// The first bytes a decoder shows a converter (fewer when the file is shorter).
inline constexpr size_t kPhotoSignatureBytes = 8;

// The latitudes (radians, up positive) between which a cropped panorama has pixels.
struct LatitudeBand {
  double top = 0.0;
  double bottom = 0.0;
};

// What a conversion tells beside its picture, which the decoder passes on
// (PhotoReport, decoder_interfaces.h).
struct PhotoFacts {
  // For a panorama cropped above or below and not turned by its pose (whose band would
  // not be one of latitudes): where its pixels are.
  std::optional<LatitudeBand> band;
  // Why the conversion failed, one line; empty when it did not or was stopped.
  std::string failure;
};

// Memory a converter may write a picture into, the decoder's own for the picture it
// shows, so that the picture is never copied: the first row of the picture (top-down)
// at `first`, each next one `step` bytes on (negative when the rows lie bottom-up),
// `pixelBytes` (3 or 4) a pixel of which the first three are blue, green, red.
struct PixelRows {
  uint8_t* first = nullptr;
  ptrdiff_t step = 0;
  int32_t pixelBytes = 3;
};
// The rows for a picture of `width` x `height`, or none (a null `first`): the converter
// then hands the pixels over in ConvertedPixels::bgr.
using PixelRowsFor = std::function<PixelRows(int32_t width, int32_t height)>;

// A photo converted into pixels: what an image file's header says of them, and the
// pixels, `height` rows of `width`, top-down, three bytes each: blue, green, red; or,
// when `inRows`, written into the rows the decoder gave (`bgr` empty).
struct ConvertedPixels : PhotoFacts {
  ImageFileHeader header;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgr;
  bool inRows = false;
  // Of a first sight: the lens scale of the refined picture that will follow (0: none).
  float refinedScale = 0.0f;
};

// A converted image file's bytes, for 8-bit displays.
struct ConvertedFile : PhotoFacts {
  std::vector<uint8_t> bytes;
};

class PhotoConverter {
 public:
  virtual ~PhotoConverter() = default;
  // True when `first` (the file's first bytes) begins a photograph this converter reads.
  virtual bool recognises(const uint8_t* first, size_t size) const = 0;
  // True when `bytes` hold the whole photograph, up to its end; a photo not yet whole
  // is waited for as the missing bytes of an image file are (it may still be being
  // written). A container the converter cannot follow counts as whole: its conversion
  // says what is wrong with it.
  virtual bool isWhole(const uint8_t* bytes, size_t size) const = 0;
  // The calls below run on the worker thread. `keepGoing` is asked between the steps;
  // once it answers false the conversion ends with E_LOAD_ABORTED. Any failure code
  // ends the load with that code.
  //
  // The picture to show first, made quickly. The facts of `out` (and of convert's) are
  // read whatever the result.
  virtual HResult firstSight(const std::vector<uint8_t>& photo, ConvertedPixels& out,
                             const std::function<bool()>& keepGoing) = 0;
  // After the first sight of the same photo: the picture at the photo's own resolution,
  // or S_FALSE when the first sight already is that, written into the rows `into` gives
  // where it gives some. A failure other than a stop leaves the first sight in place.
  virtual HResult refine(const std::vector<uint8_t>& photo, ConvertedPixels& out,
                         const std::function<bool()>& keepGoing, const PixelRowsFor& into) = 0;
  // The load of the photo has ended, however it ended: whatever the converter kept or
  // still does for a refinement goes. `photo` stays valid until this call.
  virtual void endPhoto() {}
  // The whole photo as an image file's bytes, for 8-bit displays.
  virtual HResult convert(std::vector<uint8_t> photo, ConvertedFile& out, const std::function<bool()>& keepGoing) = 0;
};

}  // namespace zevo
