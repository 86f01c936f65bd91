// Small geometry records shared across the system, and the angle constants.
#pragma once

#include <cstdint>

namespace zevo {

// Pi, once: in double precision for the conversions' geometry, and the angle constants
// in 32-bit float precision, all derived from pi rounded to a float.
inline constexpr double kPiD = 3.14159265358979323846;
inline constexpr float kPi = static_cast<float>(kPiD);
static_assert(kPi == 3.14159265358979323846f, "pi rounds to the same float either way");
inline constexpr float kHalfPi = kPi * 0.5f;
inline constexpr float kTwoPi = kPi * 2.0f;
inline constexpr double kRadiansPerDegreeD = kPiD / 180.0;
inline constexpr float kTwoOverPi = 1.0f / kHalfPi;
inline constexpr float kDegreesToRadians = kHalfPi * 0.011111111f;
inline constexpr float kRadiansToDegrees = 1.0f / kDegreesToRadians;
inline constexpr float kEpsilon = 1e-15f;

struct Vec3 {
  float x, y, z;
};
inline float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Pan, tilt, roll in radians and a zoom factor. The same record carries a lens
// orientation, whose fourth member is stored but not used.
struct ViewAngles {
  float pan = 0.0f;
  float tilt = 0.0f;
  float roll = 0.0f;
  float zoom = 1.0f;
};

enum class LensKind : int32_t { TwoHemispheres = 0, Hemisphere = 1, MirroredHemisphere = 2 };

}  // namespace zevo
