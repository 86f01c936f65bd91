// Dialogs from templates: the dialog window class, static controls, the modal loop,
// and the bitmaps that static controls show.
#include <algorithm>
#include <cstring>

#include "platform/user/user_private.h"

namespace zevo::user {
namespace {

// Hands the dialog procedure from runDialog to dialogWindowProc, because CreateWindowExA sends
// messages before it returns a handle to attach the procedure to. It is per thread, so two threads
// opening dialogs at once do not swap procedures.
thread_local DLGPROC pendingDialogProc = nullptr;

// Reads a template in memory. Strings are UTF-16; ordinals are 0xFFFF and a WORD.
struct TemplateReader {
  // Reading position and limit. Once `ok` turns false it stays false, so a caller may read several
  // fields in a row and test it once at the end.
  const uint8_t* p;
  const uint8_t* end;
  bool ok = true;
  uint16_t word() {
    if (end - p < 2) {
      ok = false;
      return 0;
    }
    // Built byte by byte, low byte first, since the position need not be aligned for a 16-bit
    // load: bytes 0x34 0x12 give 0x1234.
    uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
    p += 2;
    return v;
  }
  // A name or an ordinal; `ordinal` is set (and the text empty) for an ordinal.
  std::string nameOrOrdinal(int* ordinal) {
    *ordinal = -1;
    // The first word decides the form: 0 is an empty string, 0xFFFF announces an ordinal in the
    // next word, and another value is already the first character of the text.
    uint16_t first = word();
    if (!ok || first == 0) return "";
    if (first == 0xFFFF) {
      *ordinal = word();
      return "";
    }
    std::u16string wide(1, static_cast<char16_t>(first));
    // A failed read yields 0, so a string with no terminator ends at the limit with `ok` false
    // instead of running on.
    for (uint16_t c; ok && (c = word()) != 0;) wide += static_cast<char16_t>(c);
    // One UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair takes four for two units),
    // so the conversion cannot run out of room.
    std::string out(wide.size() * 3 + 1, '\0');
    int n = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(wide.c_str()), static_cast<int>(wide.size()),
                                out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    // The source length was passed explicitly, so `n` counts no terminator; a failed conversion
    // gives an empty string.
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
  }
  // Moves to the next multiple of four counted from the start of the template, not from the memory
  // address: offset 45 moves on 3 to 48, and 48 stays. The padding itself may pass the end, hence
  // the check.
  void align(const uint8_t* base) {
    size_t offset = static_cast<size_t>(p - base);
    if (offset % 4) p += 4 - offset % 4;
    if (p > end) ok = false;
  }
};

// One control of the template. An ordinal of -1 means the string beside it counts; otherwise the
// ordinal does and the string is empty.
struct ItemTemplate {
  DLGITEMTEMPLATE item{};
  std::string className;
  int classOrdinal = -1;
  std::string title;
  int titleOrdinal = -1;
};

// A parsed template, independent of the memory it was read from. The point size and face here are
// what a template without DS_SETFONT gets.
struct DialogTemplate {
  DLGTEMPLATE header{};
  std::string title;
  std::string className;
  int pointSize = 8;
  std::string face = "MS Sans Serif";
  std::vector<ItemTemplate> items;
};

// Reads the header, the three leading strings, the optional font and then the items, in the order
// they are stored. Nothing stores field offsets, so each field must be consumed even if unused, or
// the ones after it would be read from the wrong place. On false, `out` may be partly filled.
bool parseTemplate(const uint8_t* base, size_t size, DialogTemplate& out) {
  if (size < sizeof(DLGTEMPLATE)) return false;
  std::memcpy(&out.header, base, sizeof(DLGTEMPLATE));
  // The extended layout starts with the words 1 and 0xFFFF, which read as one little-endian style
  // value give 0xFFFF0001.
  if (out.header.style == 0xFFFF0001u) return false;  // the extended layout is not read
  TemplateReader r{base + sizeof(DLGTEMPLATE), base + size};
  int ordinal;
  r.nameOrOrdinal(&ordinal);  // menu: dialogs here have none
  out.className = r.nameOrOrdinal(&ordinal);
  out.title = r.nameOrOrdinal(&ordinal);
  if (out.header.style & DS_SETFONT) {
    out.pointSize = r.word();
    out.face = r.nameOrOrdinal(&ordinal);
  }
  for (int i = 0; i < out.header.cdit && r.ok; ++i) {
    // Each item begins on a four-byte boundary, while the strings before it can end on any even
    // offset.
    r.align(base);
    ItemTemplate item;
    if (r.end - r.p < static_cast<ptrdiff_t>(sizeof(DLGITEMTEMPLATE))) return false;
    std::memcpy(&item.item, r.p, sizeof(DLGITEMTEMPLATE));
    r.p += sizeof(DLGITEMTEMPLATE);
    item.className = r.nameOrOrdinal(&item.classOrdinal);
    item.title = r.nameOrOrdinal(&item.titleOrdinal);
    // The item's creation data is skipped, not passed to the control. Its length must still be
    // honoured, as the next item starts after it.
    uint16_t extra = r.word();
    if (r.end - r.p < extra) return false;
    r.p += extra;
    out.items.push_back(std::move(item));
  }
  return r.ok;
}

// The predefined class ordinals of dialog templates. An unknown one gives an empty name, with
// which the control's creation fails and runDialog passes over it.
const char* classForOrdinal(int ordinal) {
  switch (ordinal) {
    case 0x0080: return "BUTTON";
    case 0x0081: return "EDIT";
    case 0x0082: return "STATIC";
    case 0x0083: return "LISTBOX";
    case 0x0084: return "SCROLLBAR";
    case 0x0085: return "COMBOBOX";
    default: return "";
  }
}

// Creates the window and its controls, sends WM_INITDIALOG, runs the modal loop and tears
// everything down. Returns the value given to EndDialog, or -1 when the window could not be
// created. The font lives until the dialog is gone, as the dialog and its controls are all told to
// use it.
INT_PTR runDialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
  LOGFONTA lf{};
  // Points to pixels at 96 per inch, rounded by the added half of 72: 8 points give 804 / 72 = 11.
  // The negative sign asks for character height rather than cell height.
  lf.lfHeight = -(t.pointSize * 96 + 36) / 72;
  lf.lfWeight = FW_NORMAL;
  // The structure was zeroed and one byte is left out of the copy, so a long face name is cut but
  // still terminated.
  std::strncpy(lf.lfFaceName, t.face.c_str(), LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectA(&lf);
  TEXTMETRICA tm;
  gdi::fontMetrics(font, tm);
  // Dialog units depend on the font: a horizontal unit is a quarter of the average character
  // width, a vertical one an eighth of the height. With a 6 by 13 font, 50 by 14 units become 75
  // by 22 pixels. The minimum of 1 keeps sizes from collapsing to zero.
  const SIZE units{std::max<LONG>(1, tm.tmAveCharWidth), std::max<LONG>(1, tm.tmHeight)};
  auto px = [&](int v) { return v * units.cx / 4; };
  auto py = [&](int v) { return v * units.cy / 8; };

  // The window is created hidden and shown only after WM_INITDIALOG, so the user does not see it
  // while its controls are being made and filled.
  DWORD style = t.header.style & ~static_cast<DWORD>(WS_VISIBLE | DS_SETFONT);
  DWORD exStyle = t.header.dwExtendedStyle | ((t.header.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
  RECT r{px(t.header.x), py(t.header.y), px(t.header.x + t.header.cx), py(t.header.y + t.header.cy)};
  // Template coordinates are relative to the owner's client area unless DS_ABSALIGN makes them
  // screen coordinates.
  if (owner && !(t.header.style & DS_ABSALIGN)) {
    POINT o{0, 0};
    ClientToScreen(owner, &o);
    r.left += o.x, r.right += o.x, r.top += o.y, r.bottom += o.y;
  }
  // The template gives the client size; this grows the rectangle by the frame and caption.
  // Centring comes after it because it must use the outer size.
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  if (t.header.style & DS_CENTER) {
    SIZE s = gdi::screenSize();
    int w = r.right - r.left, h = r.bottom - r.top;
    r = RECT{(s.cx - w) / 2, (s.cy - h) / 2, (s.cx - w) / 2 + w, (s.cy - h) / 2 + h};
  }
  pendingDialogProc = proc;
  const char* cls = t.className.empty() ? "#32770" : t.className.c_str();
  HWND dialog = CreateWindowExA(exStyle, cls, t.title.c_str(), style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, owner, nullptr, instance, reinterpret_cast<LPVOID>(param));
  // dialogWindowProc clears this when it takes the procedure. A template naming a class with
  // another window procedure may leave it set, and the next dialog on this thread must not inherit
  // it.
  pendingDialogProc = nullptr;
  if (!dialog) {
    DeleteObject(font);
    return -1;
  }
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    // Kept for MapDialogRect, which needs the same units later. They are not yet there during the
    // messages that creation itself sends.
    if (Window* w = find(dialog)) w->baseUnits = units;
  }
  SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  HWND first = nullptr;
  for (const ItemTemplate& item : t.items) {
    const char* itemClass = item.classOrdinal >= 0 ? classForOrdinal(item.classOrdinal) : item.className.c_str();
    // An ordinal title travels as a resource identifier in the pointer, which is how a bitmap
    // static names the image it loads in WM_CREATE.
    LPCSTR title = item.titleOrdinal >= 0 ? MAKEINTRESOURCEA(item.titleOrdinal) : item.title.c_str();
    const DLGITEMTEMPLATE& it = item.item;
    HWND control = CreateWindowExA(it.dwExtendedStyle, itemClass, title, it.style | WS_CHILD, px(it.x), py(it.y),
                                   px(it.cx), py(it.cy), dialog, reinterpret_cast<HMENU>(static_cast<uintptr_t>(it.id)),
                                   instance, nullptr);
    if (!control) continue;  // a control class this layer does not have
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The first control with WS_TABSTOP, in template order, is offered to the dialog procedure as
    // wParam of WM_INITDIALOG.
    if (!first && (it.style & WS_TABSTOP)) first = control;
  }
  WNDPROC dlgWndProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(dialog, GWLP_WNDPROC));
  // Sent once all controls exist, so that the procedure can reach them with GetDlgItem.
  CallWindowProcA(dlgWndProc, dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  // The shared pointer keeps the window's record alive after the window is destroyed, so the loop
  // condition and the result below can still be read.
  auto w = findShared(dialog);
  // A procedure may call EndDialog during WM_INITDIALOG; the dialog is then not shown, and the
  // loop condition already holds.
  if (w && !w->dialogEnded && (t.header.style & WS_VISIBLE)) ShowWindow(dialog, SW_SHOW);
  // Only an owner that was enabled is disabled and later enabled again, so with nested dialogs an
  // owner that was already disabled stays so.
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  modalLoop([&] { return !IsWindow(dialog) || w->dialogEnded; });
  // The owner is enabled before the dialog is destroyed, so that it can take over activation when
  // the dialog disappears.
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  INT_PTR result = w ? w->dialogResult : -1;
  if (IsWindow(dialog)) DestroyWindow(dialog);
  DeleteObject(font);
  return result;
}

// The identifier of the dialog's default push button, IDOK when it has none.
WORD defaultButtonOf(HWND dialog) {
  // The first child in list order that is a button by its window procedure and has the default
  // style wins. The procedure is compared because the same style bits mean something else in other
  // classes.
  for (HWND child : childrenOf(dialog)) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    const Window* w = find(child);
    if (w && w->cls && w->cls->info.lpfnWndProc == buttonProc && (w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      return static_cast<WORD>(w->id);
  }
  return IDOK;
}

// Gives the control the size of the image and leaves its position alone. Without an image, or with
// a handle that is no bitmap, the size stays.
void resizeToImage(HWND control, HBITMAP image) {
  BITMAP bm{};
  if (!image || !GetObjectA(image, sizeof bm, &bm)) return;
  SetWindowPos(control, nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// Builds a bitmap from a header, colour table and pixel rows lying one after another. Returns null
// for compressed, oversized or truncated data and for depths gdi has no row reader for; otherwise
// the caller owns the new bitmap.
HBITMAP bitmapFromPackedDib(const uint8_t* data, DWORD size) {
  if (!data || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER h;
  std::memcpy(&h, data, sizeof h);
  if (h.biSize < sizeof h || h.biSize > size || h.biWidth <= 0 || h.biWidth > 16384 || h.biHeight == 0 ||
      h.biHeight > 16384 || h.biHeight < -16384 || h.biCompression != BI_RGB || !gdi::rowReader(h.biBitCount))
    return nullptr;
  // A count of 0 means the full table: 16 entries at 4 bits. A larger claim is cut to what the
  // depth can index, which also keeps the table within the 256 entries reserved below.
  const size_t colours =
      h.biBitCount <= 8 ? (h.biClrUsed ? std::min<size_t>(h.biClrUsed, size_t{1} << h.biBitCount) : size_t{1} << h.biBitCount) : 0;
  // Rows are padded to four bytes: 10 pixels of 8 bits are 80 bits, (80 + 31) / 32 = 3 words, so
  // 12 bytes.
  const size_t stride = ((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  // A negative height marks rows stored top down. Only the count is needed here; the sign stays in
  // the copied header, so the rows can be copied as they are.
  const size_t rows = static_cast<size_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  const size_t bitsAt = h.biSize + colours * 4;
  if (bitsAt + stride * rows > size) return nullptr;
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  std::memcpy(info.data(), &h, sizeof h);
  // The source header may be a longer variant. Only its basic part is kept, so the size must say
  // so for the colour table to be found directly behind it.
  reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biSize = sizeof(BITMAPINFOHEADER);
  reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biClrUsed = static_cast<DWORD>(colours);
  std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), data + h.biSize, colours * 4);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap) std::memcpy(bits, data + bitsAt, stride * rows);
  return bitmap;
}

LRESULT CALLBACK dialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DLGPROC proc = nullptr;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(window);
    // The first message to reach a dialog without a procedure takes the pending one. Clearing it
    // at once matters: the procedure may open another dialog from within this very message.
    if (w && !w->dialogProc && pendingDialogProc) {
      w->dialogProc = pendingDialogProc;
      pendingDialogProc = nullptr;
    }
    if (w) proc = w->dialogProc;
  }
  if (proc) {
    // Called without the lock, since the procedure is free to run a modal loop or wait for other
    // threads.
    INT_PTR handled = proc(window, message, wParam, lParam);
    switch (message) {
      case WM_INITDIALOG:
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORDLG:
      case WM_QUERYNEWPALETTE:
        // For these messages the procedure's return value is itself the answer, such as a brush.
        // For others it only says whether the message was handled, and the answer is read from
        // DWLP_MSGRESULT.
        if (handled || message == WM_INITDIALOG) return handled;
        break;
      default:
        if (handled) return GetWindowLongPtrA(window, DWLP_MSGRESULT);
        break;
    }
  }
  return DefDlgProcA(window, message, wParam, lParam);
}

namespace {

// A static control's face: its bitmap, or its text on the brush its parent gives (asked
// for either kind, as a parent may count the question).
void paintStatic(HWND window, DWORD style, HDC dc, const RECT& client) {
  const DWORD type = style & SS_TYPEMASK;
  HWND parent = GetParent(window);
  auto brush = reinterpret_cast<HBRUSH>(
      parent ? SendMessageA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)) : 0);
  if (!brush) brush = GetSysColorBrush(COLOR_3DFACE);
  if (type == SS_BITMAP) {
    HBITMAP image = reinterpret_cast<HBITMAP>(SendMessageA(window, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP bm{};
    if (image && GetObjectA(image, sizeof bm, &bm)) {
      HDC memory = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(memory, image);
      BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
      // The image must leave the memory DC before that is deleted, since a bitmap can be selected
      // into only one DC at a time.
      SelectObject(memory, old);
      DeleteDC(memory);
    }
    return;
  }
  RECT area = client;
  FillRect(dc, &area, brush);
  char text[1024];
  GetWindowTextA(window, text, sizeof text);
  SetBkMode(dc, TRANSPARENT);
  UINT format = (type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT) |
                (type == SS_LEFTNOWORDWRAP ? 0 : DT_WORDBREAK) | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
  DrawTextA(dc, text, -1, &area, format);
}

}  // namespace

LRESULT CALLBACK staticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
  const DWORD type = style & SS_TYPEMASK;
  switch (message) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      // For a bitmap static the window name is the resource to load, not a caption, so the text is
      // cleared afterwards. The control owns an image it loaded itself.
      if (type == SS_BITMAP && cs->lpszName) {
        HBITMAP image = LoadBitmapA(cs->hInstance, cs->lpszName);
        {
          std::lock_guard<std::recursive_mutex> hold(lock());
          if (Window* w = find(window)) {
            w->image = image;
            w->ownsImage = image != nullptr;
            w->text.clear();
          }
        }
        if (!(style & SS_REALSIZECONTROL)) resizeToImage(window, image);
      }
      return 0;
    }
    case STM_SETIMAGE: {
      if (wParam != IMAGE_BITMAP) return 0;
      HBITMAP previous;
      {
        std::lock_guard<std::recursive_mutex> hold(lock());
        Window* w = find(window);
        if (!w) return 0;
        previous = w->image;
        // An image the control loaded is deleted and null returned, as nobody else holds it. One
        // set by an earlier STM_SETIMAGE belongs to the caller and is handed back. The new image
        // is likewise not owned.
        if (w->ownsImage && previous) DeleteObject(previous), previous = nullptr;
        w->image = reinterpret_cast<HBITMAP>(lParam);
        w->ownsImage = false;
      }
      if (!(style & SS_REALSIZECONTROL)) resizeToImage(window, reinterpret_cast<HBITMAP>(lParam));
      InvalidateRect(window, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETIMAGE: {
      std::lock_guard<std::recursive_mutex> hold(lock());
      Window* w = find(window);
      return w ? reinterpret_cast<LRESULT>(w->image) : 0;
    }
    case WM_NCHITTEST:
      // HTTRANSPARENT makes mouseTarget in input.cpp pass over the control, so the click reaches
      // the dialog beneath it.
      return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    default:
      return drawnControlDefault(window, message, wParam, lParam,
                                 [&](HDC dc, const RECT& client) { paintStatic(window, style, dc, client); });
  }
}

}  // namespace zevo::user

using namespace zevo::user;

INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner, DLGPROC proc,
                                       LPARAM param) {
  DialogTemplate t;
  // An in-memory template carries no size; it is read as far as its own counts say.
  if (!dialogTemplate || !parseTemplate(reinterpret_cast<const uint8_t*>(dialogTemplate), 1 << 20, t)) return -1;
  return runDialog(instance, t, owner, proc, param);
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  DWORD size = 0;
  const uint8_t* data = resourceData(instance, name, RT_DIALOG, &size);
  DialogTemplate t;
  if (!data || !parseTemplate(data, size, t)) {
    // A missing resource and one that cannot be parsed are reported alike.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  return runDialog(instance, t, owner, proc, param);
}

// Only records the result and wakes the dialog's thread; runDialog does the destroying once its
// loop sees the flag. The handle therefore stays valid after this returns.
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  std::shared_ptr<ThreadQueue> q;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(dialog);
    if (!w) return FALSE;
    w->dialogEnded = true;
    w->dialogResult = result;
    // The queue is held by its own reference, so it can be signalled after the lock is released
    // even if the window goes away in between.
    q = w->queue;
  }
  q->signal();
  return TRUE;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
  for (HWND child : childrenOf(dialog))
    if (GetWindowLongPtrA(child, GWLP_ID) == id) return child;
  SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
  return nullptr;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SetWindowTextA(control, text) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) {
    // With no such control the caller still gets an empty string rather than an untouched buffer.
    if (text && maxCount > 0) text[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(control, text, maxCount));
}

