#include "picture/picture_reader.h"

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>

#include <png.h>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

#include "imagefile/picture_limits.h"
#include "picture/file_signature.h"

namespace zevo {

namespace {

// The memory libjpeg may use for any JPEG read here: what the largest picture the
// programs show needs, a progressive picture's whole-image coefficients included.
constexpr int64_t kJpegMemory = jpegMemoryLimit(kLargestPictureWidth, kLargestPictureHeight);
// How often a decode asks whether to go on.
constexpr auto kAskInterval = std::chrono::milliseconds(5);

// Why a JPEG decode ended before its picture was read.
enum class JpegStop { None, Broken, TooManyScans, OutOfMemory, Stopped };

// libjpeg reports a fatal error by calling error_exit, which jumps back to the reader
// with the message kept; warnings (such as data that ends early, where the memory
// source ends the image) are not shown. The progress monitor, called before each step
// of input (a marker or a row of blocks) and each call for output rows, counts the
// scans and asks whether to go on; it leaves the same way.
struct JpegErrors {
  jpeg_error_mgr base;
  jpeg_progress_mgr progress;
  std::jmp_buf escape;
  char message[JMSG_LENGTH_MAX];
  JpegStop stop;
  const std::function<bool()>* keepGoing;
  std::chrono::steady_clock::time_point lastAsked;
};
[[noreturn]] void jpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  const int code = info->err->msg_code;
  errors->stop = code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ? JpegStop::OutOfMemory : JpegStop::Broken;
  std::longjmp(errors->escape, 1);
}
void jpegQuiet(j_common_ptr, int) {}
void jpegProgress(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMostScans) {
    errors->stop = JpegStop::TooManyScans;
    std::longjmp(errors->escape, 1);
  }
  if (errors->keepGoing == nullptr || !*errors->keepGoing) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - errors->lastAsked < kAskInterval) return;
  errors->lastAsked = now;
  if ((*errors->keepGoing)()) return;
  errors->stop = JpegStop::Stopped;
  std::longjmp(errors->escape, 1);
}

// Both sides come from 32-bit header fields, so their product fits in 64 bits. A maximum of 0
// refuses every picture.
bool sizeAllowed(uint64_t width, uint64_t height, uint64_t maximum) {
  return width > 0 && height > 0 && width * height <= maximum;
}

std::string tooLarge(int64_t width, int64_t height) {
  return "picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large";
}

// What one JPEG decode produced. No object with a destructor may live across
// libjpeg's jumps in the frame that calls it, so the pixels go into the caller's vector.
struct JpegDecode {
  int width = 0, height = 0;
  int fullWidth = 0, fullHeight = 0;
  int reduction = 1;
  bool tooLarge = false;
  std::vector<uint8_t> pixels;  // RGB, grey pictures too
};

bool halves(const JpegDecode& out, int denominator) {
  return denominator < 8 && out.fullHeight % (denominator * 2) == 0 && out.fullWidth % (denominator * 2) == 0;
}

// The reduction libjpeg decodes at: halved while the picture stays at least
// `usefulWidth` wide, and further while its pixels would take more than libjpeg may;
// 0 when even the smallest reduction does.
int reductionFor(jpeg_decompress_struct& info, const JpegDecode& out, int32_t usefulWidth) {
  int denominator = 1;
  while (usefulWidth > 0 && out.fullWidth / (denominator * 2) >= usefulWidth && halves(out, denominator)) denominator *= 2;
  for (;;) {
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned int>(denominator);
    jpeg_calc_output_dimensions(&info);
    if (int64_t{info.output_width} * info.output_height * 3 <= kJpegMemory) return denominator;
    if (!halves(out, denominator)) return 0;
    denominator *= 2;
  }
}

