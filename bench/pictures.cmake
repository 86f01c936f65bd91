# Converting a large equirectangular JPEG into a 1024-wide two-hemisphere image file.
include(${PROJECT_SOURCE_DIR}/tests/pictures/pictures_support.cmake)
add_executable(pictures_bench ${CMAKE_CURRENT_LIST_DIR}/pictures.cpp)
target_link_libraries(pictures_bench PRIVATE pictures_support zevo_options benchmark::benchmark)
