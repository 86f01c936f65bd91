/*
 * Saves presented frames as PNG files when an environment variable names a folder. The variable is
 * looked up again on each call, so a backend can ask first whether copying a frame is worthwhile.
 * Pixels go row by row through libpng into a temporary name, which is then renamed.
 */
#include "platform/backend/frame_dump.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zevo::backend {
namespace {

const char* dumpFolder() {
  const char* dir = std::getenv("ZEVO_DUMP_FRAMES");
  // A variable that is set but empty counts as unset.
  return dir && *dir ? dir : nullptr;
}

// Writes one frame as an 8-bit RGB PNG.
void writePng(const std::string& path, const uint32_t* pixels, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  // libpng reports an error by jumping back to this setjmp, which then returns nonzero and leads
  // straight to the cleanup below. The row buffer is created before it, so the jump does not skip
  // its construction or destruction.
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      const uint32_t* line = pixels + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        // The casts keep the low eight bits, so the unused top byte is dropped.
        row[3 * x] = static_cast<png_byte>(line[x] >> 16);
        row[3 * x + 1] = static_cast<png_byte>(line[x] >> 8);
        row[3 * x + 2] = static_cast<png_byte>(line[x]);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

}  // namespace

bool dumpingFrames() { return dumpFolder() != nullptr; }

void dumpFrame(int windowNumber, uint64_t serial, const uint32_t* pixels, int width, int height) {
  const char* dir = dumpFolder();
  if (!dir || width <= 0 || height <= 0) return;
  char name[64];
  // Window 1, serial 12 gives "/window01-frame000012.png"; larger numbers simply get longer.
  std::snprintf(name, sizeof name, "/window%02d-frame%06llu.png", windowNumber, static_cast<unsigned long long>(serial));
  // Under its own name only once complete, for whoever watches the folder.
  const std::string path = std::string(dir) + name;
  writePng(path + ".part", pixels, width, height);
  std::rename((path + ".part").c_str(), path.c_str());
}

}  // namespace zevo::backend
