/*
 * Decodes JPEG and PNG bytes held in memory into 8-bit pictures, or reports only their size. The
 * leading signature bytes choose the route: JPEG goes through decodeJpeg, which serves both the
 * full read and the size query, and PNG goes through beginPng and then libpng's simplified read. A
 * full read checks the size against the caller's limit once the header is known and before pixel
 * memory is allocated. libjpeg failures arrive as a jump, so decodeJpeg hands back plain values
 * that its callers turn into strings and vectors, while libpng failures arrive as return values.
 */
#include "picture/picture_reader.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

extern "C" {
#include <jpeglib.h>
}

namespace zevo {

namespace {

// libjpeg reports a fatal error by calling error_exit, which jumps back to the reader
// with the message kept; warnings (such as data that ends early, where the memory
// source ends the image) are not shown.
struct JpegErrors {
  // Has to stay the first member, because jpegError casts libjpeg's pointer to this base back to
  // the whole JpegErrors.
  jpeg_error_mgr base;
  std::jmp_buf escape;
  char message[JMSG_LENGTH_MAX];
};
// libjpeg relies on error_exit not returning, so this leaves through the setjmp in decodeJpeg. The
// message is formatted before the jump, into a struct that belongs to decodeJpeg and is still
// alive there.
[[noreturn]] void jpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->escape, 1);
}
void jpegQuiet(j_common_ptr, int) {}

// Both sides come from 32-bit header fields, so their product fits in 64 bits. A maximum of 0
// refuses every picture.
bool sizeAllowed(uint64_t width, uint64_t height, uint64_t maximum) {
  return width > 0 && height > 0 && width * height <= maximum;
}

std::string tooLarge(int64_t width, int64_t height) {
  return "picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large";
}

// What one JPEG decode produced, in plain values: no object with a destructor may
// live across libjpeg's jumps, so the rows are allocated with new[] once the size
// is known and owned by the caller afterwards.
struct JpegDecode {
  int width = 0, height = 0, components = 0;
  int fullWidth = 0, fullHeight = 0;
  int reduction = 1;
  bool tooLarge = false;
  // Null until the output size is known. The caller must delete[] it after a failure as well,
  // since an error can strike when some rows are already decoded.
  uint8_t* rows = nullptr;
};

// False with the library's message in `message` when the data is broken.
bool decodeJpeg(const uint8_t* data, size_t size, const PictureReading& how, bool headerOnly, JpegDecode& out,
                char* message) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = jpegError;
  errors.base.emit_message = jpegQuiet;
  // The jump target must be set before the first library call that can fail. A later error resumes
  // here with a nonzero value, and the decoder's own memory is released on this path.
  if (setjmp(errors.escape) != 0) {
    std::memcpy(message, errors.message, JMSG_LENGTH_MAX);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  out.fullWidth = static_cast<int>(info.image_width);
  out.fullHeight = static_cast<int>(info.image_height);
  // A size query ends before the limit is looked at, so it also reports the size of pictures that
  // a full read would refuse.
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
  int denominator = 1;
  // Each halving must leave the width useful and divide both sides evenly, so that the reduced
  // size is exact. For 4000 x 3000 with usefulWidth 900, 1/2 gives 2000 and 1/4 gives 1000, but
  // 1/8 would give 500, so the result is 1000 x 750. An odd width or height keeps the full size.
  while (denominator < 8 && how.usefulWidth > 0 && out.fullWidth / (denominator * 2) >= how.usefulWidth &&
         out.fullHeight % (denominator * 2) == 0 && out.fullWidth % (denominator * 2) == 0)
    denominator *= 2;
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned int>(denominator);
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  out.reduction = denominator;
  // The output fields describe the scaled picture and are read only after jpeg_start_decompress
  // has settled them.
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.components = info.output_components;
  const size_t rowBytes = static_cast<size_t>(out.width) * static_cast<size_t>(out.components);
  out.rows = new uint8_t[rowBytes * static_cast<size_t>(out.height)];
  // jpeg_read_scanlines advances output_scanline itself, so that one field serves as both the loop
  // counter and the index of the row to fill.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rows + rowBytes * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool readJpeg(const std::vector<uint8_t>& bytes, const PictureReading& how, ReadPicture& out, std::string& error) {
  JpegDecode decode;
  char message[JMSG_LENGTH_MAX] = {};
  const bool ok = decodeJpeg(bytes.data(), bytes.size(), how, false, decode, message);
  if (!ok) {
    delete[] decode.rows;
    error = std::string("broken JPEG picture (") + message + ")";
    return false;
  }
  // The full size is filled in before the limit is reported, so a caller refused for size can
  // still read it from `out`.
  out.fullWidth = decode.fullWidth;
  out.fullHeight = decode.fullHeight;
  if (decode.tooLarge) {
    error = tooLarge(decode.fullWidth, decode.fullHeight);
    return false;
  }
  out.reduction = decode.reduction;
  Picture& picture = out.picture;
  picture.width = decode.width;
  picture.height = decode.height;
  picture.channels = 3;
  const size_t count = static_cast<size_t>(decode.width) * static_cast<size_t>(decode.height);
  picture.pixels.resize(count * 3);
  for (size_t k = 0; k < count; ++k) {
    // A grey JPEG has one byte per pixel, which is repeated into red, green and blue. Colour rows
    // are copied byte for byte.
    for (size_t c = 0; c < 3; ++c) picture.pixels[3 * k + c] = decode.components == 1 ? decode.rows[k] : decode.rows[3 * k + c];
  }
  delete[] decode.rows;
  return true;
}

