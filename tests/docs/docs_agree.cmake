# The manual pages, the programs' --help texts and the README tell the same: every
# option a program's --help offers appears in its manual page and in the README, every
# option zevo's manual page and the README's zevo synopses name appears in its --help
# (its usage line holding every option of the manual page's synopsis), every
# ZEVO_* setting the programs read appears in zevo(1) and the README, and the versions
# shown by zvo --version, zevo --version and the manual pages are the one of the build.
#   cmake -DZVO=... -DZEVO=... -DMANDIR=... -DREADME=... -DSOURCE=... -DVERSION=... -P docs_agree.cmake
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
set(failures "")

function(output_of var)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

# The options a help text names: --word or -w after a space, bracket, bar or comma.
function(options_of text var)
  # Brackets would hold a CMake list together: they become spaces first.
  string(REPLACE "[" " " text " ${text}")
  string(REPLACE "]" " " text "${text}")
  string(REGEX MATCHALL "[ (|,]--?[a-z][a-z-]*" found "${text}")
  set(names "")
  foreach(item IN LISTS found)
    string(SUBSTRING "${item}" 1 -1 name)
    list(APPEND names "${name}")
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${var} "${names}" PARENT_SCOPE)
endfunction()

# In a manual page a dash is written \-.
function(check_documented program options page_file)
  file(READ "${page_file}" page)
  string(REPLACE "\\-" "-" page "${page}")
  string(REGEX REPLACE "\\\\f[BIRP]" " " page "${page}")
  file(READ "${README}" readme)
  set(found_failures "${failures}")
  foreach(option IN LISTS options)
    # The whole word: not a part of a longer option.
    set(word "(^|[^a-zA-Z_-])${option}([^a-zA-Z_-]|$)")
    if(NOT page MATCHES "${word}")
      string(APPEND found_failures "\n  ${page_file} does not mention ${option} (${program})")
    endif()
    if(NOT readme MATCHES "${word}")
      string(APPEND found_failures "\n  README.md does not mention ${option} (${program})")
    endif()
  endforeach()
  set(failures "${found_failures}" PARENT_SCOPE)
endfunction()

# Versions.
output_of(zvo_version ${ZVO} --version)
if(NOT zvo_version STREQUAL "zvo ${VERSION}\n")
  set(failures "${failures}\n  zvo --version printed '${zvo_version}', not 'zvo ${VERSION}'")
endif()
output_of(zevo_version ${ZEVO} --version)
if(NOT zevo_version MATCHES " ${VERSION}\n$")
  set(failures "${failures}\n  zevo --version printed '${zevo_version}', not version ${VERSION}")
endif()
foreach(page zevo.1 zevomail.1 zvo.1)
  file(STRINGS "${MANDIR}/${page}" title REGEX "^\\.TH ")
  if(NOT title MATCHES "\"zevo ${VERSION}\"")
    set(failures "${failures}\n  ${page} says '${title}', not version ${VERSION}")
  endif()
endforeach()

# zvo: its own options and every verb's.
output_of(help ${ZVO} --help)
options_of("${help}" options)
check_documented("zvo" "${options}" "${MANDIR}/zvo.1")
string(REGEX MATCHALL "\n  [a-z]+ " verb_lines "${help}")
foreach(line IN LISTS verb_lines)
  string(STRIP "${line}" verb)
  output_of(verb_help ${ZVO} ${verb} --help)
  options_of("${verb_help}" options)
  check_documented("zvo ${verb}" "${options}" "${MANDIR}/zvo.1")
endforeach()

# zevo: its options and the settings it reads.
output_of(help ${ZEVO} --help)
options_of("${help}" options)
check_documented("zevo" "${options}" "${MANDIR}/zevo.1")

# The other way round: what zevo's manual page and the README's synopses of zevo offer,
# its --help offers too, and its usage line names the manual page's synopsis.
file(READ "${MANDIR}/zevo.1" page)
string(REPLACE "\\-" "-" page "${page}")
string(REGEX REPLACE "\\\\f[BIRP]" "" page "${page}")
string(REGEX MATCH "\n\\.SH SYNOPSIS\n(.*)\n\\.SH DESCRIPTION" synopsis "${page}")
set(synopsis "${CMAKE_MATCH_1}")
string(REGEX MATCH "\n\\.SH OPTIONS\n(.*)\n\\.SH USING" page_options "${page}")
set(page_options "${CMAKE_MATCH_1}")
if(NOT synopsis OR NOT page_options)
  set(failures "${failures}\n  zevo.1 has no SYNOPSIS or OPTIONS section")
endif()
file(STRINGS "${README}" readme_synopses REGEX "^    zevo ")
string(REGEX MATCH "^[^\n]*" usage_line "${help}")
string(REPLACE "\n" " " page_options "${page_options}")
options_of("${synopsis} ${page_options} ${readme_synopses}" offered)
options_of("${help}" helped)
foreach(option IN LISTS offered)
  if(NOT option IN_LIST helped)
    set(failures "${failures}\n  zevo --help does not mention ${option} (zevo.1 or README.md offers it)")
  endif()
endforeach()
options_of("${synopsis}" synopsis_options)
options_of("${usage_line}" usage_options)
foreach(option IN LISTS synopsis_options)
  if(NOT option STREQUAL "--help" AND NOT option STREQUAL "--version" AND NOT option IN_LIST usage_options)
    set(failures "${failures}\n  zevo --help's usage line does not name ${option} ('${usage_line}')")
  endif()
endforeach()
file(GLOB_RECURSE program_sources ${SOURCE}/platform/*.cpp ${SOURCE}/viewer/*.cpp ${SOURCE}/display/*.cpp
     ${SOURCE}/render/*.cpp ${SOURCE}/launcher/*.cpp)
set(settings "")
foreach(source IN LISTS program_sources)
  file(STRINGS "${source}" lines REGEX "getenv\\(\"ZEVO_[A-Z_]+\"")
  string(REGEX MATCHALL "ZEVO_[A-Z_]+" found "${lines}")
  list(APPEND settings ${found})
endforeach()
list(REMOVE_DUPLICATES settings)
if(NOT settings)
  set(failures "${failures}\n  no ZEVO_* setting found in the sources")
endif()
check_documented("zevo" "${settings}" "${MANDIR}/zevo.1")

if(failures)
  message(FATAL_ERROR "The documentation disagrees with the programs:${failures}")
endif()
