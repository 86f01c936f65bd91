#include "picture/photo_reader.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "foundation/input_file.h"

namespace zevo {

namespace {

// Larger pictures are refused before anything is allocated for them.
constexpr int64_t kMaximumPixels = 400ll * 1000 * 1000;

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  const InputFileResult read = readInputFile(path, bytes);
  if (read == InputFileResult::Read) return true;
  error = inputFileMessage(read);
  return false;
}

bool isJpeg(const std::vector<uint8_t>& b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }
bool isPng(const std::vector<uint8_t>& b) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return b.size() >= 8 && std::memcmp(b.data(), signature, 8) == 0;
}

// libjpeg reports errors through this; the exception unwinds back to the reader.
struct JpegFailure {
  std::string message;
};
[[noreturn]] void jpegErrorExit(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  throw JpegFailure{text};
}
void jpegQuietMessage(j_common_ptr, int) {}

struct JpegReader {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  bool created = false;
  ~JpegReader() {
    if (created) jpeg_destroy_decompress(&info);
  }
  void open(const std::vector<uint8_t>& bytes) {
    info.err = jpeg_std_error(&errors);
    errors.error_exit = jpegErrorExit;
    errors.emit_message = jpegQuietMessage;
    jpeg_create_decompress(&info);
    created = true;
    jpeg_mem_src(&info, const_cast<unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
  }
};

bool sizeAcceptable(int64_t width, int64_t height, std::string& error) {
  if (width <= 0 || height <= 0 || width * height > kMaximumPixels) {
    error = "picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large";
    return false;
  }
  return true;
}

bool readJpeg(const std::vector<uint8_t>& bytes, int32_t usefulWidth, PhotoInput& out, std::string& error) {
  try {
    JpegReader reader;
    reader.open(bytes);
    jpeg_decompress_struct& info = reader.info;
    out.fullWidth = static_cast<int32_t>(info.image_width);
    out.fullHeight = static_cast<int32_t>(info.image_height);
    if (!sizeAcceptable(out.fullWidth, out.fullHeight, error)) return false;
    int32_t denominator = 1;
    while (denominator < 8 && usefulWidth > 0 && out.fullWidth / (denominator * 2) >= usefulWidth &&
           out.fullHeight % (denominator * 2) == 0 && out.fullWidth % (denominator * 2) == 0)
      denominator *= 2;
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned int>(denominator);
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    out.reduction = denominator;
    const int32_t width = static_cast<int32_t>(info.output_width), height = static_cast<int32_t>(info.output_height);
    const int channels = info.output_components;
    out.raster = RgbRaster(width, height);
    std::vector<uint8_t> grey(channels == 1 ? static_cast<size_t>(width) : 0);
    while (info.output_scanline < info.output_height) {
      uint8_t* row = out.raster.row(static_cast<int32_t>(info.output_scanline));
      JSAMPROW target = channels == 1 ? grey.data() : row;
      jpeg_read_scanlines(&info, &target, 1);
      if (channels == 1)
        for (int32_t x = 0; x < width; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey[static_cast<size_t>(x)];
    }
    jpeg_finish_decompress(&info);
    return true;
  } catch (const JpegFailure& failure) {
    error = "broken JPEG picture (" + failure.message + ")";
    return false;
  }
}

bool readPng(const std::vector<uint8_t>& bytes, Colour background, PhotoInput& out, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    error = std::string("broken PNG picture (") + image.message + ")";
    return false;
  }
  if (!sizeAcceptable(image.width, image.height, error)) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    error = std::string("broken PNG picture (") + image.message + ")";
    png_image_free(&image);
    return false;
  }
  out.fullWidth = static_cast<int32_t>(image.width);
  out.fullHeight = static_cast<int32_t>(image.height);
  out.reduction = 1;
  out.raster = RgbRaster::fromPixels(rgba.data(), out.fullWidth, out.fullHeight, 4, static_cast<size_t>(out.fullWidth) * 4,
                                     background);
  return true;
}

}  // namespace

bool readPhoto(const std::string& path, int32_t usefulWidth, Colour background, PhotoInput& out, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readFileBytes(path, bytes, error)) return false;
  return decodePhoto(bytes, usefulWidth, background, out, error);
}

bool decodePhoto(const std::vector<uint8_t>& bytes, int32_t usefulWidth, Colour background, PhotoInput& out,
                 std::string& error) {
  if (isJpeg(bytes)) return readJpeg(bytes, usefulWidth, out, error);
  if (isPng(bytes)) return readPng(bytes, background, out, error);
  error = "not a JPEG or PNG picture";
  return false;
}

bool readPhotoSize(const std::string& path, int32_t& width, int32_t& height, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readFileBytes(path, bytes, error)) return false;
  return photoSize(bytes, width, height, error);
}

bool photoSize(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height, std::string& error) {
  if (isJpeg(bytes)) {
    try {
      JpegReader reader;
      reader.open(bytes);
      width = static_cast<int32_t>(reader.info.image_width);
      height = static_cast<int32_t>(reader.info.image_height);
      return true;
    } catch (const JpegFailure& failure) {
      error = "broken JPEG picture (" + failure.message + ")";
      return false;
    }
  }
  if (isPng(bytes)) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
      error = std::string("broken PNG picture (") + image.message + ")";
      return false;
    }
    width = static_cast<int32_t>(image.width);
    height = static_cast<int32_t>(image.height);
    png_image_free(&image);
    return true;
  }
  error = "not a JPEG or PNG picture";
  return false;
}

}  // namespace zevo
