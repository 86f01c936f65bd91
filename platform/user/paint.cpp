// Painting: update regions (kept as their bounding rectangle), WM_PAINT, DCs on
// windows, presenting changed frames, system colours, FillRect and DrawTextA.
#include <algorithm>
#include <cstring>

#include "platform/user/user_private.h"

namespace zevo::user {
namespace {

// The classic colour scheme, by COLOR_ index.
const COLORREF kSysColours[] = {
    RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225)};
constexpr int kSysColourCount = static_cast<int>(sizeof kSysColours / sizeof kSysColours[0]);

// The caller holds lock(), as raw Window pointers are used throughout. rect is in client
// coordinates, null meaning the whole client area; parts outside it are dropped.
void invalidateLocked(Window& w, const RECT* rect, bool erase) {
  RECT c = clientRectOf(w);
  RECT whole{0, 0, c.right - c.left, c.bottom - c.top};
  RECT r = rect ? intersect(*rect, whole) : whole;
  if (isEmpty(r)) return;
  // One bounding box: adding (90,90,100,100) to (0,0,10,10) makes (0,0,100,100) due for painting.
  // erase stays set until the region is painted or validated.
  w.update = unite(w.update, r);
  w.erase = w.erase || erase;
  // Children draw into the same top-level frame, so a parent that paints over them makes them due
  // as well.
  if (!(w.style & WS_CLIPCHILDREN)) {
    for (HWND child : childrenOf(w.handle)) {
      Window* cw = find(child);
      if (!cw || !cw->visible) continue;
      RECT cc = clientRectOf(*cw);  // parent client coordinates
      RECT part = intersect(r, cc);
      if (isEmpty(part)) continue;
      // For r = (0,0,100,100) and a child at (40,30,140,80), part is (40,30,100,80) and local is
      // (0,0,60,50).
      RECT local{part.left - cc.left, part.top - cc.top, part.right - cc.left, part.bottom - cc.top};
      invalidateLocked(*cw, &local, erase);
    }
  }
}

}  // namespace

void invalidate(HWND window, const RECT* rect, bool erase) {
  // Keeps the queue alive so that it can be signalled after lock() is released.
  std::shared_ptr<ThreadQueue> q;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(window);
    if (!w) return;
    invalidateLocked(*w, rect, erase);
    q = w->queue;
  }
  q->signal();
}

// Only top-level windows are presented; what their children draw is already in the same frame,
// through windowDc.
void presentDirty(DWORD thread) {
  for (HWND h : windowsOfThread(thread)) {
    // This reference keeps the pixels alive once lock() is let go, so the backend is not called
    // under it.
    std::shared_ptr<gdi::Frame> frame;
    {
      std::lock_guard<std::recursive_mutex> hold(lock());
      Window* w = find(h);
      if (!w || w->parent || !w->visible || !w->nativeOpen || !w->frame) continue;
      frame = w->frame;
    }
    std::lock_guard<std::mutex> hold(frame->mutex);
    if (!frame->dirty) continue;
    // Cleared in the same hold that reads the pixels, so drawing marked dirty afterwards brings
    // another present.
    frame->dirty = false;
    if (frame->width > 0 && frame->height > 0) screen().present(h, frame->pixels.data(), frame->width, frame->height);
  }
}

// Gives a DC onto the frame of the window's top-level ancestor, with (0,0) at the window's own
// client corner and drawing limited to its client area, cut further by clipClient if given. Null
// if the window or frame is missing. The caller releases it.
HDC windowDc(HWND window, const RECT* clipClient) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  Window* w = find(window);
  if (!w) return nullptr;
  Window* top = find(topLevelOf(window));
  if (!top || !top->frame) return nullptr;
  POINT o = clientOrigin(window), t = clientOrigin(top->handle);
  // With client corners at (130,120) for the child and (100,100) for the top-level window, origin
  // is (30,20), and an update rectangle (0,0,10,10) clips to (30,20,40,30).
  POINT origin{o.x - t.x, o.y - t.y};
  RECT c = clientRectOf(*w);
  RECT clip{origin.x, origin.y, origin.x + (c.right - c.left), origin.y + (c.bottom - c.top)};
  if (clipClient)
    clip = intersect(clip, RECT{clipClient->left + origin.x, clipClient->top + origin.y, clipClient->right + origin.x,
                                clipClient->bottom + origin.y});
  HDC dc = gdi::createFrameDc(top->frame, origin, clip);
  if (w->font) SelectObject(dc, w->font);
  return dc;
}

