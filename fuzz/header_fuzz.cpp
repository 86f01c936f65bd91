// The image file header parser on raw bytes. A successful parse must leave the stream
// exactly at the end of the header and give sane derived values.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "imagefile/image_file_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zevo;
  ComHolder<ByteStream> stream = fuzz::streamOf(data, size);
  ComHolder<LoadObserver> observer(static_cast<LoadObserver*>(new fuzz::StallObserver(stream.get())));
  ImageFileHeader header;
  const HResult hr = header.readFrom(stream.get(), observer.get());
  if (hr >= 0) {
    const int16_t length = static_cast<int16_t>(data[2] | data[3] << 8);
    if (length < 8 || stream->position() != static_cast<uint32_t>(length)) std::abort();
    if (header.logoDelay == 0) std::abort();
  }
  return 0;
}
