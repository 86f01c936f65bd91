/*
 * Builds test pictures and turns a rendered frame back into the source positions it was copied
 * from. fillProbe stores each source pixel's own position in it through encode, the caller
 * renders, and decodeProbe undoes the encoding into a Sample that compareWithExact holds against
 * ExactProjection. encode, decodeProbe and probeChannels share one bit layout per depth and one
 * width limit, so a change to either must reach all three. Where a depth needs two pictures,
 * channel 0 must be decoded before channel 1. widenedTo32 and coloursDiffer instead compare the
 * colours of a 24-bit and a 32-bit frame.
 */
#include "tests/render/render_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace zevo::test {

ComHolder<SourceImage> makeSource(int32_t width, int32_t height, int32_t bits, LensKind kind, float scale) {
  ComHolder<SourceImage> source(new SourceImage());
  source->setLensKind(kind);
  source->setLensScale(scale);
  ImageInfo info = ImageInfo::prepared();
  info.header.biWidth = width;
  info.header.biHeight = height;
  info.header.biBitCount = static_cast<WORD>(bits);
  // A failed allocation gives an empty holder, so callers must test the result before using it.
  if (source->allocate(&info) < 0) return {};
  const bool two = kind == LensKind::TwoHemispheres;
  // The origin lies between the middle pixels of the block, or of the first half: 1024 x 2048 with
  // two hemispheres gives (511.5, 511.5).
  source->setOrigin(static_cast<float>(width) * 0.5f - 0.5f,
                    static_cast<float>(height) * (two ? 0.25f : 0.5f) - 0.5f);
  return source;
}

// Writes the row padding too, since it runs over stride times height bytes. The top byte of the
// seed is used because the low bits of a generator modulo 2^32 repeat after short periods.
void fillNoise(Bitmap* picture, uint32_t seed) {
  int32_t width = 0, height = 0;
  picture->size(&width, &height);
  const size_t bytes = static_cast<size_t>(picture->stride()) * static_cast<size_t>(height);
  for (size_t i = 0; i < bytes; ++i) {
    seed = seed * 1664525u + 1013904223u;
    picture->pixels()[i] = static_cast<uint8_t>(seed >> 24);
  }
}

ComHolder<SourceImage> widenedTo32(SourceImage* picture24, uint32_t seed) {
  int32_t width = 0, height = 0;
  picture24->size(&width, &height);
  ComHolder<SourceImage> wide = makeSource(width, height, 32, picture24->lensKind(), picture24->getScale());
  if (!wide) return {};
  float x = 0, y = 0;
  picture24->origin(&x, &y);
  wide->setOrigin(x, y);
  // Each row starts from its own picture's stride, because 24-bit rows can end in padding that
  // must not shift the next row.
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* from = picture24->pixels() + static_cast<size_t>(picture24->stride()) * row;
    uint8_t* to = wide->pixels() + static_cast<size_t>(wide->stride()) * row;
    for (int32_t column = 0; column < width; ++column, from += 3, to += 4) {
      seed = seed * 1664525u + 1013904223u;
      std::memcpy(to, from, 3);
      // A renderer that copies this byte along with the colour is caught by the fourth-byte check
      // in coloursDiffer.
      to[3] = static_cast<uint8_t>(seed >> 24);
    }
  }
  return wide;
}

std::string coloursDiffer(MemoryBitmap* frame24, MemoryBitmap* frame32) {
  int32_t width = 0, height = 0, width32 = 0, height32 = 0;
  frame24->size(&width, &height);
  frame32->size(&width32, &height32);
  if (width != width32 || height != height32 || frame24->bitsPerPixel() != 24 || frame32->bitsPerPixel() != 32)
    return "frames of other sizes or depths";
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* a = frame24->pixels() + static_cast<size_t>(frame24->stride()) * y + 3 * static_cast<size_t>(x);
      const uint8_t* b = frame32->pixels() + static_cast<size_t>(frame32->stride()) * y + 4 * static_cast<size_t>(x);
      if (std::memcmp(a, b, 3) != 0 || b[3] != 0) {
        char text[120];
        std::snprintf(text, sizeof text, "pixel (%d, %d): 24 bits %02x %02x %02x, 32 bits %02x %02x %02x %02x", x, y,
                      a[0], a[1], a[2], b[0], b[1], b[2], b[3]);
        return text;
      }
    }
  }
  return {};
}

SourceShape shapeOf(SourceImage* source) {
  int32_t width = 0, height = 0;
  source->size(&width, &height);
  SourceShape shape;
  shape.width = width;
  shape.twoHalves = source->isTwoHemisphere();
  // A two-hemisphere picture of 1024 x 2048 gives 1024 rows per half.
  shape.rows = shape.twoHalves ? height / 2 : height;
  return shape;
}

