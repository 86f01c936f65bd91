// Logical palettes. Colours on the screen come from each bitmap's own colour table,
// so a palette only has to be kept, selected and realised as Win32 does.
#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/gdi/objects.h"
#include "platform/kernel/kernel.h"

using namespace zevo::gdi;

// Creates logical palettes, selects them into DCs and copies entries in and out, using the shared
// registry and GDI lock. A palette gets its size here, from 1 to 1024 entries, and the entry calls
// work within that size without changing it. Realising changes no colours itself: it reports a
// count and tells the DC's frame through a callback.
HPALETTE WINAPI CreatePalette(const LOGPALETTE* logical) {
  if (!logical || logical->palVersion != 0x300 || logical->palNumEntries == 0 ||
      logical->palNumEntries > 1024) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* p = new Palette();
  p->entries.assign(logical->palPalEntry, logical->palPalEntry + logical->palNumEntries);
  registerObject(p);
  return reinterpret_cast<HPALETTE>(static_cast<Object*>(p));
}

HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL) {
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  Dc* d = find<Dc>(dc, Kind::Dc);
  Palette* p = find<Palette>(palette, Kind::Palette);
  if (!d || !p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Palette* previous = d->palette;
  // The Dc field is a Palette*, so a local Object* carries the count change and the field is set
  // afterwards.
  Object* slot = d->palette;
  selectInto(slot, p);
  d->palette = p;
  return reinterpret_cast<HPALETTE>(static_cast<Object*>(previous));
}

UINT WINAPI RealizePalette(HDC dc) {
  // The callback is copied under the lock and called after the lock is released, so it can take
  // other locks or run for long without holding up GDI calls.
  std::function<void()> notify;
  UINT mapped = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(gdiLock());
    Dc* d = find<Dc>(dc, Kind::Dc);
    if (!d) return static_cast<UINT>(GDI_ERROR);
    if (displayBitsPerPixel() > 8 || !d->palette || d->palette->stock) return 0;
    // The system palette keeps 20 static colours; the rest can be mapped.
    mapped = static_cast<UINT>(std::min<size_t>(d->palette->entries.size(), 236));
    if (d->frame) notify = d->frame->paletteRealized;
  }
  if (notify) notify();
  return mapped;
}

UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries) {
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  Palette* p = find<Palette>(palette, Kind::Palette);
  if (!p) return 0;
  const UINT size = static_cast<UINT>(p->entries.size());
  if (!entries) return size;
  if (start >= size) return 0;
  // The start check above keeps size - start from wrapping. With 256 entries, start 250 and count
  // 20, n is 6.
  UINT n = std::min(count, size - start);
  std::memcpy(entries, p->entries.data() + start, n * sizeof(PALETTEENTRY));
  return n;
}

UINT WINAPI SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  Palette* p = find<Palette>(palette, Kind::Palette);
  // Stock palettes are shared by the whole process, so writes to them are refused with 0.
  if (!p || p->stock || !entries) return 0;
  const UINT size = static_cast<UINT>(p->entries.size());
  if (start >= size) return 0;
  UINT n = std::min(count, size - start);
  std::memcpy(p->entries.data() + start, entries, n * sizeof(PALETTEENTRY));
  return n;
}
