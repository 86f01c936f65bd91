// What the page tests take from the viewer itself, so the page is held to the viewer's
// own tables rather than to a copy: its key table and speed ramp (printed as JSON), and
// pictures the tool does not make (a payload that is not a JPEG).
//   viewer_facts keys
//   viewer_facts not-a-jpeg OUT.zvo
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/atomic_file.h"
#include "imagefile/image_file_writer.h"
#include "viewer/navigation_controller.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "keys") == 0) {
    std::printf("{\"bindings\":[");
    for (int i = 0; i < zevo::kKeyBindingCount; ++i) {
      const zevo::KeyBinding& b = zevo::kKeyBindings[i];
      std::printf("%s[%u,%d,%d,%d]", i == 0 ? "" : ",", static_cast<unsigned>(b.key), b.panSign, b.tiltSign, b.zoomSign);
    }
    std::printf("],\"ramp\":[");
    for (unsigned ms = 0; ms <= 3000; ms += 33) std::printf("%s[%u,%.9g]", ms == 0 ? "" : ",", ms, zevo::rampFactor(ms));
    std::printf("]}\n");
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "not-a-jpeg") == 0) {
    zevo::ImageFileContents contents;
    contents.header.lensScale = 128;
    const std::string words = "these bytes are no picture at all";
    contents.jpeg.assign(words.begin(), words.end());
    return zevo::writeFileAtomically(argv[2], zevo::writeImageFile(contents), true) < 0 ? 1 : 0;
  }
  std::fprintf(stderr, "usage: viewer_facts keys | not-a-jpeg OUT.zvo\n");
  return 2;
}
