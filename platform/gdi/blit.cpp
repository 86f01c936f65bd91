// BitBlt, pixel access and rectangle fills.
#include <algorithm>
#include <vector>

#include "platform/gdi/objects.h"
#include "platform/kernel/kernel.h"

namespace zevo::gdi {
namespace {

// Where the source pixels of a blit come from: a bitmap, or a copy of a frame region.
struct Source {
  const uint8_t* top = nullptr;
  // Bytes from the start of one row to the start of the row below it.
  ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;
  int bpp = 0;
  const RGBQUAD* colours = nullptr;
  // Added to the caller's source coordinates to get pixels of the bitmap.
  POINT origin{};
  // Owns the pixels that top points into when the source is a frame, so the Source has to live
  // until the last row is read.
  std::vector<uint32_t> copy;
};

// Fills s from the device context and fails only when beginDraw does. Each beginDraw that succeeds
// is paired with an endDraw before returning, so BitBlt can open its destination afterwards, even
// when both are the same window.
bool openSource(HDC dc, Source& s) {
  Target t;
  if (!beginDraw(dc, t)) return false;
  s.origin = t.origin;
  if (!t.frame) {
    s.top = t.top;
    s.stride = t.stride;
    s.width = t.width;
    s.height = t.height;
    s.bpp = t.bpp;
    s.colours = t.colours;
    endDraw(t);
    return true;
  }
  // A window's pixels are copied out so that no two frame locks are ever held at once.
  s.copy.assign(t.frame->pixels.begin(), t.frame->pixels.end());
  s.width = t.width;
  s.height = t.height;
  s.bpp = 32;
  s.stride = static_cast<ptrdiff_t>(t.width) * 4;
  s.top = reinterpret_cast<const uint8_t*>(s.copy.data());
  endDraw(t);
  return true;
}

}  // namespace

// Takes r relative to the target's origin, while the clip is in pixels of the bitmap, so the shift
// has to come first. With origin 10 and a clip ending at 100, columns 80 to 120 become 90 to 130
// and are cut to 90 to 100, ten pixels. An empty or inverted rectangle draws nothing.
void fillRect(Target& t, RECT r, uint32_t xrgb) {
  r.left += t.origin.x;
  r.right += t.origin.x;
  r.top += t.origin.y;
  r.bottom += t.origin.y;
  r.left = std::max(r.left, t.clip.left);
  r.top = std::max(r.top, t.clip.top);
  r.right = std::min(r.right, t.clip.right);
  r.bottom = std::min(r.bottom, t.clip.bottom);
  if (r.right <= r.left || r.bottom <= r.top) return;
  const int n = r.right - r.left;
  WriteRow write = rowWriter(t.bpp);
  if (!write) return;
  // One row of the colour is built once and written to each line; the writer turns it into the
  // target's depth.
  std::vector<uint32_t> row(static_cast<size_t>(n), xrgb);
  for (int y = r.top; y < r.bottom; ++y) write(t.row(y), r.left, n, row.data(), t.colours, t.colourCount);
  noteChanged(t, r);
}

// Expects x and y as bitmap pixels already inside the clip: it neither adds the origin, nor clips,
// nor calls noteChanged, so the caller does all three, as SetPixel shows. Coverage runs from 0,
// which leaves the pixel alone, to 255, which replaces it without reading what is underneath.
void blendPixel(Target& t, int x, int y, uint32_t xrgb, int coverage) {
  if (coverage <= 0) return;
  ReadRow read = rowReader(t.bpp);
  WriteRow write = rowWriter(t.bpp);
  if (!read || !write) return;
  uint32_t out = xrgb;
  if (coverage < 255) {
    uint32_t under = 0;
    read(t.row(y), x, 1, t.colours, &under);
    out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      int a = (xrgb >> shift) & 255, b = (under >> shift) & 255;
      // Adding 127 rounds to the nearest value: 100 over 0 at coverage 127 gives 12827 / 255 = 50,
      // where plain truncation would give 49.
      out |= static_cast<uint32_t>((a * coverage + b * (255 - coverage) + 127) / 255) << shift;
    }
  }
  write(t.row(y), x, 1, &out, t.colours, t.colourCount);
}

}  // namespace zevo::gdi

using namespace zevo::gdi;

BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX,
                   int sourceY, DWORD rop) {
  if (rop != SRCCOPY && rop != BLACKNESS && rop != WHITENESS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Source s;
  // The two fills never look at the source, so its handle does not matter for them.
  if (rop == SRCCOPY && !openSource(source, s)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Target t;
  if (!beginDraw(dest, t)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (rop != SRCCOPY) {
    // fillRect adds the origin and clips by itself, so the caller's coordinates go in unchanged.
    fillRect(t, RECT{x, y, x + width, y + height}, rop == WHITENESS ? 0xFFFFFF : 0);
    endDraw(t);
    return TRUE;
  }
  WriteRow write = rowWriter(t.bpp);
  ReadRow read = rowReader(s.bpp);
  if (!write || !read) {
    endDraw(t);
    return FALSE;
  }
  // Both rectangles in pixels of their own bitmaps, then clipped together.
  const int dx = x + t.origin.x, dy = y + t.origin.y;
  const int sx = sourceX + s.origin.x, sy = sourceY + s.origin.y;
  // i and j count from the corner of the requested rectangle, so one range serves both bitmaps.
  // With dx -5, width 20, a clip from 0 to 100, sx 0 and a source 10 wide, i runs from 5 up to 10:
  // source columns 5 to 9 land on target columns 0 to 4. Target pixels with no source pixel behind
  // them stay as they were, and an empty range still returns TRUE.
  const int i0 = std::max({0, t.clip.left - dx, -sx});
  const int i1 = std::min({width, t.clip.right - dx, s.width - sx});
  const int j0 = std::max({0, t.clip.top - dy, -sy});
  const int j1 = std::min({height, t.clip.bottom - dy, s.height - sy});
  if (i1 > i0 && j1 > j0) {
    const int n = i1 - i0;
    std::vector<uint32_t> row;
    // Readers produce 32-bit pixels, so a 32-bit target is filled in place and only other depths
    // need this row in between.
    if (t.bpp != 32) row.resize(static_cast<size_t>(n));
    // An 8-bit source looks its colours up in a table made once for the whole copy.
    uint32_t lookup[256];
    if (s.bpp == 8)
      for (int k = 0; k < 256; ++k)
        lookup[k] = (static_cast<uint32_t>(s.colours[k].rgbRed) << 16) | (static_cast<uint32_t>(s.colours[k].rgbGreen) << 8) |
                    s.colours[k].rgbBlue;
    for (int j = j0; j < j1; ++j) {
      const uint8_t* from = s.top + s.stride * (sy + j);
      uint8_t* to = t.row(dy + j);
      if (s.bpp == 8 && t.bpp == 32) {
        const uint8_t* p = from + sx + i0;
        uint32_t* q = reinterpret_cast<uint32_t*>(to) + dx + i0;
        for (int i = 0; i < n; ++i) q[i] = lookup[p[i]];
      } else if (t.bpp == 32) {
        read(from, sx + i0, n, s.colours, reinterpret_cast<uint32_t*>(to) + dx + i0);
      } else {
        read(from, sx + i0, n, s.colours, row.data());
        write(to, dx + i0, n, row.data(), t.colours, t.colourCount);
      }
    }
    noteChanged(t, RECT{dx + i0, dy + j0, dx + i1, dy + j1});
  }
  endDraw(t);
  return TRUE;
}

// CLR_INVALID covers a context that cannot be drawn on, a depth without a reader and a point
// outside the clip.
COLORREF WINAPI GetPixel(HDC dc, int x, int y) {
  Target t;
  if (!beginDraw(dc, t)) return CLR_INVALID;
  COLORREF result = CLR_INVALID;
  const int px = x + t.origin.x, py = y + t.origin.y;
  ReadRow read = rowReader(t.bpp);
  if (read && px >= t.clip.left && px < t.clip.right && py >= t.clip.top && py < t.clip.bottom) {
    uint32_t v = 0;
    read(t.row(py), px, 1, t.colours, &v);
    result = fromXrgb(v);
  }
  endDraw(t);
  return result;
}

COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF colour) {
  Target t;
  if (!beginDraw(dc, t)) return CLR_INVALID;
  const int px = x + t.origin.x, py = y + t.origin.y;
  COLORREF result = CLR_INVALID;
  if (px >= t.clip.left && px < t.clip.right && py >= t.clip.top && py < t.clip.bottom && rowWriter(t.bpp)) {
    blendPixel(t, px, py, toXrgb(colour), 255);
    noteChanged(t, RECT{px, py, px + 1, py + 1});
    // The pixel is read back because a target with fewer colours may hold another one than was
    // asked for; the caller gets what is really stored.
    uint32_t v = 0;
    rowReader(t.bpp)(t.row(py), px, 1, t.colours, &v);
    result = fromXrgb(v);
  }
  endDraw(t);
  return result;
}
