# SZDD: expanding a compressed copy of a real program (this benchmark's own file), in
# memory and through LZOpenFileA/LZCopy between files; compressing it; the ratio.
add_executable(lz_bench ${CMAKE_CURRENT_LIST_DIR}/lz_bench.cpp)
target_link_libraries(lz_bench PRIVATE zevo_lz zevo_kernel benchmark::benchmark zevo_options)
