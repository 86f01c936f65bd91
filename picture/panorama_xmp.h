// The photo-sphere properties of an XMP packet (namespace
// http://ns.google.com/photos/1.0/panorama/): the projection, where a cropped picture
// lies within its full panorama, the camera's pose and the initial view. A property may
// be written as an attribute of rdf:Description or as an element of its own; both are
// read. Absent or malformed values stay empty; an angle kept is finite and within
// kMostDegrees of 0.
//
// The packet is parsed by expat with limits: at most kLargestXmpPacket bytes and
// kDeepestXmpNesting levels, and no document type declaration at all (XMP never has
// one, and refusing it rules out entity expansion).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zevo {

inline constexpr size_t kLargestXmpPacket = 1u << 20;
inline constexpr int kDeepestXmpNesting = 64;
// Angles beyond a full turn either way are no camera's or view's: they are dropped as
// malformed (pitches and rolls within it are clamped where they are used).
inline constexpr double kMostDegrees = 360.0;

struct PanoramaMetadata {
  std::string projectionType;  // "equirectangular", ...; empty when not given
  std::optional<long> fullWidth, fullHeight;        // FullPanoWidthPixels, FullPanoHeightPixels
  std::optional<long> croppedWidth, croppedHeight;  // CroppedAreaImageWidthPixels, ...HeightPixels
  std::optional<long> croppedLeft, croppedTop;      // CroppedAreaLeftPixels, CroppedAreaTopPixels
  std::optional<double> poseHeading, posePitch, poseRoll;  // degrees
  std::optional<double> initialHeading, initialPitch, initialFov;  // degrees

  bool isEquirectangular() const { return projectionType == "equirectangular"; }
};

// Reads the properties of `packet` into `out`. False with a one-line reason in `error`
// when the packet is too large, too deep, declares a document type or is no
// well-formed XML.
bool readPanoramaXmp(std::string_view packet, PanoramaMetadata& out, std::string& error);

}  // namespace zevo
