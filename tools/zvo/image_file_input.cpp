/*
 * Reads a finished image file into memory and finds and deciphers its payload. loadImageFile
 * parses the header from the stream, then rewinds and reads every byte, and works out the
 * payload's offset from the lengths in the header. decipheredPayload works on that result alone,
 * so it needs a LoadedImageFile from a successful load.
 */
#include "tools/zvo/image_file_input.h"

#include <cstdio>

#include "foundation/file_stream.h"
#include "imagefile/des_cipher.h"
#include "imagefile/payload_key.h"
#include "tools/zvo/cli.h"

namespace zvo {

namespace {

// The tool reads finished files: data that is not there will not come, so the first
// wait ends the read, without a pause.
class NoWaitObserver final : public zevo::ComponentBase, public zevo::LoadObserver, public zevo::DataWait {
 public:
  ZEVO_COMPONENT_UNKNOWN
  zevo::HResult queryContinue() override { return S_OK; }
  zevo::HResult reportProgress(int32_t) override { return S_OK; }
  zevo::HResult waitForData() override {
    // Remembers that the abort came from missing data, which lets loadImageFile report a short
    // file instead of a bare abort code.
    endedEarly_ = true;
    return zevo::E_LOAD_ABORTED;
  }
  bool endedEarly() const { return endedEarly_; }

 protected:
  zevo::HResult queryChain(const zevo::InterfaceId& id, void** out) override {
    if (id == zevo::LoadObserver::iid) return handOut(static_cast<zevo::LoadObserver*>(this), out);
    if (id == zevo::DataWait::iid) return handOut(static_cast<zevo::DataWait*>(this), out);
    return ComponentBase::queryChain(id, out);
  }

 private:
  bool endedEarly_ = false;
};

std::vector<WCHAR> widePath(const std::string& path) {
  // The length -1 makes the count include the terminator. If the conversion fails, n is 0 and the
  // result is a single zero, an empty name for open() to deal with.
  const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  std::vector<WCHAR> wide(static_cast<size_t>(n > 0 ? n : 1), 0);
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
  return wide;
}

}  // namespace

zevo::HResult loadImageFile(const std::string& path, LoadedImageFile& out, std::string& reason) {
  using namespace zevo;
  auto* file = new FileStream();
  ComHolder<ByteStream> stream(file);
  HResult hr = file->open(widePath(path).data());
  if (hr < 0) {
    reason = hr == E_PATH_TOO_LONG ? resultMessage(hr) : "cannot open the file";
    return hr;
  }
  auto* observer = new NoWaitObserver();
  ComHolder<LoadObserver> observerHolder(observer);
  hr = out.header.readFrom(stream.get(), observer);
  // The abort code is only this observer's way of stopping the parser, so it is replaced with a
  // file failure before it reaches the caller.
  if (hr == E_LOAD_ABORTED && observer->endedEarly()) {
    reason = "file ends inside the header";
    return E_FILE_FAILURE;
  }
  if (hr < 0) {
    reason = resultMessage(hr);
    return hr;
  }
  try {
    // Must be taken before the seek: the position after parsing is the header's length.
    out.headerLength = static_cast<int32_t>(stream->position());
    const uint32_t size = stream->size();
    out.bytes.resize(size);
    stream->seek(0, SeekFromStart);
    if (size > 0) stream->read(out.bytes.data(), size);
  } catch (const CFileException&) {
    reason = resultMessage(E_FILE_FAILURE);
    return E_FILE_FAILURE;
  }
  const ImageFileHeader& h = out.header;
  // The loader reads the palette (at most 256 entries) and skips the sections.
  if (static_cast<uint32_t>(h.paletteCount) > 256) {
    reason = "more than 256 palette entries";
    return E_UNEXPECTED;
  }
  // Each palette entry takes 4 bytes: a header of 100 bytes with 256 entries and empty sections
  // puts the payload at 100 + 1024 = 1124.
  out.payloadOffset = static_cast<uint64_t>(out.headerLength) + 4u * static_cast<uint64_t>(h.paletteCount) +
                      static_cast<uint64_t>(h.extraLength1) + static_cast<uint64_t>(h.extraLength2) +
                      static_cast<uint64_t>(h.extraLength3);
  // Keeps the unsigned subtraction in payloadBytes() from wrapping below 0. An offset equal to the
  // size passes and gives an empty payload.
  if (out.payloadOffset > out.bytes.size()) {
    reason = "file ends before the payload";
    return E_FILE_FAILURE;
  }
  return S_OK;
}

// Only whole 8-byte cipher blocks are copied: with 1003 bytes left in the file, 1000 are
// deciphered and the last 3 ignored.
std::vector<uint8_t> decipheredPayload(const LoadedImageFile& file) {
  std::vector<uint8_t> payload(file.bytes.begin() + static_cast<long>(file.payloadOffset),
                               file.bytes.begin() + static_cast<long>(file.payloadOffset + file.payloadBytes()));
  zevo::DesCipher cipher;
  cipher.setKey(zevo::kPayloadKeyLow, zevo::kPayloadKeyHigh);
  cipher.decipherBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
  // Drop the zeros after the last end marker, and only those.
  size_t end = payload.size();
  while (end > 0 && payload[end - 1] == 0) --end;
  // FF D9 is the JPEG end marker. A payload ending FF D9 00 00 00 loses three bytes; if something
  // else comes before the zeros, nothing is removed, since they may be picture data.
  if (end >= 2 && payload[end - 2] == 0xFF && payload[end - 1] == 0xD9) payload.resize(end);
  return payload;
}

int reportFailure(const std::string& file, const std::string& reason, zevo::HResult code) {
  std::fprintf(stderr, "%s: %s (%s)\n", file.c_str(), reason.c_str(), zevo::resultHex(code).c_str());
  return kExitFailure;
}

}  // namespace zvo
