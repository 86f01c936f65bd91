# Builds the page template that zvo pack fills: the style and the script inlined, the
# script made of the modules in web/src joined in dependency order (their import lines
# dropped, "export" removed, after checking that every import names a module joined
# before it and a name that module exports, so the joined script means what the
# modules say; lines that are only a comment and indentation left out), and the shaders (.glsl) as the text of non-script elements that the
# script reads. Writes a C++ header with the template as pieces, each followed by the
# field zvo pack fills there: the fields are found in page.html alone, before anything
# is inlined, so no script, style or shader text is ever taken for one. Also the
# SHA-256 of the inline script and style (for the page's Content-Security-Policy).
#   cmake -DWEB_SOURCE=<web/src> -DOUTPUT=<header> -P embed_page.cmake
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)
set(modules geometry.js tiles.js visible_part.js picture_source.js orientation.js controls.js navigation.js renderer.js tour.js main.js)
# The fields zvo pack fills, in the order page.html has them, each once.
set(fields CSP TITLE PICTURE SCENES PARAMETERS)

# The names module `file` exports.
function(exported_names out file)
  file(READ ${WEB_SOURCE}/${file} text)
  string(REGEX MATCHALL "\nexport (const|function|class|async function) [A-Za-z_][A-Za-z0-9_]*" found "\n${text}")
  set(names "")
  foreach(declaration IN LISTS found)
    string(REGEX REPLACE ".* " "" name "${declaration}")
    list(APPEND names ${name})
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

set(joined "")
set(script "(() => {\n'use strict';\n")
foreach(module IN LISTS modules)
  file(READ ${WEB_SOURCE}/${module} text)
  # (Without the ending ";", which would split the list.)
  string(REGEX MATCHALL "\nimport [^\n;]*" imports "\n${text}")
  foreach(line IN LISTS imports)
    if(NOT line MATCHES "^\nimport { ([A-Za-z0-9_, ]+) } from '\\./([a-z_]+\\.js)'$")
      message(FATAL_ERROR "web/src/${module}: an import the page's build does not join: ${line}")
    endif()
    set(from ${CMAKE_MATCH_2})
    string(REPLACE ", " ";" names "${CMAKE_MATCH_1}")
    if(NOT from IN_LIST joined)
      message(FATAL_ERROR "web/src/${module} imports ${from}, which is not joined before it")
    endif()
    exported_names(exports ${from})
    foreach(name IN LISTS names)
      if(NOT name IN_LIST exports)
        message(FATAL_ERROR "web/src/${module} imports ${name}, which ${from} does not export")
      endif()
    endforeach()
  endforeach()
  string(REGEX REPLACE "\nimport [^\n]*" "" text "\n${text}")
  # Lines that are only a comment, and indentation, are for the source's readers, not
  # the page's size (no string in the modules spans lines).
  string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
  string(REPLACE "\nexport " "\n" text "${text}")
  if(text MATCHES "\n(import|export)[ {]")
    message(FATAL_ERROR "web/src/${module}: an import or export the page's build does not join")
  endif()
  string(APPEND script "${text}")
  list(APPEND joined ${module})
endforeach()
string(APPEND script "})();\n")

file(READ ${WEB_SOURCE}/style.css style)
file(READ ${WEB_SOURCE}/warp.vert.glsl vertex)
file(READ ${WEB_SOURCE}/warp.frag.glsl fragment)
file(READ ${WEB_SOURCE}/page.html page)
foreach(part script style vertex fragment)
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

# page.html cut at its fields; then each piece gets the inlined parts.
# (Pieces are kept in variables of their own: CMake lists would split them at ";".)
set(rest "${page}")
set(count 0)
foreach(field IN LISTS fields)
  string(FIND "${rest}" "@${field}@" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "web/src/page.html: @${field}@ missing or out of order (${fields})")
  endif()
  string(SUBSTRING "${rest}" 0 ${at} before)
  string(LENGTH "@${field}@" marker)
  math(EXPR after "${at} + ${marker}")
  string(SUBSTRING "${rest}" ${after} -1 rest)
  set(piece_${count} "${before}")
  math(EXPR count "${count} + 1")
endforeach()
foreach(field IN LISTS fields)
  string(FIND "${rest}" "@${field}@" again)
  if(NOT again EQUAL -1)
    message(FATAL_ERROR "web/src/page.html: @${field}@ more than once")
  endif()
endforeach()

set(body "")
set(index 0)
foreach(field IN LISTS fields ITEMS END)
  if(field STREQUAL "END")
    set(text "${rest}")
  else()
    set(text "${piece_${index}}")
    math(EXPR index "${index} + 1")
  endif()
  string(REPLACE "@STYLE@" "${style}" text "${text}")
  string(REPLACE "@SCRIPT@" "${script}" text "${text}")
  string(REPLACE "@WARP_VERTEX@" "${vertex}" text "${text}")
  string(REPLACE "@WARP_FRAGMENT@" "${fragment}" text "${text}")
  string(TOLOWER "${field}" name)
  string(SUBSTRING "${name}" 0 1 first)
  string(TOUPPER "${first}" first)
  string(SUBSTRING "${name}" 1 -1 others)
  string(APPEND body "    {R\"zvo_page(${text})zvo_page\", PageField::${first}${others}},\n")
endforeach()
string(SHA256 script_hash "${script}")
string(SHA256 style_hash "${style}")

set(header "// Made by web/embed_page.cmake from web/src; do not edit.
#pragma once

namespace zvo::web {

// What zvo pack writes after a piece of the page.
enum class PageField { Csp, Title, Picture, Scenes, Parameters, End };

struct PagePiece {
  const char* text;
  PageField field;
};

// The page: each piece's text, then its field's value.
inline constexpr PagePiece kPagePieces[] = {
${body}};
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
