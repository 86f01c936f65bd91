// Cursors and icons: the system cursors, cursor and icon groups from resources (the
// Win32 resource layouts), the current cursor and its show count, and drawing icons.
#include <algorithm>
#include <cstring>

#include "platform/user/user_private.h"

namespace zevo::user {
namespace {

// One cursor or icon: top-down 0xAARRGGBB pixels (alpha 0 is transparent).
struct IconObject {
  int width = 0;
  int height = 0;
  POINT hotspot{};
  // Row by row from the top, pixel (x, y) at y * width + x. It stays empty for system images,
  // which code here uses as the test for having no pixels.
  std::vector<uint32_t> argb;
  bool system = false;
  int systemId = 0;
  HINSTANCE instance = nullptr;
  int resourceId = 0;
  // Set for images handed out through the cache; destroy() then leaves them alone, since other
  // callers may hold the same handle.
  bool shared = false;
};

struct Icons {
  std::map<HICON, std::shared_ptr<IconObject>> table;
  // Icons are stored under the negated id and cursors under the plain id, so icon 5 and cursor 5
  // of one instance do not collide.
  std::map<std::pair<HINSTANCE, int>, HICON> sharedCache;  // system and resource ids
  // Raised by 4 before each use, so the first handle is 0x30004 and values are not reused after an
  // icon is destroyed.
  uintptr_t next = 0x30000;
  HICON current = nullptr;
  // The cursor is visible while this is 0 or more.
  int showCount = 0;
};

Icons& icons() {
  static auto* i = new Icons();
  return *i;
}

HICON addIcon(std::shared_ptr<IconObject> icon) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  icons().next += 4;
  auto h = reinterpret_cast<HICON>(icons().next);
  icons().table[h] = std::move(icon);
  return h;
}

// The caller gets shared ownership, so the image stays valid after the lock is released, even if
// another thread destroys the handle meanwhile.
std::shared_ptr<IconObject> findIcon(HICON h) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  auto found = icons().table.find(h);
  return found == icons().table.end() ? nullptr : found->second;
}

