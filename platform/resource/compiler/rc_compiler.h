// Our resource compiler: a resource script (.rc) to the entries of a resource archive.
//
// The subset: STRINGTABLE; ICON, CURSOR and BITMAP from .ico, .cur and .bmp files;
// DIALOG and DIALOGEX with STYLE, EXSTYLE, CAPTION, FONT, CLASS, MENU and the controls
// CONTROL, LTEXT, CTEXT, RTEXT, ICON, PUSHBUTTON, DEFPUSHBUTTON, GROUPBOX, EDITTEXT;
// VERSIONINFO; RCDATA and user-defined types from a file or inline data; LANGUAGE;
// numeric and named ids; the preprocessor of script_reader.h. File names are found
// beside the script, then in the include directories. Each resource gets the layout the
// system uses for its type, so the same script also compiles with the system's tools.
#pragma once

#include <string>
#include <vector>

#include "platform/resource/archive_format.h"
#include "platform/resource/compiler/script_reader.h"

namespace zevo::rc {

struct CompileResult {
  std::vector<resources::ResourceEntry> entries;
  std::vector<std::string> dependencies;  // the script, its headers and the files it names
};

// Throws CompileError ("file:line: message") for a faulty script or file.
CompileResult compileScript(const std::string& path, const ReaderOptions& options);

// C++ source that links `archive` into a program and registers it at start-up.
std::string generateSource(const std::vector<uint8_t>& archive, const std::string& origin);

}  // namespace zevo::rc
