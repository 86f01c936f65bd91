// The object registry, stock objects, SelectObject and DeleteObject.
#include <cstring>
#include <unordered_set>

#include "platform/gdi/objects.h"
#include "platform/kernel/kernel.h"

namespace zevo::gdi {
namespace {

// Keeps the set of live GDI objects, whose addresses serve as handles, and hands out the shared
// stock objects. A creator registers its object here; later calls take the GDI lock and look the
// handle up in the set, so a value that is not in it is turned away without being dereferenced.
// SelectObject moves the selection counts as it swaps objects in a DC, and DeleteObject reads
// those counts and the stock flag to decide whether the memory may be freed.
std::unordered_set<const Object*>& registry() {
  static auto* objects = new std::unordered_set<const Object*>();
  return *objects;
}

// The stock flag makes DeleteObject report success and leave the brush alone, so the pointers kept
// by GetStockObject stay valid.
Brush* makeStockBrush(COLORREF colour, bool hollow) {
  auto* b = new Brush();
  b->colour = colour;
  b->hollow = hollow;
  b->stock = true;
  registerObject(b);
  return b;
}

}  // namespace

// Recursive because lookups can nest: faceOf holds it while defaultGuiFont may create the font,
// which calls registerObject and locks again. It is allocated and left undestroyed, so code
// running during static destruction can still take it.
std::recursive_mutex& gdiLock() {
  static auto* lock = new std::recursive_mutex();
  return *lock;
}

void registerObject(Object* object) {
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  registry().insert(object);
}

// Checks neither the stock flag nor the selection count; DeleteObject tests both before calling.
// The virtual destructor of Object lets the derived part be freed through the base pointer.
void destroyObject(Object* object) {
  registry().erase(object);
  delete object;
}

// Takes no lock itself. The caller must hold the GDI lock for as long as it uses the result, or
// another thread could free the object in between.
Object* findObject(const void* handle) {
  if (!handle) return nullptr;
  auto* o = static_cast<const Object*>(handle);
  return registry().count(o) ? const_cast<Object*>(o) : nullptr;
}

Bitmap* stockBitmap() {
  static Bitmap* bitmap = [] {
    auto* b = new Bitmap();
    b->width = b->height = 1;
    b->bpp = 1;
    // DIB rows are padded to 32 bits, so even a single 1-bit pixel takes 4 bytes.
    b->stride = 4;
    b->storage.assign(4, 0);
    // Points into the object's own vector, so resizing storage would require setting bits again.
    b->bits = b->storage.data();
    b->colourCount = 2;
    b->colours[1] = RGBQUAD{255, 255, 255, 0};
    b->header.biSize = sizeof(BITMAPINFOHEADER);
    b->header.biWidth = b->header.biHeight = 1;
    b->header.biPlanes = 1;
    b->header.biBitCount = 1;
    b->stock = true;
    registerObject(b);
    return b;
  }();
  return bitmap;
}

Palette* stockPalette() {
  // The twenty static colours of the system palette.
  static Palette* palette = [] {
    static const BYTE colours[20][3] = {
        {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    auto* p = new Palette();
    for (const auto& c : colours) p->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
    p->stock = true;
    registerObject(p);
    return p;
  }();
  return palette;
}

Font* stockGuiFont() {
  static Font* font = [] {
    LOGFONTA lf{};
    lf.lfHeight = -11;  // 8 points at 96 pixels per inch
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    auto* f = static_cast<Font*>(static_cast<void*>(CreateFontIndirectA(&lf)));
    // CreateFontIndirectA has already put the font in the registry, where other threads can find
    // it, so the flag is changed under the lock.
    std::lock_guard<std::recursive_mutex> hold(gdiLock());
    f->stock = true;
    return f;
  }();
  return font;
}

HFONT defaultGuiFont() { return reinterpret_cast<HFONT>(stockGuiFont()); }

// Runs under the caller's lock. Either side may be null, and selecting the same object again
// leaves its count as it was (1, 0, 1).
void selectInto(Object*& slot, Object* object) {
  if (slot) --slot->selections;
  slot = object;
  if (slot) ++slot->selections;
}

}  // namespace zevo::gdi

using namespace zevo::gdi;

HGDIOBJ WINAPI GetStockObject(int object) {
  // The order matters: WHITE_BRUSH (0) to NULL_BRUSH (5) index this array directly.
  static Brush* brushes[6] = {
      makeStockBrush(RGB(255, 255, 255), false), makeStockBrush(RGB(192, 192, 192), false),
      makeStockBrush(RGB(128, 128, 128), false), makeStockBrush(RGB(64, 64, 64), false),
      makeStockBrush(RGB(0, 0, 0), false),       makeStockBrush(0, true)};
  switch (object) {
    case WHITE_BRUSH:
    case LTGRAY_BRUSH:
    case GRAY_BRUSH:
    case DKGRAY_BRUSH:
    case BLACK_BRUSH:
    case NULL_BRUSH:
      return brushes[object];
    case DEFAULT_PALETTE:
      return stockPalette();
    case DEFAULT_GUI_FONT:
    case SYSTEM_FONT:
      return stockGuiFont();
    default:
      return nullptr;
  }
}

BOOL WINAPI DeleteObject(HGDIOBJ handle) {
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  Object* o = findObject(handle);
  if (!o || o->kind == Kind::Dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (o->stock) return TRUE;
  // A DC still points at the object; freeing it would leave that pointer dangling.
  if (o->selections > 0) return FALSE;
  destroyObject(o);
  return TRUE;
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ handle) {
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  Dc* d = find<Dc>(dc, Kind::Dc);
  Object* o = findObject(handle);
  if (!d || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Object* previous = nullptr;
  switch (o->kind) {
    case Kind::Bitmap: {
      if (d->type != Dc::Type::Memory) return nullptr;
      auto* b = static_cast<Bitmap*>(o);
      // Must come before the count test below, which would refuse a bitmap whose one selection is
      // this very DC.
      if (b == d->bitmap) return b;
      if (!b->stock && b->selections > 0) return nullptr;  // selected into another DC
      previous = d->bitmap;
      // selectInto needs an Object*&, which a Bitmap* field cannot bind to. The copy lets it
      // adjust both counts, and the typed field is then set separately.
      Object* slot = d->bitmap;
      selectInto(slot, b);
      d->bitmap = b;
      return previous;
    }
    case Kind::Brush: {
      previous = d->brush;
      Object* slot = d->brush;
      selectInto(slot, o);
      d->brush = static_cast<Brush*>(o);
      return previous;
    }
    case Kind::Font: {
      previous = d->font;
      Object* slot = d->font;
      selectInto(slot, o);
      d->font = static_cast<Font*>(o);
      return previous;
    }
    default:
      // Palettes go through SelectPalette; DCs cannot be selected.
      return nullptr;
  }
}

int WINAPI GetObjectA(HANDLE handle, int size, LPVOID out) {
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  Object* o = findObject(handle);
  if (!o) return 0;
  if (o->kind == Kind::Bitmap) {
    auto* b = static_cast<Bitmap*>(o);
    DIBSECTION ds{};
    ds.dsBm.bmWidth = b->width;
    ds.dsBm.bmHeight = b->height;
    ds.dsBm.bmWidthBytes = b->stride;
    ds.dsBm.bmPlanes = 1;
    ds.dsBm.bmBitsPixel = static_cast<WORD>(b->bpp);
    ds.dsBm.bmBits = b->stock ? nullptr : b->bits;
    ds.dsBmih = b->header;
    if (!out) return static_cast<int>(sizeof(BITMAP));
    // A buffer large enough for a DIBSECTION gets the full header too; a smaller one gets just the
    // BITMAP part, as does a stock bitmap.
    if (size >= static_cast<int>(sizeof(DIBSECTION)) && !b->stock) {
      std::memcpy(out, &ds, sizeof ds);
      return sizeof(DIBSECTION);
    }
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    std::memcpy(out, &ds.dsBm, sizeof(BITMAP));
    return sizeof(BITMAP);
  }
  if (o->kind == Kind::Palette) {
    // For a palette the answer is its entry count as a 2-byte WORD: a null buffer asks for that
    // size, and a buffer under 2 bytes gets 0.
    if (!out || size < 2) return out ? 0 : 2;
    WORD n = static_cast<WORD>(static_cast<Palette*>(o)->entries.size());
    std::memcpy(out, &n, 2);
    return 2;
  }
  if (o->kind == Kind::Font && out && size >= static_cast<int>(sizeof(LOGFONTA))) {
    std::memcpy(out, &static_cast<Font*>(o)->logical, sizeof(LOGFONTA));
    return sizeof(LOGFONTA);
  }
  return 0;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF colour) {
  auto* b = new Brush();
  // Keeps the three colour bytes and drops the high byte of the COLORREF.
  b->colour = colour & 0xFFFFFF;
  registerObject(b);
  return reinterpret_cast<HBRUSH>(static_cast<Object*>(b));
}

namespace zevo::gdi {

HBRUSH createStockBrush(COLORREF colour) {
  auto* b = new Brush();
  b->colour = colour & 0xFFFFFF;
  b->stock = true;
  registerObject(b);
  return reinterpret_cast<HBRUSH>(static_cast<Object*>(b));
}

// Leaves colour untouched when it returns false, which includes a hollow brush, since that has no
// colour to paint.
bool brushColour(HBRUSH brush, COLORREF& colour) {
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  Brush* b = find<Brush>(brush, Kind::Brush);
  if (!b || b->hollow) return false;
  colour = b->colour;
  return true;
}

}  // namespace zevo::gdi
