# Start-up of a packed launcher to the viewer's first frame against the viewer started
# directly (headless backend, frames dumped to a folder), and the packed size. Linux:
# the packed resources are an appended archive.
if(NOT WIN32)
  add_executable(launcher_bench ${CMAKE_CURRENT_LIST_DIR}/launcher_bench.cpp)
  target_link_libraries(launcher_bench PRIVATE zevo_resource_format zevo_lz zevo_kernel benchmark::benchmark zevo_options)
  # The viewer stripped as an installed one is (cmake --install --strip).
  set(stripped_viewer ${CMAKE_CURRENT_BINARY_DIR}/zevo_stripped)
  add_custom_command(OUTPUT ${stripped_viewer}
    COMMAND ${CMAKE_STRIP} -o ${stripped_viewer} $<TARGET_FILE:zevo>
    DEPENDS zevo
    COMMENT "Stripping a copy of the viewer for the launcher benchmark")
  add_custom_target(launcher_bench_viewer DEPENDS ${stripped_viewer})
  target_compile_definitions(launcher_bench PRIVATE
    ZEVO_VIEWER_STRIPPED="${stripped_viewer}"
    ZEVO_ZVO="$<TARGET_FILE:zvo>"
    ZEVO_VIEWER="$<TARGET_FILE:zevo>"
    ZEVO_LAUNCHER="$<TARGET_FILE:zevomail>")
  add_dependencies(launcher_bench zvo zevo zevomail launcher_bench_viewer)
endif()
