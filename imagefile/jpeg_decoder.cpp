#include "imagefile/jpeg_decoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/exceptions.h"
#include "imagefile/bitmap.h"
#include "imagefile/data_wait.h"
#include "imagefile/page_touch.h"
#include "imagefile/picture_limits.h"
#include "imagefile/progress_codes.h"
#include "imagefile/wide_row_copy.h"

namespace zevo {

void fillDitherTable(DitherTable& table) {
  constexpr float kFactor = 1.0f / 32767.0f;
  for (int16_t& entry : table.values) {
    // Numbers 0..32767 whatever the library's RAND_MAX.
    const auto r = static_cast<long long>(std::rand()) * 32768 / (static_cast<long long>(RAND_MAX) + 1);
    const double value = static_cast<double>(r) * static_cast<double>(kFactor) * 32.0 - 16.0;
    entry = static_cast<int16_t>(value);
  }
}

JpegDecoder::JpegDecoder()
    : installSource(PlainSource::installSource), largestWidth(kLargestPictureWidth), largestHeight(kLargestPictureHeight) {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  fillDitherTable(ditherTable);
}

void convertRow16(const uint8_t* scratch, uint16_t* out, uint32_t width, uint32_t y, const DitherTable& table) {
  const int16_t* column = table.values + (y & 31);
  for (uint32_t x = 0; x < width; ++x, scratch += 3) {
    const int d = column[(x & 31) * 32];
    int levels[3];
    for (int k = 0; k < 3; ++k) {
      int t = ((scratch[k] + d + 4) & ~7) - d;
      t &= ~7;
      if (t > 248) t = 248;
      if (t < 0) t = 0;
      levels[k] = t >> 3;
    }
    out[x] = static_cast<uint16_t>((levels[2] << 10) | (levels[1] << 5) | levels[0]);
  }
}

void convertRow32Plain(const uint8_t* scratch, uint8_t* out, uint32_t width) {
  // Two stores a pixel (its first two bytes as one), and no read of the row: the
  // fourth byte is never touched.
  for (uint32_t x = 0; x < width; ++x, scratch += 3, out += 4) {
    uint16_t firstTwo;
    std::memcpy(&firstTwo, scratch, 2);
    std::memcpy(out, &firstTwo, 2);
    out[2] = scratch[2];
  }
}

void convertRow32(const uint8_t* scratch, uint8_t* out, uint32_t width) {
  static const bool wide = wideRowCopyAvailable();
  const uint32_t done = wide ? copyRow32Wide(scratch, out, width) : 0;
  convertRow32Plain(scratch + 3 * done, out + 4 * done, width - done);
}

namespace {

// Everything one decode keeps while libjpeg may jump back: nothing here has a
// destructor, so a jump out of libjpeg skips no cleanup.
struct DecodeRun {
  jpeg_decompress_struct cinfo;
  JpegErrorManager error;
  bool created;
  JpegDecoder* decoder;
  BitmapAllocator* target;
  ByteStream* stream;
  uint32_t depth;
  const RGBQUAD* palette;
  LoadObserver* observer;
  PageTouch* pageTouch;
};

void onError(j_common_ptr cinfo) { leaveDecode(cinfo, E_FAIL); }
void onMessage(j_common_ptr, int) {}
void onOutput(j_common_ptr) {}
void onFormat(j_common_ptr, char* buffer) { buffer[0] = '\0'; }

// The wait step wherever libjpeg suspends: it has read everything there is.
void waitStep(LoadObserver* observer) {
  if (observer->queryContinue() < 0) throw CHResultException(E_LOAD_ABORTED);
  if (pauseForData(observer) < 0) throw CHResultException(E_LOAD_ABORTED);
}

// libjpeg's own allocations for a picture of the decode's largest size: no allocation
// past it is made, whatever the header says.
long memoryLimit(const JpegDecoder& decoder) {
  const int64_t bytes = jpegMemoryLimit(decoder.largestWidth, decoder.largestHeight);
  return bytes > LONG_MAX ? LONG_MAX : static_cast<long>(bytes);
}

// A header larger than the decode's largest picture is refused before libjpeg
// allocates the picture's buffers.
void checkPictureSize(const jpeg_decompress_struct& cinfo, const JpegDecoder& decoder) {
  if (cinfo.image_width > static_cast<JDIMENSION>(decoder.largestWidth) ||
      cinfo.image_height > static_cast<JDIMENSION>(decoder.largestHeight))
    throw CHResultException(E_PICTURE_TOO_LARGE);
}

void checkScanCount(const jpeg_decompress_struct& cinfo) {
  if (cinfo.input_scan_number > kMostScans) throw CHResultException(E_UNSUPPORTED_FILE);
}

// Output components libjpeg will produce for the settings of the header.
int outputComponents(const jpeg_decompress_struct& cinfo) {
  switch (cinfo.out_color_space) {
    case JCS_GRAYSCALE: return 1;
    case JCS_RGB:
    case JCS_YCbCr: return 3;
    case JCS_CMYK:
    case JCS_YCCK: return 4;
    default: return cinfo.num_components;
  }
}

// Row 0 of the target's pixels, through its Bitmap interface. Kept out of the frames
// that call libjpeg because it holds a reference while it runs.
[[gnu::noinline]] uint8_t* pixelsOf(BitmapAllocator* target) {
  ComHolder<Bitmap> bitmap = queryOrThrow<Bitmap>(target);
  return bitmap->pixels();
}

// The most rows asked of libjpeg at a time (its recommendation is the tallest
// component's sampling factor, at most 4).
constexpr int kMostRowsPerRead = 4;

// Where one output pass puts its rows: straight into the picture's rows, or through
// scratch rows (16 and 32 bits), `perRead` at a time as libjpeg recommends (with
// merged upsampling, two rows of a call come without libjpeg's copy through a spare row).
struct OutputRows {
  uint32_t width = 0;
  size_t stride = 0;
  JDIMENSION perRead = 1;
  JSAMPARRAY scratch = nullptr;
};

// One output pass's rows, from the top of the picture (its last memory row) down.
void readPassRows(DecodeRun& run, const OutputRows& out) {
  jpeg_decompress_struct& cinfo = run.cinfo;
  const uint32_t height = cinfo.output_height;
  uint8_t* row = pixelsOf(run.target) + static_cast<size_t>(height - 1) * out.stride;
  while (cinfo.output_scanline < height) {
    const JDIMENSION wanted = std::min<JDIMENSION>(out.perRead, height - cinfo.output_scanline);
    JSAMPROW destinations[kMostRowsPerRead];
    for (JDIMENSION i = 0; i < wanted; ++i) destinations[i] = out.scratch != nullptr ? out.scratch[i] : row - i * out.stride;
    const JDIMENSION rows = jpeg_read_scanlines(&cinfo, destinations, wanted);
    if (run.observer->queryContinue() < 0) throw CHResultException(E_LOAD_ABORTED);
    if (rows == 0) {
      if (pauseForData(run.observer) < 0) throw CHResultException(E_LOAD_ABORTED);
      continue;
    }
    for (JDIMENSION i = 0; i < rows; ++i, row -= out.stride) {
      if (run.depth == 16) {
        // The scanline count as it stood after this row.
        const uint32_t y = cinfo.output_scanline - rows + 1 + i;
        convertRow16(out.scratch[i], reinterpret_cast<uint16_t*>(row), out.width, y, run.decoder->ditherTable);
      } else if (run.depth == 32) {
        convertRow32(out.scratch[i], row, out.width);
      }
    }
  }
}

// Steps from the error manager to the end of the decompression. libjpeg may jump back
// out of any of its calls; exceptions raised here by our own calls pass to decodeJpeg.
void runSteps(DecodeRun& run) {
  jpeg_decompress_struct& cinfo = run.cinfo;
  LoadObserver* observer = run.observer;
  const uint32_t depth = run.depth;

  run.created = true;
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = memoryLimit(*run.decoder);
  run.decoder->installSource(&cinfo, run.stream, observer);
  observer->reportProgress(kProgressSourceInstalled);

  while (jpeg_read_header(&cinfo, TRUE) == JPEG_SUSPENDED) waitStep(observer);
  checkPictureSize(cinfo, *run.decoder);
  // Rows are sized for three bytes per pixel (one index at 8 bits): other payloads
  // (grey, four-colour) are refused before libjpeg writes anything.
  if (outputComponents(cinfo) != 3) throw CHResultException(E_UNSUPPORTED_FILE);

  if (depth == 8) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = 256;
    cinfo.actual_number_of_colors = 256;
    // One row per component: three, as checked above.
    cinfo.colormap = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, 256, 3);
    for (int i = 0; i < 256; ++i) {
      cinfo.colormap[0][i] = run.palette[i].rgbBlue;
      cinfo.colormap[1][i] = run.palette[i].rgbGreen;
      cinfo.colormap[2][i] = run.palette[i].rgbRed;
    }
  }
  cinfo.buffered_image = TRUE;
  cinfo.dct_method = JDCT_IFAST;
  cinfo.do_fancy_upsampling = FALSE;
  observer->reportProgress(kProgressJpegHeader);

  while (!jpeg_start_decompress(&cinfo)) waitStep(observer);
  if (cinfo.output_components != (depth == 8 ? 1 : 3)) throw CHResultException(E_UNSUPPORTED_FILE);

  ImageInfo info = ImageInfo::prepared();
  info.header.biWidth = static_cast<LONG>(cinfo.output_width);
  info.header.biHeight = static_cast<LONG>(cinfo.output_height);
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(depth);
  if (depth == 8) std::memcpy(info.colors, run.palette, sizeof info.colors);
  observer->reportProgress(kProgressStarted);

  const HResult allocated = run.target->allocate(&info);
  if (allocated < 0) throw CHResultException(allocated);

  const uint32_t width = cinfo.output_width;
  const uint32_t height = cinfo.output_height;
  const size_t stride = (static_cast<size_t>(depth) * width / 8 + 3) & ~static_cast<size_t>(3);
  OutputRows out;
  out.width = width;
  out.stride = stride;
  out.perRead = static_cast<JDIMENSION>(std::clamp(cinfo.rec_outbuf_height, 1, kMostRowsPerRead));
  if (depth == 16 || depth == 32) {
    const auto bytes = static_cast<JDIMENSION>(((width + 1) * 3) & ~3u);
    out.scratch =
        (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, bytes, out.perRead);
  }
  observer->reportProgress(kProgressAllocated);
  run.pageTouch->start(pixelsOf(run.target), stride * height);

