# Settings of the 32-bit Windows build (included by the top-level CMakeLists.txt when
# WIN32): the programs' kinds, resources through windres.

# windres compiles the programs' .rc scripts (see cmake/ZevoResourcesWindows.cmake).
enable_language(RC)
include(${CMAKE_CURRENT_LIST_DIR}/ZevoResourcesWindows.cmake)

# The parts of our platform layer that go beyond Win32 and need no system call, which
# the Windows programs use too: the SZDD compressor (zvo lz, zvo pack). Expansion is the
# system's own (lz32.dll), so zevo_lz here is our compressor with the system's LZ API.
set(_zevo_lz_codec ${PROJECT_SOURCE_DIR}/platform/lz/szdd.cpp ${PROJECT_SOURCE_DIR}/platform/lz/szdd_compressor.cpp)
if(EXISTS ${PROJECT_SOURCE_DIR}/platform/lz/szdd_compressor.cpp)
  add_library(zevo_lz STATIC ${_zevo_lz_codec})
  target_link_libraries(zevo_lz PUBLIC zevo_options lz32)
endif()

# Runs after every folder has been added (deferred to the end of the top level): the viewer and the launcher are GUI
# programs (no console window; -mwindows), zvo and the tests are console programs.
function(zevo_windows_finish)
  foreach(program zevo zevomail)
    if(TARGET ${program})
      set_target_properties(${program} PROPERTIES WIN32_EXECUTABLE ON)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zevo_windows_finish)