LRESULT WINAPI DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: {
      RECT c;
      GetClientRect(dialog, &c);
      FillRect(reinterpret_cast<HDC>(wParam), &c, GetSysColorBrush(COLOR_3DFACE));
      return 1;
    }
    case WM_CLOSE:
      // Closing does not end the dialog by itself: it becomes a Cancel command, and the dialog
      // procedure decides whether to call EndDialog.
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      return 0;
    case WM_KEYDOWN:
      // As the dialog manager's keyboard interface: Escape cancels, Enter chooses the
      // default button.
      if (wParam == VK_ESCAPE) {
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      } else if (wParam == VK_RETURN) {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(defaultButtonOf(dialog), BN_CLICKED), 0);
      }
      return 0;
    case DM_GETDEFID:
      return MAKELONG(defaultButtonOf(dialog), DC_HASDEFID);
    default:
      return DefWindowProcA(dialog, message, wParam, lParam);
  }
}

// Converts in place with the units runDialog stored: at 6 by 13, a right edge of 100 becomes 150.
// Fails for a window that has none.
BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect) {
  if (!rect) return FALSE;
  SIZE units;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(dialog);
    if (!w || w->baseUnits.cx == 0) return FALSE;
    units = w->baseUnits;
  }
  rect->left = rect->left * units.cx / 4;
  rect->right = rect->right * units.cx / 4;
  rect->top = rect->top * units.cy / 8;
  rect->bottom = rect->bottom * units.cy / 8;
  return TRUE;
}

// Measured on the default GUI font, so the result can differ from the units of a dialog that has
// its own font.
LONG WINAPI GetDialogBaseUnits() {
  TEXTMETRICA tm;
  gdi::fontMetrics(gdi::defaultGuiFont(), tm);
  return MAKELONG(tm.tmAveCharWidth, tm.tmHeight);
}
