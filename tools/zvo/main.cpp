// zvo: the command-line tool for the image format. Each verb lives in its own
// verb_*.cpp file and registers itself.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/exceptions.h"
#include "tools/zvo/cli.h"

namespace {

// Sorts a copy by name, because the registration order across files depends on how the program is
// linked.
void printVerbs(std::FILE* out) {
  std::vector<zvo::Verb> verbs = zvo::registeredVerbs();
  std::sort(verbs.begin(), verbs.end(), [](const zvo::Verb& a, const zvo::Verb& b) { return std::strcmp(a.name, b.name) < 0; });
  std::fprintf(out, "usage: zvo VERB [options]   (zvo VERB --help for a verb's options)\n"
                   "       zvo --help | --version\n\nverbs:\n");
  for (const zvo::Verb& verb : verbs) std::fprintf(out, "  %-10s %s\n", verb.name, verb.summary);
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first, so that it is in place before the arguments are copied and a verb runs.
  zevo::installAllocationFailureHandler();
  // Asking for help succeeds on standard output; giving no verb prints the same text to standard
  // error and returns the usage status.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    printVerbs(argc < 2 ? stderr : stdout);
    return argc < 2 ? zvo::kExitUsage : zvo::kExitOk;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("zvo %s\n", ZEVO_VERSION_TEXT);
    return zvo::kExitOk;
  }
  // Leaves out the program name and the verb, so a verb sees only its own arguments.
  const std::vector<std::string> args(argv + 2, argv + argc);
  for (const zvo::Verb& verb : zvo::registeredVerbs()) {
    if (std::strcmp(verb.name, argv[1]) != 0) continue;
    try {
      // The first verb with a matching name runs, and its return value becomes the exit status of
      // the process. Only memory exhaustion is caught here; a verb has to handle its other
      // exceptions itself.
      return verb.run(args);
    } catch (const zevo::CMemoryException&) {
      std::fprintf(stderr, "zvo %s: out of memory\n", verb.name);
      return zvo::kExitFailure;
    }
  }
  std::fprintf(stderr, "zvo: unknown verb '%s'\n", argv[1]);
  printVerbs(stderr);
  return zvo::kExitUsage;
}
