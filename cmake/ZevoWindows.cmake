# Settings of the 32-bit Windows build (included by the top-level CMakeLists.txt when
# WIN32): the programs' kinds, resources through windres.

# windres compiles the programs' .rc scripts (see cmake/ZevoResourcesWindows.cmake).
enable_language(RC)
include(${CMAKE_CURRENT_LIST_DIR}/ZevoResourcesWindows.cmake)

# Runs after every folder has been added (deferred to the end of the top level): the viewer and the launcher are GUI
# programs (no console window; -mwindows), zvo and the tests are console programs.
function(zevo_windows_finish)
  set_target_properties(zevo zevomail PROPERTIES WIN32_EXECUTABLE ON)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zevo_windows_finish)
