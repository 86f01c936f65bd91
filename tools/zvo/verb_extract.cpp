// zvo extract FILE -o OUT.jpg: the deciphered payload of an image file as a plain
// JPEG file, its component order unchanged.
#include <string>
#include <vector>

#include "foundation/atomic_file.h"
#include "imagefile/image_file_writer.h"
#include "tools/zvo/cli.h"
#include "tools/zvo/image_file_input.h"

namespace zvo {
namespace {

// Loads and checks an image file, deciphers its payload in memory, and writes those bytes out
// without decoding or re-encoding them. The path runs from loadImageFile through decipheredPayload
// to writeFileAtomically, and a failure at any of the three stages ends the verb before the output
// is replaced. Load and write failures carry their HResult along to reportFailure.
const char kUsage[] =
    "usage: zvo extract FILE -o OUT.jpg [--force]\n"
    "Writes the deciphered payload of an image file as a JPEG file. Its components stay\n"
    "in the file's order (blue, green, red), so ordinary viewers show red and blue swapped.\n"
    "  -o OUT.jpg   the JPEG file to write\n"
    "  --force      replace OUT.jpg if it exists";

int runExtract(const std::vector<std::string>& args) {
  Arguments arguments(kUsage);
  arguments.option("-o").flag("--force");
  if (!arguments.parse(args)) return arguments.exitStatus();
  if (arguments.positional().size() != 1) return arguments.usageError("extract needs exactly one FILE");
  if (!arguments.has("-o")) return arguments.usageError("extract needs -o OUT.jpg");
  const std::string& path = arguments.positional()[0];
  const std::string output = *arguments.value("-o");

  LoadedImageFile file;
  std::string reason;
  const zevo::HResult hr = loadImageFile(path, file, reason);
  if (hr < 0) return reportFailure(path, reason, hr);
  const std::vector<uint8_t> jpeg = decipheredPayload(file);
  // FF D8 is the start-of-image marker that opens a JPEG stream. The size test comes first, so the
  // two index reads stay inside the vector even when the payload is empty. The rest of the stream
  // is not examined.
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
    return reportFailure(path, "the payload is not a JPEG stream", E_FAIL);
  }
  const zevo::HResult written = zevo::writeFileAtomically(output, jpeg, arguments.has("--force"));
  if (written < 0) return reportFailure(output, zevo::atomicWriteFailure(written), written);
  return kExitOk;
}

}  // namespace

ZVO_VERB("extract", "write the payload of an image file as a JPEG file", runExtract);

}  // namespace zvo
