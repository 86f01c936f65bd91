# A 6000 x 3000 equirectangular JPEG opened directly by the viewer on the headless
# backend, against libjpeg's full-size decode of it and that decode plus the plain
# conversion, in the same run; peak heap against the full-size decoded photo.
add_executable(photos_bench ${CMAKE_CURRENT_LIST_DIR}/photos_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/counting_heap.cpp)
target_link_libraries(photos_bench PRIVATE zevo_viewer zevo_picture benchmark::benchmark zevo_options JPEG::JPEG)
zevo_viewer_resources(photos_bench)
