// zvo demo: writes the demonstration picture (a sky, a ground with a grid, pillars and
// the compass letters on the horizon, N in front) as an image file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/atomic_file.h"
#include "imagefile/image_file_writer.h"
#include "tools/zvo/cli.h"
#include "picture/demo_scene.h"

namespace {

// Turns the arguments into a lens kind and a width, has the picture library build the complete
// file in memory, and writes it in one atomic step. Each check returns at once with the status to
// exit with, so nothing is drawn or written until all the arguments have passed. The last line
// hands runDemo to the verb macro under the name demo.
const char kUsage[] =
    "usage: zvo demo -o FILE [--kind two|one|mirrored] [--width 256|512|1024|2048|4096] [--force]\n"
    "  Writes the demonstration picture: N in front at the default view, E to the right,\n"
    "  S behind, W to the left. --kind two (default) covers the whole sphere; one shows a\n"
    "  single hemisphere; mirrored lets that hemisphere serve behind the lens as well.\n"
    "  --force replaces FILE if it exists.";

int runDemo(const std::vector<std::string>& args) {
  zvo::Arguments arguments(kUsage);
  arguments.option("-o").option("--kind").option("--width").flag("--force");
  if (!arguments.parse(args)) return arguments.exitStatus();
  if (!arguments.positional().empty()) return arguments.usageError("unexpected argument " + arguments.positional()[0]);
  const std::optional<std::string> output = arguments.value("-o");
  // An option given as an empty string counts as missing here, so -o "" ends in a usage error and
  // not in a failed write.
  if (!output || output->empty()) return arguments.usageError("no output file given (-o FILE)");
  const std::optional<zevo::LensKind> kind = zevo::demoKindFromName(arguments.valueOr("--kind", "two"));
  if (!kind) return arguments.usageError("--kind must be two, one or mirrored");
  const std::string widthText = arguments.valueOr("--width", "1024");
  const int32_t width = std::atoi(widthText.c_str());
  // atoi stops at the first character that is not a digit, so the number is turned back into text
  // and compared: "1024px" gives 1024, whose text "1024" differs from what was typed, and is
  // refused. "01024" fails the same way.
  if (!zevo::isSupportedWidth(width) || std::to_string(width) != widthText)
    return zvo::reportFailure(*output, "width " + widthText + " is not supported (" + zevo::supportedWidthsText() + ")");

  const std::vector<uint8_t> bytes = zevo::makeDemoFile(*kind, width);
  // Without --force the flag passed here is false. Negative results are failures, as with any
  // HRESULT.
  const zevo::HResult hr = zevo::writeFileAtomically(*output, bytes, arguments.has("--force"));
  if (hr < 0) return zvo::reportFailure(*output, zevo::atomicWriteFailure(hr));
  std::printf("%s: demo picture, %s, %d pixels wide\n", output->c_str(),
              *kind == zevo::LensKind::TwoHemispheres ? "two hemispheres"
              : *kind == zevo::LensKind::Hemisphere   ? "one hemisphere"
                                                      : "one mirrored hemisphere",
              static_cast<int>(width));
  return zvo::kExitOk;
}

}  // namespace

ZVO_VERB("demo", "write the demonstration picture (compass letters on the horizon)", runDemo);
