# The anchor both renderer benchmarks measure against: a plain gather through a table
# of source offsets, built at -O3 as such a loop would be on its own.
add_library(zevo_table_gather STATIC ${CMAKE_CURRENT_LIST_DIR}/table_gather.cpp)
target_link_libraries(zevo_table_gather PUBLIC zevo_render zevo_options)
target_compile_options(zevo_table_gather PRIVATE -O3)

# The picture, renderer, projection and timing loop both renderer benchmarks set up.
add_library(zevo_render_setup STATIC ${CMAKE_CURRENT_LIST_DIR}/render_setup.cpp)
target_link_libraries(zevo_render_setup PUBLIC zevo_render benchmark::benchmark zevo_options)

# 640 x 480 frames from a 1024 x 2048 two-hemisphere picture at 8, 16 and 24 bits:
# the mesh renderer with each loop set, the exact per-pixel projection, and the gather.
add_executable(render_bench ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
target_link_libraries(render_bench PRIVATE zevo_render zevo_render_setup zevo_table_gather benchmark::benchmark zevo_options)

# Full-screen frames of a 4096 x 8192 picture: nearest and bilinear at every depth, on
# one thread and several, against the gather; every loop set; thread scaling.
add_executable(large_render_bench ${CMAKE_CURRENT_LIST_DIR}/large_render_bench.cpp)
target_link_libraries(large_render_bench PRIVATE zevo_render zevo_render_setup zevo_table_gather benchmark::benchmark zevo_options)

# The anchor of the bilinear full-screen frames: OpenCV's remap of the same picture to
# the same view. Debian's core and imgproc development packages (scripts/setup) ship
# no pkg-config file of their own, so their header and libraries are looked for
# directly; without them this benchmark alone is left out.
find_path(OPENCV_IMGPROC_INCLUDE_DIR opencv2/imgproc.hpp PATH_SUFFIXES opencv4)
find_library(OPENCV_CORE_LIBRARY opencv_core)
find_library(OPENCV_IMGPROC_LIBRARY opencv_imgproc)
if(OPENCV_IMGPROC_INCLUDE_DIR AND OPENCV_CORE_LIBRARY AND OPENCV_IMGPROC_LIBRARY)
  add_executable(opencv_remap_bench ${CMAKE_CURRENT_LIST_DIR}/opencv_remap_bench.cpp)
  target_include_directories(opencv_remap_bench SYSTEM PRIVATE ${OPENCV_IMGPROC_INCLUDE_DIR})
  target_link_libraries(opencv_remap_bench PRIVATE zevo_render zevo_render_setup ${OPENCV_IMGPROC_LIBRARY}
                        ${OPENCV_CORE_LIBRARY} benchmark::benchmark zevo_options)
else()
  message(STATUS "OpenCV's imgproc not found: opencv_remap_bench is not built")
endif()
