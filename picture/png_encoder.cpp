#include "picture/png_encoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <new>

namespace zevo {

namespace {

struct PngOutput {
  std::vector<uint8_t>* bytes;
  char failure[160];  // libpng's message may live in a frame the jump leaves
};

// Called by libpng; a failure to grow the buffer becomes libpng's own error, which
// jumps back into encodeRows (no exception travels through libpng).
[[gnu::noinline]] bool appendBytes(PngOutput* output, const png_bytep data, size_t length) {
  try {
    output->bytes->insert(output->bytes->end(), data, data + length);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void writeBytes(png_structp png, png_bytep data, size_t length) {
  auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
  if (!appendBytes(output, data, length)) png_error(png, "out of memory");
}

void flushBytes(png_structp) {}

void onError(png_structp png, png_const_charp message) {
  auto* output = static_cast<PngOutput*>(png_get_error_ptr(png));
  std::snprintf(output->failure, sizeof output->failure, "%s", message != nullptr ? message : "PNG failure");
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// The jump target of libpng's failures: nothing with a destructor lives here.
bool encodeRows(png_structp png, png_infop info, const uint8_t* rgb, int width, int height, size_t rowBytes,
                PngOutput* output) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, output, writeBytes, flushBytes);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rgb + static_cast<size_t>(y) * rowBytes);
  png_write_end(png, info);
  return true;
}

}  // namespace

bool encodePng(const uint8_t* rgb, int width, int height, size_t rowBytes, std::vector<uint8_t>& out,
               std::string& error) {
  out.clear();
  PngOutput output{&out, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, onError, onWarning);
  if (png == nullptr) {
    error = "cannot start the PNG encoder";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  const bool ok = info != nullptr && encodeRows(png, info, rgb, width, height, rowBytes, &output);
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  if (!ok) error = output.failure[0] != 0 ? output.failure : "cannot encode the PNG picture";
  return ok;
}

}  // namespace zevo
