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
