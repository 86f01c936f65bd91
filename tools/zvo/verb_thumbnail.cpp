// zvo thumbnail -s SIZE IN OUT.png: the default view of an image file, SIZE pixels wide
// and three quarters of that high (the viewer window's shape), for file managers.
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
      "  Writes the default view of the image file IN as a PNG SIZE pixels wide (16..2048)\n"
      "  and 3/4 SIZE high, replacing OUT.png.");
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
  // The renderer draws widths that are multiples of 4; the columns beyond SIZE are cut.
  const int32_t width = static_cast<int32_t>(size);
  const int32_t height = static_cast<int32_t>((size * 3 + 2) / 4);
  const int32_t renderWidth = (width + 3) & ~3;
  zevo::ComHolder<zevo::MemoryBitmap> frame;
  const zevo::HResult result = renderView(picture, renderWidth, height, 24, std::nullopt, RenderMethod::Accelerated, frame);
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

ZVO_VERB("thumbnail", "the default view of a .zvo file as a PNG thumbnail (-s SIZE IN OUT.png)", runThumbnail);

}  // namespace zvo
