/*
 * Runs a modal dialog whose window procedure does the work: on creation it centres itself on its
 * owner and fills two text controls from the string table, then waits for a message that ends it.
 * The owner travels through the dialog's creation parameter, and the module that holds the strings
 * is read back from the dialog window.
 */
#include "viewer/help_box.h"

#include "viewer/about_box.h"

namespace zevo {

namespace {

// Room for the two strings of one text.
constexpr int kHelpTextLength = 512;

// Sets the text of `control` to the two strings one after the other; false when a
// string does not load (the control keeps its text).
bool setHelpText(HWND dialog, int control, const UINT (&ids)[2]) {
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
  char text[kHelpTextLength] = {};
  const int first = LoadStringA(instance, ids[0], text, kHelpTextLength);
  if (first <= 0) return false;
  // The second string goes where the first ended, over its terminating zero, as LoadStringA's
  // count leaves that zero out. After 200 characters, 312 of the 512 remain for it.
  if (LoadStringA(instance, ids[1], text + first, kHelpTextLength - first) <= 0) return false;
  SetDlgItemTextA(dialog, control, text);
  return true;
}

// Places `dialog` at the centre of `owner`.
void centreOn(HWND dialog, HWND owner) {
  RECT ownerRect{};
  RECT dialogRect{};
  if (owner == nullptr || !GetWindowRect(owner, &ownerRect) || !GetWindowRect(dialog, &dialogRect)) return;
  const int width = dialogRect.right - dialogRect.left;
  const int height = dialogRect.bottom - dialogRect.top;
  // Half the difference in width goes on either side: an owner from 100 to 900 and a dialog 300
  // wide give 100 + (800 - 300) / 2 = 350.
  const int x = ownerRect.left + ((ownerRect.right - ownerRect.left) - width) / 2;
  const int y = ownerRect.top + ((ownerRect.bottom - ownerRect.top) - height) / 2;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace

INT_PTR CALLBACK helpDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const HWND owner = reinterpret_cast<HWND>(lParam);
      centreOn(dialog, owner != nullptr ? owner : GetParent(dialog));
      // The keys' text is set only when both mouse strings loaded.
      if (setHelpText(dialog, kHelpMouseTextId, kHelpMouseStringIds)) {
        setHelpText(dialog, kHelpKeysTextId, kHelpKeysStringIds);
      }
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      EndDialog(dialog, 0);
      return 1;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kHelpAboutButtonId:
          showAboutBox(dialog, reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)));
          return 1;
        case IDOK:
        case IDCANCEL:
          EndDialog(dialog, LOWORD(wParam));
          return 1;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

INT_PTR showHelpBox(HWND owner, HINSTANCE instance) {
  return DialogBoxParamA(instance, MAKEINTRESOURCEA(kHelpDialogId), owner, &helpDialogProc,
                         reinterpret_cast<LPARAM>(owner));
}

}  // namespace zevo
