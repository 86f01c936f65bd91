// Window classes, per instance, plus the layer's own classes for every instance.
#include <strings.h>

#include "platform/user/user_private.h"

namespace zevo::user {
namespace {

// Shared list behind every lookup here, used under lock(). Entries are only appended, never
// removed, because an atom is a position in it. It is never freed, so it stays usable while static
// objects are destroyed at exit.
std::vector<std::shared_ptr<WindowClass>>& classes() {
  static auto* list = new std::vector<std::shared_ptr<WindowClass>>();
  return *list;
}

// An integer id is not a pointer to text, so it must be turned away before strcasecmp reads it.
bool sameName(const WindowClass& c, LPCSTR name) {
  if (IS_INTRESOURCE(name)) return false;
  return strcasecmp(c.name.c_str(), name) == 0;
}

void addSystemClass(const char* name, WNDPROC proc, HBRUSH background, int extra) {
  auto c = std::make_shared<WindowClass>();
  c->name = name;
  c->system = true;
  c->info.lpfnWndProc = proc;
  c->info.hbrBackground = background;
  c->info.cbWndExtra = extra;
  c->info.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  c->info.lpszClassName = nullptr;
  classes().push_back(c);
}

}  // namespace

// The static's initialiser runs once, however many callers arrive. It fills the first five slots,
// so the first class a program registers gets atom 6.
void registerSystemClasses() {
  static bool done = [] {
    std::lock_guard<std::recursive_mutex> hold(lock());
    addSystemClass("STATIC", staticProc, nullptr, 0);
    addSystemClass("BUTTON", buttonProc, nullptr, 0);
    addSystemClass("#32770", dialogWindowProc, reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1), 32);
    addSystemClass("ZevoMenu", menuWindowProc, reinterpret_cast<HBRUSH>(COLOR_MENU + 1), 0);
    addSystemClass("ZevoMessageBox", messageBoxProc, reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1), 32);
    return true;
  }();
  (void)done;
}

std::shared_ptr<WindowClass> findClass(HINSTANCE instance, LPCSTR name) {
  registerSystemClasses();
  std::lock_guard<std::recursive_mutex> hold(lock());
  if (IS_INTRESOURCE(name)) {
    // An atom: the class list position plus one.
    size_t index = reinterpret_cast<uintptr_t>(name);
    // These two ids become names and go on to the searches below, so a program's own class of that
    // name is found first.
    if (index == 0x0082) name = "STATIC";
    else if (index == 0x0080) name = "BUTTON";
    else if (index >= 1 && index <= classes().size() && classes()[index - 1]->info.hInstance == instance)
      return classes()[index - 1];
    else
      return nullptr;
  }
  // The instance's own classes come before the system ones: a program that registers "button" gets
  // its own class, while other instances still get the layer's.
  for (auto& c : classes())
    if (!c->system && c->info.hInstance == instance && sameName(*c, name)) return c;
  for (auto& c : classes())
    if (c->system && sameName(*c, name)) return c;
  return nullptr;
}

}  // namespace zevo::user

using namespace zevo::user;

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || IS_INTRESOURCE(wc->lpszClassName) ||
      wc->cbWndExtra < 0 || wc->cbClsExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The system classes must hold their slots before a program's class is appended. Called ahead of
  // the lock, as in findClass, so both take the initialiser first and the lock second.
  registerSystemClasses();
  std::lock_guard<std::recursive_mutex> hold(lock());
  for (auto& c : classes())
    if (!c->system && c->info.hInstance == wc->hInstance && sameName(*c, wc->lpszClassName)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  auto c = std::make_shared<WindowClass>();
  c->info = *wc;
  c->name = wc->lpszClassName;
  c->info.lpszClassName = nullptr;  // the caller's string need not outlive the call
  c->info.lpszMenuName = nullptr;
  classes().push_back(c);
  // The size after appending equals the new position plus one, which findClass reverses with index
  // - 1.
  return static_cast<ATOM>(classes().size());
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE instance) {
  std::lock_guard<std::recursive_mutex> hold(lock());
  for (auto& c : classes())
    if (!c->system && c->info.hInstance == instance && sameName(*c, name)) {
      // The slot stays so that atoms keep their meaning; the class can no longer be found.
      c->name.clear();
      // findClass also compares the instance for atoms, so this value keeps the old atom from
      // matching an ordinary instance.
      c->info.hInstance = reinterpret_cast<HINSTANCE>(~uintptr_t{0});
      return TRUE;
    }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

BOOL WINAPI GetClassInfoA(HINSTANCE instance, LPCSTR name, LPWNDCLASSA out) {
  auto c = findClass(instance, name);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (out) {
    *out = c->info;
    // The stored pointer is null, so the caller gets back the name it passed in, which may be an
    // atom.
    out->lpszClassName = name;
  }
  return TRUE;
}
