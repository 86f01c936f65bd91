// The help box: two illustrations and their texts from the string table, in a modal
// dialog centred on the viewer's window, with a button to the About box.
#pragma once

#include "platform/win32.h"
#include "viewer/resource_ids.h"

namespace zevo {

// Resource identifiers of the help box (zevo.rc uses the same, from resource_ids.h).
inline constexpr UINT kHelpMouseStringIds[2] = {IDS_ZEVO_HELP_MOUSE_1, IDS_ZEVO_HELP_MOUSE_2};
inline constexpr UINT kHelpKeysStringIds[2] = {IDS_ZEVO_HELP_KEYS_1, IDS_ZEVO_HELP_KEYS_2};
inline constexpr int kHelpDialogId = IDD_ZEVO_HELP;
inline constexpr int kHelpMouseTextId = IDC_ZEVO_HELP_MOUSE_TEXT;
inline constexpr int kHelpKeysTextId = IDC_ZEVO_HELP_KEYS_TEXT;
inline constexpr int kHelpAboutButtonId = IDC_ZEVO_HELP_ABOUT;

// The help dialog's procedure: centred on its owner (the LPARAM of WM_INITDIALOG, or the
// parent), texts from the string table, closed by any mouse-button release over it, by
// OK (Enter) and by Escape or its close box; the About button shows the About box.
INT_PTR CALLBACK helpDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Shows help dialog 149 modally, owned by `owner`; DialogBoxParam's result.
INT_PTR showHelpBox(HWND owner, HINSTANCE instance);

}  // namespace zevo
