// zvo render FILE -o OUT.png: decodes an image file as the viewer does and renders one
// perspective view of it into a memory bitmap, through the accelerated renderer (the
// viewer's), the plain one (--plain), or the exact per-pixel projection (--exact).
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/file_stream.h"
#include "foundation/geometry.h"
#include "foundation/result_codes.h"
#include "imagefile/image_decoder.h"
#include "imagefile/image_file_writer.h"
#include "platform/win32.h"
#include "render/accelerated_warp_renderer.h"
#include "render/exact_projection.h"
#include "render/memory_bitmap.h"
#include "render/warp_renderer.h"
#include "tools/zvo/cli.h"
#include "tools/zvo/support_png.h"

namespace zvo {
namespace {

using zevo::ComHolder;
using zevo::HResult;

// Lets the load run while data arrives and stops it once the decoder has waited for
// more than `waitMs` without the file growing or a report arriving.
class RenderLoadObserver final : public zevo::ComponentBase, public zevo::LoadObserver {
 public:
  ZEVO_COMPONENT_UNKNOWN

  RenderLoadObserver(zevo::ByteStream* stream, DWORD waitMs) : stream_(stream), waitMs_(waitMs) {
    lastActivity_ = GetTickCount();
    lastSize_ = stream_->size();
  }

  HResult queryContinue() override {
    const DWORD now = GetTickCount();
    const uint32_t size = stream_->size();
    if (size != lastSize_ || reported_.exchange(false)) {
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

  HResult reportProgress(int32_t) override {
    reported_.store(true);
    return S_OK;
  }

  bool stalled() const { return stalled_.load(); }

 protected:
  ~RenderLoadObserver() override = default;
  HResult queryChain(const zevo::InterfaceId& id, void** out) override {
    if (id == zevo::LoadObserver::iid) return handOut(static_cast<zevo::LoadObserver*>(this), out);
    return ComponentBase::queryChain(id, out);
  }

 private:
  ComHolder<zevo::ByteStream> stream_;
  const DWORD waitMs_;
  DWORD lastActivity_;
  uint32_t lastSize_;
  std::atomic<bool> reported_{false};
  std::atomic<bool> stalled_{false};
};

// The frame as top-down RGB rows: 8 bits through the palette, 16 bits (5-5-5)
// expanded to 8 bits a channel, 24 bits from blue, green, red.
std::vector<uint8_t> frameToRgb(zevo::Bitmap& frame, const zevo::ImageInfo& info) {
  int32_t width = 0, height = 0;
  frame.size(&width, &height);
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  const int32_t depth = frame.bitsPerPixel();
  const int32_t stride = frame.stride();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = frame.pixels() + static_cast<size_t>(height - 1 - y) * stride;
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
        const uint8_t* p = row + static_cast<size_t>(x) * 3;
        out[0] = p[2], out[1] = p[1], out[2] = p[0];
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

bool parseSize(const std::string& text, int32_t& width, int32_t& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size() || text.size() > 11) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (i != x && (text[i] < '0' || text[i] > '9')) return false;
  width = std::stoi(text.substr(0, x));
  height = std::stoi(text.substr(x + 1));
  return true;
}

int runRender(const std::vector<std::string>& args) {
  Arguments arguments(
      "usage: zvo render FILE -o OUT.png [--depth 8|16|24] [--size WxH] [--view PAN,TILT,ROLL,ZOOM]\n"
      "                  [--plain | --exact] [--force]\n"
      "  Renders one view of FILE as the viewer draws it. --depth: bits per pixel of the decode\n"
      "  and the frame (default 24); --size: frame size, W a multiple of 4 (default 640x480);\n"
      "  --view: pan, tilt and roll in degrees and a zoom factor (default: the file's default\n"
      "  view); --plain: the plain span loops; --exact: project every pixel exactly (reference).");
  arguments.option("-o").option("--depth").option("--size").option("--view").flag("--plain").flag("--exact").flag("--force");
  if (!arguments.parse(args)) return arguments.exitStatus();
  if (arguments.positional().size() != 1) return arguments.usageError("render takes one FILE");
  const std::optional<std::string> out = arguments.value("-o");
  if (!out) return arguments.usageError("render needs -o OUT.png");
  const std::string path = arguments.positional()[0];
  const std::string depthText = arguments.valueOr("--depth", "24");
  if (depthText != "8" && depthText != "16" && depthText != "24") return arguments.usageError("--depth must be 8, 16 or 24");
  const int32_t depth = std::stoi(depthText);
  int32_t width = 0, height = 0;
  if (!parseSize(arguments.valueOr("--size", "640x480"), width, height) || width < 4 || height < 4 || width > 16384 ||
      height > 16384 || width % 4 != 0)
    return arguments.usageError("--size must be WxH, each 4 to 16384, W a multiple of 4");
  std::vector<double> view;
  if (const auto text = arguments.value("--view")) {
    if (!parseNumbers(*text, 4, view) || !(view[3] > 0.0) || !std::isfinite(view[0] + view[1] + view[2] + view[3]))
      return arguments.usageError("--view must be PAN,TILT,ROLL,ZOOM with a zoom above 0");
  }
  if (arguments.has("--plain") && arguments.has("--exact")) return arguments.usageError("--plain and --exact exclude each other");

  std::vector<WCHAR> widePath(path.size() + 1);
  if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath.data(), static_cast<int>(widePath.size())) == 0)
    return reportFailure(path, "the name cannot be converted");
  ComHolder<zevo::ByteStream> stream(static_cast<zevo::ByteStream*>(new zevo::FileStream()));
  const HResult opened = zevo::queryOrThrow<zevo::FileOpen>(stream.get())->open(widePath.data());
  if (opened < 0) return reportFailure(path, opened);

