// The picture the load benchmarks decode: two fisheye discs of a smooth scene with
// texture and edges, as a camera gives them, the same scene at every width (its
// texture scaled with it), as blue, green, red rows of width x 2 * width pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zevo::bench {

inline std::vector<uint8_t> photoLikePicture(int width) {
  const int height = 2 * width;
  const double k = 1024.0 / width;  // 1 for the 1024-pixel picture
  const double centre = width / 2 - 0.5, rim = width / 2 - 1;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    const int half = y / (height / 2);
    const double cy = (y % (height / 2)) - centre;
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      const double cx = x - centre;
      const double r = std::sqrt(cx * cx + cy * cy) * k;
      noise = noise * 1664525u + 1013904223u;
      const int grain = static_cast<int>((noise >> 24) & 15) - 8;
      if (r > rim * k) {
        p[0] = p[1] = p[2] = 0;
        continue;
      }
      const double a = std::atan2(cy, cx);
      const double sky = 0.5 + 0.5 * std::sin(a * 3.0 + half);
      const double ridge = 0.5 + 0.5 * std::sin(r * 0.05 + std::cos(a * 7.0) * 2.0);
      const bool building = (static_cast<int>(r / 40) % 3 == 0) && (static_cast<int>((a + 4) * 20) % 4 == 0);
      int blue = static_cast<int>(200 * sky + 40 * ridge) + grain;
      int green = static_cast<int>(120 * ridge + 60 * sky) + grain;
      int red = static_cast<int>(90 + 100 * ridge * (1 - sky)) + grain;
      if (building) blue = green = red = 70 + grain * 2;
      p[0] = static_cast<uint8_t>(std::clamp(blue, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(green, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(red, 0, 255));
    }
  }
  return pixels;
}

}  // namespace zevo::bench
