// What the page tests take from the viewer itself, so the page is held to the viewer's
// own tables rather than to a copy: its key table and speed ramp (printed as JSON), and
// pictures the tool does not make (a payload that is not a JPEG), and photos for the
// page to show (a picture of W x H pixels with smooth colour and fine detail: lines
// 2 pixels wide every 32, a ripple of 37 pixels; with the XMP packet of a file, when
// given, in its APP1 segment).
//   viewer_facts keys
//   viewer_facts not-a-jpeg OUT.zvo
//   viewer_facts photo W H OUT.jpg [XMP-FILE]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/atomic_file.h"
#include "imagefile/image_file_writer.h"
#include "imagefile/jpeg_encoder.h"
#include "viewer/navigation_controller.h"

namespace {

std::vector<uint8_t> detailedPhoto(int width, int height) {
  const double kTwoPi = 6.283185307179586;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool line = x % 32 < 2 || y % 32 < 2;
      const double shade = line ? 0.35 : 1.0;
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(shade * (128 + 100 * std::sin(kTwoPi * x / width * 4)));
      p[1] = static_cast<uint8_t>(shade * (128 + 100 * std::cos(kTwoPi * y / height * 3)));
      p[2] = static_cast<uint8_t>(shade * (128 + 60 * std::sin(kTwoPi * (x + y) / 37.0)));
    }
  }
  return rgb;
}

}  // namespace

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
  if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "photo") == 0) {
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    if (width <= 0 || height <= 0) return 2;
    std::vector<uint8_t> jpeg = zevo::encodeJpeg(detailedPhoto(width, height).data(), width, height, width * 3, 3, 92, false);
    if (argc == 6) {
      std::ifstream in(argv[5], std::ios::binary);
      const std::string xmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string segment = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + xmp;
      const size_t length = segment.size() + 2;
      if (!in && !in.eof()) return 1;
      if (length > 0xFFFF) return 2;
      std::vector<uint8_t> app1 = {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
      app1.insert(app1.end(), segment.begin(), segment.end());
      jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    }
    return zevo::writeFileAtomically(argv[4], jpeg, true) < 0 ? 1 : 0;
  }
  std::fprintf(stderr, "usage: viewer_facts keys | not-a-jpeg OUT.zvo | photo W H OUT.jpg [XMP-FILE]\n");
  return 2;
}
