# Tours in the viewer on the headless backend: following a link to a scene decoded
# ahead (1024 and 4096 pixels), to one that is not, against opening that picture alone,
# and the heap of a ten-scene tour against one scene.
add_executable(tour_bench ${CMAKE_CURRENT_LIST_DIR}/tour_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/counting_heap.cpp)
target_link_libraries(tour_bench PRIVATE zevo_viewer benchmark::benchmark zevo_options)
zevo_viewer_resources(tour_bench)
