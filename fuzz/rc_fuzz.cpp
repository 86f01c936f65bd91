// The resource compiler on .rc text: preprocessing, parsing and the layouts of every
// resource type, with the viewer's artwork reachable through the include folders. A
// faulty script must end in a CompileError, never in another exception or a crash;
// what compiles must lay out as an archive that parses again.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/resource/archive_format.h"
#include "platform/resource/compiler/rc_compiler.h"

namespace {

// One scratch folder per process; the script is rewritten there for every input.
const std::string& scriptPath() {
  static const std::string path = [] {
    std::error_code ignored;
    const auto dir = std::filesystem::temp_directory_path() / ("zevo-rc-fuzz-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir, ignored);
    return (dir / "input.rc").string();
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zevo;
  {
    std::ofstream out(scriptPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  rc::ReaderOptions options;
  options.includeDirs = {ZEVO_SOURCE_DIR "/viewer", ZEVO_SOURCE_DIR "/viewer/res"};
  try {
    const rc::CompileResult result = rc::compileScript(scriptPath(), options);
    const std::vector<uint8_t> archive = resources::writeArchive(result.entries);
    std::vector<resources::ArchiveEntryView> views;
    if (!resources::parseArchive(archive.data(), archive.size(), views) || views.size() != result.entries.size())
      std::abort();
  } catch (const rc::CompileError&) {
  }
  return 0;
}
