// Bringing a newly allocated block of pixels into memory on helper threads while the
// decode absorbs its first scan. A fresh block's pages are otherwise taken in one at a
// time by the first pass of rows, on the decoding thread, at a cost close to that of
// the pass itself; several threads take them in together. The contents are left as
// they are: every page gets an atomic OR of zero into one byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace zevo {

class PageTouch {
 public:
  PageTouch() = default;
  ~PageTouch() { wait(); }
  PageTouch(const PageTouch&) = delete;
  PageTouch& operator=(const PageTouch&) = delete;

  // Starts touching [block, block + bytes) on up to four helpers; a block under 1 MB is
  // left to the pass. Without threads (none could start), does nothing.
  void start(uint8_t* block, size_t bytes);
  // Returns once every helper has ended; call it before anything writes the block.
  void wait();

 private:
  std::vector<std::thread> helpers_;
};

}  // namespace zevo