COLORREF sysColour(int index) { return index >= 0 && index < kSysColourCount ? kSysColours[index] : 0; }

// Small values are not handles but a colour index plus one, as window classes use: 16 means index
// 15. Null and real handles pass through.
HBRUSH brushOf(HBRUSH brush) {
  auto value = reinterpret_cast<uintptr_t>(brush);
  if (value >= 1 && value <= static_cast<uintptr_t>(kSysColourCount)) return GetSysColorBrush(static_cast<int>(value - 1));
  return brush;
}

int drawTextLines(HDC dc, const char* text, int count, RECT* rect, UINT format) {
  if (!text || !rect) return 0;
  std::string s(text, count < 0 ? std::strlen(text) : static_cast<size_t>(count));
  // Mnemonic prefixes: "&x" shows x, "&&" shows '&'.
  if (!(format & DT_NOPREFIX)) {
    std::string plain;
    for (size_t i = 0; i < s.size(); ++i) {
      // Stepping over '&' copies whatever follows, so "&Yes" gives "Yes" and "A&&B" gives "A&B"; a
      // lone '&' at the end is dropped.
      if (s[i] == '&' && i + 1 < s.size()) ++i;
      else if (s[i] == '&') continue;
      plain += s[i];
    }
    s = plain;
  }
  if (!gdi::isDc(dc)) return 0;
  HFONT font = gdi::dcFont(dc);
  TEXTMETRICA tm;
  gdi::fontMetrics(font, tm);
  const int width = rect->right - rect->left;
  std::vector<std::string> lines;
  std::string line;
  auto flush = [&] {
    lines.push_back(line);
    line.clear();
  };
  const bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\r') {
      ++i;
      continue;
    }
    if (s[i] == '\n' && !(format & DT_SINGLELINE)) {
      flush();
      ++i;
      continue;
    }
    size_t end = i;
    while (end < s.size() && s[end] != ' ' && s[end] != '\n' && s[end] != '\r') ++end;
    while (end < s.size() && s[end] == ' ') ++end;  // a word keeps its trailing spaces
    std::string word = s.substr(i, end - i);
    std::string trial = line + word;
    size_t trimmed = trial.find_last_not_of(' ');
    // Measured without trailing spaces, so a space at the line's end never forces a wrap.
    int trialWidth = gdi::textWidth(font, trial.c_str(), static_cast<int>(trimmed == std::string::npos ? 0 : trimmed + 1));
    // An empty line takes its word whatever the width, so a word too long for the rectangle
    // overflows instead of leaving a blank line before it.
    if (wrap && !line.empty() && trialWidth > width) flush(), line = word;
    else line = trial;
    i = end;
  }
  // Empty text still counts as one line, while a final newline adds none.
  if (!line.empty() || lines.empty()) flush();
  int maxWidth = 0;
  for (auto& l : lines) maxWidth = std::max(maxWidth, gdi::textWidth(font, l.c_str(), static_cast<int>(l.size())));
  const int height = static_cast<int>(lines.size()) * tm.tmHeight;
  if (format & DT_CALCRECT) {
    if (!wrap) rect->right = rect->left + maxWidth;
    rect->bottom = rect->top + height;
    return height;
  }
  gdi::Target t;
  if (!gdi::beginDraw(dc, t)) return 0;
  // t.clip is in frame coordinates, so the rectangle is moved by the DC origin first.
  if (!(format & DT_NOCLIP))
    t.clip = intersect(t.clip, RECT{rect->left + t.origin.x, rect->top + t.origin.y, rect->right + t.origin.x,
                                    rect->bottom + t.origin.y});
  int y = rect->top;
  // A 13-pixel font in a 23-pixel button starts 5 below the top.
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = rect->top + (rect->bottom - rect->top - tm.tmHeight) / 2;
  if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) y = rect->bottom - tm.tmHeight;
  for (auto& l : lines) {
    size_t trimmed = l.find_last_not_of(' ');
    int n = static_cast<int>(trimmed == std::string::npos ? 0 : trimmed + 1);
    int w = gdi::textWidth(font, l.c_str(), n);
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (width - w) / 2;
    else if (format & DT_RIGHT) x = rect->right - w;
    gdi::drawText(t, font, x, y, l.c_str(), n);
    y += tm.tmHeight;
  }
  gdi::endDraw(t);
  return height;
}

}  // namespace zevo::user

