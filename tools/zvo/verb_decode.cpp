// zvo decode FILE: loads an image file through the viewer's decoder, at the depth the
// viewer would use, optionally printing every progress code and writing the decoded
// picture as a PNG.
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/file_stream.h"
#include "foundation/result_codes.h"
#include "imagefile/image_decoder.h"
#include "imagefile/image_file_writer.h"
#include "platform/win32.h"
#include "tools/zvo/cli.h"
#include "tools/zvo/support_png.h"

namespace zvo {
namespace {

using zevo::ComHolder;
using zevo::HResult;

// The verb's observer. It prints the codes when asked, and it stops a load that waits
// for data which does not come: the decoder is waiting when a question follows the
// previous one after a pause (a 10 ms sleep), and the load is stopped once it has
// waited that way, without the file growing, for `waitMs`. While the decoder works, it
// asks after every row, with no pause, so a long decode is never taken for a stall.
class DecodeObserver final : public zevo::ComponentBase, public zevo::LoadObserver {
 public:
  ZEVO_COMPONENT_UNKNOWN

  DecodeObserver(zevo::ByteStream* stream, DWORD waitMs, bool trace)
      : stream_(stream), waitMs_(waitMs), trace_(trace) {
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
  ~DecodeObserver() override = default;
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

// The picture as the viewer holds it, as top-down RGB rows.
std::vector<uint8_t> toRgb(zevo::Bitmap& bitmap, const zevo::ImageInfo& info, int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  const int depth = bitmap.bitsPerPixel();
  const int stride = bitmap.stride();
  const uint8_t* pixels = bitmap.pixels();
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(height - 1 - y) * stride;
    uint8_t* out = rgb.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x, out += 3) {
      switch (depth) {
        case 8: {
          const RGBQUAD& c = info.colors[row[x]];
          out[0] = c.rgbRed, out[1] = c.rgbGreen, out[2] = c.rgbBlue;
          break;
        }
        case 16: {
          const unsigned word = row[2 * x] | (row[2 * x + 1] << 8);
          const unsigned levels[3] = {(word >> 10) & 31, (word >> 5) & 31, word & 31};
          for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>((levels[k] << 3) | (levels[k] >> 2));
          break;
        }
        default: {
          const uint8_t* p = row + static_cast<size_t>(x) * (depth / 8);
          out[0] = p[2], out[1] = p[1], out[2] = p[0];
          break;
        }
      }
    }
  }
  return rgb;
}

// The PNG goes to a temporary file beside the output, renamed into place once complete:
// no partial file on failure, and an existing file is replaced only with --force.
int writeOutput(const std::string& path, const std::vector<uint8_t>& bytes, bool force) {
  const zevo::HResult written = zevo::writeFileAtomically(path, bytes, force);
  if (written == zevo::kFileExists) return reportFailure(path, "already exists (--force replaces it)");
  if (written < 0) return reportFailure(path, "cannot write the file");
  return kExitOk;
}

bool parseCount(const std::string& text, unsigned long& out) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  out = std::stoul(text);
  return true;
}

int runDecode(const std::vector<std::string>& args) {
  Arguments arguments(
      "usage: zvo decode FILE [--depth 8|16|24|32] [--trace] [-o OUT.png [--force]] [--wait MS]\n"
      "  Decodes FILE as the viewer does. --depth: bits per pixel (default 24); --trace: print\n"
      "  every progress code; -o: write the decoded picture as PNG; --wait: stop when the file\n"
      "  has not grown for MS milliseconds while the decoder waits for it (default 500).");
  arguments.option("--depth").option("-o").option("--wait").flag("--trace").flag("--force");
  if (!arguments.parse(args)) return arguments.exitStatus();
  if (arguments.positional().size() != 1) return arguments.usageError("decode takes one FILE");
  const std::string path = arguments.positional()[0];
  unsigned long depth = 0;
  if (!parseCount(arguments.valueOr("--depth", "24"), depth) ||
      (depth != 8 && depth != 16 && depth != 24 && depth != 32))
    return arguments.usageError("--depth must be 8, 16, 24 or 32");
  unsigned long waitMs = 0;
  if (!parseCount(arguments.valueOr("--wait", "500"), waitMs))
    return arguments.usageError("--wait must be a number of milliseconds");

  std::vector<WCHAR> widePath(path.size() + 1);
  if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath.data(), static_cast<int>(widePath.size())) == 0)
    return reportFailure(path, "the name cannot be converted");
  ComHolder<zevo::ByteStream> stream(static_cast<zevo::ByteStream*>(new zevo::FileStream()));
  const HResult opened = zevo::queryOrThrow<zevo::FileOpen>(stream.get())->open(widePath.data());
  if (opened < 0) return reportFailure(path, opened);

  ComHolder<DecodeObserver> observer(new DecodeObserver(stream.get(), static_cast<DWORD>(waitMs),
                                                        arguments.has("--trace")));
  ComHolder<zevo::ImageDecoder> decoder(new zevo::ImageDecoder());
  HResult result = decoder->start(stream.get(), static_cast<uint32_t>(depth), observer.get());
  if (result >= 0) {
    while (decoder->isLoading()) Sleep(5);
    result = decoder->stop();
  }
  if (result == zevo::E_LOAD_ABORTED && observer->stalled())
    return reportFailure(path, "picture data ends early (" + zevo::resultHex(result) + ")");
  if (result < 0) return reportFailure(path, result);

  zevo::ImageInfo info = zevo::ImageInfo::prepared();
  ComHolder<zevo::ImageLoader> loader = zevo::queryOrThrow<zevo::ImageLoader>(decoder.get());
  loader->getImageInfo(&info);
  const int width = info.header.biWidth;
  const int height = info.header.biHeight;
  if (const auto out = arguments.value("-o")) {
    ComHolder<zevo::Bitmap> bitmap = zevo::queryOrThrow<zevo::Bitmap>(decoder.get());
    const std::vector<uint8_t> rgb = toRgb(*bitmap, info, width, height);
    std::vector<uint8_t> png;
    std::string error;
    if (!encodePng(rgb.data(), width, height, static_cast<size_t>(width) * 3, png, error))
      return reportFailure(*out, error);
    if (writeOutput(*out, png, arguments.has("--force")) != kExitOk) return kExitFailure;
  }
  if (!arguments.has("--trace")) std::printf("%s: %d x %d at %lu bits\n", path.c_str(), width, height, depth);
  return kExitOk;
}

}  // namespace

ZVO_VERB("decode", "decode a .zvo file as the viewer does (--depth, --trace, -o OUT.png)", runDecode);

}  // namespace zvo
