// Interfaces of the display surface: the DIB section behind the window-sized output
// image (DibSectionInterface, DibInfo) and its palette and copy to the screen
// (DisplaySurfaceInterface). The classes implementing them are DibSection and
// DisplaySurface; the interfaces carry the suffix where a class shares the name.
#pragma once

#include <cstdint>

#include "foundation/component.h"
#include "foundation/interface_ids.h"
#include "platform/win32.h"

namespace zevo {

struct DibSectionInterface : IUnknown {
  static constexpr InterfaceId iid = ids::DibSection;
  // Releases what the surface holds, then makes a DIB section from `info`, selected
  // into a memory DC compatible with `dc`. 0; E_POINTER for a null description;
  // E_OUTOFMEMORY when the DC or the section cannot be made; E_FAIL when the section
  // cannot be selected. On failure the surface is empty.
  virtual HResult createSurface(HDC dc, const BITMAPINFO* info) = 0;
  // Deletes the memory DC and the section and empties the bitmap (origin kept).
  virtual void releaseSurface() = 0;

 protected:
  ~DibSectionInterface() = default;
};

struct DibInfo : IUnknown {
  static constexpr InterfaceId iid = ids::DibInfo;
  // The description the section was made from: the header and its colour entries.
  // E_POINTER for null, E_UNEXPECTED without a section. `out` needs room for 256
  // colour entries.
  virtual HResult getBitmapInfo(BITMAPINFO* out) = 0;
  virtual HDC memoryDC() = 0;

 protected:
  ~DibInfo() = default;
};

struct DisplaySurfaceInterface : IUnknown {
  static constexpr InterfaceId iid = ids::DisplaySurface;
  // Selects the palette into `dc` and copies the rectangle at (x, y) of the surface to
  // the same place; a width or height of 0 or less copies the whole surface. 0, or
  // E_FAIL when the palette cannot be selected or the copy fails.
  virtual HResult draw(HDC dc, int32_t width, int32_t height, int32_t x, int32_t y) = 0;
  // Replaces the palette with one made of `count` entries (RGBQUAD order reversed).
  virtual HResult createPalette(const RGBQUAD* entries, uint32_t count) = 0;
  // 256 entries of the palette into `out` (room for 256 needed); E_PENDING without one.
  virtual HResult getPalette(LOGPALETTE* out) = 0;
  virtual HResult realizePalette(HDC dc) = 0;
  virtual void setForceBackground(uint8_t force) = 0;
  virtual uint8_t forceBackground() = 0;

 protected:
  ~DisplaySurfaceInterface() = default;
};

// The pixel depth of a display DC for the file format's decode: 32-bit displays give
// 24, 16-bit displays under Windows NT give 8, a DC without a depth gives the depth of
// its palette size (or 0).
int32_t displayBitsPerPixel(HDC dc);
// The depth the viewer decodes and draws in: that depth, except that a 32-bit display
// gets 32-bit frames, copied to it as they are, without a conversion (the same pixels
// as at 24 bits, sooner).
int32_t drawingBitsPerPixel(HDC dc);
// The rule behind it, from the DC's BITSPIXEL, RASTERCAPS and SIZEPALETTE and whether
// the platform is Windows NT.
int32_t depthFromCapabilities(int bitsPixel, int rasterCaps, int sizePalette, bool nt);

}  // namespace zevo
