/*
 * Decodes a picture file through the viewer's decoder and turns the result into RGB rows and PNG
 * files. loadPicture opens the stream, hands the decoder a StallWatch as observer, and waits for
 * the decoder to finish; the watch decides when missing data means giving up. bitmapToRgb then
 * takes a bitmap with the ImageInfo that loadPicture filled in, and writePngFile stores the rows.
 * Failures are printed where they occur, so callers only pass on the status.
 */
#include "tools/zvo/decoded_picture.h"

#include <atomic>
#include <cstdio>

#include "foundation/atomic_file.h"
#include "foundation/file_stream.h"
#include "foundation/result_codes.h"
#include "imagefile/data_wait.h"
#include "imagefile/image_file_writer.h"
#include "imagefile/progress_codes.h"
#include "platform/win32.h"
#include "tools/zvo/cli.h"
#include "picture/png_encoder.h"

namespace zvo {

namespace {

using zevo::ComHolder;
using zevo::HResult;

// Prints the codes when asked, and decides how the load waits for data that has not
// arrived: it pauses, and gives up once the pauses since the file last grew add up to
// `waitMs`. Only the decoder's waits count, never the time it spends decoding.
class StallWatch final : public zevo::ComponentBase, public zevo::LoadObserver, public zevo::DataWait {
 public:
  ZEVO_COMPONENT_UNKNOWN

  StallWatch(zevo::ByteStream* stream, DWORD waitMs, bool trace) : stream_(stream), waitMs_(waitMs), trace_(trace) {
    lastSize_ = stream_->size();
  }

  HResult queryContinue() override { return S_OK; }

  // Growth of the file resets the count; otherwise the pauses add up until they reach waitMs_. The
  // limit is tested before sleeping, so the total can pass it by one pause, and a limit of 0 gives
  // up at the first wait without pausing.
  HResult waitForData() override {
    const uint32_t size = stream_->size();
    if (size != lastSize_) {
      lastSize_ = size;
      waited_ = 0;
    }
    if (waited_ >= waitMs_) {
      // Set before the abort code is returned, so that loadPicture can tell this abort from any
      // other with the same code.
      stalled_.store(true);
      return zevo::E_LOAD_ABORTED;
    }
    // The measured time is added because Sleep can last longer than asked. The unsigned difference
    // stays right when the tick counter wraps round to 0.
    const DWORD before = GetTickCount();
    Sleep(zevo::kDataPollMilliseconds);
    waited_ += GetTickCount() - before;
    return S_OK;
  }

  HResult reportProgress(int32_t code) override {
    if (trace_) {
      std::printf("%s\n", traceLine(code).c_str());
      // Without the flush, output sent to a pipe or file would sit in the buffer instead of
      // appearing as the codes come.
      std::fflush(stdout);
    }
    return S_OK;
  }

  bool stalled() const { return stalled_.load(); }

 protected:
  ~StallWatch() override = default;
  // With several bases, each interface has its own address inside the object, so the cast must
  // pick the matching base before the pointer is handed out.
  HResult queryChain(const zevo::InterfaceId& id, void** out) override {
    if (id == zevo::LoadObserver::iid) return handOut(static_cast<zevo::LoadObserver*>(this), out);
    if (id == zevo::DataWait::iid) return handOut(static_cast<zevo::DataWait*>(this), out);
    return ComponentBase::queryChain(id, out);
  }

