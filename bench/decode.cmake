# A complete 1024 x 2048 or 4096 x 8192 progressive image file loaded through the image decoder,
# against libjpeg decoding the same plain JPEG with the same settings.
add_executable(decode_bench ${CMAKE_CURRENT_LIST_DIR}/decode_bench.cpp)
target_link_libraries(decode_bench PRIVATE zevo_imagefile benchmark::benchmark zevo_options)
