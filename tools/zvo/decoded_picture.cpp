#include "tools/zvo/decoded_picture.h"

#include <atomic>
#include <cstdio>

#include "foundation/atomic_file.h"
#include "foundation/file_stream.h"
#include "foundation/result_codes.h"
#include "imagefile/image_file_writer.h"
#include "platform/win32.h"
#include "tools/zvo/cli.h"
#include "picture/png_encoder.h"

namespace zvo {

namespace {

using zevo::ComHolder;
using zevo::HResult;

// Prints the codes when asked, and stops a load that waits for data which does not
// come: the decoder is waiting when a question follows the previous one after a pause
// (its 10 ms sleep), and the load is stopped once it has waited that way, without the
// file growing, for `waitMs`. While the decoder works it asks after every row, with no
// pause, so a long decode is never taken for a stall.
class StallWatch final : public zevo::ComponentBase, public zevo::LoadObserver {
 public:
  ZEVO_COMPONENT_UNKNOWN

  StallWatch(zevo::ByteStream* stream, DWORD waitMs, bool trace) : stream_(stream), waitMs_(waitMs), trace_(trace) {
    lastQuery_ = lastActivity_ = GetTickCount();
    lastSize_ = stream_->size();
  }

  HResult queryContinue() override {
    const DWORD now = GetTickCount();
    const uint32_t size = stream_->size();
    const bool afterPause = now - lastQuery_ >= kPauseMs;
    lastQuery_ = now;
    if (size != lastSize_ || !afterPause) {
      lastSize_ = size;
      lastActivity_ = now;
      return S_OK;
    }
    if (now - lastActivity_ >= waitMs_) {
      stalled_.store(true);
      return zevo::E_LOAD_ABORTED;
    }
    return S_OK;
  }

  HResult reportProgress(int32_t code) override {
    lastActivity_ = GetTickCount();
    if (trace_) {
      std::printf("%s\n", zevo::resultHex(code).c_str());
      std::fflush(stdout);
    }
    return S_OK;
  }

  bool stalled() const { return stalled_.load(); }

 protected:
  ~StallWatch() override = default;
  HResult queryChain(const zevo::InterfaceId& id, void** out) override {
    if (id == zevo::LoadObserver::iid) return handOut(static_cast<zevo::LoadObserver*>(this), out);
    return ComponentBase::queryChain(id, out);
  }

 private:
  static constexpr DWORD kPauseMs = 8;
  ComHolder<zevo::ByteStream> stream_;
  const DWORD waitMs_;
  const bool trace_;
  // Used on the worker thread only (the questions and reports come from there).
  DWORD lastQuery_;
  DWORD lastActivity_;
  uint32_t lastSize_;
  std::atomic<bool> stalled_{false};
};

}  // namespace

int loadPicture(const std::string& path, uint32_t depth, uint32_t waitMs, bool trace, LoadedPicture& out) {
  std::vector<WCHAR> widePath(path.size() + 1);
  if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath.data(), static_cast<int>(widePath.size())) == 0)
    return reportFailure(path, "the name cannot be converted");
  ComHolder<zevo::ByteStream> stream(static_cast<zevo::ByteStream*>(new zevo::FileStream()));
  const HResult opened = zevo::queryOrThrow<zevo::FileOpen>(stream.get())->open(widePath.data());
  if (opened < 0) return reportFailure(path, opened);

  ComHolder<StallWatch> observer(new StallWatch(stream.get(), waitMs, trace));
  out.decoder = new zevo::ImageDecoder();
  HResult result = out.decoder->start(stream.get(), depth, observer.get());
  if (result >= 0) {
    while (out.decoder->isLoading()) Sleep(5);
    result = out.decoder->stop();
  }
  if (result == zevo::E_LOAD_ABORTED && observer->stalled())
    return reportFailure(path, "picture data ends early (" + zevo::resultHex(result) + ")");
  if (result < 0) return reportFailure(path, result);
  out.info = zevo::ImageInfo::prepared();
  zevo::queryOrThrow<zevo::ImageLoader>(out.decoder.get())->getImageInfo(&out.info);
  return kExitOk;
}

std::vector<uint8_t> bitmapToRgb(zevo::Bitmap& bitmap, const zevo::ImageInfo& info) {
  int32_t width = 0, height = 0;
  bitmap.size(&width, &height);
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  const int32_t depth = bitmap.bitsPerPixel();
  const int32_t stride = bitmap.stride();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = bitmap.pixels() + static_cast<size_t>(height - 1 - y) * stride;
    uint8_t* out = rgb.data() + static_cast<size_t>(y) * width * 3;
    for (int32_t x = 0; x < width; ++x, out += 3) {
      if (depth == 8) {
        const RGBQUAD& c = info.colors[row[x]];
        out[0] = c.rgbRed, out[1] = c.rgbGreen, out[2] = c.rgbBlue;
      } else if (depth == 16) {
        const unsigned word = row[2 * x] | (row[2 * x + 1] << 8);
        const unsigned levels[3] = {(word >> 10) & 31, (word >> 5) & 31, word & 31};
        for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>((levels[k] << 3) | (levels[k] >> 2));
      } else {
        const uint8_t* p = row + static_cast<size_t>(x) * (depth / 8);
        out[0] = p[2], out[1] = p[1], out[2] = p[0];
      }
    }
  }
  return rgb;
}

int writePngFile(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height, bool force) {
  std::vector<uint8_t> png;
  std::string error;
  if (!encodePng(rgb.data(), width, height, static_cast<size_t>(width) * 3, png, error)) return reportFailure(path, error);
  const HResult written = zevo::writeFileAtomically(path, png, force);
  if (written < 0) return reportFailure(path, zevo::atomicWriteFailure(written));
  return kExitOk;
}

}  // namespace zvo
