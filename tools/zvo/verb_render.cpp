// zvo render FILE -o OUT.png: decodes an image file as the viewer does and renders one
// perspective view of it into a memory bitmap, through the accelerated renderer (the
// viewer's), the plain one (--plain), or the exact per-pixel projection (--exact).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/result_codes.h"
#include "imagefile/image_file_writer.h"
#include "tools/zvo/cli.h"
#include "tools/zvo/file_options.h"
#include "tools/zvo/decoded_picture.h"
#include "render/warp_renderer.h"
#include "tools/zvo/view_render.h"

namespace zvo {
namespace {

using zevo::ComHolder;
using zevo::HResult;

// A file that has not grown for this long while the decoder waits for it is given up.
constexpr uint32_t kStallMs = 500;

// Splits the text at its first 'x' and requires digits everywhere else, so a second 'x', a sign or
// a space is refused. "640x480" has its 'x' at index 3 and gives 640 and 480. The 11-character cap
// also keeps std::stoi in range: with one digit on one side, the other has at most nine, and
// 999999999 fits an int. On false the outputs are untouched; the range of the numbers is left to
// the caller.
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
      "usage: zvo render FILE -o OUT.png [--depth 8|16|24|32] [--size WxH] [--view PAN,TILT,ROLL,ZOOM]\n"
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
  // Comparing whole strings admits only these four spellings ("024" is refused), so the std::stoi
  // below cannot throw.
  if (depthText != "8" && depthText != "16" && depthText != "24" && depthText != "32")
    return arguments.usageError("--depth must be 8, 16, 24 or 32");
  const int32_t depth = std::stoi(depthText);
  int32_t width = 0, height = 0;
  // The parse comes first in the chain, so the range tests see only parsed numbers. 642x480 parses
  // but is refused, since 642 % 4 is 2.
  if (!parseSize(arguments.valueOr("--size", "640x480"), width, height) || width < 4 || height < 4 || width > 16384 ||
      height > 16384 || width % 4 != 0)
    return arguments.usageError("--size must be WxH, each 4 to 16384, W a multiple of 4");
  // Stays empty without --view, which makes renderView take the picture's default view. That path
  // does not apply the zoom limits that viewerDefaultView does.
  std::optional<zevo::ViewAngles> angles;
  if (const auto text = arguments.value("--view")) {
    zevo::ViewAngles view;
    if (!parseView(*text, view)) return arguments.usageError(kViewRule);
    angles = view;
  }
  if (arguments.has("--plain") && arguments.has("--exact")) return arguments.usageError("--plain and --exact exclude each other");

  LoadedPicture picture;
  LoadOptions load;
  // The same depth goes to the decode here and to the frame in renderView.
  load.depth = static_cast<uint32_t>(depth);
  load.waitMs = kStallMs;
  if (loadPicture(path, load, picture) != kExitOk) return kExitFailure;
  const RenderMethod method = arguments.has("--exact")   ? RenderMethod::Exact
                              : arguments.has("--plain") ? RenderMethod::Plain
                                                         : RenderMethod::Accelerated;
  ComHolder<zevo::MemoryBitmap> frame;
  const HResult result = renderView(picture, width, height, depth, angles, method, frame);
  // E_FAIL is itself negative, so it must be tested before the general failure branch to get its
  // own message.
  if (result == E_FAIL)
    return reportFailure(path, std::string(zevo::kPictureCannotBeShown) + " (" + zevo::resultHex(result) + ")");
  if (result < 0) return reportFailure(path, result);
  // The frame is written at its full size. Whether --force was given is passed on, and the
  // writer's result becomes the exit status.
  return writePngFile(*out, bitmapToRgb(*frame, picture.info), width, height, arguments.has("--force"));
}

}  // namespace

ZVO_VERB("render", "render one view of a .zvo file to a PNG (--depth, --size, --view, --plain, --exact)", runRender);

}  // namespace zvo
