// The GDI objects behind the handles. A handle is the object's address, valid while
// the object is in the registry; every call looks it up under the GDI lock first.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdi/gdi_internal.h"

namespace zevo::gdi {

enum class Kind { Dc, Bitmap, Palette, Brush, Font };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
  int selections = 0;  // DCs this object is selected into
};

struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  BITMAPINFOHEADER header{};
  int width = 0;
  int height = 0;
  int bpp = 0;
  int stride = 0;
  bool topDown = false;
  std::vector<uint8_t> storage;
  uint8_t* bits = nullptr;
  RGBQUAD colours[256]{};
  int colourCount = 0;
  uint8_t* rowTop(int y) { return bits + static_cast<ptrdiff_t>(topDown ? y : height - 1 - y) * stride; }
};

struct Palette : Object {
  Palette() : Object(Kind::Palette) {}
  std::vector<PALETTEENTRY> entries;
};

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  COLORREF colour = 0;
  bool hollow = false;
};

struct FontFace;
struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONTA logical{};
  std::shared_ptr<FontFace> face;
};

struct Dc : Object {
  enum class Type { Memory, Frame, Screen };
  explicit Dc(Type t) : Object(Kind::Dc), type(t) {}
  Type type;
  Bitmap* bitmap = nullptr;
  std::shared_ptr<Frame> frame;
  POINT origin{};
  RECT clip{};
  Palette* palette = nullptr;
  Brush* brush = nullptr;
  Font* font = nullptr;
  COLORREF textColour = 0;
  COLORREF bkColour = 0xFFFFFF;
  int bkMode = OPAQUE;
};

std::recursive_mutex& gdiLock();
void registerObject(Object* object);
// Removes and frees; the caller holds the lock.
void destroyObject(Object* object);
Object* findObject(const void* handle);
template <class T>
T* find(const void* handle, Kind kind) {
  Object* o = findObject(handle);
  return (o && o->kind == kind) ? static_cast<T*>(o) : nullptr;
}

Bitmap* stockBitmap();
Palette* stockPalette();
Font* stockGuiFont();
// Selects into a DC, keeping the selection counts; returns the previous object.
void selectInto(Object*& slot, Object* object);

}  // namespace zevo::gdi
