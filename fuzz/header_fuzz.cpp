// The image file header parser on raw bytes, then the load stages that follow it (the
// palette and the three sections) as the decoder runs them. The first input byte holds
// flags: bit 0 fills the header checksum again, so that mutations reach past it. A
// successful parse must leave the stream exactly at the end of the header and give sane
// derived values.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "imagefile/image_decoder.h"
#include "imagefile/progress_codes.h"

namespace {

// The decoder's stages up to the payload, which is left alone (the decoder target
// decodes it).
class StagesBeforePayload final : public zevo::PlainImageDecoder {
 public:
  zevo::HResult decodePayload(zevo::ByteStream*, zevo::ImageFileHeader*, uint32_t) override { return S_OK; }

 protected:
  ~StagesBeforePayload() override { stop(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zevo;
  if (size < 1) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if ((data[0] & 1) != 0) fuzz::fillChecksum(file);

  ComHolder<ByteStream> stream = fuzz::streamOf(file.data(), file.size());
  ComHolder<fuzz::StallObserver> observer(new fuzz::StallObserver());
  ImageFileHeader header;
  const HResult hr = header.readFrom(stream.get(), observer.get());
  if (hr < 0) return 0;
  if (fuzz::headerLength(file) < 8 || stream->position() != static_cast<uint32_t>(fuzz::headerLength(file)))
    std::abort();
  if (header.logoDelay == 0) std::abort();

  ComHolder<ByteStream> again = fuzz::streamOf(file.data(), file.size());
  auto* stages = new StagesBeforePayload();
  ComHolder<DecoderControl> control(static_cast<DecoderControl*>(stages));
  if (control->start(again.get(), 24, observer.get()) < 0) std::abort();
  const HResult result = stages->finish();
  // Replays print how far each input's load went, to see what the corpus reaches.
  static const bool verbose = std::getenv("ZEVO_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "stage 0x%02x: 0x%08x\n", observer->lastStage(), static_cast<unsigned>(result));
  return 0;
}
