#include "viewer/window_notice.h"

#include <vector>

namespace zevo {

namespace {

// Space between the panel's edge and the text, and between the panel and the window.
constexpr int kPanelPadding = 6;
constexpr int kWindowMargin = 8;

}  // namespace

void WindowNotice::show(HWND window, const std::string& text) {
  const std::string shown = text.empty() ? text : ansiFromUtf8(text.c_str());
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (text_ == shown) return;
    text_ = shown;
  }
  // Erased first: a notice that goes away leaves no trace on an empty window.
  if (window != nullptr) InvalidateRect(window, nullptr, TRUE);
}

std::string WindowNotice::text() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return text_;
}

void WindowNotice::draw(HDC dc, const RECT& client) const {
  const std::string line = text();
  if (line.empty() || dc == nullptr) return;
  const HGDIOBJ previousFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  // Measured within the client area less a margin; a line wider than that wraps.
  const UINT format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
  RECT text{client.left + kWindowMargin + kPanelPadding, 0, client.right - kWindowMargin - kPanelPadding, 0};
  if (text.right <= text.left) text.right = text.left + 1;
  DrawTextA(dc, line.c_str(), -1, &text, format | DT_CALCRECT);
  const int width = text.right - text.left;
  const int height = text.bottom - text.top;
  text.left = client.left + (client.right - client.left - width) / 2;
  text.right = text.left + width;
  text.top = client.top + (client.bottom - client.top - height) / 2;
  text.bottom = text.top + height;
  RECT panel{text.left - kPanelPadding, text.top - kPanelPadding, text.right + kPanelPadding,
             text.bottom + kPanelPadding};
  FillRect(dc, &panel, GetSysColorBrush(COLOR_3DFACE));  // the dialogs' grey
  const int previousMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF previousColour = SetTextColor(dc, RGB(0, 0, 0));
  DrawTextA(dc, line.c_str(), -1, &text, format);
  SetTextColor(dc, previousColour);
  SetBkMode(dc, previousMode);
  SelectObject(dc, previousFont);
}

}  // namespace zevo
