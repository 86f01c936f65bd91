/*
 * Reads --kind and --fov from a command line in two ways: photoOptions drops a value that does not
 * parse, and checkPhotoOptions turns the same value into an error line.
 */
#include "viewer/photo_options.h"

#include "viewer/command_line_scan.h"
#include "viewer/usage_text.h"

namespace zevo {

PhotoOptions photoOptions(const char* line) {
  PhotoOptions options;
  std::string value;
  PhotoKind kind = PhotoKind::Equirect;
  if (switchValue(line, "--kind", value) && parsePhotoKind(value, kind)) options.kind = kind;
  double fov = 0.0;
  if (switchValue(line, "--fov", value) && parseFov(value, fov)) options.fov = fov;
  return options;
}

std::string checkPhotoOptions(const char* line) {
  std::string value;
  PhotoKind kind = PhotoKind::Equirect;
  if (switchValue(line, "--kind", value) && !parsePhotoKind(value, kind))
    return std::string("--kind must be equirect, dual-fisheye or fisheye: ") + kUsageSynopsis;
  // An fov still unset here was refused by parseFov, as photoOptions stores accepted values alone.
  if (switchValue(line, "--fov", value) && !photoOptions(line).fov)
    return std::string(kFovRule) + ": " + kUsageSynopsis;
  return {};
}

}  // namespace zevo
