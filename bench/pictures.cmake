# Converting a large equirectangular JPEG into a 1024-wide two-hemisphere image file.
add_executable(pictures_bench ${CMAKE_CURRENT_LIST_DIR}/pictures.cpp ${CMAKE_CURRENT_LIST_DIR}/counting_heap.cpp)
target_link_libraries(pictures_bench PRIVATE zevo_picture zevo_options benchmark::benchmark)