// Little-endian and read bytewise, so p needs no alignment.
uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Decodes the image of one icon or cursor resource: a packed DIB whose height counts
// the colour image and the AND mask below it. Every offset is checked against size.
std::shared_ptr<IconObject> decodeImage(const uint8_t* dib, DWORD size) {
  if (size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  // These bounds also keep the size arithmetic below small: at most 256 columns and 256 image
  // rows, as a biHeight of 512 counts both halves.
  if (h.biSize < sizeof h || h.biSize > size || h.biWidth <= 0 || h.biWidth > 256 || h.biHeight <= 0 ||
      h.biHeight > 512 || h.biCompression != BI_RGB)
    return nullptr;
  // A 32 by 32 image arrives with biHeight 64, so half of it is the real height. A biHeight of 1
  // gives 0 and is refused below.
  const int w = h.biWidth, height = h.biHeight / 2, bpp = h.biBitCount;
  gdi::ReadRow read = gdi::rowReader(bpp);
  if (!read || height <= 0) return nullptr;
  // A biClrUsed of 0 means the full palette for the depth. The cap at 1 << bpp keeps the count
  // within the 256 entries of table.
  const size_t colours = bpp <= 8 ? (h.biClrUsed ? std::min<size_t>(h.biClrUsed, size_t{1} << bpp) : size_t{1} << bpp) : 0;
  // Rows are padded to 4 bytes. A mask row 48 pixels wide takes (48 + 31) / 32 = 2 units, so 8
  // bytes rather than 6.
  const size_t xorStride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4, andStride = ((w + 31) / 32) * 4;
  const size_t tableAt = h.biSize, xorAt = tableAt + colours * 4, andAt = xorAt + xorStride * height;
  // The mask ends last, so this one comparison covers the colour table, the colour rows and the
  // mask together.
  if (andAt + andStride * height > size) return nullptr;
  RGBQUAD table[256]{};
  std::memcpy(table, dib + tableAt, colours * 4);
  auto icon = std::make_shared<IconObject>();
  icon->width = w;
  icon->height = height;
  icon->argb.resize(static_cast<size_t>(w) * height);
  std::vector<uint32_t> row(static_cast<size_t>(w));
  bool anyAlpha = false;
  // A 32-bit image may leave its alpha bytes at zero and rely on the mask. The whole image is
  // scanned first, because one nonzero alpha byte switches every pixel to alpha; otherwise such an
  // image would come out invisible.
  for (int y = 0; y < height && bpp == 32; ++y)
    for (int x = 0; x < w; ++x) anyAlpha = anyAlpha || dib[xorAt + (height - 1 - y) * xorStride + 4 * x + 3] != 0;
  for (int y = 0; y < height; ++y) {
    // The resource stores its bottom row first, so output row 0 comes from stored row height - 1.
    const uint8_t* xorRow = dib + xorAt + (height - 1 - y) * xorStride;
    const uint8_t* andRow = dib + andAt + (height - 1 - y) * andStride;
    read(xorRow, 0, w, table, row.data());
    for (int x = 0; x < w; ++x) {
      // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1, bit 5.
      const bool transparent = (andRow[x >> 3] >> (7 - (x & 7))) & 1;
      uint32_t alpha = 0xFF000000u;
      if (anyAlpha) alpha = static_cast<uint32_t>(xorRow[4 * x + 3]) << 24;
      else if (transparent) alpha = row[x] ? 0xFF000000u : 0;  // AND 1, XOR set: inverts; shown black
      if (transparent && row[x] && !anyAlpha) row[x] = 0;
      icon->argb[static_cast<size_t>(y) * w + x] = alpha | (row[x] & 0xFFFFFF);
    }
  }
  return icon;
}

// Carries only an id and a nominal size of 32 by 32, with no pixels. It is shared, so destroy()
// never removes it.
std::shared_ptr<IconObject> systemIcon(int id) {
  auto icon = std::make_shared<IconObject>();
  icon->system = true;
  icon->systemId = id;
  icon->width = icon->height = 32;
  icon->shared = true;
  return icon;
}

// Loads a cursor or icon group resource, choosing the image that fits best.
HICON loadGroup(HINSTANCE instance, LPCSTR name, bool isIcon, int cx, int cy, UINT flags) {
  if (!instance) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    const int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    // Held from the lookup to the insert, so two threads asking for the same system image get one
    // handle.
    std::lock_guard<std::recursive_mutex> hold(lock());
    auto key = std::make_pair(static_cast<HINSTANCE>(nullptr), id * (isIcon ? -1 : 1));
    auto found = icons().sharedCache.find(key);
    if (found != icons().sharedCache.end()) return found->second;
    // An id outside this range fails before anything is added to the table or the cache.
    if (!(id >= 32512 && id <= 32650)) return nullptr;
    HICON h = addIcon(systemIcon(id));
    icons().sharedCache[key] = h;
    return h;
  }
  const bool shared = (flags & LR_SHARED) != 0;
  // A resource loaded by string name gets id 0, which keeps it out of the shared cache.
  const int id = IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<uintptr_t>(name)) : 0;
  if (shared && id) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    auto found = icons().sharedCache.find(std::make_pair(instance, id * (isIcon ? -1 : 1)));
    if (found != icons().sharedCache.end()) return found->second;
  }
  DWORD size = 0;
  const uint8_t* group = resourceData(instance, name, isIcon ? RT_GROUP_ICON : RT_GROUP_CURSOR, &size);
  // The group header is three words: reserved, type and image count.
  if (!group || size < 6) return nullptr;
  if ((flags & LR_DEFAULTSIZE) || cx == 0 || cy == 0) {
    // 20 bytes are the 6-byte header plus one 14-byte entry, so the first entry can be read here.
    if (cx == 0 && !(flags & LR_DEFAULTSIZE) && word(group + 4) > 0 && size >= 20) {
      // The first image at its own size.
      cx = isIcon ? (group[6] ? group[6] : 256) : word(group + 6);
      cy = isIcon ? (group[7] ? group[7] : 256) : word(group + 8) / 2;
    } else {
      cx = cx ? cx : 32;
      cy = cy ? cy : 32;
    }
  }
  int imageId = 0;
  {
    // LookupIconIdFromDirectoryEx reads the directory; make sure all of it is there.
    int count = word(group + 4);
    // A group of 3 images needs 6 + 14 * 3 = 48 bytes. The lookup gets no size and cannot check
    // this itself.
    if (size < 6 + 14u * count) return nullptr;
    imageId = LookupIconIdFromDirectoryEx(group, isIcon, cx, cy, flags);
  }
  if (!imageId) return nullptr;
  DWORD imageSize = 0;
  const uint8_t* image = resourceData(instance, MAKEINTRESOURCEA(imageId), isIcon ? RT_ICON : RT_CURSOR, &imageSize);
  if (!image) return nullptr;
  HICON h = CreateIconFromResourceEx(image, imageSize, isIcon, 0x00030000, cx, cy, flags);
  if (!h) return nullptr;
  auto icon = findIcon(h);
  std::lock_guard<std::recursive_mutex> hold(lock());
  // CreateIconFromResourceEx sees only raw bytes, so the origin of the image and its shared state
  // are recorded here.
  icon->instance = instance;
  icon->resourceId = id;
  icon->shared = shared;
  if (shared && id) icons().sharedCache[std::make_pair(instance, id * (isIcon ? -1 : 1))] = h;
  return h;
}