// False with why in `errors` (the library's message when the data is broken).
bool decodeJpeg(const uint8_t* data, size_t size, const PictureReading& how, bool headerOnly, JpegDecode& out,
                JpegErrors& errors) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = jpegError;
  errors.base.emit_message = jpegQuiet;
  errors.stop = JpegStop::None;
  errors.keepGoing = &how.keepGoing;
  errors.lastAsked = std::chrono::steady_clock::now();
  if (setjmp(errors.escape) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = static_cast<long>(kJpegMemory);
  errors.progress.progress_monitor = jpegProgress;
  info.progress = &errors.progress;
  jpeg_mem_src(&info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  out.fullWidth = static_cast<int>(info.image_width);
  out.fullHeight = static_cast<int>(info.image_height);
  if (headerOnly) {
    jpeg_destroy_decompress(&info);
    return true;
  }
  // Checked before decompression starts: for a progressive stream libjpeg allocates
  // coefficient buffers for the whole announced picture at that point.
  if (!sizeAllowed(info.image_width, info.image_height, how.maximumPixels)) {
    out.tooLarge = true;
    jpeg_destroy_decompress(&info);
    return true;
  }
  info.out_color_space = JCS_RGB;
  out.reduction = reductionFor(info, out, how.usefulWidth);
  if (out.reduction == 0) {
    errors.stop = JpegStop::OutOfMemory;
    jpeg_destroy_decompress(&info);
    return false;
  }
  // A stream of several scans is read whole here, each scan step by step.
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  const size_t rowBytes = static_cast<size_t>(out.width) * 3;
  out.pixels.resize(rowBytes * static_cast<size_t>(out.height));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.pixels.data() + rowBytes * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// The one line for a JPEG decode that ended early; empty when it was stopped.
std::string jpegFailure(const JpegErrors& errors, const JpegDecode& decode) {
  switch (errors.stop) {
    case JpegStop::Stopped: return {};
    case JpegStop::TooManyScans: return "JPEG picture of more than " + std::to_string(kMostScans) + " scans";
    case JpegStop::OutOfMemory:
      return "picture of " + std::to_string(decode.fullWidth) + " x " + std::to_string(decode.fullHeight) +
             " pixels needs more than " + std::to_string(kJpegMemory / 1000000) + " MB to decode";
    default: return std::string("broken JPEG picture (") + errors.message + ")";
  }
}

bool readJpeg(const std::vector<uint8_t>& bytes, const PictureReading& how, ReadPicture& out, std::string& error) {
  JpegDecode decode;
  JpegErrors errors;
  if (!decodeJpeg(bytes.data(), bytes.size(), how, false, decode, errors)) {
    error = jpegFailure(errors, decode);
    return false;
  }
  out.fullWidth = decode.fullWidth;
  out.fullHeight = decode.fullHeight;
  if (decode.tooLarge) {
    error = tooLarge(decode.fullWidth, decode.fullHeight);
    return false;
  }
  out.reduction = decode.reduction;
  RgbImage& picture = out.picture;
  picture.width = decode.width;
  picture.height = decode.height;
  picture.channels = 3;
  picture.pixels = std::move(decode.pixels);
  return true;
}

uint32_t pngLength(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

bool isPngText(const uint8_t* type) {
  return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0;
}

// The bytes libpng is to read: libpng inflates every compressed text chunk it meets (a
// thousand of up to 8 MB each) though no pixel depends on them, so a PNG that has one
// is read from a copy in `stripped` without its text chunks (chunks LEN(4) TYPE(4)
// DATA CRC(4) after the 8-byte signature; a length beyond the end keeps the rest as it
// is, for libpng to judge).
const std::vector<uint8_t>& pngForPixels(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& stripped) {
  const auto compressedText = [&](size_t at, size_t length) {
    const uint8_t* type = bytes.data() + at + 4;
    if (std::memcmp(type, "zTXt", 4) == 0) return true;
    if (std::memcmp(type, "iTXt", 4) != 0) return false;
    const uint8_t* data = type + 4;
    const void* nul = std::memchr(data, 0, length);
    const size_t flag = nul == nullptr ? length : static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) + 1;
    return flag < length && data[flag] != 0;
  };
  bool found = false;
  for (size_t at = 8; !found && at + 12 <= bytes.size();) {
    const size_t length = pngLength(bytes.data() + at);
    if (length > bytes.size() - at - 12) break;
    found = compressedText(at, length);
    at += 12 + length;
  }
  if (!found) return bytes;
  stripped.assign(bytes.begin(), bytes.begin() + 8);
  size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const size_t length = pngLength(bytes.data() + at);
    if (length > bytes.size() - at - 12) break;
    if (!isPngText(bytes.data() + at + 4))
      stripped.insert(stripped.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + 12 + length));
    at += 12 + length;
  }
  stripped.insert(stripped.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  return stripped;
}

// Reads the header; on success `image` holds what png_image_free must release, and
// reads from `bytes` until then.
bool beginPng(const std::vector<uint8_t>& bytes, png_image& image, std::string& error) {
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return true;
  error = std::string("broken PNG picture (") + image.message + ")";
  return false;
}

bool readPng(const std::vector<uint8_t>& file, const PictureReading& how, ReadPicture& out, std::string& error) {
  std::vector<uint8_t> stripped;
  const std::vector<uint8_t>& bytes = pngForPixels(file, stripped);
  png_image image;
  if (!beginPng(bytes, image, error)) return false;
  if (!sizeAllowed(image.width, image.height, how.maximumPixels)) {
    error = tooLarge(image.width, image.height);
    png_image_free(&image);
    return false;
  }
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  RgbImage picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.channels = alpha ? 4 : 3;
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
    error = std::string("broken PNG picture (") + image.message + ")";
    png_image_free(&image);
    return false;
  }
  out.fullWidth = picture.width;
  out.fullHeight = picture.height;
  out.reduction = 1;
  out.picture = std::move(picture);
  return true;
}

}  // namespace

bool readPictureBytes(const std::vector<uint8_t>& bytes, const PictureReading& how, ReadPicture& out,
                      std::string& error) {
  if (isJpegFile(bytes.data(), bytes.size())) return readJpeg(bytes, how, out, error);
  if (isPngFile(bytes.data(), bytes.size())) return readPng(bytes, how, out, error);
  error = "not a JPEG or PNG picture";
  return false;
}

bool pictureSize(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height, std::string& error) {
  if (isJpegFile(bytes.data(), bytes.size())) {
    JpegDecode decode;
    JpegErrors errors;
    if (!decodeJpeg(bytes.data(), bytes.size(), PictureReading{}, true, decode, errors)) {
      error = jpegFailure(errors, decode);
      return false;
    }
    width = decode.fullWidth;
    height = decode.fullHeight;
    return true;
  }
  if (isPngFile(bytes.data(), bytes.size())) {
    std::vector<uint8_t> stripped;
    png_image image;
    if (!beginPng(pngForPixels(bytes, stripped), image, error)) return false;
    width = static_cast<int32_t>(image.width);
    height = static_cast<int32_t>(image.height);
    png_image_free(&image);
    return true;
  }
  error = "not a JPEG or PNG picture";
  return false;
}

}  // namespace zevo
