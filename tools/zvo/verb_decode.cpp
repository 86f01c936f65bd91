// zvo decode FILE: loads an image file through the viewer's decoder, at the depth the
// viewer would use, optionally printing every progress code and writing the decoded
// picture as a PNG.
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/result_codes.h"
#include "imagefile/image_decoder.h"
#include "imagefile/picture_limits.h"
#include "platform/win32.h"
#include "tools/zvo/cli.h"
#include "tools/zvo/decoded_picture.h"

namespace zvo {
namespace {

using zevo::ComHolder;
using zevo::HResult;

// The largest picture decode accepts, beyond what the viewer shows (so that such a
// file can still be looked at), bounded so that a header cannot claim gigabytes.
constexpr int32_t kLargestDecodedWidth = 8192;
constexpr int32_t kLargestDecodedHeight = 16384;
static_assert(kLargestDecodedWidth >= zevo::kLargestPictureWidth && kLargestDecodedHeight >= zevo::kLargestPictureHeight);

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
      "  every progress code with its name; -o: write the decoded picture as PNG; --wait: stop\n"
      "  when the file has not grown for MS milliseconds while the decoder waits for it\n"
      "  (default 500; decoding time does not count). Pictures larger than 8192 x 16384 are\n"
      "  refused.");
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

  LoadedPicture picture;
  LoadOptions load;
  load.depth = static_cast<uint32_t>(depth);
  load.waitMs = static_cast<uint32_t>(waitMs);
  load.trace = arguments.has("--trace");
  load.largestWidth = kLargestDecodedWidth;
  load.largestHeight = kLargestDecodedHeight;
  if (loadPicture(path, load, picture) != kExitOk) return kExitFailure;
  const int width = picture.info.header.biWidth;
  const int height = picture.info.header.biHeight;
  if (const auto out = arguments.value("-o")) {
    ComHolder<zevo::Bitmap> bitmap = zevo::queryOrThrow<zevo::Bitmap>(picture.decoder.get());
    if (writePngFile(*out, bitmapToRgb(*bitmap, picture.info), width, height, arguments.has("--force")) != kExitOk)
      return kExitFailure;
  }
  if (!arguments.has("--trace")) std::printf("%s: %d x %d at %lu bits\n", path.c_str(), width, height, depth);
  return kExitOk;
}

}  // namespace

ZVO_VERB("decode", "decode a .zvo file as the viewer does (--depth, --trace, -o OUT.png)", runDecode);

}  // namespace zvo
