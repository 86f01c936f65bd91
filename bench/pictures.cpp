// zvo make --from equirect on a 6000 x 3000 JPEG panorama (made here): the whole
// conversion from file to file, and its stages. Peak memory is reported as counters:
// the largest C++ heap in use during one conversion (all allocations through new),
// and the process's peak resident size where the system tells it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/counting_heap.h"
#include "foundation/atomic_file.h"
#include "imagefile/image_file_writer.h"
#include "imagefile/jpeg_encoder.h"
#include "picture/equirectangular.h"
#include "foundation/input_file.h"
#include "picture/photo_file.h"
#include "picture/photo_reader.h"

namespace {

// Peak resident size in megabytes from the system's status file, or 0 where there is none.
double peakResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      double kilobytes = 0;
      status >> kilobytes;
      return kilobytes / 1024.0;
    }
  }
  return 0.0;
}

const std::string& panoramaPath() {
  static const std::string path = [] {
    const int width = 6000, height = 3000;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        // Smooth colour with fine detail, so the JPEG has a realistic size.
        p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.003) + 20 * std::sin(x * 0.9 + y * 0.7));
        p[1] = static_cast<uint8_t>(128 + 100 * std::sin(y * 0.004) + 20 * std::sin(x * 0.5 - y * 1.1));
        p[2] = static_cast<uint8_t>(((x / 40 + y / 40) % 2) ? 200 : 60);
      }
    }
    const std::vector<uint8_t> jpeg = zevo::encodeJpeg(rgb.data(), width, height, width * 3, 3, 90, false);
    const std::string file = (std::filesystem::temp_directory_path() / "pictures_bench_panorama.jpg").string();
    zevo::writeFileAtomically(file, jpeg, true);
    return file;
  }();
  return path;
}

// As zvo make --from equirect --width 1024 asks for it.
zevo::PhotoOptions conversion() {
  zevo::PhotoOptions options;
  options.pixelsOnly = true;
  options.kind = zevo::PhotoKind::Equirect;
  options.width = 1024;
  return options;
}

// The panorama decoded as the conversion decodes it (reduced to no less than 2862 wide).
zevo::ReadPicture readPanorama() {
  std::vector<uint8_t> bytes;
  zevo::readInputFile(panoramaPath(), bytes);
  zevo::ReadPicture photo;
  std::string error;
  zevo::decodePhoto(bytes, 2862, {}, photo, error);
  return photo;
}

void BM_EquirectJpegToZvo(benchmark::State& state) {
  const zevo::PhotoOptions options = conversion();
  const std::string output = (std::filesystem::temp_directory_path() / "pictures_bench_out.zvo").string();
  size_t peak = 0;
  for (auto _ : state) {
    const size_t before = zevo::bench::beginHeapPeak();
    std::vector<uint8_t> photo, bytes;
    std::string error;
    zevo::readInputFile(panoramaPath(), photo);
    if (!zevo::convertPhotoFile(photo, options, zevo::SphereFileSettings{}, bytes, error))
      state.SkipWithError(error.c_str());
    zevo::writeFileAtomically(output, bytes, true);
    peak = std::max(peak, zevo::bench::heapPeakSince(before));
  }
  std::filesystem::remove(output);
  state.counters["heap_peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["process_peak_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_EquirectJpegToZvo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ReadPanorama(benchmark::State& state) {
  for (auto _ : state) {
    const zevo::ReadPicture photo = readPanorama();
    benchmark::DoNotOptimize(photo.picture.row(0));
  }
}
BENCHMARK(BM_ReadPanorama)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Reproject(benchmark::State& state) {
  const zevo::ReadPicture photo = readPanorama();
  for (auto _ : state) {
    zevo::FisheyeImage picture = zevo::equirectToHemispheres(photo.picture, 1024);
    benchmark::DoNotOptimize(picture.bgr.data());
  }
}
BENCHMARK(BM_Reproject)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeFile(benchmark::State& state) {
  const zevo::ReadPicture photo = readPanorama();
  const zevo::FisheyeImage picture = zevo::equirectToHemispheres(photo.picture, 1024);
  for (auto _ : state) {
    std::vector<uint8_t> bytes = zevo::encodeSphereFile(picture);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_EncodeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