backend::Image toImage(const IconObject& icon) {
  backend::Image image;
  image.width = icon.width;
  image.height = icon.height;
  image.hotspot = icon.hotspot;
  image.argb = icon.argb;
  image.system = icon.system;
  image.systemId = icon.systemId;
  image.instance = icon.instance;
  image.resourceId = icon.resourceId;
  return image;
}

bool destroy(HICON h) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  auto found = icons().table.find(h);
  if (found == icons().table.end()) {
    SetLastError(1402);  // ERROR_INVALID_CURSOR_HANDLE
    return false;
  }
  // Reported as success, though nothing is freed and the handle goes on working.
  if (found->second->shared) return true;  // shared images live for the process
  if (icons().current == h) return false;  // the cursor in use cannot be destroyed
  icons().table.erase(found);
  return true;
}

}  // namespace

// The icon is chosen under the lock, but the screen is called after it is released; the shared
// pointer keeps the icon alive in between. A negative show count or no current cursor passes null.
void updateCursorOnScreen() {
  std::shared_ptr<IconObject> icon;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    if (icons().showCount >= 0 && icons().current) icon = findIcon(icons().current);
  }
  if (icon) {
    backend::Image image = toImage(*icon);
    screen().setCursor(&image);
  } else {
    screen().setCursor(nullptr);
  }
}

bool iconImage(HICON h, backend::Image& out) {
  auto icon = findIcon(h);
  // System images have no pixels to hand out, so they fail like unknown handles and out is left
  // untouched.
  if (!icon || icon->argb.empty()) return false;
  out = toImage(*icon);
  return true;
}

}  // namespace zevo::user

using namespace zevo::user;

int WINAPI LookupIconIdFromDirectoryEx(const BYTE* dir, BOOL isIcon, int cx, int cy, UINT) {
  // The type word is 1 for icons and 2 for cursors. The caller must supply 6 + 14 * count readable
  // bytes, as no length is passed in.
  if (!dir || word(dir) != 0 || word(dir + 2) != (isIcon ? 1 : 2)) return 0;
  if (cx == 0) cx = 32;
  if (cy == 0) cy = 32;
  const int count = word(dir + 4);
  int best = 0;
  long bestScore = 0;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = dir + 6 + 14 * i;
    int w, h, bits;
    if (isIcon) {
      w = e[0] ? e[0] : 256;
      h = e[1] ? e[1] : 256;
      bits = word(e + 6);
    } else {
      w = word(e);
      h = word(e + 2) / 2;
      bits = word(e + 6);
    }
    // Nearest size first, then the deeper image.
    long score = (std::abs(w - cx) + std::abs(h - cy)) * 64L - bits;
    // Lower is better. For a wanted 32 by 32, a 32-bit image of that size scores -32 and beats an
    // 8-bit one at -8, while a 32-bit 48 by 48 scores 32 * 64 - 32 = 2016. One pixel weighs 64,
    // more than a depth of 32 bits. On a tie the earlier entry stays.
    if (!any || score < bestScore) {
      any = true;
      bestScore = score;
      best = word(e + 12);
    }
  }
  // Still 0 for an empty directory, which loadGroup takes as failure.
  return best;
}

