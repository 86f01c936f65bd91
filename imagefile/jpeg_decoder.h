// Decoding of one JPEG payload into the pixels of a picture at the display's depth.
//
// libjpeg runs in buffered-image mode, so a progressive payload is shown after all that
// has arrived each time (when the decoder is asked to, its first scan comes first, at
// once, whatever else has arrived: a whole picture sooner); input that is still arriving is waited for by polling (pauseForData, asking
// the observer first). A header larger than the decoder's largest picture is refused
// before anything of the picture is allocated, libjpeg's memory is bounded by that
// size, and a payload of more than kMostScans scans is refused (every scan costs a
// pass over the whole picture). A new picture's pages are brought in by helper
// threads while its first scan is absorbed. Output: rows bottom-up (the first decoded
// row goes into the last memory row); 8 bits = indexes of the supplied palette,
// quantised by libjpeg; 16 bits = dithered 5-5-5; 24 bits = blue, green, red straight
// from libjpeg; 32 bits = blue, green, red with the fourth byte left as it was. The
// payload's three components are stored in order as blue, green, red.
#pragma once

#include <cstdint>

#include "foundation/stream.h"
#include "imagefile/jpeg_stream_source.h"
#include "imagefile/lens_model.h"
#include "imagefile/picture_limits.h"
#include "platform/win32.h"

namespace zevo {

// Offsets -16..15 for the 16-bit output, indexed [(x & 31) * 32 + (y & 31)].
struct DitherTable {
  int16_t values[1024];
};

// Fills `table` from the C library's generator as it stands: entry k takes the k-th
// number r drawn (0..32767) as trunc(r * f * 32 - 16), f = 1/32767 as a float.
void fillDitherTable(DitherTable& table);

// One decode's choices: the data source variant, the largest picture accepted, whether a
// progressive payload's first scan is shown at once, and the dither table.
class JpegDecoder {
 public:
  // PlainSource's installer; the largest picture the renderer shows; the dither
  // table from the generator seeded with the current time in seconds.
  JpegDecoder();

  SourceInstaller installSource;
  int32_t largestWidth;
  int32_t largestHeight;
  bool firstScanAtOnce = false;
  DitherTable ditherTable;
};

// Converts one scratch row of `width` pixels (three bytes each) to 5-5-5 words. `y` is
// the output scanline count after the row was read (1 for the first row of a pass).
void convertRow16(const uint8_t* scratch, uint16_t* out, uint32_t width, uint32_t y, const DitherTable& table);
// Copies one scratch row into 4-byte pixels, leaving every fourth byte alone (neither
// read nor written): sixteen pixels a vector store where the processor has byte-masked
// stores (wide_row_copy.h), else convertRow32Plain.
void convertRow32(const uint8_t* scratch, uint8_t* out, uint32_t width);
// The same, a pixel at a time.
void convertRow32Plain(const uint8_t* scratch, uint8_t* out, uint32_t width);

// Decodes the payload at `stream`'s position into `target` (which must also answer
// Bitmap) at `depth` bits per pixel, reporting each step to `observer`. `palette`
// (256 entries) is used at 8 bits. Results: S_OK; E_NOTIMPL for a depth other than 8,
// 16, 24, 32 and E_POINTER for a missing argument (both before anything is reported);
// E_UNSUPPORTED_FILE for a payload without three output components or with more than
// kMostScans scans; E_PICTURE_TOO_LARGE for a header beyond the decoder's largest
// picture; E_FAIL for a payload libjpeg rejects (or that would need more memory than
// that picture); E_LOAD_ABORTED when the observer stops the decode;
// E_FILE_FAILURE, E_OUTOFMEMORY, or the failing result of allocate. A failure is
// reported as the last code; success ends with S_LOAD_COMPLETE reported twice.
HResult decodeJpeg(JpegDecoder& decoder, BitmapAllocator* target, ByteStream* stream, uint32_t depth,
                   const RGBQUAD* palette, LoadObserver* observer);

}  // namespace zevo
