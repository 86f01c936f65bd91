// Writes the artwork the resource tests compile: icon.ico (16x16 and 32x32, 16 colours),
// arrow.cur (32x32 monochrome, hotspot 5,7), picture.bmp (124x105 monochrome) and
// payload.bin (1000 bytes), into the folder given as the only argument.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Out {
  std::vector<uint8_t> b;
  void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) { u8(v); u8(v >> 8); }
  void u32(uint32_t v) { u16(v); u16(v >> 16); }
};

// A DIB as icons and cursors hold it: header with the height of image and mask, the
// palette, the image rows, the mask rows.
std::vector<uint8_t> iconImage(int size, int bits, uint8_t seed) {
  Out o;
  const int colours = 1 << bits;
  const int stride = ((size * bits + 31) / 32) * 4, maskStride = ((size + 31) / 32) * 4;
  o.u32(40); o.u32(size); o.u32(2 * size); o.u16(1); o.u16(bits); o.u32(0);
  o.u32(static_cast<uint32_t>((stride + maskStride) * size)); o.u32(0); o.u32(0); o.u32(0); o.u32(0);
  for (int i = 0; i < colours; ++i) o.u32(static_cast<uint32_t>(i * 0x111111) & 0xFFFFFF);
  for (int i = 0; i < stride * size; ++i) o.u8(static_cast<uint32_t>(i * 7 + seed));
  for (int i = 0; i < maskStride * size; ++i) o.u8(i % 3 == 0 ? 0xFF : 0x00);
  return o.b;
}

void write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// An .ico or .cur file of the given images; for a cursor, fields 4 and 6 are the hotspot.
std::vector<uint8_t> directoryFile(bool cursor, const std::vector<std::vector<uint8_t>>& images,
                                   const std::vector<int>& sizes, int bits) {
  Out o;
  o.u16(0); o.u16(cursor ? 2 : 1); o.u16(static_cast<uint32_t>(images.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    o.u8(static_cast<uint32_t>(sizes[i])); o.u8(static_cast<uint32_t>(sizes[i]));
    o.u8(bits >= 8 ? 0 : 1u << bits); o.u8(0);
    if (cursor) { o.u16(5); o.u16(7); } else { o.u16(1); o.u16(static_cast<uint32_t>(bits)); }
    o.u32(static_cast<uint32_t>(images[i].size())); o.u32(offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& image : images) o.b.insert(o.b.end(), image.begin(), image.end());
  return o.b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_resource_fixtures DIR\n", stderr);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  write(dir / "icon.ico", directoryFile(false, {iconImage(16, 4, 1), iconImage(32, 4, 2)}, {16, 32}, 4));
  write(dir / "arrow.cur", directoryFile(true, {iconImage(32, 1, 3)}, {32}, 1));
  // picture.bmp: BITMAPFILEHEADER, BITMAPINFOHEADER, two colours, rows of 16 bytes.
  Out bmp;
  const int width = 124, height = 105, stride = 16;
  bmp.u8('B'); bmp.u8('M'); bmp.u32(14 + 40 + 8 + stride * height); bmp.u32(0); bmp.u32(14 + 40 + 8);
  bmp.u32(40); bmp.u32(width); bmp.u32(height); bmp.u16(1); bmp.u16(1); bmp.u32(0);
  bmp.u32(stride * height); bmp.u32(2835); bmp.u32(2835); bmp.u32(2); bmp.u32(2);
  bmp.u32(0x000000); bmp.u32(0xFFFFFF);
  for (int i = 0; i < stride * height; ++i) bmp.u8(static_cast<uint32_t>(i * 31 + i / stride));
  write(dir / "picture.bmp", bmp.b);
  Out payload;
  uint32_t x = 12345;
  for (int i = 0; i < 1000; ++i) {
    x = x * 1103515245u + 12345u;
    payload.u8(x >> 16);
  }
  write(dir / "payload.bin", payload.b);
  return 0;
}
