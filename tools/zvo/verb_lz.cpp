// zvo lz compress IN -o OUT / zvo lz expand IN -o OUT: the SZDD format of the LZ
// expansion interface, as the packing step compresses the viewer and the launcher
// expands it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/lz/szdd_compressor.h"
#include "platform/win32.h"
#include "tools/zvo/cli.h"

namespace zvo {
namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: zvo lz compress IN -o OUT [--force]\n"
    "       zvo lz expand IN -o OUT [--force]\n"
    "compress writes IN in the SZDD format that the LZ expansion interface reads;\n"
    "expand writes the expanded content of IN (a file that is not compressed is copied).\n"
    "  -o OUT    the file to write\n"
    "  --force   replace OUT if it exists";

// A name beside `target` for the file being written, so that OUT appears only whole.
std::string partName(const std::string& target) {
  return target + ".part" + std::to_string(GetCurrentProcessId());
}

// Moves the finished file into place; false (with the part removed) on failure.
bool publish(const std::string& part, const std::string& target, bool force, std::string& reason) {
  std::error_code error;
  if (!force && fs::exists(target, error)) {
    fs::remove(part, error);
    reason = "already exists (--force replaces it)";
    return false;
  }
  fs::rename(part, target, error);
  if (error) {
    fs::remove(part, error);
    reason = "cannot write the file";
    return false;
  }
  return true;
}

int compress(const std::string& input, const std::string& output, bool force) {
  std::ifstream in(input, std::ios::binary);
  if (!in) return reportFailure(input, "cannot be opened");
  const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return reportFailure(input, "cannot be read");
  if (!force && fs::exists(output)) return reportFailure(output, "already exists (--force replaces it)");
  if (data.size() > 0xFFFFFFFFu) return reportFailure(input, "is too large for the SZDD format (4 GiB or more)");
  const std::vector<uint8_t> packed = zevo::lz::compressSzdd(data.data(), data.size());
  const std::string part = partName(output);
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    if (!out) {
      std::error_code ignored;
      fs::remove(part, ignored);
      return reportFailure(output, "cannot write the file");
    }
  }
  std::string reason;
  if (!publish(part, output, force, reason)) return reportFailure(output, reason);
  std::printf("%s: %zu bytes -> %zu bytes (%.1f%%)\n", input.c_str(), data.size(), packed.size(),
              data.empty() ? 100.0 : 100.0 * static_cast<double>(packed.size()) / static_cast<double>(data.size()));
  return kExitOk;
}

int expand(const std::string& input, const std::string& output, bool force) {
  if (!force && fs::exists(output)) return reportFailure(output, "already exists (--force replaces it)");
  std::string inName = input, part = partName(output);
  OFSTRUCT reopen;
  const INT source = LZOpenFileA(inName.data(), &reopen, OF_READ | OF_SHARE_DENY_WRITE);
  if (source == LZERROR_UNKNOWNALG) return reportFailure(input, "is compressed with another method");
  if (source == LZERROR_READ) return reportFailure(input, "has a damaged header");
  if (source < 0) return reportFailure(input, "cannot be opened");
  const INT dest = LZOpenFileA(part.data(), &reopen, OF_CREATE | OF_WRITE);
  if (dest < 0) {
    LZClose(source);
    return reportFailure(output, "cannot write the file");
  }
  const LONG copied = LZCopy(source, dest);
  LZClose(dest);
  LZClose(source);
  if (copied < 0) {
    DeleteFileA(part.c_str());
    if (copied == LZERROR_WRITE) return reportFailure(output, "cannot write the file");
    return reportFailure(input, "compressed data is damaged or cut short");
  }
  std::string reason;
  if (!publish(part, output, force, reason)) return reportFailure(output, reason);
  return kExitOk;
}

int runLz(const std::vector<std::string>& args) {
  Arguments arguments(kUsage);
  arguments.option("-o").flag("--force");
  if (!arguments.parse(args)) return arguments.exitStatus();
  const std::vector<std::string>& words = arguments.positional();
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
