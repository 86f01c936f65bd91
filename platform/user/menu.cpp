// The system menu: Close plus the items the program appended, shown on Alt+Space as a
// small modal menu window of the layer; choosing an item posts WM_SYSCOMMAND.
#include <algorithm>
#include <atomic>

#include "platform/user/user_private.h"

namespace zevo::user {
namespace {

constexpr int kItemHeight = 18;
constexpr int kSeparatorHeight = 8;
constexpr int kMargin = 2;

// The state of an open menu window, in its GWLP_USERDATA.
struct OpenMenu {
  // Points into the owner window's systemMenu, which owns it.
  Menu* menu = nullptr;
  HWND owner = nullptr;
  // Index of the lit item, or -1 before the first one has been picked.
  int highlight = 0;
  bool done = false;
  UINT_PTR chosen = 0;
  // Tells a choice from a plain dismissal, since both set done and the id alone could not show the
  // difference.
  bool haveChoice = false;
};

// A handle is the address of a Menu, but it is only compared with the menus of existing windows
// and not dereferenced, so an unknown one gives null. Callers that use the result under lock()
// take the lock around both steps.
Menu* findMenu(HMENU handle) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  for (HWND h : topLevelWindows()) {
    Window* w = find(h);
    if (w && w->systemMenu && reinterpret_cast<HMENU>(w->systemMenu.get()) == handle) return w->systemMenu.get();
  }
  return nullptr;
}

bool selectable(const Menu::Item& item) { return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

// Sums the heights above the item. For a text item, a separator and a text item, index 2 starts at
// 2 + 18 + 8 = 28; an index equal to the item count gives the end of the list, from which
// openSystemMenu gets the height.
int itemTop(const Menu& menu, size_t index) {
  int y = kMargin;
  for (size_t i = 0; i < index && i < menu.items.size(); ++i)
    y += (menu.items[i].flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
  return y;
}

int itemAt(const Menu& menu, int y) {
  for (size_t i = 0; i < menu.items.size(); ++i) {
    int top = itemTop(menu, i), h = (menu.items[i].flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
    if (y >= top && y < top + h) return static_cast<int>(i);
  }
  // The margins and anything outside the list belong to no item; choose and the mouse handler both
  // ignore -1.
  return -1;
}

// The menu window open now, and the window it belongs to (one menu at a time).
std::atomic<HWND> openMenuWindow{nullptr};
std::atomic<HWND> openMenuOwner{nullptr};

// Null until WM_NCCREATE has stored the pointer, so the window procedure checks it before use.
OpenMenu* stateOf(HWND window) { return reinterpret_cast<OpenMenu*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

// Only records the choice and ends the modal loop; openSystemMenu posts the command later.
// Separators, greyed items and indexes out of range leave the menu open.
void choose(HWND window, OpenMenu* m, int index) {
  if (index < 0 || index >= static_cast<int>(m->menu->items.size()) || !selectable(m->menu->items[index])) return;
  m->chosen = m->menu->items[index].id;
  m->haveChoice = true;
  m->done = true;
  (void)window;
}

void move(HWND window, OpenMenu* m, int step) {
  const int n = static_cast<int>(m->menu->items.size());
  for (int i = 1; i <= n; ++i) {
    // The second + n brings a negative remainder back into range. With 3 items, going up from 0
    // gives -1 and then 2; going down from the initial -1 gives 0. After n steps each item has
    // been tried, so a menu with nothing selectable keeps its highlight and the loop ends.
    int k = ((m->highlight + step * i) % n + n) % n;
    if (selectable(m->menu->items[k])) {
      m->highlight = k;
      break;
    }
  }
  InvalidateRect(window, nullptr, TRUE);
}

// Gives the letter upper-cased, "&Close" yielding 'C', because the virtual-key codes of letters
// are the capital ASCII letters it is compared with.
char mnemonic(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '&' && text[i + 1] != '&') return static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
  return 0;
}

}  // namespace

LRESULT CALLBACK menuWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  OpenMenu* m = stateOf(window);
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      // The creation parameter is the OpenMenu on openSystemMenu's stack; it stays valid because
      // that function does not return before the window is gone.
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if (dc && m) {
        RECT c;
        GetClientRect(window, &c);
        SetBkMode(dc, TRANSPARENT);
        for (size_t i = 0; i < m->menu->items.size(); ++i) {
          const Menu::Item& item = m->menu->items[i];
          int top = itemTop(*m->menu, i);
          if (item.flags & MF_SEPARATOR) {
            // A line one pixel high in the middle of the separator: with a height of 8 it covers
            // top + 3 up to top + 4.
            RECT line{2, top + kSeparatorHeight / 2 - 1, c.right - 2, top + kSeparatorHeight / 2};
            FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
            continue;
          }
          RECT r{1, top, c.right - 1, top + kItemHeight};
          const bool lit = static_cast<int>(i) == m->highlight;
          // Each item fills its own background, so moving the highlight also wipes the old one
          // when the window is repainted.
          FillRect(dc, &r, GetSysColorBrush(lit ? COLOR_HIGHLIGHT : COLOR_MENU));
          SetTextColor(dc, GetSysColor((item.flags & MF_GRAYED) ? COLOR_GRAYTEXT
                                       : lit                    ? COLOR_HIGHLIGHTTEXT
                                                                : COLOR_MENUTEXT));
          RECT text{16, top, c.right - 8, top + kItemHeight};
          DrawTextA(dc, item.text.c_str(), -1, &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        }
        // The border is drawn inside: the native window is the client area only, and
        // without an edge the menu runs into a picture of the same grey.
        const HBRUSH edge = GetSysColorBrush(COLOR_BTNSHADOW);
        const RECT sides[4] = {{0, 0, c.right, 1}, {0, c.bottom - 1, c.right, c.bottom}, {0, 0, 1, c.bottom},
                               {c.right - 1, 0, c.right, c.bottom}};
        for (const RECT& side : sides) FillRect(dc, &side, edge);
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (m) {
        int i = itemAt(*m->menu, GET_Y_LPARAM(lParam));
        // Repaints only when the highlight really changes; over a separator or a disabled item the
        // last one stays lit.
        if (i >= 0 && i != m->highlight && selectable(m->menu->items[i])) {
          m->highlight = i;
          InvalidateRect(window, nullptr, TRUE);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      // The choice is made on release, by height alone. A release above or below the items gives
      // -1 and is ignored.
      if (m) choose(window, m, itemAt(*m->menu, GET_Y_LPARAM(lParam)));
      return 0;
    case WM_CANCELMODE:
      // Posted by cancelOpenMenu. Setting done without haveChoice closes the menu with no command.
      if (m) m->done = true;
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (!m) return 0;
      if (wParam == VK_ESCAPE || wParam == VK_MENU) m->done = true;
      else if (wParam == VK_UP) move(window, m, -1);
      else if (wParam == VK_DOWN) move(window, m, 1);
      else if (wParam == VK_RETURN) choose(window, m, m->highlight);
      else
        for (size_t i = 0; i < m->menu->items.size(); ++i)
          if (mnemonic(m->menu->items[i].text) == static_cast<char>(wParam)) choose(window, m, static_cast<int>(i));
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// Runs the menu to its end and returns only then. A window without WS_SYSMENU gets a null handle,
// for which no menu is found.
void openSystemMenu(HWND owner) {
  HMENU handle = GetSystemMenu(owner, FALSE);
  Menu* menu = findMenu(handle);
  if (!menu || menu->items.empty()) return;
  OpenMenu state;
  state.menu = menu;
  state.owner = owner;
  state.highlight = -1;
  int width = 80;
  HFONT font = gdi::defaultGuiFont();
  // The extra 32 pixels hold the 16 to the left of the text, the 8 to its right and 8 spare: a
  // text of 100 makes the menu 132 wide, while short ones get at least 80.
  for (auto& item : menu->items) width = std::max(width, gdi::textWidth(font, item.text.c_str(), -1) + 32);
  const int height = itemTop(*menu, menu->items.size()) + kMargin;
  POINT at{0, 0};
  ClientToScreen(owner, &at);
  RECT r{at.x, at.y, at.x + width, at.y + height};
  // CreateWindowExA takes the outer rectangle, so the wanted client area is enlarged by the frame
  // first.
  AdjustWindowRectEx(&r, WS_POPUP | WS_BORDER, FALSE, 0);
  HWND window = CreateWindowExA(0, "ZevoMenu", "", WS_POPUP | WS_BORDER, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, owner, nullptr, nullptr, &state);
  if (!window) return;
  // Starts from -1, so the first selectable item is lit before the window is shown.
  move(window, &state, 1);
  // The owner is stored before the menu window, so whoever sees a menu in cancelOpenMenu also
  // finds its owner; they are cleared the other way round.
  openMenuOwner = owner;
  openMenuWindow = window;
  EnableWindow(owner, FALSE);
  ShowWindow(window, SW_SHOW);
  SetFocus(window);
  modalLoop([&] { return state.done || !IsWindow(window); });
  openMenuWindow = nullptr;
  openMenuOwner = nullptr;
  // The owner is enabled before the menu window is destroyed, so there is an enabled window to
  // take over.
  EnableWindow(owner, TRUE);
  if (IsWindow(window)) DestroyWindow(window);
  SetFocus(owner);
  // Posted last, so the owner handles the command after the menu is gone and it has the focus
  // again.
  if (state.haveChoice) PostMessageA(owner, WM_SYSCOMMAND, state.chosen, 0);
}

void cancelOpenMenu(HWND clicked) {
  const HWND menu = openMenuWindow.load();
  // Acts only for a press in the window tree that owns the menu. The message is posted, so the
  // menu closes from its own loop and not inside this call.
  if (menu && clicked != menu && topLevelOf(clicked) == openMenuOwner.load()) PostMessageA(menu, WM_CANCELMODE, 0, 0);
}

}  // namespace zevo::user

using namespace zevo::user;

HMENU WINAPI GetSystemMenu(HWND window, BOOL revert) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  Window* w = find(window);
  if (!w || !(w->style & WS_SYSMENU)) return nullptr;
  // The menu is made on first request. Reverting builds a new one, which drops appended items and
  // makes the earlier handle unknown to findMenu; as on Win32 it returns null, and the next call
  // gives the new handle.
  if (revert || !w->systemMenu) {
    w->systemMenu = std::make_unique<Menu>();
    w->systemMenu->owner = window;
    w->systemMenu->items.push_back(Menu::Item{MF_STRING, SC_CLOSE, "&Close"});
    if (revert) return nullptr;
  }
  return reinterpret_cast<HMENU>(w->systemMenu.get());
}

BOOL WINAPI AppendMenuA(HMENU handle, UINT flags, UINT_PTR id, LPCSTR text) {
  // Held across the lookup and the append, so the menu cannot be replaced in between; findMenu
  // takes the same recursive lock again.
  std::lock_guard<std::recursive_mutex> hold(lock());
  Menu* menu = findMenu(handle);
  if (!menu || (flags & MF_POPUP)) {
    SetLastError(1401);  // ERROR_INVALID_MENU_HANDLE
    return FALSE;
  }
  Menu::Item item{flags, id, ""};
  if (!(flags & MF_SEPARATOR)) {
    if (!text) return FALSE;
    item.text = text;
  }
  menu->items.push_back(item);
  return TRUE;
}

int WINAPI GetMenuItemCount(HMENU handle) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  Menu* menu = findMenu(handle);
  return menu ? static_cast<int>(menu->items.size()) : -1;
}