  // Asked for, the first pass of a progressive payload comes after its first scan, even
  // when more has arrived: a sight of the whole picture soon. A pass cut short this way
  // is drawn without libjpeg's block smoothing, which would cost more than the pass
  // itself; every other pass keeps it.
  bool firstPass = run.decoder->firstScanAtOnce && cinfo.progressive_mode != FALSE;
  while (!jpeg_input_complete(&cinfo)) {
    // Every scan that has arrived, a row of blocks a call, asking the observer after
    // each: a large picture's scans are seconds of work.
    int status;
    do {
      checkScanCount(cinfo);
      status = jpeg_consume_input(&cinfo);
      if (observer->queryContinue() < 0) throw CHResultException(E_LOAD_ABORTED);
    } while (status != JPEG_SUSPENDED && status != JPEG_REACHED_EOI && !(firstPass && status == JPEG_SCAN_COMPLETED));
    cinfo.do_block_smoothing = firstPass && status == JPEG_SCAN_COMPLETED ? FALSE : TRUE;
    firstPass = false;
    checkScanCount(cinfo);
    run.pageTouch->wait();
    while (!jpeg_start_output(&cinfo, cinfo.input_scan_number)) waitStep(observer);

    readPassRows(run, out);
    while (!jpeg_finish_output(&cinfo)) waitStep(observer);
    const int scan = cinfo.output_scan_number;
    observer->reportProgress(scan < kProgressLastPass - kProgressPass ? kProgressPass + scan : kProgressLastPass);
  }

  observer->reportProgress(kProgressInputComplete);
  jpeg_finish_decompress(&cinfo);
  observer->reportProgress(S_LOAD_COMPLETE);
}

// The jump target of libjpeg's failures. No try block and nothing with a destructor
// lives in this frame.
[[gnu::noinline]] HResult runGuarded(DecodeRun& run) {
  if (setjmp(run.error.jump) != 0) return run.error.failure;
  runSteps(run);
  return S_OK;
}

}  // namespace

HResult decodeJpeg(JpegDecoder& decoder, BitmapAllocator* target, ByteStream* stream, uint32_t depth,
                   const RGBQUAD* palette, LoadObserver* observer) {
  if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return E_NOTIMPL;
  if (target == nullptr || stream == nullptr || observer == nullptr) return E_POINTER;
  if (depth == 8 && palette == nullptr) return E_POINTER;
  ComHolder<BitmapAllocator> targetReference(target);
  ComHolder<LoadObserver> observerReference(observer);
  PageTouch pageTouch;

  DecodeRun run;
  // cppcheck-suppress memsetClass ; the jmp_buf is plain data, set by setjmp before any use
  std::memset(&run, 0, sizeof run);
  run.decoder = &decoder;
  run.target = target;
  run.stream = stream;
  run.depth = depth;
  run.palette = palette;
  run.observer = observer;
  run.pageTouch = &pageTouch;
  run.cinfo.err = jpeg_std_error(&run.error.pub);
  run.error.pub.error_exit = onError;
  run.error.pub.emit_message = onMessage;
  run.error.pub.output_message = onOutput;
  run.error.pub.format_message = onFormat;

  HResult result;
  try {
    result = runGuarded(run);
  } catch (...) {
    result = currentExceptionResult();
  }
  pageTouch.wait();

  if (run.created) {
    JpegStreamSource::destroy(&run.cinfo);
    jpeg_destroy_decompress(&run.cinfo);
  }
  try {
    observer->reportProgress(result < 0 ? result : S_LOAD_COMPLETE);
  } catch (...) {
    // The report's result is ignored by design; so is a failing observer here.
  }
  return result;
}

}  // namespace zevo
