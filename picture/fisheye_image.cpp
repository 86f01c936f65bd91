/*
 * Makes fisheye pictures and fills them from a function that tells the colour seen in a direction.
 * makeFisheyeImage fixes the size and where the pixels lie, and the other functions reach them
 * through at(), which hides whether that is `bgr` or the user's rows. fillFromDirections turns
 * each sample point of a pixel into a direction with lensPointDirection and averages the answers;
 * clearOutsideCircle may then overwrite the surroundings, so it has to run after the filling. Both
 * share locateRow and the same centre, which keeps their geometry in step. Width checks and colour
 * parsing stand apart from this.
 */
#include "picture/fisheye_image.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "imagefile/picture_limits.h"
#include "picture/shared_rows.h"

namespace zevo {

namespace {

constexpr double kQuarterTurn = 1.57079632679489661923;

uint8_t toByte(float value) {
  // Rounds halves up before clamping: 127.5 becomes 128, and 300 becomes 255.
  const float rounded = std::floor(value + 0.5f);
  return static_cast<uint8_t>(std::clamp(rounded, 0.0f, 255.0f));
}

// Row `row` (top-down) of a picture: which hemisphere, and the row within it.
void locateRow(const FisheyeImage& picture, int32_t row, bool& front, int32_t& rowInHalf) {
  // In a two-hemisphere picture 256 wide, row 300 is row 44 of the back hemisphere.
  if (picture.kind == LensKind::TwoHemispheres && row >= picture.width) {
    front = false;
    rowInHalf = row - picture.width;
  } else {
    front = true;
    rowInHalf = row;
  }
}

}  // namespace

Colour FisheyeImage::pixel(int32_t column, int32_t row) const {
  const uint8_t* p = at(column, row);
  // Memory order is blue, green, red, while Colour starts with red.
  return {static_cast<float>(p[2]), static_cast<float>(p[1]), static_cast<float>(p[0])};
}

int32_t fullCircleScale(int32_t width) { return width / 2 - 1; }

bool isSupportedWidth(int32_t width) {
  // A power of two shares no bit with the number below it; 768 & 767 leaves 512, so 768 is
  // refused. The lower bound already keeps out 0, which would pass the bit test.
  return width >= kSmallestMadeWidth && width <= kLargestHemisphereWidth && (width & (width - 1)) == 0;
}

std::string supportedWidthsText() {
  std::string text;
  for (int32_t width = kSmallestMadeWidth; width <= kLargestHemisphereWidth; width *= 2) {
    if (!text.empty()) text += width == kLargestHemisphereWidth ? " or " : ", ";
    text += std::to_string(width);
  }
  return text;
}

Direction lensPointDirection(double x, double y, bool front, double scale) {
  const double rho = std::sqrt(x * x + y * y);
  const double z = front ? 1.0 : -1.0;
  // At the centre sin(theta) / rho would be 0 / 0, so the axis itself is returned.
  if (rho < 1e-12) return {0.0, 0.0, z};
  const double theta = rho / scale * kQuarterTurn;
  // Scaling x and y by sin(theta) / rho makes the result a unit vector. With scale 511, the point
  // (511, 0) gives theta 90 degrees and direction (1, 0, 0), within rounding, in either
  // hemisphere, so the two meet at the rim.
  const double s = std::sin(theta) / rho;
  return {x * s, y * s, z * std::cos(theta)};
}

FisheyeImage makeFisheyeImage(LensKind kind, int32_t width, int32_t lensScale, const PixelRowsFor& into) {
  FisheyeImage picture;
  picture.kind = kind;
  picture.width = width;
  picture.height = kind == LensKind::TwoHemispheres ? 2 * width : width;
  picture.lensScale = lensScale;
  // `into` may be empty or may give a null first row; both lead to the allocation below. The rows
  // must be set before any call of at(), which chooses its memory by them.
  if (into) picture.rows = into(picture.width, picture.height);
  if (picture.rows.first == nullptr)
    picture.bgr.assign(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3, 0);
  return picture;
}

void fillFromDirections(FisheyeImage& picture, int samples, const DirectionSource& source,
                        const std::function<bool()>& keepGoing) {
  samples = std::max(samples, 1);
  const double centre = picture.width * 0.5 - 0.5;
  const double scale = picture.lensScale;
  const float weight = 1.0f / static_cast<float>(samples * samples);
  std::vector<double> offsets(static_cast<size_t>(samples));
  // Centres of equal parts of the pixel, measured from its middle: 2 samples give -0.25 and 0.25,
  // 1 sample gives 0.
  for (int i = 0; i < samples; ++i) offsets[static_cast<size_t>(i)] = (i + 0.5) / samples - 0.5;

  // Rows may run at the same time: each writes only its own pixels and otherwise just reads shared
  // values, so nothing here needs a lock. `source` must tolerate concurrent calls.
  makeRowsShared(picture.height, [&](int32_t row) {
    bool front = true;
    int32_t rowInHalf = row;
    locateRow(picture, row, front, rowInHalf);
    const double y = centre - rowInHalf;
    for (int32_t column = 0; column < picture.width; ++column) {
      uint8_t* out = picture.at(column, row);
      const double x = column - centre;
      Colour sum;
      for (double dy : offsets) {
        for (double dx : offsets) {
          // Sample rows go down the picture while Y goes up.
          const Colour c = source(lensPointDirection(x + dx, y - dy, front, scale));
          sum.r += c.r;
          sum.g += c.g;
          sum.b += c.b;
        }
      }
      // Averaging is done in float and rounded once. Only three bytes are written, so further
      // bytes of a wider pixel in the user's rows keep their value.
      out[0] = toByte(sum.b * weight);
      out[1] = toByte(sum.g * weight);
      out[2] = toByte(sum.r * weight);
    }
  }, keepGoing);
}

void clearOutsideCircle(FisheyeImage& picture, double radius, Colour background) {
  const double centre = picture.width * 0.5 - 0.5;
  const uint8_t b = toByte(background.b), g = toByte(background.g), r = toByte(background.r);
  for (int32_t row = 0; row < picture.height; ++row) {
    bool front = true;
    int32_t rowInHalf = row;
    locateRow(picture, row, front, rowInHalf);
    const double y = centre - rowInHalf;
    for (int32_t column = 0; column < picture.width; ++column) {
      const double x = column - centre;
      // The pixel's centre decides: one exactly on the circle is kept, while one just outside
      // loses even a partly covered blend and becomes plain background.
      if (x * x + y * y <= radius * radius) continue;
      uint8_t* out = picture.at(column, row);
      out[0] = b;
      out[1] = g;
      out[2] = r;
    }
  }
}

bool parseColour(const std::string& text, Colour& out) {
  std::string t;
  // tolower needs a value in unsigned char range; a negative char would be undefined behaviour.
  for (char ch : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (t == "black") return out = {0, 0, 0}, true;
  if (t == "white") return out = {255, 255, 255}, true;
  if (t == "grey" || t == "gray") return out = {128, 128, 128}, true;
  std::string hex = t;
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  // Six hex digits are tried before the comma form, so "102030" means 16, 32, 48. "#ff8000" gives
  // 255, 128, 0.
  if (hex.size() == 6 && std::all_of(hex.begin(), hex.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; })) {
    const unsigned long value = std::strtoul(hex.c_str(), nullptr, 16);
    out = {static_cast<float>((value >> 16) & 0xFF), static_cast<float>((value >> 8) & 0xFF), static_cast<float>(value & 0xFF)};
    return true;
  }
  // r,g,b
  float parts[3];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    // The last part takes the whole remainder, so "1,2,3,4" leaves "3,4", which fails the digit
    // test. A missing comma or an empty part also ends in false.
    const size_t end = i < 2 ? t.find(',', start) : t.size();
    if (end == std::string::npos || end == start) return false;
    const std::string part = t.substr(start, end - start);
    // At most three digits keeps atoi from overflowing; signs and spaces are refused.
    if (part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) return false;
    const int value = std::atoi(part.c_str());
    if (value > 255) return false;
    parts[i] = static_cast<float>(value);
    start = end + 1;
  }
  // `out` is assigned only once all three parts have passed, so a malformed text leaves it
  // unchanged.
  out = {parts[0], parts[1], parts[2]};
  return true;
}

}  // namespace zevo
