# The page of zvo pack --target html in headless Chromium: its first frame against a
# plain decode of the same JPEG into a canvas, its frame time while the view turns, and
# its size against the packed launcher's. The browser is driven by bench/web/measure.mjs
# (node, with web/'s packages installed: scripts/web-test installs them).
if(NOT WIN32 AND TARGET zevomail AND TARGET launcher_bench_viewer)
  add_executable(web_bench ${CMAKE_CURRENT_LIST_DIR}/web_bench.cpp)
  # The launcher stripped as an installed one is, beside the stripped viewer.
  set(stripped_launcher ${CMAKE_CURRENT_BINARY_DIR}/zevomail_stripped)
  add_custom_command(OUTPUT ${stripped_launcher}
    COMMAND ${CMAKE_STRIP} -o ${stripped_launcher} $<TARGET_FILE:zevomail>
    DEPENDS zevomail
    COMMENT "Stripping a copy of the launcher for the page benchmark")
  add_custom_target(web_bench_launcher DEPENDS ${stripped_launcher})
  target_link_libraries(web_bench PRIVATE benchmark::benchmark zevo_options)
  target_compile_definitions(web_bench PRIVATE
    ZEVO_ZVO="$<TARGET_FILE:zvo>"
    ZEVO_LAUNCHER="${stripped_launcher}"
    ZEVO_VIEWER_STRIPPED="${stripped_viewer}"
    ZEVO_MEASURE_PAGE="${CMAKE_CURRENT_LIST_DIR}/web/measure.mjs")
  add_dependencies(web_bench zvo web_bench_launcher launcher_bench_viewer)
endif()
