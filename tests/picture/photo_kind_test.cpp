// The kind of a photograph from its metadata and its picture: panoramas, pairs of
// fisheye circles, one circle, and pictures that are none of these.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "picture/photo_kind.h"
#include "tests/picture/photo_fixtures.h"

namespace zevo {
namespace {

struct Rgb {
  int width, height;
  std::vector<uint8_t> pixels;
  RgbView view() const { return {pixels.data(), width, height, static_cast<size_t>(width) * 3}; }
};

// A picture whose pixel (x, y) has colour(x, y) (one value for all three channels).
Rgb picture(int width, int height, const std::function<uint8_t(int, int)>& colour) {
  Rgb p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) p.pixels[(static_cast<size_t>(y) * width + x) * 3 + c] = colour(x, y);
  return p;
}

// Texture inside a circle of `fill` x the half-size around (cx, cy), black outside.
std::function<uint8_t(int, int)> circles(std::vector<std::pair<double, double>> centres, double radius, double fill) {
  return [=](int x, int y) -> uint8_t {
    for (const auto& [cx, cy] : centres)
      if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) < radius * fill) return static_cast<uint8_t>(60 + (x * 7 + y * 3) % 180);
    return static_cast<uint8_t>((x + y) % 3 * 6);  // noisy black
  };
}
uint8_t gradient(int x, int y) { return static_cast<uint8_t>((x + 2 * y) % 256); }

TEST(PhotoKind, GuessesFromTheMetadataThenThePicture) {
  PanoramaMetadata none;
  PanoramaMetadata equirect;
  equirect.projectionType = "equirectangular";
  PanoramaMetadata other;
  other.projectionType = "cylindrical";
  struct Case {
    const char* name;
    Rgb picture;
    const PanoramaMetadata* metadata;
    std::optional<PhotoKind> expected;
  };
  const Case cases[] = {
      {"2:1 panorama", picture(400, 200, gradient), &none, PhotoKind::Equirect},
      {"2:1, a pixel off", picture(401, 200, gradient), &none, PhotoKind::Equirect},
      {"two circles side by side", picture(400, 200, circles({{100, 100}, {300, 100}}, 100, 0.99)), &none,
       PhotoKind::DualFisheye},
      {"a circle in one half only", picture(400, 200, circles({{100, 100}}, 100, 0.99)), &none, PhotoKind::Equirect},
      {"one circle in a square", picture(300, 300, circles({{150, 150}}, 150, 0.98)), &none, PhotoKind::Fisheye},
      {"one circle in a 4:3 frame", picture(400, 300, circles({{200, 150}}, 150, 0.98)), &none, PhotoKind::Fisheye},
      {"4:3 snapshot", picture(400, 300, gradient), &none, std::nullopt},
      {"square snapshot", picture(300, 300, gradient), &none, std::nullopt},
      {"black square", picture(300, 300, [](int, int) { return uint8_t{0}; }), &none, std::nullopt},
      {"a circle too small for the frame", picture(300, 300, circles({{150, 150}}, 150, 0.5)), &none, std::nullopt},
      {"metadata says equirectangular on a 3:1 strip", picture(600, 200, gradient), &equirect, PhotoKind::Equirect},
      {"metadata says equirectangular on a fisheye", picture(300, 300, circles({{150, 150}}, 150, 0.98)), &equirect,
       PhotoKind::Equirect},
      {"another projection counts for nothing", picture(400, 300, gradient), &other, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(guessPhotoKind(*c.metadata, c.picture.view()), c.expected) << c.name;
}

TEST(PhotoKind, ACircleCutByTheFrameIsNoFisheyeOnBlack) {
  // Light leaking into one corner: a quarter of the surround is not black.
  const auto colour = [](int x, int y) -> uint8_t {
    if (x > 250 && y > 250) return 200;
    return circles({{150, 150}}, 150, 0.98)(x, y);
  };
  EXPECT_FALSE(holdsFisheyeCircle(picture(300, 300, colour).view(), 0, 0, 300, 300));
}

// A stitcher's panorama padded to 2:1 with black beyond a band of latitudes: content
// that runs across the middle of each half, to both its sides, is no pair of circles,
// however wide the band. Real pairs, with a margin or a dark sky, stay pairs.
TEST(PhotoKind, APanoramaPaddedWithBlackIsNoDualFisheye) {
  for (const double band : {30.0, 40.0, 45.0, 50.0, 60.0}) {
    const auto padded = [band](int x, int y) -> uint8_t {
      const double latitude = 90.0 - (y + 0.5) * 180.0 / 300;
      if (std::fabs(latitude) > band) return static_cast<uint8_t>((x + y) % 3 * 6);
      return static_cast<uint8_t>(60 + (x * 7 + y * 3) % 180);
    };
    EXPECT_EQ(guessPhotoKind(PanoramaMetadata{}, picture(600, 300, padded).view()), PhotoKind::Equirect)
        << "band of +-" << band << " degrees";
    // The same of a scene (its colours tell the direction, smooth as a photo's are).
    Rgb scene{600, 300, testing::equirectPixels(600, 300, 0, 300)};
    for (int y = 0; y < 300; ++y)
      if (std::fabs(90.0 - (y + 0.5) * 180.0 / 300) > band)
        std::fill_n(scene.pixels.begin() + static_cast<std::ptrdiff_t>(y) * 600 * 3, 600 * 3, uint8_t{4});
    EXPECT_EQ(guessPhotoKind(PanoramaMetadata{}, scene.view()), PhotoKind::Equirect) << "scene, +-" << band;
  }
  const auto darkSky = [](int x, int y) -> uint8_t {
    const uint8_t pair = circles({{150, 150}, {450, 150}}, 150, 0.99)(x, y);
    return y < 100 ? static_cast<uint8_t>(pair / 8) : pair;
  };
  const Rgb pairs[] = {picture(600, 300, circles({{150, 150}, {450, 150}}, 150, 0.93)), picture(600, 300, darkSky)};
  for (const Rgb& pair : pairs) EXPECT_EQ(guessPhotoKind(PanoramaMetadata{}, pair.view()), PhotoKind::DualFisheye);
}

}  // namespace
}  // namespace zevo
