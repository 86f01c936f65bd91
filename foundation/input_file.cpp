#include "foundation/input_file.h"

#include <filesystem>
#include <fstream>
#include <new>

namespace zevo {

namespace {

constexpr size_t kChunk = size_t{1} << 20;

// A stream whose length is not known up front (a device, a FIFO): read in chunks, so
// that growing never needs room for twice the bytes, and given up past the bound.
InputFileResult readUnknownLength(std::ifstream& in, std::vector<uint8_t>& bytes, size_t largest) {
  std::vector<std::vector<uint8_t>> chunks;
  size_t total = 0;
  for (;;) {
    std::vector<uint8_t> chunk(kChunk);
    in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(kChunk));
    chunk.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) return InputFileResult::CannotRead;
    total += chunk.size();
    if (total > largest) return InputFileResult::TooLarge;
    chunks.push_back(std::move(chunk));
    if (in.eof()) break;
  }
  bytes.reserve(total);
  for (const std::vector<uint8_t>& chunk : chunks) bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  return InputFileResult::Read;
}

}  // namespace

InputFileResult readInputFile(const std::string& path, std::vector<uint8_t>& bytes, size_t largest) {
  bytes.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return InputFileResult::CannotOpen;
  try {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
      const InputFileResult result = readUnknownLength(in, bytes, largest);
      if (result != InputFileResult::Read) bytes.clear();
      return result;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return InputFileResult::CannotRead;
    if (size > largest) return InputFileResult::TooLarge;
    bytes.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // A file that grew meanwhile is read as it was when its size was taken.
    if (in.bad() || static_cast<std::uintmax_t>(in.gcount()) != size) {
      bytes.clear();
      return InputFileResult::CannotRead;
    }
    return InputFileResult::Read;
  } catch (const std::bad_alloc&) {
    bytes.clear();
    return InputFileResult::NoMemory;
  }
}

std::string inputFileMessage(InputFileResult result, size_t largest) {
  switch (result) {
    case InputFileResult::Read: return "read";
    case InputFileResult::CannotOpen: return "cannot open the file";
    case InputFileResult::CannotRead: return "cannot read the file";
    case InputFileResult::NoMemory: return "cannot be held in memory";
    case InputFileResult::TooLarge: break;
  }
  return "is larger than " + std::to_string(largest >> 20) + " MB, the most an input file may hold";
}

}  // namespace zevo
