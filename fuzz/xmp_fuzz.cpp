// The photographs' metadata: an input that starts like a JPEG or a PNG is walked for
// its XMP packet and EXIF orientation first; anything else is taken as the packet
// itself. The panorama angles read from it must be within a full turn, the orientation
// 1..8, and the packet no longer than the input or, inflated, one byte more than the
// XMP reader takes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "picture/file_signature.h"
#include "picture/panorama_xmp.h"
#include "picture/photo_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string packet;
  if (zevo::isJpegFile(data, size) || zevo::isPngFile(data, size)) {
    const zevo::PhotoMetadata metadata = zevo::readPhotoMetadata(data, size);
    if (metadata.orientation < 1 || metadata.orientation > 8) std::abort();
    if (metadata.xmp.size() > std::max(size, zevo::kLargestXmpPacket + 1)) std::abort();
    packet = metadata.xmp;
  } else {
    packet.assign(reinterpret_cast<const char*>(data), size);
  }
  zevo::PanoramaMetadata m;
  std::string error;
  if (zevo::readPanoramaXmp(packet, m, error)) {
    for (const auto* value : {&m.poseHeading, &m.posePitch, &m.poseRoll, &m.initialHeading, &m.initialPitch, &m.initialFov})
      if (*value && !(std::fabs(**value) <= zevo::kMostDegrees)) std::abort();
  } else if (error.empty() || error.find('\n') != std::string::npos) {
    std::abort();  // a refusal always says why, in one line
  }
  return 0;
}
