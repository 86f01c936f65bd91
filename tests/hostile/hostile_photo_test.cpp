// The hostile photographs: for each kind of damage or excess, what `zvo make` and the
// viewer do with a JPEG or PNG opened as it is. Both end with the same one line (or
// make the picture and show it), within bounded time and memory, never waiting on a
// photo of a few hundred bytes for minutes.
//
// Set ZEVO_HOSTILE_TABLE=1 to print each row with the time and the peak resident
// growth of each program's run.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "tests/hostile/hostile_files.h"
#include "tests/hostile/tool_runs.h"

namespace zevo {
namespace {

using namespace testing;

struct HostilePhoto {
  const char* name;
  std::function<Bytes()> bytes;
  const char* make;    // "ok" or "says: " and the line's reason
  const char* viewer;  // "shows", the same line as make's, or "waits" for a photo not yet whole
  DWORD viewerWaitMs = 120000;  // how long the viewer is given (the sanitizer build on a busy machine is slow)
};

const HostilePhoto kPhotos[] = {
#include "tests/hostile/hostile_photo_table.inc"
};

using HostilePhotoFile = ToolTest<HostilePhoto>;

// No photo costs a program more than libjpeg's memory, the decoded pixels (bounded by
// the same figure) and the largest picture a photo becomes.
constexpr size_t kMostPeakKb =
    static_cast<size_t>((2 * jpegMemoryLimit(kLargestPictureWidth, kLargestPictureHeight) +
                         int64_t{kLargestPictureWidth} * kLargestPictureHeight * 3) >> 10);

struct TimedRun {
  std::string outcome;
  size_t peakKb = 0;
  double ms = 0;
};

TimedRun timed(const std::function<std::string()>& run) {
  TimedRun r;
  const auto start = std::chrono::steady_clock::now();
  r.peakKb = peakGrowthKb([&] { r.outcome = run(); });
  r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return r;
}

TEST_P(HostilePhotoFile, MakeAndTheViewerEndWithTheSameLineOrShowThePhoto) {
  const HostilePhoto& c = GetParam();
  const std::string path = (folder_ / "hostile-photo").string(), out = (folder_ / "out.zvo").string();
  {
    const Bytes bytes = c.bytes();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  const TimedRun make = timed([&] { return verbOutcome(runVerb("make", {path, "-o", out}), path); });
  const TimedRun viewer = timed([&] { return viewerOutcome(path, c.viewerWaitMs); });
  EXPECT_EQ(make.outcome, c.make) << c.name;
  EXPECT_EQ(viewer.outcome, c.viewer) << c.name;
  EXPECT_LE(make.peakKb, kMostPeakKb + kAllocatorSlackKb) << c.name << ": zvo make";
  EXPECT_LE(viewer.peakKb, kMostPeakKb + kAllocatorSlackKb) << c.name << ": the viewer";
  if (make.outcome == "ok") {
    // The file made holds finite angles and zooms only (lens orientation, default view).
    std::ifstream in(out, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), field::kViewZoom + 4) << c.name;
    for (size_t at = field::kLensPan; at <= field::kViewZoom; at += 4) {
      float value = 0;
      std::memcpy(&value, &file[at], 4);
      EXPECT_TRUE(std::isfinite(value)) << c.name << ": header field at " << at << " is " << value;
    }
  } else {
    if (viewer.outcome != "waits") {
      EXPECT_EQ(viewer.outcome, make.outcome) << c.name << ": make and the viewer give different reasons";
    }
    EXPECT_FALSE(std::filesystem::exists(out)) << c.name << ": a failed make left its output";
  }
  if (std::getenv("ZEVO_HOSTILE_TABLE") != nullptr)
    std::printf("| %s | %s | %.0f ms, %zu kB | %s | %.0f ms, %zu kB |\n", c.name, make.outcome.c_str(), make.ms,
                make.peakKb, viewer.outcome.c_str(), viewer.ms, viewer.peakKb);
}

// Closing the window while a photo decodes ends the load at once: the decode asks
// whether to go on between its scans and its rows, and the decode of the picture of the
// photo's own resolution beside it stops too. The photo takes seconds to open whole.
using PhotoStop = ToolTest<int>;

TEST_P(PhotoStop, ClosingTheWindowEndsTheDecodeAtOnce) {
  const std::string path = (folder_ / "slow-photo").string();
  {
    const Bytes bytes = repeatedScanJpeg(1000, 64, 32, 8192, 4096);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  ::testing::internal::CaptureStderr();
  double closeMs = 0;
  {
    ViewerSession viewer(viewerLine(path));
    ASSERT_NE(viewer.app(), nullptr);
    pumpFor(static_cast<DWORD>(GetParam()));
    ASSERT_FALSE(viewer.has(S_LOAD_COMPLETE));
    // As the program ends: the window closes, then the application shuts down.
    const auto start = std::chrono::steady_clock::now();
    headless::close(viewer.window());
    pumpUntil([&] { return !IsWindow(viewer.window()); }, 5000);
    viewer.close();
    closeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  ::testing::internal::GetCapturedStderr();
  if (std::getenv("ZEVO_HOSTILE_TABLE") != nullptr) std::printf("| closed after %d ms | %.0f ms to end |\n", GetParam(), closeMs);
  EXPECT_LT(closeMs, 1000.0) << "the load went on after the window closed";
}

// Early in the decode of the first sight, then later, while the full decode runs beside.
INSTANTIATE_TEST_SUITE_P(Moments, PhotoStop, ::testing::Values(100, 1500));

std::string caseName(const ::testing::TestParamInfo<HostilePhoto>& info) {
  std::string name;
  for (const char* p = info.param.name; *p != 0; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, HostilePhotoFile, ::testing::ValuesIn(kPhotos), caseName);

}  // namespace
}  // namespace zevo