// Reads the header; on success `image` holds what png_image_free must release.
bool beginPng(const std::vector<uint8_t>& bytes, png_image& image, std::string& error) {
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return true;
  error = std::string("broken PNG picture (") + image.message + ")";
  return false;
}

bool readPng(const std::vector<uint8_t>& bytes, const PictureReading& how, ReadPicture& out, std::string& error) {
  png_image image;
  if (!beginPng(bytes, image, error)) return false;
  if (!sizeAllowed(image.width, image.height, how.maximumPixels)) {
    error = tooLarge(image.width, image.height);
    // After beginPng succeeds, the image owns libpng memory, so an exit before the pixels are read
    // has to release it.
    png_image_free(&image);
    return false;
  }
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // The header's alpha flag is read before this overwrites the format. The new value tells libpng
  // what to convert to and also enters PNG_IMAGE_SIZE, so it must be set before the buffer is
  // sized.
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  Picture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.channels = alpha ? 4 : 3;
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means packed rows, top row first. No background is needed because alpha is
  // kept where present, and no colour map because the format is not indexed.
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

bool isJpegBytes(const std::vector<uint8_t>& b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

bool isPngBytes(const std::vector<uint8_t>& b) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return b.size() >= 8 && std::memcmp(b.data(), signature, 8) == 0;
}

bool readPictureBytes(const std::vector<uint8_t>& bytes, const PictureReading& how, ReadPicture& out,
                      std::string& error) {
  if (isJpegBytes(bytes)) return readJpeg(bytes, how, out, error);
  if (isPngBytes(bytes)) return readPng(bytes, how, out, error);
  error = "not a JPEG or PNG picture";
  return false;
}

bool pictureSize(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height, std::string& error) {
  if (isJpegBytes(bytes)) {
    JpegDecode decode;
    char message[JMSG_LENGTH_MAX] = {};
    // The default PictureReading has a limit of 0, which does no harm here because a header-only
    // decode returns before that check.
    if (!decodeJpeg(bytes.data(), bytes.size(), PictureReading{}, true, decode, message)) {
      error = std::string("broken JPEG picture (") + message + ")";
      return false;
    }
    width = decode.fullWidth;
    height = decode.fullHeight;
    return true;
  }
  if (isPngBytes(bytes)) {
    png_image image;
    if (!beginPng(bytes, image, error)) return false;
    width = static_cast<int32_t>(image.width);
    height = static_cast<int32_t>(image.height);
    // The pixels are never read on this path, so the state from beginPng is released here.
    png_image_free(&image);
    return true;
  }
  error = "not a JPEG or PNG picture";
  return false;
}

}  // namespace zevo