namespace {

// x and row get 10 bits each in the single 24-bit picture, which reaches 1023; a wider source
// would run x into the row bits.
constexpr int32_t kOnePictureWidth24 = 1024;

}  // namespace

int probeChannels(int32_t bits, int32_t sourceWidth) {
  return bits == 8 || (bits == 24 && sourceWidth > kOnePictureWidth24) ? 2 : 1;
}

namespace {

// Packs a position and inverts the bits used, so the first pixel becomes all ones and differs from
// a pixel of zeros. In 24 bits at width 1024, x 5, row 3, half 1 packs to 0x100C05 and is stored
// as 0xEFF3FA. Coordinates beyond their field overlap the next one: x 128 in 16 bits would read as
// row 1.
uint32_t encode(int32_t bits, int32_t width, int channel, int32_t x, int32_t row, int32_t half) {
  if (bits == 24 && width > kOnePictureWidth24)
    return (static_cast<uint32_t>(channel == 0 ? x : row) | (static_cast<uint32_t>(half) << 12)) ^ 0xFFFFFFu;
  switch (bits) {
    case 24: return (static_cast<uint32_t>(x) | (static_cast<uint32_t>(row) << 10) | (static_cast<uint32_t>(half) << 20)) ^ 0xFFFFFFu;
    case 16: return (static_cast<uint32_t>(x) | (static_cast<uint32_t>(row) << 7) | (static_cast<uint32_t>(half) << 14)) ^ 0x7FFFu;
    default: return (static_cast<uint32_t>(channel == 0 ? x : row) | (static_cast<uint32_t>(half) << 7)) ^ 0xFFu;
  }
}

}  // namespace

void fillProbe(SourceImage* source, int channel) {
  int32_t width = 0, height = 0;
  source->size(&width, &height);
  const int32_t bits = source->bitsPerPixel();
  const int32_t bytes = bits / 8;
  const SourceShape shape = shapeOf(source);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* line = source->pixels() + static_cast<size_t>(source->stride()) * y;
    const int32_t half = shape.twoHalves && y >= shape.rows ? 1 : 0;
    const int32_t row = y - half * shape.rows;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t value = encode(bits, width, channel, x, row, half);
      // Lowest byte first, the order in which decodeProbe puts the value together again.
      for (int32_t b = 0; b < bytes; ++b) line[x * bytes + b] = static_cast<uint8_t>(value >> (8 * b));
    }
  }
}

// With two channels, both calls must get the same sample: channel 0 sets the flags and x, channel
// 1 narrows the flags and adds row. In 8 bits, x 0 and row 9 read 0xFF and then 0xF6, so
// firstPixelValue is true after channel 0 and false after channel 1.
void decodeProbe(const uint8_t* pixel, int32_t bits, int32_t sourceWidth, int channel, Sample& sample) {
  uint32_t value = 0;
  for (int32_t b = 0; b < bits / 8; ++b) value |= static_cast<uint32_t>(pixel[b]) << (8 * b);
  const bool first = channel == 0;
  const bool isZero = value == 0;
  const bool isFirstPixel = value == encode(bits, sourceWidth, channel, 0, 0, 0);
  sample.zero = first ? isZero : (sample.zero && isZero);
  sample.firstPixelValue = first ? isFirstPixel : (sample.firstPixelValue && isFirstPixel);
  if (bits == 24 && sourceWidth > kOnePictureWidth24) {
    value ^= 0xFFFFFFu;
    (first ? sample.x : sample.row) = static_cast<int32_t>(value & 4095u);
    sample.half = static_cast<int32_t>((value >> 12) & 1u);
    return;
  }
  switch (bits) {
    case 24:
      value ^= 0xFFFFFFu;
      sample.x = static_cast<int32_t>(value & 1023u);
      sample.row = static_cast<int32_t>((value >> 10) & 1023u);
      sample.half = static_cast<int32_t>((value >> 20) & 1u);
      break;
    case 16:
      value ^= 0x7FFFu;
      sample.x = static_cast<int32_t>(value & 127u);
      sample.row = static_cast<int32_t>((value >> 7) & 127u);
      sample.half = static_cast<int32_t>((value >> 14) & 1u);
      break;
    default:
      value ^= 0xFFu;
      if (first)
        sample.x = static_cast<int32_t>(value & 127u);
      else
        sample.row = static_cast<int32_t>(value & 127u);
      sample.half = static_cast<int32_t>((value >> 7) & 1u);
      break;
  }
}

