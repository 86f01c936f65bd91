// Loading a complete image file (1024 x 2048 and 4096 x 8192, argument "width")
// through ImageDecoder at 24 bits, from start to
// S_LOAD_COMPLETE, against libjpeg's own decode of the same plain JPEG into memory
// with the same settings (fast integer inverse DCT, no fancy upsampling). The load
// adds the stages, the worker thread and the payload cipher. A complete file must not
// meet a single pause for data: the "waits" counter counts the pauses the decoder asks
// its observer for, and "longest_gap_ms" is the longest stretch of work between two
// questions to the observer (at most 20 ms at any size, so that a stop is prompt).
// BM_StopMidLoad times decoder->stop() asked while a 4096 x 8192 load absorbs its scans.
//
// What each side's memory is: the plain decode runs on this thread into one buffer used
// again and again, and libjpeg's pools, freed at the end of each decode, come back from
// the allocator's warm heap. The loads through one decoder (FromMemory, FromFile) run
// on a new worker thread each time; the decoder reuses the block of the picture it
// replaces (same size), and libjpeg's pools come from the allocator as on the other
// side. FreshDecoder and FreshThread pay for fresh memory on every run: a new decoder
// (so a new picture block) and a plain decode on a new thread into new memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "bench/photo_like_picture.h"
#include "foundation/atomic_file.h"
#include "foundation/file_stream.h"
#include "foundation/memory_buffer.h"
#include "foundation/memory_stream.h"
#include "imagefile/image_decoder.h"
#include "imagefile/image_file_writer.h"
#include "imagefile/des_cipher.h"
#include "imagefile/payload_key.h"
#include "imagefile/progress_codes.h"
#include "imagefile/jpeg_encoder.h"
#include "platform/win32.h"
#include "tests/support/reference_decode.h"

namespace {

using namespace zevo;
using Clock = std::chrono::steady_clock;

// The widths of the pictures loaded (the argument "width" of each benchmark): 1024 x 2048 and
// the largest, 4096 x 8192.
constexpr int kWidths[] = {1024, 4096};

struct Fixture {
  int width = 0, height = 0;
  std::vector<uint8_t> jpeg;
  std::vector<uint8_t> file;
  std::string path;
  explicit Fixture(int pictureWidth) : width(pictureWidth), height(2 * pictureWidth) {
    const std::vector<uint8_t> pixels = bench::photoLikePicture(width);
    ImageFileContents contents;
    contents.header.lensScale = static_cast<float>(width / 2 - 1);
    contents.palette.assign(256, RGBQUAD{128, 128, 128, 0});
    contents.jpeg = encodeJpeg(pixels.data(), width, height, width * 3, 3, 85, true);
    jpeg = contents.jpeg;
    file = writeImageFile(contents);
    path = (std::filesystem::temp_directory_path() / ("decode_bench-" + std::to_string(width) + ".zvo")).string();
    writeFileAtomically(path, file, true);
  }
  ~Fixture() { std::remove(path.c_str()); }
};

// The fixture of the benchmark's picture width, made once.
Fixture& fixture(const benchmark::State& state) {
  static std::unique_ptr<Fixture> fixtures[std::size(kWidths)];
  const auto width = static_cast<int>(state.range(0));
  const size_t index = static_cast<size_t>(std::find(std::begin(kWidths), std::end(kWidths), width) - std::begin(kWidths));
  std::unique_ptr<Fixture>& f = fixtures[index < std::size(kWidths) ? index : 0];
  if (!f) f = std::make_unique<Fixture>(width);
  return *f;
}

// Notes when S_LOAD_COMPLETE arrives, counts the pauses for data (each a short sleep
// here) and the longest stretch between two questions.
class TimingObserver final : public ComponentBase, public LoadObserver, public DataWait {
 public:
  ZEVO_COMPONENT_UNKNOWN
  HResult queryContinue() override {
    noteQuestion();
    return S_OK;
  }
  HResult waitForData() override {
    ++waits;
    Sleep(1);
    noteQuestion();
    return S_OK;
  }
  HResult reportProgress(int32_t code) override {
    noteQuestion();
    if (code == kProgressAllocated) allocated.store(true);
    if (code == S_LOAD_COMPLETE) {
      completedAt = Clock::now();
      completed.store(true);
      completed.notify_one();
    } else if (code < 0) {
      failed.store(true);
      completed.store(true);
      completed.notify_one();
    }
    return S_OK;
  }
  void reset() {
    completed.store(false);
    failed.store(false);
    allocated.store(false);
    lastQuery_ = Clock::now();
  }
  std::atomic<bool> completed{false};
  std::atomic<bool> failed{false};
  std::atomic<bool> allocated{false};
  Clock::time_point completedAt;
  int waits = 0;
  double longestGapMs = 0;

 protected:
  ~TimingObserver() override = default;
  HResult queryChain(const InterfaceId& id, void** out) override {
    if (id == LoadObserver::iid) return handOut(static_cast<LoadObserver*>(this), out);
    if (id == DataWait::iid) return handOut(static_cast<DataWait*>(this), out);
    return ComponentBase::queryChain(id, out);
  }

 private:
  void noteQuestion() {
    const Clock::time_point now = Clock::now();
    longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - lastQuery_).count());
    lastQuery_ = now;
  }
  Clock::time_point lastQuery_ = Clock::now();
};

ComHolder<ByteStream> memoryStreamOf(const std::vector<uint8_t>& bytes) {
  ComHolder<MemoryBlock> block(static_cast<MemoryBlock*>(new MemoryBuffer()));
  queryOrThrow<MemoryBlockAlloc>(block.get())->allocate(static_cast<uint32_t>(bytes.size()));
  std::memcpy(block->data(), bytes.data(), bytes.size());
  ComHolder<ByteStream> stream(static_cast<ByteStream*>(new MemoryStream()));
  queryOrThrow<StreamAppend>(stream.get())->append(block.get());
  return stream;
}

