/*
 * Turns a photo into an encoded image file in one go, or into pixels in two stages: a quick
 * picture of limited width, then one at the photo's own resolution. firstSight records the kind
 * and widths it found and, for a wider photo, starts the full decode on a thread; refine joins
 * that thread, or decodes by itself, and finishes with the recorded kind. So refine needs a
 * successful firstSight before it, and endPhoto ends both stages before the next photo. convert
 * and convertPhotoFile use none of the state kept between the stages.
 */
#include "picture/photo_file.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "foundation/exceptions.h"
#include "picture/file_signature.h"
#include "picture/photo_metadata.h"

namespace zevo {

// How often a load waiting for the refinement's decode asks whether to go on.
constexpr auto kRefinementPoll = std::chrono::milliseconds(5);

SphereFileSettings photoFileSettings() {
  SphereFileSettings settings;
  settings.progressive = false;
  return settings;
}

bool convertPhotoFile(const std::vector<uint8_t>& photo, const PhotoOptions& options,
                      const SphereFileSettings& settings, std::vector<uint8_t>& file, std::string& error,
                      const std::function<bool()>& keepGoing, PhotoKind* kind, std::optional<LatitudeBand>* band) {
  // The picture made into memory that is not cleared first: the conversion writes
  // every pixel.
  std::unique_ptr<uint8_t[]> pixels;
  // The sizes are widened before multiplying: 30000 by 30000 pixels of 3 bytes are 2.7 billion
  // bytes, more than a 32-bit int holds. `pixels` is declared outside the lambda because the rows
  // returned point into that buffer, which has to last until encodeSphereFile is done.
  const PixelRowsFor into = [&](int32_t width, int32_t height) {
    pixels.reset(new uint8_t[static_cast<size_t>(width) * static_cast<size_t>(height) * 3]);
    return PixelRows{pixels.get(), static_cast<ptrdiff_t>(width) * 3, 3};
  };
  OpenedPhoto opened;
  if (!openPhoto(photo, options, opened, error, keepGoing, into)) return false;
  if (kind != nullptr) *kind = opened.kind;
  if (band != nullptr) *band = opened.band;
  try {
    file = encodeSphereFile(opened.picture, settings);
  } catch (const CHResultException&) {
    error = "the converted picture cannot be stored in an image file";
    return false;
  }
  return true;
}

bool PhotoFileConverter::isWhole(const uint8_t* bytes, size_t size) const { return isWholePhoto(bytes, size); }

bool PhotoFileConverter::recognises(const uint8_t* first, size_t size) const {
  return isJpegFile(first, size) || isPngFile(first, size);
}

ConvertedPixels convertedPixels(FisheyeImage&& picture) {
  ConvertedPixels out;
  // The header is made before the pixels are moved out, while the picture is still complete.
  out.header = sphereFileHeader(picture, SphereFileSettings{});
  out.width = picture.width;
  out.height = picture.height;
  out.bgr = std::move(picture.bgr);
  out.inRows = picture.rows.first != nullptr;
  return out;
}

HResult PhotoFileConverter::failed(PhotoFacts& facts, const std::string& error) {
  if (error.empty()) return E_LOAD_ABORTED;
  facts.failure = error;
  return E_FAIL;
}

// Destroying a std::thread that is still joinable ends the program, so the decode is stopped and
// joined here.
PhotoFileConverter::~PhotoFileConverter() { PhotoFileConverter::endPhoto(); }

void PhotoFileConverter::endPhoto() {
  // The order matters: the thread's decode works on refinement_, so it is told to stop and joined
  // before that object is freed. Without firstKind_, refine returns S_FALSE until a new first
  // sight succeeds.
  stopRefinement_.store(true);
  if (refinementDecode_.joinable()) refinementDecode_.join();
  refinement_.reset();
  firstKind_.reset();
}

HResult PhotoFileConverter::firstSight(const std::vector<uint8_t>& photo, ConvertedPixels& out,
                                       const std::function<bool()>& keepGoing) {
  endPhoto();
  PhotoOptions options = options_;
  options.largestWidth = kFirstSightWidth;
  options.firstSight = true;
  OpenedPhoto opened;
  std::string error;
  try {
    PhotoOpening first(photo, options);
    if (!first.begin(error) || !first.decode(error, keepGoing)) return failed(out, error);
    if (!keepGoing()) return E_LOAD_ABORTED;
    // The full decode of a photo with more detail than the first sight (the one long
    // step that cannot be shared among threads) runs beside the rest of the first
    // sight; beside its decode it would slow that down.
    if (first.ownWidth() > kFirstSightWidth) startRefinementDecode(first);
    if (!first.finish(opened, error, keepGoing)) return failed(out, error);
  } catch (const std::bad_alloc&) {
    return failed(out, "not enough memory to convert the photo");
  }
  if (!keepGoing()) return E_LOAD_ABORTED;
  firstKind_ = opened.kind;
  firstWidth_ = opened.picture.width;
  ownWidth_ = opened.ownWidth;
  out = convertedPixels(std::move(opened.picture));
  // Set after the assignment above, which replaces the whole of `out`. refinedScale keeps its
  // default when a refinement would bring no more detail.
  out.band = opened.band;
  if (ownWidth_ > firstWidth_) out.refinedScale = static_cast<float>(opened.ownScale);
  return S_OK;
}

void PhotoFileConverter::startRefinementDecode(const PhotoOpening& first) {
  auto refinement = std::make_unique<PhotoOpening>(first, options_);
  std::string error;
  if (!refinement->begin(error)) return;  // the first sight stays all there is
  // All of this is set before the thread starts, since the thread uses it. The stop flag needs
  // clearing because firstSight's call of endPhoto left it true, and the new decode would be told
  // to stop the first time it asked.
  refinement_ = std::move(refinement);
  refinementDecoded_ = false;
  refinementDone_.store(false);
  stopRefinement_.store(false);
  refinementDecode_ = std::thread([this] {
    // An exception leaving a thread's function would end the program, so running out of memory
    // becomes an error text. refinementDone_ is set last on both paths; without it
    // awaitRefinementDecode would go on polling.
    try {
      refinementDecoded_ = refinement_->decode(refinementError_, [this] { return !stopRefinement_.load(); });
    } catch (const std::bad_alloc&) {
      refinementError_ = "not enough memory to convert the photo";
    }
    refinementDone_.store(true);
  });
}

bool PhotoFileConverter::awaitRefinementDecode(const std::function<bool()>& keepGoing) {
  while (!refinementDone_.load()) {
    if (!keepGoing()) {
      stopRefinement_.store(true);
      refinementDecode_.join();
      return false;
    }
    std::this_thread::sleep_for(kRefinementPoll);
  }
  refinementDecode_.join();
  return true;
}

HResult PhotoFileConverter::refine(const std::vector<uint8_t>& photo, ConvertedPixels& out,
                                   const std::function<bool()>& keepGoing, const PixelRowsFor& into) {
  if (!firstKind_ || ownWidth_ <= firstWidth_) return S_FALSE;
  // Empty when firstSight started no decode or the opening's begin failed there; the decode then
  // runs on the calling thread.
  if (!refinement_) {
    PhotoOptions options = options_;
    options.kind = firstKind_;
    // The first sight's kind has more detail than the shape suggested: decode now.
    refinement_ = std::make_unique<PhotoOpening>(photo, options);
    std::string error;
    if (!refinement_->begin(error)) return failed(out, error);
    refinementDecoded_ = refinement_->decode(refinementError_, keepGoing);
  } else if (refinementDecode_.joinable() && !awaitRefinementDecode(keepGoing)) {
    return E_LOAD_ABORTED;
  }
  if (!keepGoing()) return E_LOAD_ABORTED;
  if (!refinementDecoded_) return failed(out, refinementError_.empty() ? "the photo cannot be decoded" : refinementError_);
  refinement_->setKind(*firstKind_);  // what the first sight showed, not a new guess
  OpenedPhoto opened;
  std::string error;
  try {
    if (!refinement_->finish(opened, error, keepGoing, into)) return failed(out, error);
  } catch (const std::bad_alloc&) {
    return failed(out, "not enough memory to convert the photo");
  }
  refinement_.reset();
  if (!keepGoing()) return E_LOAD_ABORTED;
  out = convertedPixels(std::move(opened.picture));
  return S_OK;
}

HResult PhotoFileConverter::convert(std::vector<uint8_t> photo, ConvertedFile& out,
                                    const std::function<bool()>& keepGoing) {
  std::string error;
  bool converted = false;
  PhotoOptions options = options_;
  options.largestWidth = kFirstSightWidth;
  try {
    converted = convertPhotoFile(photo, options, photoFileSettings(), out.bytes, error, keepGoing, nullptr, &out.band);
  } catch (const std::bad_alloc&) {
    // The text makes failed report E_FAIL; left empty, running out of memory would pass for a
    // stopped load.
    error = "not enough memory to convert the photo";
  }
  if (!converted) return failed(out, error);
  return S_OK;
}

}  // namespace zevo
