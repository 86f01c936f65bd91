// The About box: the product name, version and copyright from the program file's
// version block, in a message box owned by the viewer's window.
#pragma once

#include <string>

#include "foundation/result_codes.h"
#include "platform/win32.h"

namespace zevo {

// The values the About box shows, from the program file's version block.
struct VersionStrings {
  std::string productName = "ZEVO Viewer";
  std::string productVersion = "1.0";
  std::string legalCopyright = "Copyright (C) 2026 the ZEVO team";
};
// Reads ProductName, ProductVersion and LegalCopyright of `instance`'s program file;
// missing values keep their defaults. E_UNEXPECTED without a file name, E_FAIL without
// a version block.
HResult readVersionStrings(HINSTANCE instance, VersionStrings& out);
// "ZEVO Viewer v1.003 - Copyright ..."
std::string aboutText(const VersionStrings& strings);
// Shows the About box owned by `owner`; the version block's error when it cannot be read.
HResult showAboutBox(HWND owner, HINSTANCE instance);

}  // namespace zevo
