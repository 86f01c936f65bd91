// Device contexts: memory DCs, DCs on window frames, the screen DC, and capabilities.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/objects.h"
#include "platform/kernel/kernel.h"

namespace zevo::gdi {
namespace {

// Holds 1024 x 768 until setScreenSize replaces it. Both dimensions are atomics, so screenSize and
// GetDeviceCaps read them without taking gdiLock.
std::atomic<int> screenWidth{1024};
std::atomic<int> screenHeight{768};

// Builds the part that every DC type shares: the default palette selected and the object
// registered. Callers then take gdiLock again to fill in what their type needs.
Dc* makeDc(Dc::Type type) {
  auto* d = new Dc(type);
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  // The palette is selected through an empty local slot and then stored in the DC's typed field.
  // DeleteDC takes one selection off the palette, so the field must not be set without this call.
  Object* slot = nullptr;
  selectInto(slot, stockPalette());
  d->palette = stockPalette();
  registerObject(d);
  return d;
}

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Rectangles that don't meet give an empty result rather than an inverted one: spans 0-10 and
  // 20-30 give left 20 and right 10, and right is then raised to 20.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

}  // namespace

void Frame::resize(int newWidth, int newHeight) {
  newWidth = std::max(newWidth, 0);
  newHeight = std::max(newHeight, 0);
  if (newWidth == width && newHeight == height) return;
  // The new buffer starts as zeros, which is black in 0x00RRGGBB, so only the overlap has to be
  // copied. Rows are copied one at a time because the row length changes with the width.
  std::vector<uint32_t> next(static_cast<size_t>(newWidth) * newHeight, 0);
  int w = std::min(width, newWidth);
  for (int y = 0; y < std::min(height, newHeight); ++y)
    std::memcpy(&next[static_cast<size_t>(y) * newWidth], &pixels[static_cast<size_t>(y) * width],
                static_cast<size_t>(w) * 4);
  pixels.swap(next);
  width = newWidth;
  height = newHeight;
}

// The clip is stored as given, not cut to the frame's present size. beginDraw intersects it with
// the current size at each call, so the DC stays usable after Frame::resize.
HDC createFrameDc(std::shared_ptr<Frame> frame, POINT origin, RECT clip) {
  Dc* d = makeDc(Dc::Type::Frame);
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  d->frame = std::move(frame);
  d->origin = origin;
  d->clip = clip;
  return reinterpret_cast<HDC>(static_cast<Object*>(d));
}

HDC createScreenDc() { return reinterpret_cast<HDC>(static_cast<Object*>(makeDc(Dc::Type::Screen))); }

bool isDc(HDC dc) {
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  return find<Dc>(dc, Kind::Dc) != nullptr;
}

// Fills the target in two stages: DC state under gdiLock, then, for a frame, the pixels under the
// frame's own mutex. A successful call must be paired with endDraw, which releases that mutex and
// reports the change.
bool beginDraw(HDC dc, Target& t) {
  // This reference keeps the frame alive once gdiLock is released, even if the DC is deleted
  // before the frame's mutex is obtained.
  std::shared_ptr<Frame> frame;
  {
    std::lock_guard<std::recursive_mutex> hold(gdiLock());
    Dc* d = find<Dc>(dc, Kind::Dc);
    if (!d) return false;
    t.textColour = d->textColour;
    t.bkColour = d->bkColour;
    t.bkMode = d->bkMode;
    t.font = reinterpret_cast<HFONT>(static_cast<Object*>(d->font));
    if (d->type == Dc::Type::Memory) {
      Bitmap* b = d->bitmap ? d->bitmap : stockBitmap();
      t.top = b->rowTop(0);
      // A bottom-up bitmap is walked with a negative stride, so Target::row(y) counts down the
      // picture either way. With 8-byte rows, row 2 of a bottom-up bitmap lies 16 bytes before the
      // top row.
      t.stride = b->topDown ? b->stride : -b->stride;
      t.width = b->width;
      t.height = b->height;
      t.bpp = b->bpp;
      t.colours = b->colours;
      t.colourCount = b->colourCount;
      t.clip = RECT{0, 0, b->width, b->height};
      t.origin = POINT{0, 0};
      t.changed = RECT{0, 0, 0, 0};
      return true;
    }
    if (d->type != Dc::Type::Frame) return false;
    frame = d->frame;
    t.origin = d->origin;
    t.clip = d->clip;
  }
  // Taken only after gdiLock is released by this function, so a slow drawing call on one frame
  // doesn't make it hold up other GDI calls. The size and pixel pointer are read after this, since
  // resize may replace both.
  t.lock = std::unique_lock<std::mutex>(frame->mutex);
  t.top = reinterpret_cast<uint8_t*>(frame->pixels.data());
  t.stride = static_cast<ptrdiff_t>(frame->width) * 4;
  t.width = frame->width;
  t.height = frame->height;
  t.bpp = 32;
  t.clip = intersect(t.clip, RECT{0, 0, frame->width, frame->height});
  t.changed = RECT{0, 0, 0, 0};
  t.frame = std::move(frame);
  return true;
}

// Grows one bounding box, which can cover pixels that were not drawn: (0,0)-(10,10) joined with
// (20,5)-(30,15) gives (0,0)-(30,15). Empty rectangles are dropped first, so testing the width
// alone tells whether the box is still unset.
void noteChanged(Target& t, const RECT& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (t.changed.right <= t.changed.left) {
    t.changed = r;
  } else {
    t.changed.left = std::min(t.changed.left, r.left);
    t.changed.top = std::min(t.changed.top, r.top);
    t.changed.right = std::max(t.changed.right, r.right);
    t.changed.bottom = std::max(t.changed.bottom, r.bottom);
  }
}

// For a memory DC there is no frame and no lock held, so nothing is reported.
void endDraw(Target& t) {
  bool drew = t.changed.right > t.changed.left;
  std::function<void()> changed;
  if (t.frame && drew) {
    t.frame->dirty = true;
    // Copied while the mutex is still held, because the frame reference is given up before the
    // callback runs.
    changed = t.frame->changed;
  }
  // Unlocking must come before the reset: the mutex lives inside the frame, and this may be the
  // last reference to it. The callback comes last so that it can lock the frame itself.
  if (t.lock.owns_lock()) t.lock.unlock();
  t.frame.reset();
  if (changed) changed();
}

int displayBitsPerPixel() {
  const char* value = std::getenv("ZEVO_DISPLAY_BPP");
  if (!value) return 32;
  // Text that is not a number reads as 0 and so falls back to 32, as does an unsupported depth
  // such as 15.
  int bits = std::atoi(value);
  return (bits == 8 || bits == 16 || bits == 24 || bits == 32) ? bits : 32;
}

void setScreenSize(int width, int height) {
  screenWidth = width;
  screenHeight = height;
}

SIZE screenSize() { return SIZE{screenWidth.load(), screenHeight.load()}; }

}  // namespace zevo::gdi

