# zevo_add_resources(<target> <file.rc> [INCLUDE_DIRS dir...] [DEPENDS file...])
# Compiles a resource script with zevo_rc and links the resources into the target, where
# FindResourceA, LoadStringA and the version functions find them. Files the script names
# (icons, cursors, bitmaps, data) are found beside the script, then in INCLUDE_DIRS. The
# script and everything it reads are tracked, so editing any of them recompiles it.
# On Windows the system's resource compiler does the same (cmake/ZevoResourcesWindows.cmake).
function(zevo_add_resources target rc)
  cmake_parse_arguments(ARG "" "" "INCLUDE_DIRS;DEPENDS" ${ARGN})
  get_filename_component(rc ${rc} ABSOLUTE)
  if(WIN32)
    zevo_add_resources_windows(${target} ${rc} INCLUDE_DIRS ${ARG_INCLUDE_DIRS} DEPENDS ${ARG_DEPENDS})
    return()
  endif()
  get_filename_component(name ${rc} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}_resources.cpp)
  set(include_flags "")
  foreach(dir IN LISTS ARG_INCLUDE_DIRS)
    get_filename_component(dir ${dir} ABSOLUTE)
    list(APPEND include_flags -I ${dir})
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND zevo_rc ${include_flags} ${rc} -o ${out} --depfile ${out}.d
    DEPENDS zevo_rc ${rc} ${ARG_DEPENDS}
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${name}.rc for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PRIVATE zevo_resource)
endfunction()
