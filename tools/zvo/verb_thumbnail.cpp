// zvo thumbnail -s SIZE IN OUT.png: what the viewer's window shows of an image file at
// its default view, scaled to SIZE pixels wide (and as high as the window's shape makes
// it), for file managers.
// desktop/zevo.thumbnailer registers it with the desktop's thumbnail service, which
// runs it with the size it wants and a fresh output file; an existing OUT is replaced.
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/zvo/cli.h"
#include "tools/zvo/decoded_picture.h"
#include "render/warp_renderer.h"
#include "tools/zvo/view_render.h"

namespace zvo {
namespace {

constexpr uint32_t kStallMs = 500;
constexpr long kSmallestThumbnail = 16;
constexpr long kLargestThumbnail = 2048;

int runThumbnail(const std::vector<std::string>& args) {
  Arguments arguments(
      "usage: zvo thumbnail -s SIZE IN OUT.png\n"
      "  Writes what the viewer's window (632 x 453) shows of the image file IN at its\n"
      "  default view, scaled to a PNG SIZE pixels wide (16..2048) and 453/632 of SIZE\n"
      "  high, replacing OUT.png.");
  arguments.option("-s");
  if (!arguments.parse(args)) return arguments.exitStatus();
  if (arguments.positional().size() != 2) return arguments.usageError("thumbnail takes IN and OUT.png");
  const auto sizeText = arguments.value("-s");
  if (!sizeText) return arguments.usageError("thumbnail needs -s SIZE");
  char* end = nullptr;
  const long size = std::strtol(sizeText->c_str(), &end, 10);
  if (sizeText->empty() || *end != '\0' || size < kSmallestThumbnail || size > kLargestThumbnail)
    return arguments.usageError("-s takes a width in pixels from 16 to 2048");
  const std::string& in = arguments.positional()[0];
  const std::string& out = arguments.positional()[1];

  LoadedPicture picture;
  LoadOptions load;
  load.waitMs = kStallMs;
  if (loadPicture(in, load, picture) != kExitOk) return kExitFailure;
  // The window's view scaled: the focal length in pixels shrinks with the width, so that
  // the thumbnail spans the window's angles. As in the window, the frame is drawn at
  // sizes rounded up to multiples of 4 and its top left part kept (at SIZE 632 the
  // window's very picture).
  const int32_t width = static_cast<int32_t>(size);
  const int32_t height = static_cast<int32_t>((size * kViewerClientHeight + kViewerClientWidth / 2) / kViewerClientWidth);
  const int32_t renderWidth = (width + 3) & ~3;
  const int32_t renderHeight = (height + 3) & ~3;
  zevo::ViewAngles view = viewerDefaultView(picture);
  view.zoom *= static_cast<float>(width) / static_cast<float>(kViewerClientWidth);
  zevo::ComHolder<zevo::MemoryBitmap> frame;
  const zevo::HResult result = renderView(picture, renderWidth, renderHeight, 24, view, RenderMethod::Accelerated, frame);
  if (result == E_FAIL)
    return reportFailure(in, std::string(zevo::kPictureCannotBeShown) + " (" + zevo::resultHex(result) + ")");
  if (result < 0) return reportFailure(in, result);
  const std::vector<uint8_t> rendered = bitmapToRgb(*frame, picture.info);
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(width) * height * 3);
  for (int32_t row = 0; row < height; ++row) {
    const auto start = rendered.begin() + static_cast<ptrdiff_t>(row) * renderWidth * 3;
    rgb.insert(rgb.end(), start, start + width * 3);
  }
  return writePngFile(out, rgb, width, height, true);
}

}  // namespace

ZVO_VERB("thumbnail", "what the viewer shows of a .zvo file at first, as a PNG thumbnail (-s SIZE IN OUT.png)",
         runThumbnail);

}  // namespace zvo
