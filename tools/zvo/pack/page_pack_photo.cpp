#include "tools/zvo/pack/page_pack_photo.h"

#include <algorithm>

#include "imagefile/jpeg_encoder.h"
#include "picture/file_signature.h"
#include "picture/photo_file.h"
#include "picture/photo_metadata.h"
#include "picture/photo_opening.h"
#include "tools/zvo/pack/page_pack_check.h"

namespace zvo::pack {

namespace {

// Whether a browser decodes `bytes` as they are and shows them upright in a texture.
bool browserTakesAsItIs(const std::vector<uint8_t>& bytes) {
  if (!zevo::isJpegFile(bytes.data(), bytes.size())) return false;
  if (zevo::readPhotoMetadata(bytes.data(), bytes.size()).orientation != 1) return false;
  JpegFrame frame;
  return readJpegFrame(bytes, frame) && frame.marker <= 0xC2 && frame.precision == 8 &&
         (frame.components == 1 || frame.components == 3);
}

// The parameters of an equirectangular photo sampled as it is: its zoom as the
// viewer's for the picture zvo make would make of it (of ownScale), so both pages show
// the same views and have the same zoom limits.
PageParameters equirectParameters(const zevo::OpenedPhoto& quick) {
  PageParameters p;
  p.kind = PageLens::Equirect;
  p.lensScale = static_cast<float>(quick.ownScale);
  p.lensOrientation = quick.picture.lensOrientation;
  p.defaultView = quick.picture.defaultView;
  p.defaultView.zoom = quick.picture.defaultView.zoom * static_cast<float>(quick.picture.lensScale) /
                       static_cast<float>(std::max(quick.ownScale, 1));
  p.span = quick.span;
  return p;
}

PageParameters hemisphereParameters(const zevo::FisheyeImage& picture) {
  PageParameters p;
  p.kind = picture.kind == zevo::LensKind::TwoHemispheres ? PageLens::TwoHemispheres
           : picture.kind == zevo::LensKind::MirroredHemisphere ? PageLens::MirroredHemisphere
                                                                : PageLens::Hemisphere;
  p.lensScale = static_cast<float>(picture.lensScale);
  p.lensOrientation = picture.lensOrientation;
  p.defaultView = picture.defaultView;
  return p;
}

}  // namespace

bool isPhoto(const std::vector<uint8_t>& bytes) {
  return zevo::isJpegFile(bytes.data(), bytes.size()) || zevo::isPngFile(bytes.data(), bytes.size());
}

bool photoPicture(const std::vector<uint8_t>& bytes, const zevo::PhotoOptions& photo, PagePicture& out,
                  zevo::PhotoKind& kind, std::string& reason) {
  // A quick opening at the smallest width tells the kind and the views.
  zevo::PhotoOptions quickOptions = photo;
  quickOptions.largestWidth = zevo::kSmallestMadeWidth;
  quickOptions.firstSight = false;
  quickOptions.width = 0;
  zevo::OpenedPhoto quick;
  if (!zevo::openPhoto(bytes, quickOptions, quick, reason)) return false;
  kind = quick.kind;
  // A width or a background asked for is a picture to make; black is the page's own.
  const zevo::Colour& background = photo.background;
  const bool madeAsAsked = photo.width != 0 || background.r != 0.0f || background.g != 0.0f || background.b != 0.0f;
  if (quick.kind == zevo::PhotoKind::Equirect && quick.span && !madeAsAsked && browserTakesAsItIs(bytes)) {
    out = PagePicture{equirectParameters(quick), bytes};
    return true;
  }
  zevo::PhotoOptions full = photo;
  full.largestWidth = zevo::kLargestHemisphereWidth;
  full.firstSight = false;
  zevo::OpenedPhoto opened;
  if (!zevo::openPhoto(bytes, full, opened, reason)) return false;
  const zevo::FisheyeImage& picture = opened.picture;
  const zevo::SphereFileSettings settings = zevo::photoFileSettings();
  const std::vector<uint8_t> jpeg = zevo::encodeJpeg(picture.bgr.data(), picture.width, picture.height,
                                                     picture.width * 3, 3, settings.quality, settings.progressive);
  out = PagePicture{hemisphereParameters(picture), jpeg};
  return true;
}

bool packPhotoPage(const std::vector<uint8_t>& bytes, const zevo::PhotoOptions& photo, const PageOptions& options,
                   std::string& page, zevo::PhotoKind& kind, std::string& reason) {
  PagePicture picture;
  if (!photoPicture(bytes, photo, picture, kind, reason)) return false;
  page = assemblePage(picture.parameters, picture.jpeg, options);
  return true;
}

}  // namespace zvo::pack
