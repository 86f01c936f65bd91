// Reading a whole input file into memory with a bound, so that an endless or huge input
// (a device such as /dev/zero, a FIFO, a file of gigabytes) cannot use up the memory.
// A regular file larger than the bound is refused from its size; one that is not
// regular is read up to the bound.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zevo {

// The largest input file the tools read: 256 MB, far beyond any photograph they convert
// (a 16384 x 8192 panorama is a few tens of MB).
inline constexpr size_t kLargestInputFile = size_t{256} << 20;

enum class InputFileResult { Read, CannotOpen, CannotRead, TooLarge, NoMemory };

// All of `path` into `bytes` (emptied on failure); TooLarge for more than `largest`
// bytes, NoMemory when the bytes cannot be held.
InputFileResult readInputFile(const std::string& path, std::vector<uint8_t>& bytes,
                              size_t largest = kLargestInputFile);

// The words for a failure: "cannot open the file", "cannot read the file", "is larger
// than 256 MB, the most an input file may hold".
std::string inputFileMessage(InputFileResult result, size_t largest = kLargestInputFile);

}  // namespace zevo
