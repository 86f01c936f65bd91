// Photographs opened directly: a 6000 x 3000 baseline equirectangular JPEG (made here).
//   BM_LibjpegFullDecode: libjpeg's decode of it at full size, the measure of the rest.
//   BM_PlainOpen: that decode plus the plain conversion of the full-size raster into
//     hemispheres of the photo's own resolution (4096), with no reduced decode.
//   BM_ViewerOpensPhoto: the viewer on the headless backend, from window creation to
//     the first frame (the first sight) and to the complete picture (the photo's own
//     resolution); counters first_vs_full_decode and complete_vs_plain_open compare them
//     with the two above measured in the same run; heap_peak_MB is the most C++ heap in
//     use from the window's creation until the complete picture's half-size copies,
//     heap_vs_photo_and_picture that against the decoded photo and the 4096-wide
//     picture together, at the depth the viewer draws in (picture_bytes_per_pixel).
//   BM_ConvertFirstSight, BM_ConvertOwnResolution: the two conversions the viewer makes
//     (openPhoto); heap_peak_MB is the most C++ heap in use during one, the picture made
//     included, heap_vs_photo_and_picture that against the decoded photo and the picture.
//   BM_MakeFromEquirectTo4096: zvo make --from equirect of it (a progressive file of the
//     photo's own resolution), against libjpeg's full decode plus its progressive encode
//     of the picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/counting_heap.h"
#include "display/display_interfaces.h"
#include "imagefile/jpeg_encoder.h"
#include "picture/equirectangular.h"
#include "picture/fisheye_image.h"
#include "picture/photo_file.h"
#include "picture/photo_opening.h"
#include "picture/photo_reader.h"
#include "platform/backend/headless/headless.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/application.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 6000, kHeight = 3000;

const std::vector<uint8_t>& photo() {
  static const std::vector<uint8_t> jpeg = [] {
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
        // Smooth colour with fine detail, so the JPEG has a realistic size.
        p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.003) + 20 * std::sin(x * 0.9 + y * 0.7));
        p[1] = static_cast<uint8_t>(128 + 100 * std::sin(y * 0.004) + 20 * std::sin(x * 0.5 - y * 1.1));
        p[2] = static_cast<uint8_t>(((x / 40 + y / 40) % 2) ? 200 : 60);
      }
    }
    return zevo::encodeJpeg(rgb.data(), kWidth, kHeight, kWidth * 3, 3, 90, false);
  }();
  return jpeg;
}

const std::string& photoPath() {
  static const std::string path = zevo::testing::writeTestFile("bench-6000.jpg", photo());
  return path;
}

