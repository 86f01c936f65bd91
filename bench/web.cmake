# The page of zvo pack --target html in headless Chromium: its first frame against a
# plain decode of the same JPEG into a canvas (the demo at 1024 and at 4096), its frame
# time while the view turns, its size against the packed launcher's, and a photo's page
# against the photo (made by the page tests' viewer_facts). The browser is driven by
# bench/web/measure.mjs (node, with web/'s packages installed: scripts/web-test
# installs them). The stripped viewer and launcher are the launcher benchmark's
# (bench/launcher.cmake).
if(NOT WIN32 AND TARGET zevomail AND TARGET launcher_bench_programs AND TARGET viewer_facts)
  add_executable(web_bench ${CMAKE_CURRENT_LIST_DIR}/web_bench.cpp)
  target_link_libraries(web_bench PRIVATE benchmark::benchmark zevo_options)
  target_compile_definitions(web_bench PRIVATE
    ZEVO_ZVO="$<TARGET_FILE:zvo>"
    ZEVO_VIEWER_FACTS="$<TARGET_FILE:viewer_facts>"
    ZEVO_LAUNCHER="${stripped_launcher}"
    ZEVO_VIEWER_STRIPPED="${stripped_viewer}"
    ZEVO_MEASURE_PAGE="${CMAKE_CURRENT_LIST_DIR}/web/measure.mjs")
  add_dependencies(web_bench zvo viewer_facts launcher_bench_programs)
endif()
