# 640 x 480 frames from a 1024 x 2048 two-hemisphere picture at 8, 16 and 24 bits:
# the mesh renderer with plain and accelerated loops, the exact per-pixel projection,
# and a pure gather through a precomputed table of source indices.
add_executable(render_bench ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
target_link_libraries(render_bench PRIVATE zevo_render benchmark::benchmark zevo_options)

# Full-screen frames of a 4096 x 8192 picture: nearest and bilinear, one thread and all,
# against a precomputed table gather; every loop set at every depth; thread scaling.
add_executable(large_render_bench ${CMAKE_CURRENT_LIST_DIR}/large_render_bench.cpp)
target_link_libraries(large_render_bench PRIVATE zevo_render benchmark::benchmark zevo_options)
