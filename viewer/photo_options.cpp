#include "viewer/photo_options.h"

#include <cstdlib>

#include "viewer/command_line_scan.h"
#include "viewer/usage_text.h"

namespace zevo {

PhotoOptions photoOptions(const char* line) {
  PhotoOptions options;
  std::string value;
  PhotoKind kind = PhotoKind::Equirect;
  if (switchValue(line, "--kind", value) && parsePhotoKind(value, kind)) options.kind = kind;
  if (switchValue(line, "--fov", value)) {
    char* end = nullptr;
    const double fov = std::strtod(value.c_str(), &end);
    if (end != value.c_str() && *end == '\0' && fov > 0.0 && fov <= 360.0) options.fov = fov;
  }
  return options;
}

std::string checkPhotoOptions(const char* line) {
  std::string value;
  PhotoKind kind = PhotoKind::Equirect;
  if (switchValue(line, "--kind", value) && !parsePhotoKind(value, kind))
    return std::string("--kind must be equirect, dual-fisheye or fisheye: ") + kUsageSynopsis;
  if (switchValue(line, "--fov", value) && !photoOptions(line).fov)
    return std::string("--fov takes an angle in degrees, above 0 and at most 360: ") + kUsageSynopsis;
  return {};
}

}  // namespace zevo
