// Bringing a block's pages in on helper threads leaves every byte as it was, wherever
// the block starts and however its size splits among the helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imagefile/page_touch.h"

namespace zevo {
namespace {

TEST(PageTouch, LeavesTheContentsAsTheyWere) {
  struct Case {
    size_t offset;  // from a page boundary, roughly
    size_t bytes;
  };
  for (const Case& c : {Case{0, 20u << 20}, Case{3, (9u << 20) + 5}, Case{100, 1u << 20}, Case{7, (1u << 20) - 1}}) {
    std::vector<uint8_t> block(c.offset + c.bytes);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 13 + (i >> 12));
    const std::vector<uint8_t> before = block;
    PageTouch touch;
    touch.start(block.data() + c.offset, c.bytes);
    touch.wait();
    EXPECT_EQ(block, before) << c.bytes << " bytes at " << c.offset;
  }
}

}  // namespace
}  // namespace zevo
