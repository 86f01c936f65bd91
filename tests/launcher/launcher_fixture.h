// Helpers of the launcher tests: a scratch folder with its own temporary directory, a
// small picture made by our writer, packed launchers, and programs run with a chosen
// environment.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "imagefile/image_file_writer.h"
#include "imagefile/jpeg_encoder.h"
#include "platform/win32.h"

namespace zevo::test {

inline std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

inline std::string fileText(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = fileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// A 64 x 128 two-hemisphere picture: a gradient, so that its bytes are not trivial.
inline std::vector<uint8_t> smallPicture() {
  const int width = 64, height = 128;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(x * 4);
      p[1] = static_cast<uint8_t>(y * 2);
      p[2] = static_cast<uint8_t>((x + y) * 3);
    }
  }
  ImageFileContents contents;
  contents.header.lensScale = 31.0f;
  contents.jpeg = encodeJpeg(pixels.data(), width, height, width * 3, 3, 85, false);
  return writeImageFile(contents);
}

// A fresh folder per test, holding "tmp" (the temporary directory of the programs the
// test runs) and "out" (where the stub viewer reports).
class LauncherScratch {
 public:
  LauncherScratch() {
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    root_ = std::filesystem::temp_directory_path() /
            ("zevo-launcher-test-" + std::to_string(seed()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(root_ / "tmp");
    std::filesystem::create_directories(root_ / "out");
  }
  ~LauncherScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  LauncherScratch(const LauncherScratch&) = delete;
  LauncherScratch& operator=(const LauncherScratch&) = delete;

  std::filesystem::path path(const std::string& name) const { return root_ / name; }
  std::filesystem::path tmp() const { return root_ / "tmp"; }
  std::filesystem::path out() const { return root_ / "out"; }

  // Names in the temporary directory (every file there was made by the run).
  std::vector<std::string> leftInTmp() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp())) names.push_back(entry.path().filename().string());
    return names;
  }

 private:
  std::filesystem::path root_;
};

// An environment block with TMPDIR (unless `extra` sets it) and ZEVO_STUB_OUT of the
// scratch folder, the variables a program and the sanitizers need from ours, and `extra`
// ("NAME=value").
inline std::vector<char> environmentFor(const LauncherScratch& scratch, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> entries = {"ZEVO_STUB_OUT=" + scratch.out().string()};
  bool ownTmp = false;
  for (const std::string& entry : extra) ownTmp = ownTmp || entry.rfind("TMPDIR=", 0) == 0;
  if (!ownTmp) entries.push_back("TMPDIR=" + scratch.tmp().string());
  for (const char* name : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "DISPLAY", "XAUTHORITY",
                           "LD_LIBRARY_PATH"}) {
    if (const char* value = std::getenv(name)) entries.push_back(std::string(name) + "=" + value);
  }
  entries.insert(entries.end(), extra.begin(), extra.end());
  std::vector<char> block;
  for (const std::string& entry : entries) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back('\0');
  }
  block.push_back('\0');
  return block;
}

inline constexpr DWORD kNotStarted = 0xFFFF0000u;

// Starts `program` with `commandLine` (its quoted path first) and the environment, waits
// for it and returns its exit code, or kNotStarted.
inline DWORD runProgram(const std::string& program, std::string commandLine, std::vector<char> environment) {
  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                      environment.data(), nullptr, &startup, &info))
    return kNotStarted;
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = kNotStarted;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return code;
}

// runProgram with the program's standard error written to `errors`.
inline DWORD runProgramWithErrors(const std::string& program, std::string commandLine, std::vector<char> environment,
                                  const std::filesystem::path& errors) {
  SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE file = CreateFileA(errors.string().c_str(), GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return kNotStarted;
  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = file;
  PROCESS_INFORMATION info{};
  DWORD code = kNotStarted;
  if (CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                     environment.data(), nullptr, &startup, &info)) {
    WaitForSingleObject(info.hProcess, INFINITE);
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  CloseHandle(file);
  return code;
}

// The launcher's -1 as its parent sees it.
inline bool isMinusOne(DWORD code) { return code == 255u || code == 0xFFFFFFFFu; }

}  // namespace zevo::test
