// What the GDI layer shares with the USER layer above it: window frames, DCs on them,
// locked drawing targets, per-depth row conversion and text. Not for project code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace zevo::gdi {

// A window's pixels: top-down rows of 0x00RRGGBB, drawn into under `mutex` from any
// thread. `changed` runs after each drawing call, without the lock held.
struct Frame {
  std::mutex mutex;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  bool dirty = false;
  std::function<void()> changed;
  // Runs (without locks) when a palette was realised through a DC on this frame.
  std::function<void()> paletteRealized;
  // New size; pixels that stay inside are kept, the rest are black. Caller holds mutex.
  void resize(int newWidth, int newHeight);
};

// A DC drawing into `frame`: DC coordinate (0, 0) is frame pixel `origin`, and nothing
// is drawn outside `clip` (frame pixels).
HDC createFrameDc(std::shared_ptr<Frame> frame, POINT origin, RECT clip);
// A DC for the whole screen that draws nothing (GetDC(NULL)).
HDC createScreenDc();
bool isDc(HDC dc);

// A DC's pixels, locked for one drawing call.
struct Target {
  uint8_t* top = nullptr;  // the top row
  ptrdiff_t stride = 0;    // bytes from one row to the row below it
  int width = 0;
  int height = 0;
  int bpp = 0;
  const RGBQUAD* colours = nullptr;
  int colourCount = 0;
  RECT clip{};    // target pixels that may be drawn
  POINT origin{}; // added to DC coordinates to give target pixels
  COLORREF textColour = 0;
  COLORREF bkColour = 0xFFFFFF;
  int bkMode = OPAQUE;
  HFONT font = nullptr;
  std::shared_ptr<Frame> frame;
  std::unique_lock<std::mutex> lock;
  RECT changed{};
  uint8_t* row(int y) const { return top + stride * y; }
};
// False for an invalid DC or one without pixels (the screen DC).
bool beginDraw(HDC dc, Target& target);
// Unlocks, and tells the frame's owner when something was drawn.
void endDraw(Target& target);
void noteChanged(Target& target, const RECT& pixels);

// Per-depth conversion of `count` pixels starting at pixel x of a row, chosen once per
// call from a table (never switched on inside a row).
using ReadRow = void (*)(const uint8_t* row, int x, int count, const RGBQUAD* colours,
                         uint32_t* out);
using WriteRow = void (*)(uint8_t* row, int x, int count, const uint32_t* in,
                          const RGBQUAD* colours, int colourCount);
ReadRow rowReader(int bpp);   // 1, 4, 8, 16 (5-5-5), 24, 32; null otherwise
WriteRow rowWriter(int bpp);  // 8 (nearest colour), 16, 24, 32; null otherwise

uint32_t toXrgb(COLORREF colour);
COLORREF fromXrgb(uint32_t pixel);
// Fills a rectangle given in DC coordinates, clipped.
void fillRect(Target& target, RECT rect, uint32_t xrgb);
// Blends one pixel (target coordinates, already clipped) with coverage 0-255.
void blendPixel(Target& target, int x, int y, uint32_t xrgb, int coverage);

// The display's depth: ZEVO_DISPLAY_BPP when it is 8, 16, 24 or 32, else 32.
int displayBitsPerPixel();
// The screen size in pixels, set by the window layer from its backend.
void setScreenSize(int width, int height);
SIZE screenSize();

// ---- Text ---------------------------------------------------------------------------
// Width in pixels of UTF-8 text in a font (null: the default GUI font).
int textWidth(HFONT font, const char* text, int length);
bool fontMetrics(HFONT font, TEXTMETRICA& metrics);
// Draws text with its cell's top-left at (x, y) in DC coordinates, in the DC's text
// colour (the background is left alone). Returns the advance in pixels.
int drawText(Target& target, HFONT font, int x, int y, const char* text, int length,
             bool underlineFirst = false);
HFONT defaultGuiFont();
// The font selected into a DC (null: the default), for measuring on any DC.
HFONT dcFont(HDC dc);

}  // namespace zevo::gdi

namespace zevo::gdi {
// A brush that DeleteObject leaves alone (the system colour brushes).
HBRUSH createStockBrush(COLORREF colour);
// The colour of a solid brush; false for an invalid or hollow brush.
bool brushColour(HBRUSH brush, COLORREF& colour);
}  // namespace zevo::gdi