using namespace zevo::user;

BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  // Null repaints every top-level window in full; rect and erase are ignored.
  if (!window) {
    for (HWND h : topLevelWindows()) invalidate(h, nullptr, true);
    return TRUE;
  }
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  invalidate(window, rect, erase != FALSE);
  return TRUE;
}

// A partial validation leaves the region as it was, costing some extra painting but losing none.
BOOL WINAPI ValidateRect(HWND window, const RECT* rect) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  Window* w = find(window);
  if (!w) return FALSE;
  // A bounding rectangle can only shrink when the validated part covers whole sides.
  if (!rect || (rect->left <= w->update.left && rect->right >= w->update.right && rect->top <= w->update.top &&
                rect->bottom >= w->update.bottom)) {
    w->update = RECT{0, 0, 0, 0};
    w->erase = false;
  }
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND window, LPRECT rect, BOOL) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  Window* w = find(window);
  if (!w) return FALSE;
  if (rect) *rect = w->update;
  return !isEmpty(w->update);
}

// Paints now instead of waiting for the queue, parent before children, so the children's pixels
// end on top in the shared frame.
BOOL WINAPI UpdateWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  RECT r;
  if (GetUpdateRect(window, &r, FALSE) && IsWindowVisible(window)) SendMessageA(window, WM_PAINT, 0, 0);
  for (HWND child : childrenOf(window)) UpdateWindow(child);
  return TRUE;
}

HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  if (!paint) return nullptr;
  *paint = PAINTSTRUCT{};
  RECT update;
  bool erase;
  {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Window* w = find(window);
    if (!w) return nullptr;
    update = w->update;
    erase = w->erase;
    // Taken and cleared in one hold before any drawing, so an invalidation that arrives during the
    // paint is kept for the next one.
    w->update = RECT{0, 0, 0, 0};
    w->erase = false;
  }
  HDC dc = windowDc(window, &update);
  if (!dc) return nullptr;
  paint->hdc = dc;
  paint->rcPaint = update;
  paint->fErase = TRUE;
  // A non-zero reply means the background is done; fErase stays TRUE only if the program must
  // still erase. Sent without this function holding lock(), as it runs window code.
  if (erase && !isEmpty(update)) paint->fErase = SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  else paint->fErase = FALSE;
  return dc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (paint && paint->hdc) DeleteDC(paint->hdc);
  return TRUE;
}

HDC WINAPI GetDC(HWND window) {
  if (!window) return gdi::createScreenDc();
  return windowDc(window, nullptr);
}

int WINAPI ReleaseDC(HWND, HDC dc) { return DeleteDC(dc) ? 1 : 0; }

DWORD WINAPI GetSysColor(int index) { return sysColour(index); }

// The brushes are made once and shared by all callers; call_once covers threads that arrive
// together.
HBRUSH WINAPI GetSysColorBrush(int index) {
  static HBRUSH brushes[kSysColourCount] = {};
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < kSysColourCount; ++i) brushes[i] = gdi::createStockBrush(kSysColours[i]);
  });
  return index >= 0 && index < kSysColourCount ? brushes[index] : nullptr;
}

int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  COLORREF colour;
  if (!rect || !gdi::brushColour(brushOf(brush), colour)) return 0;
  gdi::Target t;
  if (!gdi::beginDraw(dc, t)) return 0;
  gdi::fillRect(t, *rect, gdi::toXrgb(colour));
  gdi::endDraw(t);
  return 1;
}

int WINAPI DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format) {
  return drawTextLines(dc, text, count, rect, format);
}
