// A whole load of an image file through the ImageDecoder, on its worker thread, as the
// viewer runs it. The first input byte chooses the pixel depth (8, 16, 24 or 32); the
// rest is the file. The observer stops a load that starts waiting, since nothing more
// will arrive. After a successful load the picture's description must match its pixels.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "fuzz/fuzz_support.h"
#include "imagefile/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zevo;
  if (size < 1) return 0;
  static constexpr uint32_t kDepths[4] = {8, 16, 24, 32};
  const uint32_t depth = kDepths[data[0] & 3];
  ComHolder<ByteStream> stream = fuzz::streamOf(data + 1, size - 1);
  ComHolder<LoadObserver> observer(static_cast<LoadObserver*>(new fuzz::StallObserver(stream.get())));

  auto* decoder = new ImageDecoder();
  ComHolder<DecoderControl> control(static_cast<DecoderControl*>(decoder));
  if (control->start(stream.get(), depth, observer.get()) < 0) std::abort();
  while (decoder->isLoading()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const HResult result = control->stop();
  // Replays print each load's result when asked, to see what an input reaches.
  static const bool verbose = std::getenv("ZEVO_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "depth %u: 0x%08x\n", depth, static_cast<unsigned>(result));

  if (result >= 0) {
    ComHolder<ImageLoader> loader = queryOrThrow<ImageLoader>(control.get());
    ImageInfo info{};
    if (loader->getImageInfo(&info) < 0) std::abort();
    ComHolder<Bitmap> bitmap = queryOrThrow<Bitmap>(control.get());
    if (info.header.biBitCount != static_cast<int32_t>(depth) || bitmap->pixels() == nullptr) std::abort();
    // Touch the first and last byte of the picture, so a size that disagrees with the
    // allocation shows up under the address sanitizer.
    volatile uint8_t sink = bitmap->pixels()[0];
    sink = bitmap->pixels()[static_cast<size_t>(bitmap->stride()) * info.header.biHeight - 1];
    (void)sink;
  }
  return 0;
}
