# The viewer on the headless backend: window to the first frame that shows the picture
# and to the complete picture on the screen, for complete progressive files of 1024, 2048
# and 4096 pixels wide (against djpeg run on the same JPEG, and libjpeg's plain decode),
# one motion step with render, paint and present at 640 x 480, peak memory.
add_executable(viewer_bench ${CMAKE_CURRENT_LIST_DIR}/viewer_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/frame_check.cpp)
target_link_libraries(viewer_bench PRIVATE zevo_viewer PNG::PNG benchmark::benchmark zevo_options)
zevo_viewer_resources(viewer_bench)
