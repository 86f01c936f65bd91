// libjpeg's own decode of a plain JPEG, with the settings of the system's decoder
// (fast integer inverse DCT, no fancy upsampling): the reference for pixels in the
// tests and for time in the load benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace zevo::testing {

// One decode: the header is read and the decompression started on construction, so
// that the size is known before the rows are asked for. The JPEG must be a valid
// stream: libjpeg's standard error handling (which ends the program) is enough here.
class ReferenceDecode {
 public:
  explicit ReferenceDecode(const std::vector<uint8_t>& jpeg) {
    cinfo_.err = jpeg_std_error(&error_);
    jpeg_create_decompress(&cinfo_);
    jpeg_mem_src(&cinfo_, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo_, TRUE);
    cinfo_.dct_method = JDCT_IFAST;
    cinfo_.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo_);
  }
  ~ReferenceDecode() { jpeg_destroy_decompress(&cinfo_); }
  ReferenceDecode(const ReferenceDecode&) = delete;
  ReferenceDecode& operator=(const ReferenceDecode&) = delete;

  int width() const { return static_cast<int>(cinfo_.output_width); }
  int height() const { return static_cast<int>(cinfo_.output_height); }
  int components() const { return cinfo_.output_components; }

  // Every row, the first at `firstRow` and each next one `rowStep` bytes after the one
  // before (negative for rows stored bottom-up).
  void readRows(uint8_t* firstRow, std::ptrdiff_t rowStep) {
    while (cinfo_.output_scanline < cinfo_.output_height) {
      JSAMPROW row = firstRow + static_cast<std::ptrdiff_t>(cinfo_.output_scanline) * rowStep;
      jpeg_read_scanlines(&cinfo_, &row, 1);
    }
    jpeg_finish_decompress(&cinfo_);
  }

 private:
  jpeg_decompress_struct cinfo_{};
  jpeg_error_mgr error_{};
};

struct ReferencePicture {
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<uint8_t> pixels;  // top-down rows of width * components bytes
  const uint8_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * components; }
};

inline ReferencePicture referenceDecode(const std::vector<uint8_t>& jpeg) {
  ReferenceDecode decode(jpeg);
  ReferencePicture picture;
  picture.width = decode.width();
  picture.height = decode.height();
  picture.components = decode.components();
  const auto stride = static_cast<std::ptrdiff_t>(picture.width) * picture.components;
  picture.pixels.resize(static_cast<size_t>(stride) * picture.height);
  decode.readRows(picture.pixels.data(), stride);
  return picture;
}

}  // namespace zevo::testing
