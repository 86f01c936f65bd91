# Start-up of a packed launcher to the viewer's first frame that shows the picture
# against the viewer started directly (headless backend, frames dumped to a folder),
# and the packed size. Linux: the packed resources are an appended archive.
if(NOT WIN32)
  add_executable(launcher_bench ${CMAKE_CURRENT_LIST_DIR}/launcher_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/frame_check.cpp)
  target_link_libraries(launcher_bench PRIVATE zevo_resource_format zevo_lz zevo_kernel PNG::PNG benchmark::benchmark
    zevo_options)
  # The viewer and the launcher stripped as installed ones are (cmake --install --strip).
  set(stripped_viewer ${CMAKE_CURRENT_BINARY_DIR}/zevo_stripped)
  set(stripped_launcher ${CMAKE_CURRENT_BINARY_DIR}/zevomail_stripped)
  add_custom_command(OUTPUT ${stripped_viewer} ${stripped_launcher}
    COMMAND ${CMAKE_STRIP} -o ${stripped_viewer} $<TARGET_FILE:zevo>
    COMMAND ${CMAKE_STRIP} -o ${stripped_launcher} $<TARGET_FILE:zevomail>
    DEPENDS zevo zevomail
    COMMENT "Stripping copies of the viewer and the launcher for the launcher benchmark")
  add_custom_target(launcher_bench_programs DEPENDS ${stripped_viewer} ${stripped_launcher})
  target_compile_definitions(launcher_bench PRIVATE
    ZEVO_VIEWER_STRIPPED="${stripped_viewer}"
    ZEVO_LAUNCHER_STRIPPED="${stripped_launcher}"
    ZEVO_ZVO="$<TARGET_FILE:zvo>"
    ZEVO_VIEWER="$<TARGET_FILE:zevo>"
    ZEVO_LAUNCHER="$<TARGET_FILE:zevomail>")
  add_dependencies(launcher_bench zvo zevo zevomail launcher_bench_programs)
endif()
