// libjpeg's own decode of a plain JPEG, with the settings of the system's decoder
// (fast integer inverse DCT, no fancy upsampling), as the reference for pixels.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace zevo::testing {

struct ReferencePicture {
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<uint8_t> pixels;  // top-down rows of width * components bytes
  const uint8_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * components; }
};

// The fixtures are valid JPEG streams; libjpeg's standard error handling (which ends
// the program) is enough here.
inline ReferencePicture referenceDecode(const std::vector<uint8_t>& jpeg) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.dct_method = JDCT_IFAST;
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  ReferencePicture picture;
  picture.width = static_cast<int>(cinfo.output_width);
  picture.height = static_cast<int>(cinfo.output_height);
  picture.components = cinfo.output_components;
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height * picture.components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = picture.pixels.data() +
                   static_cast<size_t>(cinfo.output_scanline) * picture.width * picture.components;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return picture;
}

}  // namespace zevo::testing
