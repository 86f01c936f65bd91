// What the page tests take from the viewer itself, so the page is held to the viewer's
// own tables rather than to a copy: its key table and speed ramp (printed as JSON), and
// pictures the tool does not make (a payload that is not a JPEG), and photos for the
// page to show (a picture of W x H pixels with smooth colour and fine detail: lines
// 2 pixels wide every 32, a ripple of 37 pixels; with the XMP packet of a file, when
// given, in its APP1 segment), and the scenes of a tour: the demo seen through a lens
// turned by LENS-PAN degrees (a .zvo file) or as an equirectangular photo (a .jpg, 2:1),
// dimmed, with a green disc 1 degree wide at each tour direction "YAW,PITCH" (degrees);
// and the zoom range the viewer itself holds a picture's views to, opened with the
// viewer's SWITCHES on the headless backend (its screen: ZEVO_SCREEN), as JSON: the
// client size and [smallest, largest].
//   viewer_facts keys
//   viewer_facts not-a-jpeg OUT.zvo
//   viewer_facts photo W H OUT.jpg [XMP-FILE]
//   viewer_facts marked OUT.zvo LENS-PAN YAW,PITCH ...
//   viewer_facts marked-photo OUT.jpg WIDTH YAW,PITCH ...
//   viewer_facts zoom-range FILE [SWITCHES]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/atomic_file.h"
#include "imagefile/decoder_interfaces.h"
#include "imagefile/image_file_writer.h"
#include "imagefile/jpeg_encoder.h"
#include "picture/demo_scene.h"
#include "picture/fisheye_image.h"
#include "render/view_state.h"
#include "tests/support/viewer_session.h"
#include "tour/tour_angles.h"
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

constexpr double kDegree = zevo::kRadiansPerDegreeD;

// The tour directions "YAW,PITCH" of the arguments from `first` on.
std::vector<zevo::Vec3> marksOf(int argc, char** argv, int first) {
  std::vector<zevo::Vec3> marks;
  for (int k = first; k < argc; ++k) {
    double yaw = 0, pitch = 0;
    if (std::sscanf(argv[k], "%lf,%lf", &yaw, &pitch) == 2) marks.push_back(zevo::tourDirection(yaw, pitch));
  }
  return marks;
}

// The colour of world direction `d` (unit): green at a mark, else the demo dimmed.
zevo::Colour markedColour(const zevo::Vec3& world, const zevo::Direction& d, const std::vector<zevo::Vec3>& marks) {
  for (const zevo::Vec3& m : marks) {
    if (zevo::dot(world, m) > std::cos(1.0 * kDegree)) return zevo::Colour{0.0f, 255.0f, 0.0f};
  }
  const zevo::Colour c = zevo::demoDirectionColour(d);
  return zevo::Colour{c.r * 0.5f, c.g * 0.5f, c.b * 0.5f};
}

std::vector<uint8_t> markedPicture(double lensPan, const std::vector<zevo::Vec3>& marks) {
  zevo::FisheyeImage picture = zevo::makeFisheyeImage(zevo::LensKind::TwoHemispheres, 512, zevo::fullCircleScale(512));
  picture.lensOrientation.pan = static_cast<float>(lensPan * kDegree);
  const zevo::ViewAxes lens = zevo::axesOf(picture.lensOrientation.pan, 0.0f, 0.0f);
  zevo::fillFromDirections(picture, 2, [&](const zevo::Direction& d) {
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const zevo::Vec3 world{static_cast<float>((d.x * lens.x.x + d.y * lens.y.x + d.z * lens.z.x) / length),
                           static_cast<float>((d.x * lens.x.y + d.y * lens.y.y + d.z * lens.z.y) / length),
                           static_cast<float>((d.x * lens.x.z + d.y * lens.y.z + d.z * lens.z.z) / length)};
    return markedColour(world, d, marks);
  });
  return zevo::encodeSphereFile(picture);
}

// An equirectangular photo, width x width / 2: its centre column at yaw 0.
std::vector<uint8_t> markedPhoto(int width, const std::vector<zevo::Vec3>& marks) {
  const int height = width / 2;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double yaw = ((x + 0.5) / width - 0.5) * 360.0, pitch = (0.5 - (y + 0.5) / height) * 180.0;
      const zevo::Vec3 world = zevo::tourDirection(yaw, pitch);
      const zevo::Direction d{world.x, world.y, world.z};
      const zevo::Colour c = markedColour(world, d, marks);
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(std::lround(c.r));
      p[1] = static_cast<uint8_t>(std::lround(c.g));
      p[2] = static_cast<uint8_t>(std::lround(c.b));
    }
  }
  return zevo::encodeJpeg(rgb.data(), width, height, width * 3, 3, 95, false);
}

// The viewer's smallest and largest zoom for `file`, opened with `switches` (a photo's
// at its own resolution): the views it shows when asked for far less and far more; and
// its client size.
int printZoomRange(const char* file, const char* switches) {
  using zevo::testing::ViewerSession;
  if (!zevo::testing::prepareViewer()) return 1;
  ViewerSession viewer(zevo::testing::viewerLine(file, switches));
  if (viewer.app() == nullptr || !viewer.waitComplete()) return 1;
  // A photo's first sight gives way to the picture of its own resolution first.
  void* out = nullptr;
  if (viewer.app()->getSource()->QueryInterface(zevo::PictureRefinement::iid, &out) >= 0 && out != nullptr) {
    zevo::ComHolder<zevo::PictureRefinement> refinement;
    refinement.adopt(static_cast<zevo::PictureRefinement*>(out));
    if (!zevo::testing::pumpUntil([&] { return refinement->refinedScale() == 0.0f; }, 15000)) return 1;
  }
  RECT client{};
  GetClientRect(viewer.window(), &client);
  viewer.app()->setView(0.0f, 0.0f, 0.0f, 1e-9f);
  const float smallest = viewer.view().zoom;
  viewer.app()->setView(0.0f, 0.0f, 0.0f, 1e9f);
  const float largest = viewer.view().zoom;
  std::printf("{\"client\":[%ld,%ld],\"range\":[%.9g,%.9g]}\n", static_cast<long>(client.right),
              static_cast<long>(client.bottom), static_cast<double>(smallest), static_cast<double>(largest));
  return 0;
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
  if (argc >= 4 && std::strcmp(argv[1], "marked") == 0) {
    return zevo::writeFileAtomically(argv[2], markedPicture(std::atof(argv[3]), marksOf(argc, argv, 4)), true) < 0 ? 1 : 0;
  }
  if (argc >= 4 && std::strcmp(argv[1], "marked-photo") == 0) {
    const int width = std::atoi(argv[3]);
    if (width < 64 || width % 2 != 0) return 2;
    return zevo::writeFileAtomically(argv[2], markedPhoto(width, marksOf(argc, argv, 4)), true) < 0 ? 1 : 0;
  }
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "zoom-range") == 0) {
    return printZoomRange(argv[2], argc == 4 ? argv[3] : "");
  }
  std::fprintf(stderr,
               "usage: viewer_facts keys | not-a-jpeg OUT.zvo | photo W H OUT.jpg [XMP-FILE] |\n"
               "       marked OUT.zvo LENS-PAN YAW,PITCH ... | marked-photo OUT.jpg WIDTH YAW,PITCH ... |\n"
               "       zoom-range FILE [SWITCHES]\n");
  return 2;
}
