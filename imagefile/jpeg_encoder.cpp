/*
 * Compresses rows of pixels into a JPEG stream held in one vector. encodeJpeg checks the
 * arguments, then gives compress the request, a destination tied to the vector and an error
 * manager. libjpeg writes straight into the vector's storage, and the destination hooks lengthen
 * it whenever it is full and trim it at the end. A fatal libjpeg error jumps back into compress,
 * which returns false, and encodeJpeg turns that into an exception.
 */
#include "imagefile/jpeg_encoder.h"

#include <csetjmp>
#include <cstdio>
#include <new>

#include "foundation/exceptions.h"

extern "C" {
#include <jpeglib.h>
}

namespace zevo {

namespace {

constexpr size_t kChunk = 16384;

// libjpeg reports fatal errors by calling error_exit, which must not return; it
// jumps back to compress(), past libjpeg's C frames, and no C++ object with a
// destructor lives between the two.
struct ErrorManager {
  // Must stay first: errorExit casts libjpeg's `err` pointer back to the whole ErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf escape;
  bool outOfMemory;
};

[[noreturn]] void errorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}
void silentMessage(j_common_ptr) {}

// A destination that grows a vector in chunks.
struct Destination {
  jpeg_destination_mgr base;
  std::vector<uint8_t>* out;
};

void initDestination(j_compress_ptr info) {
  auto* d = reinterpret_cast<Destination*>(info->dest);
  d->base.next_output_byte = d->out->data();
  d->base.free_in_buffer = d->out->size();
}

boolean emptyOutputBuffer(j_compress_ptr info) {
  auto* d = reinterpret_cast<Destination*>(info->dest);
  const size_t used = d->out->size();
  try {
    d->out->resize(used + kChunk);
  } catch (const std::bad_alloc&) {
    // Set before the jump so that encodeJpeg can tell exhausted memory from other failures, since
    // both come back as false.
    reinterpret_cast<ErrorManager*>(info->err)->outOfMemory = true;
    errorExit(reinterpret_cast<j_common_ptr>(info));
  }
  // resize may have moved the storage, so the write position is computed afresh from data(), just
  // past the bytes already written.
  d->base.next_output_byte = d->out->data() + used;
  d->base.free_in_buffer = kChunk;
  return TRUE;
}

void termDestination(j_compress_ptr info) {
  auto* d = reinterpret_cast<Destination*>(info->dest);
  // Cuts the unused tail: with two chunks (32768 bytes) and 6384 still free, 26384 remain.
  d->out->resize(d->out->size() - d->base.free_in_buffer);
}

struct Request {
  const uint8_t* pixels;
  int width, height, rowBytes, components, quality;
  bool progressive;
};

// Returns false after a libjpeg error. Only trivially destructible objects live here.
bool compress(const Request& r, Destination& destination, ErrorManager& errors) {
  jpeg_compress_struct info;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = errorExit;
  errors.base.output_message = silentMessage;
  if (setjmp(errors.escape) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  destination.base.init_destination = initDestination;
  destination.base.empty_output_buffer = emptyOutputBuffer;
  destination.base.term_destination = termDestination;
  info.dest = &destination.base;
  info.image_width = static_cast<JDIMENSION>(r.width);
  info.image_height = static_cast<JDIMENSION>(r.height);
  info.input_components = r.components;
  // Has to be set before jpeg_set_defaults, which picks the stream's colour space from it.
  info.in_color_space = r.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, r.quality, TRUE);
  if (r.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The offset is multiplied as size_t because row 40000 at 60000 bytes a row already exceeds a
    // 32-bit int.
    JSAMPROW row = const_cast<JSAMPROW>(r.pixels + static_cast<size_t>(info.next_scanline) * static_cast<size_t>(r.rowBytes));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::vector<uint8_t> encodeJpeg(const uint8_t* pixels, int width, int height, int rowBytes, int components,
                                int quality, bool progressive) {
  // The dimension limits are tested first, so width * components cannot overflow.
  if (pixels == nullptr || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION ||
      (components != 1 && components != 3) || rowBytes < width * components || quality < 1 || quality > 100) {
    throw CHResultException(E_FAIL);
  }
  std::vector<uint8_t> out(kChunk);
  Destination destination{};
  destination.out = &out;
  ErrorManager errors{};
  const Request request{pixels, width, height, rowBytes, components, quality, progressive};
  if (!compress(request, destination, errors)) {
    if (errors.outOfMemory) throw CMemoryException();
    throw CHResultException(E_FAIL);
  }
  return out;
}

}  // namespace zevo
