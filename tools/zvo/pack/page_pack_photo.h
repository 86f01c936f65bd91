// The page of a photograph (zvo pack --target html --image PHOTO), opened as the viewer
// and zvo make open it (its kind, panorama XMP, crop, pose and initial view, and the
// options that say otherwise: --kind, --fov, ...). An upright equirectangular JPEG is
// carried as it is, its own bytes, and the page's shader samples it directly, unless
// the options ask for a picture of another width or background; any other photo (a dual-fisheye or fisheye one, a PNG,
// a JPEG turned by its EXIF orientation or one no browser decodes) is carried as the
// picture zvo make would write of it, whose two hemispheres are what a fisheye lens
// records anyway.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/photo_opening.h"
#include "tools/zvo/pack/page_pack.h"

namespace zvo::pack {

// True when `bytes` are a JPEG or PNG picture, to be opened as a photograph.
bool isPhoto(const std::vector<uint8_t>& bytes);

// The picture a page shows of the photo `bytes` opened with `photo` (its largestWidth
// and firstSight are the page's own), and the kind it was opened as; false with a
// one-line reason.
bool photoPicture(const std::vector<uint8_t>& bytes, const zevo::PhotoOptions& photo, PagePicture& picture,
                  zevo::PhotoKind& kind, std::string& reason);

// The page of the photo `bytes` opened with `photo` in `page`, and the kind it was
// opened as; false with a one-line reason.
bool packPhotoPage(const std::vector<uint8_t>& bytes, const zevo::PhotoOptions& photo, const PageOptions& options,
                   std::string& page, zevo::PhotoKind& kind, std::string& reason);

}  // namespace zvo::pack
