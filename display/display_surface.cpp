/*
 * Adds a logical palette to the DIB section and copies the surface to a window's DC. createSurface
 * makes the section first and then picks the palette that draw and realizePalette select into the
 * target DC. palette_ is owned here and replaced or dropped together with the surface.
 */
#include "display/display_surface.h"

#include <cstdlib>
#include <new>

namespace zevo {

DisplaySurface::~DisplaySurface() { DisplaySurface::releaseSurface(); }

HResult DisplaySurface::queryChain(const InterfaceId& id, void** out) {
  if (id == DisplaySurfaceInterface::iid) return handOut(static_cast<DisplaySurfaceInterface*>(this), out);
  return DibSection::queryChain(id, out);
}

HResult DisplaySurface::createSurface(HDC dc, const BITMAPINFO* info) {
  // The base calls releaseSurface virtually, which lands in this class, so the previous palette is
  // gone before the new section is made.
  const HResult hr = DibSection::createSurface(dc, info);
  if (hr < 0) return hr;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.biBitCount <= 8) return createPalette(info->bmiColors, colorEntriesOf(header));
  palette_ = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  return palette_ == nullptr ? E_FAIL : S_OK;
}

void DisplaySurface::releaseSurface() {
  if (palette_ != nullptr) {
    DeleteObject(palette_);  // the stock palette is not deleted by this
    palette_ = nullptr;
  }
  DibSection::releaseSurface();
}

BOOL DisplaySurface::forceFor(HDC dc) {
  // The depth is the adjusted one, so a 16-bit display under Windows NT counts as 8 and the flag
  // applies there too.
  return displayBitsPerPixel(dc) <= 8 ? static_cast<BOOL>(forceBackgroundFlag_ != 0) : FALSE;
}

HResult DisplaySurface::draw(HDC dc, int32_t width, int32_t height, int32_t x, int32_t y) {
  const BOOL force = forceFor(dc);
  if (SelectPalette(dc, palette_, force) == nullptr) return E_FAIL;
  if (width <= 0 || height <= 0) size(&width, &height);
  // Source and destination share x and y, so the surface lies on the window one to one.
  return BitBlt(dc, x, y, width, height, memoryDC(), x, y, SRCCOPY) ? S_OK : E_FAIL;
}

HResult DisplaySurface::realizePalette(HDC dc) {
  const BOOL force = forceFor(dc);
  if (SelectPalette(dc, palette_, force) == nullptr) return E_FAIL;
  if (RealizePalette(dc) == static_cast<UINT>(GDI_ERROR)) return E_FAIL;
  return S_OK;
}

HResult DisplaySurface::createPalette(const RGBQUAD* entries, uint32_t count) {
  if (palette_ != nullptr) {
    DeleteObject(palette_);
    palette_ = nullptr;
  }
  if (entries == nullptr) return E_POINTER;
  // LOGPALETTE already contains one entry, hence count - 1: for 256 entries, 8 + 255 * 4 = 1028
  // bytes.
  const size_t bytes = sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * (count > 0 ? count - 1 : 0);
  auto* logical = static_cast<LOGPALETTE*>(std::malloc(bytes));
  if (logical == nullptr) return E_OUTOFMEMORY;
  logical->palVersion = 0x300;
  logical->palNumEntries = static_cast<WORD>(count);
  PALETTEENTRY* table = logical->palPalEntry;  // count entries follow the header
  for (uint32_t i = 0; i < count; ++i) {
    // Copied by field because RGBQUAD stores blue first and PALETTEENTRY red first.
    table[i].peRed = entries[i].rgbRed;
    table[i].peGreen = entries[i].rgbGreen;
    table[i].peBlue = entries[i].rgbBlue;
    table[i].peFlags = 0;
  }
  palette_ = CreatePalette(logical);
  std::free(logical);
  return palette_ == nullptr ? E_FAIL : S_OK;
}

HResult DisplaySurface::getPalette(LOGPALETTE* out) {
  if (out == nullptr) return E_POINTER;
  if (palette_ == nullptr) return E_PENDING;
  out->palVersion = 0x300;
  out->palNumEntries = 256;
  return GetPaletteEntries(palette_, 0, 256, out->palPalEntry) != 0 ? S_OK : E_FAIL;
}

}  // namespace zevo
