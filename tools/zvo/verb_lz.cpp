// zvo lz compress IN -o OUT / zvo lz expand IN -o OUT: the SZDD format of the LZ
// expansion interface, as the packing step compresses the viewer and the launcher
// expands it (with the same codec the layer's LZCopy uses).
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/atomic_file.h"
#include "foundation/input_file.h"
#include "platform/lz/szdd.h"
#include "platform/lz/szdd_compressor.h"
#include "tools/zvo/cli.h"

namespace zvo {
namespace {

// Converts whole files between plain and SZDD form, with one function for each direction and runLz
// choosing between them from the first positional word. Both directions read the input completely
// into memory and check the output path before the costly work starts. They differ in how they
// write: compress builds the full result and hands it over at once, while expand feeds an
// AtomicFile piece by piece and must finish with commit. Neither changes the output's name or adds
// an extension.
const char kUsage[] =
    "usage: zvo lz compress IN -o OUT [--force]\n"
    "       zvo lz expand IN -o OUT [--force]\n"
    "compress writes IN in the SZDD format that the LZ expansion interface reads;\n"
    "expand writes the expanded content of IN (a file that is not compressed is copied).\n"
    "  -o OUT    the file to write\n"
    "  --force   replace OUT if it exists";

int compress(const std::string& input, const std::string& output, bool force) {
  std::vector<uint8_t> data;
  if (const zevo::InputFileResult read = zevo::readInputFile(input, data); read != zevo::InputFileResult::Read)
    return reportFailure(input, zevo::inputFileMessage(read));
  const zevo::AtomicWriteOptions writing{force, false};
  // Asked before compressing, so an output that cannot be used is reported without the wait. The
  // write below still checks its own result, since things can change in between.
  if (const zevo::HResult usable = zevo::checkOutput(output, writing); usable < 0)
    return reportFailure(output, zevo::atomicWriteFailure(usable));
  // The SZDD header keeps the uncompressed length in 32 bits. 4294967295 bytes is therefore the
  // largest input accepted, and one byte more is refused.
  if (data.size() > 0xFFFFFFFFu) return reportFailure(input, "is too large for the SZDD format (4 GiB or more)");
  const std::vector<uint8_t> packed = zevo::lz::compressSzdd(data.data(), data.size());
  if (const zevo::HResult written = zevo::writeFileAtomically(output, packed, writing); written < 0)
    return reportFailure(output, zevo::atomicWriteFailure(written));
  // The percentage is the packed size relative to the input: 1000 bytes packed to 640 shows 64.0%.
  // An empty input is given as 100.0, which avoids dividing zero by zero.
  std::printf("%s: %zu bytes -> %zu bytes (%.1f%%)\n", input.c_str(), data.size(), packed.size(),
              data.empty() ? 100.0 : 100.0 * static_cast<double>(packed.size()) / static_cast<double>(data.size()));
  return kExitOk;
}

// Expands (or copies) IN straight into the output as it is produced.
int expand(const std::string& input, const std::string& output, bool force) {
  const zevo::AtomicWriteOptions writing{force, false};
  if (const zevo::HResult usable = zevo::checkOutput(output, writing); usable < 0)
    return reportFailure(output, zevo::atomicWriteFailure(usable));
  std::vector<uint8_t> data;
  if (const zevo::InputFileResult read = zevo::readInputFile(input, data); read != zevo::InputFileResult::Read)
    return reportFailure(input, zevo::inputFileMessage(read));
  zevo::lz::SzddHeader header;
  // The header decides the route: another compression mode or a cut-off header stops here, before
  // the output is begun; Plain means the file is not compressed and is copied as it is; what
  // remains is expanded.
  const zevo::lz::HeaderKind kind = zevo::lz::readSzddHeader(data.data(), data.size(), header);
  if (kind == zevo::lz::HeaderKind::UnknownMode) return reportFailure(input, "is compressed with another method");
  if (kind == zevo::lz::HeaderKind::Truncated) return reportFailure(input, "has a damaged header");

  zevo::AtomicFile file;
  if (const zevo::HResult begun = file.begin(output, writing); begun < 0)
    return reportFailure(output, zevo::atomicWriteFailure(begun));
  if (kind == zevo::lz::HeaderKind::Plain) {
    file.write(data.data(), data.size());
  } else {
    uint64_t produced = 0;
    // The compressed data starts right after the header, so both the pointer and the size are
    // moved by the header's length. header.length is the expanded size the file declares. The
    // callback passes each piece on to the AtomicFile and returns the result of that write to the
    // expander.
    const zevo::lz::ExpandStatus status = zevo::lz::expandSzddData(
        data.data() + zevo::lz::kSzddHeaderSize, data.size() - zevo::lz::kSzddHeaderSize, header.length,
        [&](const uint8_t* bytes, size_t size) { return file.write(bytes, size); }, produced);
    // Returns without reaching commit, so a partly expanded result is never committed as OUT.
    if (status == zevo::lz::ExpandStatus::Truncated) return reportFailure(input, "compressed data is damaged or cut short");
  }
  // Both routes meet here, and the result of commit decides whether the verb succeeds.
  if (const zevo::HResult written = file.commit(); written < 0)
    return reportFailure(output, zevo::atomicWriteFailure(written));
  return kExitOk;
}

int runLz(const std::vector<std::string>& args) {
  Arguments arguments(kUsage);
  arguments.option("-o").flag("--force");
  if (!arguments.parse(args)) return arguments.exitStatus();
  const std::vector<std::string>& words = arguments.positional();
  // The size is tested first, which makes words[0] and words[1] valid below. The command word must
  // match exactly, in lower case.
  if (words.size() != 2 || (words[0] != "compress" && words[0] != "expand"))
    return arguments.usageError("lz needs compress or expand and one IN file");
  if (!arguments.has("-o")) return arguments.usageError("lz needs -o OUT");
  const std::string output = *arguments.value("-o");
  return words[0] == "compress" ? compress(words[1], output, arguments.has("--force"))
                                : expand(words[1], output, arguments.has("--force"));
}

}  // namespace

ZVO_VERB("lz", "compress a file to SZDD or expand one", runLz);

}  // namespace zvo