ComHolder<ByteStream> fileStreamOf(const std::string& path) {
  ComHolder<ByteStream> stream(static_cast<ByteStream*>(new FileStream()));
  std::vector<WCHAR> wide(path.size() + 1);
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  queryOrThrow<FileOpen>(stream.get())->open(wide.data());
  return stream;
}

void loadThroughDecoder(benchmark::State& state, bool fromFile, bool freshDecoder = false) {
  Fixture& f = fixture(state);
  ComHolder<ImageDecoder> decoder(new ImageDecoder());
  ComHolder<TimingObserver> observer(new TimingObserver());
  for (auto _ : state) {
    if (freshDecoder) decoder = new ImageDecoder();
    ComHolder<ByteStream> stream = fromFile ? fileStreamOf(f.path) : memoryStreamOf(f.file);
    observer->reset();
    const Clock::time_point began = Clock::now();
    decoder->start(stream.get(), 24, observer.get());
    observer->completed.wait(false);
    const Clock::time_point ended = observer->completedAt;
    state.SetIterationTime(std::chrono::duration<double>(ended - began).count());
    decoder->stop();
    if (observer->failed.load()) state.SkipWithError("the load failed");
  }
  state.counters["waits"] = observer->waits;
  state.counters["longest_gap_ms"] = observer->longestGapMs;
}

// A stop asked 50 ms after the pixels are allocated, while the scans are absorbed:
// the time stop() takes to end the load.
void BM_StopMidLoad(benchmark::State& state) {
  Fixture& f = fixture(state);
  ComHolder<ImageDecoder> decoder(new ImageDecoder());
  ComHolder<TimingObserver> observer(new TimingObserver());
  for (auto _ : state) {
    ComHolder<ByteStream> stream = memoryStreamOf(f.file);
    observer->reset();
    decoder->start(stream.get(), 24, observer.get());
    while (!observer->allocated.load() && !observer->completed.load()) Sleep(1);
    Sleep(50);
    const Clock::time_point asked = Clock::now();
    decoder->stop();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - asked).count());
    if (observer->completed.load() && !observer->failed.load()) state.SkipWithError("the load ended before the stop");
  }
}

void BM_ImageDecoderFromMemory(benchmark::State& state) { loadThroughDecoder(state, false); }
void BM_ImageDecoderFromFile(benchmark::State& state) { loadThroughDecoder(state, true); }
// A new decoder for every load: the first load of a picture, into fresh memory.
void BM_ImageDecoderFreshDecoder(benchmark::State& state) { loadThroughDecoder(state, false, true); }

// libjpeg alone, the plain JPEG already in memory, into 24-bit rows bottom-up.
void plainDecode(const std::vector<uint8_t>& jpeg, uint8_t* pixels) {
  zevo::testing::ReferenceDecode decode(jpeg);
  const auto stride = static_cast<std::ptrdiff_t>(decode.width()) * 3;
  decode.readRows(pixels + (decode.height() - 1) * stride, -stride);
}

// The reference: the plain decode on this thread, into one buffer used again and again.
void BM_PlainLibjpegDecode(benchmark::State& state) {
  Fixture& f = fixture(state);
  std::vector<uint8_t> pixels(static_cast<size_t>(f.width) * f.height * 3);
  for (auto _ : state) {
    const Clock::time_point began = Clock::now();
    plainDecode(f.jpeg, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
  }
}

// The same decode as a load must run it: on a new thread, into new memory. The gap to
// the reference is the cost of fresh pages (libjpeg's and the picture's), which every
// load pays once.
void BM_PlainLibjpegDecodeFreshThread(benchmark::State& state) {
  Fixture& f = fixture(state);
  for (auto _ : state) {
    const Clock::time_point began = Clock::now();
    std::thread worker([&f] {
      std::unique_ptr<uint8_t[]> pixels(new uint8_t[static_cast<size_t>(f.width) * f.height * 3 + 8]);
      plainDecode(f.jpeg, pixels.get());
      benchmark::DoNotOptimize(pixels.get());
    });
    worker.join();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
  }
}

// The payload cipher alone over the enciphered payload: the part of the load's extra
// cost that deciphering takes.
void BM_PayloadDecipher(benchmark::State& state) {
  Fixture& f = fixture(state);
  std::vector<uint8_t> payload(f.file.end() - static_cast<std::ptrdiff_t>((f.jpeg.size() + 7) & ~size_t{7}), f.file.end());
  DesCipher cipher;
  cipher.setKey(kPayloadKeyLow, kPayloadKeyHigh);
  for (auto _ : state) {
    cipher.decipherBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
    benchmark::DoNotOptimize(payload.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(payload.size()));
}

void widths(benchmark::internal::Benchmark* b) {
  b->ArgName("width");
  for (int width : kWidths) b->Arg(width);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PayloadDecipher)->Apply(widths);
BENCHMARK(BM_PlainLibjpegDecode)->UseManualTime()->Apply(widths);
BENCHMARK(BM_PlainLibjpegDecodeFreshThread)->UseManualTime()->Apply(widths);
BENCHMARK(BM_ImageDecoderFromMemory)->UseManualTime()->Apply(widths);
BENCHMARK(BM_ImageDecoderFromFile)->UseManualTime()->Apply(widths);
BENCHMARK(BM_ImageDecoderFreshDecoder)->UseManualTime()->Apply(widths);
BENCHMARK(BM_StopMidLoad)->UseManualTime()->ArgName("width")->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
