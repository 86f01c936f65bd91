/*
 * Turns the bytes of icon, cursor and bitmap files into resource data, and UTF-8 text into UTF-16.
 * Input is checked before it is indexed, because the little-endian readers below check no bounds.
 * The icon path walks the file's entries once, copying out each image and writing the matching
 * directory record in the same pass, so both keep one order. Nothing is kept between calls, and a
 * rejected file yields an exception instead of a partial result.
 */
#include "platform/resource/compiler/layouts.h"

#include <stdexcept>

namespace zevo::rc {

namespace {

// The caller must make sure that at + 1 is inside b.
uint16_t get16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(get16(b, at)) | static_cast<uint32_t>(get16(b, at + 2)) << 16;
}

}  // namespace

std::u16string toUtf16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    uint32_t v;
    // Continuation bytes that must follow the lead byte.
    int extra;
    if (c < 0x80) { v = c; extra = 0; }
    else if ((c & 0xE0) == 0xC0) { v = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { v = c & 0x0F; extra = 2; }
    else if ((c & 0xF8) == 0xF0) { v = c & 0x07; extra = 3; }
    else throw std::invalid_argument("text is not UTF-8");
    // The last continuation byte sits at i + extra, so a sequence cut off by the end of the text
    // stops here, before the loop reads it.
    if (i + static_cast<size_t>(extra) >= s.size()) throw std::invalid_argument("text is not UTF-8");
    for (int k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((d & 0xC0) != 0x80) throw std::invalid_argument("text is not UTF-8");
      v = (v << 6) | (d & 0x3F);
    }
    // Smallest value that needs each length; a lower one is an overlong form, such as C0 80 for 0.
    static const uint32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
    if (v < minimum[extra] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
      throw std::invalid_argument("text is not UTF-8");
    i += static_cast<size_t>(extra) + 1;
    // Above the 16-bit range a surrogate pair is needed: 0x1F600 leaves 0xF600, giving 0xD83D and
    // 0xDE00.
    if (v >= 0x10000) {
      v -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(v));
    }
  }
  return out;
}

void ByteWriter::utf16(std::string_view utf8) {
  // The whole text is converted before the first unit is written, so malformed text appends
  // nothing.
  for (char16_t c : toUtf16(utf8)) u16(c);
}

IconGroup buildIconGroup(const std::vector<uint8_t>& file, bool cursor, uint16_t firstId) {
  // The file: ICONDIR (reserved 0, type 1 icon / 2 cursor, count), then 16-byte entries
  // (width, height, colour count, reserved, planes or hotspot x, bit count or hotspot y,
  // bytes, offset), then the images.
  const char* what = cursor ? "cursor file" : "icon file";
  if (file.size() < 6 || get16(file, 0) != 0 || get16(file, 2) != (cursor ? 2 : 1))
    throw std::invalid_argument(cursor ? "not a cursor file" : "not an icon file");
  const uint16_t count = get16(file, 4);
  if (count == 0) throw std::invalid_argument(std::string(what) + " holds no image");
  if (file.size() < 6 + 16u * count) throw std::invalid_argument(std::string(what) + " is cut short");
  IconGroup group;
  ByteWriter dir;
  dir.u16(0);
  dir.u16(cursor ? 2 : 1);
  dir.u16(count);
  for (uint16_t i = 0; i < count; ++i) {
    const size_t e = 6 + 16u * i;
    const uint32_t bytes = get32(file, e + 8), offset = get32(file, e + 12);
    // Comparing with the remaining size avoids offset + bytes, which could wrap in 32 bits.
    if (offset > file.size() || bytes > file.size() - offset || bytes == 0)
      throw std::invalid_argument(std::string(what) + ": image " + std::to_string(i) + " lies outside the file");
    std::vector<uint8_t> image(file.begin() + offset, file.begin() + offset + bytes);
    // Planes and bit count from the image's own header where it has one.
    const bool dib = image.size() >= 40 && get32(image, 0) == 40;
    // Images without a 40-byte header, such as PNG, get 1 plane and 32 bits.
    const uint16_t planes = dib ? get16(image, 12) : 1;
    const uint16_t bitCount = dib ? get16(image, 14) : 32;
    // Parser::statement counts its ids up from the same start in the order of images, so the two
    // must stay in step.
    const uint16_t id = static_cast<uint16_t>(firstId + i);
    if (cursor) {
      // RT_CURSOR: the hotspot, then the image. The directory entry gives the width and
      // the height of image and mask together, as the image header does.
      ByteWriter data;
      data.u16(get16(file, e + 4));
      data.u16(get16(file, e + 6));
      data.raw(image);
      group.images.push_back(std::move(data.bytes));
      // A zero size byte means 256. The entry's height covers the image alone, so it is doubled:
      // 32 becomes 64.
      const uint32_t width = dib ? get32(image, 4) : (file[e] == 0 ? 256u : file[e]);
      const uint32_t height = dib ? get32(image, 8) : 2u * (file[e + 1] == 0 ? 256u : file[e + 1]);
      dir.u16(width);
      dir.u16(height);
      dir.u16(planes);
      dir.u16(bitCount);
      // The four extra bytes are the two hotspot words put before the image.
      dir.u32(bytes + 4);
      dir.u16(id);
    } else {
      // The move empties image, so planes and bitCount are read from it beforehand.
      group.images.push_back(std::move(image));
      dir.u8(file[e]);
      dir.u8(file[e + 1]);
      dir.u8(file[e + 2]);
      dir.u8(0);
      // The file entry's own value wins; the image header only fills in for a zero.
      dir.u16(get16(file, e + 4) != 0 ? get16(file, e + 4) : planes);
      dir.u16(get16(file, e + 6) != 0 ? get16(file, e + 6) : bitCount);
      dir.u32(bytes);
      dir.u16(id);
    }
  }
  group.directory = std::move(dir.bytes);
  return group;
}

std::vector<uint8_t> buildBitmap(const std::vector<uint8_t>& file) {
  // 26 bytes hold the file header and the smallest bitmap header, which makes the size field at 14
  // readable.
  if (file.size() < 14 + 12 || file[0] != 'B' || file[1] != 'M') throw std::invalid_argument("not a bitmap file");
  const uint32_t header = get32(file, 14);
  if (header != 12 && header < 40) throw std::invalid_argument("bitmap header of unknown size");
  if (file.size() < 14 + static_cast<size_t>(header)) throw std::invalid_argument("bitmap file is cut short");
  return std::vector<uint8_t>(file.begin() + 14, file.end());
}

}  // namespace zevo::rc
