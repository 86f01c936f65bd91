// Test helper: a file in the temporary folder with a name no other test run uses,
// deleted when the helper goes away.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace zevo::testing {

// Holds only a path: the constructor creates nothing on disk, so the file exists once write or
// append has run.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& stem) {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            (stem + "-" + std::to_string(random()) + "-" + std::to_string(random()));
  }
  ~ScratchFile() {
    // The error_code overload reports failure instead of throwing, which a destructor must not do;
    // a file that was never written is no error.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  // With two owners of one path, the first to be destroyed would delete the file under the other.
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string string() const { return path_.string(); }
  // The path as UTF-16 for FileOpen::open.
  std::u16string wide() const { return path_.u16string(); }

  void write(const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void append(const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> read() const {
    // Stream buffer iterators take each byte as it is, whitespace included. A file that cannot be
    // opened gives an empty vector.
    std::ifstream in(path_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path path_;
};

// Values wrap after 255: countingBytes(3, 254) gives 254, 255, 0.
inline std::vector<uint8_t> countingBytes(size_t n, uint8_t first = 0) {
  std::vector<uint8_t> bytes(n);
  for (size_t k = 0; k < n; ++k) bytes[k] = static_cast<uint8_t>(first + k);
  return bytes;
}

}  // namespace zevo::testing
