// zevo_rc: compiles a resource script into C++ source that links its resources into a
// program (or, with --archive, into the bare archive).
//
//   zevo_rc [-I DIR]... [-D NAME[=VALUE]]... SCRIPT.rc -o OUT.cpp [--archive OUT.bin]
//           [--depfile OUT.d]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/resource/compiler/rc_compiler.h"

namespace {

// A failed open also ends in false, because the write then does nothing and the stream stays
// failed. Binary mode keeps the archive's bytes as they are on Windows, where text mode would
// expand line feeds.
bool writeFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

std::string escapeForMake(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out.push_back('\\');
    if (c == '$') out.push_back('$');
    out.push_back(c);
  }
  return out;
}

int usage() {
  std::fputs("usage: zevo_rc [-I DIR]... [-D NAME[=VALUE]]... SCRIPT.rc -o OUT.cpp [--archive OUT.bin] "
             "[--depfile OUT.d]\n",
             stderr);
  // 2 marks a faulty command line; main returns 1 when compiling or writing fails.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  zevo::rc::ReaderOptions options;
  std::string script, output, archivePath, depfile;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The value is either joined to the flag or the next argument: "-Iinc" gives "inc" at once,
    // while "-I inc" advances i so that the loop does not take "inc" for the script. With no
    // argument left the result is empty.
    auto value = [&](const std::string& flag) -> std::string {
      if (a.size() > flag.size() && a.compare(0, flag.size(), flag) == 0) return a.substr(flag.size());
      if (i + 1 >= argc) return {};
      return argv[++i];
    };
    if (a.rfind("-I", 0) == 0) {
      options.includeDirs.push_back(value("-I"));
    } else if (a.rfind("-D", 0) == 0) {
      const std::string d = value("-D");
      const size_t eq = d.find('=');
      // "MODE=2" splits into MODE and 2. Without '=', substr(0, npos) keeps the whole text as the
      // name, and the empty value is what ScriptReader's constructor reads as 1.
      options.defines.emplace_back(d.substr(0, eq), eq == std::string::npos ? std::string() : d.substr(eq + 1));
    } else if (a == "-o") {
      output = value("-o");
    } else if (a == "--archive") {
      archivePath = value("--archive");
    } else if (a == "--depfile") {
      depfile = value("--depfile");
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (script.empty()) {
      script = a;
    } else {
      return usage();
    }
  }
  if (script.empty() || (output.empty() && archivePath.empty())) return usage();
  try {
    const zevo::rc::CompileResult result = zevo::rc::compileScript(script, options);
    const std::vector<uint8_t> archive = zevo::resources::writeArchive(result.entries);
    if (!archivePath.empty() && !writeFile(archivePath, archive.data(), archive.size())) {
      std::fprintf(stderr, "%s: cannot be written\n", archivePath.c_str());
      return 1;
    }
    if (!output.empty()) {
      const std::string source = zevo::rc::generateSource(archive, script);
      if (!writeFile(output, source.data(), source.size())) {
        std::fprintf(stderr, "%s: cannot be written\n", output.c_str());
        return 1;
      }
    }
    if (!depfile.empty()) {
      // The target is the C++ source when one is asked for, otherwise the archive. This step comes
      // last, so the rule is written only after the outputs were.
      std::string rule = escapeForMake(output.empty() ? archivePath : output) + ":";
      // Absolute paths keep the rule independent of the directory the build tool runs in.
      for (const std::string& d : result.dependencies)
        rule += " " + escapeForMake(std::filesystem::absolute(d).lexically_normal().string());
      rule += "\n";
      if (!writeFile(depfile, rule.data(), rule.size())) {
        std::fprintf(stderr, "%s: cannot be written\n", depfile.c_str());
        return 1;
      }
    }
  } catch (const zevo::rc::CompileError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
