// Helpers shared by the fuzz targets: a stream over the input bytes and an observer that
// gives up as soon as a load would wait for bytes that will never come (a fuzz input is
// always a complete file), so that no input costs a pause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/component.h"
#include "foundation/memory_buffer.h"
#include "foundation/memory_stream.h"
#include "foundation/stream.h"
#include "imagefile/image_file_header.h"
#include "imagefile/progress_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace zevo::fuzz {

// A memory stream that holds `size` bytes of `data` (and nothing, for size 0).
inline ComHolder<ByteStream> streamOf(const uint8_t* data, size_t size) {
  ComHolder<ByteStream> stream(static_cast<ByteStream*>(new MemoryStream()));
  if (size == 0) return stream;
  ComHolder<MemoryBlock> block(static_cast<MemoryBlock*>(new MemoryBuffer()));
  ComHolder<MemoryBlockAlloc> allocator = queryOrThrow<MemoryBlockAlloc>(block.get());
  if (allocator->allocate(static_cast<uint32_t>(size)) < 0) throw CMemoryException();
  std::memcpy(block->data(), data, size);
  queryOrThrow<StreamAppend>(stream.get())->append(block.get());
  return stream;
}

// The header length field of a file (-1 when the file is shorter than 8 bytes).
inline int32_t headerLength(const std::vector<uint8_t>& file) {
  return file.size() < 8 ? -1 : static_cast<int16_t>(file[2] | file[3] << 8);
}

// Fills the header checksum again for the header length the file states, so that
// mutations reach past the checksum test.
inline void fillChecksum(std::vector<uint8_t>& file) {
  const int32_t length = headerLength(file);
  if (length <= 8 || static_cast<size_t>(length) > file.size()) return;
  const uint16_t sum = headerChecksum(file.data() + 8, static_cast<size_t>(length) - 8);
  file[4] = static_cast<uint8_t>(sum);
  file[5] = static_cast<uint8_t>(sum >> 8);
  file[6] = file[7] = 0;
}

// Stops a load as soon as it would wait, without pausing: a fuzz input is a complete
// stream, so data that is not there will never come.
class StallObserver final : public ComponentBase, public LoadObserver, public DataWait {
 public:
  ZEVO_COMPONENT_UNKNOWN

  StallObserver() = default;

  HResult queryContinue() override { return S_OK; }
  HResult reportProgress(int32_t code) override {
    if (code >= kProgressHeader && code <= kProgressPayload) lastStage_ = code;
    return S_OK;
  }
  HResult waitForData() override { return E_LOAD_ABORTED; }

  // The last load stage announced (kProgressHeader ... kProgressPayload), 0 before any.
  int32_t lastStage() const { return lastStage_; }

 protected:
  ~StallObserver() override = default;
  HResult queryChain(const InterfaceId& id, void** out) override {
    if (id == LoadObserver::iid) return handOut(static_cast<LoadObserver*>(this), out);
    if (id == DataWait::iid) return handOut(static_cast<DataWait*>(this), out);
    return ComponentBase::queryChain(id, out);
  }

 private:
  int32_t lastStage_ = 0;
};

}  // namespace zevo::fuzz
