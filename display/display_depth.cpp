/*
 * Queries a DC's capabilities and passes them to a pure rule that picks the pixel depth, so the
 * rule itself needs no DC.
 */
#include "display/display_interfaces.h"

namespace zevo {

namespace {

// A failed version query counts as not NT, so a 16-bit display then keeps depth 16.
bool platformIsNt() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);  // 148
  return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace

int32_t displayBitsPerPixel(HDC dc) {
  const int bits = GetDeviceCaps(dc, BITSPIXEL);
  // The other capabilities are asked only where the rule needs them.
  const bool nt = bits == 16 && platformIsNt();
  const int rasterCaps = bits == 0 ? GetDeviceCaps(dc, RASTERCAPS) : 0;
  const int paletteSize = bits == 0 && (rasterCaps & RC_PALETTE) != 0 ? GetDeviceCaps(dc, SIZEPALETTE) : 0;
  return depthFromCapabilities(bits, rasterCaps, paletteSize, nt);
}

int32_t drawingBitsPerPixel(HDC dc) {
  // Tests the raw value because displayBitsPerPixel returns 24 for both 24 and 32.
  return GetDeviceCaps(dc, BITSPIXEL) == 32 ? 32 : displayBitsPerPixel(dc);
}

int32_t depthFromCapabilities(int bitsPixel, int rasterCaps, int sizePalette, bool nt) {
  if (bitsPixel == 32) return 24;
  if (bitsPixel == 16 && nt) return 8;
  if (bitsPixel != 0) return bitsPixel;
  if ((rasterCaps & RC_PALETTE) == 0) return 0;
  // Depth is the base-2 logarithm of the size: 16 entries give 4; an unlisted size such as 20
  // gives 0.
  switch (sizePalette) {
    case 2:
      return 1;
    case 4:
      return 2;
    case 16:
      return 4;
    case 256:
      return 8;
    default:
      return 0;
  }
}

}  // namespace zevo
