// The window-sized output image: a Bitmap whose pixels are a GDI DIB section selected
// into a memory DC, so that the renderer writes straight into it and a window copies it
// to the screen with one BitBlt.
#pragma once

#include "display/display_interfaces.h"
#include "imagefile/bitmap.h"

namespace zevo {

class DibSection : public Bitmap, public DibSectionInterface, public DibInfo {
 public:
  ZEVO_COMPONENT_UNKNOWN

  DibSection();

  // DibSectionInterface. Both hold the Bitmap's lock for their whole work, so they
  // never change the pixel block under a render.
  HResult createSurface(HDC dc, const BITMAPINFO* info) override;
  void releaseSurface() override;

  // DibInfo
  HResult getBitmapInfo(BITMAPINFO* out) override;
  HDC memoryDC() override { return memoryDC_; }

  HBITMAP section() const { return section_; }

 protected:
  ~DibSection() override;
  HResult queryChain(const InterfaceId& id, void** out) override;

 private:
  HDC memoryDC_ = nullptr;
  HBITMAP section_ = nullptr;
  // A copy of the description: the header and room for 256 colour entries.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } bitmapInfo_;
};

// Colour entries that a description carries: biClrUsed, or 2^biBitCount when that is 0
// and the depth is at most 8 bits, else 0.
uint32_t colorEntriesOf(const BITMAPINFOHEADER& header);

}  // namespace zevo
