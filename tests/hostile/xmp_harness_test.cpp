// The metadata fuzz target's own checks hold for what the reader may lawfully return: a
// packet deflated in a PNG inflates to more bytes than the file has (the target aborted
// on every such file).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "fuzz/fuzz_support.h"

namespace {

TEST(XmpFuzzTarget, TakesAPacketInflatedBeyondTheFileSize) {
  const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>" + std::string(9000, ' ') + "</x:xmpmeta>";
  uLongf length = compressBound(static_cast<uLong>(packet.size()));
  std::vector<uint8_t> deflated(length);
  ASSERT_EQ(compress(deflated.data(), &length, reinterpret_cast<const Bytef*>(packet.data()),
                     static_cast<uLong>(packet.size())),
            Z_OK);
  deflated.resize(length);
  std::vector<uint8_t> chunk{'X', 'M', 'L', ':', 'c', 'o', 'm', '.', 'a', 'd', 'o', 'b', 'e', '.', 'x', 'm', 'p', 0, 1, 0, 0, 0};
  chunk.insert(chunk.end(), deflated.begin(), deflated.end());
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(chunk.size() >> shift));
  png.insert(png.end(), {'i', 'T', 'X', 't'});
  png.insert(png.end(), chunk.begin(), chunk.end());
  png.insert(png.end(), 4, 0);
  ASSERT_LT(png.size(), packet.size());
  EXPECT_EQ(LLVMFuzzerTestOneInput(png.data(), png.size()), 0);
}

}  // namespace
