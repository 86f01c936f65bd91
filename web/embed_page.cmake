# Builds the page template that zvo pack fills: the style and the script inlined, the
# script made of the modules in web/src joined in dependency order (their import lines
# dropped, "export" removed) and the shaders as string constants. Writes a C++ header
# with the template and the SHA-256 of the inline script and style (for the page's
# Content-Security-Policy).
#   cmake -DWEB_SOURCE=<web/src> -DOUTPUT=<header> -P embed_page.cmake
set(modules geometry.js navigation.js renderer.js main.js)

function(js_string_literal out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

file(READ ${WEB_SOURCE}/warp.vert vertex)
file(READ ${WEB_SOURCE}/warp.frag fragment)
js_string_literal(vertex "${vertex}")
js_string_literal(fragment "${fragment}")
set(script "(() => {\n'use strict';\nconst warpVertexShader = ${vertex};\nconst warpFragmentShader = ${fragment};\n")
foreach(module IN LISTS modules)
  file(READ ${WEB_SOURCE}/${module} text)
  string(REGEX REPLACE "\nimport [^\n]*" "" text "\n${text}")
  string(REPLACE "\nexport " "\n" text "${text}")
  string(APPEND script "${text}")
endforeach()
string(APPEND script "})();\n")

file(READ ${WEB_SOURCE}/style.css style)
file(READ ${WEB_SOURCE}/page.html page)
foreach(part script style)
  string(TOLOWER "${${part}}" lower)
  string(FIND "${lower}" "</" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "web/src: the inline ${part} must not contain \"</\"")
  endif()
  string(REGEX MATCH "[^\t\n -~]" foreign "${${part}}")
  if(foreign)
    message(FATAL_ERROR "web/src: the inline ${part} must be plain ASCII")
  endif()
endforeach()
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
string(SHA256 script_hash "${script}")
string(SHA256 style_hash "${style}")

set(header "// Made by web/embed_page.cmake from web/src; do not edit.
#pragma once

namespace zvo::web {

// The page with @CSP@, @TITLE@, @PARAMETERS@ and @PICTURE@ still to fill.
inline constexpr char kPageTemplate[] = R\"zvo_page(${page})zvo_page\";
inline constexpr char kScriptSha256[] = \"${script_hash}\";
inline constexpr char kStyleSha256[] = \"${style_hash}\";

}  // namespace zvo::web
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
  if(previous STREQUAL header)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${header}")
