# Showing a frame: BitBlt of a 640 x 480 section to a window and its presentation.
add_executable(present_bench ${CMAKE_CURRENT_LIST_DIR}/present_bench.cpp)
target_link_libraries(present_bench PRIVATE zevo_user benchmark::benchmark zevo_options)
