// Running the tools on a file as a person would, for the hostile-file tables: a verb of
// zvo in-process, the viewer on the headless backend, what each shows in the tables'
// words, and the resident memory a run costs.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/verb_run.h"
#include "tests/support/viewer_session.h"

namespace zevo::testing {

// What a tool shows a person, in the table's words: "ok", the code of its one line
// ("0x80004005") or, when it has none, "says: " and its words, "ends early" for the
// decode verbs' report of a file that stopped, and
// for the viewer also "waits" (no line, the window stays, decoding goes on waiting).
inline std::string verbOutcome(const VerbRun& r, const std::string& path) {
  if (r.status == 0) return r.err.empty() ? "ok" : "ok, but printed: " + r.err;
  const std::string prefix = path + ": ";
  if (r.err.rfind(prefix, 0) != 0 || r.err.find('\n') != r.err.size() - 1) return "bad message: " + r.err;
  if (r.err.find("picture data ends early") != std::string::npos) return "ends early";
  const size_t open = r.err.rfind("(0x");
  // A photograph the viewer cannot convert is refused in words alone.
  if (open == std::string::npos) return "says: " + r.err.substr(prefix.size(), r.err.size() - prefix.size() - 1);
  return r.err.substr(open + 1, 10);
}

inline std::string messageOf(const VerbRun& r) {
  std::string m = r.err;
  while (!m.empty() && m.back() == '\n') m.pop_back();
  const size_t colon = m.find(": ");
  return colon == std::string::npos ? m : m.substr(colon + 2);
}

// A test with the viewer prepared and a scratch folder of its own.
template <typename Param>
class ToolTest : public ::testing::TestWithParam<Param> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(prepareViewer()); }
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("zevo-hostile-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

// The viewer's outcome once it failed or loaded, or `waitMs` passed.
inline std::string viewerOutcome(const std::string& path, DWORD waitMs = 1000) {
  ::testing::internal::CaptureStderr();
  std::string outcome;
  {
    ViewerSession viewer(viewerLine(path));
    if (viewer.app() == nullptr) {
      ::testing::internal::GetCapturedStderr();
      return "no window";
    }
    pumpUntil([&] { return viewer.app()->failureReported() || viewer.has(S_LOAD_COMPLETE); }, waitMs);
    const bool complete = viewer.has(S_LOAD_COMPLETE);
    // A payload of many scans queues a render after each pass.
    if (complete) pumpUntil([&] { return viewer.renders() > 0; }, 1000);
    pumpFor(60);
    // The window stays and takes input whatever happened.
    headless::key(viewer.window(), VK_LEFT, true);
    headless::key(viewer.window(), VK_LEFT, false);
    pumpFor(30);
    if (!IsWindow(viewer.window())) outcome = "window gone";
    else if (complete && viewer.renders() > 0) outcome = "shows";
    else if (complete && !viewer.app()->failureReported()) outcome = "loads, nothing drawn";
    else if (!complete && !viewer.app()->failureReported()) outcome = "waits";
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (!outcome.empty()) return err.empty() ? outcome : outcome + ", printed: " + err;
  VerbRun r{1, "", err};
  return verbOutcome(r, path);
}

// The resident size of this process now and at its peak since the last reset, in kB,
// as the kernel counts them.
inline size_t statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stoul(line.substr(std::strlen(field)));
  ADD_FAILURE() << "no " << field << " in /proc/self/status";
  return 0;
}

// Under the address sanitizer a freed block waits in the sanitizer's quarantine (256 MB
// by default) before its memory is used again, so a run's peak may exceed what the
// program itself holds at any moment by that much.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t kAllocatorSlackKb = size_t{256} << 10;
#else
inline constexpr size_t kAllocatorSlackKb = 0;
#endif

// Runs `work` and returns how far above the resident size at its start the peak went.
inline size_t peakGrowthKb(const std::function<void()>& work) {
  std::ofstream("/proc/self/clear_refs") << "5";
  const size_t before = statusKb("VmRSS:");
  work();
  const size_t peak = statusKb("VmHWM:");
  return peak > before ? peak - before : 0;
}

}  // namespace zevo::testing
