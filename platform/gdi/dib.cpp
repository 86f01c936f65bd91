// DIB sections and the per-depth row conversions between them and the screen format.
#include <algorithm>
#include <climits>
#include <vector>
#include <cstring>

#include "platform/gdi/objects.h"
#include "platform/kernel/kernel.h"

namespace zevo::gdi {
namespace {

// Leaves rgbReserved out, so the top byte is 0 as in a frame's pixels.
inline uint32_t quadToXrgb(const RGBQUAD& q) {
  return (static_cast<uint32_t>(q.rgbRed) << 16) | (static_cast<uint32_t>(q.rgbGreen) << 8) | q.rgbBlue;
}

void read1(const uint8_t* row, int x, int count, const RGBQUAD* colours, uint32_t* out) {
  const uint32_t c0 = quadToXrgb(colours[0]), c1 = quadToXrgb(colours[1]);
  // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1, shifted right by 5.
  for (int i = 0; i < count; ++i, ++x) out[i] = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? c1 : c0;
}

void read4(const uint8_t* row, int x, int count, const RGBQUAD* colours, uint32_t* out) {
  for (int i = 0; i < count; ++i, ++x) {
    uint8_t b = row[x >> 1];
    // Even pixels are in the high half of the byte: 0x3A holds index 3 and then index 10.
    out[i] = quadToXrgb(colours[(x & 1) ? (b & 15) : (b >> 4)]);
  }
}

void read8(const uint8_t* row, int x, int count, const RGBQUAD* colours, uint32_t* out) {
  const uint8_t* p = row + x;
  for (int i = 0; i < count; ++i) out[i] = quadToXrgb(colours[p[i]]);
}

// Every 5-5-5 value expanded to eight bits a channel by repeating its top bits.
const uint32_t* table555() {
  // Built on first use and then shared; the language makes this initialisation run once even when
  // several threads arrive together. Repeating the top bits makes 31 become 255 rather than 248,
  // and 16 become 132.
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(32768);
    for (uint32_t v = 0; v < 32768; ++v) {
      uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      t[v] = (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
    }
    return t;
  }();
  return table.data();
}

void read16(const uint8_t* row, int x, int count, const RGBQUAD*, uint32_t* out) {
  const uint32_t* table = table555();
  const uint8_t* p = row + 2 * x;
  // The low byte comes first. The mask drops the unused top bit, which also keeps the index inside
  // the 32768 entries.
  for (int i = 0; i < count; ++i) out[i] = table[(p[2 * i] | (p[2 * i + 1] << 8)) & 0x7FFF];
}

void read24(const uint8_t* row, int x, int count, const RGBQUAD*, uint32_t* out) {
  const uint8_t* p = row + 3 * x;
  int i = 0;
  // Four bytes at a time while the fourth still belongs to the next pixel of the span.
  for (; i + 1 < count; ++i, p += 3) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    // Bytes are stored blue, green, red, so a little-endian load already has them in place; the
    // mask removes the next pixel's blue.
    out[i] = v & 0xFFFFFF;
  }
  // Handles the last pixel of the span, where a four-byte load could run past the end of the row.
  // With a count of 1 this is the only loop that does any work.
  for (; i < count; ++i, p += 3)
    out[i] = (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

void read32(const uint8_t* row, int x, int count, const RGBQUAD*, uint32_t* out) {
  const uint8_t* p = row + 4 * x;
  std::memcpy(out, p, static_cast<size_t>(count) * 4);
  // The fourth byte of a 32-bit pixel may hold anything the program wrote there, so it is cleared
  // to keep the 0x00RRGGBB form.
  for (int i = 0; i < count; ++i) out[i] &= 0xFFFFFF;
}

// Searches the whole table for each pixel, so the cost grows with count times n. An empty table
// gives index 0.
void write8(uint8_t* row, int x, int count, const uint32_t* in, const RGBQUAD* colours, int n) {
  for (int i = 0; i < count; ++i) {
    int r = (in[i] >> 16) & 255, g = (in[i] >> 8) & 255, b = in[i] & 255;
    int best = 0, bestDistance = INT_MAX;
    for (int k = 0; k < n; ++k) {
      int dr = r - colours[k].rgbRed, dg = g - colours[k].rgbGreen, db = b - colours[k].rgbBlue;
      int d = dr * dr + dg * dg + db * db;
      // The strict comparison keeps the lowest index when two entries are equally near. The
      // largest possible distance, 3 * 255 * 255 = 195075, fits easily in an int.
      if (d < bestDistance) bestDistance = d, best = k;
    }
    row[x + i] = static_cast<uint8_t>(best);
  }
}

void write16(uint8_t* row, int x, int count, const uint32_t* in, const RGBQUAD*, int) {
  uint8_t* p = row + 2 * x;
  for (int i = 0; i < count; ++i) {
    // Keeps the top five bits of each channel without rounding: 0xFF8040 becomes 31, 16 and 8,
    // packed as 0x7E08. Pixels that came from table555 return to their exact 5-5-5 value, since
    // the expansion leaves those top bits unchanged.
    uint32_t v = ((in[i] >> 9) & 0x7C00) | ((in[i] >> 6) & 0x03E0) | ((in[i] >> 3) & 0x001F);
    p[2 * i] = static_cast<uint8_t>(v);
    p[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
}

void write24(uint8_t* row, int x, int count, const uint32_t* in, const RGBQUAD*, int) {
  uint8_t* p = row + 3 * x;
  for (int i = 0; i < count; ++i, p += 3) {
    p[0] = static_cast<uint8_t>(in[i]);
    p[1] = static_cast<uint8_t>(in[i] >> 8);
    p[2] = static_cast<uint8_t>(in[i] >> 16);
  }
}

void write32(uint8_t* row, int x, int count, const uint32_t* in, const RGBQUAD*, int) {
  std::memcpy(row + 4 * x, in, static_cast<size_t>(count) * 4);
}

// Finds the section whose colour table can be read or replaced: it must be in a memory DC, not be
// the stock bitmap, and have 8 bits or less. Callers hold gdiLock for as long as they use the
// result.
Bitmap* selectedBitmap(HDC dc) {
  Dc* d = find<Dc>(dc, Kind::Dc);
  if (!d || d->type != Dc::Type::Memory || !d->bitmap || d->bitmap->stock) return nullptr;
  return d->bitmap->bpp <= 8 ? d->bitmap : nullptr;
}

}  // namespace

// CreateDIBSection also uses this as its test for supported depths, so adding a reader here lets
// sections of that depth be created.
ReadRow rowReader(int bpp) {
  switch (bpp) {
    case 1: return read1;
    case 4: return read4;
    case 8: return read8;
    case 16: return read16;
    case 24: return read24;
    case 32: return read32;
    default: return nullptr;
  }
}

// Depths 1 and 4 can be read but not written, so callers must handle null even for a section that
// was created successfully.
WriteRow rowWriter(int bpp) {
  switch (bpp) {
    case 8: return write8;
    case 16: return write16;
    case 24: return write24;
    case 32: return write32;
    default: return nullptr;
  }
}

// COLORREF keeps red in the low byte and the pixel format keeps it in the third, so red and blue
// change places: 0x0000FF becomes 0xFF0000.
uint32_t toXrgb(COLORREF c) {
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}

COLORREF fromXrgb(uint32_t p) { return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255); }

}  // namespace zevo::gdi

using namespace zevo::gdi;

HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                HANDLE section, DWORD) {
  // Cleared before any check, so a failed call leaves the caller with null rather than an old
  // pointer.
  if (bits) *bits = nullptr;
  if (!info || section || (dc && !isDc(dc)) || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int bpp = h.biBitCount;
  // INT32_MIN is refused because its positive height would not fit in an int. A header longer than
  // BITMAPINFOHEADER is accepted, but only the common first part is used.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biHeight == INT32_MIN || h.biCompression != BI_RGB || !rowReader(bpp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  // Rounds the row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which takes 4 units
  // or 16 bytes.
  const int64_t stride = ((static_cast<int64_t>(h.biWidth) * bpp + 31) / 32) * 4;
  if (stride * height > (int64_t{1} << 31)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* b = new Bitmap();
  b->header = h;
  // Only the basic header was copied, so the stored size must say so even if the caller's header
  // was longer. biHeight keeps its sign.
  b->header.biSize = sizeof(BITMAPINFOHEADER);
  b->width = h.biWidth;
  b->height = static_cast<int>(height);
  b->bpp = bpp;
  b->stride = static_cast<int>(stride);
  b->topDown = h.biHeight < 0;
  b->storage.assign(static_cast<size_t>(stride * height), 0);
  b->bits = b->storage.data();
  if (bpp <= 8) {
    // A biClrUsed of 0 means the full table, 256 entries at 8 bits; a value of 300 there is cut to
    // 256.
    int n = h.biClrUsed ? static_cast<int>(h.biClrUsed) : (1 << bpp);
    if (n > (1 << bpp)) n = 1 << bpp;
    // The table follows the header at its declared size. Using bmiColors would read header fields
    // as colours when the header is a longer one.
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(info) + h.biSize);
    std::memcpy(b->colours, table, static_cast<size_t>(n) * sizeof(RGBQUAD));
    b->colourCount = n;
  }
  registerObject(b);
  // The caller gets a pointer into the bitmap's own storage, so it stays valid only as long as the
  // bitmap exists and must not be freed separately.
  if (bits) *bits = b->bits;
  return reinterpret_cast<HBITMAP>(static_cast<Object*>(b));
}

UINT WINAPI GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colours) {
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  Bitmap* b = selectedBitmap(dc);
  // Reading stops at the entries in use, while SetDIBColorTable may write up to the full size for
  // the depth.
  if (!b || !colours || start >= static_cast<UINT>(b->colourCount)) return 0;
  UINT n = std::min<UINT>(count, b->colourCount - start);
  std::memcpy(colours, b->colours + start, n * sizeof(RGBQUAD));
  return n;
}

UINT WINAPI SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours) {
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  Bitmap* b = selectedBitmap(dc);
  if (!b || !colours || start >= (1u << b->bpp)) return 0;
  UINT n = std::min<UINT>(count, (1u << b->bpp) - start);
  std::memcpy(b->colours + start, colours, n * sizeof(RGBQUAD));
  // Writing past the entries in use extends the table. In a 4-bit section, start 10 and count 10
  // store 6 entries and raise the count to 16; the count never shrinks here.
  if (static_cast<int>(start + n) > b->colourCount) b->colourCount = static_cast<int>(start + n);
  return n;
}
