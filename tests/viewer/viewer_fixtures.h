// Image files for the viewer's tests, made with the project's own writer, and a
// message pump for the test's thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <functional>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "imagefile/image_file_header.h"
#include "imagefile/image_file_writer.h"
#include "imagefile/jpeg_encoder.h"
#include "platform/win32.h"

namespace zevo::testing {

struct PictureOptions {
  int width = 512;  // each hemisphere is width x width
  LensKind kind = LensKind::TwoHemispheres;
  bool progressive = true;
  int32_t logoDelay = 15;
  ViewAngles defaultView{};
  float minimumZoom = 0.0f;
  float maximumZoom = 0.0f;
};

// Blue follows x, green follows y, red is a checkerboard of 16-pixel squares, so that
// every view of it looks different.
inline std::vector<uint8_t> picturePixels(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / width);
      p[1] = static_cast<uint8_t>(y * 255 / height);
      p[2] = ((x / 16 + y / 16) & 1) != 0 ? 230 : 20;
    }
  }
  return pixels;
}

inline ImageFileContents pictureContents(const PictureOptions& options) {
  const bool two = options.kind == LensKind::TwoHemispheres;
  const int width = options.width;
  const int height = two ? width * 2 : width;
  const std::vector<uint8_t> pixels = picturePixels(width, height);
  ImageFileContents contents;
  contents.header.twoHemispheres = two;
  contents.header.mirrored = options.kind == LensKind::MirroredHemisphere;
  contents.header.lensScale = static_cast<float>(width / 2);
  contents.header.defaultView = options.defaultView;
  contents.header.logoDelay = options.logoDelay;
  contents.header.minimumZoom = options.minimumZoom;
  contents.header.maximumZoom = options.maximumZoom;
  contents.jpeg = encodeJpeg(pixels.data(), width, height, width * 3, 3, 85, options.progressive);
  return contents;
}

inline std::vector<uint8_t> pictureFile(const PictureOptions& options = {}) {
  return writeImageFile(pictureContents(options));
}

// A folder of this process's own (tests run in parallel), removed at the end.
class TestFolder {
 public:
  TestFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("zevo-viewer-tests-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string writeTestFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  static TestFolder folder;
  const std::filesystem::path path = folder.path() / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

// A file that arrives bit by bit, as from a slow download: `initial` bytes at once,
// then `chunk` bytes every `intervalMs` until `limit` bytes are there.
class GrowingFile {
 public:
  GrowingFile(const std::string& name, std::vector<uint8_t> bytes, size_t initial, size_t chunk, int intervalMs,
              size_t limit)
      : bytes_(std::move(bytes)) {
    limit = std::min(limit, bytes_.size());
    std::vector<uint8_t> start(bytes_);
    start.resize(std::min(initial, limit));
    path_ = writeTestFile(name, start);
    writer_ = std::thread([this, initial, chunk, intervalMs, limit] {
      size_t written = std::min(initial, limit);
      while (!stop_ && written < limit) {
        Sleep(static_cast<DWORD>(intervalMs));
        const size_t n = std::min(chunk, limit - written);
        std::ofstream out(path_, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(bytes_.data() + written), static_cast<std::streamsize>(n));
        out.flush();
        written += n;
        written_ = written;
      }
      finished_ = true;
    });
  }
  ~GrowingFile() {
    stop_ = true;
    writer_.join();
  }
  const std::string& path() const { return path_; }
  bool finished() const { return finished_; }
  size_t written() const { return written_; }

 private:
  std::vector<uint8_t> bytes_;
  std::string path_;
  std::thread writer_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::atomic<size_t> written_{0};
};

// Dispatches the thread's messages until `done` holds or `timeoutMs` passed; returns
// `done()`. A WM_QUIT is remembered in `quit` when given.
inline bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs, bool* quit = nullptr) {
  const DWORD start = GetTickCount();
  MSG msg;
  while (!done()) {
    if (GetTickCount() - start > timeoutMs) return done();
    bool any = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      if (msg.message == WM_QUIT) {
        if (quit != nullptr) *quit = true;
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (!any) Sleep(2);
  }
  return true;
}

inline void pumpFor(DWORD ms) {
  pumpUntil([] { return false; }, ms);
}

}  // namespace zevo::testing
