// The SZDD expander on raw bytes: whatever the data, expansion stops at the announced
// length, and a sound file expands to exactly that many bytes.
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/lz/szdd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zevo::lz;
  // Keep the announced length within what the fuzzer's memory limit allows: the header
  // may announce up to 4 GiB, which a damaged file never delivers.
  if (size >= kSzddHeaderSize) {
    const uint32_t announced = data[10] | data[11] << 8 | data[12] << 16 | static_cast<uint32_t>(data[13]) << 24;
    if (announced > (64u << 20)) return 0;
  }
  const std::vector<uint8_t> file(data, data + size);
  std::vector<uint8_t> out;
  const bool ok = expandFile(file, out);
  SzddHeader header;
  const HeaderKind kind = readSzddHeader(data, size, header);
  if (ok && kind == HeaderKind::Szdd && out.size() != header.length) std::abort();
  if (ok && kind == HeaderKind::Plain && out != file) std::abort();
  if (kind == HeaderKind::Szdd && out.size() > header.length) std::abort();
  return 0;
}
