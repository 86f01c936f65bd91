// The display surface: the DIB section of the output image with the logical palette
// used on palette displays, and the copy of a rectangle to a window's DC.
#pragma once

#include "display/dib_section.h"

namespace zevo {

class DisplaySurface : public DibSection, public DisplaySurfaceInterface {
 public:
  ZEVO_COMPONENT_UNKNOWN

  DisplaySurface() = default;

  // DibSectionInterface: the section, then its palette (the description's colour table
  // for 8 bits and less, the stock default palette otherwise).
  HResult createSurface(HDC dc, const BITMAPINFO* info) override;
  // Drops the palette, then the section.
  void releaseSurface() override;

  // DisplaySurfaceInterface. None of these takes a lock: the viewer window calls them
  // under its own.
  HResult draw(HDC dc, int32_t width, int32_t height, int32_t x, int32_t y) override;
  HResult createPalette(const RGBQUAD* entries, uint32_t count) override;
  HResult getPalette(LOGPALETTE* out) override;
  HResult realizePalette(HDC dc) override;
  void setForceBackground(uint8_t force) override { forceBackgroundFlag_ = force; }
  uint8_t forceBackground() override { return forceBackgroundFlag_; }

  HPALETTE palette() const { return palette_; }

 protected:
  ~DisplaySurface() override;
  HResult queryChain(const InterfaceId& id, void** out) override;

 private:
  // The force-background argument of SelectPalette for `dc`: the flag on displays of
  // at most 8 bits, else false.
  BOOL forceFor(HDC dc);

  HPALETTE palette_ = nullptr;
  uint8_t forceBackgroundFlag_ = 0;
};

}  // namespace zevo
