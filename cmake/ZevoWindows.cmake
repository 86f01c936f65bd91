# Settings of the 32-bit Windows build (included by the top-level CMakeLists.txt when
# WIN32): the programs' kinds, resources through windres.

# windres compiles the programs' .rc scripts (see cmake/ZevoResourcesWindows.cmake).
enable_language(RC)
include(${CMAKE_CURRENT_LIST_DIR}/ZevoResourcesWindows.cmake)

# The oldest Windows the programs start on: Vista (6.0). The static thread library of the
# toolchain imports GetTickCount64, which older systems lack, so the PE headers' operating
# system and subsystem versions say 6.0 rather than the linker's default 4.0, and a system
# too old refuses the program at once instead of failing on a missing import.
set(ZEVO_WINDOWS_OLDEST_MAJOR 6)
set(ZEVO_WINDOWS_OLDEST_MINOR 0)
add_link_options(
  -Wl,--major-os-version,${ZEVO_WINDOWS_OLDEST_MAJOR},--minor-os-version,${ZEVO_WINDOWS_OLDEST_MINOR}
  -Wl,--major-subsystem-version,${ZEVO_WINDOWS_OLDEST_MAJOR},--minor-subsystem-version,${ZEVO_WINDOWS_OLDEST_MINOR})

# Runs after every folder has been added (deferred to the end of the top level): the viewer and the launcher are GUI
# programs (no console window; -mwindows), zvo and the tests are console programs.
function(zevo_windows_finish)
  set_target_properties(zevo zevomail PROPERTIES WIN32_EXECUTABLE ON)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zevo_windows_finish)
