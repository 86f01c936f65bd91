// A decoder can be given a converter for files that are photographs rather than image
// files: the worker looks at a file's first bytes, and when they are an image file's
// magic ("sb") it loads the file as always; when the converter recognises them, the
// worker reads the whole file, has it converted in memory into the bytes of an image
// file, and loads those through the same stages and progress reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/result_codes.h"

namespace zevo {

// The first bytes a decoder shows a converter (fewer when the file is shorter).
inline constexpr size_t kPhotoSignatureBytes = 8;

class PhotoConverter {
 public:
  virtual ~PhotoConverter() = default;
  // True when `first` (the file's first bytes) begins a photograph this converter reads.
  virtual bool recognises(const uint8_t* first, size_t size) const = 0;
  // Converts the whole photograph into an image file's bytes, on the worker thread.
  // `keepGoing` is asked between the steps; once it answers false the conversion
  // ends with E_LOAD_ABORTED. Any failure code ends the load with that code.
  virtual HResult convert(std::vector<uint8_t> photo, std::vector<uint8_t>& imageFile,
                          const std::function<bool()>& keepGoing) = 0;
};

}  // namespace zevo