  ComHolder<RenderLoadObserver> observer(new RenderLoadObserver(stream.get(), 500));
  ComHolder<zevo::ImageDecoder> decoder(new zevo::ImageDecoder());
  HResult result = decoder->start(stream.get(), static_cast<uint32_t>(depth), observer.get());
  if (result >= 0) {
    while (decoder->isLoading()) Sleep(5);
    result = decoder->stop();
  }
  if (result == zevo::E_LOAD_ABORTED && observer->stalled())
    return reportFailure(path, "picture data ends early (" + zevo::resultHex(result) + ")");
  if (result < 0) return reportFailure(path, result);

  ComHolder<zevo::LensModel> lens = zevo::queryOrThrow<zevo::LensModel>(decoder.get());
  zevo::ImageInfo info = zevo::ImageInfo::prepared();
  zevo::queryOrThrow<zevo::ImageLoader>(decoder.get())->getImageInfo(&info);

  ComHolder<zevo::MemoryBitmap> frame(new zevo::MemoryBitmap(width, height, depth));
  ComHolder<zevo::WarpRenderer> renderer(arguments.has("--plain") ? new zevo::WarpRenderer()
                                                                  : new zevo::AcceleratedWarpRenderer());
  zevo::ViewAngles angles;
  lens->getLensOrientation(&angles);
  renderer->setLensOrientation(angles.pan, angles.tilt, angles.roll, angles.zoom);
  renderer->setScale(lens->getScale());
  if (view.empty()) {
    lens->getDefaultView(&angles);
  } else {
    angles = {static_cast<float>(view[0]) * zevo::kDegreesToRadians, static_cast<float>(view[1]) * zevo::kDegreesToRadians,
              static_cast<float>(view[2]) * zevo::kDegreesToRadians, static_cast<float>(view[3])};
  }
  renderer->setView(angles.pan, angles.tilt, angles.roll, angles.zoom);
  renderer->setSourceAndTarget(lens.get(), frame.get());

  if (arguments.has("--exact")) {
    float ox = 0, oy = 0;
    frame->origin(&ox, &oy);
    zevo::ExactProjection exact(renderer->viewState()->snapshot(), lens.get(), ox, oy);
    result = exact.render(frame.get());
  } else {
    result = renderer->render();
  }
  if (result == E_FAIL) return reportFailure(path, std::string(zevo::kPictureCannotBeShown) + " (" + zevo::resultHex(result) + ")");
  if (result < 0) return reportFailure(path, result);

  const std::vector<uint8_t> rgb = frameToRgb(*frame, info);
  std::vector<uint8_t> png;
  std::string error;
  if (!encodePng(rgb.data(), width, height, static_cast<size_t>(width) * 3, png, error)) return reportFailure(*out, error);
  if (writeOutput(*out, png, arguments.has("--force")) != kExitOk) return kExitFailure;
  return kExitOk;
}

}  // namespace

ZVO_VERB("render", "render one view of a .zvo file to a PNG (--depth, --size, --view, --plain, --exact)", runRender);

}  // namespace zvo
