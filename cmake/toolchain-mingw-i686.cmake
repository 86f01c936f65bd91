# Cross-build for 32-bit Windows with Debian's mingw-w64 (i686, POSIX thread model, so
# std::thread and std::mutex exist). Every program is linked statically and imports only
# system DLLs.
#
# Third-party libraries built for this target (libjpeg, zlib, libpng, GoogleTest) are
# looked up in ZEVO_MINGW_PREFIX, which scripts/windows/setup fills; it defaults to the
# cache that script uses.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(_zevo_triplet i686-w64-mingw32)
set(CMAKE_C_COMPILER ${_zevo_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_zevo_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_zevo_triplet}-windres)
set(CMAKE_AR ${_zevo_triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_zevo_triplet}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT ZEVO_MINGW_PREFIX)
  if(DEFINED ENV{ZEVO_MINGW_PREFIX})
    set(ZEVO_MINGW_PREFIX $ENV{ZEVO_MINGW_PREFIX})
  elseif(DEFINED ENV{ZEVO_MINGW_CACHE})
    set(ZEVO_MINGW_PREFIX $ENV{ZEVO_MINGW_CACHE}/prefix)
  else()
    set(ZEVO_MINGW_PREFIX /var/cache/zevo-mingw/prefix)
  endif()
endif()
set(ZEVO_MINGW_PREFIX ${ZEVO_MINGW_PREFIX} CACHE PATH "Libraries built for the Windows target")
# Try-compile projects see the toolchain file again; hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZEVO_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_zevo_triplet} ${ZEVO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Floating point in SSE registers, as on x86-64, rather than in the x87 unit, whose
# wider intermediates round differently: both builds then compute the same float
# results (the renderer's mesh and boundary decisions depend on them to the last bit).
# This needs a processor with SSE2, which every processor that runs a current 32- or
# 64-bit Windows has.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# Static C and C++ runtimes (and winpthread): the .exe files need no mingw DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine on the build machine (ctest, gtest discovery).
get_filename_component(_zevo_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_zevo_root}/scripts/windows/wine-run)