namespace {

// Distance on a ring of `period` pixels, at most half of it: columns 1023 and 0 of 1024 are 1
// apart, not 1023. The period must not be 0.
double wrappedDistance(double a, double b, int32_t period) {
  double d = std::fabs(a - b);
  d = std::fmod(d, static_cast<double>(period));
  return std::min(d, period - d);
}

// Sorts the caller's vector in place. With no values the results keep what they held, the zeros of
// a new Comparison. For 250 values p99 is the one at index 247.
void summarise(std::vector<double>& values, double& mean, double& p99, double& max) {
  if (values.empty()) return;
  double sum = 0;
  for (double v : values) sum += v;
  mean = sum / static_cast<double>(values.size());
  std::sort(values.begin(), values.end());
  p99 = values[std::min(values.size() - 1, static_cast<size_t>(static_cast<double>(values.size()) * 0.99))];
  max = values.back();
}

}  // namespace

// The samples must be row by row in the target's size, as renderProbe returns them. Each pixel is
// first judged by its side; only picture pixels on the right side add a distance, since a position
// in the wrong half says nothing about precision.
Comparison compareWithExact(const std::vector<Sample>& samples, const ViewGeometry& view, SourceImage* source,
                            MemoryBitmap* target) {
  Comparison result;
  int32_t width = 0, height = 0;
  target->size(&width, &height);
  float ox = 0, oy = 0;
  target->origin(&ox, &oy);
  const ExactProjection exact(view, source, ox, oy);
  const SourceShape shape = shapeOf(source);
  const float a = view.lensAxisX(), b = view.lensAxisY();
  const float across = std::sqrt(a * a + b * b);
  std::vector<double> floorDistances, nearestDistances;
  floorDistances.reserve(samples.size());
  nearestDistances.reserve(samples.size());
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const Sample& s = samples[static_cast<size_t>(y) * width + x];
      const ExactProjection::Point p = exact.map(x, y);
      ++result.pixels;
      bool sideOk;
      if (p.side == ExactProjection::Side::Background) {
        sideOk = s.firstPixelValue;
      } else {
        // A mirrored picture has one block, so its secondary side is expected in half 0 as well.
        const int32_t half = (p.side == ExactProjection::Side::Secondary && shape.twoHalves) ? 1 : 0;
        sideOk = s.half == half;
        // A background drawn where the picture belongs: the first pixel's value is a
        // real sample only near (0, 0).
        const bool nearFirstPixel = wrappedDistance(p.x, 0, shape.width) < 3 && wrappedDistance(p.y, 0, shape.width) < 3;
        // Only a single, unmirrored hemisphere is checked for this; the other kinds have picture
        // pixels on both sides of the boundary.
        const bool backgroundDrawn = !shape.twoHalves && !source->isMirrored() &&
                                     s.firstPixelValue && !nearFirstPixel;
        if (backgroundDrawn) sideOk = false;
      }
      if (!sideOk) {
        // Dividing by the length of the lens axis across the view turns depth into output pixels:
        // depth 0.3 with 0.6 across is half a pixel and allowed, depth 1.2 is two pixels and a
        // mismatch. When the view looks straight along the axis there is no boundary to be near,
        // so 1e9 makes a wrong side count in full.
        const double distance = across > 0 ? std::fabs(p.depth) / across : 1e9;
        if (distance <= 1.0) {
          ++result.nearBoundaryMismatches;
        } else {
          if (result.sideMismatches == 0) {
            std::ostringstream text;
            text << "pixel (" << x << ", " << y << ") side " << static_cast<int>(p.side) << " depth " << p.depth
                 << " got half " << s.half << (s.zero ? " zero" : "") << (s.firstPixelValue ? " first-pixel" : "");
            result.firstMismatch = text.str();
          }
          ++result.sideMismatches;
        }
        continue;
      }
      if (p.side == ExactProjection::Side::Background) continue;
      // For an exact x of 10.7, a sample from column 11 is 1 off the containing pixel and 0 off
      // the nearest.
      const double fx = std::floor(p.x), fy = std::floor(p.y);
      const double nx = std::floor(p.x + 0.5), ny = std::floor(p.y + 0.5);
      const double dxf = wrappedDistance(s.x, fx, shape.width), dyf = wrappedDistance(s.row, fy, shape.width);
      const double dxn = wrappedDistance(s.x, nx, shape.width), dyn = wrappedDistance(s.row, ny, shape.width);
      floorDistances.push_back(std::sqrt(dxf * dxf + dyf * dyf));
      nearestDistances.push_back(std::sqrt(dxn * dxn + dyn * dyn));
    }
  }
  summarise(floorDistances, result.meanFloor, result.p99Floor, result.maxFloor);
  summarise(nearestDistances, result.meanNearest, result.p99Nearest, result.maxNearest);
  return result;
}

}  // namespace zevo::test
