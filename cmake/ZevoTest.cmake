# zevo_add_test(NAME SOURCES src... LIBS lib...)
# Builds one GoogleTest program and registers each of its test cases with CTest, so that
# cases run in parallel and a failing case is named on its own.
include(GoogleTest)

function(zevo_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main zevo_options)
  # Tests include their own folder's helpers as "tests/<folder>/<name>.h".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ZEVO_TEST_COMPILE_OPTIONS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(CMAKE_CROSSCOMPILING)
    # Windows build: one CTest entry per program, run through the emulator (Wine), since
    # starting Wine for every single case would cost more than the cases themselves.
    if(ARG_TIMEOUT LESS 300)
      set(ARG_TIMEOUT 300)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
    return()
  endif()
  # Windows of test programs live on the headless backend (a program on no display
  # ends at once); the tests of a real display choose SDL themselves.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "ZEVO_BACKEND=headless" LABELS "${ARG_LABELS}")
endfunction()
