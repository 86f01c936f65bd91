/*
 * Turns encoded pictures into pixel buffers and converts those buffers for callers that need no
 * alpha, a small palette or BGR order. Reading a file goes through the same in-memory decode as
 * bytes already held, with failures reported as result codes. The conversions leave their input
 * unchanged and return new buffers whose rows follow each other without padding.
 */
#include "picture/rgb_image.h"

#include <algorithm>

#include "foundation/input_file.h"
#include "imagefile/picture_limits.h"
#include "picture/picture_reader.h"

namespace zevo {

// `out` is replaced only on success, and `reason` is written only on failure.
HResult decodePicture(const std::vector<uint8_t>& bytes, RgbImage& out, std::string* reason) {
  ReadPicture read;
  std::string error;
  // A useful width of 0 keeps a JPEG at full size, and the empty callback means the decode is not
  // interrupted.
  if (!readPictureBytes(bytes, PictureReading{kMostPicturePixels, 0, {}}, read, error)) {
    if (reason != nullptr) *reason = error;
    return E_FAIL;
  }
  out = std::move(read.picture);
  return S_OK;
}

// The code tells the two failures apart: E_FILE_FAILURE when the file was not read, E_FAIL when
// its bytes did not decode. The decoder's message is dropped here.
HResult readPicture(const std::string& path, RgbImage& out) {
  std::vector<uint8_t> bytes;
  if (readInputFile(path, bytes) != InputFileResult::Read) return E_FILE_FAILURE;
  return decodePicture(bytes, out);
}

RgbImage withoutAlpha(const RgbImage& picture, Colour background) {
  // Anything but four channels comes back as a plain copy with its channel count unchanged.
  if (picture.channels != 4) return picture;
  RgbImage out;
  out.width = picture.width;
  out.height = picture.height;
  out.channels = 3;
  out.pixels.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  const uint8_t back[3] = {channelByte(background.r), channelByte(background.g), channelByte(background.b)};
  const size_t count = static_cast<size_t>(picture.width) * picture.height;
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* p = &picture.pixels[4 * k];
    for (int c = 0; c < 3; ++c) {
      // Adding 127 rounds to the nearest level: 10 at alpha 128 over 20 is 3820 / 255 = 14.98, and
      // (3820 + 127) / 255 gives 15.
      out.pixels[3 * k + c] = static_cast<uint8_t>((p[c] * p[3] + back[c] * (255 - p[3]) + 127) / 255);
    }
  }
  return out;
}

// Median cut over a coarse histogram. The result can hold fewer than `colours` entries when the
// picture fills fewer bins, and is empty for an empty picture or a count of zero or less. A fourth
// channel is ignored.
std::vector<Colour> choosePalette(const RgbImage& picture, int colours) {
  struct Bin {
    uint8_t key[3];  // 5-bit channels
    uint64_t count = 0, sum[3] = {0, 0, 0};
  };
  std::vector<Bin> bins(1u << 15);
  const size_t count = static_cast<size_t>(picture.width) * picture.height;
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* p = &picture.pixels[k * picture.channels];
    Bin& bin = bins[(p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3)];
    for (int c = 0; c < 3; ++c) {
      bin.key[c] = static_cast<uint8_t>(p[c] >> 3);
      // The sums keep all 8 bits, so the final means are finer than the 5-bit bins.
      bin.sum[c] += p[c];
    }
    ++bin.count;
  }
  // With empty bins gone, every box holds at least one pixel, which the division for the means
  // relies on.
  bins.erase(std::remove_if(bins.begin(), bins.end(), [](const Bin& b) { return b.count == 0; }), bins.end());

  // Boxes are ranges of `bins`; the most populous box that still holds several bins
  // is split at its median along its widest channel.
  struct Box {
    size_t begin, end;
    uint64_t pixels;
  };
  const auto population = [&bins](size_t begin, size_t end) {
    uint64_t n = 0;
    for (size_t k = begin; k < end; ++k) n += bins[k].count;
    return n;
  };
  std::vector<Box> boxes;
  if (colours > 0 && !bins.empty()) boxes.push_back({0, bins.size(), population(0, bins.size())});
  while (static_cast<int>(boxes.size()) < colours) {
    Box* widest = nullptr;
    for (Box& box : boxes) {
      if (box.end - box.begin > 1 && (widest == nullptr || box.pixels > widest->pixels)) widest = &box;
    }
    // Each box is down to a single bin, so nothing is left to split.
    if (widest == nullptr) break;
    int channel = 0, range = -1;
    for (int c = 0; c < 3; ++c) {
      int low = 31, high = 0;
      for (size_t k = widest->begin; k < widest->end; ++k) {
        low = std::min<int>(low, bins[k].key[c]);
        high = std::max<int>(high, bins[k].key[c]);
      }
      if (high - low > range) {
        range = high - low;
        channel = c;
      }
    }
    // Only this box's own range is reordered, so the ranges of the other boxes stay valid.
    std::sort(bins.begin() + static_cast<long>(widest->begin), bins.begin() + static_cast<long>(widest->end),
              [channel](const Bin& a, const Bin& b) { return a.key[channel] < b.key[channel]; });
    uint64_t seen = 0;
    size_t split = widest->begin + 1;
    // Stopping one bin short of the end leaves both halves non-empty. With counts 1, 1, 8 half is
    // never reached, and the split falls before the last bin.
    for (size_t k = widest->begin; k + 1 < widest->end; ++k) {
      seen += bins[k].count;
      split = k + 1;
      if (2 * seen >= widest->pixels) break;
    }
    const Box upper{split, widest->end, population(split, widest->end)};
    widest->end = split;
    widest->pixels -= upper.pixels;
    // Must come last, since growing the vector can invalidate `widest`.
    boxes.push_back(upper);
  }

  std::vector<Colour> palette;
  for (const Box& box : boxes) {
    uint64_t sum[3] = {0, 0, 0};
    for (size_t k = box.begin; k < box.end; ++k) {
      for (int c = 0; c < 3; ++c) sum[c] += bins[k].sum[c];
    }
    // Each component is the box's mean rounded to a whole level, as the palette is stored.
    const auto roundedMean = [&box](uint64_t total) -> uint64_t { return (total + box.pixels / 2) / box.pixels; };
    palette.push_back({static_cast<float>(roundedMean(sum[0])), static_cast<float>(roundedMean(sum[1])),
                       static_cast<float>(roundedMean(sum[2]))});
  }
  return palette;
}

// Needs at least three channels; alpha is dropped without blending, so transparent pixels show
// their stored colour.
std::vector<uint8_t> toBgr(const RgbImage& picture) {
  const size_t count = static_cast<size_t>(picture.width) * picture.height;
  std::vector<uint8_t> bgr(count * 3);
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* p = &picture.pixels[k * picture.channels];
    bgr[3 * k] = p[2];
    bgr[3 * k + 1] = p[1];
    bgr[3 * k + 2] = p[0];
  }
  return bgr;
}

}  // namespace zevo
