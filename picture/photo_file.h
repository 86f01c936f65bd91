// A photograph into the bytes of an image file, the one way `zvo make PHOTO` and the
// viewer on 8-bit displays take: openPhoto, then the picture encoded as a file of the
// format (palette for 8-bit displays, one baseline scan); and, for the viewer's decoder
// on other displays, into its first sight and its picture at the photo's own
// resolution, handed over as pixels.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "imagefile/photo_converter.h"
#include "picture/photo_opening.h"

namespace zevo {

// The file settings of a photo the viewer or `zvo make PHOTO` converts: one baseline
// scan at kMadeFileQuality, quicker to write and to read than a progressive one (the
// file is read from memory, where progressive scans show nothing sooner).
SphereFileSettings photoFileSettings();

// False with a one-line reason in `error` (empty when `keepGoing` stopped it). `kind`
// and `band`, when given, receive the kind converted and the band it covers.
bool convertPhotoFile(const std::vector<uint8_t>& photo, const PhotoOptions& options,
                      const SphereFileSettings& settings, std::vector<uint8_t>& file, std::string& error,
                      const std::function<bool()>& keepGoing = {}, PhotoKind* kind = nullptr,
                      std::optional<LatitudeBand>* band = nullptr);

// The picture as the pixels the decoder takes over, without an image file between
// (none when it was made into the decoder's rows).
ConvertedPixels convertedPixels(FisheyeImage&& picture);

// The decoder's converter: JPEG and PNG photographs, with the user's options. The band
// a photo covers and the reason of a failure go with what each call hands over.
class PhotoFileConverter final : public PhotoConverter {
 public:
  explicit PhotoFileConverter(const PhotoOptions& options) : options_(options) {}
  ~PhotoFileConverter() override;
  bool recognises(const uint8_t* first, size_t size) const override;
  bool isWhole(const uint8_t* bytes, size_t size) const override;
  // At most kFirstSightWidth wide.
  HResult firstSight(const std::vector<uint8_t>& photo, ConvertedPixels& out,
                     const std::function<bool()>& keepGoing) override;
  // The photo's own resolution, of the kind the first sight found; S_FALSE when the
  // first sight was as wide.
  HResult refine(const std::vector<uint8_t>& photo, ConvertedPixels& out, const std::function<bool()>& keepGoing,
                 const PixelRowsFor& into) override;
  void endPhoto() override;
  // At most kFirstSightWidth wide, as the first sight.
  HResult convert(std::vector<uint8_t> photo, ConvertedFile& out, const std::function<bool()>& keepGoing) override;

 private:
  // `error` as the facts' failure: E_FAIL, or E_LOAD_ABORTED when it is empty (stopped).
  static HResult failed(PhotoFacts& facts, const std::string& error);
  // Begins the decode of the photo at its own resolution on refinementDecode_.
  // `first` is the first sight's opening, begun: the refinement takes over what it read.
  void startRefinementDecode(const PhotoOpening& first);
  // Waits for that decode, asking `keepGoing` meanwhile; false (the decode stopped and
  // joined) when it answered false.
  bool awaitRefinementDecode(const std::function<bool()>& keepGoing);

  PhotoOptions options_;
  // Worker thread only: what the first sight found, and the decode of the photo at its
  // own resolution, begun beside the first sight on a thread of its own.
  std::optional<PhotoKind> firstKind_;
  int32_t firstWidth_ = 0;
  int32_t ownWidth_ = 0;
  std::unique_ptr<PhotoOpening> refinement_;
  std::thread refinementDecode_;
  bool refinementDecoded_ = false;
  std::atomic<bool> refinementDone_{false};
  // Ends the refinement's decode early: the photo is left, or its load stopped.
  std::atomic<bool> stopRefinement_{false};
  std::string refinementError_;
};

}  // namespace zevo