using namespace zevo::gdi;

// A null DC is accepted. A non-null one is only checked for validity; nothing is copied from it
// into the new DC.
HDC WINAPI CreateCompatibleDC(HDC dc) {
  if (dc && !isDc(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Dc* d = makeDc(Dc::Type::Memory);
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  Object* slot = nullptr;
  selectInto(slot, stockBitmap());
  d->bitmap = stockBitmap();
  return reinterpret_cast<HDC>(static_cast<Object*>(d));
}

BOOL WINAPI DeleteDC(HDC dc) {
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  Dc* d = find<Dc>(dc, Kind::Dc);
  if (!d) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Whatever is selected stays alive and becomes free to select elsewhere.
  Object* slots[] = {d->bitmap, d->palette, d->brush, d->font};
  // A DC may have no bitmap, brush or font, so empty slots are skipped. The counts must drop
  // before destroyObject, while the DC's fields can still be read.
  for (Object* o : slots)
    if (o) --o->selections;
  destroyObject(d);
  return TRUE;
}

// The DC is only checked for validity; the answers come from the display settings, so a memory DC
// with an 8-bit section still reports the display's depth.
int WINAPI GetDeviceCaps(HDC dc, int index) {
  if (!isDc(dc)) return 0;
  const int bits = displayBitsPerPixel();
  const SIZE screen = screenSize();
  switch (index) {
    case TECHNOLOGY:
      return DT_RASDISPLAY;
    case HORZRES:
      return screen.cx;
    case VERTRES:
      return screen.cy;
    case HORZSIZE:
      // Millimetres at 96 dots per inch: 25.4 / 96 is written as 254 / 960 to stay in integers. A
      // width of 1024 gives 270, rounded down.
      return screen.cx * 254 / 960;
    case VERTSIZE:
      return screen.cy * 254 / 960;
    case BITSPIXEL:
      return bits;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return bits <= 8 ? 20 : -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             (bits <= 8 ? RC_PALETTE : 0);
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case SIZEPALETTE:
      return bits <= 8 ? 256 : 0;
    case NUMRESERVED:
      return bits <= 8 ? 20 : 0;
    case COLORRES:
      return bits <= 8 ? 18 : 24;
    default:
      return 0;
  }
}

// The new colour reaches drawing at the next beginDraw, which copies it into the target.
COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour) {
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  Dc* d = find<Dc>(dc, Kind::Dc);
  if (!d) return CLR_INVALID;
  COLORREF previous = d->textColour;
  d->textColour = colour;
  return previous;
}

COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour) {
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  Dc* d = find<Dc>(dc, Kind::Dc);
  if (!d) return CLR_INVALID;
  COLORREF previous = d->bkColour;
  d->bkColour = colour;
  return previous;
}

int WINAPI SetBkMode(HDC dc, int mode) {
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  Dc* d = find<Dc>(dc, Kind::Dc);
  // Both valid modes are non-zero, so a result of 0 can't be mistaken for a previous mode.
  if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int previous = d->bkMode;
  d->bkMode = mode;
  return previous;
}
