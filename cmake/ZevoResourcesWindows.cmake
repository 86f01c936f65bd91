# zevo_add_resources_windows(target rc [INCLUDE_DIRS dir...] [DEPENDS file...]): compiles
# a program's .rc script with windres and links the result into the program as real PE
# resources. Files the script names (icons, cursors, bitmaps, data) are found beside the
# script, then in INCLUDE_DIRS, as on Linux. Those files, and DEPENDS, recompile the
# script when they change.
function(zevo_add_resources_windows target rc)
  cmake_parse_arguments(ARG "" "" "INCLUDE_DIRS;DEPENDS" ${ARGN})
  get_filename_component(rc ${rc} ABSOLUTE)
  get_filename_component(rc_dir ${rc} DIRECTORY)
  set(options --include-dir=${rc_dir} --codepage=65001)
  set(search ${rc_dir})
  foreach(dir IN LISTS ARG_INCLUDE_DIRS)
    get_filename_component(dir ${dir} ABSOLUTE)
    list(APPEND options --include-dir=${dir})
    list(APPEND search ${dir})
  endforeach()
  # windres reports no dependencies: take the quoted file names of the script.
  set(depends ${ARG_DEPENDS})
  file(STRINGS ${rc} quoted REGEX "\"[^\"]+\\.[A-Za-z0-9]+\"")
  foreach(line IN LISTS quoted)
    string(REGEX MATCHALL "\"[^\"]+\\.[A-Za-z0-9]+\"" names "${line}")
    foreach(name IN LISTS names)
      string(REPLACE "\"" "" name "${name}")
      foreach(dir IN LISTS search)
        if(EXISTS ${dir}/${name} AND NOT IS_DIRECTORY ${dir}/${name})
          list(APPEND depends ${dir}/${name})
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
  set_source_files_properties(${rc} PROPERTIES LANGUAGE RC COMPILE_OPTIONS "${options}"
    OBJECT_DEPENDS "${depends}")
  set_property(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rc})
  target_sources(${target} PRIVATE ${rc})
endfunction()
