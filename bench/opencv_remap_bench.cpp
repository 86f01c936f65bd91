// The anchor of the bilinear full-screen frames: OpenCV's remap of the same 24-bit
// 4096 x 8192 picture to the same 1920 x 1080 view as large_render_bench's frames, in
// the form a user who cares about speed would write: the maps (the exact projection of
// every output pixel) converted beforehand to fixed point with an interpolation table
// (CV_16SC2), then INTER_LINEAR with BORDER_CONSTANT, on one thread and on eight:
//   opencv_remap/1920x1080/24bit/1thread     the remap alone
//   opencv_remap/1920x1080/24bit/8threads
//   opencv_convertmaps/1920x1080/24bit/1thread   the conversion of the maps, which the
//                                                remap rows exclude
// Each remap row also reports the mean difference (in levels of a component) between
// its frame and the renderer's bilinear frame of the view, a check that both draw the
// same view (on a picture of noise any departure of a position shows, so the largest
// difference says little).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <string>

#include "bench/render_setup.h"

namespace {

using namespace zevo;

constexpr int32_t kWidth = 1920, kHeight = 1080;

struct Anchor {
  ComHolder<SourceImage> source;
  cv::Mat picture;       // the source's pixels, not copied
  cv::Mat mapX, mapY;    // the exact source position of every output pixel
  cv::Mat fixedMap, table;  // the converted maps
  cv::Mat ours;          // the renderer's bilinear frame of the view
};

Anchor& anchor() {
  static Anchor a;
  if (a.source) return a;
  a.source = bench::noisePicture(bench::kLargeSourceWidth, 24, bench::kLargeScale);
  int32_t width = 0, height = 0;
  a.source->size(&width, &height);
  a.picture = cv::Mat(height, width, CV_8UC3, a.source->pixels(), static_cast<size_t>(a.source->stride()));
  ComHolder<MemoryBitmap> target(new MemoryBitmap(kWidth, kHeight, 24));
  const ExactProjection exact =
      bench::exactProjectionOf(a.source.get(), target.get(), bench::kLargeScale, bench::kLargeView);
  a.mapX.create(kHeight, kWidth, CV_32FC1);
  a.mapY.create(kHeight, kWidth, CV_32FC1);
  // Rows of the second hemisphere follow the first's in memory.
  const float secondHalf = static_cast<float>(height / 2);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const ExactProjection::Point p = exact.map(x, y);
      a.mapX.at<float>(y, x) = p.x;
      a.mapY.at<float>(y, x) = p.y + (p.side == ExactProjection::Side::Secondary ? secondHalf : 0.0f);
    }
  cv::convertMaps(a.mapX, a.mapY, a.fixedMap, a.table, CV_16SC2);

  ComHolder<AcceleratedWarpRenderer> renderer =
      bench::rendererOf(LoopSet::Avx512, a.source.get(), target.get(), bench::kLargeScale, bench::kLargeView);
  renderer->setSampling(Sampling::Bilinear);
  renderer->render();
  a.ours = cv::Mat(kHeight, kWidth, CV_8UC3, target->pixels(), static_cast<size_t>(target->stride())).clone();
  return a;
}

double meanDifference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat difference;
  cv::absdiff(a, b, difference);
  return cv::mean(difference.reshape(1))[0];
}

void remapFrames(benchmark::State& state, int threads) {
  Anchor& a = anchor();
  cv::setNumThreads(threads);
  cv::Mat frame(kHeight, kWidth, CV_8UC3);
  for (auto _ : state) {
    cv::remap(a.picture, frame, a.fixedMap, a.table, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    benchmark::DoNotOptimize(frame.data);
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = cv::getNumThreads();
  state.counters["mean_difference_to_ours"] = meanDifference(frame, a.ours);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void convertMaps(benchmark::State& state) {
  Anchor& a = anchor();
  cv::setNumThreads(1);
  cv::Mat fixedMap, table;
  for (auto _ : state) {
    cv::convertMaps(a.mapX, a.mapY, fixedMap, table, CV_16SC2);
    benchmark::DoNotOptimize(fixedMap.data);
    benchmark::ClobberMemory();
  }
}

std::string nameOf(const char* what, const char* how) {
  return std::string(what) + "/" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + "/24bit/" + how;
}

}  // namespace

int main(int argc, char** argv) {
  bench::registerFrames(nameOf("opencv_remap", "1thread"), [](benchmark::State& s) { remapFrames(s, 1); });
  bench::registerFrames(nameOf("opencv_remap", "8threads"), [](benchmark::State& s) { remapFrames(s, 8); });
  bench::registerFrames(nameOf("opencv_convertmaps", "1thread"), convertMaps);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
