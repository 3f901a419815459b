# vx_add_test(NAME SOURCES... LIBS ...): one GoogleTest binary per folder, its cases registered with CTest.
# Builds without tests (VX_TESTS off, fuzzing builds) still define the target, outside the default build, so
# that folders can set its properties unconditionally.
include(GoogleTest)
enable_testing()

function(vx_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(VX_TESTS AND NOT VX_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE VX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(VX_TESTS AND NOT VX_FUZZ)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endif()
endfunction()
