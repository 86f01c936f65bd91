// Test helper: decodes a JPEG held in memory with libjpeg, asking for the stream's
// components unchanged (RGB output for three components), and tells whether the
// stream is progressive.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace zevo::testing {

struct DecodedJpeg {
  bool ok = false;
  int width = 0, height = 0, components = 0;
  bool progressive = false;
  std::vector<uint8_t> pixels;  // rows top-down, width * components bytes each
};

namespace detail {
struct JumpingErrors {
  jpeg_error_mgr base;
  std::jmp_buf escape;
};
[[noreturn]] inline void jump(j_common_ptr info) { std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->escape, 1); }
inline void quiet(j_common_ptr) {}
inline void initSource(j_decompress_ptr) {}
inline boolean fillInput(j_decompress_ptr info) {
  // Past the end: an end-of-image marker, as libjpeg's own memory source does.
  static const JOCTET eoi[2] = {0xFF, JPEG_EOI};
  info->src->next_input_byte = eoi;
  info->src->bytes_in_buffer = 2;
  return TRUE;
}
inline void skipInput(j_decompress_ptr info, long n) {
  while (n > static_cast<long>(info->src->bytes_in_buffer)) {
    n -= static_cast<long>(info->src->bytes_in_buffer);
    fillInput(info);
  }
  info->src->next_input_byte += n;
  info->src->bytes_in_buffer -= static_cast<size_t>(n);
}
inline void termSource(j_decompress_ptr) {}

// Plain data only between setjmp and the libjpeg calls.
inline bool decodeInto(const uint8_t* data, size_t size, DecodedJpeg& out, uint8_t** pixels) {
  jpeg_decompress_struct info;
  JumpingErrors errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = jump;
  errors.base.output_message = quiet;
  if (setjmp(errors.escape) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_source_mgr source;
  source.next_input_byte = data;
  source.bytes_in_buffer = size;
  source.init_source = initSource;
  source.fill_input_buffer = fillInput;
  source.skip_input_data = skipInput;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = termSource;
  info.src = &source;
  jpeg_read_header(&info, TRUE);
  out.progressive = jpeg_has_multiple_scans(&info);
  if (info.num_components == 3) info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.components = info.output_components;
  *pixels = new uint8_t[static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * static_cast<size_t>(out.components)];
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = *pixels + static_cast<size_t>(info.output_scanline) * static_cast<size_t>(out.width * out.components);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}
}  // namespace detail

inline DecodedJpeg decodeJpeg(const std::vector<uint8_t>& jpeg) {
  DecodedJpeg out;
  uint8_t* pixels = nullptr;
  out.ok = detail::decodeInto(jpeg.data(), jpeg.size(), out, &pixels);
  if (out.ok) out.pixels.assign(pixels, pixels + static_cast<size_t>(out.width) * out.height * out.components);
  delete[] pixels;
  return out;
}

}  // namespace zevo::testing