 private:
  ComHolder<zevo::ByteStream> stream_;
  const DWORD waitMs_;
  const bool trace_;
  // Used on the worker thread only (the questions and pauses come from there).
  DWORD waited_ = 0;
  uint32_t lastSize_;
  // Atomic because the worker thread sets it while loadPicture reads it from the calling thread.
  std::atomic<bool> stalled_{false};
};

}  // namespace

std::string traceLine(int32_t code) { return zevo::resultHex(code) + " " + zevo::progressName(code); }

int loadPicture(const std::string& path, const LoadOptions& options, LoadedPicture& out) {
  // One wide unit for each byte plus the terminator; if that were too small, the conversion would
  // return 0 and be reported as a failure.
  std::vector<WCHAR> widePath(path.size() + 1);
  if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath.data(), static_cast<int>(widePath.size())) == 0)
    return reportFailure(path, "the name cannot be converted");
  ComHolder<zevo::ByteStream> stream(static_cast<zevo::ByteStream*>(new zevo::FileStream()));
  const HResult opened = zevo::queryOrThrow<zevo::FileOpen>(stream.get())->open(widePath.data());
  if (opened < 0) return reportFailure(path, opened);

  ComHolder<StallWatch> observer(new StallWatch(stream.get(), options.waitMs, options.trace));
  out.decoder = new zevo::ImageDecoder();
  out.decoder->setLargestPicture(options.largestWidth, options.largestHeight);
  // finish() is called only after a successful start(), and its result replaces the start code.
  // The local holder keeps the observer alive so that stalled() can be asked afterwards.
  HResult result = out.decoder->start(stream.get(), options.depth, observer.get());
  if (result >= 0) result = out.decoder->finish();
  if (result == zevo::E_LOAD_ABORTED && observer->stalled())
    return reportFailure(path, "picture data ends early (" + zevo::resultHex(result) + ")");
  if (result < 0) return reportFailure(path, result);
  out.info = zevo::ImageInfo::prepared();
  zevo::queryOrThrow<zevo::ImageLoader>(out.decoder.get())->getImageInfo(&out.info);
  return kExitOk;
}

// For 8-bit bitmaps `info` must carry the colour table of the same picture; the other depths do
// not use it.
std::vector<uint8_t> bitmapToRgb(zevo::Bitmap& bitmap, const zevo::ImageInfo& info) {
  int32_t width = 0, height = 0;
  bitmap.size(&width, &height);
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  const int32_t depth = bitmap.bitsPerPixel();
  const int32_t stride = bitmap.stride();
  for (int32_t y = 0; y < height; ++y) {
    // Bitmap rows are stored bottom-up, so output row 0 comes from stored row height - 1. The
    // stride is used here because stored rows can be padded, while the output rows are packed.
    const uint8_t* row = bitmap.pixels() + static_cast<size_t>(height - 1 - y) * stride;
    uint8_t* out = rgb.data() + static_cast<size_t>(y) * width * 3;
    for (int32_t x = 0; x < width; ++x, out += 3) {
      if (depth == 8) {
        const RGBQUAD& c = info.colors[row[x]];
        out[0] = c.rgbRed, out[1] = c.rgbGreen, out[2] = c.rgbBlue;
      } else if (depth == 16) {
        const unsigned word = row[2 * x] | (row[2 * x + 1] << 8);
        const unsigned levels[3] = {(word >> 10) & 31, (word >> 5) & 31, word & 31};
        // The top bits are repeated in the low ones so that the full range is reached: 31 becomes
        // 248 | 7 = 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
        for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>((levels[k] << 3) | (levels[k] >> 2));
      } else {
        // Steps 3 or 4 bytes a pixel; with 32 bits the fourth byte is ignored.
        const uint8_t* p = row + static_cast<size_t>(x) * (depth / 8);
        out[0] = p[2], out[1] = p[1], out[2] = p[0];
      }
    }
  }
  return rgb;
}

// The PNG is built wholly in memory first, so an encoding error leaves the disk untouched. `rgb`
// must hold width * height * 3 bytes without row padding.
int writePngFile(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height, bool force) {
  std::vector<uint8_t> png;
  std::string error;
  if (!zevo::encodePng(rgb.data(), width, height, static_cast<size_t>(width) * 3, png, error)) return reportFailure(path, error);
  const HResult written = zevo::writeFileAtomically(path, png, force);
  if (written < 0) return reportFailure(path, zevo::atomicWriteFailure(written));
  return kExitOk;
}

}  // namespace zvo
