#include "foundation/input_file.h"

#include <fstream>

namespace zevo {

InputFileResult readInputFile(const std::string& path, std::vector<uint8_t>& bytes, size_t largest) {
  bytes.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return InputFileResult::CannotOpen;
  constexpr size_t kChunk = size_t{1} << 20;
  for (;;) {
    const size_t at = bytes.size();
    bytes.resize(at + kChunk);
    in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(kChunk));
    bytes.resize(at + static_cast<size_t>(in.gcount()));
    if (in.bad()) break;
    if (bytes.size() > largest) {
      bytes.clear();
      bytes.shrink_to_fit();
      return InputFileResult::TooLarge;
    }
    if (in.eof()) return InputFileResult::Read;
  }
  bytes.clear();
  return InputFileResult::CannotRead;
}

std::string inputFileMessage(InputFileResult result, size_t largest) {
  switch (result) {
    case InputFileResult::Read: return "read";
    case InputFileResult::CannotOpen: return "cannot open the file";
    case InputFileResult::CannotRead: return "cannot read the file";
    case InputFileResult::TooLarge: break;
  }
  return "is larger than " + std::to_string(largest >> 20) + " MB, the most an input file may hold";
}

}  // namespace zevo