HICON WINAPI CreateIconFromResourceEx(const BYTE* data, DWORD size, BOOL isIcon, DWORD, int, int, UINT) {
  if (!data) return nullptr;
  POINT hotspot{0, 0};
  if (!isIcon) {
    if (size < 4) return nullptr;
    // Cursor data starts with two words for the hotspot, ahead of the DIB; icon data starts with
    // the DIB itself.
    hotspot = POINT{word(data), word(data + 2)};
    data += 4;
    size -= 4;
  }
  auto icon = decodeImage(data, size);
  if (!icon) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  icon->hotspot = hotspot;
  // The handle keeps the size stored in the image; DrawIconEx does the scaling when it draws.
  return addIcon(icon);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  // LR_SHARED sends this through the cache, so loading the same id again returns the same handle
  // and DestroyCursor does not free it.
  return loadGroup(instance, name, false, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
  return loadGroup(instance, name, true, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
}

HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  if (flags & LR_LOADFROMFILE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  switch (type) {
    case IMAGE_CURSOR:
    case IMAGE_ICON:
      return loadGroup(instance, name, type == IMAGE_ICON, cx, cy, flags);
    case IMAGE_BITMAP:
      return LoadBitmapA(instance, name);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name) {
  DWORD size = 0;
  const uint8_t* data = resourceData(instance, name, RT_BITMAP, &size);
  return data ? bitmapFromPackedDib(data, size) : nullptr;
}

BOOL WINAPI DestroyCursor(HCURSOR cursor) { return destroy(cursor); }
BOOL WINAPI DestroyIcon(HICON icon) { return destroy(icon); }

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  HCURSOR previous;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    previous = icons().current;
    // An unknown handle leaves the current cursor in place. Null is accepted and takes the cursor
    // off the screen.
    if (cursor && !icons().table.count(cursor)) return previous;
    // Window procedures set the cursor on mouse moves, so an unchanged one skips the screen call.
    if (cursor == previous) return previous;
    icons().current = cursor;
  }
  updateCursorOnScreen();
  return previous;
}

HCURSOR WINAPI GetCursor() {
  std::lock_guard<std::recursive_mutex> hold(lock());
  return icons().current;
}

int WINAPI ShowCursor(BOOL show) {
  int count;
  bool changed;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    int before = icons().showCount;
    count = icons().showCount += show ? 1 : -1;
    // Only a crossing of zero changes the screen: 0 to -1 hides, -1 to 0 shows, and -1 to -2 only
    // counts.
    changed = (before >= 0) != (count >= 0);
  }
  if (changed) updateCursorOnScreen();
  return count;
}

BOOL WINAPI DrawIconEx(HDC dc, int x, int y, HICON h, int cx, int cy, UINT, HBRUSH, UINT flags) {
  auto icon = findIcon(h);
  if (!icon) return FALSE;
  if (icon->argb.empty()) return TRUE;  // system images have no pixels of their own
  // A zero size means 32 with DI_DEFAULTSIZE, otherwise the image's own size. Both are settled
  // before the divisions by cx and cy below.
  if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? 32 : icon->width;
  if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? 32 : icon->height;
  gdi::Target t;
  if (!gdi::beginDraw(dc, t)) return FALSE;
  RECT drawn{0, 0, 0, 0};
  for (int j = 0; j < cy; ++j) {
    // The origin turns the caller's coordinates into those of the target, which is also what the
    // clip rectangle uses. Its right and bottom edges are exclusive.
    int py = y + j + t.origin.y;
    if (py < t.clip.top || py >= t.clip.bottom) continue;
    // Nearest-pixel scaling: for 32 rows drawn at a height of 48, target row 47 reads source row
    // 47 * 32 / 48 = 31, the last one.
    int sy = j * icon->height / cy;
    for (int i = 0; i < cx; ++i) {
      int px = x + i + t.origin.x;
      if (px < t.clip.left || px >= t.clip.right) continue;
      uint32_t p = icon->argb[static_cast<size_t>(sy) * icon->width + i * icon->width / cx];
      if (!(flags & DI_IMAGE)) continue;  // a mask-only draw changes nothing we keep
      gdi::blendPixel(t, px, py, p & 0xFFFFFF, static_cast<int>(p >> 24));
    }
  }
  drawn = RECT{x + t.origin.x, y + t.origin.y, x + t.origin.x + cx, y + t.origin.y + cy};
  // Only the part inside the clip is reported, since nothing outside it was drawn.
  gdi::noteChanged(t, intersect(drawn, t.clip));
  gdi::endDraw(t);
  return TRUE;
}

BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }
