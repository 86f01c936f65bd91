// A whole load of an image file through the ImageDecoder, on its worker thread, as the
// viewer runs it. The first input byte chooses the pixel depth (bits 0-1: 8, 16, 24 or
// 32) and how the rest, the file, is prepared so that mutations reach past the header:
// bit 2 fills the header checksum again, bit 3 enciphers the payload (the input then
// holds it plain, so the JPEG stream itself is mutated). The observer stops a load that
// would wait, without pausing, since nothing more will arrive. After a successful load the picture's
// description must match its pixels.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "imagefile/des_cipher.h"
#include "imagefile/image_decoder.h"
#include "imagefile/payload_key.h"

namespace {

// Enciphers the whole blocks after the palette and the three sections, found by parsing
// the header as the decoder will.
void encipherPayload(std::vector<uint8_t>& file) {
  using namespace zevo;
  ComHolder<ByteStream> stream = fuzz::streamOf(file.data(), file.size());
  ComHolder<LoadObserver> observer(static_cast<LoadObserver*>(new fuzz::StallObserver()));
  ImageFileHeader header;
  if (header.readFrom(stream.get(), observer.get()) < 0) return;
  if (header.paletteCount < 0 || header.paletteCount > 256 || header.extraLength1 < 0 || header.extraLength2 < 0 ||
      header.extraLength3 < 0)
    return;
  const uint64_t start = static_cast<uint64_t>(fuzz::headerLength(file)) + 4ull * static_cast<uint64_t>(header.paletteCount) +
                         static_cast<uint64_t>(header.extraLength1) + static_cast<uint64_t>(header.extraLength2) +
                         static_cast<uint64_t>(header.extraLength3);
  if (start >= file.size()) return;
  const uint32_t blocks = static_cast<uint32_t>((file.size() - start) & ~size_t{7});
  DesCipher cipher;
  cipher.setKey(kPayloadKeyLow, kPayloadKeyHigh);
  cipher.encipherBuffer(file.data() + start, blocks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zevo;
  if (size < 1) return 0;
  static constexpr uint32_t kDepths[4] = {8, 16, 24, 32};
  const uint32_t depth = kDepths[data[0] & 3];
  std::vector<uint8_t> file(data + 1, data + size);
  if ((data[0] & 4) != 0) fuzz::fillChecksum(file);
  if ((data[0] & 8) != 0) encipherPayload(file);
  ComHolder<ByteStream> stream = fuzz::streamOf(file.data(), file.size());
  ComHolder<LoadObserver> observer(static_cast<LoadObserver*>(new fuzz::StallObserver()));

  auto* decoder = new ImageDecoder();
  ComHolder<DecoderControl> control(static_cast<DecoderControl*>(decoder));
  if (control->start(stream.get(), depth, observer.get()) < 0) std::abort();
  const HResult result = decoder->finish();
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
