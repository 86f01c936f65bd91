#include "picture/equirectangular.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/geometry.h"
#include "picture/shared_rows.h"

namespace zevo {

namespace {

// The rows of a band and the columns of a block of the picture made together.
constexpr int32_t kBandRows = 16;
constexpr int32_t kBlockColumns = 64;

// The panorama halved in width `level` times, for reading rows near the poles, where
// one picture pixel covers many panorama columns. Only the rows that a sample of that
// level can read are kept: `keepTop` rows from the top and `keepBottom` rows at the
// bottom of the panorama's `height` (all of them when keepTop is the height).
struct HalvedLevel {
  RgbImage picture;
  int32_t keepTop = 0;
  int32_t keepBottom = 0;
  int32_t height = 0;

  // The stored row of panorama row `y` (fractional: the row a sample reads from).
  double storedRow(double y) const { return y < keepTop ? y : y - (height - keepTop - keepBottom); }
  int32_t storedRow(int32_t y) const { return y < keepTop ? y : y - (height - keepTop - keepBottom); }
};

// Halves `base` again and again (while the width stays even), each level keeping the
// rows that `rowsFor(level, keepTop, keepBottom)` names; those of a level lie within
// those of the level before.
template <typename RowsFor>
std::vector<HalvedLevel> horizontalLevels(const RgbImage& base, int32_t count, RowsFor rowsFor) {
  std::vector<HalvedLevel> levels;
  HalvedLevel whole{RgbImage(), base.height, 0, base.height};
  const RgbImage* previous = &base;
  const HalvedLevel* previousRows = &whole;
  for (int32_t level = 1; level < count && previous->width % 2 == 0 && previous->width >= 8; ++level) {
    HalvedLevel next;
    next.height = base.height;
    rowsFor(level, next.keepTop, next.keepBottom);
    const bool previousWhole = previousRows->keepTop == base.height;
    next.keepTop = std::min(next.keepTop, previousRows->keepTop);
    next.keepBottom = std::min(next.keepBottom, previousWhole ? base.height : previousRows->keepBottom);
    if (next.keepTop + next.keepBottom >= base.height) {
      next.keepTop = base.height;
      next.keepBottom = 0;
    }
    next.picture = RgbImage(previous->width / 2, next.keepTop + next.keepBottom);
    // Rows side by side: each reads its row of the level before and writes its own.
    makeRowsShared(next.picture.height, [&](int32_t y) {
      const int32_t panoramaRow = y < next.keepTop ? y : y + (base.height - next.keepTop - next.keepBottom);
      const uint8_t* in = previous->row(previousRows->storedRow(panoramaRow));
      uint8_t* out = next.picture.row(y);
      for (int32_t x = 0; x < next.picture.width * 3; x += 3, in += 6)
        for (int c = 0; c < 3; ++c) out[x + c] = static_cast<uint8_t>((in[c] + in[c + 3] + 1) / 2);
    });
    levels.push_back(std::move(next));
    previous = &levels.back().picture;
    previousRows = &levels.back();
  }
  return levels;
}

}  // namespace

void equirectPosition(const Direction& d, int32_t width, int32_t height, double& x, double& y) {
  const double longitude = std::atan2(d.x, d.z);
  const double latitude = std::asin(std::clamp(d.y, -1.0, 1.0));
  x = (longitude / (2.0 * kPiD) + 0.5) * width - 0.5;
  y = (0.5 - latitude / kPiD) * height - 0.5;
}

Direction equirectDirection(double x, double y, int32_t width, int32_t height) {
  const double longitude = ((x + 0.5) / width - 0.5) * 2.0 * kPiD;
  const double latitude = (0.5 - (y + 0.5) / height) * kPiD;
  return {std::cos(latitude) * std::sin(longitude), std::sin(latitude), std::cos(latitude) * std::cos(longitude)};
}

FisheyeImage equirectToHemispheres(const RgbImage& panorama, int32_t width) {
  return equirectToHemispheres(panorama, width, wholePanorama(panorama), Colour{});
}

PanoramaPlacement wholePanorama(const RgbImage& panorama) {
  return {static_cast<double>(panorama.width), static_cast<double>(panorama.height), 0.0, 0.0};
}

FisheyeImage equirectToHemispheres(const RgbImage& panorama, int32_t width, const PanoramaPlacement& placement,
                                    Colour background, const std::function<bool()>& keepGoing,
                                    const PixelRowsFor& into) {
  FisheyeImage picture = makeFisheyeImage(LensKind::TwoHemispheres, width, fullCircleScale(width), into);
  // Output pixels per full turn along the horizon: four quarter turns of lensScale.
  const double density = placement.fullWidth / (4.0 * picture.lensScale);
  const ResampleChoice choice = chooseResampling(density);
  const RgbImage reduced = choice.reduction > 1 ? reducedPicture(panorama, choice.reduction) : RgbImage();
  const RgbImage& source = choice.reduction > 1 ? reduced : panorama;
  const double k = choice.reduction;
  // Position in `source` of longitude and latitude; the centre of a k x k block of the
  // reduction lies at its middle pixel. The full panorama's centre is longitude 0.
  const double xPerRadian = placement.fullWidth / (2.0 * kPiD) / k, yPerRadian = placement.fullHeight / kPiD / k;
  const double x0 = (placement.fullWidth * 0.5 - placement.left) / k - 0.5;
  const double y0 = (placement.fullHeight * 0.5 - placement.top) / k - 0.5;
  // A panorama that goes all the way round continues across its side edges; a narrower
  // one shows the background beyond them, as it does above and below a cropped band.
  const bool wraps = std::fabs(placement.fullWidth - panorama.width) < 0.5 && placement.left == 0.0;
  const bool cropped = !wraps || placement.top != 0.0 || std::fabs(placement.fullHeight - panorama.height) >= 0.5;
  const double turn = placement.fullWidth / k;
  const double lastColumn = source.width - 0.5, lastRow = source.height - 0.5;

  // Across a circle of latitude one sample spans (angle of a sample) / cos(latitude)
  // radians of longitude: where that is more than a pixel of `source`, read a level
  // halved in width often enough, blending the two levels around the exact need.
  const int n = choice.samples;
  const double sampleAngle = (kPiD / 2) / picture.lensScale / n;
  // A sample reads level L (and blends it in) where it spans more than 2^(L-1) columns,
  // that is beyond the latitude whose cosine is c0 / 2^(L-1): only rows nearer the
  // poles than that, with a margin for the bilinear neighbour, are kept.
  const double c0 = sampleAngle * xPerRadian;
  const auto rowsFor = [&](int32_t level, int32_t& keepTop, int32_t& keepBottom) {
    const double cosine = c0 / static_cast<double>(1 << (level - 1));
    if (!(cosine < 1.0)) {
      keepTop = source.height;
      keepBottom = 0;
      return;
    }
    const double latitude = std::acos(cosine);
    const double north = y0 - latitude * yPerRadian, south = y0 + latitude * yPerRadian;
    const double rows = static_cast<double>(source.height);
    keepTop = static_cast<int32_t>(std::clamp(std::floor(north) + 3.0, 0.0, rows));
    keepBottom = static_cast<int32_t>(std::clamp(rows - (std::floor(south) - 1.0), 0.0, rows));
  };
  const std::vector<HalvedLevel> halved = horizontalLevels(source, 12, rowsFor);
  const int32_t top = static_cast<int32_t>(halved.size());
  // Each level's picture and scale, found by a read without a division.
  struct Level {
    const RgbImage* picture;
    const HalvedLevel* rows;  // null for the source itself
    double scale;
  };
  std::vector<Level> levels;
  levels.push_back({&source, nullptr, 1.0});
  for (int32_t level = 1; level <= top; ++level) {
    const HalvedLevel& halvedLevel = halved[static_cast<size_t>(level - 1)];
    levels.push_back({&halvedLevel.picture, &halvedLevel, 1.0 / static_cast<double>(1 << level)});
  }
  // The samples of a direction's eight mirror images (see below): sample v at
  // longitudes[(v & 1) | ((v & 4) >> 1)] and at the latitude, negated when v & 2. The
  // four longitudes share their columns and the two latitudes their rows, each level's
  // taps found once for all eight.
  const auto readEight = [&](const double (&longitudes)[4], double latitude, double levelWanted,
                             Colour (&colours)[8]) {
    double xs[4], ys[2];
    bool outsideX[4], outsideY[2];
    for (int k = 0; k < 4; ++k) {
      double x = x0 + longitudes[k] * xPerRadian;
      if (cropped && !wraps) x -= std::floor((x + 0.5) / turn) * turn;
      xs[k] = x;
      outsideX[k] = cropped && x > lastColumn;
    }
    for (int j = 0; j < 2; ++j) {
      const double phi = j != 0 ? -latitude : latitude;
      const double y = y0 - phi * yPerRadian;
      ys[j] = y;
      outsideY[j] = cropped && (y < -0.5 || y > lastRow);
    }
    // Where more than one column of the source lies in a sample, the two levels around
    // the need are blended.
    const int32_t lower = std::min(static_cast<int32_t>(levelWanted), top);
    const float t = static_cast<float>(levelWanted - lower);
    const int blended = lower == top || t <= 0.0f ? 1 : 2;
    ColumnTap columns[2][4];
    RowTap rows[2][2];
    // Only positions within the source have taps (beyond it a position may lie past
    // what a tap's integers hold).
    for (int i = 0; i < blended; ++i) {
      const Level& l = levels[static_cast<size_t>(lower) + static_cast<size_t>(i)];
      for (int k = 0; k < 4; ++k)
        if (!outsideX[k]) columns[i][k] = columnTap(l.picture->width, (xs[k] + 0.5) * l.scale - 0.5, wraps);
      for (int j = 0; j < 2; ++j)
        if (!outsideY[j]) rows[i][j] = rowTap(*l.picture, l.rows == nullptr ? ys[j] : l.rows->storedRow(ys[j]));
    }
    for (int v = 0; v < 8; ++v) {
      const int k = (v & 1) | ((v & 4) >> 1), j = (v & 2) >> 1;
      if (outsideX[k] || outsideY[j]) {
        colours[v] = background;
        continue;
      }
      const Colour a = sampleTaps(columns[0][k], rows[0][j]);
      if (blended == 1) {
        colours[v] = a;
        continue;
      }
      const Colour b = sampleTaps(columns[1][k], rows[1][j]);
      colours[v] = Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
    }
  };

  // The eight pixels that mirror each other across the two axes of the picture and
  // between the hemispheres look in directions (+-x, +-y, +-z): their longitudes and
  // latitudes follow from one atan2 and one asin. So only a quarter of one hemisphere
  // is projected, and each of its samples serves eight pixels. The samples of a pixel
  // lie symmetrically in it, so the mirrored pixel's samples are the mirrored ones.
  std::vector<double> offsets(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) offsets[static_cast<size_t>(i)] = (i + 0.5) / n - 0.5;
  const double centre = width * 0.5 - 0.5;
  const float weight = 1.0f / static_cast<float>(n * n);
  const int32_t half = width / 2;
  const auto projectPixel = [&](int32_t row, int32_t column) {
    {
      // 0 front, 1 front mirrored left-right, 2 front upside down, 3 both; 4-7 behind.
      Colour sum[8];
      for (double dy : offsets) {
        for (double dx : offsets) {
          const Direction d = lensPointDirection(column - centre + dx, centre - row - dy, true, picture.lensScale);
          const double front = std::atan2(d.x, d.z);   // 0 .. pi, as x > 0
          const double back = kPiD - front;            // longitude of (x, y, -z)
          const double latitude = std::asin(std::clamp(d.y, -1.0, 1.0));
          const double longitudes[4] = {front, -front, back, -back};
          const double columnsSpanned = sampleAngle * xPerRadian / std::max(std::sqrt(std::max(0.0, 1.0 - d.y * d.y)), 1e-6);
          const double levelWanted = columnsSpanned > 1.0 ? std::log2(columnsSpanned) : 0.0;
          Colour colours[8];
          readEight(longitudes, latitude, levelWanted, colours);
          for (int v = 0; v < 8; ++v) {
            const Colour& c = colours[v];
            sum[v].r += c.r;
            sum[v].g += c.g;
            sum[v].b += c.b;
          }
        }
      }
      for (int v = 0; v < 8; ++v) {
        const int32_t x = (v & 1) ? width - 1 - column : column;
        const int32_t rowInHalf = (v & 2) ? width - 1 - row : row;
        const int32_t y = (v & 4) ? width + rowInHalf : rowInHalf;
        uint8_t* out = picture.at(x, y);
        out[0] = static_cast<uint8_t>(std::clamp(sum[v].b * weight + 0.5f, 0.0f, 255.0f));
        out[1] = static_cast<uint8_t>(std::clamp(sum[v].g * weight + 0.5f, 0.0f, 255.0f));
        out[2] = static_cast<uint8_t>(std::clamp(sum[v].r * weight + 0.5f, 0.0f, 255.0f));
      }
    }
  };
  // Bands of rows are made side by side (each writes only its own eight mirrored
  // bands), each a block of columns at a time: the samples of a block lie close
  // together in the panorama, so its rows stay in the cache from one row to the next,
  // where a whole row of the picture can cross thousands of the panorama's rows.
  const int32_t bands = (half + kBandRows - 1) / kBandRows;
  const auto projectBand = [&](int32_t band) {
    const int32_t firstRow = band * kBandRows, endRow = std::min(half, firstRow + kBandRows);
    for (int32_t firstColumn = half; firstColumn < width; firstColumn += kBlockColumns) {
      const int32_t endColumn = std::min(width, firstColumn + kBlockColumns);
      for (int32_t row = firstRow; row < endRow; ++row)
        for (int32_t column = firstColumn; column < endColumn; ++column) projectPixel(row, column);
    }
  };
  makeRowsShared(bands, projectBand, keepGoing, kBandRows);
  return picture;
}

}  // namespace zevo
