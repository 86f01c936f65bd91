# The picture conversions of the zvo tool as a library, for the tests and the benchmark.
include_guard(GLOBAL)
find_package(PNG REQUIRED)
add_library(pictures_support STATIC
  ${PROJECT_SOURCE_DIR}/tools/zvo/support_hemispheres.cpp
  ${PROJECT_SOURCE_DIR}/tools/zvo/support_raster.cpp
  ${PROJECT_SOURCE_DIR}/tools/zvo/support_equirect.cpp
  ${PROJECT_SOURCE_DIR}/tools/zvo/support_fisheye.cpp
  ${PROJECT_SOURCE_DIR}/tools/zvo/support_demo.cpp
  ${PROJECT_SOURCE_DIR}/tools/zvo/support_sphere_file.cpp
  ${PROJECT_SOURCE_DIR}/tools/zvo/support_photo_input.cpp
  ${PROJECT_SOURCE_DIR}/tools/zvo/support_make_from.cpp
  ${PROJECT_SOURCE_DIR}/tools/zvo/support_picture.cpp)
target_link_libraries(pictures_support PUBLIC zevo_options zvo_cli zevo_imagefile PNG::PNG)
