/*
 * Builds a GDI DIB section selected into a memory DC and lends its pixel memory to the Bitmap
 * base. createSurface empties the object, makes the GDI objects, and only then copies the
 * description and passes pixels, depth, size and origin to Bitmap. releaseSurface takes these
 * back, origin excepted. The Bitmap's lock covers the making and the releasing.
 */
#include "display/dib_section.h"

#include <cstring>

namespace zevo {

uint32_t colorEntriesOf(const BITMAPINFOHEADER& header) {
  // A used count wins at any depth: a 24-bit header with biClrUsed 16 carries 16 entries. With 0,
  // a 4-bit header gives 1 << 4 = 16.
  if (header.biClrUsed != 0) return header.biClrUsed;
  if (header.biBitCount <= 8) return 1u << header.biBitCount;
  return 0;
}

DibSection::DibSection() {
  std::memset(&bitmapInfo_, 0, sizeof bitmapInfo_);
  bitmapInfo_.header.biSize = sizeof(BITMAPINFOHEADER);
}

DibSection::~DibSection() { DibSection::releaseSurface(); }

HResult DibSection::queryChain(const InterfaceId& id, void** out) {
  if (id == DibSectionInterface::iid) return handOut(static_cast<DibSectionInterface*>(this), out);
  if (id == DibInfo::iid) return handOut(static_cast<DibInfo*>(this), out);
  return Bitmap::queryChain(id, out);
}

HResult DibSection::createSurface(HDC dc, const BITMAPINFO* info) {
  // Through the interface, so that a subclass drops its own resources too.
  releaseSurface();
  LockGuard guard(lock());
  if (info == nullptr) return E_POINTER;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const uint32_t entries = colorEntriesOf(header);
  // The copy of the description holds 256 colours; a longer table is refused.
  if (entries > 256) return E_INVALIDARG;

  memoryDC_ = CreateCompatibleDC(dc);
  if (memoryDC_ == nullptr) return E_OUTOFMEMORY;
  void* bits = nullptr;
  section_ = CreateDIBSection(memoryDC_, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section_ == nullptr) {
    DeleteDC(memoryDC_);
    memoryDC_ = nullptr;
    return E_OUTOFMEMORY;
  }
  if (SelectObject(memoryDC_, section_) == nullptr) {
    DeleteDC(memoryDC_);
    DeleteObject(section_);
    memoryDC_ = nullptr;
    section_ = nullptr;
    return E_FAIL;
  }

  // Copied only after every GDI call has succeeded.
  std::memcpy(&bitmapInfo_.header, &header, sizeof(BITMAPINFOHEADER));
  if (entries > 0) std::memcpy(bitmapInfo_.colors, info->bmiColors, entries * sizeof(RGBQUAD));

  setPixels(static_cast<uint8_t*>(bits));
  setBitsPerPixel(header.biBitCount);
  setSize(header.biWidth, header.biHeight);
  // The midpoint of the pixel indices: a width of 4 has pixels 0 to 3 and gives 1.5.
  setOrigin(static_cast<float>(header.biWidth) * 0.5f - 0.5f, static_cast<float>(header.biHeight) * 0.5f - 0.5f);
  return S_OK;
}

void DibSection::releaseSurface() {
  LockGuard guard(lock());
  // The DC goes first: it releases its hold on the selected section.
  if (memoryDC_ != nullptr) {
    DeleteDC(memoryDC_);
    memoryDC_ = nullptr;
  }
  if (section_ != nullptr) {
    DeleteObject(section_);
    section_ = nullptr;
  }
  setPixels(nullptr);
  setBitsPerPixel(0);
  setSize(0, 0);
}

HResult DibSection::getBitmapInfo(BITMAPINFO* out) {
  if (out == nullptr) return E_POINTER;
  // releaseSurface leaves the old description in bitmapInfo_, so the section handle decides
  // whether there is one to give.
  if (section_ == nullptr) return E_UNEXPECTED;
  const uint32_t entries = colorEntriesOf(bitmapInfo_.header);
  std::memcpy(&out->bmiHeader, &bitmapInfo_.header, sizeof(BITMAPINFOHEADER));
  if (entries > 0) std::memcpy(out->bmiColors, bitmapInfo_.colors, entries * sizeof(RGBQUAD));
  return S_OK;
}

}  // namespace zevo