// libjpeg's own full-size decode into one buffer.
std::vector<uint8_t> fullDecode() {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, photo().data(), static_cast<unsigned long>(photo().size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  std::vector<uint8_t> rgb(static_cast<size_t>(info.output_width) * info.output_height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rgb.data() + static_cast<size_t>(info.output_scanline) * info.output_width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return rgb;
}

double fullDecodeMs() {
  const auto t0 = Clock::now();
  benchmark::DoNotOptimize(fullDecode().data());
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The plain way: full-size decode, then the conversion of the full-size raster.
double plainOpenMs() {
  const auto t0 = Clock::now();
  const std::vector<uint8_t> rgb = fullDecode();
  const zevo::RgbImage raster = zevo::opaquePicture(rgb.data(), kWidth, kHeight, 3, kWidth * 3, {});
  const zevo::FisheyeImage picture =
      zevo::equirectToHemispheres(raster, zevo::hemisphereWidthFor(static_cast<double>(kWidth) / 360.0));
  benchmark::DoNotOptimize(picture.bgr.data());
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The decoded photo and a two-hemisphere picture `width` wide of `pictureBytesPerPixel`
// bytes a pixel: what an open must hold.
double photoAndPictureBytes(int32_t width, int32_t pictureBytesPerPixel) {
  return static_cast<double>(kWidth) * kHeight * 3 + static_cast<double>(width) * 2 * width * pictureBytesPerPixel;
}

// The bytes a pixel of the picture the viewer draws from on the screen it opens on.
int32_t viewerPictureBytesPerPixel() {
  HDC screen = GetDC(nullptr);
  const int32_t bits = zevo::drawingBitsPerPixel(screen);
  ReleaseDC(nullptr, screen);
  return bits / 8;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_LibjpegFullDecode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(fullDecode().data());
}
BENCHMARK(BM_LibjpegFullDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainOpen(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(plainOpenMs() / 1000.0);
}
BENCHMARK(BM_PlainOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

HINSTANCE instance() { return reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)); }

bool seen(zevo::Application* app, int32_t code) {
  for (int32_t e : app->history())
    if (e == code) return true;
  return false;
}

void BM_ViewerOpensPhoto(benchmark::State& state) {
  zevo::headless::use();
  if (!zevo::registerViewerClass(instance())) {
    state.SkipWithError("no window class");
    return;
  }
  const std::string line = "zevo \"" + photoPath() + "\"";
  std::vector<double> first, complete, decode, plain;
  size_t peak = 0;
  for (auto _ : state) {
    decode.push_back(fullDecodeMs());
    plain.push_back(plainOpenMs());
    const size_t before = zevo::bench::beginHeapPeak();
    const auto t0 = Clock::now();
    zevo::Application* app = zevo::createViewerWindow(instance(), line.c_str());
    if (app == nullptr) {
      state.SkipWithError("no window");
      return;
    }
    zevo::testing::pumpUntil([&] { return seen(app, zevo::ViewerWindow::kRenderedMark); }, 30000);
    const auto t1 = Clock::now();
    zevo::testing::pumpUntil([&] { return seen(app, zevo::S_LOAD_COMPLETE); }, 30000);
    const auto t2 = Clock::now();
    zevo::testing::pumpFor(200);  // the mip chain of the complete picture
    peak = std::max(peak, zevo::bench::heapPeakSince(before));
    first.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    complete.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    if (IsWindow(app->getHandle())) DestroyWindow(app->getHandle());
    app->shutdown();
    app->Release();
    zevo::testing::pumpFor(5);
  }
  state.counters["first_frame_ms"] = median(first);
  state.counters["complete_ms"] = median(complete);
  state.counters["full_decode_ms"] = median(decode);
  state.counters["plain_open_ms"] = median(plain);
  state.counters["first_vs_full_decode"] = median(first) / median(decode);
  state.counters["complete_vs_plain_open"] = median(complete) / median(plain);
  state.counters["heap_peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["picture_bytes_per_pixel"] = viewerPictureBytesPerPixel();
  state.counters["heap_vs_photo_and_picture"] =
      static_cast<double>(peak) / photoAndPictureBytes(4096, viewerPictureBytesPerPixel());
}
BENCHMARK(BM_ViewerOpensPhoto)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void convertAndMeasure(benchmark::State& state, const zevo::PhotoOptions& options) {
  size_t peak = 0;
  int32_t width = 0;
  for (auto _ : state) {
    const size_t before = zevo::bench::beginHeapPeak();
    {
      zevo::OpenedPhoto opened;
      std::string error;
      if (!zevo::openPhoto(photo(), options, opened, error)) state.SkipWithError(error.c_str());
      width = opened.picture.width;
    }
    peak = std::max(peak, zevo::bench::heapPeakSince(before));
  }
  state.counters["width"] = width;
  state.counters["heap_peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["heap_vs_photo_and_picture"] = static_cast<double>(peak) / photoAndPictureBytes(width, 3);
}

void BM_ConvertFirstSight(benchmark::State& state) {
  zevo::PhotoOptions options;
  options.largestWidth = zevo::kFirstSightWidth;
  options.firstSight = true;
  convertAndMeasure(state, options);
}
BENCHMARK(BM_ConvertFirstSight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ConvertOwnResolution(benchmark::State& state) { convertAndMeasure(state, zevo::PhotoOptions{}); }
BENCHMARK(BM_ConvertOwnResolution)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// zvo make --from equirect of the photo at its own resolution (4096), the file's bytes
// made in memory; against libjpeg's full decode of the photo and its progressive encode
// of the picture at the made files' quality, each measured beside every make.
void BM_MakeFromEquirectTo4096(benchmark::State& state) {
  zevo::PhotoOptions options;
  options.pixelsOnly = true;
  options.kind = zevo::PhotoKind::Equirect;
  zevo::OpenedPhoto opened;
  std::string error;
  if (!zevo::openPhoto(photo(), options, opened, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const zevo::FisheyeImage& picture = opened.picture;
  std::vector<double> make, decode, encode;
  for (auto _ : state) {
    decode.push_back(fullDecodeMs());
    const auto e0 = Clock::now();
    benchmark::DoNotOptimize(zevo::encodeJpeg(picture.bgr.data(), picture.width, picture.height, picture.width * 3, 3,
                                              zevo::kMadeFileQuality, true)
                                 .data());
    encode.push_back(std::chrono::duration<double, std::milli>(Clock::now() - e0).count());
    const auto t0 = Clock::now();
    std::vector<uint8_t> file;
    if (!zevo::convertPhotoFile(photo(), options, zevo::SphereFileSettings{}, file, error))
      state.SkipWithError(error.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    make.push_back(seconds * 1000.0);
    state.SetIterationTime(seconds);
  }
  state.counters["width"] = picture.width;
  state.counters["full_decode_ms"] = median(decode);
  state.counters["progressive_encode_ms"] = median(encode);
  state.counters["make_vs_decode_and_encode"] = median(make) / (median(decode) + median(encode));
}
BENCHMARK(BM_MakeFromEquirectTo4096)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
